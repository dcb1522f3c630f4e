// The install folder: where a new install goes by default and which folders are refused. The lookup
// and the checks are the destination page's; they live in the engine so that an install without
// pages (the unattended install) reaches the same folder by the same rules.
//
// Platform-free. Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/VXFolderPath.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// The places a default destination is taken from, in the order they are asked.
struct CDestinationSources {
    bool portable = false;          // a portable install starts with no folder: the user must type one
    bool existingInstall = false;   // this very version is installed: keep its folder
    VXString installedFolder;       // the installed product's program folder (location service)
    VXString savedDirectory;        // "Install Directory" of the "Installer" settings group
    VXString productSetting;        // "/*/Product/InstallToPath"
    VXString programFilesFolder;    // with a trailing backslash
    VXString displayName;           // name code 1
};
// The first non-empty of the installed folder (only with |existingInstall|), the saved directory, the
// product setting and Program Files + "Quorvel\" + display name; with one trailing backslash. Empty
// for a portable install.
VXString ChooseDefaultDestination(const CDestinationSources& sources);

// The folder an install starts from when the command line named one (/Destination=<folder>).
struct CStartingDestination {
    VXString folder;            // the given folder as given, or |defaultDestination|
    bool givenIgnored = false;  // a given folder naming another place than the installed copy's was passed over
};
// The given folder, unless |existingInstall| (this very version is installed): an install over it
// keeps that copy's folder, |defaultDestination|, and a given folder that names another place
// (compared in their normalised forms, without regard to case) is passed over. Without a given folder,
// |defaultDestination|. The given folder is not judged here: the destination checks do that.
CStartingDestination StartingDestination(bool existingInstall, std::u16string_view given,
                                         const VXString& defaultDestination);

// The checks a destination must pass, in the order they are made: 1, 7, 2, 3, 8, 4, 9, 10, 5, 6.
enum CDestinationCheck : int {
    kDestinationAccepted = 0,
    kDestinationEmpty = 1,            // nothing typed
    kDestinationDriveRoot = 2,        // the root of a drive or share
    kDestinationInWindows = 3,        // inside the Windows folder
    kDestinationHoldsOtherVersion = 4,  // another version's folder, or a folder above it
    kDestinationNotCreated = 5,       // the folder could not be created
    kDestinationNoSpace = 6,          // less than 20 MiB free on its drive
    kDestinationNotFullPath = 7,      // not the full path of a folder (VXNormalizeFolderPath refuses it)
    kDestinationUserFolder = 8,       // a folder of Windows or of a user (Documents, Program Files, ...), or one holding it
    kDestinationTooDeep = 9,          // the product's deepest file would not fit a path Windows programs can use
    kDestinationThroughLink = 10,     // an existing folder of the path is a link (junction, symbolic link, mount point)
};

// The longest full path of a file, in characters, that every Windows program and the shell can use
// (MAX_PATH less its terminating zero). A longer install path cannot be published to the product's
// modules either (a path slot of the process information block holds 260 characters).
inline constexpr int kLongestUsablePath = 259;

// The places a destination is judged against. Each may be spelled in any form VXNormalizeFolderPath
// takes; entries it refuses count for nothing.
struct CDestinationPlaces {
    VXStringArray windowsFolders;       // refused, with everything inside them
    VXStringArray userFolders;          // shell folders: refused themselves, and so is every folder holding one
    VXStringArray otherInstallFolders;  // other versions' folders: refused, and so is every folder above one
    int deepestFile = 0;                // longest path, below the destination, of a file the install puts there
};

struct CDestinationVerdict {
    CDestinationCheck check = kDestinationEmpty;
    VXString folder;   // the destination in its normalised form; empty when it has none
    VXString matched;  // the Windows, user or other version's folder that refused it (normalised); else empty
};

// Checks 1, 7, 2, 3, 8, 4 and 9, which need no disk, on the normalised form of |destination|; the
// places are normalised the same way and compared without regard to case.
CDestinationVerdict JudgeDestination(std::u16string_view destination, const CDestinationPlaces& places);

// The same with one Windows folder and the other versions' folders only (no user folders, no depth).
CDestinationCheck CheckDestinationText(std::u16string_view destination, std::u16string_view windowsFolder,
                                       const VXStringArray& otherInstallFolders);

// Check 6: at least 20 MiB free (whole mebibytes, rounded down).
inline bool HasInstallSpace(uint64_t freeBytes) { return (freeBytes >> 20) >= 20; }

// The drive part of |destination| with one trailing backslash ("C:\", "\\server\share\"); empty when it
// has none, and the space check then passes.
VXString DestinationDriveRoot(std::u16string_view destination);

// Caption and message of a failed check, before translation: the message is made of pieces, each
// translated on its own and then joined, and formatted after translation. The pieces take the short
// product name once, except kDestinationNoSpace, whose first two pieces take the display name.
// Empty for kDestinationAccepted.
struct CDestinationMessage {
    std::u16string_view caption;
    std::vector<std::u16string_view> pieces;
};
CDestinationMessage DestinationCheckMessage(CDestinationCheck check);
