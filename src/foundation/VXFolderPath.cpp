/*
 * Turns any spelling of a folder into one plain full form by text rules alone, and answers two
 * questions about names and roots. VXNormalizeFolderPath trims blanks and quotes, turns "/" into
 * "\", strips a drive or UNC device prefix, and splits off a drive or "\\server\share\" root. It
 * then walks the remaining components: each is checked with CheckComponent, "." and names made
 * only of dots or blanks are dropped, and ".." pops the last step. Every refusal goes through
 * Refused, so a failed result carries an empty folder and its issue. VXIsReservedDeviceName serves
 * the component check and outside callers, and VXFolderRootLength reads roots back from normalised
 * folders.
 */
#include "foundation/VXFolderPath.h"

#include <string>
#include <vector>

#include "foundation/VXChar.h"

namespace {

constexpr char16_t kBackslash = u'\\';
// The longest path any Windows call accepts, in the raw form.
constexpr size_t kLongestWindowsPath = 32767;

bool IsAsciiLetter(char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }

// Any UTF-16 unit below 32 counts as a control character. ':' is forbidden in a component because
// a drive colon has already been split off as the root before components are checked.
bool IsForbiddenCharacter(char16_t ch) {
    switch (ch) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'?':
        case u'*':
            return true;
        default:
            return ch < 32;
    }
}

// Drops trailing blanks and dots, which Windows drops from a name it creates.
std::u16string_view WithoutTrailingBlanksAndDots(std::u16string_view component) {
    while (!component.empty() && (component.back() == u' ' || component.back() == u'.')) component.remove_suffix(1);
    return component;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && VXEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Splits |text| at runs of backslashes (the text already has "\" for "/").
std::vector<std::u16string_view> Components(std::u16string_view text) {
    // Empty components never appear, because a run of backslashes is skipped as a whole:
    // "\\a\\\b\" gives "a" and "b". The views point into |text|, which the network branch relies
    // on to find where a component ends.
    std::vector<std::u16string_view> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == kBackslash) ++i;
        size_t end = i;
        while (end < text.size() && text[end] != kBackslash) ++end;
        if (end > i) parts.push_back(text.substr(i, end - i));
        i = end;
    }
    return parts;
}

// A component as it is used: invalid ones set |issue|; empty means "no step" (".", or only dots and
// blanks).
bool CheckComponent(std::u16string_view component, VXFolderPathIssue* issue) {
    for (char16_t ch : component) {
        if (IsForbiddenCharacter(ch)) {
            *issue = kVXFolderPathInvalidName;
            return false;
        }
    }
    // The device test sees the name with its trailing blanks and dots gone, so "NUL." and "CON "
    // are refused just like "NUL" and "CON".
    if (VXIsReservedDeviceName(WithoutTrailingBlanksAndDots(component))) {
        *issue = kVXFolderPathInvalidName;
        return false;
    }
    return true;
}

VXFolderPath Refused(VXFolderPathIssue issue) {
    VXFolderPath result;
    result.issue = issue;
    return result;
}

}  // namespace

bool VXIsReservedDeviceName(std::u16string_view component) {
    // Only the text before the first dot counts, with its trailing blanks removed, so "nul .txt"
    // gives base "nul". With no dot, find gives npos and substr keeps the whole name.
    const size_t dot = component.find(u'.');
    std::u16string_view base = component.substr(0, dot);
    while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
    auto is = [&](std::u16string_view name) { return VXEqualsNoCase(base, name); };
    if (is(u"CON") || is(u"PRN") || is(u"AUX") || is(u"NUL") || is(u"CONIN$") || is(u"CONOUT$")) return true;
    if (base.size() == 4 && (VXEqualsNoCase(base.substr(0, 3), u"COM") || VXEqualsNoCase(base.substr(0, 3), u"LPT"))) {
        // Windows counts the superscript digits 1, 2 and 3 as well.
        const char16_t digit = base[3];
        return (digit >= u'1' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    }
    return false;
}

VXFolderPath VXNormalizeFolderPath(std::u16string_view input) {
    // This early bound on the raw input, before any trimming, keeps huge texts out. The exact
    // limit is checked on the built folder at the end.
    if (input.size() > kLongestWindowsPath + 16) return Refused(kVXFolderPathTooLong);
    std::u16string_view view = input;
    while (!view.empty() && VXIsSpace(view.front())) view.remove_prefix(1);
    while (!view.empty() && VXIsSpace(view.back())) view.remove_suffix(1);
    // A path pasted with its quotes, as Explorer copies it.
    if (view.size() >= 2 && view.front() == u'"' && view.back() == u'"') {
        view = view.substr(1, view.size() - 2);
        while (!view.empty() && VXIsSpace(view.front())) view.remove_prefix(1);
        while (!view.empty() && VXIsSpace(view.back())) view.remove_suffix(1);
    }
    std::u16string text(view);
    for (char16_t& ch : text) {
        if (ch == u'/') ch = kBackslash;
    }
    // Nothing but backslashes is left, or nothing at all: "", "   ", "\\" and "/" all end here as
    // empty.
    if (text.find_first_not_of(kBackslash) == std::u16string::npos) return Refused(kVXFolderPathEmpty);

    // Device prefixes: "\\?\" (no parsing), "\\.\" (device namespace) and "\??\" (object manager).
    std::u16string_view rest = text;
    const bool devicePrefix = rest.size() >= 4 && rest[0] == kBackslash && rest[3] == kBackslash &&
                              ((rest[1] == kBackslash && (rest[2] == u'?' || rest[2] == u'.')) ||
                               (rest[1] == u'?' && rest[2] == u'?'));
    std::u16string unprefixed;
    if (devicePrefix) {
        rest.remove_prefix(4);
        // "\\?\UNC\srv\sh" becomes "\\srv\sh", so the network branch below sees an ordinary UNC
        // path. |unprefixed| owns that text so that |rest| can point into it.
        if (StartsWithNoCase(rest, u"UNC\\")) {
            unprefixed = u"\\\\";
            unprefixed += rest.substr(4);
        } else if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == u':' &&
                   (rest.size() == 2 || rest[2] == kBackslash)) {
            unprefixed = rest;
        } else {
            return Refused(kVXFolderPathDevice);
        }
        rest = unprefixed;
    }

    std::u16string root;
    std::u16string_view tail;
    if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == u':') {
        // "C:" alone is the drive's root; "C:Apps" is relative to the drive's current folder.
        if (rest.size() > 2 && rest[2] != kBackslash) return Refused(kVXFolderPathNotFull);
        // The root is rebuilt with its own backslash, so "C:" and "C:\x" both give the root "C:\".
        root = rest.substr(0, 2);
        root += kBackslash;
        tail = rest.substr(2);
    } else if (rest.size() >= 2 && rest[0] == kBackslash && rest[1] == kBackslash) {
        const std::vector<std::u16string_view> parts = Components(rest);
        if (parts.size() < 2) return Refused(kVXFolderPathNotFull);
        VXFolderPathIssue issue = kVXFolderPathOk;
        std::u16string_view server = WithoutTrailingBlanksAndDots(parts[0]);
        std::u16string_view share = WithoutTrailingBlanksAndDots(parts[1]);
        // Server and share are checked as given but stored without trailing blanks and dots, so
        // "\\srv.\sh\" gives the root "\\srv\sh\".
        if (!CheckComponent(parts[0], &issue) || !CheckComponent(parts[1], &issue)) return Refused(issue);
        // "\\.\" and "\\?\" were prefixes above; a server or share named only by dots is no place.
        if (server.empty() || share.empty()) return Refused(kVXFolderPathNotFull);
        root = u"\\\\";
        root += server;
        root += kBackslash;
        root += share;
        root += kBackslash;
        // The rest begins after the share's own text.
        const size_t shareEnd = static_cast<size_t>(parts[1].data() - rest.data()) + parts[1].size();
        // Because parts[1] views into |rest|, its offset plus its length is where the share ends.
        // In "\\srv\sh\x" that is 6 + 2 = 8, so the tail is "\x".
        tail = rest.substr(shareEnd);
    } else {
        return Refused(kVXFolderPathNotFull);
    }

    std::vector<std::u16string_view> steps;
    VXFolderPathIssue issue = kVXFolderPathOk;
    for (std::u16string_view component : Components(tail)) {
        // ".." is tested before the name check and trimming, so only the exact text ".." steps up,
        // and a ".." right after the root is simply dropped. "... " trims to empty and is skipped
        // just as "." is.
        if (component == u"..") {
            if (!steps.empty()) steps.pop_back();  // never above the root
            continue;
        }
        if (!CheckComponent(component, &issue)) return Refused(issue);
        const std::u16string_view name = WithoutTrailingBlanksAndDots(component);
        if (name.empty()) continue;  // ".", or a name of dots and blanks only
        steps.push_back(name);
    }

    std::u16string folder = root;
    for (std::u16string_view step : steps) {
        folder += step;
        folder += kBackslash;
    }
    if (folder.size() > kLongestWindowsPath) return Refused(kVXFolderPathTooLong);
    VXFolderPath result;
    result.folder = VXString(std::u16string_view(folder));
    result.issue = kVXFolderPathOk;
    return result;
}

size_t VXFolderRootLength(std::u16string_view folder) {
    // Only the exact form VXNormalizeFolderPath produces counts here; "C:" without a backslash
    // gives 0.
    if (folder.size() >= 3 && IsAsciiLetter(folder[0]) && folder[1] == u':' && folder[2] == kBackslash) return 3;
    if (folder.size() >= 2 && folder[0] == kBackslash && folder[1] == kBackslash) {
        // An empty server ("\\\x"), an empty share ("\\srv\\") or a missing backslash after the
        // share gives 0. For "\\srv\sh\x\" the share's backslash is at index 8, so the root length
        // is 9.
        size_t server = folder.find(kBackslash, 2);
        if (server == std::u16string_view::npos || server == 2) return 0;
        size_t share = folder.find(kBackslash, server + 1);
        if (share == std::u16string_view::npos || share == server + 1) return 0;
        return share + 1;
    }
    return 0;
}

