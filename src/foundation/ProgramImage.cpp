/*
 * Tells program images apart by their header: it checks the MZ mark, follows the little-endian
 * offset at 0x3C to the "PE\0\0" signature and maps the machine field after it to an image kind.
 */
#include "foundation/ProgramImage.h"

namespace {

// Little-endian: the bytes 0x4C, 0x01 read as 0x014C.
uint32_t Read16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8);
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
    return Read16(bytes, at) | (Read16(bytes, at + 2) << 16);
}

}  // namespace

CImageKind ReadImageKind(std::span<const uint8_t> header) {
    if (header.size() < 0x40 || header[0] != 'M' || header[1] != 'Z') return kImageNone;
    // An offset below 0x40 would point back into the DOS header itself.
    const uint32_t newHeader = Read32(header, 0x3C);
    // The signature (4 bytes) and the machine field (2 bytes) must lie inside what was read.
    if (newHeader < 0x40 || newHeader > header.size() || header.size() - newHeader < 6) return kImageNone;
    if (header[newHeader] != 'P' || header[newHeader + 1] != 'E' || header[newHeader + 2] != 0 ||
        header[newHeader + 3] != 0) {
        return kImageNone;
    }
    // A machine value not listed here, 0 included, gives kImageOther rather than kImageNone.
    switch (Read16(header, newHeader + 4)) {
        case 0x014C:
            return kImage32;
        case 0x8664:
        case 0xAA64:
        case 0x0200:
            return kImage64;
        default:
            return kImageOther;
    }
}
