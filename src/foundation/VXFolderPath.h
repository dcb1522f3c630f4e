// Folder paths in the one form the installer judges, compares and stores them in.
//
// A folder that comes from the settings, the registry, the product's settings, a page or an option
// may be spelled in many ways that name the same place: "C:\Program Files\..\windows\",
// "C:/windows/", "\\?\C:\windows\", "C:\windows.\", "c:\WINDOWS\\". A check made on the text as given
// is a check of the spelling, not of the place. VXNormalizeFolderPath turns any spelling into its
// plain full form, lexically (without the disk), so that two spellings of one place compare equal and
// a check of the result is a check of the place. The Windows layer (foundation/win/VXFolderPathWin.h)
// adds what needs the disk: 8.3 short names of existing folders become their long names.
//
// The rules, in order:
//  - surrounding white space, and one pair of double quotes around the whole text, are removed;
//  - "/" counts as "\";
//  - a device prefix "\\?\", "\\.\" or "\??\" is taken off when a drive path ("\\?\C:\x") or a network
//    path ("\\?\UNC\server\share\x") follows; any other device path (volumes, pipes, devices) is
//    refused (kVXFolderPathDevice);
//  - the path must be full: "C:\..." or "\\server\share\...". A bare "C:" means the root "C:\". A
//    relative path ("Apps", ".\Apps", "..\Apps"), a drive-relative one ("C:Apps") and one relative to
//    the current drive ("\Apps") would depend on the installer's current folder, which nobody chose:
//    they are refused (kVXFolderPathNotFull), never resolved;
//  - runs of "\" count as one; trailing blanks and dots of every component are removed (Windows would
//    drop them when it creates the folder); "." steps are dropped and ".." steps remove the step
//    before them, never going above the root (as Windows resolves them);
//  - a component holding a character no file name may hold (< > : " | ? * and control characters) or
//    naming a device ("CON", "NUL", "COM1", "LPT1.txt", ...) is refused (kVXFolderPathInvalidName): a
//    device name inside a path makes Windows open the device instead of a folder;
//  - the result ends in exactly one "\". A text with no path in it at all ("", "   ", "\\") is empty.
// Letter case is kept as given: folders compare without regard to case.
//
// Platform-free. Thread: any (pure functions). Failures: the issue in the result; nothing throws.
#pragma once

#include <string_view>

#include "foundation/VXPathText.h"
#include "foundation/VXString.h"

enum VXFolderPathIssue : int {
    kVXFolderPathOk = 0,
    kVXFolderPathEmpty = 1,        // nothing but blanks, quotes or separators
    kVXFolderPathNotFull = 2,      // relative, drive-relative, relative to the current drive, or an incomplete network path
    kVXFolderPathDevice = 3,       // a device path that is not a drive or network folder
    kVXFolderPathInvalidName = 4,  // a component with a forbidden character or a device name
    kVXFolderPathTooLong = 5,      // longer than any Windows path (32,767 characters)
};

struct VXFolderPath {
    VXString folder;  // the normalised folder with one trailing backslash; empty unless issue is kVXFolderPathOk
    VXFolderPathIssue issue = kVXFolderPathEmpty;
    bool Ok() const { return issue == kVXFolderPathOk; }
};

// The normalised form of |text| by the rules above.
VXFolderPath VXNormalizeFolderPath(std::u16string_view text);

// True for a name Windows opens as a device instead of a file or folder: "CON", "PRN", "AUX", "NUL",
// "COM1".."COM9", "LPT1".."LPT9", "CONIN$", "CONOUT$", with or without an extension and with blanks
// before it ("NUL .txt"). Compared without regard to case.
bool VXIsReservedDeviceName(std::u16string_view name);

// Length of the root of a normalised folder: 3 for "C:\", the length of "\\server\share\" for a network
// path; 0 when |folder| has no root.
size_t VXFolderRootLength(std::u16string_view folder);

