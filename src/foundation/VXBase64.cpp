/*
 * Converts bytes to Base64 text broken into 64-character lines, and converts such text back to
 * bytes. Encoding sizes a VXString buffer once from the number of 3-byte groups. It writes through
 * a helper that puts a line feed in front of the 65th, 129th and later characters, then releases
 * the buffer at the written length. Decoding drops trailing padding and line breaks, then shifts
 * 6-bit digits into a chunk. Each four digits give three bytes, and a short final group gives one
 * or two.
 */
#include "foundation/VXBase64.h"

#include <new>

#include "foundation/VXStringGlobals.h"

namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 64;

// Maps a digit to its 6-bit value; the fallback 0 is what lets decoding accept any text without
// failing.
int DigitValue(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return 0;  // "=" and anything outside the alphabet
}

}  // namespace

VXString VXBase64Encode(const void* data, size_t size) {
    VXString text;
    if (!data || size == 0) return text;
    // 4 characters per 3 bytes, plus a line feed per full line that is followed by more text.
    const size_t groups = size / 3 + (size % 3 ? 1 : 0);
    // The total is 4 characters per group plus fewer than one line feed per group, so under 5 per
    // group; this bound keeps it within the string limit and the int cast below.
    if (groups > static_cast<size_t>(VXStringGlobals::kMaxLength) / 5) throw std::bad_alloc();
    const size_t characters = groups * 4;
    // Example: 48 bytes give 16 groups, 64 characters and 63 / 64 = 0 line feeds; 49 bytes give 68
    // characters and 1 line feed.
    const size_t lineFeeds = (characters - 1) / kLineLength;
    const size_t total = characters + lineFeeds;
    char16_t* out = text.GetBuffer(static_cast<int>(total), true, false);
    const auto* in = static_cast<const uint8_t*>(data);
    size_t o = 0;
    size_t column = 0;
    auto put = [&](char16_t c) {
        if (column == kLineLength) {
            out[o++] = u'\n';
            column = 0;
        }
        out[o++] = c;
        ++column;
    };
    for (size_t i = 0; i < size; i += 3) {
        const size_t left = size - i;
        const uint32_t chunk = (uint32_t(in[i]) << 16) | (left > 1 ? uint32_t(in[i + 1]) << 8 : 0u) |
                               (left > 2 ? uint32_t(in[i + 2]) : 0u);
        put(kAlphabet[(chunk >> 18) & 63]);
        put(kAlphabet[(chunk >> 12) & 63]);
        put(left > 1 ? kAlphabet[(chunk >> 6) & 63] : u'=');
        put(left > 2 ? kAlphabet[chunk & 63] : u'=');
    }
    text.ReleaseBuffer(static_cast<int>(o));
    return text;
}

std::vector<uint8_t> VXBase64Decode(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    // Trailing padding (and line breaks around it) ends the data; "=" anywhere else is a zero digit.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u'=' || text[end - 1] == u'\r' || text[end - 1] == u'\n')) --end;
    size_t digits = 0;
    for (size_t i = 0; i < end; ++i) digits += text[i] != u'\r' && text[i] != u'\n';
    // Every 4 digits give 3 bytes; a final group of 2 or 3 digits gives 1 or 2, a lone digit none.
    bytes.reserve(digits / 4 * 3 + 2);
    uint32_t chunk = 0;
    int count = 0;
    for (size_t i = 0; i < end; ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') continue;
        chunk = (chunk << 6) | static_cast<uint32_t>(DigitValue(c));
        if (++count == 4) {
            bytes.push_back(static_cast<uint8_t>(chunk >> 16));
            bytes.push_back(static_cast<uint8_t>(chunk >> 8));
            bytes.push_back(static_cast<uint8_t>(chunk));
            chunk = 0;
            count = 0;
        }
    }
    // Two digits carry 12 bits, whose top 8 form one byte: "TQ" is 19 and 16, the chunk is 1232,
    // and shifted by 4 it gives 77. Three digits carry 18 bits, enough for two bytes.
    if (count == 2) {
        bytes.push_back(static_cast<uint8_t>(chunk >> 4));
    } else if (count == 3) {
        bytes.push_back(static_cast<uint8_t>(chunk >> 10));
        bytes.push_back(static_cast<uint8_t>(chunk >> 2));
    }
    return bytes;
}
