/*
 * Reads and writes what an install leaves behind: Uninstall entries searched by product prefix, a
 * per-machine installations record with its placed-files record (or, for a portable destination, a
 * placed-files file inside it), the user's settings groups, and the install counters. Every method
 * works off the shared CEngineChoices. ApplyUninstallSearch fills in the uninstall key name and
 * any earlier installs, and the writers later read those choices. PrepareDestination caches in
 * portableMarker_ whether the portable marker was there before it writes one. After that,
 * PortableMarkerExisted and LoadDefaultLibraryAndSettings see the state before the install.
 * Registry access goes through roots_, so the roots passed at construction decide which hives are
 * read and written.
 */
#include "engine/win/CInstallRecords.h"

#include <vector>

#include "foundation/VXCommandLine.h"
#include "foundation/VXDllString.h"
#include "foundation/VXPathText.h"
#include "foundation/VXPropertyMap.h"
#include "foundation/VXWholeFile.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXFileVersion.h"
#include "foundation/win/VXGuid.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"
#include "foundation/win/WinText.h"

namespace {

// Log source used for every message of this file.
constexpr char16_t kSource[] = u"CInstallRecords";

// Names of a key object's values or subgroups, listed before anything changes the key.
VXStringArray ListNames(IVXSettingsKey& key, bool subgroups) {
    // The loop has no bound: it ends at the first index the key's getter refuses, so a gap in the
    // indices also ends the list.
    VXStringArray names;
    for (int index = 0;; ++index) {
        VXString name;
        // out is bound to name, so the text the getter writes lands in name before it is added.
        VXDllString out(name);
        if (!(subgroups ? key.GetSubgroupName(index, &out) : key.GetValueName(index, &out))) break;
        names.Add(name);
    }
    return names;
}

VXSettingsKeyPtr OpenSub(IVXSettingsKey* key, std::u16string_view name, bool create) {
    // A null key gives a null result, so opens chained through a missing group fall through
    // without checks at each step.
    if (!key) return nullptr;
    return VXSettingsKeyPtr(key->OpenSubgroup(VXString(name).wc_str(), create));
}

bool WriteEmptyFile(const VXString& path) {
    // OPEN_ALWAYS: a marker that is already there stays as it is.
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // True when the handle opened; nothing is written, so an existing marker keeps its contents
    // and its time.
    return static_cast<bool>(file);
}

// The Uninstall entries of the product line (name beginning with |prefix|), with their publishers.
std::vector<CUninstallCandidate> ReadUninstallCandidates(const VXRegistryRoots& registry, const VXString& prefix) {
    std::vector<CUninstallCandidate> candidates;
    const VXRegistryKey uninstall = registry.Open(VXRegistryRoot::kLocalMachine, kUninstallKeyPath, KEY_READ);
    if (!uninstall) return candidates;
    for (const VXString& name : uninstall.SubKeyNames()) {
        CUninstallCandidate candidate;
        candidate.name = name;
        // Keys outside the product line are skipped before their entry is opened.
        if (!candidate.name.StartsWith(prefix.View(), true)) continue;
        // An entry that cannot be opened is still kept, with an empty publisher.
        if (const VXRegistryKey entry = uninstall.OpenSubKey(name.View(), KEY_READ)) {
            candidate.publisher = entry.Text(u"Publisher");
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

VXString UninstallValue(const VXRegistryRoots& registry, const VXString& keyName, std::u16string_view value) {
    const VXString path = VXString(kUninstallKeyPath) + u"\\" + keyName;
    return registry.Open(VXRegistryRoot::kLocalMachine, path.View(), KEY_READ).Text(value);
}

VXString CurrentDateText() {
    VXString date;
    if (IVXDateService* dates = VXSupportModules::Get().Dates()) {
        VXDllString out(date);
        // A failed read empties the text, so a partly written date never reaches the caller; with
        // no date service the result is empty too.
        if (!dates->GetCurrentDate(&out)) date.Empty();
    }
    return date;
}

}  // namespace

CInstallRecords::CInstallRecords(CEngineChoices& options, CInstallRoots roots)
    : options_(options), roots_(std::move(roots)) {}

// The destination always comes back with a trailing backslash, so names such as
// kPortableMarkerName can be appended directly.
VXString CInstallRecords::Destination() const { return VXWithTrailingBackslash(options_.destination.View()); }

// ---------------------------------------------------------------------------------------------------
// Uninstall search

void CInstallRecords::FindUninstallKey(VXString& keyName, VXStringArray& otherKeys, bool& found) const {
    // The matching rules live in SearchUninstallKeys; this method only gathers the candidates.
    // otherKeys is appended to and never cleared here.
    const VXString prefix = VXProductName(kVXNameUninstallPrefix);
    const VXString exact = VXProductName(kVXNameKey);
    keyName.Empty();
    found = false;
    if (exact.IsEmpty()) return;  // without the product information there is nothing to look for
    const std::vector<CUninstallCandidate> candidates = ReadUninstallCandidates(roots_.registry, prefix);
    CUninstallSearch search = SearchUninstallKeys(candidates, prefix.View(), exact.View());
    keyName = search.keyName;
    for (const VXString& other : search.otherKeys) otherKeys.Add(other);
    found = search.found;
}

void CInstallRecords::ApplyUninstallSearch() {
    // A portable install keeps no Uninstall entry; the empty name then makes WriteUninstallEntry
    // return false.
    if (options_.portable) {
        options_.uninstallKeyName.Empty();
        return;
    }
    VXString keyName;
    VXStringArray otherKeys;
    bool found = false;
    FindUninstallKey(keyName, otherKeys, found);
    options_.uninstallKeyName = keyName;
    // found only ever sets existingInstall and never clears it, so an earlier true stays.
    if (found) options_.existingInstall = true;
    for (const VXString& other : otherKeys) {
        // Install locations of the other product-line entries are gathered without duplicates,
        // with case ignored, as earlier installs.
        const VXString location = UninstallValue(roots_.registry, other, u"InstallLocation");
        if (!location.IsEmpty()) options_.existingInstallPaths.AddUniqueNoCase(location.View());
    }
}

VXStringArray CInstallRecords::KnownInstallLocations() const {
    VXStringArray locations;
    const VXString prefix = VXProductName(kVXNameUninstallPrefix);
    // With an empty prefix every key name would match, so nothing is listed.
    if (prefix.IsEmpty()) return locations;
    for (const CUninstallCandidate& candidate : ReadUninstallCandidates(roots_.registry, prefix)) {
        // Only entries whose publisher equals one of the two accepted names, with case ignored,
        // count; an entry with no publisher is skipped.
        if (!candidate.publisher.EqualsNoCase(u"Vexton, Inc.") && !candidate.publisher.EqualsNoCase(u"Quorvel, Inc.")) {
            continue;
        }
        const VXString location = UninstallValue(roots_.registry, candidate.name, u"InstallLocation");
        if (!location.IsEmpty()) locations.AddUniqueNoCase(location.View());
    }
    const VXRegistryKey machine = roots_.registry.RootKey(VXRegistryRoot::kLocalMachine);
    // A second source: the installations record, whose subkeys name installs by product key. Paths
    // found here and in Uninstall are merged with case ignored.
    if (VXSettingsKeyPtr installations = VXOpenRegistryKey(machine.get(), kInstallationsKeyPath, false)) {
        for (const VXString& name : ListNames(*installations, true)) {
            if (!name.StartsWith(prefix.View(), true)) continue;
            VXSettingsKeyPtr record = OpenSub(installations.get(), name.View(), false);
            // Read with kVXTextExpand, the same form WriteInstallationsRecord uses to store
            // "Path".
            const VXString path = VXReadText(record.get(), u"Path", u"", kVXTextExpand);
            if (!path.IsEmpty()) locations.AddUniqueNoCase(path.View());
        }
    }
    return locations;
}

// ---------------------------------------------------------------------------------------------------
// Placed-files record
//
// Per machine: "<installations record>\<key name>\Installed Files" with "Path" (the destination it
// describes), "Entries (n)" (REG_MULTI_SZ, up to kEntriesPerValue entries each, in record order) and
// "Count" (REG_DWORD, all entries), which is written last and removed first, so that a record that was
// not written whole is never taken for one.

namespace {

// Example: 1234 entries are stored as "Entries (0)" with 500, "Entries (1)" with 500 and "Entries
// (2)" with 234, then "Count" = 1234.
constexpr int kEntriesPerValue = 500;

VXString EntriesValueName(int index) { return VXString::Formatted(u"Entries (%d)", index); }

// Reads one per-machine record into |placed| when it describes |destination| and was written whole.
bool ReadMachineRecord(const VXRegistryKey& installations, const VXString& name, const VXString& destination,
                       CPlacedFiles& placed) {
    // The record lies under "<product key>\<placed-files key name>" inside the installations key.
    const VXRegistryKey record = installations.OpenSubKey((name + u"\\" + kPlacedFilesKeyName).View(), KEY_READ);
    if (!record) return false;
    // A record that describes another folder is skipped, so only the records for this destination
    // are merged.
    if (!VXIsSameFolder(record.Text(u"Path").View(), destination.View())) return false;
    uint32_t count = 0;
    if (!record.ReadDword(u"Count", &count)) {
        VXLog(kSource, VXString::Formatted(u"The placed-files record of %s was not written whole: not used", name).View(),
              kVXLogWarning);
        return false;
    }
    std::vector<VXString> items;
    // Blocks are read in order until count entries are gathered. A missing block ends the loop
    // early, and the size check below then rejects the record.
    for (int index = 0; items.size() < count; ++index) {
        if (!record.ReadMultiString(EntriesValueName(index).View(), &items)) break;
    }
    // Example: Count 1234 with "Entries (2)" missing leaves 1000 entries; 1000 != 1234, so the
    // record is not used.
    if (items.size() != count) {
        VXLog(kSource, VXString::Formatted(u"The placed-files record of %s is damaged (%d of %d entries): not used", name,
                                           static_cast<int>(items.size()), static_cast<int>(count))
                           .View(),
              kVXLogWarning);
        return false;
    }
    // Entries that placed refuses are counted and logged, but the record still counts as read.
    int refused = 0;
    for (const VXString& item : items) {
        if (!placed.Add(item.View())) ++refused;
    }
    if (refused > 0) {
        VXLog(kSource, VXString::Formatted(u"Placed-files record of %s: %d entries refused", name, refused).View(),
              kVXLogWarning);
    }
    return true;
}

}  // namespace

// Merges every matching per-machine record and, where it applies, the portable record file into
// placed. The result is true when at least one source was used.
bool CInstallRecords::ReadPlacedFiles(CPlacedFiles& placed) const {
    const VXString destination = Destination();
    // The raw option is tested because Destination() adds a backslash and so never looks empty.
    if (options_.destination.IsEmpty()) return false;
    bool found = false;
    const VXString prefix = VXProductName(kVXNameUninstallPrefix);
    // An empty prefix leaves an invalid key, so no per-machine record is read.
    const VXRegistryKey installations =
        prefix.IsEmpty() ? VXRegistryKey()
                         : roots_.registry.Open(VXRegistryRoot::kLocalMachine, kInstallationsKeyPath, KEY_READ);
    if (installations) {
        for (const VXString& keyName : installations.SubKeyNames()) {
            if (!keyName.StartsWith(prefix.View(), true)) continue;
            if (ReadMachineRecord(installations, keyName, destination, placed)) found = true;
        }
    }
    // The record file of a portable install lies in the destination, which its user may write: it is
    // read only for a portable destination, and its entries stay inside the destination like any other.
    if (options_.portable || VXFileSystem::FileExists(destination + kPortableMarkerName)) {
        std::string bytes;
        CPlacedFiles fromFile;
        if (VXReadWholeFile(destination + kPlacedFilesFileName, bytes) &&
            CPlacedFiles::FromText(VXString::FromUtf8(bytes).View(), fromFile)) {
            placed.Merge(fromFile);
            found = true;
        }
    }
    return found;
}

bool CInstallRecords::WritePlacedFilesRecord(const CPlacedFiles& placed) {
    const VXString destination = Destination();
    if (options_.destination.IsEmpty()) return false;
    if (options_.portable) {
        CPlacedFiles withItself = placed;
        // The file lists itself, so a record read back covers the record file as well.
        withItself.Add(kPlacedFilesFileName);
        const std::string bytes = withItself.ToText().ToUtf8();
        if (!VXWriteWholeFile(destination + kPlacedFilesFileName, bytes)) {
            VXLog(kSource, (VXString(u"Cannot write the placed-files record ") + destination + kPlacedFilesFileName).View(),
                  kVXLogError);
            return false;
        }
        return true;
    }
    const VXString keyName = VXProductName(kVXNameKey);
    // Without a product key name there is no place in the registry for the record.
    if (keyName.IsEmpty()) return false;
    const VXString path = VXString(kInstallationsKeyPath) + u"\\" + keyName + u"\\" + kPlacedFilesKeyName;
    VXRegistryKey record = roots_.registry.Create(VXRegistryRoot::kLocalMachine, path.View(), KEY_READ | KEY_WRITE);
    if (!record) {
        VXLog(kSource, (VXString(u"Cannot create the placed-files record ") + path).View(), kVXLogError);
        return false;
    }
    // Until "Count" is written again, a reader sees a record that is not whole and does not use it.
    record.DeleteValue(u"Count");
    const VXStringArray& entries = placed.Entries();
    bool ok = record.WriteText(u"Path", destination.View());
    int values = 0;
    // Writing stops at the first failed block; values counts the blocks written and names the next
    // one.
    for (int first = 0; first < entries.Count() && ok; first += kEntriesPerValue, ++values) {
        std::vector<std::u16string_view> block;
        for (int i = first; i < entries.Count() && i < first + kEntriesPerValue; ++i) block.push_back(entries[i].View());
        ok = record.WriteMultiString(EntriesValueName(values).View(), block);
    }
    // Blocks of a longer earlier record.
    for (int index = values; ok; ++index) {
        const VXString name = EntriesValueName(index);
        if (!record.HasValue(name.View()) || !record.DeleteValue(name.View())) break;
    }
    // Count is written only after every block succeeded; after any failure it stays deleted, and
    // ReadMachineRecord rejects the record.
    if (ok) ok = record.WriteDword(u"Count", static_cast<uint32_t>(entries.Count()));
    if (!ok) VXLog(kSource, (VXString(u"The placed-files record was not written whole: ") + path).View(), kVXLogError);
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Uninstall entry and installations record

bool CInstallRecords::WriteUninstallEntry() {
    // A portable install has no Uninstall entry.
    if (options_.portable) return false;
    // An empty name would write the values into the Uninstall key itself.
    if (options_.uninstallKeyName.IsEmpty()) return false;
    const VXString path = VXString(kUninstallKeyPath) + u"\\" + options_.uninstallKeyName;
    VXRegistryKey key = roots_.registry.Create(VXRegistryRoot::kLocalMachine, path.View(),
                                               KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    if (!key) {
        VXLog(kSource, (VXString(u"Cannot create the Uninstall entry ") + path).View(), kVXLogError);
        return false;
    }
    const VXString destination = Destination();
    const VXString web = ProductWebAddress();
    // Each write comes before "&& ok", so every value is still attempted after a failure and ok
    // reports whether all of them succeeded.
    bool ok = key.WriteText(u"DisplayName", VXProductName(kVXNameDisplay).View());
    ok = key.WriteText(u"HelpLink", web.View()) && ok;
    ok = key.WriteText(u"URLUpdateInfo", web.View()) && ok;
    ok = key.WriteText(u"URLInfoAbout", web.View()) && ok;
    ok = key.WriteText(u"InstallLocation", destination.View()) && ok;
    ok = key.WriteText(u"Publisher", u"Vexton, Inc.") && ok;
    ok = key.WriteText(u"DisplayVersion", ProductVersionText().View()) && ok;
    // The icon path is resolved through the location service's resources, not the destination.
    ok = key.WriteText(u"DisplayIcon", roots_.Location().ResourceFile(kArtAny, VXString(u"application.ico")).View()) && ok;
    // Quoted: Windows splits an unquoted command at the first blank and could start another program.
    ok = key.WriteText(u"UninstallString", VXQuoteArgument((destination + u"VXMediaUninstall.exe").View(), true)) && ok;
    return ok;
}

void CInstallRecords::WriteInstallationsRecord() {
    const VXString destination = Destination();
    if (!options_.portable) {
        const VXString keyName = VXProductName(kVXNameKey);
        const VXRegistryKey machine = roots_.registry.RootKey(VXRegistryRoot::kLocalMachine);
        VXSettingsKeyPtr installations = VXOpenRegistryKey(machine.get(), kInstallationsKeyPath, true);
        // The default value of the installations key is set to the current product key name.
        if (installations) installations->WriteText(L"", keyName.wc_str(), kVXTextPlain);
        VXString version;
        const VXString mainProgram = ProductMainProgram();
        if (!mainProgram.IsEmpty()) {
            // The version is read from the product's main program in a subfolder of the setup
            // folder; it stays empty when there is no main program name.
            VXGetFileVersionText(VXWithTrailingBackslash(roots_.SetupFolder().View()) + u"Playvane\\" + mainProgram, version);
        }
        // With an empty key name no record is opened, and the error below is logged.
        VXSettingsKeyPtr record = keyName.IsEmpty() ? nullptr : OpenSub(installations.get(), keyName.View(), true);
        if (record) {
            record->WriteText(L"Path", destination.wc_str(), kVXTextExpand);
            record->WriteText(L"Version", version.wc_str(), kVXTextPlain);
            record->WriteInt(L"OS Version", VXGetWindowsVersion().code);
            record->WriteText(L"Launcher Name", ProductLauncherName().wc_str(), kVXTextPlain);
            record->WriteText(L"Uninstall Key", options_.uninstallKeyName.wc_str(), kVXTextPlain);
            // The GUID names this installation for good: kept across reinstalls.
            if (VXReadText(record.get(), u"GUID").IsEmpty()) {
                const VXString guid = VXNewGuidString();
                // An empty GUID string is not written, so a later run can still create one.
                if (!guid.IsEmpty()) record->WriteText(L"GUID", guid.wc_str(), kVXTextPlain);
            }
        } else {
            VXLog(kSource, u"Cannot write the installations record", kVXLogError);
        }
    }
    // The Installer group is written for portable installs as well; the distributor ID only when
    // one was given.
    if (VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", true)) {
        if (!options_.DistributorId.IsEmpty()) {
            installer->WriteText(L"Distributor ID", options_.DistributorId.wc_str(), kVXTextPlain);
        }
        installer->WriteText(L"Install Directory", destination.wc_str(), kVXTextExpand);
    }
}

// ---------------------------------------------------------------------------------------------------
// Destination, default library and settings

VXString CInstallRecords::ProductApplicationDataFolder() const {
    // A portable location uses the application-data base as it is; otherwise the product gets
    // "<base><fixed folder>\<key name>\".
    VXLocationService& location = roots_.Location();
    const VXString base = location.ApplicationDataPath();
    if (base.IsEmpty()) return VXString();
    const VXString folder = VXWithTrailingBackslash(base.View());
    if (location.IsPortable()) return folder;
    VXString keyName = VXProductName(kVXNameKey);
    keyName.Trim();
    // A key name holding path characters, or equal to "." or "..", could point outside the base
    // folder, so it yields an empty folder.
    if (keyName.IsEmpty() || keyName.FindOneOf(u"\\/:*?\"<>|") >= 0 || keyName == u"." || keyName == u"..") return VXString();
    return folder + u"Quorvel\\" + keyName + u"\\";
}

bool CInstallRecords::PortableMarkerExisted() const {
    // portableMarker_ is negative until PrepareDestination sets 0 or 1; before that the disk is
    // checked directly.
    if (portableMarker_ >= 0) return portableMarker_ != 0;
    return !options_.destination.IsEmpty() && VXFileSystem::FileExists(Destination() + kPortableMarkerName);
}

void CInstallRecords::PrepareDestination() {
    const VXString destination = Destination();
    // The answer is cached before the marker is written below; otherwise every later check would
    // find the marker and report a portable reinstall.
    portableMarker_ = PortableMarkerExisted() ? 1 : 0;
    VXLocationService& location = roots_.Location();
    location.SetInstallPath(destination, false, true);
    if (!options_.portable) return;
    location.SetPortable(true);
    location.SettleApplicationDataPath();
    // Product information is reloaded after the location has switched to portable and settled its
    // data path, so it reflects the portable folders.
    VXSupportModules::Get().ReinitializeProductInfo();  // notifies the tools module when it succeeds
    VXFileSystem::CreateFolderTree(destination);
    // A failed marker is only logged; the install goes on.
    if (!WriteEmptyFile(destination + kPortableMarkerName)) {
        VXLog(kSource, (VXString(u"Cannot write ") + destination + kPortableMarkerName).View(), kVXLogError);
    }
}

// Seeds a new installation from the setup's "Library\": files the user does not have yet are copied
// into the application data's "Library\" (an existing library is never overwritten), the template's
// "Settings\" goes into the product's settings instead, and "Clone.flg" marks a library that was
// seeded. Skipped over an existing install, and over a portable destination that already held
// "Portable.dat" (a portable reinstall: its library is the user's).
void CInstallRecords::LoadDefaultLibraryAndSettings() {
    // A non-portable install over an existing one is skipped too. A portable reinstall is caught
    // by the marker even when existingInstall is false.
    if ((options_.existingInstall && !options_.portable) || PortableMarkerExisted()) {
        VXLog(kSource, u"Existing install: the default library and settings are not loaded");
        return;
    }
    if (options_.libraryFolder.IsEmpty()) return;
    const VXString library = VXWithTrailingBackslash(options_.libraryFolder.View());
    const VXString dataFolder = ProductApplicationDataFolder();
    // Without a product data folder there is nowhere to seed into, so neither the library nor the
    // settings are loaded.
    if (dataFolder.IsEmpty()) {
        VXLog(kSource, u"No application-data folder for the product: the default library is not loaded", kVXLogWarning);
        return;
    }

    if (!VXFileSystem::FolderIsEmpty(library, true, false, true)) {
        const VXString target = dataFolder + u"Library\\";
        VXDirectoryLister lister(library, VXString(), true);
        int seeded = 0;
        for (const VXString& file : lister.Items()) {
            // Only files under the library folder are used, so relative is always a path inside
            // it.
            if (!file.StartsWith(library.View(), true)) continue;
            const VXString relative = file.Mid(library.Length());
            if (relative.StartsWith(u"Settings\\", true)) continue;  // imported below, never kept as files
            const VXString destinationFile = target + relative;
            // A file already in the user's library is never replaced.
            if (VXFileSystem::FileExists(destinationFile)) continue;
            VXFileSystem::CreateFolderTree(VXString(VXFolderOf(destinationFile.View())));
            // Staged: a seeded file cut short would otherwise stand for good, never seeded again.
            unsigned long seedError = 0;
            if (VXCopyFileIntoPlace(file, destinationFile, false, &seedError)) {
                ++seeded;
            } else {
                VXLog(kSource, VXString::Formatted(u"Cannot seed %s (error %d)", destinationFile, static_cast<int>(seedError)).View(),
                      kVXLogWarning);
            }
        }
        // The marker is written only when at least one file was copied.
        if (seeded > 0) WriteEmptyFile(target + kClonedLibraryMarkerName);
        VXLog(kSource, VXString::Formatted(u"Default library: %d files seeded into %s", seeded, target).View());
    }

    const VXString settings = library + u"Settings\\";
    if (VXFileSystem::FolderIsEmpty(settings, true, false, true)) return;
    // Template settings are for a user who never had this version: importing them would reset the
    // user's own settings (and the clean-up below would delete their "Installer" group).
    VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", false);
    // "Install - Install Count" is written by WriteInstallCountersSecondHalf, so its presence
    // means this version's counters were written for this user before.
    if (installer && installer->HasValue(L"Install - Install Count")) {
        VXLog(kSource, u"Settings of an earlier install of this version exist: default settings not imported");
        return;
    }
    if (IVXSettings* service = VXSupportModules::Get().Settings()) service->ImportFolder(settings.wc_str());
    const VXString sharedTarget = dataFolder + u"Settings\\TV Shared Settings.ini";
    const VXString sharedSource = settings + u"TV Shared Settings.ini";
    // The shared TV settings file is copied only when the user has none yet.
    if (VXFileSystem::FileExists(sharedSource) && !VXFileSystem::FileExists(sharedTarget)) {
        VXFileSystem::CreateFolderTree(dataFolder + u"Settings\\");
        VXCopyFileIntoPlace(sharedSource, sharedTarget, false);
    }

    // What belongs to the machine the template was made on.
    if (VXSettingsKeyPtr root = VXOpenSettingsGroup(u"", false)) {
        for (const char16_t* group : {u"CD Writer", u"Installer", u"Library Specific", u"Portable Devices"}) {
            root->DeleteSubgroup(AsWide(group));
        }
    }
    if (VXSettingsKeyPtr dlna = VXOpenSettingsGroup(u"DLNA", false)) dlna->DeleteSubgroup(L"Servers");
    if (VXSettingsKeyPtr server = VXOpenSettingsGroup(u"Library Server", false)) {
        server->DeleteValue(L"UUID");
        server->DeleteValue(L"Registered Access Key");
    }
    if (VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", false)) {
        for (const char16_t* value : {u"Library", u"Library Directory", u"Library Name", u"Import - Last Import Single Folder",
                                      u"Install - Number Runs Total", u"Install - Number Runs After Last Install",
                                      u"Install - First Install Date", u"Install - First Install"}) {
            properties->DeleteValue(AsWide(value));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Previous version

void CInstallRecords::MigratePreviousVersion() {
    // Runs only for a fresh, non-portable install that allows upgrades.
    if (options_.existingInstall || options_.noUpgrade || options_.portable) return;
    // Carrying over applies only to the current product key name; other names return at once.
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
    const VXString dataFolder = ProductApplicationDataFolder();
    VXString oldDataFolder = dataFolder;
    // The previous version's data folder is derived by swapping the version name in the path, e.g.
    // "...\<current name>\" becomes "...\<previous name>\".
    oldDataFolder.Replace(kCurrentVersionName, kPreviousVersionName);

    // 1, 2: the previous version's library folder, when it still exists.
    VXSettingsKeyPtr oldProperties = OpenSub(oldKey.get(), u"Properties", false);
    VXPropertyMap library;
    // The library path is stored as a property map in XML and may begin with the "[App Data Path]"
    // placeholder, which is replaced with the old data folder.
    library.FromXml(VXReadText(oldProperties.get(), u"Library"), u"XMLPH", 1.0);
    VXString libraryPath = library.GetText(u"LibraryPath");
    libraryPath.Replace(u"[App Data Path]", oldDataFolder.View());
    const VXString libraryTarget = dataFolder.IsEmpty() ? VXString() : dataFolder + u"Library\\";
    // A folder is never copied into itself or into a folder of its own.
    const bool overlapping = VXIsSameFolder(libraryPath.View(), libraryTarget.View()) ||
                             VXIsPathInFolder(libraryTarget.View(), libraryPath.View(), VXFolderItself::kOutside) ||
                             VXIsPathInFolder(libraryPath.View(), libraryTarget.View(), VXFolderItself::kOutside);
    if (!libraryPath.IsEmpty() && !libraryTarget.IsEmpty() && !overlapping && VXFileSystem::FolderExists(libraryPath)) {
        // A partial copy is only logged; the settings are still carried over.
        if (!VXFileSystem::MoveOrCopyFolderTree(libraryPath, libraryTarget, false, true)) {
            VXLog(kSource, (VXString(u"The previous library was not copied whole: ") + libraryPath).View(), kVXLogWarning);
        }
    }

    // 3, 4: the replacement pairs.
    from.Add(VXString(kPreviousVersionName));
    to.Add(VXString(kCurrentVersionName));
    VXSettingsKeyPtr oldInstaller = OpenSub(oldKey.get(), u"Installer", false);
    const VXString oldDirectory = VXReadText(oldInstaller.get(), u"Install Directory", u"", kVXTextExpand);
    if (!oldDirectory.IsEmpty() && !VXIsSameFolder(oldDirectory.View(), options_.destination.View())) {
        // Both sides in the same form: an old folder stored without its trailing backslash must not
        // turn "Old\Skins" into "New\\Skins".
        VXString newDirectory = VXWithTrailingBackslash(options_.destination.View());
        // Example: old "C:\Old" and new "D:\New\" give the pair "C:\Old" → "D:\New", so
        // "C:\Old\Skins" becomes "D:\New\Skins".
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
    // Installer and Dependencies keep the values of the new key; CopySettingsTree neither deletes
    // nor copies these two subkeys at the top level.
    const VXStringArray excluded{u"Installer", u"Dependencies"};
    if (!CopySettingsTree(*oldKey, *newKey, excluded, from, to)) {
        VXLog(kSource, u"Some settings of the previous version were not carried over", kVXLogWarning);
    }
    // The old library references are dropped because the library was copied to a new place above.
    if (VXSettingsKeyPtr properties = OpenSub(newKey.get(), u"Properties", false)) {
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

bool CInstallRecords::CopySettingsTree(IVXSettingsKey& source, IVXSettingsKey& target, const VXStringArray& excluded,
                                       const VXStringArray& from, const VXStringArray& to) {
    // ok collects failures; every step is still tried, and one failure makes the whole result
    // false.
    bool ok = true;
    // Empty the target; the excluded subkeys are not carried over, so the target keeps its own.
    target.DeleteAllValues();
    // Subkey names are listed before deleting, so deletion cannot shift the enumeration.
    for (const VXString& name : ListNames(target, true)) {
        if (!excluded.ContainsNoCase(name.View())) ok = target.DeleteSubgroup(name.wc_str()) && ok;
    }
    for (const VXString& name : ListNames(source, false)) {
        if (source.IsNonTextValue(name.wc_str())) {
            // Numbers and binary data go across unchanged, even when their bytes spell the old name.
            ok = source.CopyValue(name.wc_str(), &target, true, false) && ok;
        } else {
            // Text is read expanded and written back plain, so environment references end up
            // stored as their values.
            const VXString text = VXReadText(&source, name.View(), u"", kVXTextExpand);
            ok = target.WriteText(name.wc_str(), ReplaceSettingsText(text.View(), from, to).wc_str(), kVXTextPlain) && ok;
        }
    }
    const VXStringArray none;
    // Exclusions apply only at the top level; every child tree is copied with an empty list.
    for (const VXString& name : ListNames(source, true)) {
        if (excluded.ContainsNoCase(name.View())) continue;
        VXSettingsKeyPtr sourceChild = OpenSub(&source, name.View(), false);
        VXSettingsKeyPtr targetChild = OpenSub(&target, name.View(), true);
        // A child that cannot be opened on either side makes the result false; the other children
        // are still copied.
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

bool CInstallRecords::MoveSettingsGroup(IVXSettingsKey& root, const VXString& oldName, const VXString& newName) {
    // A missing old group counts as success, so calling this again after a move changes nothing.
    VXSettingsKeyPtr oldGroup = OpenSub(&root, oldName.View(), false);
    if (!oldGroup) return true;  // nothing to move
    VXSettingsKeyPtr newGroup = OpenSub(&root, newName.View(), true);
    if (!newGroup) return false;
    bool ok = true;
    // Children are moved first, depth first, so each old subgroup is emptied and deleted before
    // its parent.
    for (const VXString& child : ListNames(*oldGroup, true)) {
        ok = MoveSettingsGroup(root, oldName + u"\\" + child, newName + u"\\" + child) && ok;
    }
    ok = oldGroup->CopyAllValues(newGroup.get(), true, true) && ok;
    // The handles are released before the old group is deleted through root.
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

void CInstallRecords::RemoveObsoleteSettings() {
    VXSettingsKeyPtr root = VXOpenSettingsGroup(u"", false);
    if (!root) return;
    MoveSettingsGroup(*root, VXString(u"PluginsRemoteControl"), VXString(u"Plugins\\RemoteControl"));
    MoveSettingsGroup(*root, VXString(u"Handheld"), VXString(u"Portable Devices\\Conversion"));

    if (VXSettingsKeyPtr plugins = OpenSub(root.get(), u"Plugins", false)) {
        plugins->DeleteSubgroup(L"LoungescapeNews");
        plugins->DeleteSubgroup(L"LoungescapeWeather");
        plugins->DeleteValue(L"Quorvel Main Encoders");
    }
    if (VXSettingsKeyPtr pluginInterface = OpenSub(root.get(), u"Plugins\\Interface", false)) {
        for (const char16_t* name : {u"UPnP Server", u"Library Server", u"last.fm"}) pluginInterface->DeleteSubgroup(AsWide(name));
    }
    // Names are listed before any deletion, so removing groups does not disturb the loop.
    for (const VXString& name : ListNames(*root, true)) {
        if (name.StartsWith(u"UPnP Server", true)) root->DeleteSubgroup(name.wc_str());
    }

    if (VXSettingsKeyPtr specific = OpenSub(root.get(), u"Library Specific", false)) {
        for (const VXString& name : ListNames(*specific, true)) {
            // A group that cannot be opened is left alone.
            VXSettingsKeyPtr group = OpenSub(specific.get(), name.View(), false);
            if (!group) continue;
            const VXStringArray values = ListNames(*group, false);
            // A group that still holds groups of its own holds data: it stays.
            const bool hasChildren = !ListNames(*group, true).IsEmpty();
            // A group counts as stale when it has no values, or only a "Stack Updated" value (case
            // ignored).
            const bool stale = values.IsEmpty() || (values.GetCount() == 1 && values[0].EqualsNoCase(u"Stack Updated"));
            // The handle is released before its group can be deleted.
            group.reset();
            if (stale && !hasChildren) specific->DeleteSubgroup(name.wc_str());
        }
    }

    if (VXSettingsKeyPtr properties = OpenSub(root.get(), u"Properties", false)) {
        for (const char16_t* name :
             {u"Install - Start Version", u"Install - Create Start Menu", u"Program Guide - Grabber Executable",
              u"Set-Top Box - Channel Changer Executable", u"Rename From Info - Base Path",
              u"Rename From Info - Use Filename Rule", u"Rename From Info - Use Directory Rule",
              u"Rename From Info - Use Find & Replace", u"Rename From Info - Smart Multi-Artist Handling",
              u"Rename From Info - Find", u"Rename From Info - Replace"}) {
            properties->DeleteValue(AsWide(name));
        }
    }
    if (VXSettingsKeyPtr system = OpenSub(root.get(), u"Plugins\\System", false)) {
        for (const char16_t* name : {u"Quorvel Main DSPs", u"Quorvel Main Encoders", u"Quorvel Main Outputs",
                                     u"Quorvel Main Remote Controls"}) {
            system->DeleteValue(AsWide(name));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Counters

void CInstallRecords::WriteInstallCountersFirstHalf(bool overExisting) {
    // Over an existing install, First Install is 0 and the file-association flag is set; otherwise
    // First Install is 1, the current date is stored and the run total starts at 0.
    VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", true);
    if (!properties) return;
    properties->WriteInt(L"Install - First Install", overExisting ? 0 : 1);
    if (!overExisting) {
        properties->WriteText(L"Install - First Install Date", CurrentDateText().wc_str(), kVXTextPlain);
        properties->WriteInt(L"Install - Number Runs Total", 0);
    } else {
        properties->WriteInt(L"File Associations - Set", 1);
    }
}

void CInstallRecords::WriteInstallCountersSecondHalf(bool upgrade) {
    if (VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", true)) {
        properties->WriteInt(L"Install - Number Runs After Last Install", 0);
    }
    VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", true);
    if (!installer) return;
    // Example: a stored count of 2 becomes 3; a missing count reads as 0 and becomes 1.
    installer->WriteInt(L"Install - Install Count", installer->ReadInt(L"Install - Install Count", 0) + 1);
    // Pending release-channel values are cleared except on an upgrade, which keeps them.
    if (!upgrade) {
        installer->WriteText(L"Release Channel - Pending Install", L"", kVXTextPlain);
        installer->WriteText(L"Release Channel - Pending Install Version", L"", kVXTextPlain);
        installer->DeleteValue(L"Release Channel - Pending Install Run Count");
        installer->DeleteValue(L"Release Channel - Pending Install Install Count");
    }
}
