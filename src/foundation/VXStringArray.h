// VXStringArray: a growable array of VXString (see VXArray.h for the array contract), with splitting
// of delimited lists, joining, and sorting through a pluggable comparison.
//
// Ownership: the array holds VXString values (shared buffers, copy on write).
// Failures: see VXArray.h; Join gives an empty string when the result would exceed the longest
// possible string.
// Thread: an array is used by one thread at a time. VXSetStringSortCompare is called once at start-up,
// before other threads sort.
#pragma once

#include <initializer_list>
#include <string_view>

#include "foundation/VXArray.h"
#include "foundation/VXString.h"

class VXStringArray : public VXArray<VXString, const VXString&> {
public:
    VXStringArray() = default;
    VXStringArray(std::initializer_list<std::u16string_view> items);

    // Replaces the content by the pieces of |text| between occurrences of |separator| (matched
    // exactly, case counts), in order, empty pieces included. An empty text gives no pieces; a text
    // without the separator gives one piece; a separator at the very end adds no empty last piece
    // ("a;;b;" gives "a", "", "b"). An empty separator gives the whole text as one piece. With |trim|,
    // white space (the character class table) is dropped from both ends of every piece.
    // Returns the number of pieces.
    int Split(std::u16string_view text, std::u16string_view separator, bool trim = false);

    // The elements (last to first with |reverse|) with |separator| between each two and none at the
    // end; an empty element gives adjacent separators; an empty array gives an empty text. Built in
    // one allocation.
    VXString Join(std::u16string_view separator, bool reverse = false) const;

    // Index of the first element equal to |text| without regard to case, at or after |start|; or -1.
    int FindNoCase(std::u16string_view text, int start = 0) const;
    bool ContainsNoCase(std::u16string_view text) const { return FindNoCase(text) >= 0; }
    // Adds |text| unless an element equal to it without regard to case is present; returns the index
    // of the element either way.
    int AddUniqueNoCase(std::u16string_view text);

    // Sorts with VXStringArraySort and |options| (kVXSort...).
    void SortStrings(unsigned options = 0);
};

// Sort options. The comparison service receives them unchanged; descending order is applied here.
enum VXStringSortOptions : unsigned {
    kVXSortDefault = 0,
    kVXSortDescending = 1,  // reverse the order
    kVXSortMatchCase = 2,   // compare exactly instead of without regard to case
};

// Comparison of two texts under |options|: <0, 0 or >0. The support-module loader installs the
// string service's comparison here when the tools module offers one.
using VXStringCompareFn = int (*)(std::u16string_view a, std::u16string_view b, unsigned options);
// Installs |compare| for every later sort; nullptr restores the built-in comparison (names without
// regard to case, VXCompareNoCase, or exact with kVXSortMatchCase; texts equal without regard to
// case are ordered exactly so the result does not depend on the input order).
void VXSetStringSortCompare(VXStringCompareFn compare);
VXStringCompareFn VXGetStringSortCompare();
// The built-in comparison.
int VXDefaultStringCompare(std::u16string_view a, std::u16string_view b, unsigned options);

// Sorts a VXStringArray with the installed comparison and the caller's options.
class VXStringArraySort : public IVXQSortCompare<VXString> {
public:
    explicit VXStringArraySort(unsigned options = kVXSortDefault);
    int Compare(const VXString& a, const VXString& b) const override;
    void Sort(VXStringArray& array) const { array.Sort(*this); }

private:
    unsigned options_;
    VXStringCompareFn compare_;  // taken once, so one sort uses one comparison throughout
};
