/*
 * Implements the string-array operations: splitting a text into pieces, joining the elements in
 * one exact-size buffer, case-blind lookup, and sorting. Sorting goes through VXStringArraySort.
 * It reads the comparison installed in a process-wide atomic once, when it is constructed, and
 * falls back to VXDefaultStringCompare when none is installed. Descending order is applied after
 * the comparison result has been reduced to its sign.
 */
#include "foundation/VXStringArray.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "foundation/VXChar.h"

namespace {

// Moves both ends inward past characters that VXIsSpace accepts; a piece made only of spaces gives
// an empty view.
std::u16string_view TrimSpace(std::u16string_view piece) {
    size_t begin = 0;
    size_t end = piece.size();
    while (begin < end && VXIsSpace(piece[begin])) ++begin;
    while (end > begin && VXIsSpace(piece[end - 1])) --end;
    return piece.substr(begin, end - begin);
}

// Atomic so that installing and reading the comparison pair up through release and acquire; null
// means the built-in comparison.
std::atomic<VXStringCompareFn> g_compare{nullptr};

// Reduces an installed comparison's result to -1, 0 or 1, so negating it for descending order
// cannot overflow when a comparison returns INT_MIN.
int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

VXStringArray::VXStringArray(std::initializer_list<std::u16string_view> items) {
    Reserve(static_cast<int>(items.size()));
    for (std::u16string_view item : items) Add(VXString(item));
}

int VXStringArray::Split(std::u16string_view text, std::u16string_view separator, bool trim) {
    RemoveAll(false);
    if (text.empty()) return 0;
    auto addPiece = [this, trim](std::u16string_view piece) { Add(VXString(trim ? TrimSpace(piece) : piece)); };
    if (separator.empty()) {
        addPiece(text);
        return Count();
    }
    // Each pass adds the piece before the next match. For "a;;b;" with ";" it adds "a" (position
    // 2), then "" (position 3), then "b" (position 5, the end, so the loop stops). A text of just
    // ";" gives one empty piece.
    size_t position = 0;
    for (;;) {
        size_t hit = text.find(separator, position);
        if (hit == std::u16string_view::npos) {
            addPiece(text.substr(position));
            break;
        }
        addPiece(text.substr(position, hit - position));
        position = hit + separator.size();
        if (position == text.size()) break;  // a trailing separator ends the list
    }
    return Count();
}

VXString VXStringArray::Join(std::u16string_view separator, bool reverse) const {
    if (IsEmpty()) return VXString();
    // Summed in 64 bits so long inputs cannot overflow: ["ab", "c"] with ", " gives 2*1 + 2 + 1 =
    // 5 characters.
    int64_t total = static_cast<int64_t>(separator.size()) * (Count() - 1);
    for (const VXString& item : *this) total += item.Length();
    // Reached when every element and the separator are empty.
    if (total == 0) return VXString();
    if (total >= INT_MAX) return VXString();  // longer than any string can be
    VXString result;
    char16_t* out = result.GetBuffer(static_cast<int>(total), true, false);
    for (int k = 0; k < Count(); ++k) {
        // Separators go before every element but the first, so none trails.
        if (k > 0 && !separator.empty()) {
            std::memcpy(out, separator.data(), separator.size() * sizeof(char16_t));
            out += separator.size();
        }
        const VXString& item = GetAt(reverse ? Count() - 1 - k : k);
        if (item.Length() > 0) {
            std::memcpy(out, item.c_str(), static_cast<size_t>(item.Length()) * sizeof(char16_t));
            out += item.Length();
        }
    }
    result.ReleaseBuffer(static_cast<int>(total));
    return result;
}

int VXStringArray::FindNoCase(std::u16string_view text, int start) const {
    // A negative start searches from 0; a start at or past Count() finds nothing and returns -1.
    if (start < 0) start = 0;
    for (int k = start; k < Count(); ++k) {
        if (VXEqualsNoCase(Data()[k].View(), text)) return k;
    }
    return -1;
}

int VXStringArray::AddUniqueNoCase(std::u16string_view text) {
    int found = FindNoCase(text);
    // For a new element, returns the index that Add reports.
    return found >= 0 ? found : Add(VXString(text));
}

void VXStringArray::SortStrings(unsigned options) { VXStringArraySort(options).Sort(*this); }

// ------------------------------------------------------------------------------------------------

void VXSetStringSortCompare(VXStringCompareFn compare) { g_compare.store(compare, std::memory_order_release); }

VXStringCompareFn VXGetStringSortCompare() { return g_compare.load(std::memory_order_acquire); }

int VXDefaultStringCompare(std::u16string_view a, std::u16string_view b, unsigned options) {
    // Compares without regard to case first; texts equal that way fall through to the exact
    // code-unit comparison, so "a" and "A" always get one fixed order.
    if (!(options & kVXSortMatchCase)) {
        int r = VXCompareNoCase(a, b);
        if (r != 0) return r;
    }
    return a.compare(b);
}

VXStringArraySort::VXStringArraySort(unsigned options)
    : options_(options), compare_(VXGetStringSortCompare()) {
    // A null installed pointer selects the built-in comparison.
    if (!compare_) compare_ = &VXDefaultStringCompare;
}

int VXStringArraySort::Compare(const VXString& a, const VXString& b) const {
    int r = Sign(compare_(a.View(), b.View(), options_));
    return (options_ & kVXSortDescending) ? -r : r;
}
