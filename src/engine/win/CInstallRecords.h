// CInstallRecords: what the installer leaves in the registry and in the product's settings, and the
// carrying over of the previous major version.
//
//   the Windows Uninstall entry        HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>"
//   the installations record           HKLM "Software\Quorvel\Hubrell\Installations\<key name>"
//   saved installer choices, counters  the product's settings groups "Installer" and "Properties"
//   portable destinations              "Portable.dat" in the destination, "Clone.flg" in the library
//   the default library and settings   seeded into a new installation from the setup's "Library\"
//   the previous version's settings    "Software\Quorvel\Sonarel 21" carried into "...\Sonarel 22"
//   obsolete settings                  fixed edits of groups that earlier versions left
//
// The Uninstall entry is written with the Windows registry functions; every other key through the
// support modules' registry and settings services. Registry roots come from CInstallRoots, so tests
// run against scratch keys. Every registry or settings failure is skipped quietly (a missing value
// reads as its default) and never stops the install.
//
// Thread: the wizard's thread.
#pragma once

#include <windows.h>

#include "engine/InstallRules.h"
#include "engine/PlacedFiles.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "foundation/win/VXSupportInterfaces.h"
#include "engine/EngineChoices.h"

// Registry paths the records live at (below CInstallRoots::machine and ::user); the installations
// record's path and the marker file names are shared with the location service (VXLocationRules.h).
inline constexpr std::u16string_view kUninstallKeyPath = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr std::u16string_view kPreviousVersionName = u"Sonarel 21";
inline constexpr std::u16string_view kCurrentVersionName = u"Sonarel 22";
// The placed-files record (see README): per machine, the subkey below the installation's key of the
// installations record (where only administrators can write); for a portable install, a file in the
// destination.
inline constexpr std::u16string_view kPlacedFilesKeyName = u"Installed Files";
inline constexpr std::u16string_view kPlacedFilesFileName = u"Installed Files.txt";

class CInstallRecords {
public:
    CInstallRecords(CEngineChoices& options, CInstallRoots roots = {});

    // The Uninstall search over the product line (see SearchUninstallKeys): the product's own key
    // name (or the name to create), the other keys of the line, and whether the own key exists.
    void FindUninstallKey(VXString& keyName, VXStringArray& otherKeys, bool& found) const;
    // The destination lookup's use of it: uninstallKeyName, existingInstall and the install locations
    // of the other keys (existingInstallPaths). For a portable install no search is made and the key
    // name is emptied.
    void ApplyUninstallSearch();
    // "InstallLocation" of every Uninstall entry of the product line and "Path" of every installations
    // record of the line: the places an earlier install of the product may be.
    VXStringArray KnownInstallLocations() const;

    // The placed-files records that describe the destination: every per-machine record of the product
    // line whose "Path" names the destination, read whole, and, when the destination is a portable
    // install (it holds "Portable.dat") or this install is portable, the record file in it. Entries
    // that are not acceptable (CPlacedFiles) are dropped; a per-machine record that was not written
    // whole is not used. True when at least one record was read.
    bool ReadPlacedFiles(CPlacedFiles& placed) const;
    // Writes the placed-files record of this install (replacing the earlier one): per machine below the
    // installation's key, for a portable install into the destination. False when it could not be
    // written whole.
    bool WritePlacedFilesRecord(const CPlacedFiles& placed);

    // The Uninstall entry (nothing for a portable install or an empty key name).
    bool WriteUninstallEntry();
    // The installations record (not for a portable install) and, in every case, the saved installer
    // choices "Distributor ID" and "Install Directory".
    void WriteInstallationsRecord();
    // The install path for the location service and, for a portable install, its portable state:
    // portable flag, application-data path, product information re-initialised, "Portable.dat".
    void PrepareDestination();
    // Seeds a new installation with the setup's default library and settings (see the .cpp).
    void LoadDefaultLibraryAndSettings();
    // Carries "Sonarel 21" over into "Sonarel 22" for a user who never had "Sonarel 22".
    void MigratePreviousVersion();
    // Fixed edits of settings left by earlier versions.
    void RemoveObsoleteSettings();
    // The install counters: first half before the product is registered, second half after.
    void WriteInstallCountersFirstHalf(bool overExisting);
    void WriteInstallCountersSecondHalf(bool upgrade);
    void WriteInstallCounters(bool overExisting, bool upgrade) {
        WriteInstallCountersFirstHalf(overExisting);
        WriteInstallCountersSecondHalf(upgrade);
    }

    // The product's own application-data folder, with a trailing backslash: for a portable install the
    // location service's application-data path (inside the destination); otherwise that path (the
    // user's roaming folder) + "Quorvel\" + the product key name, so the library, its marker and the
    // shared TV settings never land loose in the roaming folder, where a "Library" folder may well be
    // another program's. Empty when the path or the key name is unknown or unusable as a folder name.
    VXString ProductApplicationDataFolder() const;

    // Whether the destination held "Portable.dat" before PrepareDestination wrote it.
    bool PortableMarkerExisted() const;

    // Copies the settings tree |source| into |target| (emptied first), leaving out the top-level
    // subkeys named in |excluded| (without regard to case). Text values are rewritten with the
    // replacement lists (ReplaceSettingsText); every other value is copied type and bytes unchanged.
    // True when everything was copied.
    static bool CopySettingsTree(IVXSettingsKey& source, IVXSettingsKey& target, const VXStringArray& excluded,
                                 const VXStringArray& from, const VXStringArray& to);
    // Moves the settings group |oldName| to |newName| (both below the root group): subgroups first,
    // recursively, then the values; the old group is deleted only when everything was copied.
    static bool MoveSettingsGroup(IVXSettingsKey& root, const VXString& oldName, const VXString& newName);

private:
    VXString Destination() const;

    CEngineChoices& options_;
    CInstallRoots roots_;
    int portableMarker_ = -1;  // -1 not looked at yet, else 0/1
};
