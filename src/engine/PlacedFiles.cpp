/*
 * Holds the record as entries_, in first-added order for output, and known_, which rejects
 * repeats. AddOne is the only writer and keeps the two in step. Add, AddPath, Merge and FromText
 * all pass through NormalEntry, so a refused path never reaches the record. The queries normalize
 * their argument the same way before comparing.
 */
#include "engine/PlacedFiles.h"

#include <algorithm>
#include <vector>

#include "foundation/VXChar.h"

namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && VXEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Counts backslashes: the folder "A\B\" has depth 2, so it sorts before "A\" at depth 1.
int Depth(const VXString& entry) {
    int depth = 0;
    for (char16_t ch : entry.View()) {
        if (ch == u'\\') ++depth;
    }
    return depth;
}

}  // namespace

VXString CPlacedFiles::NormalEntry(std::u16string_view relative) {
    VXString entry(relative);
    entry.Replace(u'/', u'\\');
    if (entry.IsEmpty() || entry.Length() > 32767) return VXString();
    if (entry[0] == u'\\') return VXString();  // rooted: not relative to the destination
    for (char16_t ch : entry.View()) {
        // ":" names a drive or an alternate stream; wildcards and control characters name no one file.
        if (ch < 0x20 || ch == u':' || ch == u'*' || ch == u'?' || ch == u'"' || ch == u'<' || ch == u'>' ||
            ch == u'|') {
            return VXString();
        }
    }
    // Every component has a name that is more than dots and blanks: Windows drops trailing dots and
    // blanks, so ". ." or "..." would step like "." or "..".
    const std::u16string_view view = entry.View();
    // A trailing backslash marks a folder and is left out of the scan, so "A\B\" checks "A" and
    // "B". A doubled "A\\" still yields an empty component and is refused.
    const size_t end = entry.EndsWith(u"\\") ? view.size() - 1 : view.size();
    size_t start = 0;
    while (start <= end) {
        size_t stop = view.find(u'\\', start);
        if (stop == std::u16string_view::npos || stop > end) stop = end;
        const std::u16string_view component = view.substr(start, stop - start);
        if (component.empty()) return VXString();
        bool onlyDots = true;
        for (char16_t ch : component) {
            if (ch != u'.' && ch != u' ') onlyDots = false;
        }
        if (onlyDots) return VXString();
        start = stop + 1;
    }
    return entry;
}

bool CPlacedFiles::AddOne(const VXString& entry) {
    // known_ decides repeats, and entries_ grows only for a new entry, so the order stays that of
    // first addition.
    if (!known_.Add(entry)) return false;
    entries_.Add(entry);
    return true;
}

bool CPlacedFiles::Add(std::u16string_view relative) {
    const VXString entry = NormalEntry(relative);
    if (entry.IsEmpty()) return false;
    // The folders above it first, so a reader meets every folder before what it holds.
    const std::u16string_view view = entry.View();
    // For "A\B\c.txt" this adds "A\", then "A\B\", then the file. The at + 1 < size test skips a
    // final backslash, so a folder entry is added once, by AddOne below.
    for (size_t at = view.find(u'\\'); at != std::u16string_view::npos && at + 1 < view.size();
         at = view.find(u'\\', at + 1)) {
        AddOne(VXString(view.substr(0, at + 1)));
    }
    // AddOne's result is ignored, so adding an entry that is already recorded still returns true.
    AddOne(entry);
    return true;
}

bool CPlacedFiles::AddPath(std::u16string_view destination, std::u16string_view path) {
    while (!destination.empty() && (destination.back() == u'\\' || destination.back() == u'/')) {
        destination.remove_suffix(1);
    }
    // The path needs at least one character after the separator: "C:\App" with "C:\App\x" passes,
    // but "C:\App\" or "C:\Apps\x" does not.
    if (destination.empty() || path.size() <= destination.size() + 1) return false;
    if (path[destination.size()] != u'\\' && path[destination.size()] != u'/') return false;
    if (!StartsWithNoCase(path, destination)) return false;
    return Add(path.substr(destination.size() + 1));
}

void CPlacedFiles::Merge(const CPlacedFiles& other) {
    // Going through Add normalizes each entry again and skips known ones, so new entries follow
    // this record's own order.
    for (const VXString& entry : other.entries_) Add(entry.View());
}

bool CPlacedFiles::Contains(std::u16string_view relative) const {
    const VXString entry = NormalEntry(relative);
    return !entry.IsEmpty() && known_.Contains(entry);
}

VXStringArray CPlacedFiles::FilesBelow(std::u16string_view folder) const {
    VXStringArray files;
    const VXString base = NormalEntry(folder);
    // Only an acceptable folder argument gives results; a file name or a refused path returns an
    // empty list.
    if (base.IsEmpty() || !base.EndsWith(u"\\")) return files;
    for (const VXString& entry : entries_) {
        if (!entry.EndsWith(u"\\") && entry.Length() > base.Length() && StartsWithNoCase(entry.View(), base.View())) {
            files.Add(entry);
        }
    }
    return files;
}

VXStringArray CPlacedFiles::FoldersBelow(std::u16string_view folder) const {
    const VXString base = NormalEntry(folder);
    std::vector<VXString> folders;
    if (base.IsEmpty() || !base.EndsWith(u"\\")) return VXStringArray();
    for (const VXString& entry : entries_) {
        if (entry.EndsWith(u"\\") && StartsWithNoCase(entry.View(), base.View())) folders.push_back(entry);
    }
    // stable_sort keeps record order among folders of the same depth.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const VXString& a, const VXString& b) { return Depth(a) > Depth(b); });
    VXStringArray ordered;
    for (const VXString& entry : folders) ordered.Add(entry);
    return ordered;
}

VXString CPlacedFiles::ToText() const {
    VXString text(kPlacedFilesTextMarker);
    text.Append(u"\r\n");
    for (const VXString& entry : entries_) text.Append(entry.View(), u"\r\n");
    return text;
}

bool CPlacedFiles::FromText(std::u16string_view text, CPlacedFiles& placed) {
    placed = CPlacedFiles();
    // A leading byte-order mark is dropped before the marker line is compared.
    if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find(u'\n');
        std::u16string_view line = text.substr(0, end);
        text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (first) {
            // The marker must match exactly, case included. Later lines go to Add, which silently
            // drops unacceptable ones.
            if (line != kPlacedFilesTextMarker) return false;
            first = false;
            continue;
        }
        if (!line.empty()) placed.Add(line);
    }
    // An empty text never reaches the marker, so it returns false.
    return !first;
}
