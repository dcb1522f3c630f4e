/*
 * Text helpers shared by the support modules: case folding and case-insensitive search, decimal
 * parsing, trimming and splitting, UTF-8 conversion, and folder handling for module paths. Fold is
 * the base of every comparison. FoldCopy, EqualsNoCase and FindNoCase all reduce characters
 * through it or through the same invariant-locale mapping, so names compare alike on every
 * machine. Conversions through the Windows wide-character APIs refuse lengths that do not fit in
 * an int and return empty text on failure.
 */
#include "ModuleText.h"

#include <algorithm>
#include <climits>

#include "foundation/win/ScopedHandle.h"

namespace vxmod {

bool Out(IVXDllString* out, std::wstring_view text) {
    if (!out) return false;
    // IVXDllString::Set takes an int length, so text longer than INT_MAX is refused rather than
    // cut short by the cast.
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    return out->Set(reinterpret_cast<const char16_t*>(text.data()), static_cast<int>(text.size()));
}

wchar_t Fold(wchar_t c) {
    // ASCII and Latin-1 are folded by arithmetic, without a system call: upper case sits 32 below
    // lower case, so L'A' (0x41) becomes L'a' (0x61) and 0xC9 becomes 0xE9. 0xD7 is left
    // unchanged.
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    if (c <= 0xFF) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<wchar_t>(c + 32) : c;
    // The invariant locale, never the user's: names must compare the same on every machine.
    wchar_t lower = c;
    // On failure the character is returned unchanged, so folding never makes a name unequal to
    // itself.
    if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, &c, 1, &lower, 1) != 1) return c;
    return lower;
}

std::wstring FoldCopy(std::wstring_view text) {
    std::wstring result(text);
    // Only a character above 0xFF needs the system mapping; wide records that one is present, so
    // pure Latin-1 text skips the call.
    bool wide = false;
    for (wchar_t& c : result) {
        if (c > 0xFF) {
            wide = true;
        } else {
            c = Fold(c);
        }
    }
    // The whole string is mapped in one call instead of character by character. If the call fails
    // or returns another length, the copy keeps only its Latin-1 folding.
    if (wide && !result.empty() && result.size() < static_cast<size_t>(INT_MAX)) {
        // Lower-case mapping keeps the length, so the positions of the original stay valid.
        std::wstring mapped(result.size(), L'\0');
        const int n = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, result.data(), static_cast<int>(result.size()),
                                     mapped.data(), static_cast<int>(mapped.size()));
        if (n == static_cast<int>(result.size())) result.swap(mapped);
    }
    return result;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    // Fold maps one character to one, so texts of different length can never be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Raw equality is tried first, so identical characters skip Fold and its possible system
        // call.
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

size_t FindNoCase(std::wstring_view haystack, std::wstring_view needle, size_t start) {
    if (start > haystack.size()) return std::wstring_view::npos;
    // An empty needle matches at start itself: FindNoCase(L"abc", L"", 3) gives 3.
    if (needle.empty()) return start;
    if (needle.size() > haystack.size() - start) return std::wstring_view::npos;
    // Scans in place from |start|: callers that replace match after match ask again and again with a
    // later start, so nothing before |start| (nor the whole text) may be copied or folded per call.
    const std::wstring folded = FoldCopy(needle);
    // last is the final position where the needle still fits. For L"Setup.EXE" and L"exe" it is 9
    // - 3 = 6, and at i = 6 L'E' folds to L'e', so 6 is returned.
    const size_t last = haystack.size() - folded.size();
    for (size_t i = start; i <= last; ++i) {
        if (Fold(haystack[i]) != folded[0]) continue;
        size_t k = 1;
        while (k < folded.size() && Fold(haystack[i + k]) == folded[k]) ++k;
        if (k == folded.size()) return i;
    }
    return std::wstring_view::npos;
}

int ToInt(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    // Parsing stops at the first non-digit, so L" 42px" gives 42.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capping inside the loop keeps value small enough that value * 10 never overflows long
        // long, however many digits follow; L"-99999999999" gives -2147483647.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

std::wstring Trim(std::wstring_view text) {
    const wchar_t* blanks = L" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring_view::npos) return std::wstring();
    const size_t last = text.find_last_not_of(blanks);
    return std::wstring(text.substr(first, last - first + 1));
}

std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator, bool dropEmpty) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    // The <= lets a text ending in the separator yield a final empty piece, and lets empty text
    // yield one empty piece that dropEmpty removes. L"a, ,b" split at ',' gives a and b, or a, ""
    // and b without dropEmpty.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring piece = Trim(text.substr(start, end - start));
        if (!piece.empty() || !dropEmpty) pieces.push_back(std::move(piece));
        start = end + 1;
    }
    return pieces;
}

std::wstring FromUtf8(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
    // The first call only measures the result in wide characters; the second fills a buffer of
    // exactly that size.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

std::string ToUtf8(std::wstring_view text) {
    // Each UTF-16 unit needs at most three bytes, so limiting the input to INT_MAX / 4 keeps the
    // byte count within int.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX / 4)) return std::string();
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::wstring ModuleFolder(const void* address) {
    HMODULE module = nullptr;
    // FROM_ADDRESS finds the module that contains address. UNCHANGED_REFCOUNT takes no reference,
    // so nothing has to be freed afterwards.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module)) {
        return std::wstring();
    }
    std::wstring path(MAX_PATH, L'\0');
    // A result equal to the buffer size means the name was cut short. The buffer doubles from
    // MAX_PATH (260, 520, up to 8320) over six attempts before the function gives up with empty
    // text.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return FolderOf(path);
        }
        path.resize(path.size() * 2);
    }
    return std::wstring();
}

std::wstring FolderOf(std::wstring_view path) {
    // Both kinds of slash count, and the last one is kept: C:\a\b.dll gives C:\a\.
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos) return std::wstring();
    return std::wstring(path.substr(0, slash + 1));
}

std::wstring WithBackslash(std::wstring_view folder) {
    std::wstring result(folder);
    // An empty folder stays empty rather than becoming a bare backslash.
    if (!result.empty() && result.back() != L'\\' && result.back() != L'/') result += L'\\';
    return result;
}

}  // namespace vxmod
