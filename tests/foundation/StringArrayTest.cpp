/*
 * Checks VXStringArray splitting, joining, case-insensitive finding and sorting, mostly against
 * tables of cases walked by one test each, with SCOPED_TRACE naming the case. Items and Show turn
 * an array into one bracketed string, so a failure prints every element, empty ones included. One
 * sort test installs a comparison function through a scoped object that removes it again, so every
 * later sort uses the built-in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/VXStringArray.h"
#include "foundation/VXStringPrint.h"

namespace {

// Copies each element out as a std::u16string, so arrays compare as plain vectors.
std::vector<std::u16string> Items(const VXStringArray& a) {
    std::vector<std::u16string> out;
    for (const VXString& s : a) out.push_back(s.ToU16());
    return out;
}

// Wraps each item in brackets: {"a", "", "b"} becomes "[a][][b]", so empty pieces and wrong counts
// show in a failure.
std::string Show(const std::vector<std::u16string>& items) {
    std::string out;
    for (const auto& s : items) {
        out += '[';
        out += VXString(s).ToUtf8();
        out += ']';
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Split

struct SplitCase {
    const char16_t* text;
    const char16_t* separator;
    bool trim;
    std::vector<std::u16string> expected;
};
// A trailing separator adds no piece, yet a lone ";" gives one empty piece, and empty text gives
// none. An empty separator keeps the whole text. Separators match case-sensitively from the left,
// so "a|||b" at "||" gives "a" and "|b". Trimming removes spaces, tabs, line ends, no-break and
// ideographic spaces, but keeps pieces that trim to empty.
const SplitCase kSplitCases[] = {
    {u"a;;b;", u";", false, {u"a", u"", u"b"}},
    {u"x", u";", false, {u"x"}},
    {u"", u";", false, {}},
    {u"", u";", true, {}},
    {u"a ; b ", u";", true, {u"a", u"b"}},
    {u"a ; b ", u";", false, {u"a ", u" b "}},
    {u"a;b;c", u";", false, {u"a", u"b", u"c"}},
    {u";", u";", false, {u""}},
    {u";;", u";", false, {u"", u""}},
    {u";a", u";", false, {u"", u"a"}},
    {u"a||b|", u"||", false, {u"a", u"b|"}},
    {u"a|||b", u"||", false, {u"a", u"|b"}},
    {u"aXbxc", u"x", false, {u"aXb", u"c"}},  // the separator's case counts
    {u" a ;b", u";", true, {u"a", u"b"}},      // the first piece is trimmed at its start too
    {u"a; ;b", u";", true, {u"a", u"", u"b"}},
    {u"\t a \r\n;\u00A0b\u3000", u";", true, {u"a", u"b"}},
    {u"abc", u"", false, {u"abc"}},
    {u" a ", u"", true, {u"a"}},
    {u"one, two,three", u", ", false, {u"one", u"two,three"}},
};

TEST(StringArraySplit, PiecesBetweenSeparators) {
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8() + " at " + VXString(c.separator).ToUtf8() + (c.trim ? " trimmed" : ""));
        // Starts with old content, so each case also checks that Split replaces what the array
        // held and returns the new count.
        VXStringArray a{u"old", u"content"};
        int n = a.Split(c.text, c.separator, c.trim);
        EXPECT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(Show(Items(a)), Show(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------------
// Join

struct JoinCase {
    std::vector<std::u16string_view> items;
    const char16_t* separator;
    bool reverse;
    const char16_t* expected;
};
// With reverse, items are walked from last to first. Separators go only between items, so two
// empty items give ";" and one empty item gives "".
const JoinCase kJoinCases[] = {
    {{u"a", u"", u"b"}, u";", false, u"a;;b"},
    {{u"a", u"", u"b"}, u";", true, u"b;;a"},
    {{}, u";", false, u""},
    {{}, u";", true, u""},
    {{u""}, u";", false, u""},
    {{u"", u""}, u";", false, u";"},
    {{u"x"}, u";", true, u"x"},
    {{u"a", u"b", u"c"}, u", ", false, u"a, b, c"},
    {{u"a", u"b", u"c"}, u", ", true, u"c, b, a"},
    {{u"a", u"b"}, u"", false, u"ab"},
    {{u"\u00E9t\u00E9", u"\U0001F600"}, u"\u2014", false, u"\u00E9t\u00E9\u2014\U0001F600"},
};

TEST(StringArrayJoin, ElementsWithSeparatorsBetween) {
    for (const auto& c : kJoinCases) {
        SCOPED_TRACE(VXString(c.expected).ToUtf8());
        VXStringArray a;
        for (auto item : c.items) a.Add(VXString(item));
        VXString joined = a.Join(c.separator, c.reverse);
        EXPECT_EQ(joined, VXString(c.expected));
        // A non-empty result's buffer must hold its characters plus a terminator.
        if (!joined.IsEmpty()) {
            EXPECT_GE(joined.Data()->capacity, joined.Length() + 1);
            EXPECT_EQ(joined.Data()->state, 1);
        }
    }
}

TEST(StringArrayJoin, ALongResultIsOneAllocationOfExactlyItsSize) {
    // Beyond the string pool's block sizes the block is allocated for exactly the result; built by
    // appending it would have the rounded capacity of a growing string.
    VXStringArray a;
    // 600 items of "ab" joined by ';' give 600*2 + 599 = 1799 characters.
    for (int k = 0; k < 600; ++k) a.Add(VXString(u"ab"));
    VXString joined = a.Join(u";");
    EXPECT_EQ(joined.Length(), 600 * 3 - 1);
    EXPECT_EQ(joined.Data()->capacity, joined.Length() + 1);
    EXPECT_EQ(joined.Data()->state, 1);
    EXPECT_EQ(joined.Mid(0, 6), VXString(u"ab;ab;"));
    EXPECT_EQ(joined.Right(3), VXString(u";ab"));
}

TEST(StringArrayJoin, SplitUndoesJoin) {
    VXStringArray a{u"alpha", u"", u"gamma", u" delta "};
    VXStringArray b;
    // "|" occurs in none of a's items, so splitting the joined text gives back all four, the empty
    // one and the untrimmed " delta " included.
    b.Split(a.Join(u"|").View(), u"|");
    EXPECT_EQ(Show(Items(b)), Show(Items(a)));
}

// ---------------------------------------------------------------------------------------------------
// Finding and sorting

TEST(StringArrayFind, NoCaseFindAndUniqueAdd) {
    VXStringArray a{u"Alpha", u"beta", u"\u00C9t\u00E9"};
    EXPECT_EQ(a.FindNoCase(u"ALPHA"), 0);
    EXPECT_EQ(a.FindNoCase(u"\u00E9T\u00C9"), 2);
    EXPECT_EQ(a.FindNoCase(u"alph"), -1);
    // The second argument is the index to start from, so searching from 1 skips "Alpha" at 0.
    EXPECT_EQ(a.FindNoCase(u"alpha", 1), -1);
    EXPECT_EQ(a.Find(VXString(u"beta")), 1);
    EXPECT_EQ(a.Find(VXString(u"BETA")), -1);  // the inherited find is exact
    // AddUniqueNoCase returns the index of a case-insensitive match if there is one, 1 for "beta".
    // Otherwise it returns the index of the appended item, 3, taking the count from 3 to 4.
    EXPECT_EQ(a.AddUniqueNoCase(u"BETA"), 1);
    EXPECT_EQ(a.AddUniqueNoCase(u"gamma"), 3);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_TRUE(a.ContainsNoCase(u"GAMMA"));
}

struct SortCase {
    unsigned options;
    std::vector<std::u16string> expected;
};
// The default order ignores case, puts "A" ahead of "a", and compares digits as characters, so
// "b10" precedes "b2". Match-case puts upper case first. "ä" is last in both, and descending
// reverses each list exactly.
const SortCase kSortCases[] = {
    {kVXSortDefault, {u"", u"A", u"a", u"b", u"b10", u"b2", u"C", u"\u00E4"}},
    {kVXSortDescending, {u"\u00E4", u"C", u"b2", u"b10", u"b", u"a", u"A", u""}},
    {kVXSortMatchCase, {u"", u"A", u"C", u"a", u"b", u"b10", u"b2", u"\u00E4"}},
    {kVXSortMatchCase | kVXSortDescending, {u"\u00E4", u"b2", u"b10", u"b", u"a", u"C", u"A", u""}},
};

TEST(StringArraySort, BuiltInComparisonIgnoresCaseUnlessAsked) {
    for (const auto& c : kSortCases) {
        SCOPED_TRACE(c.options);
        VXStringArray a{u"b", u"C", u"a", u"\u00E4", u"b2", u"A", u"", u"b10"};
        a.SortStrings(c.options);
        EXPECT_EQ(Show(Items(a)), Show(c.expected));
    }
}

// The support module's comparison, when installed, decides the order and gets the caller's options.
unsigned g_seenOptions = 0;
// Orders by length only and records the options it was called with, so the test can see they were
// passed through unchanged.
int ByLength(std::u16string_view a, std::u16string_view b, unsigned options) {
    g_seenOptions = options;
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}
// Installs ByLength for its lifetime and sets the comparison back to null on destruction,
// including when an assertion leaves the scope early.
struct ComparisonService {
    ComparisonService() { VXSetStringSortCompare(&ByLength); }
    ~ComparisonService() { VXSetStringSortCompare(nullptr); }
};

TEST(StringArraySort, UsesTheInstalledComparison) {
    {
        ComparisonService service;
        VXStringArray a{u"ccc", u"a", u"bb"};
        // Descending by length puts the longest first, and the extra 0x40 bit must reach the
        // comparison as given.
        VXStringArraySort(kVXSortDescending | 0x40).Sort(a);
        EXPECT_EQ(Show(Items(a)), Show({u"ccc", u"bb", u"a"}));
        EXPECT_EQ(g_seenOptions, kVXSortDescending | 0x40u);
    }
    // Outside the scope no comparison is installed, and SortStrings falls back to the built-in
    // order.
    EXPECT_EQ(VXGetStringSortCompare(), nullptr);
    VXStringArray a{u"ccc", u"a", u"bb"};
    a.SortStrings();
    EXPECT_EQ(Show(Items(a)), Show({u"a", u"bb", u"ccc"}));
}

TEST(StringArraySort, LargeArraysSortAndKeepEveryString) {
    VXStringArray a;
    // Since 7919 and 5000 share no factor, (k * 7919) % 5000 visits each of 0 to 4999 once; for
    // example k = 1 gives 2919. All are written at width 5, so text order matches number order, as
    // the check needs.
    for (int k = 0; k < 5000; ++k) a.Add(VXString::FromInt((k * 7919) % 5000, 10, 5));
    a.SortStrings();
    for (int k = 0; k < 5000; ++k) ASSERT_EQ(a[k], VXString::FromInt(k, 10, 5)) << k;
}

TEST(StringArray, CopiesShareStringsAndStayIndependent) {
    VXStringArray a{u"one", u"two"};
    VXStringArray b = a;
    // The copy shares each string's buffer. The append below must copy before writing, so a still
    // reads "one".
    EXPECT_EQ(a[0].Data(), b[0].Data());  // shared buffer
    b[0] += u"!";
    EXPECT_EQ(a[0], VXString(u"one"));
    EXPECT_EQ(b[0], VXString(u"one!"));
    a.RemoveAt(0);
    // After "one" is removed, index 1 is the end, so "three" goes after "two".
    a.InsertAt(1, VXString(u"three"));
    EXPECT_EQ(a.Join(u","), VXString(u"two,three"));
}

}  // namespace
