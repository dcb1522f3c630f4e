/*
 * Gets the product's data beside its programs ready during install. PrepareDestination records
 * whether the destination already held the portable marker. It then hands the destination to the
 * location service and, for a portable install, switches that service to portable and writes the
 * marker. LoadDefaultLibraryAndSettings relies on that record and on ApplicationDataFolder to seed
 * a new installation. The two counter halves write the settings groups opened through the support
 * modules. Failures are logged or ignored, and only WriteEmptyFile reports one back to its caller.
 */
#include "engine/win/CProductData.h"

#include "engine/InstallRules.h"
#include "foundation/VXDllString.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {

// Source name passed with every log line of this file.
constexpr char16_t kSource[] = u"CProductData";

// True when a write handle was obtained; the handle closes as |file| leaves scope, so a new file
// stays zero bytes.
bool WriteEmptyFile(const VXString& path) {
    // OPEN_ALWAYS: a marker that is already there stays as it is.
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

// Empty when there is no date service or it reports failure, so callers write an empty date rather
// than partial text.
VXString CurrentDateText() {
    VXString date;
    if (IVXDateService* dates = VXSupportModules::Get().Dates()) {
        VXDllString out(date);
        if (!dates->GetCurrentDate(&out)) date.Empty();
    }
    return date;
}

}  // namespace

CProductData::CProductData(CEngineChoices& options, CInstallRoots roots) : options_(options), roots_(std::move(roots)) {}

// Always ends in a backslash, so file names such as the portable marker can be appended directly.
VXString CProductData::Destination() const { return VXWithTrailingBackslash(options_.destination.View()); }

VXString CProductData::ApplicationDataFolder() const {
    VXLocationService& location = roots_.Location();
    const VXString base = location.ApplicationDataPath();
    if (base.IsEmpty()) return VXString();
    const VXString folder = VXWithTrailingBackslash(base.View());
    if (location.IsPortable()) return folder;
    VXString keyName = VXProductName(kVXNameKey);
    keyName.Trim();
    // The key name becomes a single folder level, so a name that is blank after trimming, holds a
    // separator or a character Windows refuses in names, or is "." or "..", yields empty. For
    // example "A/B" gives empty, while " X " is trimmed to "X" and gives base + the fixed parent
    // folder + "X\".
    if (keyName.IsEmpty() || keyName.FindOneOf(u"\\/:*?\"<>|") >= 0 || keyName == u"." || keyName == u"..") return VXString();
    return folder + u"Quorvel\\" + keyName + u"\\";
}

bool CProductData::PortableMarkerExisted() const {
    // Once PrepareDestination has run, its recorded answer is returned: it may have written the
    // marker itself by then, so looking again would report true for a destination that had none.
    if (portableMarker_ >= 0) return portableMarker_ != 0;
    return !options_.destination.IsEmpty() && VXFileSystem::FileExists(Destination() + kPortableMarkerName);
}

void CProductData::PrepareDestination() {
    const VXString destination = Destination();
    // Recorded before anything below can create the marker, which PortableMarkerExisted must not
    // count.
    portableMarker_ = PortableMarkerExisted() ? 1 : 0;
    VXLocationService& location = roots_.Location();
    location.SetInstallPath(destination, false, true);
    if (!options_.portable) return;
    // Portable is set before the application-data path is settled and product information
    // re-initialised, so those steps see the portable state.
    location.SetPortable(true);
    location.SettleApplicationDataPath();
    VXSupportModules::Get().ReinitializeProductInfo();  // notifies the tools module when it succeeds
    // The folder must exist before the marker is created, since CreateFileW does not create
    // missing folders.
    VXFileSystem::CreateFolderTree(destination);
    if (!WriteEmptyFile(destination + kPortableMarkerName)) {
        VXLog(kSource, (VXString(u"Cannot write ") + destination + kPortableMarkerName).View(), kVXLogError);
    }
}

// Seeds a new installation from the setup's "Library\": files the user does not have yet are copied
// into the application data's "Library\" (an existing library is never overwritten), the template's
// "Settings\" goes into the product's settings instead, and "Clone.flg" marks a library that was
// seeded. Skipped over an existing install, and over a portable destination that already held
// "Portable.dat" (a portable reinstall: its library is the user's).
void CProductData::LoadDefaultLibraryAndSettings() {
    // After PrepareDestination, the marker check uses its recorded value, so a marker it just
    // wrote does not block seeding.
    if ((options_.existingInstall && !options_.portable) || PortableMarkerExisted()) {
        VXLog(kSource, u"Existing install: the default library and settings are not loaded");
        return;
    }
    if (options_.libraryFolder.IsEmpty()) return;
    const VXString library = VXWithTrailingBackslash(options_.libraryFolder.View());
    const VXString dataFolder = ApplicationDataFolder();
    if (dataFolder.IsEmpty()) {
        VXLog(kSource, u"No application-data folder for the product: the default library is not loaded", kVXLogWarning);
        return;
    }

    if (!VXFileSystem::FolderIsEmpty(library, true, false, true)) {
        const VXString target = dataFolder + u"Library\\";
        VXDirectoryLister lister(library, VXString(), true);
        int seeded = 0;
        for (const VXString& file : lister.Items()) {
            // Relative paths are cut from the listed paths, so anything not below the library
            // folder is skipped. For example library "C:\Setup\Library\" and file
            // "C:\Setup\Library\Skins\a.xml" give "Skins\a.xml", copied to the data folder's
            // "Library\Skins\a.xml".
            if (!file.StartsWith(library.View(), true)) continue;
            const VXString relative = file.Mid(library.Length());
            if (relative.StartsWith(u"Settings\\", true)) continue;  // imported below, never kept as files
            const VXString destinationFile = target + relative;
            // A file the user already has is never replaced and is not counted as seeded.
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
        // The seeded-library marker is written only when at least one file was copied; its own
        // result is ignored.
        if (seeded > 0) WriteEmptyFile(target + kClonedLibraryMarkerName);
        VXLog(kSource, VXString::Formatted(u"Default library: %d files seeded into %s", seeded, target).View());
    }

    const VXString settings = library + u"Settings\\";
    if (VXFileSystem::FolderIsEmpty(settings, true, false, true)) return;
    // Template settings are for a user who never had this version: importing them would reset the
    // user's own settings (and the clean-up below would delete their "Installer" group).
    VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", false);
    if (installer && installer->HasValue(L"Install - Install Count")) {
        VXLog(kSource, u"Settings of an earlier install of this version exist: default settings not imported");
        return;
    }
    if (IVXSettings* service = VXSupportModules::Get().Settings()) service->ImportFolder(settings.wc_str());
    const VXString sharedTarget = dataFolder + u"Settings\\TV Shared Settings.ini";
    const VXString sharedSource = settings + u"TV Shared Settings.ini";
    // An existing shared settings file belongs to the user and is left as it is.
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
            // These values describe the template's library and run history;
            // WriteInstallCountersFirstHalf and SecondHalf are the methods that write the run and
            // first-install values.
            properties->DeleteValue(AsWide(value));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Counters

void CProductData::WriteInstallCountersFirstHalf(bool overExisting) {
    VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", true);
    if (!properties) return;
    properties->WriteInt(L"Install - First Install", overExisting ? 0 : 1);
    // Only a first install sets the first-install date and resets the total run count; over an
    // existing install those keep their values and the file-associations flag is set instead.
    if (!overExisting) {
        properties->WriteText(L"Install - First Install Date", CurrentDateText().wc_str(), kVXTextPlain);
        properties->WriteInt(L"Install - Number Runs Total", 0);
    } else {
        properties->WriteInt(L"File Associations - Set", 1);
    }
}

void CProductData::WriteInstallCountersSecondHalf(bool upgrade) {
    if (VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", true)) {
        properties->WriteInt(L"Install - Number Runs After Last Install", 0);
    }
    VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", true);
    if (!installer) return;
    // A missing count reads as 0, so the first install writes 1; each call adds one.
    installer->WriteInt(L"Install - Install Count", installer->ReadInt(L"Install - Install Count", 0) + 1);
    // An upgrade keeps the pending release-channel values; any other install empties the two texts
    // and deletes the two counts.
    if (!upgrade) {
        installer->WriteText(L"Release Channel - Pending Install", L"", kVXTextPlain);
        installer->WriteText(L"Release Channel - Pending Install Version", L"", kVXTextPlain);
        installer->DeleteValue(L"Release Channel - Pending Install Run Count");
        installer->DeleteValue(L"Release Channel - Pending Install Install Count");
    }
}
