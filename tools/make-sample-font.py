#!/usr/bin/env python3
"""Writes the sample setup's font: a minimal, valid TrueType font named "Sonarel Sample Symbols".

The font has a .notdef glyph, a space and one glyph (a filled square with a square hole) mapped to the
letters A to Z and the digits, enough for Windows to register it, list it and draw with it. It is
generated rather than copied so that its name is unique (tests find it by name) and its licence is ours.

    tools/make-sample-font.py sample/Fonts/"Sonarel Sample Symbols.ttf"
"""
import struct
import sys

FAMILY = "Sonarel Sample Symbols"
STYLE = "Regular"
UNITS = 1000


def checksum(data):
    data += b"\0" * ((4 - len(data) % 4) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph_square():
    # Two contours: an outer square clockwise and an inner one counter-clockwise (a hole).
    outer = [(100, 0), (100, 700), (600, 700), (600, 0)]
    inner = [(200, 100), (500, 100), (500, 600), (200, 600)]
    points = outer + inner
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", 2, min(xs), min(ys), max(xs), max(ys))
    data += struct.pack(">HH", len(outer) - 1, len(points) - 1)
    data += struct.pack(">H", 0)  # no instructions
    data += bytes([0x01] * len(points))  # every point on the curve, coordinates as 16-bit deltas
    last = 0
    for x in xs:
        data += struct.pack(">h", x - last)
        last = x
    last = 0
    for y in ys:
        data += struct.pack(">h", y - last)
        last = y
    return data


def build():
    notdef = glyph_square()
    glyphs = [notdef, b"", glyph_square()]  # .notdef, space, square
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g + b"\0" * ((4 - len(g) % 4) % 4)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)  # long offsets

    advance = 700
    hmtx = struct.pack(">Hh", advance, 100) + struct.pack(">Hh", advance, 0) + struct.pack(">Hh", advance, 100)

    # cmap: format 4, Windows Unicode BMP. Segments: space, 0-9, A-Z, a-z, end.
    segments = [(0x20, 0x20, 1), (0x30, 0x39, 2), (0x41, 0x5A, 2), (0x61, 0x7A, 2), (0xFFFF, 0xFFFF, 0)]
    seg_count = len(segments)
    ends = b"".join(struct.pack(">H", e) for _, e, _ in segments)
    starts = b"".join(struct.pack(">H", s) for s, _, _ in segments)
    # Every character of a segment maps to one glyph through the glyph index array (a delta would map
    # consecutive characters to consecutive glyphs).
    deltas = b""
    range_offsets = b""
    glyph_array = b""
    for i, (start, end, glyph) in enumerate(segments):
        if glyph == 0:  # the closing segment
            deltas += struct.pack(">H", 1)
            range_offsets += struct.pack(">H", 0)
            continue
        deltas += struct.pack(">H", 0)
        # Bytes from this idRangeOffset entry to the segment's first entry in the glyph index array.
        range_offsets += struct.pack(">H", 2 * (seg_count - i) + len(glyph_array))
        glyph_array += struct.pack(">H", glyph) * (end - start + 1)
    search_range = 2 * (1 << (seg_count.bit_length() - 1))
    entry_selector = seg_count.bit_length() - 1
    sub = struct.pack(">HHHHHHH", 4, 0, 0, seg_count * 2, search_range, entry_selector, seg_count * 2 - search_range)
    sub += ends + b"\0\0" + starts + deltas + range_offsets + glyph_array
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HH", 0, 1) + struct.pack(">HHI", 3, 1, 12) + sub

    head = struct.pack(">IIIIHH", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS)
    head += struct.pack(">qq", 0, 0)  # created, modified
    head += struct.pack(">hhhhHHhhh", 0, 0, 700, 700, 0, 8, 2, 1, 0)  # bbox, style, ppem, direction, loca long, glyf 0

    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, advance, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)

    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 3, advance, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0)
    os2 += bytes([2, 0, 5, 3, 0, 0, 0, 0, 0, 0])  # PANOSE
    os2 += struct.pack(">IIII", 1, 0, 0, 0)  # Unicode ranges: Basic Latin
    os2 += b"VXTN"
    os2 += struct.pack(">HHH", 0x0040, 0x20, 0x7A)  # regular; first and last character
    os2 += struct.pack(">hhhHH", 800, -200, 0, 800, 200)
    os2 += struct.pack(">II", 1, 0)  # code pages: Latin 1
    os2 += struct.pack(">hhHHH", 500, 700, 0, 0x20, 0)

    names = {1: FAMILY, 2: STYLE, 3: FAMILY + " " + STYLE + " 1.0", 4: FAMILY, 5: "Version 1.000",
             6: FAMILY.replace(" ", "") + "-" + STYLE}
    records = b""
    strings = b""
    for platform, encoding, language, codec in ((1, 0, 0, "latin-1"), (3, 1, 0x409, "utf-16-be")):
        for name_id, text in sorted(names.items()):
            raw = text.encode(codec)
            records += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(raw), len(strings))
            strings += raw
    count = len(records) // 12
    name = struct.pack(">HHH", 0, count, 6 + len(records)) + records + strings

    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tables = {b"OS/2": os2, b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    num = len(tags)
    entry_selector = num.bit_length() - 1
    search_range = 16 * (1 << entry_selector)
    header = struct.pack(">IHHHH", 0x00010000, num, search_range, entry_selector, num * 16 - search_range)
    offset = 12 + 16 * num
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += tag + struct.pack(">III", checksum(data), offset + len(body), len(data))
        body += data + b"\0" * ((4 - len(data) % 4) % 4)
    font = bytearray(header + directory + body)
    adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    head_offset = 12 + 16 * num + sum(len(tables[t]) + (4 - len(tables[t]) % 4) % 4 for t in tags[:tags.index(b"head")])
    font[head_offset + 8:head_offset + 12] = struct.pack(">I", adjustment)
    return bytes(font)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build())
