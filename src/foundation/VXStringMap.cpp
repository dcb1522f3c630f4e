/*
 * Computes a case-insensitive CRC-32, feeding folded characters to VXCrc32 as little-endian byte
 * pairs, one chunk at a time.
 */
#include "foundation/VXStringMap.h"

#include "foundation/VXCrc32.h"

uint32_t VXCrc32NoCase(std::u16string_view text) {
    // Folded in small chunks so that long names need no allocation.
    unsigned char chunk[256];
    uint32_t crc = 0;
    size_t used = 0;
    for (char16_t c : text) {
        char16_t folded = VXFoldCase(c);
        chunk[used++] = static_cast<unsigned char>(folded & 0xFF);
        chunk[used++] = static_cast<unsigned char>(folded >> 8);
        // Each character adds two bytes and the chunk size is even, so used reaches 256 exactly
        // and never passes it.
        if (used == sizeof chunk) {
            crc = VXCrc32(chunk, used, crc);
            used = 0;
        }
    }
    return used ? VXCrc32(chunk, used, crc) : crc;
}
