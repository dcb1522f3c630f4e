#include "foundation/win/VXDirectoryLister.h"

#include <windows.h>

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/WinText.h"

namespace {

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

VXFileInfo InfoOf(const WIN32_FIND_DATAW& entry) {
    VXFileInfo info;
    info.name = VXString(entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) info.name += u'\\';
    info.attributes = entry.dwFileAttributes;
    info.size = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? 0
                    : static_cast<int64_t>((static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
    info.lastWriteTime = VXFileTimeToUnixSeconds((static_cast<uint64_t>(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                                                 entry.ftLastWriteTime.dwLowDateTime);
    return info;
}

// One open search per folder level of the walk.
struct Frame {
    ScopedFind search;
    VXString folder;
    WIN32_FIND_DATAW entry;
    bool pending;  // |entry| holds the first result, not yet handled
};

bool OpenFrame(const VXString& folder, Frame* frame) {
    VXString pattern = VXLongPath(folder + u"\\*");
    frame->folder = folder;
    frame->search.reset(::FindFirstFileExW(pattern.wc_str(), FindExInfoBasic, &frame->entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH));
    frame->pending = static_cast<bool>(frame->search);
    return frame->pending;
}

}  // namespace

VXDirectoryLister::VXDirectoryLister(const VXString& folderOrPattern, const VXString& extensionFilter, bool recurse)
    : recurse_(recurse) {
    std::u16string_view text = folderOrPattern.View();
    std::u16string_view last = VXFileNameOf(text);
    if (last.find_first_of(u"*?") != std::u16string_view::npos) {
        folder_ = VXWithoutTrailingBackslash(VXFolderOf(text));
        if (last != u"*" && last != u"*.*") pattern_ = VXString(last);
    } else {
        folder_ = VXWithoutTrailingBackslash(text);
    }
    // "C:\" stays a root above; for joining, the walk wants no trailing backslash at all.
    if (folder_.EndsWith(u"\\")) folder_ = folder_.Left(folder_.Length() - 1);
    std::u16string_view filter = extensionFilter.View();
    if (!filter.empty() && filter.front() == u'.') filter.remove_prefix(1);
    filter_ = VXString(filter);
}

void VXDirectoryLister::EnsureListed() {
    if (listed_) return;
    listed_ = true;
    if (folder_.IsEmpty()) return;
    DWORD attributes = ::GetFileAttributesW(VXLongPath(folder_ + u"\\").wc_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;

    // Depth first without recursion: one open search per level, however deep the tree.
    std::vector<Frame> frames(1);
    if (!OpenFrame(folder_, &frames[0])) return;
    while (!frames.empty()) {
        if (cancel_ && cancel_->load()) return;
        Frame& frame = frames.back();
        if (!frame.pending && !::FindNextFileW(frame.search.get(), &frame.entry)) {
            frames.pop_back();
            continue;
        }
        frame.pending = false;
        const WIN32_FIND_DATAW& entry = frame.entry;
        if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & skipAttributes_)) continue;
        VXString path = frame.folder + u"\\" + VXString(entry.cFileName);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (skipDotFolders_ && entry.cFileName[0] == L'.' && entry.cFileName[1] != 0) continue;
            if (includeFolders_) {
                items_.push_back(path + u"\\");
                infos_.push_back(InfoOf(entry));
            }
            if (recurse_ && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                Frame child;
                if (OpenFrame(path, &child)) frames.push_back(std::move(child));  // |frame| is stale from here
            }
            continue;
        }
        if (!includeFiles_) continue;
        std::u16string_view name = AsU16(entry.cFileName);
        if (!filter_.IsEmpty() && !filter_.EqualsNoCase(VXExtensionOf(name))) continue;
        if (!pattern_.IsEmpty() && !VXMatchesWildcard(name, pattern_.View())) continue;
        VXFileInfo info = InfoOf(entry);
        items_.push_back(path);
        infos_.push_back(info);
        totalSize_ += static_cast<uint64_t>(info.size);
    }
}

int VXDirectoryLister::Count() {
    EnsureListed();
    return static_cast<int>(items_.size());
}

int VXDirectoryLister::Clamp(int index) const {
    if (items_.empty() || index < 0) return -1;
    return index >= static_cast<int>(items_.size()) ? static_cast<int>(items_.size()) - 1 : index;
}

VXString VXDirectoryLister::Item(int index) {
    EnsureListed();
    int at = Clamp(index);
    return at < 0 ? VXString() : items_[static_cast<size_t>(at)];
}

const std::vector<VXString>& VXDirectoryLister::Items() {
    EnsureListed();
    return items_;
}

VXFileInfo VXDirectoryLister::Info(int index) {
    EnsureListed();
    int at = Clamp(index);
    return at < 0 ? VXFileInfo() : infos_[static_cast<size_t>(at)];
}

uint64_t VXDirectoryLister::TotalSize() {
    EnsureListed();
    return totalSize_;
}
