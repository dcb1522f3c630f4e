// Growable arrays of the foundation library.
//
//   VXArrayBase                       count, capacity, grow-by setting and the storage pointer
//   VXCoreArray<T, ArgT, plainBytes>  storage, growth, insert/remove/get/set, sort
//   VXArray<T, ArgT>                  VXCoreArray plus find and whole-array operations
//   VXNumberArray<T>                  plain numbers (or pointers), passed by value
//   VXPointerArray<T>                 pointers that the array does not own
//   VXOwnedPtrArray<T>                pointers that the array owns: deleted on removal, on
//                                     replacement and on destruction
//   VXQSort, IVXQSortCompare          quicksort over an array with a comparison object
//
// Ownership: arrays own their elements (copies of what was added); VXPointerArray never deletes what
// its pointers point at; VXOwnedPtrArray deletes each pointer exactly once, when it leaves the array
// (Detach hands one back without deleting it).
//
// Indexes: RemoveAt ignores indexes outside the array (and clamps a range that runs past the end).
// Every other indexed operation requires a valid index; a bad one is a caller fault that asserts in
// debug builds and, in release builds, is ignored (SetAt, InsertAt) or reads a default-constructed
// element (GetAt, operator[]), so it never touches memory outside the array.
//
// Failures: Add returns -1 and InsertAt/SetCount/Reserve return false, leaving the array as it was,
// when the requested size cannot be represented (more than INT_MAX elements or more bytes than the
// address space). Running out of memory ends the process (std::bad_alloc is not caught here).
//
// Thread: an array is used by one thread at a time; const operations may run concurrently.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

// ------------------------------------------------------------------------------------------------
// Sorting

// Comparison object for VXQSort: <0 when |a| sorts before |b|, 0 when equal, >0 after.
template <class T>
class IVXQSortCompare {
public:
    virtual int Compare(const T& a, const T& b) const = 0;

protected:
    ~IVXQSortCompare() = default;
};

namespace vx_detail {

// Quicksort with median-of-three pivots, insertion sort for short runs and a heapsort fallback once
// the recursion gets too deep, so the worst case stays O(n log n) and the stack stays O(log n).
// Every scan is bounded by the range, so a comparison that is not a consistent ordering gives an
// unspecified order but never reads or writes outside the array.
template <class T, class Less>
void InsertionSort(T* a, ptrdiff_t n, Less& less) {
    for (ptrdiff_t i = 1; i < n; ++i) {
        for (ptrdiff_t j = i; j > 0 && less(a[j], a[j - 1]); --j) {
            using std::swap;
            swap(a[j], a[j - 1]);
        }
    }
}

template <class T, class Less>
void SiftDown(T* a, ptrdiff_t root, ptrdiff_t n, Less& less) {
    using std::swap;
    for (;;) {
        ptrdiff_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && less(a[child], a[child + 1])) ++child;
        if (!less(a[root], a[child])) return;
        swap(a[root], a[child]);
        root = child;
    }
}

template <class T, class Less>
void HeapSort(T* a, ptrdiff_t n, Less& less) {
    using std::swap;
    for (ptrdiff_t i = n / 2; i-- > 0;) SiftDown(a, i, n, less);
    for (ptrdiff_t end = n - 1; end > 0; --end) {
        swap(a[0], a[end]);
        SiftDown(a, 0, end, less);
    }
}

template <class T, class Less>
void IntroSort(T* a, ptrdiff_t n, int depthLeft, Less& less) {
    using std::swap;
    while (n > 16) {
        if (depthLeft-- == 0) {
            HeapSort(a, n, less);
            return;
        }
        // Median of first, middle and last goes to a[0] as the pivot.
        ptrdiff_t mid = n / 2;
        if (less(a[mid], a[0])) swap(a[mid], a[0]);
        if (less(a[n - 1], a[0])) swap(a[n - 1], a[0]);
        if (less(a[n - 1], a[mid])) swap(a[n - 1], a[mid]);
        swap(a[0], a[mid]);
        // Hoare partition around a[0] with explicit bounds on both scans.
        ptrdiff_t i = 0;
        ptrdiff_t j = n;
        for (;;) {
            do { ++i; } while (i < n && less(a[i], a[0]));
            do { --j; } while (j > 0 && less(a[0], a[j]));
            if (i >= j) break;
            swap(a[i], a[j]);
        }
        if (j != 0) swap(a[0], a[j]);
        // Recurse into the smaller side, loop on the larger one.
        ptrdiff_t leftCount = j;
        ptrdiff_t rightCount = n - j - 1;
        if (leftCount < rightCount) {
            IntroSort(a, leftCount, depthLeft, less);
            a += j + 1;
            n = rightCount;
        } else {
            IntroSort(a + j + 1, rightCount, depthLeft, less);
            n = leftCount;
        }
    }
    InsertionSort(a, n, less);
}

}  // namespace vx_detail

// Sorts |count| elements at |items| with |less(a, b)| (true when a sorts before b). The order of equal
// elements is unspecified.
template <class T, class Less>
void VXQSortBy(T* items, int count, Less less) {
    if (items == nullptr || count < 2) return;
    int depth = 0;
    for (int n = count; n > 0; n >>= 1) depth += 2;
    vx_detail::IntroSort(items, static_cast<ptrdiff_t>(count), depth, less);
}

// Sorts |count| elements at |items| with a comparison object.
template <class T>
void VXQSort(T* items, int count, const IVXQSortCompare<T>& compare) {
    VXQSortBy(items, count, [&compare](const T& a, const T& b) { return compare.Compare(a, b) < 0; });
}

// ------------------------------------------------------------------------------------------------
// Arrays

class VXArrayBase {
public:
    static constexpr int kGrowAutomatic = -1;

    int Count() const { return count_; }
    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int Capacity() const { return capacity_; }
    // |growBy| > 0: capacity grows in multiples of it; 0 or less: automatic steps (see GrowCapacity).
    void SetGrowBy(int growBy) { growBy_ = growBy > 0 ? growBy : kGrowAutomatic; }
    int GrowBy() const { return growBy_; }
    bool IsValidIndex(int index) const { return index >= 0 && index < count_; }

    // The capacity chosen when |needed| elements do not fit: with grow-by g the smallest multiple of g
    // above |needed|; automatically the first of 4, 64, 256, 1024, 4096, 16384, 65536 not below
    // |needed|, beyond that |needed| + 65536. The result is capped at |limit| (never below |needed|);
    // -1 when |needed| itself exceeds |limit|.
    static int64_t GrowCapacity(int64_t needed, int growBy, int64_t limit);

protected:
    VXArrayBase() = default;
    ~VXArrayBase() = default;
    void SwapBase(VXArrayBase& other) noexcept {
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
        std::swap(growBy_, other.growBy_);
        std::swap(data_, other.data_);
    }

    int count_ = 0;
    int capacity_ = 0;
    int growBy_ = kGrowAutomatic;
    void* data_ = nullptr;
};

// |plainBytes|: elements are plain values that may be moved as bytes (memmove) and cleared by zeroing;
// cells between Count() and Capacity() are then kept zeroed. Otherwise elements are constructed,
// moved and destroyed as objects and cells beyond Count() hold no object.
template <class T, class ArgT = const T&, bool plainBytes = std::is_trivially_copyable_v<T>>
class VXCoreArray : public VXArrayBase {
    static_assert(!plainBytes || std::is_trivially_copyable_v<T>, "only trivially copyable elements move as bytes");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned elements are not supported");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    VXCoreArray() = default;
    VXCoreArray(const VXCoreArray& other) { CopyFrom(other); }
    VXCoreArray(VXCoreArray&& other) noexcept { SwapBase(other); }
    VXCoreArray& operator=(const VXCoreArray& other) {
        if (this != &other) {
            VXCoreArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    VXCoreArray& operator=(VXCoreArray&& other) noexcept {
        if (this != &other) {
            FreeAll();
            SwapBase(other);
        }
        return *this;
    }
    ~VXCoreArray() { FreeAll(); }

    void Swap(VXCoreArray& other) noexcept { SwapBase(other); }

    // Largest element count the array can hold on this platform.
    static constexpr int64_t MaxCount() {
        constexpr uint64_t bySize = static_cast<uint64_t>(std::numeric_limits<size_t>::max() / 2) / sizeof(T);
        return static_cast<int64_t>(bySize < static_cast<uint64_t>(std::numeric_limits<int>::max())
                                        ? bySize
                                        : static_cast<uint64_t>(std::numeric_limits<int>::max()));
    }

    T* Data() { return Items(); }
    const T* Data() const { return Items(); }
    T* begin() { return Items(); }
    T* end() { return Items() + count_; }
    const T* begin() const { return Items(); }
    const T* end() const { return Items() + count_; }

    // Element at a valid index (see the header comment for a bad one).
    const T& GetAt(int index) const {
        if (!IsValidIndex(index)) return BadIndex();
        return Items()[index];
    }
    T& ElementAt(int index) {
        if (!IsValidIndex(index)) return BadIndex();
        return Items()[index];
    }
    const T& operator[](int index) const { return GetAt(index); }
    T& operator[](int index) { return ElementAt(index); }
    const T& Last() const { return GetAt(count_ - 1); }

    // Replaces the element at a valid index; false (and no change) for a bad index.
    bool SetAt(int index, ArgT value) {
        if (!IsValidIndex(index)) {
            assert(!"VXCoreArray::SetAt: index out of range");
            return false;
        }
        Items()[index] = value;
        return true;
    }

    // Sets the element at |index|, growing the array (default elements) when it lies beyond the end.
    bool SetAtGrow(int index, ArgT value) {
        if (index < 0) {
            assert(!"VXCoreArray::SetAtGrow: negative index");
            return false;
        }
        if (index >= count_) {
            T copy(value);  // |value| may refer into this array, which may move
            if (!SetCount(index + 1)) return false;
            Items()[index] = std::move(copy);
            return true;
        }
        Items()[index] = value;
        return true;
    }

    // Appends |value|; returns its index, or -1 when the array cannot grow any more.
    int Add(ArgT value) { return InsertAt(count_, value, 1) ? count_ - 1 : -1; }

    // Inserts |repeat| copies of |value| before |index| (0..Count(); Count() appends). Later elements
    // move up. False and no change for a bad index, a negative repeat or an unrepresentable size.
    bool InsertAt(int index, ArgT value, int repeat = 1) {
        if (index < 0 || index > count_ || repeat < 0) {
            assert(!"VXCoreArray::InsertAt: index out of range");
            return false;
        }
        if (repeat == 0) return true;
        T copy(value);  // |value| may refer into this array, which may move
        if (!OpenGap(index, repeat)) return false;
        T* items = Items();
        for (int k = 0; k < repeat; ++k) {
            if constexpr (plainBytes) {
                items[index + k] = copy;
            } else {
                new (items + index + k) T(copy);
            }
        }
        return true;
    }

    // Inserts all elements of |other| before |index|.
    bool InsertArray(int index, const VXCoreArray& other) {
        if (index < 0 || index > count_) {
            assert(!"VXCoreArray::InsertArray: index out of range");
            return false;
        }
        if (other.count_ == 0) return true;
        if (&other == this) {
            VXCoreArray copy(other);
            return InsertArray(index, copy);
        }
        if (!OpenGap(index, other.count_)) return false;
        T* items = Items();
        const T* source = other.Items();
        for (int k = 0; k < other.count_; ++k) {
            if constexpr (plainBytes) {
                items[index + k] = source[k];
            } else {
                new (items + index + k) T(source[k]);
            }
        }
        return true;
    }
    bool Append(const VXCoreArray& other) { return InsertArray(count_, other); }

    // Removes |count| elements from |index|. Later elements move down; the freed cells are cleared.
    // An index outside the array is ignored; a range that runs past the end stops at the end.
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || index >= count_ || count <= 0) return;
        if (count > count_ - index) count = count_ - index;
        T* items = Items();
        int tail = count_ - index - count;
        if constexpr (plainBytes) {
            if (tail > 0) std::memmove(static_cast<void*>(items + index), items + index + count, Bytes(tail));
            std::memset(static_cast<void*>(items + count_ - count), 0, Bytes(count));
        } else {
            for (int k = 0; k < tail; ++k) items[index + k] = std::move(items[index + count + k]);
            for (int k = count_ - count; k < count_; ++k) items[k].~T();
        }
        count_ -= count;
    }

    // Removes every element; keeps the storage unless |freeStorage|.
    void RemoveAll(bool freeStorage = true) {
        if (freeStorage) {
            FreeAll();
        } else {
            Truncate(0);
        }
    }

    // Makes the array |count| elements long: new elements are default values (zero for plain
    // elements), surplus elements are removed. Storage grows by the growth rule.
    bool SetCount(int count) {
        if (count < 0) {
            assert(!"VXCoreArray::SetCount: negative count");
            return false;
        }
        if (count <= count_) {
            Truncate(count);
            return true;
        }
        int old = count_;
        if (!OpenGap(count_, count - count_)) return false;
        if constexpr (!plainBytes) {
            T* items = Items();
            for (int k = old; k < count; ++k) new (items + k) T();
        } else {
            (void)old;  // cells beyond the count are already zero
        }
        return true;
    }

    // Makes room for at least |capacity| elements without changing the count.
    bool Reserve(int capacity) {
        if (capacity < 0 || capacity > MaxCount()) return false;
        if (capacity <= capacity_) return true;
        Reallocate(capacity);
        return true;
    }

    // Frees unused storage.
    void FreeExtra() {
        if (capacity_ == count_) return;
        if (count_ == 0) {
            FreeAll();
            return;
        }
        Reallocate(count_);
    }

    void Sort(const IVXQSortCompare<T>& compare) { VXQSort(Items(), count_, compare); }
    template <class Less>
    void SortBy(Less less) {
        VXQSortBy(Items(), count_, std::move(less));
    }

protected:
    T* Items() { return static_cast<T*>(data_); }
    const T* Items() const { return static_cast<const T*>(data_); }
    static size_t Bytes(int64_t n) { return static_cast<size_t>(n) * sizeof(T); }

    // Invalid indexes read a default value instead of memory outside the array. One per thread so
    // that concurrent bad reads do not race, and reset on every use so a write into it by one bad
    // call is not seen by the next.
    static T& BadIndex() {
        assert(!"VXCoreArray: index out of range");
        thread_local T sink{};
        sink = T{};
        return sink;
    }

    // Removes elements from |count| to the end, without moving anything else.
    void Truncate(int count) {
        if (count >= count_) return;
        T* items = Items();
        if constexpr (plainBytes) {
            std::memset(static_cast<void*>(items + count), 0, Bytes(count_ - count));
        } else {
            for (int k = count; k < count_; ++k) items[k].~T();
        }
        count_ = count;
    }

    // The heap of 32-bit Windows aligns to 8 bytes only, although the language promises 16 there:
    // elements that need more than 8 get the aligned allocation.
    static constexpr bool kOverAligned = alignof(T) > 8;
    static void* AllocateCells(size_t bytes) {
        if constexpr (kOverAligned) {
            return ::operator new(bytes, std::align_val_t{alignof(T)});
        } else {
            return ::operator new(bytes);
        }
    }
    static void FreeCells(void* cells) {
        if constexpr (kOverAligned) {
            ::operator delete(cells, std::align_val_t{alignof(T)});
        } else {
            ::operator delete(cells);
        }
    }

    void FreeAll() {
        Truncate(0);
        FreeCells(data_);
        data_ = nullptr;
        capacity_ = 0;
    }

    // Moves storage to a block of exactly |capacity| cells (>= count_).
    void Reallocate(int capacity) {
        T* fresh = static_cast<T*>(AllocateCells(Bytes(capacity)));
        T* items = Items();
        if constexpr (plainBytes) {
            if (count_ > 0) std::memcpy(static_cast<void*>(fresh), items, Bytes(count_));
            std::memset(static_cast<void*>(fresh + count_), 0, Bytes(capacity - count_));
        } else {
            for (int k = 0; k < count_; ++k) {
                new (fresh + k) T(std::move(items[k]));
                items[k].~T();
            }
        }
        FreeCells(data_);
        data_ = fresh;
        capacity_ = capacity;
    }

    // Makes |n| cells free at |index| (0..count_), moving later elements up, and raises the count.
    // Plain arrays: the gap holds stale bytes to be overwritten. Other arrays: the gap holds no
    // objects; the caller constructs them.
    bool OpenGap(int index, int n) {
        int64_t needed = static_cast<int64_t>(count_) + n;
        if (needed > MaxCount()) return false;  // reported, not a caller fault
        if (needed > capacity_) {
            int64_t capacity = GrowCapacity(needed, growBy_, MaxCount());
            if (capacity < 0) return false;
            Reallocate(static_cast<int>(capacity));
        }
        T* items = Items();
        int tail = count_ - index;
        if constexpr (plainBytes) {
            if (tail > 0) std::memmove(static_cast<void*>(items + index + n), items + index, Bytes(tail));
        } else {
            // Move the tail up from the back: into unconstructed cells by construction, into cells
            // still holding tail elements by assignment; then end the objects left in the gap.
            for (int k = count_ - 1; k >= index; --k) {
                int to = k + n;
                if (to >= count_) {
                    new (items + to) T(std::move(items[k]));
                } else {
                    items[to] = std::move(items[k]);
                }
            }
            int gapEnd = index + n < count_ ? index + n : count_;
            for (int k = index; k < gapEnd; ++k) items[k].~T();
        }
        count_ = static_cast<int>(needed);
        return true;
    }

    void CopyFrom(const VXCoreArray& other) {
        growBy_ = other.growBy_;
        if (other.count_ == 0) return;
        Reallocate(other.count_);
        T* items = Items();
        const T* source = other.Items();
        if constexpr (plainBytes) {
            std::memcpy(static_cast<void*>(items), source, Bytes(other.count_));
        } else {
            for (int k = 0; k < other.count_; ++k) new (items + k) T(source[k]);
        }
        count_ = other.count_;
    }
};

// The general array: VXCoreArray with find and comparison.
template <class T, class ArgT = const T&>
class VXArray : public VXCoreArray<T, ArgT, std::is_trivially_copyable_v<T>> {
    using Core = VXCoreArray<T, ArgT, std::is_trivially_copyable_v<T>>;

public:
    using Core::Core;

    // Index of the first element equal to |value| at or after |start|, or -1.
    int Find(ArgT value, int start = 0) const {
        if (start < 0) start = 0;
        const T* items = this->Items();
        for (int k = start; k < this->count_; ++k) {
            if (items[k] == value) return k;
        }
        return -1;
    }
    bool Contains(ArgT value) const { return Find(value) >= 0; }
    // Adds |value| unless an equal element is present; returns its index either way.
    int AddUnique(ArgT value) {
        int found = Find(value);
        return found >= 0 ? found : this->Add(value);
    }
    // Removes the first element equal to |value|; false when there was none.
    bool Remove(ArgT value) {
        int found = Find(value);
        if (found < 0) return false;
        this->RemoveAt(found);
        return true;
    }

    friend bool operator==(const VXArray& a, const VXArray& b) {
        if (a.Count() != b.Count()) return false;
        for (int k = 0; k < a.Count(); ++k) {
            if (!(a.Data()[k] == b.Data()[k])) return false;
        }
        return true;
    }
};

// Plain numbers (or raw pointers) by value.
template <class T>
class VXNumberArray : public VXArray<T, T> {
    static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>,
                  "VXNumberArray holds numbers or pointers");

public:
    // Ascending order.
    void SortAscending() {
        this->SortBy([](T a, T b) { return a < b; });
    }
};

// Pointers that the array does not own: removing or destroying never deletes the objects.
template <class T = void>
class VXPointerArray : public VXArray<T*, T*> {};

// Pointers that the array owns. Each object is deleted exactly once: when it is removed, replaced by
// SetAt, or when the array is emptied or destroyed. An object must not be in two owning containers
// (or twice in one). Not copyable; movable.
template <class T>
class VXOwnedPtrArray {
    using Store = VXCoreArray<T*, T*, true>;

public:
    VXOwnedPtrArray() = default;
    VXOwnedPtrArray(const VXOwnedPtrArray&) = delete;
    VXOwnedPtrArray& operator=(const VXOwnedPtrArray&) = delete;
    VXOwnedPtrArray(VXOwnedPtrArray&& other) noexcept { items_.Swap(other.items_); }
    VXOwnedPtrArray& operator=(VXOwnedPtrArray&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            items_.Swap(other.items_);
        }
        return *this;
    }
    ~VXOwnedPtrArray() { RemoveAll(); }

    int Count() const { return items_.Count(); }
    int GetCount() const { return items_.Count(); }
    bool IsEmpty() const { return items_.IsEmpty(); }
    int Capacity() const { return items_.Capacity(); }
    void SetGrowBy(int growBy) { items_.SetGrowBy(growBy); }
    bool Reserve(int capacity) { return items_.Reserve(capacity); }
    bool IsValidIndex(int index) const { return items_.IsValidIndex(index); }

    // The object at a valid index; nullptr for a bad index (asserts in debug builds).
    T* GetAt(int index) const {
        if (!items_.IsValidIndex(index)) {
            assert(!"VXOwnedPtrArray::GetAt: index out of range");
            return nullptr;
        }
        return items_.Data()[index];
    }
    T* operator[](int index) const { return GetAt(index); }
    T* const* begin() const { return items_.begin(); }
    T* const* end() const { return items_.end(); }

    // Takes ownership of |item|; returns its index. When the array cannot grow, |item| is deleted
    // (ownership was handed over either way) and -1 is returned.
    int Add(T* item) {
        int index = items_.Add(item);
        if (index < 0) delete item;
        return index;
    }
    // Takes ownership of |item| and inserts it before |index| (0..Count()). On failure |item| is
    // deleted and false returned.
    bool InsertAt(int index, T* item) {
        if (!items_.InsertAt(index, item, 1)) {
            delete item;
            return false;
        }
        return true;
    }
    // Replaces the object at a valid index, deleting the old one (unless it is |item| itself). For a
    // bad index |item| is deleted and false returned.
    bool SetAt(int index, T* item) {
        if (!items_.IsValidIndex(index)) {
            assert(!"VXOwnedPtrArray::SetAt: index out of range");
            delete item;
            return false;
        }
        T*& cell = items_.Data()[index];
        if (cell != item) {
            T* old = cell;
            cell = item;
            delete old;
        }
        return true;
    }
    // Deletes and removes |count| objects from |index|; indexes outside the array are ignored.
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || index >= items_.Count() || count <= 0) return;
        if (count > items_.Count() - index) count = items_.Count() - index;
        // Take the objects out first so that a destructor that looks at this array sees it consistent.
        Store doomed;
        doomed.Reserve(count);
        for (int k = 0; k < count; ++k) doomed.Add(items_.Data()[index + k]);
        items_.RemoveAt(index, count);
        for (T* item : doomed) delete item;
    }
    // Removes the object at |index| without deleting it and hands it to the caller; nullptr for a bad
    // index.
    T* Detach(int index) {
        if (!items_.IsValidIndex(index)) return nullptr;
        T* item = items_.Data()[index];
        items_.RemoveAt(index);
        return item;
    }
    // Deletes every object and frees the storage.
    void RemoveAll() {
        Store doomed;
        doomed.Swap(items_);
        for (T* item : doomed) delete item;
    }
    // Index of |item|, or -1.
    int Find(const T* item) const {
        for (int k = 0; k < items_.Count(); ++k) {
            if (items_.Data()[k] == item) return k;
        }
        return -1;
    }

    // Orders the objects with |less(const T&, const T&)|; null entries sort first.
    template <class Less>
    void SortBy(Less less) {
        items_.SortBy([&less](T* a, T* b) {
            if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
            return less(*a, *b);
        });
    }

private:
    Store items_;
};
