// VXString: sharing, copy on write, lending, growth, pool, editing operations.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <thread>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringGlobals.h"
#include "foundation/VXStringPrint.h"

namespace {

// Converts to a narrow UTF-8 string, so expectations can compare against plain literals and
// failures print readable text.
std::string Show(const VXString& s) { return s.ToUtf8(); }

// A default string, an empty literal and a null pointer all land on the one static block that
// VXStringGlobals hands out, marked kStateStatic. A string that owned a block and was then emptied
// keeps that block, so it differs from the static one. Copying it still gives the static block
// rather than sharing d's block.
TEST(VXStringSharing, EmptyStringsShareTheStaticBlock) {
    VXString a;
    VXString b(u"");
    VXString c(static_cast<const char16_t*>(nullptr));
    VXString d(u"x");
    d.Empty();  // unshared: truncated in place, keeps its block
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(a.Data(), c.Data());
    EXPECT_EQ(a.Data()->state, kStateStatic);
    EXPECT_EQ(a.Data(), VXStringGlobals::Instance().StaticEmpty());
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_NE(d.Data(), a.Data());
    VXString e(d);  // copying an empty string gives the static block
    EXPECT_EQ(e.Data(), a.Data());
}

// The state of a shared block counts its sharers, so three strings give 3. Each writer first takes
// a private copy. After b appends and c uppercases, a is left alone on its block, and the count
// falls 3, 2, 1 while a's text never changes.
TEST(VXStringSharing, CopyShareUntilOneWrites) {
    VXString a(u"shared text");
    VXString b(a);
    VXString c;
    c = b;
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(a.Data(), c.Data());
    EXPECT_EQ(a.Data()->state, 3);
    b.Append(u"!");
    EXPECT_EQ(Show(a), "shared text");
    EXPECT_EQ(Show(b), "shared text!");
    EXPECT_EQ(a.Data()->state, 2);
    c.MakeUpper();
    EXPECT_EQ(Show(a), "shared text");
    EXPECT_EQ(Show(c), "SHARED TEXT");
    EXPECT_EQ(a.Data()->state, 1);
}

// Emptying a shared string cannot truncate the block in place, because a still reads it. b moves
// to the static block instead, and a's count drops from 2 to 1.
TEST(VXStringSharing, EmptyingASharedStringLeavesTheOtherIntact) {
    VXString a(u"keep me");
    VXString b(a);
    b.Empty();
    EXPECT_EQ(Show(a), "keep me");
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Data()->state, kStateStatic);
    EXPECT_EQ(a.Data()->state, 1);
}

// While a buffer is lent, the block is kStateExclusive. Copying a then makes a real copy with
// count 1, which does not see later writes through buffer. ReleaseBuffer without a length measures
// up to the zero written at index 4, giving "Xbcd" of length 4. It also turns the block back into
// an ordinary one with count 1, which copies share again.
TEST(VXStringSharing, ALentBufferIsNeverShared) {
    VXString a(u"abc");
    char16_t* buffer = a.GetBuffer(10);
    EXPECT_EQ(a.Data()->state, kStateExclusive);
    VXString copy(a);  // real copy of the lent string
    EXPECT_NE(copy.Data(), a.Data());
    EXPECT_EQ(copy.Data()->state, 1);
    buffer[0] = u'X';
    buffer[3] = u'd';
    buffer[4] = 0;
    EXPECT_EQ(Show(copy), "abc");
    a.ReleaseBuffer();
    EXPECT_EQ(Show(a), "Xbcd");
    EXPECT_EQ(a.Length(), 4);
    EXPECT_EQ(a.Data()->state, 1);
    VXString shared(a);  // after the release it shares again
    EXPECT_EQ(shared.Data(), a.Data());
}

// Assigning into a string whose buffer is lent copies the text into a fresh block instead of
// sharing source's block. target stays kStateExclusive and source keeps count 1 until
// ReleaseBuffer(-1) measures "source".
TEST(VXStringSharing, AssigningToALentStringGivesAFreshExclusiveCopy) {
    VXString source(u"source");
    VXString target(u"target");
    target.GetBuffer(0);
    target = source;
    EXPECT_NE(target.Data(), source.Data());
    EXPECT_EQ(target.Data()->state, kStateExclusive);
    EXPECT_EQ(source.Data()->state, 1);
    target.ReleaseBuffer(-1);
    EXPECT_EQ(Show(target), "source");
}

// b shares a's block, so GetBuffer(-1) hands out a private copy of "hello"; writing 'J' and
// releasing with the explicit length 5 changes only b. For the empty string, GetBuffer(0) moves
// off the static block before lending. The last check confirms the shared empty block still has
// length 0 after a terminator was written through q.
TEST(VXStringSharing, GetBufferOnASharedStringMakesAPrivateCopy) {
    VXString a(u"hello");
    VXString b(a);
    char16_t* p = b.GetBuffer(-1);
    p[0] = u'J';
    b.ReleaseBuffer(5);
    EXPECT_EQ(Show(a), "hello");
    EXPECT_EQ(Show(b), "Jello");
    VXString e;  // the static block is never lent
    char16_t* q = e.GetBuffer(0);
    EXPECT_NE(e.Data()->state, kStateStatic);
    q[0] = 0;
    e.ReleaseBuffer();
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(VXString().Data()->length, 0);
}

// The writer here fills every cell of the block, terminator included. ReleaseBuffer(-1) then stops
// measuring at capacity - 1 and puts a zero in the last cell. With a capacity of 4, the length
// becomes 3 and a[3] is 0. An explicit length of 1000 is cut to the same capacity - 1.
TEST(VXStringSharing, ReleaseBufferNeverMeasuresPastTheBlock) {
    VXString a;
    char16_t* p = a.GetBuffer(3, true);
    const int capacity = a.Data()->capacity;
    ASSERT_GE(capacity, 4);
    for (int i = 0; i < capacity; ++i) p[i] = u'z';  // terminator overwritten by a careless writer
    a.ReleaseBuffer(-1);
    EXPECT_EQ(a.Length(), capacity - 1);
    EXPECT_EQ(a[capacity - 1], 0);
    a.GetBuffer(-1);
    a.ReleaseBuffer(1000);  // more than the block holds
    EXPECT_EQ(a.Length(), capacity - 1);
}

// Four threads each create and destroy two copies per iteration, 160000 copies in all, against one
// shared block. For the count to end at exactly 1, every increment and decrement made on any
// thread must take effect.
TEST(VXStringSharing, CopiesMayBeReleasedOnOtherThreads) {
    VXString original(u"shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&original] {
            for (int i = 0; i < 20000; ++i) {
                VXString copy(original);
                VXString again = copy;
                (void)again.Length();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(original.Data()->state, 1);
    EXPECT_EQ(Show(original), "shared between threads");
}

// Up to length 1048575, the capacity is the smallest power of two above the length: 0 gives 1, 5
// gives 8, 1048575 gives 1048576. From 1048576 on, it is the next multiple of 1048576 above the
// length: 1048577 gives 2097152 and 2097152 gives 3145728. The capacity always exceeds the length,
// leaving a cell for the terminator.
TEST(VXStringGrowth, CapacityRounding) {
    struct Case { int length; int capacity; };
    const Case cases[] = {
        {0, 1}, {1, 2}, {4, 8}, {5, 8}, {7, 8}, {8, 16}, {1023, 1024}, {1048575, 1048576},
        {1048576, 2097152}, {1048577, 2097152}, {2097151, 2097152}, {2097152, 3145728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(VXStringGlobals::RoundCapacity(c.length), c.capacity);
    }
}

// With that rounding, growing to 5000 units passes through capacities 2, 4, 8 and so on up to
// 8192. That is thirteen blocks, so a limit of 14 pointer changes leaves one to spare. Element 27
// holds 'a' + 27 % 26, which is 'b'.
TEST(VXStringGrowth, AppendReallocatesByDoubling) {
    VXString s;
    int reallocations = 0;
    const VXStringData* last = s.Data();
    for (int i = 0; i < 5000; ++i) {
        s.Append(u'a' + i % 26);
        if (s.Data() != last) {
            ++reallocations;
            last = s.Data();
        }
    }
    EXPECT_EQ(s.Length(), 5000);
    EXPECT_LE(reallocations, 14);
    EXPECT_EQ(s[27], u'b');
}

// The three pieces make 2 + 1000 + 1 + 1000 = 2003 units, and the '-' sits at index 1002. A
// capacity of 2048, which is RoundCapacity(2003), shows one block sized for the whole sum rather
// than growth piece by piece.
TEST(VXStringGrowth, AppendOfThreePiecesReallocatesOnce) {
    VXString s(u"ab");
    const VXString piece(1000, u'x');
    s.Append(piece.View(), u"-", piece.View());
    EXPECT_EQ(s.Length(), 2003);
    EXPECT_EQ(s.Data()->capacity, 2048);
    EXPECT_EQ(s[1002], u'-');
    s.Append(s.View(), s.View());  // pieces inside the string itself
    // Both pieces point into s's own block, so they must be read before that block is replaced.
    // The result is three copies of the 2003 units, starting at 0, 2003 and 4006.
    EXPECT_EQ(s.Length(), 3 * 2003);
    EXPECT_EQ(s[2003], u'a');
    EXPECT_EQ(s[4006], u'a');
}

// Each oversized request throws std::bad_alloc and leaves s untouched: still "abc", still alone on
// its block with count 1.
TEST(VXStringGrowth, LengthsBeyondTheLimitFailAsOutOfMemory) {
    // Checked before anything is read or allocated, so the sizes need not exist.
    VXString s(u"abc");
    EXPECT_THROW(s.Append(u"x", INT_MAX), std::bad_alloc);
    EXPECT_THROW(s.GetBuffer(VXStringGlobals::kMaxLength + 1), std::bad_alloc);
    EXPECT_THROW(VXStringGlobals::Instance().Allocate(INT_MAX, false, true), std::bad_alloc);
    EXPECT_EQ(s, u"abc");
    EXPECT_EQ(s.Data()->state, 1);
}

// PooledBlockCount is read after each step. A block taken from the full pool lowers it by one, and
// a freed small block raises it back.
TEST(VXStringPool, FreedSmallBlocksAreReused) {
    VXStringGlobals& globals = VXStringGlobals::Instance();
    // Fill the pool with sixteen freed blocks, then the seventeenth goes back to the heap.
    {
        std::vector<VXString> strings;
        for (int i = 0; i < 40; ++i) strings.emplace_back(100, u'p');
    }
    EXPECT_EQ(globals.PooledBlockCount(), VXStringGlobals::kPoolSlots);
    // Remembers the block that came out of the pool, so b can be shown to receive that same block
    // after a frees it.
    const VXStringData* pooledBlock;
    {
        VXString a(100, u'q');  // the best fit comes out of the pool
        pooledBlock = a.Data();
        EXPECT_EQ(globals.PooledBlockCount(), VXStringGlobals::kPoolSlots - 1);
    }
    EXPECT_EQ(globals.PooledBlockCount(), VXStringGlobals::kPoolSlots);
    VXString b(100, u'r');
    EXPECT_EQ(b.Data(), pooledBlock);
    // Large blocks are never pooled.
    {
        VXString big(5000, u'b');
    }
    // b still holds the pooled block, so the count stays one below kPoolSlots after big's
    // 5000-unit block is freed.
    EXPECT_EQ(globals.PooledBlockCount(), VXStringGlobals::kPoolSlots - 1);
}

// Replace returns the number of matches. Matches do not overlap and scanning resumes after each
// one, so "aaaa" with "aa" gives two matches and "aa". An empty search text or an empty subject
// replaces nothing and returns 0.
TEST(VXStringEdit, ReplaceSingleText) {
    struct Case { const char16_t* text; const char16_t* from; const char16_t* to; const char16_t* result; int count; };
    const Case cases[] = {
        {u"aaa", u"a", u"bb", u"bbbbbb", 3},
        {u"abcabc", u"bc", u"", u"aa", 2},
        {u"xyz", u"q", u"r", u"xyz", 0},
        {u"xyz", u"", u"r", u"xyz", 0},
        {u"", u"a", u"b", u"", 0},
        {u"aaaa", u"aa", u"a", u"aa", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        VXString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count);
        EXPECT_EQ(s, c.result);
    }
}

// Both search texts are tried at each position. With keep true, the found text is kept in its own
// case between prefix and suffix. Otherwise the replacement is wrapped: in "bab", "b" at 0 gives
// "(Y)" and "ab" at 1 gives "(X)". With matchCase false, "ABAB B" matches the lowercase searches.
TEST(VXStringEdit, ReplaceSeveralTexts) {
    struct Case {
        const char16_t* text;
        bool matchCase;
        bool keep;
        const char16_t* prefix;
        const char16_t* suffix;
        const char16_t* result;
        int count;
    };
    const std::u16string_view search[] = {u"ab", u"b"};
    const std::u16string_view replace[] = {u"X", u"Y"};
    const Case cases[] = {
        {u"abab b", true, false, u"", u"", u"XX Y", 3},
        {u"abab b", true, true, u"[", u"]", u"[ab][ab] [b]", 3},
        {u"ABAB B", true, false, u"", u"", u"ABAB B", 0},
        {u"ABAB B", false, false, u"", u"", u"XX Y", 3},
        {u"AbaB B", false, true, u"<", u">", u"<Ab><aB> <B>", 3},
        {u"bab", true, false, u"(", u")", u"(Y)(X)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        VXString s(c.text);
        EXPECT_EQ(s.Replace(search, replace, 2, c.matchCase, c.keep, c.prefix, c.suffix), c.count);
        EXPECT_EQ(s, c.result);
    }
}

// One empty entry in the search array makes the whole call replace nothing, even though "a" alone
// would match three times. A count of 0 also returns 0.
TEST(VXStringEdit, ReplaceRefusesEmptySearchTexts) {
    const std::u16string_view search[] = {u"a", u""};
    const std::u16string_view replace[] = {u"b", u"c"};
    VXString s(u"aaa");
    EXPECT_EQ(s.Replace(search, replace, 2, true), 0);
    EXPECT_EQ(s.Replace(search, replace, 0, true), 0);
    EXPECT_EQ(s, u"aaa");
}

// Replaced text is skipped over, so the "%B%" produced from "%A%" is not turned into "done" by the
// second search; only the original "%B%" is.
TEST(VXStringEdit, ReplaceNeverSearchesReplacedText) {
    const std::u16string_view search[] = {u"%A%", u"%B%"};
    const std::u16string_view replace[] = {u"%B%", u"done"};
    VXString s(u"%A%/%B%");
    EXPECT_EQ(s.Replace(search, replace, 2, true), 2);
    EXPECT_EQ(s, u"%B%/done");
}

// Both Replace overloads detach b before writing. The character form counts 1 because, after "two"
// became "three", only the 'o' of "one" remains.
TEST(VXStringEdit, ReplaceDoesNotTouchSharedCopies) {
    VXString a(u"one two");
    VXString b(a);
    EXPECT_EQ(b.Replace(u"two", u"three"), 1);
    EXPECT_EQ(b.Replace(u'o', u'0'), 1);
    EXPECT_EQ(a, u"one two");
    EXPECT_EQ(b, u"0ne three");
}

// Out-of-range arguments are clamped, not rejected. Left(-1) and Right(0) give empty, Left(100)
// gives the whole string, Mid(-3, 2) starts from 0 and Mid(50, 2) is empty. Find gives -1 for an
// empty needle or a start past the end. Passing true to StartsWith makes "hello" match "Hello".
TEST(VXStringEdit, SlicesAndSearches) {
    const VXString s(u"Hello, World");
    EXPECT_EQ(s.Left(5), u"Hello");
    EXPECT_EQ(s.Left(-1), u"");
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Right(5), u"World");
    EXPECT_EQ(s.Right(0), u"");
    EXPECT_EQ(s.Mid(7), u"World");
    EXPECT_EQ(s.Mid(7, 2), u"Wo");
    EXPECT_EQ(s.Mid(-3, 2), u"He");
    EXPECT_EQ(s.Mid(50, 2), u"");
    EXPECT_EQ(s.Find(u'o'), 4);
    EXPECT_EQ(s.Find(u'o', 5), 8);
    EXPECT_EQ(s.Find(u"World"), 7);
    EXPECT_EQ(s.Find(u"world"), -1);
    EXPECT_EQ(s.Find(u""), -1);
    EXPECT_EQ(s.Find(u"o", 99), -1);
    EXPECT_EQ(s.FindNoCase(u"WORLD"), 7);
    EXPECT_EQ(s.ReverseFind(u'o'), 8);
    EXPECT_EQ(s.FindOneOf(u",W"), 5);
    EXPECT_TRUE(s.StartsWith(u"hello", true));
    EXPECT_FALSE(s.StartsWith(u"hello"));
    EXPECT_TRUE(s.EndsWith(u"World"));
    EXPECT_FALSE(s.EndsWith(u"Hello, World!"));
}

// Trim removes tab, CR, LF, U+00A0, U+3000 and U+2003 as well as spaces. Insert at 100 appends.
// Inserting s's own text at 2 turns "C:\path\" into "C:" + "C:\path\" + "\path\". Delete at 100
// removes nothing, and Delete(8, 100) keeps the first 8 units, "C:\path\".
TEST(VXStringEdit, TrimInsertDelete) {
    struct Case { const char16_t* text; const char16_t* trimmed; };
    const Case cases[] = {
        {u"  a b  ", u"a b"}, {u"\t\r\n x\u00A0", u"x"}, {u"   ", u""}, {u"", u""}, {u"\u3000y\u2003", u"y"},
    };
    for (const Case& c : cases) {
        VXString s(c.text);
        s.Trim();
        EXPECT_EQ(s, c.trimmed);
    }
    VXString s(u"path\\\\");
    s.TrimRight(u'\\');
    EXPECT_EQ(s, u"path");
    s.Insert(0, u"C:\\");
    s.Insert(100, u"\\");
    s.Insert(2, s.View());
    EXPECT_EQ(s, u"C:C:\\path\\\\path\\");
    s.Delete(0, 2);
    s.Delete(100, 1);
    s.Delete(8, 100);
    EXPECT_EQ(s, u"C:\\path\\");
}

// A leading U+FEFF is dropped. A leading U+FFFE marks swapped byte order, so each following unit
// is byte-swapped, 0x6100 becoming 'a'. A lone mark leaves an empty string.
TEST(VXStringEdit, AssignWithByteOrderMark) {
    struct Case { std::u16string input; const char16_t* result; };
    const Case cases[] = {
        {u"\uFEFFabc", u"abc"},
        {u"\uFFFE\u6100\u6200", u"ab"},
        {u"plain", u"plain"},
        {u"\uFEFF", u""},
    };
    for (const Case& c : cases) {
        VXString s(u"old");
        s.AssignWithByteOrderMark(c.input.c_str(), static_cast<int>(c.input.size()));
        EXPECT_EQ(s, c.result);
    }
}

// Adding an empty string returns the other operand's block itself, with no copy. Compare works by
// code unit value, so U+00E9 orders after 'z' and a shorter prefix orders first: "abc" > "ab".
TEST(VXStringEdit, ConcatenationAndComparison) {
    const VXString a(u"abc");
    EXPECT_EQ(a + u"def", u"abcdef");
    EXPECT_EQ(u"x" + a, u"xabc");
    EXPECT_EQ(a + u'!', u"abc!");
    EXPECT_EQ(a + VXString(), a);
    EXPECT_EQ((a + VXString()).Data(), a.Data());  // nothing to add: shares
    EXPECT_EQ((VXString() + a).Data(), a.Data());
    EXPECT_LT(a.Compare(u"abd"), 0);
    EXPECT_GT(a.Compare(u"ab"), 0);
    EXPECT_EQ(a.Compare(u"abc"), 0);
    EXPECT_TRUE(a < VXString(u"b"));
    EXPECT_TRUE(VXString(u"\u00E9") > VXString(u"z"));  // by unit value, not by locale
    EXPECT_EQ(a.CompareNoCase(u"ABC"), 0);
    EXPECT_TRUE(a.EqualsNoCase(u"AbC"));
}

}  // namespace
