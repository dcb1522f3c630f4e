// Host build: the ANSI code page is Windows-1252, the code page of English and Western European
// Windows, so the host tests and fuzzers see the same conversions as most installs.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "foundation/platform/VXPlatformText.h"

namespace {

// 0x80..0x9F of Windows-1252. The five bytes it leaves undefined map to the control character of the
// same value, as the Windows conversion does.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Decode(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

char Encode(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

size_t VXPlatformAnsiToUtf16(const char* bytes, size_t size, char16_t* out) {
    for (size_t i = 0; i < size; ++i) out[i] = Decode(static_cast<unsigned char>(bytes[i]));
    return size;
}

std::string VXPlatformUtf16ToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A surrogate pair is one character, so it becomes one "?".
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        out.push_back(Encode(c));
    }
    return out;
}

char16_t VXPlatformUserDecimalSeparator() {
    // The user's locale as the environment names it, read without changing the process's C locale.
    char16_t separator = u'.';
    if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* point = nl_langinfo_l(RADIXCHAR, user);
        if (point && point[0] && static_cast<unsigned char>(point[0]) < 0x80) separator = static_cast<char16_t>(point[0]);
        freelocale(user);
    }
    return separator;
}
