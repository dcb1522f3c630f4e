// The installer configuration: Install.xml of the setup folder and the folders it names.
//
// Install.xml (root "VXIC", attribute "version" 1.0 or more; element and attribute names are matched
// exactly, case included):
//   <VXIC version="1.0">
//     <Settings>
//       <SupportFiles>..\Shared Support</SupportFiles>   an extra support folder
//       <AllowDowngrade>0</AllowDowngrade>               0: never install over the same or a newer version
//       <BundledMedia>Media</BundledMedia>               media installed with the product
//     </Settings>
//   </VXIC>
// Relative folders are taken relative to the folder of the Install.xml that was read. When the setup
// folder has no Install.xml, the one in its parent folder is read (a setup folder inside a larger
// distribution shares the distribution's configuration).
//
// Nothing here is an error: a missing or unusable file, a wrong root or version, a missing "Settings"
// element or folders that do not exist leave the defaults of InstallOptions in place.
//
// Platform-free: the file system is reached through InstallerConfigurationAccess, so the same rules run
// on real folders in the installer and on prepared ones in tests. Thread: the caller's.
#pragma once

#include <functional>
#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "installer/core/InstallOptions.h"

class VXXMLDocument;

// The raw values of Install.xml, before any folder is checked.
struct InstallXmlSettings {
    bool usable = false;      // root "VXIC" with version 1.0 or more, holding "Settings"
    VXString reason;          // why not, for the log (empty when usable)
    VXString version;         // the root's "version" attribute as written
    VXString supportFiles;    // texts of the elements; empty when missing
    VXString allowDowngrade;
    VXString bundledMedia;
};

// Reads the values from a loaded document (its navigation state is changed).
InstallXmlSettings ReadInstallXmlSettings(VXXMLDocument& document);

// The rules of "AllowDowngrade": an empty text leaves |current|; otherwise the decimal integer at the
// start of the text (leading white space and a sign allowed, reading stops at the first other
// character, so "true" is 0) decides: non-zero allows, zero forbids.
bool AllowDowngradeValue(std::u16string_view text, bool current);

// |value| as a folder, resolved against |baseFolder| (a full folder path): a value with a drive ("X:")
// or a network path ("\\server") stands as it is; one starting with a single backslash is taken from
// the root of |baseFolder|; any other is appended to |baseFolder|. Slashes count as backslashes, "."
// and ".." steps are resolved (never above the root) and the result ends with a backslash.
VXString ResolveConfiguredFolder(std::u16string_view baseFolder, std::u16string_view value);

// The same step resolution for a full path without adding a backslash: "C:\Setup\..\Install.xml"
// gives "C:\Install.xml".
VXString NormalizeFullPath(std::u16string_view path);

// How the configuration reaches the file system.
struct InstallerConfigurationAccess {
    std::function<bool(const VXString& path)> fileExists;
    std::function<bool(const VXString& path)> folderExists;  // called with a trailing backslash
    // Loads |path| into |document|; false when it cannot be read.
    std::function<bool(const VXString& path, VXXMLDocument& document)> loadDocument;
};

// What was read, for the log.
struct InstallerConfigurationReport {
    VXString path;                 // the Install.xml read (or looked for), steps resolved
    bool loaded = false;           // the file could be read
    InstallXmlSettings settings;
    VXString supportFolder;        // the "SupportFiles" folder, resolved (empty when not given)
    bool supportFolderUsed = false;
    VXString mediaFolder;          // the "BundledMedia" folder, resolved (empty when not given)
    bool mediaFolderUsed = false;
};

// Reads the configuration of the setup folder |setupFolder| (full path with a trailing backslash)
// into |options|:
//  1. appends setupFolder + "Support\" to SupportFolders (always, whether it exists or not);
//  2. sets choices.libraryFolder to setupFolder + "Library\" (always);
//  3. reads setupFolder + "Install.xml", or setupFolder + "..\Install.xml" when the first does not exist;
//  4. when that document is usable: appends the "SupportFiles" folder to SupportFolders and sets
//     setupMediaFolder to the "BundledMedia" folder, each only when the folder exists, and applies
//     "AllowDowngrade" (AllowDowngradeValue).
// Returns true (nothing here is an error). |report| (may be null) receives what was read.
bool ReadInstallerConfiguration(const VXString& setupFolder, CInstallOptions& options,
                                const InstallerConfigurationAccess& access,
                                InstallerConfigurationReport* report = nullptr);

// The report as lines for the log.
VXStringArray DescribeInstallerConfiguration(const InstallerConfigurationReport& report);

// Full path of the support file |name|. With |mustExist| false: the first support folder + |name|,
// without looking at the disk (empty when there is no support folder). With |mustExist| true: the
// first folder, in SupportFolders order, that holds the file; empty when none does.
VXString FindSupportFile(const CInstallOptions& options, std::u16string_view name, bool mustExist,
                         const std::function<bool(const VXString& path)>& fileExists);

// The skin the installer window uses. |chosenSkinFolder| is the folder the window toolkit's skin
// lookup returned (the user's chosen skin, may be empty). It is split at backslashes (an empty last
// piece dropped); when it has two or more pieces and |isInstallerSkin| accepts the last one (a valid
// skin of that name exists in the installer's own skin folder), that name is the answer; otherwise
// |defaultSkin| (the product setting "/*/General/MegaSkin").
VXString ChooseInstallerSkinName(std::u16string_view chosenSkinFolder,
                                 const std::function<bool(const VXString& name)>& isInstallerSkin,
                                 std::u16string_view defaultSkin);
