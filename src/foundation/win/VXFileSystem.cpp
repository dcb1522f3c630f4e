#include "foundation/win/VXFileSystem.h"

#include <windows.h>
#include <shlobj.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/win/VXSupportModules.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXFile.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXMoveCopyDirectory.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/WinText.h"

namespace {

constexpr char16_t kReplaceSource[] = u"VXFileSystem::SafeReplaceFile";
constexpr char16_t kDeleteTreeSource[] = u"VXFileSystem::DeleteFolderTree";
constexpr int kCopyChunk = 16384;
// Plain numbered variants tried before random numbers take over (a crowded folder, or someone
// pre-creating the predictable names).
constexpr int kSequentialAttempts = 100;
constexpr int kRandomAttempts = 1000;

VXFileSystem::TemporaryFolderSource g_temporaryFolderSource = nullptr;

DWORD Attributes(const VXString& path) { return ::GetFileAttributesW(VXLongPath(path).wc_str()); }

bool IsNameTaken(DWORD error, const VXString& candidate) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    // Creating a file over an existing folder (or a file pending deletion) reports access denied.
    return error == ERROR_ACCESS_DENIED && Attributes(candidate) != INVALID_FILE_ATTRIBUTES;
}

uint32_t RandomNumber() {
    static thread_local std::mt19937 generator{std::random_device{}() ^ ::GetCurrentThreadId() ^
                                               static_cast<uint32_t>(::GetTickCount64())};
    return std::uniform_int_distribution<uint32_t>(100000u, 999999999u)(generator);
}

// Creates the first free variant of |path| with CREATE_NEW, so testing and taking the name are one
// step. |flags| are extra CreateFileW flags; the open handle is handed to |keep| when given, else closed.
bool ClaimUniqueFile(VXString& path, DWORD flags, ScopedFile* keep) {
    if (path.IsEmpty()) return false;
    VXString candidate = path;
    for (int attempt = 0; attempt < kSequentialAttempts + kRandomAttempts; ++attempt) {
        if (attempt >= kSequentialAttempts) candidate = VXNumberedName(path.View(), RandomNumber());
        DWORD access = GENERIC_WRITE | ((flags & FILE_FLAG_DELETE_ON_CLOSE) ? DELETE : 0);
        ScopedFile file(::CreateFileW(VXLongPath(candidate).wc_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
        if (file) {
            if (keep) *keep = std::move(file);
            path = candidate;
            return true;
        }
        DWORD error = ::GetLastError();
        if (!IsNameTaken(error, candidate)) return false;
        candidate = VXNextUniqueName(candidate.View());
    }
    return false;
}

// Deletes a file even when it is read-only (an installer removing its own leftovers means it).
bool DeleteFileForce(const VXString& path) {
    VXString raw = VXLongPath(path);
    ::SetFileAttributesW(raw.wc_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(raw.wc_str()) != FALSE;
}

// Removes a junction or symbolic link itself. Attributes are left alone: setting them would act on
// what the link points to.
void RemoveLink(const VXString& path, bool isFolder) {
    VXString raw = VXLongPath(path);
    if (isFolder) {
        ::RemoveDirectoryW(raw.wc_str());
    } else {
        ::DeleteFileW(raw.wc_str());
    }
}

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// A search over one folder's entries (FindFirstFileExW with the basic information level: no short
// names to fetch).
ScopedFind FindEntries(const VXString& folderWithoutBackslash, WIN32_FIND_DATAW* data) {
    VXString pattern = VXLongPath(folderWithoutBackslash + u"\\*");
    return ScopedFind(::FindFirstFileExW(pattern.wc_str(), FindExInfoBasic, data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH));
}

VXString LogLine(std::u16string_view message, const VXString& path, DWORD error) {
    return VXString::Formatted(u"%s: %s (error %u)", VXString(message), path, static_cast<unsigned long>(error));
}

// ---- protected folders ----------------------------------------------------------------------------

// Absolute, long-name, backslash-terminated, without the raw prefix: the form in which two names of
// one folder compare equal (apart from letter case).
VXString ComparableFolder(const VXString& path) {
    VXString full = VXFullPath(path);
    VXString raw = VXLongPath(VXWithTrailingBackslash(full.View()));
    // Expand 8.3 aliases ("C:\PROGRA~1") when the folder exists.
    DWORD needed = ::GetLongPathNameW(raw.wc_str(), nullptr, 0);
    if (needed > 0) {
        VXString expanded;
        DWORD written = ::GetLongPathNameW(raw.wc_str(), expanded.GetBufferW(static_cast<int>(needed)), needed);
        expanded.ReleaseBuffer(written > 0 && written < needed ? static_cast<int>(written) : 0);
        if (!expanded.IsEmpty()) full = expanded;
    }
    if (full.StartsWith(u"\\\\?\\UNC\\", true)) {
        full = u"\\\\" + full.Mid(8);
    } else if (full.StartsWith(u"\\\\?\\")) {
        full = full.Mid(4);
    }
    return VXWithTrailingBackslash(full.View());
}

// True for "X:\", "\\server\share\", "\\?\Volume{...}\" and the like: folders with no parent.
bool IsRootFolder(const VXString& comparable) {
    std::u16string_view text = comparable.View();
    if (text.size() == 3 && text[1] == u':') return true;
    if (text.starts_with(u"\\\\")) {
        // \\server\share\ has exactly four backslashes.
        int count = 0;
        for (char16_t ch : text) count += ch == u'\\';
        return count <= 4;
    }
    return text.size() <= 3;
}

void AddFolder(std::vector<VXString>& list, const wchar_t* path) {
    if (path && path[0]) list.push_back(ComparableFolder(VXString(path)));
}

std::vector<VXString> ProtectedFolders() {
    std::vector<VXString> list;
    wchar_t buffer[MAX_PATH + 1];
    if (UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) AddFolder(list, buffer);
    if (UINT n = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) AddFolder(list, buffer);
    if (UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) AddFolder(list, buffer);
    if (UINT n = ::GetSystemWow64DirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) AddFolder(list, buffer);
    // Folders whose loss would wreck the machine or the user's data even though Windows survives.
    static const int kShellFolders[] = {
        CSIDL_PROGRAM_FILES,  CSIDL_PROGRAM_FILESX86,     CSIDL_PROGRAM_FILES_COMMON, CSIDL_COMMON_APPDATA,
        CSIDL_PROFILE,        CSIDL_APPDATA,              CSIDL_LOCAL_APPDATA,        CSIDL_PERSONAL,
        CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PROGRAMS,        CSIDL_COMMON_PROGRAMS,
        CSIDL_STARTMENU,      CSIDL_COMMON_STARTMENU,     CSIDL_FONTS,
    };
    for (int csidl : kShellFolders) {
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
            AddFolder(list, buffer);
        }
    }
    return list;
}

// A folder whose deletion would take a root, a Windows folder or another vital folder with it.
bool FindProtectedReason(const VXString& folder, VXString* reason) {
    VXString candidate = ComparableFolder(folder);
    if (IsRootFolder(candidate)) {
        *reason = u"root folder";
        return true;
    }
    for (const VXString& vital : ProtectedFolders()) {
        // Equal, or an ancestor of the vital folder.
        if (vital.StartsWith(candidate.View(), true)) {
            *reason = vital;
            return true;
        }
    }
    return false;
}

bool SameFileName(const VXString& a, const VXString& b) {
    return ComparableFolder(a).EqualsNoCase(ComparableFolder(b).View());
}

void DeleteReplacementFiles(const VXString& original, const VXString& staged) {
    if (!staged.IsEmpty()) DeleteFileForce(staged);
    if (!original.IsEmpty() && Attributes(original) != INVALID_FILE_ATTRIBUTES) DeleteFileForce(original);
}

// Pushes the replacement's data to the disk before it takes the target's name, so that a crash right
// after the rename cannot leave an empty or partial file under that name.
void FlushToDisk(const VXString& path) {
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !::FlushFileBuffers(file.get())) {
        VXLog(kReplaceSource, LogLine(u"Could not flush new file", path, ::GetLastError()).View(),
                   kVXLogWarning);
    }
}

bool Rename(const VXString& from, const VXString& to, DWORD flags) {
    return ::MoveFileExW(VXLongPath(from).wc_str(), VXLongPath(to).wc_str(), flags) != FALSE;
}

// Copies |replacement| (on another volume) to a staged name next to |target|, so that the final step
// can be a rename within one folder; a copy cut short leaves nothing (or, if the process dies, a name
// of the staged pattern the next install removes).
bool StageNextToTarget(const VXString& target, const VXString& replacement, VXString* staged) {
    unsigned long error = 0;
    if (!VXStageCopyBeside(replacement, target, staged, &error)) {
        VXLog(kReplaceSource, LogLine(u"Error copying new file next to original", target, error).View(), kVXLogError);
        return false;
    }
    FlushToDisk(*staged);
    return true;
}

// The target is in use by a handle that allows deletion: rename it aside, move the replacement in, and
// put the original back if that fails.
bool ReplaceThroughBackup(const VXString& target, const VXString& replacement) {
    VXString backup = target;
    bool renamed = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < kSequentialAttempts + kRandomAttempts && !renamed; ++attempt) {
        backup = attempt < kSequentialAttempts ? VXNextUniqueName(backup.View())
                                                : VXNumberedName(target.View(), RandomNumber());
        renamed = Rename(target, backup, 0);  // no replace flag: never overwrite someone's file
        error = renamed ? 0 : ::GetLastError();
        if (!renamed && error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    if (!renamed) {
        VXLog(kReplaceSource, LogLine(u"Error renaming original file", target, error).View(), kVXLogError);
        return false;
    }
    if (!Rename(replacement, target, MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        if (!Rename(backup, target, MOVEFILE_WRITE_THROUGH)) {
            // The original stays under the backup name; never delete it.
            VXLog(kReplaceSource,
                       LogLine(u"Error restoring original file, it is kept as", backup, ::GetLastError()).View(),
                       kVXLogError);
        }
        VXLog(kReplaceSource, LogLine(u"Error moving new file into place of original name", target, error).View(),
                   kVXLogError);
        return false;
    }
    if (!DeleteFileForce(backup)) {
        // Still open somewhere without delete sharing after all: let Windows remove it at the next start.
        ::MoveFileExW(VXLongPath(backup).wc_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    return true;
}

}  // namespace

void VXFileSystem::SetTemporaryFolderSource(TemporaryFolderSource source) { g_temporaryFolderSource = source; }

bool VXFileSystem::SafeReplaceFile(const VXString& target, const VXString& replacement) {
    if (replacement.IsEmpty()) return false;
    DWORD replacementAttributes = Attributes(replacement);
    if (replacementAttributes == INVALID_FILE_ATTRIBUTES || (replacementAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        VXLog(kReplaceSource, LogLine(u"New file not found", replacement, ::GetLastError()).View(),
                   kVXLogError);
        return false;
    }
    if (target.IsEmpty()) {
        DeleteReplacementFiles(replacement, VXString());
        return false;
    }
    // Replacing a file by itself: it already stands there, and deleting "the replacement" would lose it.
    if (SameFileName(target, replacement)) return true;

    DWORD targetAttributes = Attributes(target);
    bool targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists && (targetAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        VXLog(kReplaceSource,
                   LogLine((targetAttributes & FILE_ATTRIBUTE_DIRECTORY) ? u"Target is a folder" : u"Target is read-only",
                           target, ERROR_ACCESS_DENIED)
                       .View(),
                   kVXLogError);
        DeleteReplacementFiles(replacement, VXString());
        return false;
    }

    FlushToDisk(replacement);
    VXString source = replacement;
    VXString staged;
    // One rename over the target: at every moment the name holds either the old or the new file.
    bool done = Rename(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    DWORD error = done ? 0 : ::GetLastError();
    if (!done && error == ERROR_NOT_SAME_DEVICE) {
        if (!StageNextToTarget(target, replacement, &staged)) {
            DeleteReplacementFiles(replacement, staged);
            return false;
        }
        source = staged;
        done = Rename(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error = done ? 0 : ::GetLastError();
    }
    if (!done && targetExists && Attributes(target) != INVALID_FILE_ATTRIBUTES) {
        // Windows refuses to rename over a file that is open, even when its opener allows deletion.
        done = ReplaceThroughBackup(target, source);
    } else if (!done) {
        VXLog(kReplaceSource, LogLine(u"Error moving new file into place of original name", target, error).View(),
                   kVXLogError);
    }
    if (!done) {
        DeleteReplacementFiles(replacement, staged);
        return false;
    }
    if (!staged.IsEmpty()) DeleteFileForce(replacement);  // the copy stands in its place
    return true;
}

bool VXFileSystem::SaveThroughTemporaryFile(const VXString& target, IVXDataSource& source,
                                            const std::atomic<bool>* cancel) {
    VXString finalTarget = target.IsEmpty() ? source.SourceName() : target;
    if (finalTarget.IsEmpty()) return false;
    VXString temporary = finalTarget + u".tmp";
    if (!ClaimUniqueFile(temporary, 0, nullptr)) {
        VXLog(u"VXFileSystem::SaveThroughTemporaryFile",
                   LogLine(u"Cannot create temporary file", temporary, ::GetLastError()).View(), kVXLogError);
        return false;
    }
    bool complete = false;
    {
        VXFile file;
        if (file.Open(temporary, VXFile::kAccessWrite, VXFile::kShareRead, VXFile::kTruncateExisting,
                      VXFile::kSequentialScan)) {
            std::vector<uint8_t> buffer(kCopyChunk);
            for (;;) {
                if (cancel && cancel->load()) break;
                int32_t got = source.ReadChunk(buffer.data(), kCopyChunk);
                if (got < 0) break;
                if (got == 0) {
                    complete = file.Flush();
                    break;
                }
                if (!file.Write(buffer.data(), static_cast<uint32_t>(got))) {
                    VXLog(u"VXFileSystem::SaveThroughTemporaryFile",
                               LogLine(u"Error writing temporary file", temporary, file.GetLastErrorCode()).View(),
                               kVXLogError);
                    break;
                }
            }
        }
    }  // closed before it is renamed
    if (!complete) {
        DeleteFileForce(temporary);
        return false;
    }
    return SafeReplaceFile(finalTarget, temporary);
}

bool VXFileSystem::SaveTextFile(const VXString& text, const VXString& path, int encoding) {
    VXString cleaned = path;
    CleanPath(cleaned);
    if (cleaned.IsEmpty()) return false;
    std::string bytes;
    switch (encoding) {
        case kEncodingAnsi: {
            if (text.Length() > 0) {
                int needed = ::WideCharToMultiByte(CP_ACP, 0, text.wc_str(), text.Length(), nullptr, 0, nullptr, nullptr);
                if (needed <= 0) return false;
                bytes.resize(static_cast<size_t>(needed));
                ::WideCharToMultiByte(CP_ACP, 0, text.wc_str(), text.Length(), bytes.data(), needed, nullptr, nullptr);
            }
            break;
        }
        case kEncodingUtf8:
            bytes = text.ToUtf8();
            break;
        case kEncodingUtf16: {
            bytes.reserve(2 + static_cast<size_t>(text.Length()) * 2);
            bytes += '\xFF';
            bytes += '\xFE';
            for (char16_t ch : text.View()) {
                bytes += static_cast<char>(ch & 0xFF);
                bytes += static_cast<char>(ch >> 8);
            }
            break;
        }
        default:
            return false;  // writing nothing over a file would lose it for a caller's typo
    }
    VXString folder(VXFolderOf(cleaned.View()));
    if (!folder.IsEmpty()) CreateFolderTree(folder, false);
    VXMemoryDataSource data(bytes.data(), bytes.size(), cleaned);
    return SaveThroughTemporaryFile(cleaned, data, nullptr);
}

bool VXFileSystem::DirectoryWriteTest(const VXString& folder) {
    if (folder.IsEmpty()) return false;
    VXString withBackslash = VXWithTrailingBackslash(folder.View());
    DWORD attributes = Attributes(withBackslash);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    {
        ScopedFile handle(::CreateFileW(VXLongPath(withBackslash).wc_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (handle) return true;
    }
    VXString probe = VXString::Formatted(u"%sDirectory Write Test (%d).tmp", withBackslash,
                                         static_cast<unsigned long>(::GetCurrentThreadId()));
    // Delete-on-close: the probe goes when the handle does, even if this process dies first.
    ScopedFile handle;
    return ClaimUniqueFile(probe, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, &handle);
}

bool VXFileSystem::CreateFolderTree(const VXString& folder, bool testWrite) {
    if (folder.IsEmpty()) return false;
    VXString full = VXWithTrailingBackslash(VXFullPath(folder).View());
    std::u16string_view text = full.View();
    // Skip the part that cannot be created: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\".
    size_t start = 0;
    if (text.starts_with(u"\\\\?\\UNC\\")) {
        start = 8;
        for (int skip = 0; skip < 2 && start < text.size(); ++skip) {
            size_t next = text.find(u'\\', start);
            start = next == std::u16string_view::npos ? text.size() : next + 1;
        }
    } else if (text.starts_with(u"\\\\?\\") || text.starts_with(u"\\\\.\\")) {
        size_t next = text.find(u'\\', 4);
        start = next == std::u16string_view::npos ? text.size() : next + 1;
    } else if (text.starts_with(u"\\\\")) {
        start = 2;
        for (int skip = 0; skip < 2 && start < text.size(); ++skip) {
            size_t next = text.find(u'\\', start);
            start = next == std::u16string_view::npos ? text.size() : next + 1;
        }
    } else if (text.size() >= 3 && text[1] == u':') {
        start = 3;
    }
    for (size_t end = text.find(u'\\', start); end != std::u16string_view::npos; end = text.find(u'\\', end + 1)) {
        VXString level(text.substr(0, end));
        VXString raw = VXLongPath(level);
        DWORD attributes = ::GetFileAttributesW(raw.wc_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;  // a file blocks the way
            continue;
        }
        if (!::CreateDirectoryW(raw.wc_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    if (!FolderExists(full)) return false;
    return !testWrite || DirectoryWriteTest(full);
}

bool VXFileSystem::DeleteFolderTree(const VXString& folder, std::span<const VXString> namesToKeep,
                                    std::span<const VXString> extensionsToKeep) {
    if (folder.IsEmpty()) return false;
    VXString reason;
    if (FindProtectedReason(folder, &reason)) {
        VXLog(kDeleteTreeSource,
                   VXString::Formatted(u"Refusing to delete %s: it is or contains %s", folder, reason).View(),
                   kVXLogError);
        return false;
    }
    VXString top = VXWithoutTrailingBackslash(VXFullPath(folder).View());
    DWORD topAttributes = Attributes(top);
    if (topAttributes == INVALID_FILE_ATTRIBUTES || !(topAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (topAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLink(top, true);
        return true;
    }

    // Every entry is deleted through a handle that is checked to resolve inside this folder: a link
    // that does not show itself as one (Wine reports a Unix link to a file as a plain file) is left,
    // never followed.
    const VXString resolved = VXResolvedPath(top);
    if (resolved.IsEmpty()) return true;
    VXDeleteResolvedTree(top, resolved, namesToKeep, extensionsToKeep);
    return true;
}

bool VXFileSystem::IsProtectedFolder(const VXString& folder) {
    VXString reason;
    return folder.IsEmpty() || FindProtectedReason(folder, &reason);
}

bool VXFileSystem::FolderIsEmpty(const VXString& folder, bool recurse, bool subfoldersCount, bool whenUnreadable) {
    if (folder.IsEmpty()) return whenUnreadable;
    std::vector<VXString> pending{VXWithoutTrailingBackslash(folder.View())};
    bool first = true;
    while (!pending.empty()) {
        VXString current = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW entry;
        ScopedFind search = FindEntries(current, &entry);
        if (!search && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            first = false;  // a readable folder without even "." entries (a drive root): empty
            continue;
        }
        if (!search) {
            // The folder itself, or a subfolder judged by the same rule.
            if (first || !whenUnreadable) return whenUnreadable;
            continue;
        }
        first = false;
        do {
            if (IsDotEntry(entry.cFileName)) continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (recurse) {
                    pending.push_back(current + u"\\" + VXString(entry.cFileName));
                } else if (subfoldersCount) {
                    return false;
                }
                continue;
            }
            if (!VXString(entry.cFileName).EqualsNoCase(u"Thumbs.db")) return false;
        } while (::FindNextFileW(search.get(), &entry));
    }
    return true;
}

bool VXFileSystem::RemoveFile(const VXString& path) {
    return !path.IsEmpty() && ::DeleteFileW(VXLongPath(path).wc_str()) != FALSE;
}

bool VXFileSystem::FileExists(const VXString& path) {
    if (path.IsEmpty()) return false;
    DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool VXFileSystem::FolderExists(const VXString& path) {
    if (path.IsEmpty()) return false;
    DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t VXFileSystem::FileSize(const VXString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.IsEmpty() || !::GetFileAttributesExW(VXLongPath(path).wc_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return -1;
    }
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void VXFileSystem::MakeUniqueName(VXString& path) {
    if (path.IsEmpty()) return;
    VXString candidate = path;
    for (int attempt = 0; Attributes(candidate) != INVALID_FILE_ATTRIBUTES; ++attempt) {
        if (attempt >= kSequentialAttempts + kRandomAttempts) return;  // leave the caller's name
        candidate = attempt < kSequentialAttempts ? VXNextUniqueName(candidate.View())
                                                   : VXNumberedName(path.View(), RandomNumber());
    }
    path = candidate;
}

bool VXFileSystem::CreateUniqueFile(VXString& path) { return ClaimUniqueFile(path, 0, nullptr); }

VXString VXFileSystem::RunningProgramPath() {
    VXString path;
    DWORD size = MAX_PATH;
    // A path can be up to 32,767 characters; eight doublings from MAX_PATH reach that.
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
        wchar_t* buffer = path.GetBufferW(static_cast<int>(size), false, false);
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
        if (length > 0 && length < size) {
            path.ReleaseBuffer(static_cast<int>(length));
            return path;
        }
        path.ReleaseBuffer(0);
        if (length == 0) break;
    }
    return path;
}

VXString VXFileSystem::TemporaryFolder() {
    if (g_temporaryFolderSource) {
        VXString folder = g_temporaryFolderSource();
        if (!folder.IsEmpty()) return VXWithTrailingBackslash(folder.View());
    }
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH + 1) return VXString();
    return VXWithTrailingBackslash(AsU16View(buffer, n));
}

VXString VXFileSystem::TemporaryName(const VXString& folder, const VXString& baseName, const VXString& extension,
                                     bool addThreadId) {
    VXString path = folder.IsEmpty() ? TemporaryFolder() : VXWithTrailingBackslash(folder.View());
    if (path.IsEmpty()) return VXString();
    path += baseName;
    if (addThreadId) path += VXString::Formatted(u" - %d", static_cast<unsigned long>(::GetCurrentThreadId()));
    if (!extension.IsEmpty()) {
        path += u'.';
        path += extension;
    }
    if (!CreateUniqueFile(path)) return VXString();
    return path;
}

bool VXFileSystem::FreeDiskSpace(const VXString& path, uint64_t* freeBytes, uint64_t* totalBytes,
                                 uint64_t* availableToCaller) {
    uint64_t free = 0, total = 0, available = 0;
    VXString query = path;
    if (query.Length() == 1) query += u':';
    bool found = false;
    while (!query.IsEmpty()) {
        query = VXWithTrailingBackslash(query.View());
        ULARGE_INTEGER a, t, f;
        if (::GetDiskFreeSpaceExW(query.wc_str(), &a, &t, &f)) {
            free = f.QuadPart;
            total = t.QuadPart;
            available = a.QuadPart;
            found = true;
            break;
        }
        // Up one level: strip the trailing backslashes and the last component.
        std::u16string_view text = query.View();
        while (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
        size_t slash = text.rfind(u'\\');
        if (slash == std::u16string_view::npos || slash < 2) break;
        query = VXString(text.substr(0, slash));
    }
    if (freeBytes) *freeBytes = free;
    if (totalBytes) *totalBytes = total;
    if (availableToCaller) *availableToCaller = available;
    return found;
}

bool VXFileSystem::MoveOrCopyFolderTree(const VXString& source, const VXString& destination, bool move,
                                        bool recurse) {
    VXMoveCopyDirectory mover(source, destination, move, recurse);
    return mover.Run();
}
