#include "engine/win/CFileInstaller.h"

#include <vector>

#include "engine/win/CFontTable.h"
#include "engine/win/CInstallQuestions.h"
#include "engine/win/CProductData.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXFileVersion.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXRegistration.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemFunctions.h"
#include "foundation/win/WinText.h"

namespace {

constexpr char16_t kSource[] = u"CFileInstaller";

DWORD AttributesOf(const VXString& path) { return ::GetFileAttributesW(VXLongPath(path).wc_str()); }

bool Exists(const VXString& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

void SetNormal(const VXString& path) { ::SetFileAttributesW(VXLongPath(path).wc_str(), FILE_ATTRIBUTE_NORMAL); }

void RemoveStagedCopy(const VXString& staged) {
    SetNormal(staged);
    ::DeleteFileW(VXLongPath(staged).wc_str());
}

VXString ErrorLine(std::u16string_view what, const VXString& path, DWORD error) {
    return VXString::Formatted(u"%s: %s (error %d)", what, path, static_cast<int>(error));
}

using MoveFileExFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

// MoveFileExW is looked up at run time: the systems that lack it cannot schedule a replacement.
bool MoveAtRestart(const VXString& kept, const VXString& target) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    void* entry = kernel ? reinterpret_cast<void*>(::GetProcAddress(kernel, "MoveFileExW")) : nullptr;
    if (!entry) return false;
    auto move = reinterpret_cast<MoveFileExFn>(entry);
    return move(VXLongPath(kept).wc_str(), VXLongPath(target).wc_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

}  // namespace

bool CFileInstaller::TargetExists(const VXString& target) const {
    TargetView view(*this);
    return Exists(target);
}

CFileInstaller::CFileInstaller(CEngineChoices& options, CEngineResult& result, CInstallRoots roots,
                               IComponentRegistrar* registrar)
    : options_(options),
      result_(result),
      roots_(std::move(roots)),
      registrar_(registrar ? *registrar : CSystemRegistrar::Instance()) {}

bool CFileInstaller::IsRegisterable(const VXString& path) { return ::IsRegisterable(path); }

bool CFileInstaller::IsSupportModule(const VXString& path) {
    for (int i = 0; i < VXSupportModules::ModuleCount(); ++i) {
        const VXString name = VXSupportModules::ModuleName(i);
        if (!name.IsEmpty() && path.FindNoCase(name.View()) >= 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Folders and single files

bool CFileInstaller::InstallFolder(int mode, IInstallProgress* page, const VXString& sourceFolder,
                                   const VXString& targetFolder, VXStringArray* registerList) {
    const VXString source = VXWithTrailingBackslash(sourceFolder.View());
    const VXString target = VXWithTrailingBackslash(targetFolder.View());
    VXDirectoryLister lister(source, VXString(), true);
    const std::vector<VXString>& files = lister.Items();
    const uint64_t total = lister.TotalSize();

    IInstallProgress* previousPage = page_;
    page_ = page;
    if (page) {
        page->SetProgressRange(0, 100);
        page->SetProgressPosition(0);
        page->PumpMessages();
    }
    uint64_t done = 0;
    int shown = 0;
    bool ok = true;
    for (size_t i = 0; i < files.size(); ++i) {
        const VXString& file = files[i];
        const VXString relative = file.StartsWith(source.View(), true) ? file.Mid(source.Length())
                                                                        : VXString(VXFileNameOf(file.View()));
        const VXFileInfo info = lister.Info(static_cast<int>(i));
        if (InstallOne(file, target + relative, registerList, mode, info.attributes) == CFileResult::kFailed) {
            ok = false;
            break;
        }
        done += static_cast<uint64_t>(info.size);
        // By bytes; a folder of empty files stays at 0 % instead of dividing by zero.
        const int position = total ? static_cast<int>(done * 100 / total) : 0;
        if (page) {
            if (position != shown) {
                page->SetProgressPosition(position);
                shown = position;
            }
            page->PumpMessages();
        }
    }
    page_ = previousPage;
    return ok;
}

bool CFileInstaller::InstallFolderUnregistered(int mode, IInstallProgress* page, const VXString& sourceFolder,
                                               const VXString& targetFolder) {
    const bool previous = registerNothing_;
    registerNothing_ = true;
    const bool ok = InstallFolder(mode, page, sourceFolder, targetFolder, nullptr);
    registerNothing_ = previous;
    return ok;
}

CFileResult CFileInstaller::InstallFile(const VXString& source, const VXString& target, VXStringArray* registerList,
                                        int mode, IInstallProgress* page) {
    IInstallProgress* previousPage = page_;
    if (page) page_ = page;
    const CFileResult result = InstallOne(source, target, registerList, mode, INVALID_FILE_ATTRIBUTES);
    page_ = previousPage;
    return result;
}

CFileResult CFileInstaller::InstallOne(const VXString& source, const VXString& target, VXStringArray* registerList,
                                       int mode, DWORD sourceAttributes) {
    // In the native system-file pass every operation on |target| below runs in a TargetView of its
    // own; what happens between them (messages, registration, starting programs, the log) does not.
    CreateTargetFolder(target);

    if (beforeReplacing_) beforeReplacing_(target);

    const bool is64 = Is64BitOnlyTarget(target.View(), options_.destination.View());
    if (is64 && !roots_.IsWindows64()) return Counted(CFileResult::kSkipped64Bit);

    if (IsSupportModule(source)) return Counted(CFileResult::kSupportModule);

    CCopyQuestion question;
    question.mode = mode;
    question.isComponent = IsComponentFile(source.View());
    const bool versionRule = mode == kInstallCheckVersion && question.isComponent;
    DWORD targetAttributes;
    {
        TargetView view(*this);
        targetAttributes = AttributesOf(target);
    }
    question.targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
    if (question.targetExists && versionRule) {
        // The version library is loaded here, in the normal view, before the target is looked at.
        question.versionsReadable = VXVersionFunctions::Get().IsComplete();
        if (question.versionsReadable) {
            question.sourceVersion = VXFileVersionOrZero(source);
            TargetView view(*this);
            question.targetVersion = VXFileVersionOrZero(target);
        }
    }

    CFileResult result = CFileResult::kUpToDate;
    if (ShouldCopyFile(question)) {
        for (;;) {
            DWORD error = 0;
            bool copied;
            {
                TargetView view(*this);
                copied = CopyIntoPlace(source, target, sourceAttributes, targetAttributes, &error);
            }
            if (copied) {
                result = CFileResult::kWritten;
                if (mode == kInstallFontFile) AddFont(target, true, target);
                break;
            }
            VXLog(kSource, ErrorLine(u"Cannot replace now, scheduling", target, error).View(), kVXLogWarning);
            if (ScheduleReplace(source, target)) {
                result = CFileResult::kScheduled;
                if (IsShellExtensionFile(target.View())) {
                    result_.shellExtensionCurrent = false;
                } else if (mode != kInstallFontFile && target.FindNoCase(u"Windows\\Fonts") < 0 &&
                           !VXIsPathInFolder(target.View(), roots_.FontsFolder().View(), VXFolderItself::kOutside)) {
                    result_.restartNeeded = true;
                }
                if (mode == kInstallFontFile) AddFont(target, false, source);
                break;
            }
            if (KeepSetupFile(source, target, false)) {
                result = CFileResult::kKept;
                // Completion puts the kept font in place at the next logon; listed now, Windows
                // loads it from then on.
                if (mode == kInstallFontFile) AddFont(target, false, source);
                break;
            }
            if (!AskRetry(page_, target)) {
                GiveUp(page_, target);
                return CFileResult::kFailed;
            }
            TargetView view(*this);
            targetAttributes = AttributesOf(target);
        }
    }

    // Up to date, written, or waiting for completion: from now on the name is the product's.
    NotePlaced(target);

    // The shell extension is registered by the product itself, never here.
    if (!registerNothing_ && IsRegisterable(source) && !IsShellExtensionFile(target.View())) {
        Register(source, target, result, is64, registerList);
    }
    return Counted(result);
}

CFileResult CFileInstaller::Counted(CFileResult result) {
    CInstalledFileCounts& files = result_.files;
    switch (result) {
        case CFileResult::kWritten: ++files.written; break;
        case CFileResult::kUpToDate: ++files.upToDate; break;
        case CFileResult::kScheduled: ++files.scheduled; break;
        case CFileResult::kKept: ++files.kept; break;
        case CFileResult::kSupportModule: ++files.supportModules; break;
        case CFileResult::kSkipped64Bit: ++files.skipped64Bit; break;
        case CFileResult::kFailed: break;
    }
    return result;
}

void CFileInstaller::Register(const VXString&, const VXString& target, CFileResult result, bool is64,
                              VXStringArray* list) {
    if (result == CFileResult::kScheduled || result == CFileResult::kKept) {
        // Registered once completion has put the new file in place, in the view the file went to: the
        // package installer is a 32-bit program too, and would look in the 32-bit folder otherwise.
        result_.registrations.push_back(PendingRegistration(target.View(), nativeSystemPass_));
        // A kept file's installed copy stays usable until then, so it is registered as it is now.
        if (result == CFileResult::kScheduled) return;
        bool installed;
        {
            TargetView view(*this);
            installed = Exists(target);
        }
        if (!installed) return;
    }
    if (is64) {
        registrar_.RegisterWith64BitRegistrar(target);
    } else if (list) {
        list->Add(target);
    } else {
        registrar_.RegisterInProcess(target);
    }
}

bool CFileInstaller::CreateTargetFolder(const VXString& target) {
    const VXString folder(VXFolderOf(target.View()));
    if (folder.IsEmpty()) return false;
    // Most files of a folder install come one after another into the same folder: one check each.
    if (folder.EqualsNoCase(lastFolderCreated_.View())) return true;
    bool created;
    DWORD error = 0;
    {
        TargetView view(*this);
        created = VXFileSystem::CreateFolderTree(folder);
        if (!created) error = ::GetLastError();
    }
    if (!created) {
        VXLog(kSource, ErrorLine(u"Cannot create folder", folder, error).View(), kVXLogWarning);
        return false;  // the copy then fails and takes the in-use path
    }
    lastFolderCreated_ = folder;
    return true;
}

// Puts a copy of |source| under the name |target| without ever removing the old target first: the copy
// is written to a temporary name beside the target and takes the target's name in one rename once it is
// complete, so the name always holds either the old file, the complete new one, or (for a new target)
// nothing. A failed copy removes its temporary file.
bool CFileInstaller::CopyIntoPlace(const VXString& source, const VXString& target, DWORD sourceAttributes,
                                   DWORD targetAttributes, DWORD* error) {
    *error = 0;
    (void)sourceAttributes;  // the staged copy never carries the source's attributes
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    VXString staged;
    unsigned long stageError = 0;
    if (!VXStageCopyBeside(source, target, &staged, &stageError)) {
        *error = stageError;
        return false;
    }
    if (targetAttributes == INVALID_FILE_ATTRIBUTES) {
        // A new name: taken only if it is still free, so nothing that appeared meanwhile is overwritten
        // unseen; if something did appear it is replaced like any existing file below.
        if (::MoveFileExW(VXLongPath(staged).wc_str(), VXLongPath(target).wc_str(), 0)) return true;
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            RemoveStagedCopy(staged);
            *error = code;
            return false;
        }
        targetAttributes = AttributesOf(target);
        if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveStagedCopy(staged);
            *error = ERROR_ACCESS_DENIED;
            return false;
        }
    }
    const DWORD oldAttributes = targetAttributes;
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY)) SetNormal(target);
    // A target that refuses the rename (open elsewhere) goes through the safe replace, which also
    // handles a target that is open but may be renamed aside.
    if (::MoveFileExW(VXLongPath(staged).wc_str(), VXLongPath(target).wc_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (!VXFileSystem::SafeReplaceFile(target, staged)) {  // removes the staged copy on failure
        *error = ::GetLastError();
        if (*error == 0) *error = ERROR_SHARING_VIOLATION;
        if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(VXLongPath(target).wc_str(), oldAttributes);
        }
        return false;
    }
    SetNormal(target);
    return true;
}

VXString CFileInstaller::KeptPath(const VXString& source, const VXString& target) const {
    std::vector<CKeptCopyFolder> places;
    const VXString system = roots_.SystemFolder();
    if (!system.IsEmpty()) {
        places.push_back({VXWithTrailingBackslash(system.View()), nativeSystemPass_ ? u"System (native)" : u"System"});
    }
    const VXString fonts = roots_.FontsFolder();
    if (!fonts.IsEmpty()) places.push_back({VXWithTrailingBackslash(fonts.View()), u"Fonts"});
    return KeptCopyPath(options_.destination.View(), target.View(), source.View(), places);
}

bool CFileInstaller::ScheduleReplace(const VXString& source, const VXString& target) {
    if (options_.destination.IsEmpty()) return false;
    const VXString kept = KeptPath(source, target);
    if (!MakeKeptCopy(source, kept)) {
        VXLog(kSource, ErrorLine(u"Cannot keep a copy for the next start", kept, ::GetLastError()).View(), kVXLogError);
        return false;
    }
    bool scheduled;
    DWORD error = 0;
    {
        // The kept copy lies in the destination; the target it replaces may be in the native folder.
        TargetView view(*this);
        scheduled = roots_.replaceAtRestart ? roots_.replaceAtRestart(kept, target) : MoveAtRestart(kept, target);
        if (!scheduled) error = ::GetLastError();
    }
    if (!scheduled) {
        VXLog(kSource, ErrorLine(u"Cannot schedule the replacement of", target, error).View(), kVXLogError);
        RemoveKeptCopy(kept);  // nothing refers to it
        return false;
    }
    VXLog(kSource, VXString::Formatted(u"Scheduled for the next start: %s -> %s", kept, target).View());
    NotePlaced(kept);
    return true;
}

bool CFileInstaller::KeepSetupFile(const VXString& source, const VXString& target, bool withFolder) {
    if (options_.destination.IsEmpty()) return false;
    const VXString kept = KeptPath(source, target);
    const bool copied = MakeKeptCopy(source, kept);
    if (copied) {
        result_.fileOperations.push_back(PendingCopy(kept.View(), target.View(), nativeSystemPass_));
        VXLog(kSource, VXString::Formatted(u"Kept for completion: %s -> %s", kept, target).View());
        NotePlaced(kept);
    } else {
        VXLog(kSource, ErrorLine(u"Cannot keep a copy for completion", kept, ::GetLastError()).View(), kVXLogError);
    }
    if (target.IsEmpty() && withFolder) {
        const VXString folder(VXFolderOf(source.View()));
        if (!folder.IsEmpty()) {
            const VXString setup = VXWithTrailingBackslash(options_.destination.View()) + u"Setup\\";
            VXFileSystem::MoveOrCopyFolderTree(folder, setup, false, true);
            const VXString from = VXWithTrailingBackslash(folder.View());
            VXDirectoryLister lister(from, VXString(), true);
            for (const VXString& file : lister.Items()) {
                if (!file.StartsWith(from.View(), true)) continue;
                const VXString copy = setup + file.Mid(from.Length());
                if (VXFileSystem::FileExists(copy)) NotePlaced(copy);
            }
        }
    }
    return copied;
}

VXString CFileInstaller::KeptRoot() const {
    return VXWithTrailingBackslash(options_.destination.View()) + u"Setup";
}

bool CFileInstaller::MakeKeptCopy(const VXString& source, const VXString& kept) {
    VXFileSystem::CreateFolderTree(VXString(VXFolderOf(kept.View())));
    unsigned long error = 0;
    if (!VXCopyFileIntoPlace(source, kept, true, &error)) {
        ::SetLastError(error);
        return false;
    }
    for (const VXString& made : keptThisRun_) {
        if (made.EqualsNoCase(kept.View())) return true;
    }
    keptThisRun_.push_back(kept);
    return true;
}

void CFileInstaller::RemoveKeptCopy(const VXString& kept) {
    const VXDeleteResult result = VXDeleteFileBelowRoot(KeptRoot(), kept);
    if (!result.Gone()) {
        VXLog(kSource, (VXString(u"Kept copy not removed: ") + kept + u": " + VXDeleteResultText(result)).View(),
              kVXLogWarning);
    }
    for (size_t i = 0; i < keptThisRun_.size(); ++i) {
        if (keptThisRun_[i].EqualsNoCase(kept.View())) {
            keptThisRun_.erase(keptThisRun_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

int CFileInstaller::RemoveKeptCopiesOfThisRun() {
    int removed = 0;
    const std::vector<VXString> kept = keptThisRun_;
    for (const VXString& copy : kept) {
        std::erase_if(result_.fileOperations,
                      [&copy](const CPendingEntry& entry) { return entry.first.EqualsNoCase(copy.View()); });
        const bool existed = Exists(copy);
        RemoveKeptCopy(copy);
        if (existed && !Exists(copy)) ++removed;
    }
    if (!kept.empty()) {
        VXLog(kSource, VXString::Formatted(u"The install did not complete: %d kept copies of this run removed",
                                           removed).View());
    }
    return removed;
}

void CFileInstaller::RemoveLeftoverCopies() {
    int removed = 0;
    if (!options_.destination.IsEmpty()) removed += VXRemoveStagedCopies(options_.destination, true);
    // The product's own application-data folder, where the default library is seeded.
    const VXString dataFolder = CProductData(options_, roots_).ApplicationDataFolder();
    if (!dataFolder.IsEmpty()) removed += VXRemoveStagedCopies(dataFolder, true);
    std::vector<VXString> flatFolders;
    for (const VXString& folder : {roots_.SystemFolder(), roots_.FontsFolder()}) {
        if (!folder.IsEmpty()) flatFolders.push_back(folder);
    }
    for (const VXString& folder : flatFolders) removed += VXRemoveStagedCopies(folder, false);
    if (roots_.IsWindows64()) {
        // The native system folder of 64-bit Windows, as the native system-file pass sees it.
        const bool wasSwitching = switchRedirection_;
        switchRedirection_ = true;
        {
            TargetView view(*this);
            const VXString system = roots_.SystemFolder();
            if (!system.IsEmpty()) removed += VXRemoveStagedCopies(system, false);
        }
        switchRedirection_ = wasSwitching;
    }
    if (removed > 0) {
        VXLog(kSource, VXString::Formatted(u"%d partial copies of an interrupted install removed", removed).View());
    }
}

void CFileInstaller::DeleteObsoleteFile(const VXString& path, bool unregisterFirst) {
    const VXString root = options_.destination;
    // Judged before anything is done with the file: unregistering runs the component's own code.
    const VXDeleteResult check = VXCheckBelowRoot(root, path);
    if (check.status != VXDeleteStatus::kAllowed) {
        if (check.status != VXDeleteStatus::kMissing && check.status != VXDeleteStatus::kWrongKind) {
            VXLog(kSource, (VXString(u"Obsolete file not deleted: ") + path + u": " + VXDeleteResultText(check)).View(),
                  kVXLogWarning);
        }
        return;
    }
    if (unregisterFirst && IsRegisterable(path)) registrar_.Unregister(path);
    const VXDeleteResult result = VXDeleteFileBelowRoot(root, path);
    if (result.status == VXDeleteStatus::kFailed) {
        VXLog(kSource, ErrorLine(u"Cannot delete now, deleting at completion", path, result.error).View(),
              kVXLogWarning);
        result_.fileOperations.push_back(PendingDeletion(path.View()));
    } else if (!result.Gone()) {
        VXLog(kSource, (VXString(u"Obsolete file not deleted: ") + path + u": " + VXDeleteResultText(result)).View(),
              kVXLogWarning);
    }
}

// ---------------------------------------------------------------------------------------------------
// Fonts

void CFileInstaller::AddFont(const VXString& target, bool loadNow, const VXString& newFont) {
    if (loadNow) {
        if (::AddFontResourceW(VXLongPath(target).wc_str()) == 0) {
            VXLog(kSource, ErrorLine(u"The font could not be added", target, ::GetLastError()).View(), kVXLogWarning);
        } else {
            // Running programs refresh their font lists; not waiting for any of them.
            ::SendNotifyMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
        }
    }
    // The font table only lasts for this session; the registry entry makes Windows load the font at
    // every start. It names the new font, which for a scheduled replacement is not yet the target.
    CFontTable(roots_).Register(target, newFont);
}

// ---------------------------------------------------------------------------------------------------
// Failures

IInstallQuestions& CFileInstaller::Questions(IInstallProgress* page) const {
    if (questions_) return *questions_;
    return page ? page->Questions() : OwnerlessMessageBoxQuestions();
}

bool CFileInstaller::AskRetry(IInstallProgress* page, const VXString& target) {
    VXLog(kSource, (VXString(u"Failure Copying System File: ") + target).View(), kVXLogError);
    return Questions(page).RetryFile(target);
}

void CFileInstaller::GiveUp(IInstallProgress* page, const VXString& target) {
    outcome_ = CStepOutcome::Failed(VXString(u"file not installed: ") + target);
    VXLog(kSource, ErrorLine(u"Install stopped, file not installed", target, 0).View(), kVXLogError);
    Questions(page).ReportCriticalError();
}

// ---------------------------------------------------------------------------------------------------
// Support modules

bool CFileInstaller::CopySupportModules(IInstallProgress* page) {
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    const VXString programs = VXWithTrailingBackslash(roots_.SetupFolder().View()) + u"Playvane\\";
    if (options_.destination.IsEmpty()) return false;
    for (;;) {
        VXString failed;
        for (int pass = 0; pass < 2 && failed.IsEmpty(); ++pass) {
            if (pass == 1 && !roots_.IsWindows64()) break;
            const VXString targetFolder = pass == 0 ? destination : destination + u"x64\\";
            const VXString sourceFolder = pass == 0 ? programs : programs + u"x64\\";
            if (VXFileSystem::CreateFolderTree(targetFolder)) NotePlaced(targetFolder);
            for (int i = 0; i < VXSupportModules::ModuleCount(); ++i) {
                const VXString name = VXSupportModules::ModuleName(i);
                const VXString source = sourceFolder + name;
                if (!VXFileSystem::FileExists(source)) continue;
                const VXString target = targetFolder + name;
                DWORD error = 0;
                if (!CopyIntoPlace(source, target, INVALID_FILE_ATTRIBUTES, AttributesOf(target), &error)) {
                    VXLog(kSource, ErrorLine(u"Cannot copy support module", target, error).View(), kVXLogError);
                    failed = target;
                    break;
                }
                NotePlaced(target);
            }
        }
        if (failed.IsEmpty()) return true;
        if (!AskRetry(page, failed)) {
            GiveUp(page, failed);
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// What this install placed

void CFileInstaller::NotePlaced(const VXString& path) {
    if (options_.destination.IsEmpty()) return;
    placed_.AddPath(options_.destination.View(), path.View());
}
