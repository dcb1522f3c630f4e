#include "engine/win/CFinishInstall.h"

#include <vector>

#include "engine/CompletionRules.h"
#include "foundation/ProgramImage.h"
#include "engine/win/CEngineInstallSteps.h"
#include "engine/win/CMachineCompletionList.h"
#include "engine/win/ProgramFiles.h"
#include "foundation/VXDllString.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXRegistration.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"

namespace {

constexpr std::u16string_view kLogSource = u"FinishInstall";

void Log(const VXString& line, int level = kVXLogInfo) { VXLog(kLogSource, line.View(), level); }

struct ListEntry {
    VXString name;
    VXString text;
    CPendingKind kind = kPendingInvalid;
    CPendingEntry entry;
    bool refused = false;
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
        VXDllString textOut(item.text);
        list.ReadText(name.wc_str(), L"", kVXTextPlain, &textOut);
        item.entry = ParsePendingEntry(item.text.View());
        entries.push_back(item);
    }
    return entries;
}

// The two copies of the list being worked off.
struct Lists {
    IVXSettingsKey& user;
    const CMachineCompletionList& machine;
};

void RemoveFromUserList(IVXSettingsKey& list, const ListEntry& item) {
    if (!list.DeleteValue(item.name.wc_str())) {
        Log(VXString::Formatted(u"Entry \"%s\" could not be removed from the completion list", item.name), kVXLogError);
    }
}

// An entry that is done (or has nothing left to do) leaves both lists.
void Remove(const Lists& lists, const ListEntry& item) {
    RemoveFromUserList(lists.user, item);
    lists.machine.Remove(item.name);
}

// A refused entry is never carried out and leaves the user's list, so it is not tried again at every
// logon; the machine's copy keeps what the installer wrote for the next install to clear.
void Refuse(const Lists& lists, ListEntry& item, std::u16string_view why, CFinishInstallReport& report) {
    Log(VXString::Formatted(u"\"%s\" = \"%s\" refused: %s; removed from the completion list", item.name, item.text,
                            VXString(why)),
        kVXLogError);
    RemoveFromUserList(lists.user, item);
    item.refused = true;
    ++report.refused;
}

// Whether |path| reaches its file through a link: any existing folder on the way, or the file itself,
// that is a reparse point (junction, symbolic link, mount point). A replacement through one would
// write whatever the link points at. (Deletions go through VXDeleteFileBelowRoot, which checks the
// same and deletes through the handle it checked.) A target of a replacement may lie outside the
// product's folder (the system folders), so every component from the drive down is looked at.
bool PassesThroughLink(const VXString& path) {
    int start = 0;
    if (path.StartsWith(u"\\\\")) {
        // "\\server\share\": the share itself is where the path starts.
        const int server = path.Find(u'\\', 2);
        start = server < 0 ? path.Length() : path.Find(u'\\', server + 1);
        if (start < 0) start = path.Length();
    } else {
        start = path.Find(u'\\');
        if (start < 0) start = path.Length();
    }
    while (start < path.Length()) {
        int next = path.Find(u'\\', start + 1);
        if (next < 0) next = path.Length();
        const VXString step = path.Left(next);
        const DWORD attributes = ::GetFileAttributesW(VXLongPath(step).wc_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // nothing below a missing part exists
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        start = next;
    }
    return false;
}

// Whether the native view differs from this process's own: a 32-bit process on 64-bit Windows (or a
// test that stands in for one through the switching hook).
bool NativeViewIsAnother(const CFinishInstallPlaces& places) {
    return sizeof(void*) == 4 && (places.switchRedirection || VXIsWow64Process());
}

// Redirection off for one operation on a target of the native view.
class NativeView : public CNativeViewScope {
public:
    NativeView(const CFinishInstallPlaces& places, bool native)
        : CNativeViewScope(places.switchRedirection, native && NativeViewIsAnother(places)) {}
};

// Puts a copy of |kept| in place of |target| without ever leaving the target half-written. |places|
// and |native| give the view the target lies in; the kept copy lies in the product's folder.
bool ReplaceWithKeptCopy(const VXString& kept, const VXString& target, const CFinishInstallPlaces& places, bool native,
                         DWORD* error) {
    // One replacement, with nothing else running meanwhile (the log is written by the caller).
    NativeView view(places, native);
    VXFileSystem::CreateFolderTree(VXString(VXFolderOf(target.View())));
    // Staged beside the target under the installer's temporary pattern: a copy cut short leaves no
    // partial file under a real name, and the next install removes what it left.
    VXString temporary;
    unsigned long stageError = 0;
    if (!VXStageCopyBeside(kept, target, &temporary, &stageError)) {
        *error = stageError;
        return false;
    }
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
    VXRegistryKey key = places.registry.Create(VXRegistryRoot::kCurrentUser, kRunOnceKey, KEY_SET_VALUE);
    if (!key) {
        Log(u"RunOnce key cannot be opened: the remaining entries wait for the next install", kVXLogError);
        return;
    }
    key.WriteText(kRunOnceValue, command.View());
    Log(VXString(u"Entries remain; RunOnce set again: ") + command);
}

bool IsThisProcessKind(CImageKind kind) {
    return kind == (sizeof(void*) == 8 ? kImage64 : kImage32);
}

// Registers (or unregisters) |file| of image kind |kind| with the registrar its kind needs. A file of
// the native view of a 32-bit process is reached only by the 64-bit registrar (which sees that view
// as its own); a 32-bit component there could not be loaded by anyone, and is not registered.
bool RegisterOne(const VXString& file, CImageKind kind, bool unregister, bool nativeOfOtherView,
                 IComponentRegistrar& registrar) {
    bool ok = false;
    if (unregister) {
        ok = RegisterWithSystemRegistrar(file, true, kind == kImage64);
    } else if (nativeOfOtherView) {
        ok = kind == kImage64 && registrar.RegisterWith64BitRegistrar(file);
    } else if (IsThisProcessKind(kind) || kind == kImageNone) {
        ok = registrar.RegisterInProcess(file);
    } else if (kind == kImage64) {
        ok = registrar.RegisterWith64BitRegistrar(file);
    }
    Log(VXString::Formatted(u"%s \"%s\"%s: %s", unregister ? u"Unregister" : u"Register", file,
                            nativeOfOtherView ? u" (native view)" : u"", ok ? u"done" : u"failed"),
        ok ? kVXLogInfo : kVXLogWarning);
    return ok;
}

bool RegisterOne(const VXString& file, bool unregister, IComponentRegistrar& registrar) {
    return RegisterOne(file, ReadFileImageKind(file), unregister, false, registrar);
}

}  // namespace

CFinishInstallReport FinishInstall(IVXSettingsKey& list, const CFinishInstallPlaces& places) {
    CFinishInstallReport report;
    IComponentRegistrar& registrar = places.registrar ? *places.registrar : CSystemRegistrar::Instance();
    const CMachineCompletionList machineList(
        places.registry, places.productKeyName.IsEmpty() ? VXProductName(kVXNameKey) : places.productKeyName);
    const std::vector<CCompletionValue> machine = machineList.Read();
    const Lists lists{list, machineList};
    std::vector<ListEntry> entries = ReadList(list);
    Log(VXString::Formatted(u"Start: %d entries, %d in the machine's list %s", static_cast<int>(entries.size()),
                            static_cast<int>(machine.size()), machineList.KeyPath()));

    // Nothing is carried out that the installer did not write: first every entry of the three kinds
    // must stand in the machine's copy as it stands here, then it must be of the form the installer
    // writes.
    for (ListEntry& item : entries) {
        if (item.kind == kPendingInvalid) continue;
        if (!IsInMachineCompletionList(item.name.View(), item.text.View(), machine)) {
            Refuse(lists, item, u"the installer did not write it (not in the machine's completion list)", report);
            continue;
        }
        if (item.entry.kind == item.kind && !IsCompletionEntryAllowed(item.entry, places.ownFolder.View())) {
            Refuse(lists, item, u"it names a file outside what the installer left for completion", report);
        }
    }

    VXStringArray waitingTargets;  // targets whose copy is still waiting: not registered yet
    for (ListEntry& item : entries) {
        if (item.kind != kPendingCopy || item.refused) continue;
        if (item.entry.kind == kPendingKeptOnly) {
            // A package kept for the package step: it has no target to replace here.
            Log(VXString::Formatted(u"\"%s\": kept package \"%s\" is left for the package step", item.name,
                                    item.entry.first));
            continue;
        }
        if (item.entry.kind != kPendingCopy) {
            Log(VXString::Formatted(u"\"%s\" is not a kept-copy entry; removed", item.name), kVXLogWarning);
            Remove(lists, item);
            ++report.dropped;
            continue;
        }
        const VXString& kept = item.entry.first;
        const VXString& target = item.entry.second;
        const bool native = item.entry.nativeView;
        if (!VXFileSystem::FileExists(kept)) {
            Log(VXString::Formatted(u"\"%s\": kept copy \"%s\" is missing; \"%s\" stays as it is and the entry is "
                                    u"removed",
                                    item.name, kept, target),
                kVXLogError);
            Remove(lists, item);
            ++report.dropped;
            continue;
        }
        const VXString keptRoot = VXWithTrailingBackslash(places.ownFolder.View()) + u"Setup\\";
        bool linked;
        {
            NativeView view(places, native);
            linked = PassesThroughLink(target);
        }
        // The kept copy is deleted once it is in place: it must be one that may be deleted.
        if (linked || VXCheckBelowRoot(keptRoot, kept).status != VXDeleteStatus::kAllowed) {
            Refuse(lists, item, u"a folder on its path is a link", report);
            continue;
        }
        DWORD error = 0;
        if (!ReplaceWithKeptCopy(kept, target, places, native, &error)) {
            Log(VXString::Formatted(u"\"%s\": \"%s\" could not be replaced (error %d); tried again next time",
                                    item.name, target, static_cast<int>(error)),
                kVXLogWarning);
            waitingTargets.Add(target);
            ++report.remaining;
            continue;
        }
        // The target holds the new file: only now may its kept copy go.
        const VXDeleteResult keptGone = VXDeleteFileBelowRoot(keptRoot, kept, kVXScheduleWhenInUse);
        if (!keptGone.Gone()) {
            Log(VXString::Formatted(u"\"%s\": kept copy \"%s\" stays: %s", item.name, kept,
                                    VXDeleteResultText(keptGone)),
                kVXLogWarning);
        }
        Remove(lists, item);
        ++report.done;
        Log(VXString::Formatted(u"\"%s\": \"%s\" replaced%s", item.name, target, native ? u" (native view)" : u""));
    }

    for (ListEntry& item : entries) {
        if (item.kind != kPendingDelete || item.refused) continue;
        const VXString& path = item.entry.first;
        if (item.entry.kind != kPendingDelete) {
            Log(VXString::Formatted(u"\"%s\" is not a deletion entry; removed", item.name), kVXLogWarning);
            Remove(lists, item);
            ++report.dropped;
            continue;
        }
        // Deletions lie in the product's folder (IsCompletionEntryAllowed), which is their root: nothing
        // on the way from it down to the file may be a link.
        VXDeleteResult result;
        {
            NativeView view(places, item.entry.nativeView);
            result = VXDeleteFileBelowRoot(VXWithTrailingBackslash(places.ownFolder.View()), path, kVXScheduleWhenInUse);
        }
        switch (result.status) {
            case VXDeleteStatus::kMissing:
                Remove(lists, item);
                ++report.dropped;
                continue;
            case VXDeleteStatus::kRefusedLink:
                Refuse(lists, item, u"a folder on its path is a link", report);
                continue;
            case VXDeleteStatus::kRefusedOutside:
            case VXDeleteStatus::kRefusedProtected:
            case VXDeleteStatus::kWrongKind:
                Refuse(lists, item, VXDeleteResultText(result).View(), report);
                continue;
            case VXDeleteStatus::kDeleted:
                Log(VXString::Formatted(u"\"%s\": \"%s\" deleted", item.name, path));
                break;
            case VXDeleteStatus::kScheduled:
                Log(VXString::Formatted(u"\"%s\": \"%s\" is in use; deleted at the next Windows start", item.name,
                                        path));
                break;
            default:
                Log(VXString::Formatted(u"\"%s\": \"%s\" could not be deleted (%s); tried again next time", item.name,
                                        path, VXDeleteResultText(result)),
                    kVXLogWarning);
                ++report.remaining;
                continue;
        }
        Remove(lists, item);
        ++report.done;
    }

    for (ListEntry& item : entries) {
        if (item.kind != kPendingRegister || item.refused) continue;
        const VXString& target = item.entry.first;
        if (item.entry.kind != kPendingRegister) {
            Log(VXString::Formatted(u"\"%s\" is not a registration entry; removed", item.name), kVXLogWarning);
            Remove(lists, item);
            ++report.dropped;
            continue;
        }
        if (waitingTargets.ContainsNoCase(target.View())) {
            ++report.remaining;  // registered once its new file is in place
            continue;
        }
        const bool native = item.entry.nativeView;
        bool exists;
        CImageKind kind = kImageNone;
        {
            NativeView view(places, native);
            exists = VXFileSystem::FileExists(target);
            if (exists) kind = ReadFileImageKind(target);
        }
        if (!exists) {
            Log(VXString::Formatted(u"\"%s\": \"%s\" is missing; not registered", item.name, target), kVXLogWarning);
            Remove(lists, item);
            ++report.dropped;
            continue;
        }
        RegisterOne(target, kind, false, native && NativeViewIsAnother(places), registrar);
        Remove(lists, item);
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
