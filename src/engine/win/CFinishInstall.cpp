#include "engine/win/CFinishInstall.h"

#include <vector>

#include "engine/CompletionRules.h"
#include "engine/ProgramImage.h"
#include "engine/win/CEngineInstallSteps.h"
#include "engine/win/ProgramFiles.h"
#include "foundation/VXDllString.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXRegistration.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"

namespace {

constexpr std::u16string_view kLogSource = u"FinishInstall";

void Log(const VXString& line, int level = kVXLogInfo) { VXLog(kLogSource, line.View(), level); }

struct ListEntry {
    VXString name;
    CPendingKind kind = kPendingInvalid;
    CPendingEntry entry;
};

std::vector<ListEntry> ReadList(IVXSettingsKey& list) {
    std::vector<ListEntry> entries;
    for (int index = 0;; ++index) {
        VXString name;
        VXDllString nameOut(name);
        if (!list.GetValueName(index, &nameOut)) break;
        ListEntry item;
        item.name = name;
        item.kind = CompletionValueKind(name.View());
        VXString text;
        VXDllString textOut(text);
        list.ReadText(name.wc_str(), L"", kVXTextPlain, &textOut);
        item.entry = ParsePendingEntry(text.View());
        entries.push_back(item);
    }
    return entries;
}

void Remove(IVXSettingsKey& list, const ListEntry& item) {
    if (!list.DeleteValue(item.name.wc_str())) {
        Log(VXString::Formatted(u"Entry \"%s\" could not be removed from the completion list", item.name), kVXLogError);
    }
}

// The completion list lives in the user's settings: an entry that is not one the installer writes
// (edited, or cut short) is refused instead of deleting or overwriting whatever it names. It stays in
// the list, which the next install empties, so nothing is lost should the refusal be wrong.
bool RefuseForeignEntry(const ListEntry& item, const CFinishInstallPlaces& places, CFinishInstallReport& report) {
    if (IsCompletionEntryAllowed(item.entry, places.ownFolder.View())) return false;
    Log(VXString::Formatted(u"\"%s\" names a file outside what the installer left for completion; refused: %s|%s",
                            item.name, item.entry.first, item.entry.second),
        kVXLogError);
    ++report.refused;
    return true;
}

// Puts a copy of |kept| in place of |target| without ever leaving the target half-written.
bool ReplaceWithKeptCopy(const VXString& kept, const VXString& target, DWORD* error) {
    VXFileSystem::CreateFolderTree(VXString(VXFolderOf(target.View())));
    const VXString temporary = VXFileSystem::TemporaryName(VXString(VXFolderOf(target.View())),
                                                           VXString(VXFileNameOf(target.View())), u"new", false);
    if (temporary.IsEmpty()) {
        *error = ::GetLastError();
        return false;
    }
    if (!::CopyFileW(VXLongPath(kept).wc_str(), VXLongPath(temporary).wc_str(), FALSE)) {
        *error = ::GetLastError();
        ::DeleteFileW(VXLongPath(temporary).wc_str());
        return false;
    }
    ::SetFileAttributesW(VXLongPath(temporary).wc_str(), FILE_ATTRIBUTE_NORMAL);
    const DWORD attributes = ::GetFileAttributesW(VXLongPath(target).wc_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ::SetFileAttributesW(VXLongPath(target).wc_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    if (!VXFileSystem::SafeReplaceFile(target, temporary)) {
        *error = ::GetLastError();
        // The old file stays, and so must its read-only protection.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            ::SetFileAttributesW(VXLongPath(target).wc_str(), attributes);
        }
        return false;
    }
    return true;
}

void RearmRunOnce(const CFinishInstallPlaces& places) {
    const VXString command = RunOnceCommand(VXWithTrailingBackslash(places.ownFolder.View()).View());
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(places.user, VXString(kRunOnceKey).wc_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                          nullptr) != ERROR_SUCCESS) {
        Log(u"RunOnce key cannot be opened: the remaining entries wait for the next install", kVXLogError);
        return;
    }
    ScopedKey key(opened);
    ::RegSetValueExW(key.get(), VXString(kRunOnceValue).wc_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(command.wc_str()),
                     static_cast<DWORD>((command.Length() + 1) * sizeof(wchar_t)));
    Log(VXString(u"Entries remain; RunOnce set again: ") + command);
}

// The file installer keeps the copies of the native system-file pass in a folder of their own.
bool IsNativeKeptCopy(const VXString& kept) { return kept.FindNoCase(u"\\Setup\\System (native)\\") >= 0; }

bool IsThisProcessKind(CImageKind kind) {
    return kind == (sizeof(void*) == 8 ? kImage64 : kImage32);
}

bool RegisterOne(const VXString& file, bool unregister, IComponentRegistrar& registrar) {
    const CImageKind kind = ReadFileImageKind(file);
    bool ok = false;
    if (unregister) {
        ok = RegisterWithSystemRegistrar(file, true, kind == kImage64);
    } else if (IsThisProcessKind(kind) || kind == kImageNone) {
        ok = registrar.RegisterInProcess(file);
    } else if (kind == kImage64) {
        ok = registrar.RegisterWith64BitRegistrar(file);
    }
    Log(VXString::Formatted(u"%s \"%s\": %s", unregister ? u"Unregister" : u"Register", file,
                            ok ? u"done" : u"failed"),
        ok ? kVXLogInfo : kVXLogWarning);
    return ok;
}

}  // namespace

CFinishInstallReport FinishInstall(IVXSettingsKey& list, const CFinishInstallPlaces& places) {
    CFinishInstallReport report;
    IComponentRegistrar& registrar = places.registrar ? *places.registrar : CSystemRegistrar::Instance();
    const std::vector<ListEntry> entries = ReadList(list);
    Log(VXString::Formatted(u"Start: %d entries", static_cast<int>(entries.size())));
    VXStringArray waitingTargets;  // targets whose copy is still waiting: not registered yet

    for (const ListEntry& item : entries) {
        if (item.kind != kPendingCopy) continue;
        if (item.entry.kind == kPendingKeptOnly) {
            // A package kept for the package step: it has no target to replace here.
            Log(VXString::Formatted(u"\"%s\": kept package \"%s\" is left for the package step", item.name,
                                    item.entry.first));
            continue;
        }
        if (item.entry.kind != kPendingCopy) {
            Log(VXString::Formatted(u"\"%s\" is not a kept-copy entry; removed", item.name), kVXLogWarning);
            Remove(list, item);
            ++report.dropped;
            continue;
        }
        if (RefuseForeignEntry(item, places, report)) continue;
        const VXString& kept = item.entry.first;
        const VXString& target = item.entry.second;
        if (!VXFileSystem::FileExists(kept)) {
            Log(VXString::Formatted(u"\"%s\": kept copy \"%s\" is missing; \"%s\" stays as it is and the entry is "
                                    u"removed",
                                    item.name, kept, target),
                kVXLogError);
            Remove(list, item);
            ++report.dropped;
            continue;
        }
        DWORD error = 0;
        bool replaced = false;
        {
            // Copies kept from the native system-file pass name the system folder as a 64-bit program
            // sees it; a 32-bit package installer reaches it only with redirection off, and only for
            // this one replacement.
            CRedirectionOff redirection(IsNativeKeptCopy(kept) && sizeof(void*) == 4 && VXIsWow64Process());
            replaced = ReplaceWithKeptCopy(kept, target, &error);
        }
        if (!replaced) {
            Log(VXString::Formatted(u"\"%s\": \"%s\" could not be replaced (error %d); tried again next time",
                                    item.name, target, static_cast<int>(error)),
                kVXLogWarning);
            waitingTargets.Add(target);
            ++report.remaining;
            continue;
        }
        // The target holds the new file: only now may its kept copy go.
        ::SetFileAttributesW(VXLongPath(kept).wc_str(), FILE_ATTRIBUTE_NORMAL);
        if (!::DeleteFileW(VXLongPath(kept).wc_str())) {
            ::MoveFileExW(VXLongPath(kept).wc_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
        Remove(list, item);
        ++report.done;
        Log(VXString::Formatted(u"\"%s\": \"%s\" replaced", item.name, target));
    }

    for (const ListEntry& item : entries) {
        if (item.kind != kPendingDelete) continue;
        const VXString& path = item.entry.first;
        if (item.entry.kind != kPendingDelete) {
            Log(VXString::Formatted(u"\"%s\" is not a deletion entry; removed", item.name), kVXLogWarning);
            Remove(list, item);
            ++report.dropped;
            continue;
        }
        if (RefuseForeignEntry(item, places, report)) continue;
        if (!VXFileSystem::FileExists(path)) {
            Remove(list, item);
            ++report.dropped;
            continue;
        }
        ::SetFileAttributesW(VXLongPath(path).wc_str(), FILE_ATTRIBUTE_NORMAL);
        if (::DeleteFileW(VXLongPath(path).wc_str())) {
            Log(VXString::Formatted(u"\"%s\": \"%s\" deleted", item.name, path));
        } else if (::MoveFileExW(VXLongPath(path).wc_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            Log(VXString::Formatted(u"\"%s\": \"%s\" is in use; deleted at the next Windows start", item.name, path));
        } else {
            Log(VXString::Formatted(u"\"%s\": \"%s\" could not be deleted (error %d); tried again next time",
                                    item.name, path, static_cast<int>(::GetLastError())),
                kVXLogWarning);
            ++report.remaining;
            continue;
        }
        Remove(list, item);
        ++report.done;
    }

    for (const ListEntry& item : entries) {
        if (item.kind != kPendingRegister) continue;
        const VXString& target = item.entry.first;
        if (item.entry.kind != kPendingRegister) {
            Log(VXString::Formatted(u"\"%s\" is not a registration entry; removed", item.name), kVXLogWarning);
            Remove(list, item);
            ++report.dropped;
            continue;
        }
        if (RefuseForeignEntry(item, places, report)) continue;
        if (waitingTargets.ContainsNoCase(target.View())) {
            ++report.remaining;  // registered once its new file is in place
            continue;
        }
        if (!VXFileSystem::FileExists(target)) {
            Log(VXString::Formatted(u"\"%s\": \"%s\" is missing; not registered", item.name, target), kVXLogWarning);
            Remove(list, item);
            ++report.dropped;
            continue;
        }
        RegisterOne(target, false, registrar);
        Remove(list, item);
        ++report.done;
    }

    for (const ListEntry& item : entries) {
        if (item.kind == kPendingInvalid) {
            Log(VXString::Formatted(u"Unknown completion entry \"%s\" left as it is", item.name), kVXLogWarning);
        }
    }
    if (report.remaining > 0) RearmRunOnce(places);
    Log(VXString::Formatted(u"Finish: %d done, %d dropped, %d refused, %d remaining", report.done, report.dropped,
                            report.refused, report.remaining));
    return report;
}

bool RegisterComponentsAt(const VXString& path, bool unregister, const VXString& ownFolder,
                          IComponentRegistrar* registrar) {
    IComponentRegistrar& use = registrar ? *registrar : CSystemRegistrar::Instance();
    const VXString own = VXWithTrailingBackslash(ownFolder.View());
    VXString full = path;
    full.Trim();
    const bool absolute = (full.Length() >= 2 && full[1] == u':') || full.StartsWith(u"\\\\");
    if (!absolute) full = own + full;

    std::vector<VXString> files;
    if (VXFileSystem::FolderExists(full)) {
        VXDirectoryLister lister(VXWithTrailingBackslash(full.View()), VXString(), false);
        for (const VXString& file : lister.Items()) {
            if (IsRegisterable(VXString(VXFileNameOf(file.View())))) files.push_back(file);
        }
    } else if (VXFileSystem::FileExists(full)) {
        files.push_back(full);
    } else if (!absolute && VXString(path).Trim().EqualsNoCase(u"Shell Extensions")) {
        for (const char16_t* name : {u"VXShellExt.dll", u"x64\\VXShellExt.dll"}) {
            if (VXFileSystem::FileExists(own + name)) files.push_back(own + name);
        }
    }
    if (files.empty()) {
        Log(VXString::Formatted(u"Nothing to %s at \"%s\"", unregister ? u"unregister" : u"register", full),
            kVXLogWarning);
        return false;
    }
    bool all = true;
    for (const VXString& file : files) all = RegisterOne(file, unregister, use) && all;
    return all;
}
