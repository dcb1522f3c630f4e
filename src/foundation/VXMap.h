// Hash maps and sets of the foundation library.
//
//   CBlockDataContainer        fixed-size cells carved from blocks, with a free list (the map's nodes)
//   VXMapBase                  buckets, count, rehash and bucket-by-bucket iteration
//   VXMap<K, V, Traits>        hash map with chained buckets
//   VXOwnedPtrMap<K, T, ...>   map whose values are owned pointers (deleted on removal,
//                              replacement and destruction)
//   VXUniqueList<K, Traits>    set (a map without values)
//
// The string-keyed kinds (VXStringMap, VXStringToOwnedPtrMap, VXStringUniqueList,
// VXStringCRCUniqueList) are in VXStringMap.h.
//
// Buckets: the bucket count is one less than a power of two (7, 15, 31, ...): the smallest power of
// two from 8 up that exceeds the requested size (or 120% of it when room to spare is asked for),
// minus 1. The bucket of a key is its hash modulo the bucket count. New nodes go to the head of their
// bucket's chain. The map also rehashes by itself once it holds more than twice as many nodes as it
// has buckets, so lookups stay short however many entries are added.
//
// Iteration runs bucket by bucket from 0 and along each chain: neither insertion nor key order.
// Positions (VXMapPosition) stay valid until their node is removed or the map rehashes (an insert
// may rehash; lookups, value changes and RemoveAt of another position do not). To remove while
// iterating use RemoveAt(position), which returns the next position.
//
// Ownership: a map owns copies of its keys and values; VXOwnedPtrMap also owns the pointed-to values.
// Failures: none reported; running out of memory ends the process (std::bad_alloc is not caught).
// Thread: a map is used by one thread at a time; const operations may run concurrently.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/VXArray.h"

// ------------------------------------------------------------------------------------------------
// Node allocator

// Hands out cells of one size from blocks of |cellsPerBlock| cells; freed cells are reused before a
// new block is taken. Blocks are returned to the heap only by FreeAll and the destructor, so the cells
// must no longer hold live objects then. Cells are aligned for any fundamental type.
class CBlockDataContainer {
public:
    explicit CBlockDataContainer(size_t cellSize, int cellsPerBlock = 32);
    CBlockDataContainer(const CBlockDataContainer&) = delete;
    CBlockDataContainer& operator=(const CBlockDataContainer&) = delete;
    ~CBlockDataContainer() { FreeAll(); }

    // An uninitialised cell.
    void* Allocate();
    // Returns a cell obtained from Allocate of this container.
    void Free(void* cell);
    // Returns every block to the heap.
    void FreeAll();
    // Cells handed out and not yet freed.
    int LiveCount() const { return live_; }
    int BlockCount() const { return blocks_; }
    size_t CellSize() const { return cellSize_; }
    void Swap(CBlockDataContainer& other) noexcept;

private:
    struct Block {
        Block* next;
    };
    struct FreeCell {
        FreeCell* next;
    };
    static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static constexpr size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
    // Blocks come from the aligned allocation, the header and every cell size are multiples of the
    // alignment: so is every cell's address.
    static_assert(kHeader % kAlign == 0);

    size_t cellSize_;
    int cellsPerBlock_;
    Block* firstBlock_ = nullptr;
    FreeCell* freeList_ = nullptr;
    int live_ = 0;
    int blocks_ = 0;
};

// ------------------------------------------------------------------------------------------------
// Untyped map core

struct VXMapNodeBase {
    VXMapNodeBase* next;
    uint32_t hash;
};
using VXMapPosition = const VXMapNodeBase*;

class VXMapBase {
public:
    int Count() const { return count_; }
    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    // Current bucket count (the one the first insert will use when nothing is stored yet).
    int BucketCount() const { return bucketCount_; }

    // Bucket count for a requested size: the smallest power of two from 8 up exceeding |size| (or
    // 120% of it with |roomToSpare|), minus 1; at most kMaxBuckets.
    static int BucketCountFor(int64_t size, bool roomToSpare);
    static constexpr int kMaxBuckets = (1 << 26) - 1;

    // Sets the bucket count from |size| (see BucketCountFor) and rehashes every node into it.
    void SetBucketCount(int size, bool roomToSpare = false);

    // Iteration: First() then Next() until nullptr.
    VXMapPosition First() const;
    VXMapPosition Next(VXMapPosition position) const;

protected:
    explicit VXMapBase(size_t nodeSize) : nodes_(nodeSize) {}
    VXMapBase(const VXMapBase&) = delete;
    VXMapBase& operator=(const VXMapBase&) = delete;
    ~VXMapBase();

    int BucketOf(uint32_t hash) const { return static_cast<int>(hash % static_cast<uint32_t>(bucketCount_)); }
    // The chain head for |hash|, or nullptr when no buckets exist yet.
    VXMapNodeBase* ChainFor(uint32_t hash) const { return buckets_ ? buckets_[BucketOf(hash)] : nullptr; }
    // Memory for a node; link it with LinkNew after constructing it.
    void* NewNodeMemory() { return nodes_.Allocate(); }
    // Puts a constructed node at the head of its chain (allocating buckets, growing when crowded).
    void LinkNew(VXMapNodeBase* node);
    // Takes |node| out of its chain; the caller destroys it and calls FreeNodeMemory.
    void Unlink(VXMapNodeBase* node);
    void FreeNodeMemory(VXMapNodeBase* node) { nodes_.Free(node); }
    // Drops the bucket table and all node memory; the caller has destroyed the nodes.
    void ResetStorage();
    void SwapBase(VXMapBase& other) noexcept;
    void EnsureBuckets();
    void Rehash(int bucketCount);

    VXMapNodeBase** buckets_ = nullptr;
    int bucketCount_ = 7;
    int count_ = 0;
    CBlockDataContainer nodes_;
};

// ------------------------------------------------------------------------------------------------
// Key traits

// Hash and equality of a key type; Key() turns a lookup argument into what Hash and Equal take, so
// lookups by a related type (a text view for a string key) need not build a key object.
template <class K>
struct VXMapTraits {
    static uint32_t Hash(const K& key) {
        if constexpr (std::is_pointer_v<K>) {
            // Heap addresses are aligned: the low bits carry no information.
            uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 4;
            return static_cast<uint32_t>(v ^ (v >> 32));
        } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
            uint64_t v = static_cast<uint64_t>(key);
            return static_cast<uint32_t>(v ^ (v >> 32));
        } else {
            return key.Hash();
        }
    }
    static bool Equal(const K& stored, const K& key) { return stored == key; }
    static const K& Key(const K& key) { return key; }
    template <class L>
    static K Key(const L& key) {
        return K(key);
    }
};

// ------------------------------------------------------------------------------------------------
// The map

template <class K, class V, class Traits = VXMapTraits<K>>
class VXMap : public VXMapBase {
    struct Node : VXMapNodeBase {
        template <class... A>
        Node(uint32_t h, const K& k, A&&... v) : key(k), value(std::forward<A>(v)...) {
            next = nullptr;
            hash = h;
        }
        const K key;
        V value;
    };
    static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned keys or values are not supported");

public:
    using key_type = K;
    using mapped_type = V;

    // A range-for element: for (auto [key, value] : map) or for (auto entry : map) entry.value = ...
    struct Entry {
        const K& key;
        V& value;
    };
    struct ConstEntry {
        const K& key;
        const V& value;
    };
    template <bool isConst>
    class Iterator {
    public:
        using MapType = std::conditional_t<isConst, const VXMap, VXMap>;
        // Entries are proxies made on the fly, so this is an input iterator for the standard library.
        using iterator_category = std::input_iterator_tag;
        using value_type = std::conditional_t<isConst, ConstEntry, Entry>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        Iterator(MapType* map, VXMapPosition position) : map_(map), position_(position) {}
        std::conditional_t<isConst, ConstEntry, Entry> operator*() const {
            Node* node = AsNode(position_);
            return {node->key, node->value};
        }
        Iterator& operator++() {
            position_ = map_->Next(position_);
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return position_ == other.position_; }
        bool operator!=(const Iterator& other) const { return position_ != other.position_; }
        VXMapPosition Position() const { return position_; }

    private:
        MapType* map_;
        VXMapPosition position_;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    // |size|: the bucket count request (see VXMapBase::BucketCountFor); buckets are allocated on
    // the first insert.
    explicit VXMap(int size = 0, bool roomToSpare = false) : VXMapBase(sizeof(Node)) {
        bucketCount_ = BucketCountFor(size, roomToSpare);
    }
    VXMap(const VXMap& other) : VXMapBase(sizeof(Node)) { CopyFrom(other); }
    VXMap(VXMap&& other) noexcept : VXMapBase(sizeof(Node)) { SwapBase(other); }
    VXMap& operator=(const VXMap& other) {
        if (this != &other) {
            VXMap copy(other);
            Swap(copy);
        }
        return *this;
    }
    VXMap& operator=(VXMap&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            SwapBase(other);
        }
        return *this;
    }
    ~VXMap() { DestroyNodes(); }

    void Swap(VXMap& other) noexcept { SwapBase(other); }

    iterator begin() { return iterator(this, First()); }
    iterator end() { return iterator(this, nullptr); }
    const_iterator begin() const { return const_iterator(this, First()); }
    const_iterator end() const { return const_iterator(this, nullptr); }

    // The value stored for |key|, or nullptr.
    template <class L>
    V* Find(const L& key) {
        Node* node = FindNode(key);
        return node ? &node->value : nullptr;
    }
    template <class L>
    const V* Find(const L& key) const {
        const Node* node = const_cast<VXMap*>(this)->FindNode(key);
        return node ? &node->value : nullptr;
    }
    template <class L>
    bool Contains(const L& key) const {
        return Find(key) != nullptr;
    }
    // Copies the value for |key| into |value|; false (|value| untouched) when absent.
    template <class L>
    bool Lookup(const L& key, V& value) const {
        const V* found = Find(key);
        if (!found) return false;
        value = *found;
        return true;
    }
    // The value for |key|, or |fallback| when absent.
    template <class L>
    V Get(const L& key, const V& fallback = V()) const {
        const V* found = Find(key);
        return found ? *found : fallback;
    }
    // Position of |key|'s node, or nullptr.
    template <class L>
    VXMapPosition FindPosition(const L& key) const {
        return const_cast<VXMap*>(this)->FindNode(key);
    }

    // Inserts or replaces. An existing entry keeps its key as first stored (for case-insensitive keys,
    // its first spelling) and gets the new value.
    void Set(const K& key, const V& value) { Emplace(key).first = value; }
    void Set(const K& key, V&& value) { Emplace(key).first = std::move(value); }
    // The value for |key|, inserted as a default value when absent.
    V& operator[](const K& key) { return Emplace(key).first; }
    // The value for |key| and whether it was inserted now (as a default value).
    std::pair<V&, bool> Emplace(const K& key) {
        auto&& lookup = Traits::Key(key);
        uint32_t hash = Traits::Hash(lookup);
        if (Node* node = FindInChain(hash, lookup)) return {node->value, false};
        Node* node = new (NewNodeMemory()) Node(hash, key);
        LinkNew(node);
        return {node->value, true};
    }

    // Removes |key|'s entry; false when there was none.
    template <class L>
    bool Remove(const L& key) {
        Node* node = FindNode(key);
        if (!node) return false;
        DestroyNode(node);
        return true;
    }
    // Removes the entry at |position| (a position of this map) and returns the next position.
    VXMapPosition RemoveAt(VXMapPosition position) {
        if (!position) return nullptr;
        VXMapPosition next = Next(position);
        DestroyNode(AsNode(position));
        return next;
    }
    // Removes every entry and frees the buckets and nodes; the bucket count setting stays.
    void RemoveAll() {
        DestroyNodes();
        ResetStorage();
    }

    const K& KeyAt(VXMapPosition position) const { return AsNode(position)->key; }
    V& ValueAt(VXMapPosition position) { return AsNode(position)->value; }
    const V& ValueAt(VXMapPosition position) const { return AsNode(position)->value; }
    // Reads the entry at |position| and moves |position| on (nullptr after the last).
    void GetNext(VXMapPosition& position, K& key, V& value) const {
        Node* node = AsNode(position);
        key = node->key;
        value = node->value;
        position = Next(position);
    }

private:
    static Node* AsNode(VXMapPosition position) {
        return static_cast<Node*>(const_cast<VXMapNodeBase*>(position));
    }

    template <class L>
    Node* FindNode(const L& key) {
        if (count_ == 0) return nullptr;
        auto&& lookup = Traits::Key(key);
        return FindInChain(Traits::Hash(lookup), lookup);
    }
    template <class Lookup>
    Node* FindInChain(uint32_t hash, const Lookup& lookup) {
        for (VXMapNodeBase* n = ChainFor(hash); n; n = n->next) {
            Node* node = static_cast<Node*>(n);
            if (node->hash == hash && Traits::Equal(node->key, lookup)) return node;
        }
        return nullptr;
    }

    void DestroyNode(Node* node) {
        Unlink(node);
        node->~Node();
        FreeNodeMemory(node);
    }
    void DestroyNodes() {
        if (!buckets_) return;
        for (int b = 0; b < bucketCount_; ++b) {
            VXMapNodeBase* n = buckets_[b];
            buckets_[b] = nullptr;
            while (n) {
                VXMapNodeBase* next = n->next;
                static_cast<Node*>(n)->~Node();
                n = next;
            }
        }
        count_ = 0;
    }
    // Same buckets, same chain order, so a copy iterates like its source.
    void CopyFrom(const VXMap& other) {
        bucketCount_ = other.bucketCount_;
        if (!other.buckets_ || other.count_ == 0) return;
        EnsureBuckets();
        for (int b = 0; b < other.bucketCount_; ++b) {
            VXMapNodeBase* tail = nullptr;
            for (VXMapNodeBase* n = other.buckets_[b]; n; n = n->next) {
                const Node* source = static_cast<const Node*>(n);
                Node* node = new (NewNodeMemory()) Node(source->hash, source->key, source->value);
                if (tail) {
                    tail->next = node;
                } else {
                    buckets_[b] = node;
                }
                tail = node;
                ++count_;
            }
        }
    }
};

// ------------------------------------------------------------------------------------------------
// Map owning its values

// Values are pointers the map owns: each object is deleted exactly once, when its entry is removed,
// when Set replaces it by another object, or when the map is emptied or destroyed. Detach hands an
// object back without deleting it. An object must not be stored twice. Not copyable; movable.
template <class K, class T, class Traits = VXMapTraits<K>>
class VXOwnedPtrMap {
    using Store = VXMap<K, T*, Traits>;

public:
    using const_iterator = typename Store::const_iterator;

    explicit VXOwnedPtrMap(int size = 0, bool roomToSpare = false) : map_(size, roomToSpare) {}
    VXOwnedPtrMap(const VXOwnedPtrMap&) = delete;
    VXOwnedPtrMap& operator=(const VXOwnedPtrMap&) = delete;
    VXOwnedPtrMap(VXOwnedPtrMap&& other) noexcept : map_(std::move(other.map_)) {}
    VXOwnedPtrMap& operator=(VXOwnedPtrMap&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            map_.Swap(other.map_);
        }
        return *this;
    }
    ~VXOwnedPtrMap() { RemoveAll(); }

    int Count() const { return map_.Count(); }
    int GetCount() const { return map_.Count(); }
    bool IsEmpty() const { return map_.IsEmpty(); }
    int BucketCount() const { return map_.BucketCount(); }
    void SetBucketCount(int size, bool roomToSpare = false) { map_.SetBucketCount(size, roomToSpare); }

    // Iteration gives each key with its object pointer (the pointer itself cannot be changed).
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    VXMapPosition First() const { return map_.First(); }
    VXMapPosition Next(VXMapPosition position) const { return map_.Next(position); }
    const K& KeyAt(VXMapPosition position) const { return map_.KeyAt(position); }
    T* ValueAt(VXMapPosition position) const { return map_.ValueAt(position); }

    // The object for |key|, or nullptr.
    template <class L>
    T* Find(const L& key) const {
        T* const* found = map_.Find(key);
        return found ? *found : nullptr;
    }
    template <class L>
    bool Contains(const L& key) const {
        return map_.Contains(key);
    }

    // Takes ownership of |object| and stores it for |key|; a different object stored before is deleted.
    void Set(const K& key, T* object) {
        T*& cell = map_[key];
        if (cell != object) {
            T* old = cell;
            cell = object;
            delete old;
        }
    }
    // Deletes the object for |key| and removes the entry; false when there was none.
    template <class L>
    bool Remove(const L& key) {
        VXMapPosition position = map_.FindPosition(key);
        if (!position) return false;
        RemoveAt(position);
        return true;
    }
    // Deletes the object at |position|, removes the entry and returns the next position.
    VXMapPosition RemoveAt(VXMapPosition position) {
        if (!position) return nullptr;
        T* object = map_.ValueAt(position);
        VXMapPosition next = map_.RemoveAt(position);
        delete object;  // after the entry is gone, so its destructor sees the map consistent
        return next;
    }
    // Removes |key|'s entry and hands its object to the caller without deleting it; nullptr when absent.
    template <class L>
    T* Detach(const L& key) {
        VXMapPosition position = map_.FindPosition(key);
        if (!position) return nullptr;
        T* object = map_.ValueAt(position);
        map_.RemoveAt(position);
        return object;
    }
    // Deletes every object and removes every entry.
    void RemoveAll() {
        // Empty the map first, so that a destructor that looks at this map sees it consistent.
        VXPointerArray<T> doomed;
        doomed.Reserve(map_.Count());
        for (auto entry : map_) doomed.Add(entry.value);
        map_.RemoveAll();
        for (T* object : doomed) delete object;
    }

private:
    Store map_;
};

// ------------------------------------------------------------------------------------------------
// Set

template <class K, class Traits = VXMapTraits<K>>
class VXUniqueList {
    struct Nothing {};
    using Store = VXMap<K, Nothing, Traits>;

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = K;
        using difference_type = std::ptrdiff_t;
        using pointer = const K*;
        using reference = const K&;
        const_iterator() : it_(nullptr, nullptr) {}
        explicit const_iterator(typename Store::const_iterator it) : it_(it) {}
        const K& operator*() const { return (*it_).key; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++it_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return it_ == other.it_; }
        bool operator!=(const const_iterator& other) const { return it_ != other.it_; }

    private:
        typename Store::const_iterator it_;
    };

    explicit VXUniqueList(int size = 0, bool roomToSpare = false) : set_(size, roomToSpare) {}

    int Count() const { return set_.Count(); }
    int GetCount() const { return set_.Count(); }
    bool IsEmpty() const { return set_.IsEmpty(); }
    int BucketCount() const { return set_.BucketCount(); }
    void SetBucketCount(int size, bool roomToSpare = false) { set_.SetBucketCount(size, roomToSpare); }

    // Adds |key|; true when it was not there yet (an equal key already present is kept as it is).
    bool Add(const K& key) { return set_.Emplace(key).second; }
    template <class L>
    bool Contains(const L& key) const {
        return set_.Contains(key);
    }
    template <class L>
    bool Remove(const L& key) {
        return set_.Remove(key);
    }
    void RemoveAll() { set_.RemoveAll(); }

    const_iterator begin() const { return const_iterator(set_.begin()); }
    const_iterator end() const { return const_iterator(set_.end()); }
    VXMapPosition First() const { return set_.First(); }
    VXMapPosition Next(VXMapPosition position) const { return set_.Next(position); }
    const K& KeyAt(VXMapPosition position) const { return set_.KeyAt(position); }
    VXMapPosition RemoveAt(VXMapPosition position) { return set_.RemoveAt(position); }

private:
    Store set_;
};
