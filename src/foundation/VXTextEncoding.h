// Text from bytes and bytes from text: how every loaded text file becomes a VXString and how text
// files are written.
//
// Reading (VXTextFromBytes) with an encoding hint:
//   0 detect (VXDetectTextEncoding)
//   1 the system's ANSI code page (Windows-1252 in the host build)
//   2 UTF-8 without detection: a byte-order mark at the start is kept as the character U+FEFF
//   3 UTF-16 little-endian: a first U+FEFF is dropped; a first U+FFFE is dropped and the rest is read
//     big-endian
//   5 UTF-8 with a leading byte-order mark (EF BB BF) skipped
//   6 32-bit units: a first unit 0000FEFF is dropped; bytes 00 00 FE FF at the start are dropped and
//     the rest is read big-endian; units above U+FFFF become surrogate pairs
//   anything else: as 1
// The text ends at the first zero character (files padded with zeros read as their text). Reading
// never fails and never reads outside the caller's buffer.
//
// The UTF-8 reader is tolerant, for files that claim UTF-8 but were saved in an 8-bit code page:
//   * well-formed sequences decode (four-byte ones to a surrogate pair);
//   * a byte that cannot begin a sequence, or a lead byte not followed by a continuation byte,
//     becomes the character of the same value (so "caf\xE9" reads as "café");
//   * a sequence that has begun but is broken (truncated, or interrupted after at least one
//     continuation byte) or that encodes what UTF-8 forbids (overlong forms such as C0 AF, surrogates
//     ED A0..BF, values above U+10FFFF) becomes U+FFFD: such bytes are never taken for the character
//     they try to smuggle in.
// Detection counts exactly the well-formed sequences as valid, so text that detection calls UTF-8
// decodes with neither substitution.
// The UTF-16 and 32-bit readers turn lone surrogates and out-of-range units into U+FFFD, and a
// trailing partial unit (odd length) into one U+FFFD unless its bytes are zero.
//
// Writing (VXTextToBytes) for encodings 1, 2 and 3 (others as 1): ANSI through the system's
// conversion ("?" for what the code page cannot hold), UTF-8 with surrogate pairs as one four-byte
// sequence and lone surrogates as U+FFFD, UTF-16 little-endian as the characters themselves. A
// byte-order mark is written only when asked.
//
// Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/VXString.h"

enum VXTextEncoding : int {
    kVXEncodingDetect = 0,
    kVXEncodingAnsi = 1,
    kVXEncodingUtf8 = 2,
    kVXEncodingUtf16 = 3,
    kVXEncodingUtf8Bom = 5,
    kVXEncodingUtf32 = 6,
};

// Decides how to read |size| bytes: returns 1 (ANSI), 2 (UTF-8 without mark), 3 (UTF-16, with or
// without mark), 5 (UTF-8 after the mark EF BB BF) or 6 (32-bit units).
//   FF FE or FE FF at the start: 3. EF BB BF: 5. Otherwise the bytes up to the trailing zero bytes are
//   scanned: every byte of 0x80 or above must begin a well-formed UTF-8 sequence (which is stepped
//   over); the scan stops at the first zero byte. At least one valid sequence and no invalid one: 2
//   (also when a zero byte followed them). Otherwise a zero byte means 3, or 6 when the two bytes after
//   it are zero as well. Anything else, an empty buffer and zeros only: 1.
int VXDetectTextEncoding(const void* bytes, size_t size);

VXString VXTextFromBytes(const void* bytes, size_t size, int hint);

// The UTF-8 reader on its own, for callers with a buffer of their own: decodes |size| bytes (up to
// the first zero byte) into |out|, which must have room for |size| characters. Returns the number of
// characters written.
size_t VXUtf8ToUtf16(const void* bytes, size_t size, char16_t* out);

std::string VXTextToBytes(std::u16string_view text, int encoding, bool byteOrderMark = false);
