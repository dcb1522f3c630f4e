/*
 * Tests of the growable arrays: VXArrayBase::GrowCapacity's step rule, inserts and removes,
 * self-referencing adds, sorting, the owning pointer array and element alignment. The edit cases
 * run the same table against a char array and an array of Tracked objects, and both must produce
 * the same string. The Tracked and Counted counters catch leaks and double destruction or
 * deletion. Release-only tests check that bad indexes fail or hit a sink without touching memory
 * outside the array.
 */
#include "foundation/VXArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// An element that is not plain bytes and keeps count of its live objects, so that every path that
// constructs, moves or destroys elements is checked for leaks and double destruction.
// The count of live objects; tests compare against the value at their start, because a bad-index
// read keeps one default object per thread alive.
struct Tracked {
    static int live;
    std::string text;
    Tracked() { ++live; }
    Tracked(const char* t) : text(t) { ++live; }
    Tracked(const Tracked& o) : text(o.text) { ++live; }
    // A move still creates a live object; the moved-from one stays counted until it is destroyed.
    Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) noexcept = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return text == o.text; }
};
int Tracked::live = 0;

// Concatenates the elements' texts in iteration order, so one string compares both the order and
// the content.
template <class Array>
std::string Joined(const Array& a) {
    std::string s;
    for (const auto& e : a) s += e.text;
    return s;
}

std::string JoinedChars(const VXArray<char>& a) { return std::string(a.begin(), a.end()); }

// Builds the array by repeated Add, so its capacity follows the automatic steps.
VXArray<char> CharsOf(const std::string& s) {
    VXArray<char> a;
    for (char c : s) a.Add(c);
    return a;
}

// ---------------------------------------------------------------------------------------------------
// Growth

struct GrowCase {
    int64_t needed;
    int growBy;
    int64_t expected;
};
// Automatic growth (-1) steps through 4, 64, 256, 1024, 4096, 16384 and 65536, then adds 65536 to
// the need: 65537 becomes 131073. With a grow-by of g the result is (needed / g + 1) * g, e.g. 7
// with 3 gives (2 + 1) * 3 = 9 and 10 with 10 gives 20. A need of 0 still gives 4.
const GrowCase kGrowCases[] = {
    {1, -1, 4},         {4, -1, 4},           {5, -1, 64},          {64, -1, 64},
    {65, -1, 256},      {257, -1, 1024},      {1025, -1, 4096},     {4097, -1, 16384},
    {16385, -1, 65536}, {65536, -1, 65536},   {65537, -1, 131073},  {1000000, -1, 1065536},
    {1, 10, 10},        {9, 10, 10},          {10, 10, 20},         {11, 10, 20},
    {1, 1, 2},          {7, 3, 9},            {0, -1, 4},
};

TEST(ArrayGrowth, CapacityFollowsTheStepsAndTheGrowBySetting) {
    for (const auto& c : kGrowCases) {
        SCOPED_TRACE(testing::Message() << "needed " << c.needed << " growBy " << c.growBy);
        // A limit of INT_MAX lets the step rule act alone.
        EXPECT_EQ(VXArrayBase::GrowCapacity(c.needed, c.growBy, INT_MAX), c.expected);
    }
}

TEST(ArrayGrowth, CapacityIsCappedAtTheLimitAndANeedAboveItFails) {
    EXPECT_EQ(VXArrayBase::GrowCapacity(100, -1, 100), 100);
    // 70000 would step to 70000 + 65536 = 135536, so it is cut to the 80000 limit. A need above
    // the limit, or a negative one, returns -1.
    EXPECT_EQ(VXArrayBase::GrowCapacity(70000, -1, 80000), 80000);
    EXPECT_EQ(VXArrayBase::GrowCapacity(INT_MAX, 1000, INT_MAX), INT_MAX);
    EXPECT_EQ(VXArrayBase::GrowCapacity(101, -1, 100), -1);
    EXPECT_EQ(VXArrayBase::GrowCapacity(-1, -1, 100), -1);
}

TEST(ArrayGrowth, AddingElementsGrowsThroughTheAutomaticSteps) {
    VXNumberArray<int> a;
    std::vector<int> seen;
    for (int k = 0; k < 70000; ++k) {
        // Add returns the index of the new element.
        ASSERT_EQ(a.Add(k), k);
        if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
    }
    // The last step is taken at the 65537th element: 65537 + 65536.
    EXPECT_EQ(seen, (std::vector<int>{4, 64, 256, 1024, 4096, 16384, 65536, 65537 + 65536}));
    for (int k = 0; k < 70000; ++k) ASSERT_EQ(a[k], k);
}

TEST(ArrayGrowth, GrowBySettingIsHonoured) {
    VXNumberArray<int> a;
    a.SetGrowBy(10);
    std::vector<int> seen;
    for (int k = 0; k < 25; ++k) {
        a.Add(k);
        if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
    // A grow-by of zero brings back the automatic steps.
    a.SetGrowBy(0);
    EXPECT_EQ(a.GrowBy(), VXArrayBase::kGrowAutomatic);
}

TEST(ArrayGrowth, UnrepresentableSizesFailAndLeaveTheArrayAsItWas) {
    VXNumberArray<int> a;
    a.Add(1);
    a.Add(2);
    // Inserting INT_MAX elements into a count of 2 overflows MaxCount. Both failures leave count
    // and contents unchanged.
    EXPECT_FALSE(a.InsertAt(1, 9, INT_MAX));
    EXPECT_FALSE(a.Reserve(-1));
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_LE(VXNumberArray<int>::MaxCount(), INT_MAX);
    // MaxCount is bounded so that count times element size fits within half of size_t.
    EXPECT_LE(static_cast<uint64_t>(VXNumberArray<int>::MaxCount()) * sizeof(int), SIZE_MAX / 2);
}

// ---------------------------------------------------------------------------------------------------
// Insert and remove

struct EditCase {
    const char* start;
    char op;  // 'i' insert |count| copies of 'X', 'r' remove |count|
    int index;
    int count;
    const char* expected;
    bool result;  // for inserts
};
// Removes clip a range that runs past the end and ignore an index outside 0..count-1 or a count of
// zero or less. An insert at index == count appends, and inserting zero copies succeeds without
// change.
const EditCase kEditCases[] = {
    {"abcdef", 'i', 0, 1, "Xabcdef", true},
    {"abcdef", 'i', 3, 2, "abcXXdef", true},
    {"abcdef", 'i', 6, 1, "abcdefX", true},      // at the count: appends
    {"", 'i', 0, 3, "XXX", true},
    {"abcdef", 'i', 2, 0, "abcdef", true},
    {"abcdef", 'r', 0, 1, "bcdef", false},
    {"abcdef", 'r', 2, 3, "abf", false},
    {"abcdef", 'r', 4, 10, "abcd", false},       // range past the end stops at the end
    {"abcdef", 'r', 5, 1, "abcde", false},
    {"abcdef", 'r', 6, 1, "abcdef", false},      // outside: ignored
    {"abcdef", 'r', -1, 2, "abcdef", false},
    {"abcdef", 'r', 100, 1, "abcdef", false},
    {"abcdef", 'r', 1, 0, "abcdef", false},
    {"abcdef", 'r', 1, -3, "abcdef", false},
    {"abcdef", 'r', 0, INT_MAX, "", false},
    {"", 'r', 0, 1, "", false},
};

TEST(ArrayEdit, InsertAndRemoveMoveLaterElements) {
    const int baseline = Tracked::live;
    for (const auto& c : kEditCases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.op << " " << c.index << "," << c.count);
        // Plain elements.
        VXArray<char> plain = CharsOf(c.start);
        // Object elements.
        VXArray<Tracked> objects;
        for (const char* p = c.start; *p; ++p) objects.Add(Tracked(std::string(1, *p).c_str()));
        if (c.op == 'i') {
            EXPECT_EQ(plain.InsertAt(c.index, 'X', c.count), c.result);
            EXPECT_EQ(objects.InsertAt(c.index, Tracked("X"), c.count), c.result);
        } else {
            plain.RemoveAt(c.index, c.count);
            objects.RemoveAt(c.index, c.count);
        }
        EXPECT_EQ(JoinedChars(plain), c.expected);
        EXPECT_EQ(Joined(objects), c.expected);
        // The temporaries are gone by now, so the live objects are exactly the array's elements.
        EXPECT_EQ(Tracked::live - baseline, objects.Count());
        // Freed and spare cells of a plain array are zero.
        for (int k = plain.Count(); k < plain.Capacity(); ++k) EXPECT_EQ(plain.Data()[k], 0) << k;
    }
    EXPECT_EQ(Tracked::live, baseline);
}

TEST(ArrayEdit, AddingAnElementOfTheSameArrayWhileItGrowsIsSafe) {
    const int baseline = Tracked::live;
    {
        VXArray<Tracked> a;
        a.Add("first");
        for (int k = 0; k < 200; ++k) {
            // Add receives a reference into the block it reallocates, so the value must be copied
            // before the old block is released. 1 + 200 * 2 = 401 elements.
            a.Add(a[0]);  // the argument lives in the storage that the add reallocates
            a.InsertAt(0, a[a.Count() - 1]);
        }
        EXPECT_EQ(a.Count(), 401);
        for (const auto& e : a) ASSERT_EQ(e.text, "first");
        // Inserting the array into itself doubles it to 802. SetAtGrow(900) then
        // default-constructs 801..899, which is why element 850 is empty.
        a.InsertArray(1, a);  // an array inserted into itself
        EXPECT_EQ(a.Count(), 802);
        a.SetAtGrow(900, a[0]);
        EXPECT_EQ(a.Count(), 901);
        EXPECT_EQ(a[900].text, "first");
        EXPECT_EQ(a[850].text, "");
    }
    EXPECT_EQ(Tracked::live, baseline);
}

TEST(ArrayEdit, SetCountCopyAssignAndRemoveAll) {
    const int baseline = Tracked::live;
    {
        VXArray<Tracked> a;
        a.Add("a");
        // The four added elements are default objects with empty text, so Joined still gives "a".
        ASSERT_TRUE(a.SetCount(5));
        EXPECT_EQ(Joined(a), "a");
        EXPECT_EQ(a.Count(), 5);
        a[3].text = "d";
        // The copy is deep: changing b[0] leaves a untouched.
        VXArray<Tracked> b = a;
        b[0].text = "z";
        EXPECT_EQ(Joined(a), "ad");
        EXPECT_EQ(Joined(b), "zd");
        ASSERT_TRUE(a.SetCount(1));
        EXPECT_EQ(Joined(a), "a");
        a = b;
        EXPECT_TRUE(a == b);
        VXArray<Tracked> c = std::move(b);
        EXPECT_EQ(b.Count(), 0);
        EXPECT_EQ(Joined(c), "zd");
        c.RemoveAll(false);
        EXPECT_EQ(c.Count(), 0);
        EXPECT_GT(c.Capacity(), 0);
        c.RemoveAll();
        EXPECT_EQ(c.Capacity(), 0);
        // a holds the five elements copied from b; b was moved from and c was emptied.
        EXPECT_EQ(Tracked::live - baseline, 5);
        a.FreeExtra();
        // FreeExtra trims capacity down to the count of 5.
        EXPECT_EQ(a.Capacity(), 5);
    }
    EXPECT_EQ(Tracked::live, baseline);
}

TEST(ArrayEdit, FindAddUniqueAndRemoveByValue) {
    VXArray<char> a = CharsOf("abcab");
    EXPECT_EQ(a.Find('b'), 1);
    EXPECT_EQ(a.Find('b', 2), 4);
    EXPECT_EQ(a.Find('z'), -1);
    // A negative start index is treated as 0.
    EXPECT_EQ(a.Find('a', -5), 0);
    EXPECT_EQ(a.AddUnique('c'), 2);
    EXPECT_EQ(a.AddUnique('d'), 5);
    // Remove takes out only the first match: "abcabd" loses its leading 'a'.
    EXPECT_TRUE(a.Remove('a'));
    EXPECT_FALSE(a.Remove('q'));
    EXPECT_EQ(JoinedChars(a), "bcabd");
}

#ifdef NDEBUG
// Bad indexes are caller faults: they assert in debug builds; release builds must stay memory-safe.
TEST(ArrayEdit, BadIndexesNeverTouchMemoryOutsideTheArray) {
    VXArray<Tracked> a;
    a.Add("a");
    // Reads at a bad index return a default object instead of touching memory.
    EXPECT_EQ(a.GetAt(1).text, "");
    EXPECT_EQ(a[-1].text, "");
    // The write lands in the sink object, and the sink is reset before the next bad read.
    a[7].text = "written into the sink";
    EXPECT_EQ(a[7].text, "");  // the next bad read does not see it
    EXPECT_FALSE(a.SetAt(1, Tracked("b")));
    EXPECT_FALSE(a.InsertAt(2, Tracked("b")));
    EXPECT_FALSE(a.InsertAt(-1, Tracked("b")));
    EXPECT_FALSE(a.SetCount(-1));
    EXPECT_FALSE(a.SetAtGrow(-1, Tracked("b")));
    EXPECT_EQ(Joined(a), "a");
    EXPECT_EQ(a.Count(), 1);

    // An empty number array reads 0 at index 0 and for Last.
    VXNumberArray<int> empty;
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(empty.Last(), 0);
}
#endif

// ---------------------------------------------------------------------------------------------------
// Owning array

struct Counted {
    static int created;
    static int deleted;
    int id;
    explicit Counted(int i) : id(i) { ++created; }
    ~Counted() { ++deleted; }
};
int Counted::created = 0;
int Counted::deleted = 0;

// |act| operates on an owning array of four objects, ids 0..3. The case then checks the deletions
// made so far and the count left in the array.
struct OwnedCase {
    const char* name;
    void (*act)(VXOwnedPtrArray<Counted>& a, std::vector<Counted*>& detached);
    int deletedBeforeDestruction;
    int countAfter;
};
// Replacing an element by itself deletes nothing. Detach hands object 3 out undeleted. "move out"
// deletes all four when b dies inside the lambda. Move assignment deletes a's four old objects and
// keeps b's one.
const OwnedCase kOwnedCases[] = {
    {"nothing", [](VXOwnedPtrArray<Counted>&, std::vector<Counted*>&) {}, 0, 4},
    {"remove one", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.RemoveAt(1); }, 1, 3},
    {"remove range past end", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.RemoveAt(2, 9); }, 2, 2},
    {"remove outside", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.RemoveAt(4); }, 0, 4},
    {"remove all", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.RemoveAll(); }, 4, 0},
    {"replace", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.SetAt(0, new Counted(9)); }, 1, 4},
    {"replace by itself", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.SetAt(0, a[0]); }, 0, 4},
    {"detach", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>& d) { d.push_back(a.Detach(3)); }, 0, 3},
    {"insert", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { a.InsertAt(2, new Counted(7)); }, 0, 5},
    {"move out", [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) { VXOwnedPtrArray<Counted> b(std::move(a)); }, 4, 0},
    {"move assign over",
     [](VXOwnedPtrArray<Counted>& a, std::vector<Counted*>&) {
         VXOwnedPtrArray<Counted> b;
         b.Add(new Counted(5));
         a = std::move(b);
     },
     4, 1},
};

TEST(OwnedPointerArray, DeletesEveryObjectExactlyOnce) {
    for (const auto& c : kOwnedCases) {
        SCOPED_TRACE(c.name);
        Counted::created = 0;
        Counted::deleted = 0;
        std::vector<Counted*> detached;
        {
            VXOwnedPtrArray<Counted> a;
            for (int k = 0; k < 4; ++k) a.Add(new Counted(k));
            c.act(a, detached);
            EXPECT_EQ(Counted::deleted, c.deletedBeforeDestruction);
            EXPECT_EQ(a.Count(), c.countAfter);
        }
        // Destruction deleted everything still owned; detached objects are the caller's.
        EXPECT_EQ(Counted::deleted, Counted::created - static_cast<int>(detached.size()));
        // The one detached object is the test's to delete, after which every created object has
        // been deleted exactly once.
        for (Counted* d : detached) {
            EXPECT_EQ(d->id, 3);
            delete d;
        }
        EXPECT_EQ(Counted::deleted, Counted::created);
    }
}

#ifdef NDEBUG
TEST(OwnedPointerArray, ABadIndexDeletesTheOfferedObjectAndNothingElse) {
    Counted::deleted = 0;
    VXOwnedPtrArray<Counted> a;
    a.Add(new Counted(1));
    // A failed SetAt or InsertAt still deletes the pointer it was offered, and only that one.
    EXPECT_FALSE(a.SetAt(5, new Counted(2)));
    EXPECT_FALSE(a.InsertAt(5, new Counted(3)));
    EXPECT_EQ(Counted::deleted, 2);
    EXPECT_EQ(a.GetAt(5), nullptr);
    EXPECT_EQ(a.Detach(5), nullptr);
    EXPECT_EQ(a[0]->id, 1);
}
#endif

TEST(OwnedPointerArray, SortsByTheObjects) {
    VXOwnedPtrArray<Counted> a;
    for (int id : {5, 1, 4, 2, 3}) a.Add(new Counted(id));
    // SortBy compares the objects the pointers refer to.
    a.SortBy([](const Counted& x, const Counted& y) { return x.id < y.id; });
    std::vector<int> ids;
    for (Counted* c : a) ids.push_back(c->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
}

// ---------------------------------------------------------------------------------------------------
// Sorting

struct Descending : IVXQSortCompare<int> {
    // Negative means a comes first, so the larger value leads. The pattern values stay below 5001,
    // so the subtraction cannot overflow.
    int Compare(const int& a, const int& b) const override { return b - a; }
};

// The fixed seed makes the "random" shape the same on every run.
std::vector<int> Pattern(const std::string& kind, int n) {
    std::vector<int> v(n);
    std::mt19937 rng(12345);
    for (int k = 0; k < n; ++k) {
        if (kind == "sorted") v[k] = k;
        else if (kind == "reversed") v[k] = n - k;
        else if (kind == "equal") v[k] = 7;
        else if (kind == "two values") v[k] = k % 2;
        else if (kind == "organ pipe") v[k] = k < n / 2 ? k : n - k;
        else v[k] = static_cast<int>(rng() % 1000);
    }
    return v;
}

TEST(ArraySort, SortsEveryShapeOfInput) {
    for (const char* kind : {"sorted", "reversed", "equal", "two values", "organ pipe", "random"}) {
        for (int n : {0, 1, 2, 3, 16, 17, 100, 5000}) {
            SCOPED_TRACE(testing::Message() << kind << " " << n);
            std::vector<int> v = Pattern(kind, n);
            VXNumberArray<int> a;
            for (int x : v) a.Add(x);
            // The descending result is checked against std::sort, then SortAscending must give the
            // reverse.
            a.Sort(Descending());
            std::sort(v.begin(), v.end(), [](int x, int y) { return x > y; });
            ASSERT_EQ(std::vector<int>(a.begin(), a.end()), v);
            a.SortAscending();
            std::reverse(v.begin(), v.end());
            ASSERT_EQ(std::vector<int>(a.begin(), a.end()), v);
        }
    }
}

TEST(ArraySort, AnInconsistentComparisonKeepsEveryElementInBounds) {
    const int baseline = Tracked::live;
    std::mt19937 rng(99);
    VXArray<Tracked> a;
    for (int k = 0; k < 3000; ++k) a.Add(Tracked(std::to_string(k).c_str()));
    // The comparison answers at random. Sorting must still leave every original element exactly
    // once, and the live count shows no extra copies remain.
    a.SortBy([&rng](const Tracked&, const Tracked&) { return (rng() & 1) != 0; });
    std::vector<int> values;
    for (const auto& e : a) values.push_back(std::stoi(e.text));
    std::sort(values.begin(), values.end());
    for (int k = 0; k < 3000; ++k) ASSERT_EQ(values[k], k);
    EXPECT_EQ(Tracked::live - baseline, 3000);
}

}  // namespace

namespace {

// An element whose type requires 16-byte alignment, more than the heap's default on some targets.
struct alignas(16) Wide {
    double value;
};

TEST(VXArrayAlignment, ElementsThatNeedSixteenBytesGetThem) {
    // The heap of 32-bit Windows aligns to 8 bytes; growing many times makes a lucky pass unlikely.
    VXArray<Wide> wide;
    wide.SetGrowBy(1);  // a new block for every element
    std::vector<void*> keep;  // small heap blocks in between shift the next block's address
    for (int k = 0; k < 300; ++k) {
        wide.Add(Wide{static_cast<double>(k)});
        // Checked after every add, because each add moves the data to a new block.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.Data()) % 16, 0u) << "count " << wide.Count();
        keep.push_back(::operator new(24));
    }
    for (void* p : keep) ::operator delete(p);
    EXPECT_EQ(wide.Data()[299].value, 299.0);
}

}  // namespace
