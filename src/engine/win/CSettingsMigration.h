// CSettingsMigration: the carrying over of the previous major version's settings and the fixed edits
// of settings that earlier versions left.
//
//   the previous version's settings    "Software\Quorvel\Sonarel 21" carried into "...\Sonarel 22"
//   obsolete settings                  groups moved or removed in the product's settings
//
// Keys are reached through the support modules' registry and settings services; the previous
// version's settings lie below the current-user root of CInstallRoots, so tests run against scratch
// keys. Every failure is logged and skipped; none stops the install.
//
// Thread: the wizard's thread.
#pragma once

#include <string_view>

#include "engine/EngineChoices.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "foundation/win/VXSupportInterfaces.h"

inline constexpr std::u16string_view kPreviousVersionName = u"Sonarel 21";
inline constexpr std::u16string_view kCurrentVersionName = u"Sonarel 22";

class CSettingsMigration {
public:
    // |options| must outlive the migration.
    CSettingsMigration(CEngineChoices& options, CInstallRoots roots = {});

    // Carries "Sonarel 21" over into "Sonarel 22" for a user who never had "Sonarel 22".
    void MigratePreviousVersion();
    // Fixed edits of settings left by earlier versions.
    void RemoveObsoleteSettings();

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
    CEngineChoices& options_;
    CInstallRoots roots_;
};
