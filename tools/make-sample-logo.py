#!/usr/bin/env python3
"""Writes the sample skin's "Logo.png": a blue disc with white level bars, 100 by 100 pixels with
an alpha channel, drawn with 4x4 supersampling. Standard library only (zlib for the PNG).
    tools/make-sample-logo.py <output.png>
"""
import struct
import sys
import zlib

SIZE = 100
SUB = 4
BLUE = (0x1F, 0x6F, 0xB5)
WHITE = (0xFF, 0xFF, 0xFF)
# Level bars: (centre x, half height) in pixels of the 100-pixel image.
BARS = [(30, 12), (42, 22), (54, 30), (66, 18), (78, 8)]
BAR_HALF_WIDTH = 4


def sample(x, y):
    """Colour and coverage of one subsample point."""
    dx, dy = x - 50, y - 50
    if dx * dx + dy * dy > 47 * 47:
        return None
    for cx, half in BARS:
        if abs(x - (cx - 4)) <= BAR_HALF_WIDTH and abs(y - 50) <= half:
            return WHITE
    return BLUE


def main():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = sample(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if c:
                        r += c[0]; g += c[1]; b += c[2]; a += 1
            if a:
                row += bytes([r // a, g // a, b // a, a * 255 // (SUB * SUB)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
