// The install folder: where a new install goes by default and which folders are refused. The lookup
// and the checks are the destination page's; they live in the engine so that an install without
// pages (the silent install) reaches the same folder by the same rules.
//
// Platform-free. Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// |path| with exactly one trailing backslash: trailing backslashes are folded into one and one is
// added when there was none. Empty stays empty.
VXString WithOneTrailingBackslash(std::u16string_view path);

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

// The checks a destination must pass, in the order they are made.
enum CDestinationCheck : int {
    kDestinationAccepted = 0,
    kDestinationEmpty = 1,            // nothing typed
    kDestinationDriveRoot = 2,        // the root of a drive or share
    kDestinationInWindows = 3,        // inside the Windows folder
    kDestinationHoldsOtherVersion = 4,  // another version's folder, or a folder above it
    kDestinationNotCreated = 5,       // the folder could not be created
    kDestinationNoSpace = 6,          // less than 20 MiB free on its drive
};

// Checks 1 to 4, which need no disk: |destination| with its trailing backslash, |windowsFolder| with
// or without one, |otherInstallFolders| the install folders of the product's other versions.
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
struct CDestinationMessage {
    std::u16string_view caption;
    std::vector<std::u16string_view> pieces;
};
CDestinationMessage DestinationCheckMessage(CDestinationCheck check);
