// The install engine's decisions that need no disk and no registry: which files are components, when a
// file is copied, the texts of pending operations, where a kept copy lives, which obsolete entries may
// be deleted, how a new Uninstall key is named, how carried-over settings texts are rewritten, and the
// name a font file is listed under.
// The Win32 side (engine/win) asks these and does the work, so the rules are tested (and fuzzed) on
// their own.
//
// Platform-free. Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// How InstallFile treats a file.
enum CInstallMode : int {
    kInstallCheckVersion = 0,     // components only when newer than the installed copy, other files always
    kInstallAlwaysOverwrite = 1,  // always
    kInstallFontFile = 2,         // always, then added to the system font table
};

// Pending-entry texts: two fields joined by "|". A second field of "_DELETEFILE" marks a deletion, of
// "_REGISTERFILE" a registration; any other second field is the target of a kept copy.
inline constexpr std::u16string_view kPendingDeleteMarker = u"_DELETEFILE";
inline constexpr std::u16string_view kPendingRegisterMarker = u"_REGISTERFILE";
// An entry whose target lies in the native system folder of 64-bit Windows (which a 32-bit program
// reaches only with file-system redirection off) carries this as a third field: "first|second|_NATIVEVIEW".
// Without it an entry's paths mean what they mean to the 32-bit installer. The two fields stay as they
// were, and a reader that knows only two takes "second|_NATIVEVIEW" for its second field, which no
// target, marker or path can be: it refuses or drops the entry instead of acting in the wrong folder.
inline constexpr std::u16string_view kPendingNativeViewMarker = u"_NATIVEVIEW";
VXString MakePendingEntry(std::u16string_view first, std::u16string_view second, bool nativeView = false);

// True for component files: the file name's extension is ".dll", ".exe", ".ocx" or ".ax", compared
// without regard to case ("X.DLL" is one). Only the extension counts, so "notes.dll.txt" and a folder
// named "a.ax" do not make a text file a component.
bool IsComponentFile(std::u16string_view path);

// The copy rule. A missing target is always copied (a fresh install must not lack a file because its
// version cannot be read). In mode kInstallCheckVersion a component is copied only when the target's
// version is lower than the source's (unsigned 64-bit comparison, "no version" reads as 0), or when
// the system cannot read versions at all; every other file in every mode is copied.
struct CCopyQuestion {
    int mode = kInstallAlwaysOverwrite;
    bool isComponent = false;
    bool targetExists = false;
    bool versionsReadable = true;
    uint64_t sourceVersion = 0;
    uint64_t targetVersion = 0;
};
bool ShouldCopyFile(const CCopyQuestion& question);

// Names the engine treats specially (all compared without regard to case).
bool IsShellExtensionFile(std::u16string_view path);  // ends with "VXShellExt.dll"
bool IsMediaServerFile(std::u16string_view path);     // ends with "TolvarServer.exe"
// Installed only on 64-bit Windows: below |destination| + "x64\" or named "\VextonASIODriver64.dll".
bool Is64BitOnlyTarget(std::u16string_view target, std::u16string_view destination);


// A place outside the destination whose files get their own subfolder in "Setup\".
struct CKeptCopyFolder {
    VXString folder;  // with a trailing backslash
    VXString tag;     // subfolder name below "Setup\"
};
// Where the copy of |target| is kept for completion, unique per target so that two files of the same
// name never share one copy: "Setup\Program\" + the path relative to |destination| for targets inside
// it; "Setup\" + tag + "\" + the path relative to the first of |places| that holds the target; else
// "Setup\Other\" + the full path with its drive colon (or network "\\") folded into a folder name.
// An empty target keeps the source's own file name directly in "Setup\" (the plug-in step's packages).
VXString KeptCopyPath(std::u16string_view destination, std::u16string_view target, std::u16string_view sourceName,
                      std::span<const CKeptCopyFolder> places);

// An entry of the product's obsolete-file list as a full path inside |destination|. Relative entries
// are taken relative to the destination; "/" counts as "\". Refused (false): empty entries, entries
// with a ".." step or a wildcard, and entries that do not lie below the destination.
bool ResolveObsoleteEntry(std::u16string_view destination, std::u16string_view entry, VXString& path);

// What the clean-up of an earlier install does, in order: each entry names a file or folder relative to
// the destination (folders end in "\"), or marks where the obsolete settings are edited and where the
// kept copies of an earlier run go. An entry with a feature is done only when the product information
// reports that feature. What is deleted, and how much of a folder, is decided by the caller from the
// earlier install's record of what it placed (CEarlierInstallCleanup::CleanDestination).
enum class CCleanUpAction : int {
    kFile = 0,              // a file earlier releases installed
    kFolder = 1,            // a folder earlier releases installed
    kObsoleteSettings = 2,  // the fixed edits of the product's settings (no path)
    kKeptCopies = 3,        // the kept copies of an earlier run ("Setup\"); the completion list is emptied
};
// The product feature under which the clean-up deletes the data, skin and store folders whole.
inline constexpr int kFeatureDataFoldersDeletedWhole = 84;
struct CCleanUpEntry {
    CCleanUpAction action;
    const char16_t* path;  // relative to the destination; null for kObsoleteSettings
    int feature;           // 0: always
};
// The 18 files and the folders of earlier releases, the data folders and the kept copies.
std::span<const CCleanUpEntry> CleanUpTable();

// The Uninstall search over the product line's keys.
struct CUninstallCandidate {
    VXString name;       // subkey name below "...\CurrentVersion\Uninstall"
    VXString publisher;  // its "Publisher" value
};
struct CUninstallSearch {
    VXString keyName;         // the product's own key (its stored spelling), or the name to create
    VXStringArray otherKeys;  // other keys of the product line by the same publishers
    bool found = false;       // the product's own key exists
};
// Keys whose name begins with |prefix| and whose publisher is "Vexton, Inc." or "Quorvel, Inc." take
// part (both compared without regard to case). The one named |exact| (without regard to case, as the
// registry compares names) is the product's own; the others are listed. Without an own key the name
// to create is |exact|, stepped with NextUninstallKeyName while any key has it (also one of another
// publisher: its entry must not be overwritten).
CUninstallSearch SearchUninstallKeys(std::span<const CUninstallCandidate> candidates, std::u16string_view prefix,
                                     std::u16string_view exact);
// The next free-name candidate: a trailing counter "(n)" of one to four digits without a leading 0 is
// raised in place, keeping or omitting the blank before it ("A(3)" -> "A(4)", "A (9)" -> "A (10)");
// otherwise " (1)" is appended.
VXString NextUninstallKeyName(std::u16string_view name);

// Rewrites a carried-over settings text: one left-to-right pass that ignores case; at each point the
// |from| entry whose next match starts earliest wins (on a tie the earlier entry), is replaced by its
// |to| entry, and the search goes on behind the match. |from| and |to| have the same length; empty
// |from| entries are ignored.
VXString ReplaceSettingsText(std::u16string_view text, const VXStringArray& from, const VXStringArray& to);

// The name Windows lists a font file under: the full font name (name table id 4, the Windows
// English record first) of a TrueType or OpenType file, the names of a collection's fonts joined by
// " & ", followed by " (TrueType)" or, for PostScript outlines, " (OpenType)". Empty when |bytes| is
// not a font file this reader knows (the caller then adds the font for the session only).
VXString FontRegistryName(std::span<const uint8_t> bytes);
