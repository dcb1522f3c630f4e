#include "foundation/win/VXMoveCopyDirectory.h"

#include <windows.h>

#include <algorithm>

#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXStagedCopy.h"

namespace {

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

}  // namespace

VXMoveCopyDirectory::VXMoveCopyDirectory(const VXString& sourceFolder, const VXString& destinationFolder,
                                         bool move, bool recurse)
    : move_(move) {
    BuildList(VXWithoutTrailingBackslash(sourceFolder.View()), VXWithoutTrailingBackslash(destinationFolder.View()),
              recurse);
}

VXMoveCopyDirectory::CItem& VXMoveCopyDirectory::Add(CItem::Kind kind, const VXString& source,
                                                     const VXString& destination) {
    auto item = std::make_unique<CItem>();
    item->kind = kind;
    item->source = source;
    item->destination = destination;
    items_.push_back(std::move(item));
    return *items_.back();
}

void VXMoveCopyDirectory::BuildList(const VXString& source, const VXString& destination, bool recurse) {
    if (source.IsEmpty() || destination.IsEmpty()) {
        Add(CItem::kFolder, source, destination).blockedError = ERROR_INVALID_NAME;
        return;
    }
    // Depth first without recursion (deep trees must not exhaust the stack): a folder, its files, then
    // each subfolder with everything below it, in the order Windows lists them.
    struct Pending {
        VXString source;
        VXString destination;
    };
    std::vector<Pending> pending{{source, destination}};
    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        CItem& folderItem = Add(CItem::kFolder, folder.source, folder.destination);
        WIN32_FIND_DATAW entry;
        VXString pattern = VXLongPath(folder.source + u"\\*");
        ScopedFind search(::FindFirstFileExW(pattern.wc_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
        if (!search) {
            DWORD error = ::GetLastError();
            // An empty drive root lists nothing at all; anything else means the folder is not readable.
            if (error != ERROR_FILE_NOT_FOUND) folderItem.blockedError = error;
            continue;
        }
        std::vector<Pending> subfolders;
        do {
            if (IsDotEntry(entry.cFileName)) continue;
            VXString name(entry.cFileName);
            VXString childSource = folder.source + u"\\" + name;
            VXString childDestination = folder.destination + u"\\" + name;
            bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // Following a link would copy (or, for a move, delete) what lies outside the tree.
                Add(isFolder ? CItem::kFolder : CItem::kFile, childSource, childDestination).blockedError =
                    ERROR_CANT_ACCESS_FILE;
            } else if (isFolder) {
                if (recurse) subfolders.push_back({childSource, childDestination});
            } else {
                Add(CItem::kFile, childSource, childDestination);
            }
        } while (::FindNextFileW(search.get(), &entry));
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
}

void VXMoveCopyDirectory::Fail(CItem& item, unsigned long error) {
    item.done = false;
    if (firstError_ == 0) firstError_ = error != 0 ? error : ERROR_GEN_FAILURE;
}

bool VXMoveCopyDirectory::Run() {
    if (alreadyRun_) return false;
    alreadyRun_ = true;
    bool all = true;

    for (auto& item : items_) {
        if (item->kind != CItem::kFolder) continue;
        if (item->blockedError != 0) {
            Fail(*item, item->blockedError);
            all = false;
            continue;
        }
        item->done = VXFileSystem::CreateFolderTree(item->destination, false);
        if (!item->done) {
            Fail(*item, ::GetLastError());
            all = false;
        }
    }
    for (auto& item : items_) {
        if (item->kind != CItem::kFile) continue;
        if (item->blockedError != 0) {
            Fail(*item, item->blockedError);
            all = false;
            continue;
        }
        VXString to = VXLongPath(item->destination);
        // Overwriting is the request, and a rename over a read-only destination is refused.
        DWORD existing = ::GetFileAttributesW(to.wc_str());
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) &&
            !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
            ::SetFileAttributesW(to.wc_str(), existing & ~DWORD(FILE_ATTRIBUTE_READONLY));
        }
        // Through a temporary file beside the destination: a failed copy leaves the old file, never
        // a part of the new one.
        unsigned long error = 0;
        item->done = VXCopyFileIntoPlace(item->source, item->destination, true, &error);
        if (!item->done) {
            Fail(*item, error);
            all = false;
        }
    }

    if (move_) {
        // A source that is also a destination (a tree moved into itself) holds copied data: keep it.
        std::vector<VXString> destinations;
        destinations.reserve(items_.size());
        for (const auto& item : items_) destinations.push_back(item->destination);
        auto lessNoCase = [](const VXString& a, const VXString& b) { return a.CompareNoCase(b.View()) < 0; };
        std::sort(destinations.begin(), destinations.end(), lessNoCase);
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            CItem& item = **it;
            if (!item.done) continue;
            if (std::binary_search(destinations.begin(), destinations.end(), item.source, lessNoCase)) continue;
            // Removed only if it resolves where it stands: a link Windows does not report as one (Wine
            // shows a Unix link to a file as a plain file) would otherwise lose what it points to. A
            // folder is removed only when empty.
            const VXString parent(VXFolderOf(item.source.View()));
            const VXString parentResolved = VXResolvedPath(parent);
            if (parentResolved.IsEmpty()) continue;
            VXDeleteVerifiedEntry(item.source,
                                  VXWithTrailingBackslash(parentResolved.View()) + VXFileNameOf(item.source.View()),
                                  item.kind == CItem::kFolder);
        }
    }
    return all;
}
