/*
 * Holds the path and selection rules the location service uses without touching the disk or the
 * registry. These cover folder and root extraction from path text, the choice of this program's
 * installation among registry entries, and the music folder fallback. Fixed tables of resource
 * folders and image extensions are returned as spans over static arrays.
 */
#include "foundation/VXLocationRules.h"

namespace VXLocationRules {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

VXString FolderOf(std::u16string_view path) {
    // Scans from the end, so "C:\a/b.txt" gives "C:\a/", and a bare "C:x" gives empty.
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) return VXString(path.substr(0, i));
    }
    return VXString();
}

VXString RootOf(std::u16string_view path) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
        // Keep the path's own separator, so the root stays a prefix of the path.
        if (path.size() >= 3 && IsSeparator(path[2])) return VXString(path.substr(0, 3));
        return VXString(path.substr(0, 2)) + u"\\";
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share\ : the root ends after the second separator following the prefix.
        size_t server = 2;
        while (server < path.size() && !IsSeparator(path[server])) ++server;
        // A server part that is empty, or one that runs to the end of the text ("\\srv"), gives
        // empty. "\\srv\sh" with no separator after the share gets one added.
        if (server == 2 || server >= path.size()) return VXString();
        size_t share = server + 1;
        while (share < path.size() && !IsSeparator(path[share])) ++share;
        if (share == server + 1) return VXString();
        if (share < path.size()) return VXString(path.substr(0, share + 1));
        return VXWithTrailingBackslash(path.substr(0, share));
    }
    return VXString();
}

VXString ChooseInstallPath(std::span<const VXInstallationEntry> entries, const VXInstallPathQuery& query) {
    VXString fallback;
    for (const VXInstallationEntry& entry : entries) {
        if (entry.path.IsEmpty()) continue;
        // An asked-for name overrides the folder checks entirely: entries are matched by name
        // alone and no fallback is kept.
        if (!query.installationName.IsEmpty()) {
            if (entry.name == query.installationName) return entry.path;
            continue;
        }
        // A folder match returns at once, even if a default-named entry was seen earlier. When
        // several entries carry the default name, the last one becomes the fallback.
        if (VXIsPathInFolder(query.programFolder.View(), entry.path.View(), VXFolderItself::kInside)) return entry.path;
        if (VXIsPathInFolder(query.modulePath.View(), entry.path.View(), VXFolderItself::kInside)) return entry.path;
        // The default installation answers only when no later entry holds this program.
        if (!query.defaultName.IsEmpty() && entry.name == query.defaultName) fallback = entry.path;
    }
    return fallback;
}

VXString MusicFolderFrom(std::u16string_view folder) {
    if (folder.empty()) return VXString();
    VXString result(folder);
    // "C:\Docs" gives "C:\Docs\My Music\". "D:\My Music Files" already contains the name, so it
    // only gains a trailing backslash.
    if (result.FindNoCase(u"My Music") < 0) result = VXWithTrailingBackslash(folder) + u"My Music";
    return VXWithTrailingBackslash(result.View());
}

std::span<const char16_t* const> ResourceFolders(int kind) {
    static const char16_t* const kResources[] = {u"Custom Resources\\", u"Default Resources\\"};
    static const char16_t* const kArt[] = {u"Custom Art\\", u"Default Art\\"};
    switch (kind) {
        // Kinds 0 and 3 try the custom folder, then the default one; kinds 1 and 4 try only the
        // default; kinds 2 and 5 try only the custom.
        case 0: return {kResources, 2};
        case 1: return {kResources + 1, 1};
        case 2: return {kResources, 1};
        case 3: return {kArt, 2};
        case 4: return {kArt + 1, 1};
        case 5: return {kArt, 1};
        default: return {};
    }
}

std::u16string_view WebPagesFolder(int kind) {
    if (kind == 7) return u"Default Webpages\\";
    if (kind == 8) return u"Custom Webpages\\";
    return {};
}

std::span<const char16_t* const> ImageExtensions() {
    static const char16_t* const kExtensions[] = {u".png", u".jpg", u".gif", u".bmp", u".tif"};
    return kExtensions;
}

}  // namespace VXLocationRules
