// Path texts without touching the disk: cleaning user- or file-supplied paths, making names valid,
// stepping to the next "unique" variant of a name, extensions and wildcard patterns, and sizes as
// text. Platform-free, so the host build tests and fuzzes it; the Win32 file operations in
// foundation/win/VXFileSystem.h build on it.
//
// Thread: any (pure functions). Failures: none; bad input gives the nearest sensible text.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/VXString.h"

// Characters a file name may not hold (besides those below 32): ":" "/" "*" "?" '"' "<" ">" "|".
// The backslash is allowed, so a whole path can be passed.
bool VXIsInvalidNameCharacter(char16_t ch);

// Replaces each of ":" "/" "*" "?" '"' "<" ">" "|" by "_" and each character below 32 by a blank.
void VXMakeValidName(VXString& name);

// Cleans a full path text in place:
//  1. trims surrounding white space;
//  2. repeats until nothing changes: " \" -> "\", ".\" -> "\", "\ " -> "\" (so the dots of a ".."
//     step are dropped, not resolved);
//  3. collapses doubled backslashes, except the two that start a network path;
//  4. makes the text a valid name, keeping a drive colon ("C:");
//  5. "C:" becomes "C:\", "C:name" becomes "C:\name";
//  6. a result longer than 252 characters has its file name (not its extension) shortened by the
//     excess when at least 2 characters of the name remain; otherwise it stays long.
// A "\\?\" or "\\.\" prefix is kept as it is and the rest of the path is cleaned.
void VXCleanPath(VXString& path);

// The text after the last "." of the file name part (after the last backslash); the whole name when
// it has no dot. "a.PVP" gives "PVP", "README" gives "README".
std::u16string_view VXExtensionOf(std::u16string_view fileName);

// The file name part of a path: the text after the last backslash or slash.
std::u16string_view VXFileNameOf(std::u16string_view path);

// The folder part of a path including its trailing backslash; empty when there is none.
std::u16string_view VXFolderOf(std::u16string_view path);

// What VXWithTrailingBackslash does with a run of backslashes the path already ends in.
enum class VXBackslashRun {
    kKeep,  // left as it is
    kFold,  // folded into one; a path of backslashes only becomes empty
};

// |path| ending in a separator: a backslash is added when it ends in neither "\" nor "/". With
// kFold, trailing backslashes are first folded into one, and one is added after a path that ends in
// "/" or in another character. Empty stays empty.
VXString VXWithTrailingBackslash(std::u16string_view path, VXBackslashRun run = VXBackslashRun::kKeep);

// Whether a folder counts as lying inside itself for VXIsPathInFolder.
enum class VXFolderItself {
    kOutside,  // only what lies below the folder is inside
    kInside,   // the folder itself, with or without trailing separators, is inside too
};

// True when |path| lies below |folder|, compared without regard to case: |folder| may be written
// with or without trailing separators, and "\\" or "/" may follow it in |path|. So "C:\\Sonarel 22\\"
// does not lie in "C:\\Sonarel". |itself| says whether |folder| itself counts. An empty folder holds
// nothing and an empty path lies nowhere; a folder of separators only holds nothing below it.
bool VXIsPathInFolder(std::u16string_view path, std::u16string_view folder, VXFolderItself itself);

// True when |a| and |b| name the same folder, without regard to case and to trailing separators.
// An empty text names no folder, so it matches nothing.
bool VXIsSameFolder(std::u16string_view a, std::u16string_view b);

// |path| without trailing backslashes, except that a drive root "C:\" keeps its backslash.
VXString VXWithoutTrailingBackslash(std::u16string_view path);

// The next candidate of the unique-name rule: the name part (before the extension) of the last path
// component gets " (1)", or, when it already ends in "(n)", "(n+1)" in its place, keeping or omitting
// the blank before it as it was. "a.txt" -> "a (1).txt" -> "a (2).txt"; "x(9)" -> "x(10)". A trailing
// backslash (a folder) is kept. Numbers too large to step start over with " (1)" appended.
VXString VXNextUniqueName(std::u16string_view path);

// The same name with a caller-chosen number: "a.txt", 7 -> "a (7).txt" (used with random numbers
// once the plain sequence is crowded). Any "(n)" the name ends in is replaced.
VXString VXNumberedName(std::u16string_view path, uint32_t number);

// Case-insensitive wildcard match of a file name against a pattern with "*" (any run, also empty) and
// "?" (exactly one character). Unlike the Windows search, no 8.3 short names take part, so "*.pvp"
// never matches "a.pvpx". Linear in the lengths.
bool VXMatchesWildcard(std::u16string_view name, std::u16string_view pattern);

// Sizes for people: "500 bytes", "1.5 KB", "100 KB", "1.0 MB", up to "PB" (powers of 1024). A value of
// 100 units or more has no decimals, a smaller one one decimal (the locale's separator). A negative
// count is written as its absolute value with "-" in front.
VXString VXSizeText(int64_t bytes);

// File information as the system hands it around: the entry's name (a folder's with a trailing
// backslash), attributes (Windows FILE_ATTRIBUTE_* bits), size in bytes and the last-write time in
// seconds since 1 January 1970 UTC.
struct VXFileInfo {
    VXString name;
    uint32_t attributes = 0;
    int64_t size = 0;
    int64_t lastWriteTime = 0;
};

// Windows file time (100 ns units since 1601) to seconds since 1970, rounded to the nearest second.
int64_t VXFileTimeToUnixSeconds(uint64_t fileTime);
