// The one place where platform-free text (char16_t) meets Windows' wchar_t. Both are UTF-16 units on
// Windows; cast only at the call into Windows.
#pragma once

#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline const wchar_t* AsWide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline wchar_t* AsWide(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }
inline const char16_t* AsU16(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }
inline char16_t* AsU16(wchar_t* s) { return reinterpret_cast<char16_t*>(s); }
inline std::u16string_view AsU16View(const wchar_t* s, size_t length) { return {AsU16(s), length}; }
