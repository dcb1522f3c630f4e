// Windows build: the system's ANSI code page and the user's locale through the Windows conversions.
#include <windows.h>

#include <climits>

#include "foundation/platform/VXPlatformText.h"

size_t VXPlatformAnsiToUtf16(const char* bytes, size_t size, char16_t* out) {
    size_t written = 0;
    // MultiByteToWideChar takes int sizes; strings never exceed that, but stay safe for any caller.
    while (size > 0) {
        int chunk = size > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(size);
        if (static_cast<size_t>(chunk) < size) {
            // Do not split a double-byte character between chunks.
            while (chunk > 1 && IsDBCSLeadByte(static_cast<BYTE>(bytes[chunk - 1]))) --chunk;
        }
        const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes, chunk, reinterpret_cast<wchar_t*>(out + written), chunk);
        if (n <= 0) {
            // Cannot happen for CP_ACP without flags; fall back to one character per byte.
            for (int i = 0; i < chunk; ++i) out[written + i] = static_cast<unsigned char>(bytes[i]);
            written += static_cast<size_t>(chunk);
        } else {
            written += static_cast<size_t>(n);
        }
        bytes += chunk;
        size -= static_cast<size_t>(chunk);
    }
    return written;
}

std::string VXPlatformUtf16ToAnsi(std::u16string_view text) {
    std::string out;
    if (text.empty() || text.size() > INT_MAX / 4) return out;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    const int written = ::WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

char16_t VXPlatformUserDecimalSeparator() {
    wchar_t separator[8] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 1 && separator[0] != 0) {
        return static_cast<char16_t>(separator[0]);
    }
    return u'.';
}
