/*
 * Writes the installations record and the saved installer choices, and reads and writes the
 * placed-files record that tells a later install what this one put in the destination. Write goes
 * through the support modules' settings keys. The placed-files record goes through the
 * VXRegistryKey wrapper below the local-machine root of CInstallRoots, or into a UTF-8 text file
 * in the destination for a portable install. Every method works from Destination(), the chosen
 * destination with a trailing backslash. In the registry, "Count" marks a record as complete:
 * WritePlacedFiles removes it first and writes it last, and ReadMachineRecord rejects a record
 * without it.
 */
#include "engine/win/CInstallationsRecord.h"

#include <string>
#include <vector>

#include "engine/InstallRules.h"
#include "engine/win/SettingsGroups.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/VXWholeFile.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXFileVersion.h"
#include "foundation/win/VXGuid.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"

namespace {

constexpr char16_t kSource[] = u"CInstallationsRecord";

}  // namespace

CInstallationsRecord::CInstallationsRecord(CEngineChoices& options, CInstallRoots roots)
    : options_(options), roots_(std::move(roots)) {}

VXString CInstallationsRecord::Destination() const { return VXWithTrailingBackslash(options_.destination.View()); }

// A portable install skips only the installations record; the "Installer" group is written in
// every case.
void CInstallationsRecord::Write() {
    const VXString destination = Destination();
    if (!options_.portable) {
        const VXString keyName = VXProductName(kVXNameKey);
        const VXRegistryKey machine = roots_.registry.RootKey(VXRegistryRoot::kLocalMachine);
        VXSettingsKeyPtr installations = VXOpenRegistryKey(machine.get(), kInstallationsKeyPath, true);
        // The product's key name goes into the unnamed default value of the Installations key, and
        // only when that key could be opened.
        if (installations) installations->WriteText(L"", keyName.wc_str(), kVXTextPlain);
        VXString version;
        const VXString mainProgram = ProductMainProgram();
        if (!mainProgram.IsEmpty()) {
            // The version comes from the setup's "Playvane\" copy of the main program, not from an
            // installed one, and stays empty when the product names no main program.
            VXGetFileVersionText(VXWithTrailingBackslash(roots_.SetupFolder().View()) + u"Playvane\\" + mainProgram, version);
        }
        // With an empty key name no subgroup is opened, so the record is skipped and the failure
        // is logged below.
        VXSettingsKeyPtr record = keyName.IsEmpty() ? nullptr : OpenSettingsSubgroup(installations.get(), keyName.View(), true);
        if (record) {
            record->WriteText(L"Path", destination.wc_str(), kVXTextExpand);
            record->WriteText(L"Version", version.wc_str(), kVXTextPlain);
            record->WriteInt(L"OS Version", VXGetWindowsVersion().code);
            record->WriteText(L"Launcher Name", ProductLauncherName().wc_str(), kVXTextPlain);
            record->WriteText(L"Uninstall Key", options_.uninstallKeyName.wc_str(), kVXTextPlain);
            // The GUID names this installation for good: kept across reinstalls.
            if (VXReadText(record.get(), u"GUID").IsEmpty()) {
                const VXString guid = VXNewGuidString();
                // When no GUID could be made, nothing is written and the next Write tries again,
                // since the value is still empty.
                if (!guid.IsEmpty()) record->WriteText(L"GUID", guid.wc_str(), kVXTextPlain);
            }
        } else {
            VXLog(kSource, u"Cannot write the installations record", kVXLogError);
        }
    }
    if (VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", true)) {
        // Without a chosen distributor the value is not written, so a "Distributor ID" saved
        // earlier stays as it was.
        if (!options_.DistributorId.IsEmpty()) {
            installer->WriteText(L"Distributor ID", options_.DistributorId.wc_str(), kVXTextPlain);
        }
        installer->WriteText(L"Install Directory", destination.wc_str(), kVXTextExpand);
    }
}

// ---------------------------------------------------------------------------------------------------
// Placed-files record
//
// Per machine: "<installations record>\<key name>\Installed Files" with "Path" (the destination it
// describes), "Entries (n)" (REG_MULTI_SZ, up to kEntriesPerValue entries each, in record order) and
// "Count" (REG_DWORD, all entries), which is written last and removed first, so that a record that was
// not written whole is never taken for one.

namespace {

// Entries are split across REG_MULTI_SZ values of at most this many: 1200 entries give "Entries
// (0)" and "Entries (1)" with 500 each and "Entries (2)" with 200.
constexpr int kEntriesPerValue = 500;

VXString EntriesValueName(int index) { return VXString::Formatted(u"Entries (%d)", index); }

// Reads one per-machine record into |placed| when it describes |destination| and was written whole.
bool ReadMachineRecord(const VXRegistryKey& installations, const VXString& name, const VXString& destination,
                       CPlacedFiles& placed) {
    // The record is the "Installed Files" subkey of the installation's key |name|, opened for
    // reading only.
    const VXRegistryKey record = installations.OpenSubKey((name + u"\\" + kPlacedFilesKeyName).View(), KEY_READ);
    if (!record) return false;
    // A record that describes another folder is left out, not merged.
    if (!VXIsSameFolder(record.Text(u"Path").View(), destination.View())) return false;
    uint32_t count = 0;
    if (!record.ReadDword(u"Count", &count)) {
        VXLog(kSource, VXString::Formatted(u"The placed-files record of %s was not written whole: not used", name).View(),
              kVXLogWarning);
        return false;
    }
    std::vector<VXString> items;
    // Reads "Entries (0)", "Entries (1)" and so on into |items| until |count| entries are there,
    // stopping at the first value that cannot be read. With count 1200 and "Entries (2)" missing,
    // items holds 1000 and the check below rejects the record.
    for (int index = 0; items.size() < count; ++index) {
        if (!record.ReadMultiString(EntriesValueName(index).View(), &items)) break;
    }
    // Also rejects blocks that together hold more entries than "Count" says.
    if (items.size() != count) {
        VXLog(kSource, VXString::Formatted(u"The placed-files record of %s is damaged (%d of %d entries): not used", name,
                                           static_cast<int>(items.size()), static_cast<int>(count))
                           .View(),
              kVXLogWarning);
        return false;
    }
    // Entries that CPlacedFiles refuses are counted and logged, but the others are kept and the
    // record still counts as read.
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

bool CInstallationsRecord::ReadPlacedFiles(CPlacedFiles& placed) const {
    const VXString destination = Destination();
    // With no destination nothing is read and the answer is false.
    if (options_.destination.IsEmpty()) return false;
    bool found = false;
    const VXString prefix = VXProductName(kVXNameUninstallPrefix);
    const VXRegistryKey installations =
        prefix.IsEmpty() ? VXRegistryKey()
                         : roots_.registry.Open(VXRegistryRoot::kLocalMachine, kInstallationsKeyPath, KEY_READ);
    if (installations) {
        for (const VXString& keyName : installations.SubKeyNames()) {
            // Every installation key of the product line is read, not just this install's own, so
            // records of several matching keys are all merged into |placed|.
            if (!keyName.StartsWith(prefix.View(), true)) continue;
            if (ReadMachineRecord(installations, keyName, destination, placed)) found = true;
        }
    }
    // The record file of a portable install lies in the destination, which its user may write: it is
    // read only for a portable destination, and its entries stay inside the destination like any other.
    if (options_.portable || VXFileSystem::FileExists(destination + kPortableMarkerName)) {
        std::string bytes;
        CPlacedFiles fromFile;
        // The file is parsed into a separate list and merged only when FromText succeeds, so a
        // file that does not parse adds nothing to |placed|.
        if (VXReadWholeFile(destination + kPlacedFilesFileName, bytes) &&
            CPlacedFiles::FromText(VXString::FromUtf8(bytes).View(), fromFile)) {
            placed.Merge(fromFile);
            found = true;
        }
    }
    return found;
}

bool CInstallationsRecord::WritePlacedFiles(const CPlacedFiles& placed) {
    const VXString destination = Destination();
    if (options_.destination.IsEmpty()) return false;
    if (options_.portable) {
        CPlacedFiles withItself = placed;
        // The record file lists itself among the files placed in the destination.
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
    // Without a key name there is no place for the per-machine record, and false is returned.
    if (keyName.IsEmpty()) return false;
    const VXString path = VXString(kInstallationsKeyPath) + u"\\" + keyName + u"\\" + kPlacedFilesKeyName;
    // Opened with read access as well, so HasValue can find blocks left by an earlier record.
    VXRegistryKey record = roots_.registry.Create(VXRegistryRoot::kLocalMachine, path.View(), KEY_READ | KEY_WRITE);
    if (!record) {
        VXLog(kSource, (VXString(u"Cannot create the placed-files record ") + path).View(), kVXLogError);
        return false;
    }
    // Until "Count" is written again, a reader sees a record that is not whole and does not use it.
    record.DeleteValue(u"Count");
    const VXStringArray& entries = placed.Entries();
    // Once a write fails, the loops below stop and "Count" is not written, so the record stays
    // unusable.
    bool ok = record.WriteText(u"Path", destination.View());
    int values = 0;
    // |values| ends as the number of blocks written; with no entries it stays 0 and only "Path"
    // and a "Count" of 0 are written.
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
    // Written only after every block, so a reader sees "Count" only with a whole record.
    if (ok) ok = record.WriteDword(u"Count", static_cast<uint32_t>(entries.Count()));
    if (!ok) VXLog(kSource, (VXString(u"The placed-files record was not written whole: ") + path).View(), kVXLogError);
    return ok;
}
