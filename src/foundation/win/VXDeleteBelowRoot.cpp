#include "foundation/win/VXDeleteBelowRoot.h"

#include <windows.h>

#include <vector>

#include "foundation/VXPathText.h"
#include "foundation/VXStringArray.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr char16_t kSource[] = u"VXDeleteBelowRoot";

DWORD Attributes(const VXString& path) { return ::GetFileAttributesW(VXLongPath(path).wc_str()); }

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share": the form plain paths compare in.
VXString WithoutRawPrefix(const VXString& path) {
    if (path.StartsWith(u"\\\\?\\UNC\\", true)) return u"\\\\" + path.Mid(8);
    if (path.StartsWith(u"\\\\?\\")) return path.Mid(4);
    return path;
}

// Drops trailing backslashes, except the one of a drive root ("C:\").
VXString WithoutTrailingSeparators(VXString path) {
    while (path.Length() > 3 && path[path.Length() - 1] == u'\\') path = path.Left(path.Length() - 1);
    return path;
}

// The long (non-8.3) name of |path| as far as it exists; the missing rest is appended as given.
VXString LongName(const VXString& path) {
    VXString existing = path;
    VXString rest;
    for (int attempt = 0; attempt < 64 && !existing.IsEmpty(); ++attempt) {
        VXString raw = VXLongPath(existing);
        DWORD needed = ::GetLongPathNameW(raw.wc_str(), nullptr, 0);
        if (needed > 0) {
            VXString expanded;
            DWORD written = ::GetLongPathNameW(raw.wc_str(), expanded.GetBufferW(static_cast<int>(needed)), needed);
            expanded.ReleaseBuffer(written > 0 && written < needed ? static_cast<int>(written) : 0);
            if (!expanded.IsEmpty()) return WithoutRawPrefix(expanded) + rest;
            break;
        }
        int slash = existing.ReverseFind(u'\\');
        if (slash <= 2) break;
        rest = existing.Mid(slash) + rest;
        existing = existing.Left(slash);
    }
    return path;
}

// Absolute, "/" turned into "\", "." and ".." resolved, long names, no raw prefix, no trailing
// backslash: two spellings of one path give the same text (apart from letter case).
VXString Comparable(const VXString& path) {
    VXString text = path;
    text.Replace(u'/', u'\\');
    VXString full = WithoutRawPrefix(VXFullPath(text));
    return WithoutTrailingSeparators(LongName(WithoutTrailingSeparators(full)));
}

// The object's name as the kernel keeps it. Wine's GetFinalPathNameByHandleW gives up on paths longer
// than MAX_PATH, while its kernel names a file "\??\C:\..." however long; Windows names it by device
// ("\Device\HarddiskVolume1\..."), which is not used here (its GetFinalPathNameByHandleW has no limit).
VXString KernelDosName(HANDLE handle) {
    using QueryObjectFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const QueryObjectFn query = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return reinterpret_cast<QueryObjectFn>(
            ntdll ? reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryObject")) : nullptr);
    }();
    if (!query) return VXString();
    struct Name {
        USHORT length;
        USHORT maximumLength;
        const wchar_t* buffer;
    };
    thread_local std::vector<uint8_t> buffer(70000);
    ULONG needed = 0;
    constexpr int kObjectNameInformation = 1;
    if (query(handle, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) < 0) {
        return VXString();
    }
    const Name* name = reinterpret_cast<const Name*>(buffer.data());
    if (!name->buffer) return VXString();
    const VXString text(name->buffer, name->length / 2);
    if (text.StartsWith(u"\\??\\UNC\\", true)) return u"\\\\" + text.Mid(8);
    if (text.StartsWith(u"\\??\\")) return text.Mid(4);
    return VXString();
}

VXString ResolvedOfHandle(HANDLE handle) {
    // One buffer of the longest path Windows has.
    constexpr DWORD kLongest = 32768;
    thread_local std::vector<wchar_t> buffer(kLongest);
    const DWORD written = ::GetFinalPathNameByHandleW(handle, buffer.data(), kLongest,
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (written == 0 || written >= kLongest) {
        const DWORD error = ::GetLastError();
        VXString name = KernelDosName(handle);
        if (name.IsEmpty()) ::SetLastError(error);
        return WithoutTrailingSeparators(name);
    }
    return WithoutTrailingSeparators(WithoutRawPrefix(VXString(buffer.data(), static_cast<int>(written))));
}

ScopedFile OpenEntry(const VXString& path, DWORD access, bool followFinalLink = false) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followFinalLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ScopedFile(::CreateFileW(VXLongPath(path).wc_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    flags, nullptr));
}

VXDeleteResult Result(VXDeleteStatus status, unsigned long error = 0, const VXString& where = VXString()) {
    VXDeleteResult result;
    result.status = status;
    result.error = error;
    result.where = where;
    return result;
}

VXDeleteResult Refuse(const VXString& link, const VXString& target, std::u16string_view why) {
    VXLog(kSource, VXString::Formatted(u"Not deleted: %s (%s: %s)", target, VXString(why), link).View(),
          kVXLogWarning);
    return Result(VXDeleteStatus::kRefusedLink, 0, link);
}

// Judges the opened object: not a reparse point, of the expected kind, and resolved to exactly
// |expectedFinal|. kAllowed when all holds.
VXDeleteResult Verify(HANDLE handle, const VXString& path, const VXString& expectedFinal, bool isFolder,
                      DWORD* attributes) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return Result(VXDeleteStatus::kFailed, ::GetLastError());
    }
    *attributes = tag.FileAttributes;
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Refuse(path, path, u"it is a link");
    if (((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != isFolder) return Result(VXDeleteStatus::kWrongKind);
    const VXString resolved = ResolvedOfHandle(handle);
    if (resolved.IsEmpty()) return Result(VXDeleteStatus::kFailed, ::GetLastError());
    if (!resolved.EqualsNoCase(expectedFinal.View())) {
        return Refuse(path, path, (VXString(u"a link on the way leads to ") + resolved).View());
    }
    return Result(VXDeleteStatus::kAllowed);
}

bool SetAttributesByHandle(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool IsInUseError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// The checked path of one deletion: the root's resolved path followed by the components below it.
struct Plan {
    VXString target;         // comparable form
    VXString expectedFinal;  // what the target must resolve to
    bool isFolder = false;
};

VXDeleteResult Prepare(const VXString& root, const VXString& path, uint32_t flags, Plan& plan) {
    if (root.IsEmpty() || path.IsEmpty()) return Result(VXDeleteStatus::kRefusedOutside);
    const VXString rootPath = Comparable(root);
    const VXString target = Comparable(path);
    const VXString prefix = VXWithTrailingBackslash(rootPath.View());
    if (!target.StartsWith(prefix.View(), true) || target.Length() <= prefix.Length()) {
        VXLog(kSource, VXString::Formatted(u"Not deleted: %s (not below %s)", target, rootPath).View(), kVXLogWarning);
        return Result(VXDeleteStatus::kRefusedOutside);
    }
    const DWORD rootAttributes = Attributes(rootPath);
    if (rootAttributes == INVALID_FILE_ATTRIBUTES) return Result(VXDeleteStatus::kMissing);
    if (!(rootAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Result(VXDeleteStatus::kMissing);
    if ((rootAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(flags & kVXAllowRootLink)) {
        return Refuse(rootPath, target, u"the folder it belongs to is a link");
    }

    VXStringArray parts;
    parts.Split(target.Mid(prefix.Length()).View(), u"\\", false);
    VXString current = rootPath;
    VXString relative;
    for (int index = 0; index < parts.Count(); ++index) {
        const VXString& part = parts.GetAt(index);
        if (part.IsEmpty()) continue;
        current = VXWithTrailingBackslash(current.View()) + part;
        relative = relative.IsEmpty() ? part : relative + u"\\" + part;
        const DWORD attributes = Attributes(current);
        if (attributes == INVALID_FILE_ATTRIBUTES) return Result(VXDeleteStatus::kMissing);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return Refuse(current, target, current.EqualsNoCase(target.View()) ? u"it is a link" : u"a link on the way");
        }
        const bool last = index == parts.Count() - 1;
        if (!last && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Result(VXDeleteStatus::kMissing);
        if (last) plan.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    // The root is opened following a link it may be (allowed above); everything below must then
    // resolve inside what it resolves to.
    ScopedFile rootHandle = OpenEntry(rootPath, FILE_READ_ATTRIBUTES, true);
    if (!rootHandle) return Result(VXDeleteStatus::kFailed, ::GetLastError());
    const VXString rootResolved = ResolvedOfHandle(rootHandle.get());
    if (rootResolved.IsEmpty()) return Result(VXDeleteStatus::kFailed, ::GetLastError());
    plan.target = target;
    plan.expectedFinal = VXWithTrailingBackslash(rootResolved.View()) + relative;
    return Result(VXDeleteStatus::kAllowed);
}

// Removes the link |path| itself, never what it points to: only when the handle Windows gives is the
// link's own (a reparse point). Where the system follows the link even so (Wine), it is left.
VXDeleteResult RemoveLinkEntry(const VXString& path) {
    ScopedFile handle = OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES);
    if (!handle) return Result(VXDeleteStatus::kFailed, ::GetLastError(), path);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        VXLog(kSource, (VXString(u"Link left in place (it cannot be removed without following it): ") + path).View(),
              kVXLogWarning);
        return Result(VXDeleteStatus::kRefusedLink, 0, path);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        return Result(VXDeleteStatus::kFailed, ::GetLastError(), path);
    }
    return Result(VXDeleteStatus::kDeleted);
}

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool Spared(std::u16string_view name, std::span<const VXString> namesToKeep,
            std::span<const VXString> extensionsToKeep) {
    for (const VXString& keep : namesToKeep) {
        if (keep.EqualsNoCase(name)) return true;
    }
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    std::u16string_view extension = name.substr(dot + 1);
    for (const VXString& keep : extensionsToKeep) {
        std::u16string_view wanted = keep.View();
        if (!wanted.empty() && wanted.front() == u'.') wanted.remove_prefix(1);
        if (VXString(wanted).EqualsNoCase(extension)) return true;
    }
    return false;
}

}  // namespace

VXString VXResolvedPath(const VXString& path) {
    if (path.IsEmpty()) return VXString();
    ScopedFile handle = OpenEntry(path, FILE_READ_ATTRIBUTES, true);
    return handle ? ResolvedOfHandle(handle.get()) : VXString();
}

VXDeleteResult VXDeleteVerifiedEntry(const VXString& path, const VXString& expectedFinal, bool isFolder,
                                     uint32_t flags) {
    ScopedFile handle = OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Result(VXDeleteStatus::kMissing);
        if (isFolder || !IsInUseError(error) || !(flags & kVXScheduleWhenInUse)) {
            return Result(VXDeleteStatus::kFailed, error, path);
        }
        // In use: judged through a handle that needs no delete access, then left to the next start.
        ScopedFile look = OpenEntry(path, FILE_READ_ATTRIBUTES);
        if (!look) return Result(VXDeleteStatus::kFailed, error, path);
        DWORD attributes = 0;
        VXDeleteResult verdict = Verify(look.get(), path, expectedFinal, false, &attributes);
        if (verdict.status != VXDeleteStatus::kAllowed) return verdict;
        if (::MoveFileExW(VXLongPath(path).wc_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            return Result(VXDeleteStatus::kScheduled);
        }
        return Result(VXDeleteStatus::kFailed, ::GetLastError(), path);
    }
    DWORD attributes = 0;
    VXDeleteResult verdict = Verify(handle.get(), path, expectedFinal, isFolder, &attributes);
    if (verdict.status != VXDeleteStatus::kAllowed) return verdict;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetAttributesByHandle(handle.get(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        return Result(VXDeleteStatus::kDeleted);
    }
    const DWORD error = ::GetLastError();
    if (readOnly) SetAttributesByHandle(handle.get(), attributes);  // it stays: so does its protection
    if (!isFolder && (flags & kVXScheduleWhenInUse) && IsInUseError(error)) {
        // A running program: its file cannot be deleted now; the path was checked through this handle.
        if (::MoveFileExW(VXLongPath(path).wc_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            return Result(VXDeleteStatus::kScheduled);
        }
    }
    return Result(VXDeleteStatus::kFailed, error, path);
}

VXDeleteResult VXCheckBelowRoot(const VXString& root, const VXString& path, uint32_t flags) {
    Plan plan;
    VXDeleteResult prepared = Prepare(root, path, flags, plan);
    if (prepared.status != VXDeleteStatus::kAllowed) return prepared;
    ScopedFile look = OpenEntry(plan.target, FILE_READ_ATTRIBUTES);
    if (!look) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Result(VXDeleteStatus::kMissing);
        return Result(VXDeleteStatus::kFailed, error, plan.target);
    }
    DWORD attributes = 0;
    return Verify(look.get(), plan.target, plan.expectedFinal, plan.isFolder, &attributes);
}

VXDeleteResult VXDeleteFileBelowRoot(const VXString& root, const VXString& path, uint32_t flags) {
    Plan plan;
    VXDeleteResult prepared = Prepare(root, path, flags, plan);
    if (prepared.status != VXDeleteStatus::kAllowed) return prepared;
    if (plan.isFolder) return Result(VXDeleteStatus::kWrongKind);
    return VXDeleteVerifiedEntry(plan.target, plan.expectedFinal, false, flags);
}

VXDeleteResult VXDeleteResolvedTree(const VXString& folder, const VXString& resolved,
                                    std::span<const VXString> namesToKeep,
                                    std::span<const VXString> extensionsToKeep) {
    struct Level {
        VXString path;
        VXString resolved;
    };
    // Breadth-first without recursion: a tree as deep as the longest path must not exhaust the stack.
    std::vector<Level> folders{{WithoutTrailingSeparators(folder), resolved}};
    bool left = false;
    bool keptSomething = false;
    unsigned long firstError = 0;
    auto note = [&](const VXDeleteResult& result) {
        if (result.Gone()) return;
        left = true;
        if (firstError == 0) firstError = result.error;
    };
    for (size_t index = 0; index < folders.size(); ++index) {
        WIN32_FIND_DATAW entry;
        const VXString pattern = VXLongPath(folders[index].path + u"\\*");
        ScopedFind search(::FindFirstFileExW(pattern.wc_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
        if (!search) {
            if (::GetLastError() != ERROR_FILE_NOT_FOUND) note(Result(VXDeleteStatus::kFailed, ::GetLastError()));
            continue;
        }
        do {
            if (IsDotEntry(entry.cFileName)) continue;
            const VXString name(entry.cFileName);
            const VXString child = folders[index].path + u"\\" + name;
            const VXString childResolved = folders[index].resolved + u"\\" + name;
            const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                note(RemoveLinkEntry(child));  // never descend: what it points to is not ours
            } else if (isFolder) {
                ScopedFile look = OpenEntry(child, FILE_READ_ATTRIBUTES);
                DWORD attributes = 0;
                VXDeleteResult verdict = look ? Verify(look.get(), child, childResolved, true, &attributes)
                                              : Result(VXDeleteStatus::kFailed, ::GetLastError(), child);
                if (verdict.status == VXDeleteStatus::kAllowed) {
                    folders.push_back({child, childResolved});
                } else {
                    note(verdict);
                }
            } else if (index == 0 && Spared(name.View(), namesToKeep, extensionsToKeep)) {
                keptSomething = true;
            } else {
                note(VXDeleteVerifiedEntry(child, childResolved, false, 0));
            }
        } while (::FindNextFileW(search.get(), &entry));
    }
    // Children were found after their parents: remove in reverse, deepest first. A folder that still
    // holds something refuses quietly.
    for (size_t index = folders.size(); index-- > 0;) {
        if (index == 0 && keptSomething) {
            left = true;
            break;
        }
        VXDeleteResult removed = VXDeleteVerifiedEntry(folders[index].path, folders[index].resolved, true, 0);
        if (!removed.Gone() && removed.error != ERROR_DIR_NOT_EMPTY) note(removed);
        if (!removed.Gone()) left = true;
    }
    return Result(left ? VXDeleteStatus::kPartly : VXDeleteStatus::kDeleted, firstError);
}

VXDeleteResult VXDeleteTreeBelowRoot(const VXString& root, const VXString& folder, uint32_t flags,
                                     std::span<const VXString> namesToKeep,
                                     std::span<const VXString> extensionsToKeep) {
    Plan plan;
    VXDeleteResult prepared = Prepare(root, folder, flags, plan);
    if (prepared.status != VXDeleteStatus::kAllowed) return prepared;
    if (!plan.isFolder) return Result(VXDeleteStatus::kWrongKind);
    if (VXFileSystem::IsProtectedFolder(plan.target)) {
        VXLog(kSource, (VXString(u"Not deleted: a vital folder, or one that holds one: ") + plan.target).View(),
              kVXLogError);
        return Result(VXDeleteStatus::kRefusedProtected);
    }
    ScopedFile look = OpenEntry(plan.target, FILE_READ_ATTRIBUTES);
    if (!look) return Result(VXDeleteStatus::kFailed, ::GetLastError(), plan.target);
    DWORD attributes = 0;
    VXDeleteResult verdict = Verify(look.get(), plan.target, plan.expectedFinal, true, &attributes);
    if (verdict.status != VXDeleteStatus::kAllowed) return verdict;
    look.reset();
    return VXDeleteResolvedTree(plan.target, plan.expectedFinal, namesToKeep, extensionsToKeep);
}

VXString VXDeleteResultText(const VXDeleteResult& result) {
    switch (result.status) {
        case VXDeleteStatus::kDeleted:
            return u"deleted";
        case VXDeleteStatus::kScheduled:
            return u"in use, deleted at the next Windows start";
        case VXDeleteStatus::kMissing:
            return u"not there";
        case VXDeleteStatus::kAllowed:
            return u"may be deleted";
        case VXDeleteStatus::kRefusedLink:
            return VXString(u"refused: a link at ") + result.where;
        case VXDeleteStatus::kRefusedOutside:
            return u"refused: not inside the folder it belongs to";
        case VXDeleteStatus::kRefusedProtected:
            return u"refused: a vital folder";
        case VXDeleteStatus::kWrongKind:
            return u"not deleted: not the kind of entry expected";
        case VXDeleteStatus::kPartly:
            return VXString::Formatted(u"partly deleted (error %d)", static_cast<int>(result.error));
        case VXDeleteStatus::kFailed:
        default:
            return VXString::Formatted(u"failed (error %d)", static_cast<int>(result.error));
    }
}
