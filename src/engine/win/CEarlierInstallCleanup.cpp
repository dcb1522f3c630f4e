/*
 * Removes what an earlier install of the product left in the destination before this install
 * replaces it, deleting only what it can tie to the product. Whether an earlier install is there
 * is worked out once, on first use, by InspectDestination and cached in earlier_, so that first
 * use must come before this install writes its own marker and records. Every cleaning step asks
 * EarlierInstall first. With a record of placed files, only the recorded files and folders are
 * touched; without one, a folder goes only when each file it holds is one the clean-up table
 * names. The constructor hooks the file installer so a media server is stopped before its program
 * is replaced, and the destructor removes that hook, so the installer must outlive this object.
 */
#include "engine/win/CEarlierInstallCleanup.h"

#include <vector>

#include "engine/win/CInstallationsRecord.h"
#include "engine/win/CSettingsMigration.h"
#include "engine/win/CUninstallEntry.h"
#include "engine/win/CMachineCompletionList.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {

constexpr char16_t kSource[] = u"CEarlierInstallCleanup";

DWORD AttributesOf(const VXString& path) { return ::GetFileAttributesW(VXLongPath(path).wc_str()); }

// Clears read-only and the other flags so RemoveDirectoryW is not refused; the result is not
// checked.
void SetNormal(const VXString& path) { ::SetFileAttributesW(VXLongPath(path).wc_str(), FILE_ATTRIBUTE_NORMAL); }

VXString ErrorLine(std::u16string_view what, const VXString& path, DWORD error) {
    return VXString::Formatted(u"%s: %s (error %d)", what, path, static_cast<int>(error));
}

}  // namespace

CEarlierInstallCleanup::CEarlierInstallCleanup(CEngineChoices& options, CFileInstaller& installer, CInstallRoots roots)
    : options_(options), installer_(installer), roots_(std::move(roots)) {
    // The earlier install's media server holds its program open: it is stopped before the program is
    // replaced.
    installer_.SetBeforeReplacing([this](const VXString& target) {
        // Runs for each file about to be replaced; only a media-server file that already exists in
        // the target leads to a stop.
        if (IsMediaServerFile(target.View()) && installer_.TargetExists(target)) StopMediaServer(target);
    });
}

// Clears the hook so the installer does not call into a destroyed object.
CEarlierInstallCleanup::~CEarlierInstallCleanup() { installer_.SetBeforeReplacing({}); }

// ---------------------------------------------------------------------------------------------------
// The media server

void CEarlierInstallCleanup::StopMediaServer(const VXString& target) {
    VXLog(kSource, (VXString(u"Stopping the media server: ") + target).View());
    VXRunRequest request;
    request.target = target;
    request.parameters = u"stop";
    request.showWindow = true;
    request.wait = true;
    request.pumpMessages = true;  // the page stays responsive while the server shuts down
    // A stop that outlasts serverStopTimeoutMs is logged, and the replacement goes on regardless.
    request.timeout = roots_.serverStopTimeoutMs;
    if (!RunProgram(request)) {
        VXLog(kSource,
              VXString::Formatted(u"The media server did not stop within %d ms: %s", roots_.serverStopTimeoutMs, target)
                  .View(),
              kVXLogError);
    }
}

void CEarlierInstallCleanup::StopMediaServerProduct() {
    const VXString program = ProductMainProgram();
    // Only a main program whose name contains this text, in any case, counts as the media-server
    // product; any other returns at once.
    if (program.FindNoCase(u"Tolvar") < 0) return;
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    const VXString installed = destination + program;
    if (VXFileSystem::FileExists(installed)) {
        VXRunRequest request;
        request.target = installed;
        request.parameters = u"/Stop";
        request.showWindow = true;
        request.wait = true;
        request.pumpMessages = true;
        request.timeout = roots_.productStopTimeoutMs;
        if (!RunProgram(request)) {
            VXLog(kSource, ErrorLine(u"The media-server product did not stop in time", installed, 0).View(), kVXLogError);
        }
    }
    // Asked of the answer taken before this install wrote its own marker and records.
    if (EarlierInstall().present) {
        // Only "Server\" is cleaned, by the same record-or-table rules as every folder.
        CleanFolder(VXString(u"Server\\"));
    } else {
        VXLog(kSource, (VXString(u"Not an earlier install, \"Server\\\" left as it is: ") + destination).View());
    }
}

// ---------------------------------------------------------------------------------------------------
// What earlier installs left

bool CEarlierInstallCleanup::DestinationHoldsEarlierInstall() const {
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    if (options_.destination.IsEmpty()) return false;
    // A portable marker in the folder is enough; otherwise the folder must match one of the
    // install locations the Uninstall entries know, compared as folders rather than as text.
    if (VXFileSystem::FileExists(destination + kPortableMarkerName)) return true;
    for (const VXString& location : CUninstallEntry(options_, roots_).KnownInstallLocations()) {
        if (VXIsSameFolder(location.View(), destination.View())) return true;
    }
    return false;
}

void CEarlierInstallCleanup::InspectDestination() {
    // Reset first so a repeated inspection starts clean; inspected is set before the
    // empty-destination return, so an empty destination counts as inspected with nothing present.
    earlier_ = CEarlierInstall();
    earlier_.inspected = true;
    if (options_.destination.IsEmpty()) return;
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    earlier_.recorded = CInstallationsRecord(options_, roots_).ReadPlacedFiles(earlier_.placed);
    // A record of placed files that can be read proves an earlier install by itself; otherwise the
    // marker or the Uninstall locations decide, with recorded left false.
    earlier_.present = earlier_.recorded || DestinationHoldsEarlierInstall();
    if (!earlier_.present) {
        VXLog(kSource, (VXString(u"No earlier install in the destination: ") + destination).View());
    } else if (earlier_.recorded) {
        VXLog(kSource, VXString::Formatted(u"Earlier install in %s; its record lists %d files and folders", destination,
                                           earlier_.placed.Count())
                           .View());
    } else {
        VXLog(kSource, (VXString(u"Earlier install without a record of its files in ") + destination).View());
    }
}

const CEarlierInstall& CEarlierInstallCleanup::EarlierInstall() {
    // Only the first call inspects, so what this install writes afterwards cannot change the
    // answer.
    if (!earlier_.inspected) InspectDestination();
    return earlier_;
}

namespace {

// Walks |folder| (with a trailing backslash): its subfolders go to |folders| (parents before their
// children), its files to |files|. False when it holds a link anywhere or cannot be read whole.
bool ListFolder(const VXString& folder, std::vector<VXString>& folders, std::vector<VXString>& files, int depth = 0) {
    // Trees deeper than 64 levels count as unreadable, and the caller keeps the folder.
    if (depth > 64) return false;
    WIN32_FIND_DATAW found{};
    ScopedFind search(::FindFirstFileW(VXLongPath(folder + u"*").wc_str(), &found));
    // Only ERROR_FILE_NOT_FOUND counts as an empty listing that was read whole; any other failure
    // to start the search returns false.
    if (!search) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const VXString name(AsU16(found.cFileName));
        if (name == u"." || name == u"..") continue;
        // Any reparse point, file or folder, makes the whole listing fail, so the caller keeps the
        // folder instead of deleting through it.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const VXString child = folder + name + u"\\";
            folders.push_back(child);
            if (!ListFolder(child, folders, files, depth + 1)) return false;
        } else {
            files.push_back(folder + name);
        }
    } while (::FindNextFileW(search.get(), &found));
    // The loop ends on any FindNextFileW failure; only ERROR_NO_MORE_FILES means the listing
    // finished.
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// Removes |folder| below |root| when it is empty; never a link, nor a folder reached through one.
bool RemoveEmptyFolder(const VXString& root, const VXString& folder) {
    // Any status other than kAllowed leaves the folder untouched.
    if (VXCheckBelowRoot(root, folder).status != VXDeleteStatus::kAllowed) return false;
    const DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // A read-only folder is made normal first, since RemoveDirectoryW would refuse it.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetNormal(folder);
    return ::RemoveDirectoryW(VXLongPath(folder).wc_str()) != FALSE;  // refuses a folder that is not empty
}

bool IsTableFile(const VXString& relative) {
    for (const CCleanUpEntry& entry : CleanUpTable()) {
        // Only kFile entries of the table count, matched in any case against the
        // destination-relative path.
        if (entry.action == CCleanUpAction::kFile && relative.EqualsNoCase(entry.path)) return true;
    }
    return false;
}

}  // namespace

void CEarlierInstallCleanup::CleanFile(const VXString& relative) {
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    const CEarlierInstall& earlier = EarlierInstall();
    if (!earlier.present) return;
    // With a record, a file the record does not list is left alone; without one, any file named by
    // the caller goes to DeleteObsoleteFile.
    if (earlier.recorded && !earlier.placed.Contains(relative.View())) return;  // not the product's
    installer_.DeleteObsoleteFile(destination + relative, true);  // never through a link
}

void CEarlierInstallCleanup::CleanFolder(const VXString& relative) {
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    const CEarlierInstall& earlier = EarlierInstall();
    if (!earlier.present) return;
    const VXString folder = destination + relative;
    // A folder that does not exist is skipped without a log line.
    if (AttributesOf(folder) == INVALID_FILE_ATTRIBUTES) return;
    const VXDeleteResult check = VXCheckBelowRoot(options_.destination, folder);
    if (check.status != VXDeleteStatus::kAllowed) {
        VXLog(kSource, (VXString(u"Not cleaned: ") + folder + u": " + VXDeleteResultText(check)).View(), kVXLogWarning);
        return;
    }
    if (earlier.recorded) {
        // What the product put there, and nothing else: the user's files keep their folders. Each
        // deletion is checked for links again on its own.
        for (const VXString& file : earlier.placed.FilesBelow(relative.View())) installer_.DeleteObsoleteFile(destination + file, false);
        for (const VXString& below : earlier.placed.FoldersBelow(relative.View())) {
            // A folder is removed only when it is empty, so a recorded folder that still holds a
            // user's file stays.
            RemoveEmptyFolder(options_.destination, destination + below);
        }
        return;
    }
    // No record says what the earlier install put here: the folder goes only when the files it still
    // holds are all files the table names.
    std::vector<VXString> folders;
    std::vector<VXString> files;
    if (!ListFolder(folder, folders, files)) {
        VXLog(kSource, (VXString(u"Kept (holds a link or cannot be read whole): ") + folder).View());
        return;
    }
    for (const VXString& file : files) {
        // Listed paths are full; cutting off the destination's length gives the relative form the
        // table uses, for example "D:\App\Skins\a.xml" with destination "D:\App\" becomes
        // "Skins\a.xml".
        if (!IsTableFile(file.Mid(destination.Length()))) {
            VXLog(kSource, VXString::Formatted(u"Kept %s: it holds %s, which no install of the product is known to have put "
                                               u"there",
                                               folder, file)
                               .View());
            return;
        }
    }
    for (const VXString& file : files) installer_.DeleteObsoleteFile(file, true);
    // Children were listed after their parents, so walking backwards removes the deepest folders
    // first, and the folder itself goes last.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveEmptyFolder(options_.destination, *it);
    RemoveEmptyFolder(options_.destination, folder);
}

void CEarlierInstallCleanup::CleanDestination() {
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    // The folder names below are common ones ("Data", "Skins", "Web"): what they hold is deleted only
    // when an install of the product is known to have put it there.
    installer_.RemoveLeftoverCopies();
    const CEarlierInstall& earlier = EarlierInstall();
    // Without an earlier install the table is still walked: file and folder entries return at
    // once, but the obsolete-settings and completion-list entries still run.
    if (!earlier.present) {
        VXLog(kSource, (VXString(u"No earlier install in the destination, nothing deleted: ") + destination).View());
    }

    for (const CCleanUpEntry& entry : CleanUpTable()) {
        // An entry tied to a feature is skipped when VXProductFeature reports that feature off;
        // feature 0 applies to every build.
        if (entry.feature != 0 && !VXProductFeature(entry.feature)) continue;
        switch (entry.action) {
            case CCleanUpAction::kFile:
                CleanFile(VXString(entry.path));
                break;
            case CCleanUpAction::kFolder:
                CleanFolder(VXString(entry.path));
                break;
            case CCleanUpAction::kObsoleteSettings:
                CSettingsMigration(options_, roots_).RemoveObsoleteSettings();
                break;
            case CCleanUpAction::kKeptCopies:
                CleanFolder(VXString(entry.path));
                // The completion list of an earlier run is replaced by this run's, the machine's copy
                // with it.
                if (VXSettingsKeyPtr finalize = VXOpenSettingsGroup(u"Installer\\Finalize", false)) {
                    finalize->DeleteAllValues();
                    finalize->DeleteAllSubgroups();
                }
                // Replacing with an empty list empties the machine's copy, to match the user's
                // group cleared above.
                CMachineCompletionList(roots_.registry, VXProductName(kVXNameKey)).Replace({});
                break;
        }
    }

    // The product's list of obsolete files is applied only over an earlier install.
    if (!earlier.present) return;
    VXStringArray entries;
    entries.Split(VXProductSetting(u"/*/Product/ObsoleteFiles").View(), u";", true);
    for (const VXString& entry : entries) {
        if (entry.IsEmpty()) continue;
        VXString path;
        // An entry that resolves outside the destination is refused and logged; an accepted one is
        // cut back to a destination-relative path so CleanFile applies its record check.
        if (!ResolveObsoleteEntry(destination.View(), entry.View(), path)) {
            VXLog(kSource, (VXString(u"Obsolete file entry refused (outside the destination): ") + entry).View(),
                  kVXLogWarning);
            continue;
        }
        CleanFile(path.Mid(destination.Length()));
    }
}
