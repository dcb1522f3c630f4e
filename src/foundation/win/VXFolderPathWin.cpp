#include "foundation/win/VXFolderPathWin.h"

#include <windows.h>

#include "foundation/win/VXLongPath.h"
#include "foundation/win/WinText.h"

namespace {

bool IsExistingFolder(const VXString& folder) {
    const DWORD attributes = ::GetFileAttributesW(VXLongPath(folder).wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The long form of an existing folder; empty when Windows cannot give it.
VXString LongForm(const VXString& folder) {
    // Only folders beyond MAX_PATH get the raw form (GetLongPathNameW keeps the prefix it was given):
    // Wine resolves short names only in plain paths.
    const VXString raw = VXLongPath(folder);
    DWORD needed = ::GetLongPathNameW(raw.wc_str(), nullptr, 0);
    for (int attempt = 0; attempt < 3 && needed > 0; ++attempt) {
        VXString result;
        wchar_t* buffer = result.GetBufferW(static_cast<int>(needed));
        const DWORD written = ::GetLongPathNameW(raw.wc_str(), buffer, needed);
        if (written > 0 && written < needed) {
            result.ReleaseBuffer(static_cast<int>(written));
            return result;
        }
        result.ReleaseBuffer(0);
        needed = written;  // the folder was renamed meanwhile: ask again with the new size
    }
    return VXString();
}

}  // namespace

VXString VXFirstLinkInFolderPath(const VXString& folder) {
    const int root = static_cast<int>(VXFolderRootLength(folder.View()));
    if (root == 0) return VXString();
    for (int end = root; end < folder.Length();) {
        while (end < folder.Length() && folder[end] != u'\\') ++end;
        if (end >= folder.Length()) break;
        // Asked without its trailing backslash: with one, the link is followed and its target answers.
        const DWORD attributes = ::GetFileAttributesW(VXLongPath(folder.Left(end)).wc_str());
        ++end;
        if (attributes == INVALID_FILE_ATTRIBUTES) break;  // nothing deeper exists
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return folder.Left(end);
    }
    return VXString();
}

VXFolderPath VXResolveFolderPath(std::u16string_view text) {
    VXFolderPath path = VXNormalizeFolderPath(text);
    if (!path.Ok()) return path;
    // The lexical form is already full; Windows' own full form catches what only Windows knows.
    const VXFolderPath full = VXNormalizeFolderPath(VXFullPath(path.folder).View());
    if (!full.Ok()) return full;
    path = full;

    // The deepest existing folder of the path, from the folder itself up to (not including) the root.
    const VXString& folder = path.folder;
    const int root = static_cast<int>(VXFolderRootLength(folder.View()));
    int end = folder.Length();  // the candidate is folder[0, end), ending in a backslash
    while (end > root) {
        const VXString candidate = folder.Left(end);
        if (IsExistingFolder(candidate)) {
            const VXString longForm = LongForm(candidate);
            if (longForm.IsEmpty()) break;
            const VXFolderPath resolved = VXNormalizeFolderPath((longForm + u"\\" + folder.Mid(end)).View());
            if (resolved.Ok()) path = resolved;
            break;
        }
        // Up one level: to the backslash before the last component.
        --end;
        while (end > root && folder[end - 1] != u'\\') --end;
    }
    return path;
}
