/*
 * Keeps the process-wide string manager in zero-initialised static storage and builds it in place
 * on first use, marking it ready with a magic word. The manager hands out character blocks sized
 * by RoundCapacity. It keeps up to kPoolSlots freed small blocks in a mutex-guarded pool, which
 * Allocate searches for the closest fit. It also owns a static empty block, which the Make
 * functions return for empty results and Free ignores.
 */
#include "foundation/VXStringGlobals.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/platform/VXPlatformText.h"

namespace {

// Zero-initialised static data: valid before any constructor of the program has run, which is what
// lets strings be used by other static objects' constructors.
alignas(VXStringGlobals) unsigned char g_storage[sizeof(VXStringGlobals)];
std::atomic<uint32_t> g_magic{0};
std::atomic<bool> g_constructing{false};

[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }

}  // namespace

VXStringGlobals& VXStringGlobals::Instance() {
    if (g_magic.load(std::memory_order_acquire) != kMagic) {
        // First use. Usually this happens during static initialisation on one thread; if two threads
        // get here at once, one builds the manager and the other waits for the magic word.
        bool expected = false;
        // Only the thread that flips g_constructing builds the manager; it checks the magic word
        // again and then publishes with a release store, while every other thread spins until that
        // store is visible.
        if (g_constructing.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            if (g_magic.load(std::memory_order_acquire) != kMagic) {
                new (g_storage) VXStringGlobals();
                g_magic.store(kMagic, std::memory_order_release);
            }
        } else {
            while (g_magic.load(std::memory_order_acquire) != kMagic) {
            }
        }
    }
    // std::launder is needed because the object was created by placement new inside a byte array.
    return *std::launder(reinterpret_cast<VXStringGlobals*>(g_storage));
}

// The static empty block has capacity 1 and two zero characters and is marked kStateStatic.
VXStringGlobals::VXStringGlobals() {
    empty_.header.manager = this;
    empty_.header.length = 0;
    empty_.header.capacity = 1;
    empty_.header.state = kStateStatic;
    empty_.chars[0] = 0;
    empty_.chars[1] = 0;
}

// Up to 1,048,576, gives the smallest power of two above length, leaving room for the terminator:
// 0 gives 1, 5 gives 8, 8 gives 16. Beyond that, length + 1 is rounded up to a multiple of
// 1,048,576 (1,048,577 gives 2,097,152) and capped at INT32_MAX.
int VXStringGlobals::RoundCapacity(int length) {
    constexpr int64_t kStep = 1048576;
    if (length < 0) length = 0;
    if (length <= kStep) {
        int64_t cells = 1;
        while (cells <= length) cells <<= 1;
        return static_cast<int>(cells);
    }
    const int64_t cells = (static_cast<int64_t>(length) + 1 + kStep - 1) / kStep * kStep;
    return cells > INT32_MAX ? INT32_MAX : static_cast<int>(cells);
}

VXStringData* VXStringGlobals::Allocate(int length, bool usePool, bool exactCapacity) {
    if (length < 0) length = 0;
    // Lengths over kMaxLength throw std::bad_alloc.
    if (length > kMaxLength) OutOfMemory();
    // exactCapacity gives the length plus one cell for the terminator.
    const int cells = exactCapacity ? length + 1 : RoundCapacity(length);
    if (usePool && length <= kPoolMaxRequest) {
        std::lock_guard<std::mutex> lock(poolLock_);
        int best = -1;
        int bestSpare = 0;
        // Picks the pooled block whose capacity exceeds the need by the least, and skips the scan
        // when the pool is empty. A reused block keeps its larger capacity.
        for (int i = 0; i < kPoolSlots && pooled_ > 0; ++i) {
            VXStringData* block = pool_[i];
            if (!block || block->capacity < cells) continue;
            const int spare = block->capacity - cells;
            if (best < 0 || spare < bestSpare) {
                best = i;
                bestSpare = spare;
                if (spare <= 15) break;  // close enough: not worth looking further
            }
        }
        if (best >= 0) {
            VXStringData* block = pool_[best];
            pool_[best] = nullptr;
            --pooled_;
            block->manager = this;
            block->length = 0;
            block->state = 1;
            block->Chars()[0] = 0;
            return block;
        }
    }
    const size_t bytes = sizeof(VXStringData) + static_cast<size_t>(cells) * sizeof(char16_t);
    auto* block = static_cast<VXStringData*>(::operator new(bytes));
    block->manager = this;
    block->length = 0;
    block->capacity = cells;
    block->state = 1;
    block->Chars()[0] = 0;
    return block;
}

void VXStringGlobals::Free(VXStringData* block) {
    if (!block || block == &empty_.header) return;
    // Only blocks under kPoolMaxCapacity are pooled, into the first empty slot; larger blocks, and
    // any block arriving when all kPoolSlots are taken, are deleted.
    if (block->capacity < kPoolMaxCapacity) {
        std::lock_guard<std::mutex> lock(poolLock_);
        if (pooled_ < kPoolSlots) {
            for (int i = 0; i < kPoolSlots; ++i) {
                if (!pool_[i]) {
                    pool_[i] = block;
                    ++pooled_;
                    return;
                }
            }
        }
    }
    ::operator delete(block);
}

VXStringData* VXStringGlobals::MakeEmptyBlock() { return Allocate(0, true, false); }

VXStringData* VXStringGlobals::MakeZeroFilled(int length) {
    if (length <= 0) return StaticEmpty();
    VXStringData* block = Allocate(length, true, false);
    // Writes length + 1 zero cells, so the terminator is included.
    std::memset(block->Chars(), 0, (static_cast<size_t>(length) + 1) * sizeof(char16_t));
    block->length = length;
    return block;
}

VXStringData* VXStringGlobals::MakeFromBytes(const char* text, int length) {
    if (!text) return StaticEmpty();
    // A negative length is replaced by the strlen of the text.
    if (length < 0) length = static_cast<int>(std::strlen(text));
    if (length == 0) return StaticEmpty();
    VXStringData* block = Allocate(length, true, false);
    char16_t* out = block->Chars();
    // Each byte is widened as unsigned, so 0xE9 becomes 0x00E9 rather than a negative value.
    for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[length] = 0;
    block->length = length;
    return block;
}

// A negative length scans to the first zero; with stopAtZero, a given length is cut at an embedded
// zero. capacity reserves extra room, so an empty text with a positive capacity still gets its own
// block.
VXStringData* VXStringGlobals::MakeFromWide(const char16_t* text, int length, int capacity, bool stopAtZero) {
    if (!text) return StaticEmpty();
    if (length < 0) {
        length = 0;
        while (text[length]) ++length;
    } else if (stopAtZero) {
        int n = 0;
        while (n < length && text[n]) ++n;
        length = n;
    }
    if (length == 0 && capacity <= 0) return StaticEmpty();
    VXStringData* block = Allocate(capacity > length ? capacity : length, true, false);
    std::memcpy(block->Chars(), text, static_cast<size_t>(length) * sizeof(char16_t));
    block->Chars()[length] = 0;
    block->length = length;
    return block;
}

void VXStringGlobals::SelectUserLocale() { SetDecimalSeparator(VXPlatformUserDecimalSeparator()); }

int VXStringGlobals::PooledBlockCount() {
    // Reads the count under the pool lock, since Allocate and Free change it from any thread.
    std::lock_guard<std::mutex> lock(poolLock_);
    return pooled_;
}
