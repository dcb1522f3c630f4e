// The platform-free rules of the location service (VXLocationService.h): which registered
// installation is this program's, how folder paths are joined and compared, where the music folder
// falls back to, and which folders a resource lookup tries.
//
// Folder paths are handed around with a trailing backslash; an empty path stays empty (it never
// becomes "\", which would name the root of the current drive).
//
// Platform-free. Thread: any. Failures: none; see each function for its empty answer.
#pragma once

#include <span>
#include <string_view>

#include "foundation/VXPathText.h"
#include "foundation/VXString.h"

// File names and registry places the location service and the install records share.
inline constexpr char16_t kPortableMarkerName[] = u"Portable.dat";
inline constexpr char16_t kClonedLibraryMarkerName[] = u"Clone.flg";
inline constexpr char16_t kInstallationsKeyPath[] = u"Software\\Quorvel\\Hubrell\\Installations";
inline constexpr char16_t kInstallationPathValue[] = u"Path";

// One subkey of the installations record: its name and its "Path" value (empty when it has none).
struct VXInstallationEntry {
    VXString name;
    VXString path;
};

struct VXInstallPathQuery {
    VXString installationName;  // empty: no particular installation asked for
    VXString defaultName;       // the record's default value (the default installation)
    VXString programFolder;     // folder of the running program, with a trailing backslash
    VXString modulePath;        // full path of the running module
};

namespace VXLocationRules {

// Drive and folder of |path|: everything up to and including its last "\" or "/"; empty when it has
// neither.
VXString FolderOf(std::u16string_view path);

// The root of |path|'s drive: "C:\" for "C:\x\y", "\\server\share\" for "\\server\share\x"; empty when
// |path| names neither.
VXString RootOf(std::u16string_view path);

// Chooses this program's installation among the registered ones, in their registry order:
//  - with an installation name asked for, the first entry of exactly that name (case counts);
//  - otherwise the first entry whose folder holds the running program or the running module; failing
//    that, the entry named exactly like the default installation.
// Entries without a path are skipped. The result is the chosen entry's path as registered, or empty.
VXString ChooseInstallPath(std::span<const VXInstallationEntry> entries, const VXInstallPathQuery& query);

// The music folder made from a fallback folder (My Documents or a drive root): "My Music" is appended
// unless |folder| already contains it (without regard to case); the result ends with a backslash.
// Empty |folder| gives empty.
VXString MusicFolderFrom(std::u16string_view folder);

// The resource folders (relative to the data folder, with trailing backslashes) that a resource lookup
// of |kind| tries, in order. Kinds 7 and 8 (web pages) depend on the language folder present and are
// answered by WebPagesFolder instead; other unknown kinds try nothing.
std::span<const char16_t* const> ResourceFolders(int kind);

// Kind 7 ("Default Webpages\") or 8 ("Custom Webpages\"): the base folder of web pages; empty for any
// other kind.
std::u16string_view WebPagesFolder(int kind);

// Extensions tried, in order, for a resource named "image:<name>".
std::span<const char16_t* const> ImageExtensions();

inline constexpr char16_t kImagePrefix[] = u"image:";

}  // namespace VXLocationRules
