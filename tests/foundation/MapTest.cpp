/*
 * Exercises the hash map in VXMap.h along with its owning-pointer map, its key set and the block
 * allocator that supplies node cells. The bucket tests pin down bucket counts, head-of-chain
 * insertion and bucket-by-bucket iteration order. The content tests check each operation against
 * fixed expectations or a std::map model, through rehashes, copies and moves. Positions from First
 * and Next drive hand-written walks, and RemoveAt returns the position to continue from. The
 * owning map is checked with static creation and deletion counters, and the allocator with cell
 * addresses and its live and block counts.
 */
#include "foundation/VXMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Walks the map through the position interface rather than range-for, so the key order is exactly
// what First and Next produce; a null position ends the walk.
template <class Map>
std::vector<int> KeysInOrder(const Map& map) {
    std::vector<int> keys;
    for (VXMapPosition p = map.First(); p; p = map.Next(p)) keys.push_back(map.KeyAt(p));
    return keys;
}

// ---------------------------------------------------------------------------------------------------
// Buckets

struct BucketCase {
    int64_t size;
    bool roomToSpare;
    int expected;
};
// Without room to spare the count is the smallest 2^n-1 that is at least the request, so 7 stays 7
// and 8 becomes 15. Sizes of zero or below still get the minimum of 7, and INT32_MAX is capped at
// kMaxBuckets. With room to spare the step comes earlier: 7 already needs 15 and 14 needs 31,
// while 13 still fits in 15.
const BucketCase kBucketCases[] = {
    {0, false, 7},    {1, false, 7},      {7, false, 7},        {8, false, 15},     {15, false, 15},
    {16, false, 31},  {100, false, 127},  {128, false, 255},    {-5, false, 7},     {6, true, 7},
    {7, true, 15},    {10, true, 15},     {13, true, 15},       {14, true, 31},     {100, true, 127},
    {107, true, 255}, {INT32_MAX, false, VXMapBase::kMaxBuckets},
};

TEST(MapBuckets, CountIsOneBelowThePowerOfTwoAboveTheRequest) {
    for (const auto& c : kBucketCases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.roomToSpare ? " with room" : ""));
        EXPECT_EQ(VXMapBase::BucketCountFor(c.size, c.roomToSpare), c.expected);
    }
    // The constructor takes the same two arguments, and 100 with room to spare gives 127, as in
    // the table.
    VXMap<int, int> map(100, true);
    EXPECT_EQ(map.BucketCount(), 127);
}

TEST(MapBuckets, NewNodesGoToTheHeadAndIterationRunsBucketByBucket) {
    VXMap<int, int> map;  // 7 buckets: 1, 8 and 15 share bucket 1
    ASSERT_EQ(map.BucketCount(), 7);
    for (int key : {3, 1, 8, 15, 0}) map.Set(key, key * 10);
    // With 7 buckets, 0 sits alone in bucket 0, 15, 8 and 1 share bucket 1, and 3 is in bucket 3.
    // Each insert goes to the head of its chain, so bucket 1 reads 15, 8, 1 and the full walk
    // reads 0, 15, 8, 1, 3.
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{0, 15, 8, 1, 3}));
    std::vector<int> values;
    // Range-for must follow the same order as First and Next, so the values are the keys times ten
    // in that order.
    for (auto [key, value] : map) values.push_back(value);
    EXPECT_EQ(values, (std::vector<int>{0, 150, 80, 10, 30}));
}

TEST(MapBuckets, SettingTheSizeRehashesEveryNode) {
    // The sizes cover zero, the minimum, one step past it, growth well beyond the node count and a
    // shrink to 3, which still ends at 7 buckets holding all 200 nodes.
    for (int size : {0, 7, 8, 50, 1000, 3}) {
        SCOPED_TRACE(size);
        VXMap<int, std::string> map;
        for (int k = 0; k < 200; ++k) map.Set(k * 7, std::to_string(k));
        map.SetBucketCount(size);
        EXPECT_EQ(map.BucketCount(), VXMapBase::BucketCountFor(size, false));
        ASSERT_EQ(map.Count(), 200);
        std::set<int> seen;
        for (auto entry : map) {
            // A node visited twice or lost during the rehash would show up here as a duplicate key
            // or a wrong count.
            EXPECT_TRUE(seen.insert(entry.key).second) << entry.key;
            EXPECT_EQ(entry.value, std::to_string(entry.key / 7));
        }
        EXPECT_EQ(seen.size(), 200u);
        for (int k = 0; k < 200; ++k) ASSERT_NE(map.Find(k * 7), nullptr) << k;
    }
}

TEST(MapBuckets, ACrowdedMapGrowsItsBucketsByItself) {
    VXMap<int, int> map;
    for (int k = 0; k < 15; ++k) map.Set(k, k);
    // Fifteen nodes exceed 2 × 7 = 14, so the count rises from 7 to 31 without any call to
    // SetBucketCount.
    EXPECT_EQ(map.BucketCount(), 31);  // past two nodes per bucket
    for (int k = 15; k < 100000; ++k) map.Set(k, k);
    // After 100000 inserts there must be at least 50000 buckets, and sampled lookups confirm that
    // every growth step kept the values.
    EXPECT_GE(map.BucketCount(), 100000 / 2);
    for (int k = 0; k < 100000; k += 997) ASSERT_EQ(map.Get(k, -1), k);
}

// ---------------------------------------------------------------------------------------------------
// Contents

TEST(MapContents, SetLookupRemoveAndCount) {
    // Walks one map through the empty state, replacement, a failed lookup, a defaulted Get,
    // creation by operator[], Emplace on an existing key, removal and RemoveAll.
    VXMap<int, std::string> map;
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.First(), nullptr);
    EXPECT_FALSE(map.Remove(1));
    map.Set(1, "one");
    map.Set(2, "two");
    map.Set(1, "uno");  // replaces
    EXPECT_EQ(map.Count(), 2);
    std::string value;
    EXPECT_TRUE(map.Lookup(1, value));
    EXPECT_EQ(value, "uno");
    value = "untouched";
    // A failed Lookup must leave its output argument as it was, which the "untouched" sentinel
    // shows.
    EXPECT_FALSE(map.Lookup(3, value));
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(map.Get(3, "none"), "none");
    // operator[] creates an empty string for the missing key 3, then the append works on the
    // stored value in place.
    map[3] += "three";
    EXPECT_EQ(*map.Find(3), "three");
    // Emplace returns the cell and whether it was added; on an existing key it yields the stored
    // value without overwriting it.
    auto [cell, added] = map.Emplace(3);
    EXPECT_FALSE(added);
    EXPECT_EQ(cell, "three");
    EXPECT_TRUE(map.Remove(1));
    EXPECT_FALSE(map.Contains(1));
    EXPECT_EQ(map.Count(), 2);
    map.RemoveAll();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.First(), nullptr);
    map.Set(5, "five");  // usable again after RemoveAll
    EXPECT_EQ(map.Get(5), "five");
}

// Every mix of inserts, replacements and removals must leave the map equal to a reference model,
// whatever rehashes happened in between.
TEST(MapContents, RemovalDuringBuildUpMatchesAReferenceModel) {
    // Each seed gives a different but repeatable mix: three steps in five set, one removes, and
    // one may rehash on steps divisible by 1000. Keys are limited to 3000, so replacements and
    // removals of present keys happen often.
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        VXMap<uint32_t, std::string> map;
        std::map<uint32_t, std::string> model;
        for (int step = 0; step < 20000; ++step) {
            uint32_t key = rng() % 3000;
            switch (rng() % 5) {
                case 0:
                case 1:
                case 2:
                    map.Set(key, std::to_string(step));
                    model[key] = std::to_string(step);
                    break;
                case 3:
                    // Remove must report true exactly when the model held the key.
                    EXPECT_EQ(map.Remove(key), model.erase(key) == 1);
                    break;
                default:
                    if (step % 1000 == 0) map.SetBucketCount(static_cast<int>(rng() % 5000));
                    break;
            }
        }
        ASSERT_EQ(static_cast<size_t>(map.Count()), model.size());
        std::map<uint32_t, std::string> seen;
        // Rebuilding a std::map from the iteration catches both duplicated and lost nodes before
        // the comparison with the model.
        for (auto [key, value] : map) EXPECT_TRUE(seen.emplace(key, value).second) << key;
        EXPECT_EQ(seen, model);
    }
}

TEST(MapContents, RemovingAtThePositionWhileIteratingVisitsEveryNodeOnce) {
    VXMap<int, int> map;
    for (int k = 0; k < 500; ++k) map.Set(k, k);
    std::set<int> visited;
    for (VXMapPosition p = map.First(); p;) {
        int key = map.KeyAt(p);
        EXPECT_TRUE(visited.insert(key).second);
        // RemoveAt returns the position after the removed node, so the walk goes on without
        // calling Next on a freed position.
        p = key % 3 == 0 ? map.RemoveAt(p) : map.Next(p);
    }
    EXPECT_EQ(visited.size(), 500u);
    // Keys 0 to 498 in steps of 3 are 167 multiples of three, which leaves 333 nodes.
    EXPECT_EQ(map.Count(), 500 - 167);
    for (auto [key, value] : map) EXPECT_NE(key % 3, 0);
}

TEST(MapContents, CopiesAreIndependentAndIterateInTheSameOrder) {
    VXMap<int, std::string> map;
    for (int k = 0; k < 100; ++k) map.Set(k * 13, std::to_string(k));
    VXMap<int, std::string> copy = map;
    // Equal key order shows that the copy reproduces the original's bucket layout.
    EXPECT_EQ(KeysInOrder(copy), KeysInOrder(map));
    copy.Set(0, "changed");
    EXPECT_EQ(map.Get(0), "0");
    VXMap<int, std::string> moved = std::move(copy);
    EXPECT_EQ(moved.Get(0), "changed");
    // After the move the source is empty but still usable, as the assignment below shows.
    EXPECT_EQ(copy.Count(), 0);
    copy = map;
    EXPECT_EQ(copy.Count(), 100);
    // Assigning a fresh map empties the original without touching the copy taken from it.
    map = VXMap<int, std::string>();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(copy.Get(13), "1");
}

TEST(MapContents, PointerKeysAndGetNext) {
    int objects[4] = {};
    VXMap<int*, int> map;
    for (int k = 0; k < 4; ++k) map.Set(&objects[k], k);
    int sum = 0;
    int count = 0;
    VXMapPosition p = map.First();
    while (p) {
        int* key = nullptr;
        int value = -1;
        // GetNext fills key and value and advances p, so the loop ends when p becomes null after
        // the last node.
        map.GetNext(p, key, value);
        EXPECT_EQ(key, &objects[value]);
        sum += value;
        ++count;
    }
    EXPECT_EQ(count, 4);
    // Values 0 to 3 sum to 6, so each node was seen exactly once.
    EXPECT_EQ(sum, 6);
}

// ---------------------------------------------------------------------------------------------------
// Owning map and set

struct Counted {
    // Static counters shared by all instances; each case resets them before it builds its map.
    static int created;
    static int deleted;
    int id;
    explicit Counted(int i) : id(i) { ++created; }
    ~Counted() { ++deleted; }
};
int Counted::created = 0;
int Counted::deleted = 0;

using OwnedMap = VXOwnedPtrMap<int, Counted>;
struct OwnedCase {
    const char* name;
    // Each case acts on a map holding ids 0, 1 and 2 and may collect pointers it takes out. It
    // states how many objects must be deleted before destruction and how many entries remain
    // afterward.
    void (*act)(OwnedMap& map, std::vector<Counted*>& detached);
    int deletedBeforeDestruction;
    int countAfter;
};
// "replace by itself" stores the pointer already held under key 2, which must not delete it. "move
// assign over" must delete the three old objects, while the moved-in one lives until the map is
// destroyed.
const OwnedCase kOwnedCases[] = {
    {"nothing", [](OwnedMap&, std::vector<Counted*>&) {}, 0, 3},
    {"remove", [](OwnedMap& m, std::vector<Counted*>&) { EXPECT_TRUE(m.Remove(1)); }, 1, 2},
    {"remove missing", [](OwnedMap& m, std::vector<Counted*>&) { EXPECT_FALSE(m.Remove(9)); }, 0, 3},
    {"replace", [](OwnedMap& m, std::vector<Counted*>&) { m.Set(2, new Counted(7)); }, 1, 3},
    {"replace by itself", [](OwnedMap& m, std::vector<Counted*>&) { m.Set(2, m.Find(2)); }, 0, 3},
    {"remove all", [](OwnedMap& m, std::vector<Counted*>&) { m.RemoveAll(); }, 3, 0},
    {"remove at", [](OwnedMap& m, std::vector<Counted*>&) { m.RemoveAt(m.First()); }, 1, 2},
    {"detach", [](OwnedMap& m, std::vector<Counted*>& d) { d.push_back(m.Detach(0)); }, 0, 2},
    {"move assign over",
     [](OwnedMap& m, std::vector<Counted*>&) {
         OwnedMap other;
         other.Set(5, new Counted(5));
         m = std::move(other);
     },
     3, 1},
};

TEST(OwnedPointerMap, DeletesEveryObjectExactlyOnce) {
    for (const auto& c : kOwnedCases) {
        SCOPED_TRACE(c.name);
        Counted::created = 0;
        Counted::deleted = 0;
        std::vector<Counted*> detached;
        {
            OwnedMap map;
            for (int k = 0; k < 3; ++k) map.Set(k, new Counted(k));
            c.act(map, detached);
            EXPECT_EQ(Counted::deleted, c.deletedBeforeDestruction);
            EXPECT_EQ(map.Count(), c.countAfter);
        }
        // Once the map is destroyed, every created object is deleted except those handed out by
        // Detach, which the loop below deletes itself.
        EXPECT_EQ(Counted::deleted, Counted::created - static_cast<int>(detached.size()));
        for (Counted* d : detached) {
            // Detach(0) must have handed over the object with id 0.
            EXPECT_EQ(d->id, 0);
            delete d;
        }
    }
}

TEST(UniqueList, AddsEachKeyOnce) {
    VXUniqueList<int> set;
    EXPECT_TRUE(set.Add(4));
    EXPECT_FALSE(set.Add(4));
    EXPECT_TRUE(set.Add(11));
    EXPECT_TRUE(set.Contains(11));
    EXPECT_FALSE(set.Contains(5));
    EXPECT_EQ(set.Count(), 2);
    std::multiset<int> seen(set.begin(), set.end());
    EXPECT_EQ(seen, (std::multiset<int>{4, 11}));
    EXPECT_TRUE(set.Remove(4));
    EXPECT_FALSE(set.Remove(4));
    EXPECT_EQ(set.Count(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Node allocator

TEST(BlockAllocator, HandsOutDistinctAlignedCellsAndReusesFreedOnes) {
    // Cells of 24 bytes; the 20 allocations below fill 3 blocks, which matches 8 cells per block
    // (8 + 8 + 4).
    CBlockDataContainer cells(24, 8);
    // The cell size is rounded up to the default new alignment, so every cell after the first in a
    // block stays aligned too.
    EXPECT_EQ(cells.CellSize() % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    std::set<void*> handed;
    std::vector<void*> order;
    for (int k = 0; k < 20; ++k) {
        void* cell = cells.Allocate();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
        EXPECT_TRUE(handed.insert(cell).second);
        std::memset(cell, 0xAB, 24);  // the whole cell is usable
        order.push_back(cell);
    }
    EXPECT_EQ(cells.LiveCount(), 20);
    EXPECT_EQ(cells.BlockCount(), 3);
    cells.Free(order[5]);
    cells.Free(order[9]);
    // Freed cells are reused last-freed first, and reusing them takes no new block.
    EXPECT_EQ(cells.Allocate(), order[9]);
    EXPECT_EQ(cells.Allocate(), order[5]);
    EXPECT_EQ(cells.BlockCount(), 3);
    // FreeAll releases the blocks themselves, yet the container can still allocate afterward.
    cells.FreeAll();
    EXPECT_EQ(cells.LiveCount(), 0);
    EXPECT_EQ(cells.BlockCount(), 0);
    EXPECT_NE(cells.Allocate(), nullptr);
}

TEST(BlockAllocator, EveryCellIsAlignedWhateverTheHeapGives) {
    // The heap of 32-bit Windows aligns to 8 bytes although fundamental types may need 16; many
    // blocks of several cell sizes make a lucky pass unlikely.
    for (size_t size : {1u, 8u, 12u, 24u, 40u}) {
        // With only 3 cells per block, 60 allocations open 20 blocks, each at a heap address that
        // the alignment check must survive.
        CBlockDataContainer cells(size, 3);
        std::vector<void*> keep;  // small heap blocks in between shift the next block's address
        for (int k = 0; k < 60; ++k) {
            void* cell = cells.Allocate();
            EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << "cell size " << size;
            // These are kept until the loop ends, so the heap cannot hand the same space back.
            keep.push_back(::operator new(size));
        }
        for (void* p : keep) ::operator delete(p);
    }
}

}  // namespace
