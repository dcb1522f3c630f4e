// CUninstallEntry: the product's entry in Windows' list of installed programs, and the search over the
// product line's entries that names it and finds where earlier installs are.
//
//   HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>"
//
// Registry roots come from CInstallRoots, so tests run against scratch keys.
//
// Thread: the wizard's thread.
#pragma once

#include <string_view>

#include "engine/EngineChoices.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

inline constexpr std::u16string_view kUninstallKeyPath = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class CUninstallEntry {
public:
    // |options| must outlive the entry.
    CUninstallEntry(CEngineChoices& options, CInstallRoots roots = {});

    // The Uninstall search over the product line (see SearchUninstallKeys): the product's own key
    // name (or the name to create), the other keys of the line, and whether the own key exists.
    void FindKey(VXString& keyName, VXStringArray& otherKeys, bool& found) const;
    // The destination lookup's use of it: uninstallKeyName, existingInstall and the install locations
    // of the other keys (existingInstallPaths). For a portable install no search is made and the key
    // name is emptied.
    void ApplySearch();
    // "InstallLocation" of every Uninstall entry of the product line and "Path" of every installations
    // record of the line: the places an earlier install of the product may be.
    VXStringArray KnownInstallLocations() const;

    // Writes the entry under the key name the search chose. False (with the reason logged) for a
    // portable install, an empty key name, a key that cannot be created or a value that cannot be
    // written: the install then has no complete entry.
    bool Write();

private:
    CEngineChoices& options_;
    CInstallRoots roots_;
};
