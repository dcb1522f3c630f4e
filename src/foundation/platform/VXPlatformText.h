// Platform hooks of the string library's platform-free core. One implementation per build:
// platform/windows/ (the Windows conversions of the system's ANSI code page and the user's locale)
// and platform/host/ (Windows-1252 and the C library, for the host build's tests and fuzzers).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Converts |size| bytes of text in the system's ANSI code page (no zero bytes) into |out|, which has
// room for |size| characters. Returns the number of characters written.
size_t VXPlatformAnsiToUtf16(const char* bytes, size_t size, char16_t* out);
// Converts |text| to the system's ANSI code page; characters it cannot represent become "?".
std::string VXPlatformUtf16ToAnsi(std::u16string_view text);
// The decimal separator of the user's locale, for numbers written for people to read.
char16_t VXPlatformUserDecimalSeparator();
