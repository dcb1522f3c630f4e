/*
 * Carries the previous major version's settings into the current one and cleans up groups that
 * earlier versions left. MigratePreviousVersion decides whether a carry-over applies and copies
 * the old library folder. It then builds paired from/to replacement lists and uses
 * CopySettingsTree to rebuild the current version's key from the old one, with text rewritten. The
 * application-data folder comes from a temporary CProductData sharing the same choices and roots.
 * RemoveObsoleteSettings uses MoveSettingsGroup for renamed groups and deletes retired groups and
 * values in place.
 */
#include "engine/win/CSettingsMigration.h"

#include "engine/InstallRules.h"
#include "engine/win/CProductData.h"
#include "engine/win/SettingsGroups.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/VXPropertyMap.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {

constexpr char16_t kSource[] = u"CSettingsMigration";

}  // namespace

CSettingsMigration::CSettingsMigration(CEngineChoices& options, CInstallRoots roots)
    : options_(options), roots_(std::move(roots)) {}

void CSettingsMigration::MigratePreviousVersion() {
    // Only a fresh, upgrading, non-portable install carries anything over.
    if (options_.existingInstall || options_.noUpgrade || options_.portable) return;
    // Applies only when this build's product key name is the current version name; any other
    // product leaves its settings alone.
    if (VXProductName(kVXNameKey) != kCurrentVersionName) return;
    const VXString oldRoot = VXString(u"Software\\Quorvel\\") + kPreviousVersionName;
    const VXString newRoot = VXString(u"Software\\Quorvel\\") + kCurrentVersionName;
    const VXRegistryKey user = roots_.registry.RootKey(VXRegistryRoot::kCurrentUser);
    VXSettingsKeyPtr oldKey = VXOpenRegistryKey(user.get(), oldRoot.View(), false);
    if (!oldKey) return;  // nothing to carry over
    // Carrying over replaces the current settings: only for a user who never had this version.
    VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", false);
    if (installer && installer->HasValue(L"Install - Install Count")) {
        VXLog(kSource, u"This version was installed before for this user: previous version not carried over");
        return;
    }
    VXLog(kSource, u"Carrying over the settings of the previous version");

    VXStringArray from;
    VXStringArray to;
    const VXString dataFolder = CProductData(options_, roots_).ApplicationDataFolder();
    VXString oldDataFolder = dataFolder;
    // Replacing kCurrentVersionName with kPreviousVersionName in the current data folder gives
    // where the previous version kept its data. If the path does not contain the name, both stay
    // equal, which the shared-settings step below checks.
    oldDataFolder.Replace(kCurrentVersionName, kPreviousVersionName);

    // 1, 2: the previous version's library folder, when it still exists.
    VXSettingsKeyPtr oldProperties = OpenSettingsSubgroup(oldKey.get(), u"Properties", false);
    VXPropertyMap library;
    // The old Library value is a property map in XML; its LibraryPath may hold the placeholder
    // "[App Data Path]", which is replaced by the old data folder.
    library.FromXml(VXReadText(oldProperties.get(), u"Library"), u"XMLPH", 1.0);
    VXString libraryPath = library.GetText(u"LibraryPath");
    libraryPath.Replace(u"[App Data Path]", oldDataFolder.View());
    const VXString libraryTarget = dataFolder.IsEmpty() ? VXString() : dataFolder + u"Library\\";
    // A folder is never copied into itself or into a folder of its own.
    const bool overlapping = VXIsSameFolder(libraryPath.View(), libraryTarget.View()) ||
                             VXIsPathInFolder(libraryTarget.View(), libraryPath.View(), VXFolderItself::kOutside) ||
                             VXIsPathInFolder(libraryPath.View(), libraryTarget.View(), VXFolderItself::kOutside);
    // The copy happens only with both paths known, no overlap and the old folder present; a
    // partial copy is logged and the migration goes on.
    if (!libraryPath.IsEmpty() && !libraryTarget.IsEmpty() && !overlapping && VXFileSystem::FolderExists(libraryPath)) {
        if (!VXFileSystem::MoveOrCopyFolderTree(libraryPath, libraryTarget, false, true)) {
            VXLog(kSource, (VXString(u"The previous library was not copied whole: ") + libraryPath).View(), kVXLogWarning);
        }
    }

    // 3, 4: the replacement pairs.
    from.Add(VXString(kPreviousVersionName));
    // Each Add to |from| is matched by one to |to|, keeping the lists paired index by index; this
    // first pair renames the version in text values.
    to.Add(VXString(kCurrentVersionName));
    VXSettingsKeyPtr oldInstaller = OpenSettingsSubgroup(oldKey.get(), u"Installer", false);
    const VXString oldDirectory = VXReadText(oldInstaller.get(), u"Install Directory", u"", kVXTextExpand);
    // The old install folder becomes a second pair only when it was recorded and differs from the
    // new destination.
    if (!oldDirectory.IsEmpty() && !VXIsSameFolder(oldDirectory.View(), options_.destination.View())) {
        // Both sides in the same form: an old folder stored without its trailing backslash must not
        // turn "Old\Skins" into "New\\Skins".
        VXString newDirectory = VXWithTrailingBackslash(options_.destination.View());
        // For example old "C:\Apps\Old" and destination "D:\New" give "D:\New\" trimmed to
        // "D:\New", so "C:\Apps\Old\Skins" becomes "D:\New\Skins"; with old "C:\Apps\Old\" the
        // backslash stays.
        if (!oldDirectory.EndsWith(u"\\") && !oldDirectory.EndsWith(u"/")) newDirectory = newDirectory.Left(newDirectory.Length() - 1);
        from.Add(oldDirectory);
        to.Add(newDirectory);
    }

    // 5, 6: the settings tree, then what must not come along.
    VXSettingsKeyPtr newKey = VXOpenRegistryKey(user.get(), newRoot.View(), true);
    if (!newKey) {
        VXLog(kSource, (VXString(u"Cannot open ") + newRoot).View(), kVXLogError);
        return;
    }
    // Installer and Dependencies are not copied from the old key, and the new key keeps its own
    // groups of those names.
    const VXStringArray excluded{u"Installer", u"Dependencies"};
    if (!CopySettingsTree(*oldKey, *newKey, excluded, from, to)) {
        VXLog(kSource, u"Some settings of the previous version were not carried over", kVXLogWarning);
    }
    if (VXSettingsKeyPtr properties = OpenSettingsSubgroup(newKey.get(), u"Properties", false)) {
        // The copied Library value and Libraries group describe the old version's libraries, so
        // they are removed from the new key.
        properties->DeleteValue(L"Library");
        properties->DeleteSubgroup(L"Libraries");
    }

    // 7: the shared TV settings, unless this version has its own already.
    if (!dataFolder.IsEmpty() && !VXIsSameFolder(dataFolder.View(), oldDataFolder.View())) {
        const VXString sharedSource = oldDataFolder + u"Settings\\TV Shared Settings.ini";
        const VXString sharedFolder = dataFolder + u"Settings\\";
        if (VXFileSystem::FileExists(sharedSource)) {
            VXFileSystem::CreateFolderTree(sharedFolder);
            VXCopyFileIntoPlace(sharedSource, sharedFolder + u"TV Shared Settings.ini", false);
        }
    }
}

bool CSettingsMigration::CopySettingsTree(IVXSettingsKey& source, IVXSettingsKey& target, const VXStringArray& excluded,
                                       const VXStringArray& from, const VXStringArray& to) {
    // Each step folds its result into ok with the call placed first, so a failure never stops
    // later steps from running.
    bool ok = true;
    // Empty the target; the excluded subkeys are not carried over, so the target keeps its own.
    target.DeleteAllValues();
    // Target subgroups are deleted unless excluded, ignoring case. Exclusion applies only at this
    // level: the recursive calls pass an empty list, so a nested group named Installer is copied.
    for (const VXString& name : ListSettingsNames(target, true)) {
        if (!excluded.ContainsNoCase(name.View())) ok = target.DeleteSubgroup(name.wc_str()) && ok;
    }
    for (const VXString& name : ListSettingsNames(source, false)) {
        if (source.IsNonTextValue(name.wc_str())) {
            // Numbers and binary data go across unchanged, even when their bytes spell the old name.
            ok = source.CopyValue(name.wc_str(), &target, true, false) && ok;
        } else {
            // Text values are read with expansion and written back as plain text after the
            // replacement pairs are applied.
            const VXString text = VXReadText(&source, name.View(), u"", kVXTextExpand);
            ok = target.WriteText(name.wc_str(), ReplaceSettingsText(text.View(), from, to).wc_str(), kVXTextPlain) && ok;
        }
    }
    const VXStringArray none;
    for (const VXString& name : ListSettingsNames(source, true)) {
        if (excluded.ContainsNoCase(name.View())) continue;
        VXSettingsKeyPtr sourceChild = OpenSettingsSubgroup(&source, name.View(), false);
        // The target child is created when missing; if either side cannot be opened, that subtree
        // counts as a failure and is skipped.
        VXSettingsKeyPtr targetChild = OpenSettingsSubgroup(&target, name.View(), true);
        if (!sourceChild || !targetChild) {
            ok = false;
            continue;
        }
        ok = CopySettingsTree(*sourceChild, *targetChild, none, from, to) && ok;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Obsolete settings

bool CSettingsMigration::MoveSettingsGroup(IVXSettingsKey& root, const VXString& oldName, const VXString& newName) {
    // Group names are paths below |root|, so the recursion builds names such as "Old\Child" and
    // "New\Child".
    VXSettingsKeyPtr oldGroup = OpenSettingsSubgroup(&root, oldName.View(), false);
    if (!oldGroup) return true;  // nothing to move
    VXSettingsKeyPtr newGroup = OpenSettingsSubgroup(&root, newName.View(), true);
    if (!newGroup) return false;
    bool ok = true;
    // Children move first, each deleting its own old group on success, so the parent is deleted
    // only when every child was moved.
    for (const VXString& child : ListSettingsNames(*oldGroup, true)) {
        ok = MoveSettingsGroup(root, oldName + u"\\" + child, newName + u"\\" + child) && ok;
    }
    ok = oldGroup->CopyAllValues(newGroup.get(), true, true) && ok;
    // Both handles are released before the old group is deleted, so no handle stays open on a key
    // being removed.
    oldGroup.reset();
    newGroup.reset();
    // What could not be copied still lives only in the old group: it stays.
    if (ok) {
        ok = root.DeleteSubgroup(oldName.wc_str());
    } else {
        VXLog(kSource, VXString::Formatted(u"Settings group \"%s\" not moved whole; kept", oldName).View(), kVXLogWarning);
    }
    return ok;
}

void CSettingsMigration::RemoveObsoleteSettings() {
    VXSettingsKeyPtr root = VXOpenSettingsGroup(u"", false);
    if (!root) return;
    MoveSettingsGroup(*root, VXString(u"PluginsRemoteControl"), VXString(u"Plugins\\RemoteControl"));
    MoveSettingsGroup(*root, VXString(u"Handheld"), VXString(u"Portable Devices\\Conversion"));

    if (VXSettingsKeyPtr plugins = OpenSettingsSubgroup(root.get(), u"Plugins", false)) {
        plugins->DeleteSubgroup(L"LoungescapeNews");
        plugins->DeleteSubgroup(L"LoungescapeWeather");
        plugins->DeleteValue(L"Quorvel Main Encoders");
    }
    if (VXSettingsKeyPtr pluginInterface = OpenSettingsSubgroup(root.get(), u"Plugins\\Interface", false)) {
        for (const char16_t* name : {u"UPnP Server", u"Library Server", u"last.fm"}) pluginInterface->DeleteSubgroup(AsWide(name));
    }
    // Every top-level group whose name starts with "UPnP Server" is removed, not only an exact
    // match.
    for (const VXString& name : ListSettingsNames(*root, true)) {
        if (name.StartsWith(u"UPnP Server", true)) root->DeleteSubgroup(name.wc_str());
    }

    if (VXSettingsKeyPtr specific = OpenSettingsSubgroup(root.get(), u"Library Specific", false)) {
        for (const VXString& name : ListSettingsNames(*specific, true)) {
            VXSettingsKeyPtr group = OpenSettingsSubgroup(specific.get(), name.View(), false);
            if (!group) continue;
            const VXStringArray values = ListSettingsNames(*group, false);
            // A group that still holds groups of its own holds data: it stays.
            const bool hasChildren = !ListSettingsNames(*group, true).IsEmpty();
            // A group is stale when it has no values, or only "Stack Updated" in any case, and it
            // also has no subgroups. For example {Stack Updated} with no subgroups is deleted,
            // while {Stack Updated, View} stays.
            const bool stale = values.IsEmpty() || (values.GetCount() == 1 && values[0].EqualsNoCase(u"Stack Updated"));
            group.reset();
            if (stale && !hasChildren) specific->DeleteSubgroup(name.wc_str());
        }
    }

    if (VXSettingsKeyPtr properties = OpenSettingsSubgroup(root.get(), u"Properties", false)) {
        for (const char16_t* name :
             {u"Install - Start Version", u"Install - Create Start Menu", u"Program Guide - Grabber Executable",
              u"Set-Top Box - Channel Changer Executable", u"Rename From Info - Base Path",
              u"Rename From Info - Use Filename Rule", u"Rename From Info - Use Directory Rule",
              u"Rename From Info - Use Find & Replace", u"Rename From Info - Smart Multi-Artist Handling",
              u"Rename From Info - Find", u"Rename From Info - Replace"}) {
            properties->DeleteValue(AsWide(name));
        }
    }
    if (VXSettingsKeyPtr system = OpenSettingsSubgroup(root.get(), u"Plugins\\System", false)) {
        for (const char16_t* name : {u"Quorvel Main DSPs", u"Quorvel Main Encoders", u"Quorvel Main Outputs",
                                     u"Quorvel Main Remote Controls"}) {
            system->DeleteValue(AsWide(name));
        }
    }
}
