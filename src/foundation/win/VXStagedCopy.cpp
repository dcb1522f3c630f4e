/*
 * Copies a file without leaving a partial file under the target's name, and removes the temporary
 * files an interrupted copy leaves behind. VXStageCopyBeside opens the source, claims an unused
 * temporary name beside the target with create-new, streams the data in 1 MiB chunks and carries
 * over the last-write time. On a failed read or write it deletes the partial file.
 * VXCopyFileIntoPlace renames the staged file over the target with MoveFileExW and deletes it
 * again if the rename fails. VXRemoveStagedCopies walks a folder tree breadth-first, skips reparse
 * points and deletes only files whose names match the temporary pattern.
 */
#include "foundation/win/VXStagedCopy.h"

#include <windows.h>

#include <random>
#include <vector>

#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXFile.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr char16_t kSource[] = u"VXStagedCopy";
constexpr std::u16string_view kMarker = u"~vxcopy";
constexpr std::u16string_view kSuffix = u".tmp";
// Width of the random tag in the name; VXIsStagedCopyName requires exactly this many hex digits.
constexpr int kHexDigits = 8;
constexpr uint32_t kChunk = 1u << 20;
// Collisions tolerated before the copy gives up with ERROR_FILE_EXISTS.
constexpr int kNameAttempts = 64;

uint32_t RandomTag() {
    // One generator per thread, so concurrent copies need no lock; the seed mixes the random
    // device with the thread id and tick count.
    static thread_local std::mt19937 generator{std::random_device{}() ^ ::GetCurrentThreadId() ^
                                               static_cast<uint32_t>(::GetTickCount64())};
    return generator();
}

bool IsHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

void SetError(unsigned long* error, DWORD value) {
    // A zero code becomes ERROR_GEN_FAILURE, so a failed call never reports 0, which callers would
    // read as no error.
    if (error) *error = value ? value : ERROR_GEN_FAILURE;
}

void RemoveStaged(const VXString& staged) {
    const VXString raw = VXLongPath(staged);
    ::SetFileAttributesW(raw.wc_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::DeleteFileW(raw.wc_str())) {
        VXLog(kSource, VXString::Formatted(u"Cannot remove the partial copy %s (error %d)", staged,
                                           static_cast<int>(::GetLastError()))
                           .View(),
              kVXLogWarning);
    }
}

}  // namespace

bool VXIsStagedCopyName(std::u16string_view name) {
    // 7 + 8 + 4 = 19 characters; the name must be longer, so a bare "~vxcopy0123abcd.tmp" with no
    // target name before it is rejected.
    const size_t tail = kMarker.size() + kHexDigits + kSuffix.size();
    if (name.size() <= tail) return false;
    std::u16string_view end = name.substr(name.size() - tail);
    if (!VXString(end.substr(0, kMarker.size())).EqualsNoCase(kMarker)) return false;
    for (size_t i = 0; i < static_cast<size_t>(kHexDigits); ++i) {
        if (!IsHexDigit(end[kMarker.size() + i])) return false;
    }
    return VXString(end.substr(kMarker.size() + kHexDigits)).EqualsNoCase(kSuffix);
}

bool VXStageCopyBeside(const VXString& source, const VXString& target, VXString* staged, unsigned long* error) {
    if (error) *error = 0;
    if (staged) staged->Empty();
    if (source.IsEmpty() || target.IsEmpty()) {
        SetError(error, ERROR_INVALID_NAME);
        return false;
    }
    VXFile in;
    if (!in.Open(source, VXFile::kAccessRead, VXFile::kShareRead | VXFile::kShareDelete, VXFile::kOpenExisting,
                 VXFile::kSequentialScan)) {
        SetError(error, in.GetLastErrorCode());
        return false;
    }
    FILETIME lastWrite{};
    // When the time cannot be read, haveTime stays false and the copy keeps its own write time.
    const bool haveTime = ::GetFileTime(in.Handle(), nullptr, nullptr, &lastWrite) != FALSE;

    // Claim a fresh name: never open (and so never truncate) a file someone else left there.
    VXFile out;
    VXString temporary;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary = target + kMarker + VXString::FromInt(RandomTag(), 16, kHexDigits) + kSuffix;
        if (out.Open(temporary, VXFile::kAccessWrite, VXFile::kShareRead, VXFile::kCreateNew, VXFile::kSequentialScan)) {
            break;
        }
        const DWORD code = out.GetLastErrorCode();
        // Only a name collision retries with a new tag; any other error, such as a missing folder
        // or denied access, ends the copy at once.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            SetError(error, code);
            return false;
        }
    }
    if (!out.IsOpen()) {
        SetError(error, ERROR_FILE_EXISTS);
        return false;
    }

    std::vector<uint8_t> buffer(static_cast<size_t>(kChunk));
    DWORD failure = 0;
    for (;;) {
        uint32_t got = 0;
        if (!in.Read(buffer.data(), kChunk, &got)) {
            failure = in.GetLastErrorCode();
            break;
        }
        // A successful read of zero bytes is the end of the source.
        if (got == 0) break;
        if (!out.Write(buffer.data(), got)) {
            failure = out.GetLastErrorCode();
            break;
        }
    }
    if (failure == 0 && haveTime && !::SetFileTime(out.Handle(), nullptr, nullptr, &lastWrite)) {
        // The data is complete; a missing time stamp is not worth failing the copy.
        VXLog(kSource, VXString::Formatted(u"Cannot set the time of %s (error %d)", temporary,
                                           static_cast<int>(::GetLastError()))
                           .View(),
              kVXLogWarning);
    }
    // Both handles are closed before RemoveStaged or the rename, so no handle of this call stays
    // open on the staged file.
    out.Close();
    in.Close();
    if (failure != 0) {
        RemoveStaged(temporary);
        VXLog(kSource, VXString::Formatted(u"Copy of %s to %s failed (error %d); the partial copy is removed", source,
                                           target, static_cast<int>(failure))
                           .View(),
              kVXLogError);
        SetError(error, failure);
        return false;
    }
    // Without an out-parameter the complete copy is made and then discarded.
    if (staged) {
        *staged = temporary;
    } else {
        RemoveStaged(temporary);
    }
    return true;
}

bool VXCopyFileIntoPlace(const VXString& source, const VXString& target, bool replaceExisting, unsigned long* error) {
    VXString staged;
    if (!VXStageCopyBeside(source, target, &staged, error)) return false;
    // MOVEFILE_REPLACE_EXISTING only when asked: without it an existing target (even one created while
    // the copy ran) is never overwritten.
    const DWORD flags = replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0;
    if (::MoveFileExW(VXLongPath(staged).wc_str(), VXLongPath(target).wc_str(), flags)) return true;
    const DWORD code = ::GetLastError();
    RemoveStaged(staged);
    // Folds ERROR_ALREADY_EXISTS into ERROR_FILE_EXISTS, the one code the header promises for an
    // existing target; SetLastError restores the rename's code, which RemoveStaged may have
    // overwritten.
    SetError(error, code == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : code);
    ::SetLastError(code);
    return false;
}

int VXRemoveStagedCopies(const VXString& folder, bool recurse) {
    if (folder.IsEmpty()) return 0;
    // Normalised without a trailing backslash, so appending "\\" plus a name gives exactly one
    // separator.
    const VXString top = VXWithoutTrailingBackslash(VXFullPath(folder).View());
    const DWORD attributes = ::GetFileAttributesW(VXLongPath(top).wc_str());
    // A missing path, a plain file or a linked folder removes nothing.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return 0;
    }
    const VXString resolved = VXResolvedPath(top);
    if (resolved.IsEmpty()) return 0;
    struct Level {
        VXString path;
        VXString resolved;
    };
    // Work list of folders still to scan. It is indexed rather than iterated because push_back may
    // reallocate. Each entry keeps the walked path and its resolved form, which is extended name
    // by name.
    std::vector<Level> folders{{top, resolved}};
    int removed = 0;
    for (size_t index = 0; index < folders.size(); ++index) {
        WIN32_FIND_DATAW entry;
        const VXString pattern = VXLongPath(folders[index].path + u"\\*");
        ScopedFind search(::FindFirstFileExW(pattern.wc_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
        // A folder that cannot be listed is skipped; the others are still scanned.
        if (!search) continue;
        do {
            const VXString name(entry.cFileName);
            if (name.View() == u"." || name.View() == u"..") continue;
            // Reparse points are skipped whether they are files or folders, so the walk never
            // follows a link.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            const VXString child = folders[index].path + u"\\" + name;
            const VXString childResolved = folders[index].resolved + u"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Entered only when it resolves where it stands (no link Windows does not report).
                if (recurse && VXResolvedPath(child).EqualsNoCase(childResolved.View())) {
                    folders.push_back({child, childResolved});
                }
                continue;
            }
            if (!VXIsStagedCopyName(name.View())) continue;
            // The delete checks the entry against its expected resolved path. Only kDeleted
            // counts, so a file still open elsewhere stays and is not counted.
            const VXDeleteResult result = VXDeleteVerifiedEntry(child, childResolved, false);
            if (result.status == VXDeleteStatus::kDeleted) {
                ++removed;
                VXLog(kSource, (VXString(u"Removed the partial copy of an interrupted run: ") + child).View());
            }
        } while (::FindNextFileW(search.get(), &entry));
    }
    return removed;
}
