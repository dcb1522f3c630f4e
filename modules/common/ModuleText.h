// Text helpers of the support modules. The modules keep their own text as std::wstring (VXString only
// where the foundation's XML reader hands it over): they have their own heap and never share the
// installer's string manager; text leaves a module only through IVXDllString.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/IVXDllString.h"
#include "foundation/VXString.h"

namespace vxmod {

// Null-safe view of a text passed in across the boundary.
inline std::wstring_view In(const wchar_t* text) { return text ? std::wstring_view(text) : std::wstring_view(); }

// Writes |text| into |out|; false when |out| is null or memory ran out.
bool Out(IVXDllString* out, std::wstring_view text);

// Locale-independent lower case, as used for every name comparison (a Turkish user's "I" still folds to
// "i").
wchar_t Fold(wchar_t c);
std::wstring FoldCopy(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
// Position of |needle| in |haystack| at or after |start| ignoring case; npos when absent.
size_t FindNoCase(std::wstring_view haystack, std::wstring_view needle, size_t start = 0);

// Decimal integer: leading blanks, one sign, digits up to the first other character; saturates at
// 2147483647 (the sign applied afterwards). Empty: 0.
int ToInt(std::wstring_view text);

std::wstring Trim(std::wstring_view text);
// Pieces between |separator|; empty pieces dropped when |dropEmpty|.
std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator, bool dropEmpty = true);

std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);

// Folder of the module containing |address| (for files kept beside a module), with trailing backslash.
std::wstring ModuleFolder(const void* address);
// Folder of |path| with trailing backslash ("" when it has none).
std::wstring FolderOf(std::wstring_view path);
std::wstring WithBackslash(std::wstring_view folder);

// Between the foundation's strings and the modules' own.
inline std::wstring W(const VXString& text) { return std::wstring(text.wc_str(), static_cast<size_t>(text.Length())); }
inline VXString V(std::wstring_view text) {
    return VXString(reinterpret_cast<const char16_t*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace vxmod
