#include "foundation/VXPathText.h"

#include <string>

#include "foundation/VXChar.h"

namespace {

constexpr char16_t kBackslash = u'\\';

bool IsAsciiLetter(char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }
bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }
bool IsSeparator(char16_t ch) { return ch == kBackslash || ch == u'/'; }

std::u16string_view WithoutTrailingSeparators(std::u16string_view path) {
    while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    return path;
}
bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

// Case-insensitive equality of two characters by the system's one rule for names.
bool SameCharNoCase(char16_t a, char16_t b) { return a == b || VXFoldCase(a) == VXFoldCase(b); }

// Replaces every occurrence of |from| by |to| (left to right, never re-scanning replaced text).
// Builds a new text rather than editing in place: fewer moves, and no in-place overlap.
bool ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    size_t pos = text.find(from);
    if (pos == std::u16string::npos) return false;
    std::u16string out;
    out.reserve(text.size());
    size_t done = 0;
    for (; pos != std::u16string::npos; pos = text.find(from, done)) {
        out.append(text, done, pos - done);
        out.append(to);
        done = pos + from.size();
    }
    out.append(text, done, std::u16string::npos);
    text.swap(out);
    return true;
}

// Length of the prefix that marks a path the Windows path parser must leave alone ("\\?\", "\\.\").
size_t RawPrefixLength(std::u16string_view path) {
    if (path.size() >= 4 && path[0] == kBackslash && path[1] == kBackslash &&
        (path[2] == u'?' || path[2] == u'.') && path[3] == kBackslash) {
        return 4;
    }
    return 0;
}

// Where the name part of a path's last component starts and ends (end = before the extension's dot).
// A trailing backslash (a folder) is not part of the component, and a folder has no extension.
struct NameSpan {
    size_t start;
    size_t end;
};
NameSpan FindNameSpan(std::u16string_view path) {
    size_t componentEnd = path.size();
    bool isFolder = false;
    while (componentEnd > 0 && path[componentEnd - 1] == kBackslash) {
        --componentEnd;
        isFolder = true;
    }
    size_t start = componentEnd;
    while (start > 0 && path[start - 1] != kBackslash && path[start - 1] != u'/') --start;
    size_t end = componentEnd;
    if (!isFolder) {
        for (size_t i = componentEnd; i > start + 1; --i) {  // a leading dot is part of the name
            if (path[i - 1] == u'.') {
                end = i - 1;
                break;
            }
        }
    }
    return {start, end};
}

// Finds a trailing "(n)" in name[0, end): returns the position of "(" and the number, or npos.
size_t FindTrailingNumber(std::u16string_view path, NameSpan span, uint64_t* number) {
    if (span.end - span.start < 3 || path[span.end - 1] != u')') return std::u16string_view::npos;
    size_t digitsEnd = span.end - 1;
    size_t digitsStart = digitsEnd;
    while (digitsStart > span.start && IsDigit(path[digitsStart - 1])) --digitsStart;
    if (digitsStart == digitsEnd || digitsStart == span.start || path[digitsStart - 1] != u'(') {
        return std::u16string_view::npos;
    }
    if (digitsEnd - digitsStart > 9) return std::u16string_view::npos;  // too large to step safely
    uint64_t value = 0;
    for (size_t i = digitsStart; i < digitsEnd; ++i) value = value * 10 + (path[i] - u'0');
    *number = value;
    return digitsStart - 1;
}

VXString ComposeNumbered(std::u16string_view path, NameSpan span, size_t replaceFrom, bool blank,
                         uint64_t number) {
    std::u16string out(path.substr(0, replaceFrom));
    if (blank) out += u' ';
    out += u'(';
    out += VXString::FromInt(static_cast<int64_t>(number)).View();
    out += u')';
    out += path.substr(span.end);
    return VXString(std::u16string_view(out));
}

}  // namespace

bool VXIsInvalidNameCharacter(char16_t ch) {
    switch (ch) {
        case u':':
        case u'/':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return true;
        default:
            return ch < 32;
    }
}

void VXMakeValidName(VXString& name) {
    int length = name.Length();
    int first = 0;
    while (first < length && !VXIsInvalidNameCharacter(name[first])) ++first;
    if (first == length) return;  // nothing to change: keep the shared block
    char16_t* chars = name.GetBuffer(length);
    for (int i = first; i < length; ++i) {
        char16_t ch = chars[i];
        if (ch < 32) {
            chars[i] = u' ';
        } else if (VXIsInvalidNameCharacter(ch)) {
            chars[i] = u'_';
        }
    }
    name.ReleaseBuffer(length);
}

void VXCleanPath(VXString& path) {
    path.Trim();
    std::u16string whole = path.ToU16();
    size_t prefixLength = RawPrefixLength(whole);
    std::u16string prefix = whole.substr(0, prefixLength);
    std::u16string text = whole.substr(prefixLength);

    bool changed = true;
    while (changed) {
        changed = false;
        changed |= ReplaceAll(text, u" \\", u"\\");
        changed |= ReplaceAll(text, u".\\", u"\\");
        changed |= ReplaceAll(text, u"\\ ", u"\\");
    }

    // A network path keeps its two leading backslashes; every other run becomes one.
    std::u16string collapsed;
    collapsed.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t ch = text[i];
        if (ch == kBackslash && !collapsed.empty() && collapsed.back() == kBackslash &&
            (prefixLength > 0 || collapsed.size() >= 2)) {
            continue;
        }
        collapsed += ch;
    }
    text.swap(collapsed);

    bool drive = text.size() >= 2 && text[1] == u':' && IsAsciiLetter(text[0]);
    for (char16_t& ch : text) {
        if (ch < 32) {
            ch = u' ';
        } else if (VXIsInvalidNameCharacter(ch)) {
            ch = u'_';
        }
    }
    if (drive) {
        text[1] = u':';
        if (text.size() == 2) {
            text += kBackslash;
        } else if (text[2] != kBackslash) {
            text = text.substr(0, 2) + kBackslash + text.substr(2);
        }
    }

    // Without the raw prefix Windows refuses long paths; shorten the file name to fit when it can.
    constexpr size_t kLongestPlainPath = 252;
    if (prefixLength == 0 && text.size() > kLongestPlainPath) {
        size_t excess = text.size() - kLongestPlainPath;
        NameSpan span = FindNameSpan(text);
        if (span.end > span.start && span.end - span.start >= excess + 2) {
            size_t cut = span.end - excess;
            // Never leave half of a surrogate pair behind.
            if (cut > span.start && IsHighSurrogate(text[cut - 1])) --cut;
            text = text.substr(0, cut) + text.substr(span.end);
        }
    }
    path = VXString(std::u16string_view(prefix + text));
}

std::u16string_view VXExtensionOf(std::u16string_view fileName) {
    std::u16string_view name = VXFileNameOf(fileName);
    size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? name : name.substr(dot + 1);
}

std::u16string_view VXFileNameOf(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view VXFolderOf(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash + 1);
}

VXString VXWithTrailingBackslash(std::u16string_view path, VXBackslashRun run) {
    if (run == VXBackslashRun::kFold) {
        while (!path.empty() && path.back() == kBackslash) path.remove_suffix(1);
        if (path.empty()) return VXString();
        VXString out(path);
        out.Append(kBackslash);
        return out;
    }
    VXString out(path);
    if (!path.empty() && !IsSeparator(path.back())) out.Append(kBackslash);
    return out;
}

bool VXIsPathInFolder(std::u16string_view path, std::u16string_view folder, VXFolderItself itself) {
    if (folder.empty() || path.empty()) return false;
    const std::u16string_view bare = WithoutTrailingSeparators(folder);
    // Trailing separators do not make another folder: "C:\A\\" is "C:\A" itself, not below it.
    if (VXEqualsNoCase(WithoutTrailingSeparators(path), bare)) return itself == VXFolderItself::kInside;
    // A folder of separators only has no name to start a path with: nothing lies below it.
    if (bare.empty()) return false;
    if (path.size() <= bare.size() + 1 || !IsSeparator(path[bare.size()])) return false;
    return VXEqualsNoCase(path.substr(0, bare.size()), bare);
}

bool VXIsSameFolder(std::u16string_view a, std::u16string_view b) {
    a = WithoutTrailingSeparators(a);
    b = WithoutTrailingSeparators(b);
    return !a.empty() && VXEqualsNoCase(a, b);
}

VXString VXWithoutTrailingBackslash(std::u16string_view path) {
    while (!path.empty() && path.back() == kBackslash) {
        if (path.size() == 3 && path[1] == u':') break;  // "C:\" stays a root
        path.remove_suffix(1);
    }
    return VXString(path);
}

VXString VXNextUniqueName(std::u16string_view path) {
    NameSpan span = FindNameSpan(path);
    uint64_t number = 0;
    size_t open = FindTrailingNumber(path, span, &number);
    if (open != std::u16string_view::npos) {
        return ComposeNumbered(path, span, open, false, number + 1);
    }
    return ComposeNumbered(path, span, span.end, true, 1);
}

VXString VXNumberedName(std::u16string_view path, uint32_t number) {
    NameSpan span = FindNameSpan(path);
    uint64_t existing = 0;
    size_t open = FindTrailingNumber(path, span, &existing);
    if (open != std::u16string_view::npos) return ComposeNumbered(path, span, open, false, number);
    return ComposeNumbered(path, span, span.end, true, number);
}

bool VXMatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
    // Greedy match with one backtrack point (the last "*"): no recursion, no exponential cases.
    size_t n = 0, p = 0;
    size_t starPattern = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || SameCharNoCase(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

VXString VXSizeText(int64_t bytes) {
    // The magnitude of INT64_MIN does not fit a signed value: work unsigned.
    uint64_t magnitude = bytes < 0 ? uint64_t(0) - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    VXString text;
    if (magnitude < 1024) {
        text.Format(u"%d bytes", static_cast<unsigned long long>(magnitude));
    } else {
        struct Unit {
            int shift;
            const char16_t* name;
        };
        static constexpr Unit kUnits[] = {{50, u"PB"}, {40, u"TB"}, {30, u"GB"}, {20, u"MB"}, {10, u"KB"}};
        for (const Unit& unit : kUnits) {
            if (magnitude >= (uint64_t(1) << unit.shift)) {
                double value = static_cast<double>(magnitude) / static_cast<double>(uint64_t(1) << unit.shift);
                text.Format(value >= 100.0 ? u"%.0f %s" : u"%.1f %s", value, unit.name);
                break;
            }
        }
    }
    if (bytes < 0) text.Insert(0, u"-");
    return text;
}

int64_t VXFileTimeToUnixSeconds(uint64_t fileTime) {
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    constexpr int64_t kPerSecond = 10000000LL;
    int64_t since1970 = static_cast<int64_t>(fileTime) - kEpochDifference;
    // Round to the nearest second, halves away from zero, for times before 1970 as well.
    if (since1970 >= 0) return (since1970 + kPerSecond / 2) / kPerSecond;
    return -((-since1970 + kPerSecond / 2) / kPerSecond);
}
