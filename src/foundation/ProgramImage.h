// Which processor a file is built for, read from its program-image header. The system-file passes
// use it so that a 32-bit library never lands in the 64-bit system folder (where it would replace a
// 64-bit file of the same name that 64-bit programs load) and a 64-bit one never in the 32-bit folder.
//
// Platform-free. Thread: any (pure function). In the foundation because both the install engine and
// the shell registration tell image kinds apart.
#pragma once

#include <cstdint>
#include <span>

enum CImageKind : int {
    kImageNone = 0,   // not a program image (text, fonts, data, or too short to tell)
    kImage32 = 1,     // x86 (machine 0x014C)
    kImage64 = 2,     // x64 (0x8664), ARM64 (0xAA64) or Itanium (0x0200)
    kImageOther = 3,  // a program image for another processor
};

// Reads the DOS header, the offset of the new header at 0x3C and the "PE\0\0" signature with its
// machine field from |header| (the first bytes of the file; 4096 are always enough for real files).
// Anything malformed or cut short is kImageNone.
CImageKind ReadImageKind(std::span<const uint8_t> header);

// How many leading bytes of a file ReadImageKind wants.
inline constexpr size_t kImageHeaderBytes = 4096;
