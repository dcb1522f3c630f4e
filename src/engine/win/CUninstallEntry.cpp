/*
 * Reads and writes the product's entry under the machine-wide Uninstall key.
 * ReadUninstallCandidates lists the product line's Uninstall subkeys with their publishers.
 * FindKey passes them to SearchUninstallKeys to choose the product's own key name, ApplySearch
 * stores that result in the shared choices, and Write creates the key under the chosen name.
 * KnownInstallLocations gathers install folders from the same entries and from the installations
 * records. All registry access goes through the roots in CInstallRoots.
 */
#include "engine/win/CUninstallEntry.h"

#include <vector>

#include "engine/InstallRules.h"
#include "engine/win/SettingsGroups.h"
#include "foundation/VXCommandLine.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr char16_t kSource[] = u"CUninstallEntry";

// The Uninstall entries of the product line (name beginning with |prefix|), with their publishers.
std::vector<CUninstallCandidate> ReadUninstallCandidates(const VXRegistryRoots& registry, const VXString& prefix) {
    std::vector<CUninstallCandidate> candidates;
    const VXRegistryKey uninstall = registry.Open(VXRegistryRoot::kLocalMachine, kUninstallKeyPath, KEY_READ);
    // An Uninstall key that cannot be opened gives no candidates.
    if (!uninstall) return candidates;
    for (const VXString& name : uninstall.SubKeyNames()) {
        CUninstallCandidate candidate;
        candidate.name = name;
        if (!candidate.name.StartsWith(prefix.View(), true)) continue;
        // A candidate whose own key cannot be opened is kept with an empty publisher.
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

}  // namespace

CUninstallEntry::CUninstallEntry(CEngineChoices& options, CInstallRoots roots)
    : options_(options), roots_(std::move(roots)) {}

void CUninstallEntry::FindKey(VXString& keyName, VXStringArray& otherKeys, bool& found) const {
    const VXString prefix = VXProductName(kVXNameUninstallPrefix);
    const VXString exact = VXProductName(kVXNameKey);
    // keyName and found are reset first, so the early return below leaves them as no key and not
    // found.
    keyName.Empty();
    found = false;
    if (exact.IsEmpty()) return;  // without the product information there is nothing to look for
    const std::vector<CUninstallCandidate> candidates = ReadUninstallCandidates(roots_.registry, prefix);
    CUninstallSearch search = SearchUninstallKeys(candidates, prefix.View(), exact.View());
    // otherKeys is appended to and never cleared, so a caller passing a filled array keeps its
    // earlier entries.
    keyName = search.keyName;
    for (const VXString& other : search.otherKeys) otherKeys.Add(other);
    found = search.found;
}

void CUninstallEntry::ApplySearch() {
    if (options_.portable) {
        options_.uninstallKeyName.Empty();
        return;
    }
    VXString keyName;
    VXStringArray otherKeys;
    bool found = false;
    FindKey(keyName, otherKeys, found);
    options_.uninstallKeyName = keyName;
    // existingInstall is only ever set here and never cleared, so an earlier true survives a
    // search that finds nothing.
    if (found) options_.existingInstall = true;
    for (const VXString& other : otherKeys) {
        const VXString location = UninstallValue(roots_.registry, other, u"InstallLocation");
        // Each other key's location is added once, ignoring case, and empty values are skipped.
        if (!location.IsEmpty()) options_.existingInstallPaths.AddUniqueNoCase(location.View());
    }
}

VXStringArray CUninstallEntry::KnownInstallLocations() const {
    VXStringArray locations;
    const VXString prefix = VXProductName(kVXNameUninstallPrefix);
    if (prefix.IsEmpty()) return locations;
    for (const CUninstallCandidate& candidate : ReadUninstallCandidates(roots_.registry, prefix)) {
        // Only entries whose publisher matches one of two fixed names, ignoring case, count; other
        // or missing publishers are skipped.
        if (!candidate.publisher.EqualsNoCase(u"Vexton, Inc.") && !candidate.publisher.EqualsNoCase(u"Quorvel, Inc.")) {
            continue;
        }
        const VXString location = UninstallValue(roots_.registry, candidate.name, u"InstallLocation");
        if (!location.IsEmpty()) locations.AddUniqueNoCase(location.View());
    }
    const VXRegistryKey machine = roots_.registry.RootKey(VXRegistryRoot::kLocalMachine);
    if (VXSettingsKeyPtr installations = VXOpenRegistryKey(machine.get(), kInstallationsKeyPath, false)) {
        for (const VXString& name : ListSettingsNames(*installations, true)) {
            // The installations records are filtered by the same name prefix, and their Path is
            // read with expansion.
            if (!name.StartsWith(prefix.View(), true)) continue;
            VXSettingsKeyPtr record = OpenSettingsSubgroup(installations.get(), name.View(), false);
            const VXString path = VXReadText(record.get(), u"Path", u"", kVXTextExpand);
            // Duplicates across both sources collapse, ignoring case.
            if (!path.IsEmpty()) locations.AddUniqueNoCase(path.View());
        }
    }
    return locations;
}

bool CUninstallEntry::Write() {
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
    // The install location is written with a trailing backslash, and the uninstaller's path is
    // built from it.
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    const VXString web = ProductWebAddress();
    // Every write runs even after an earlier one fails, because the call comes before "&& ok". The
    // result is false if any value failed, while the key keeps the values that were written.
    bool ok = key.WriteText(u"DisplayName", VXProductName(kVXNameDisplay).View());
    ok = key.WriteText(u"HelpLink", web.View()) && ok;
    ok = key.WriteText(u"URLUpdateInfo", web.View()) && ok;
    ok = key.WriteText(u"URLInfoAbout", web.View()) && ok;
    ok = key.WriteText(u"InstallLocation", destination.View()) && ok;
    ok = key.WriteText(u"Publisher", u"Vexton, Inc.") && ok;
    ok = key.WriteText(u"DisplayVersion", ProductVersionText().View()) && ok;
    ok = key.WriteText(u"DisplayIcon", roots_.Location().ResourceFile(kArtAny, VXString(u"application.ico")).View()) && ok;
    // Quoted: Windows splits an unquoted command at the first blank and could start another program.
    ok = key.WriteText(u"UninstallString", VXQuoteArgument((destination + u"VXMediaUninstall.exe").View(), true)) && ok;
    return ok;
}
