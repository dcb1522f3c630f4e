/*
 * Provides the storage behind VXMap. CBlockDataContainer hands out fixed-size cells carved from
 * aligned blocks and keeps freed cells on a free list for reuse. VXMapBase keeps nodes in a
 * chained hash table whose bucket counts from BucketCountFor are a power of two minus one. The
 * bucket array is allocated only at the first insert, and nodes keep their hash, so rehashing only
 * relinks them. Iteration walks the buckets in index order and each chain from its head.
 */
#include "foundation/VXMap.h"

#include <cstring>
#include <new>

// ------------------------------------------------------------------------------------------------
// CBlockDataContainer

CBlockDataContainer::CBlockDataContainer(size_t cellSize, int cellsPerBlock) {
    // A free cell stores the free-list link inside itself, so no cell may be smaller than that
    // link.
    if (cellSize < sizeof(FreeCell)) cellSize = sizeof(FreeCell);
    // Round up so that every cell keeps the block's alignment.
    cellSize_ = (cellSize + kAlign - 1) / kAlign * kAlign;
    cellsPerBlock_ = cellsPerBlock > 0 ? cellsPerBlock : 32;
}

void* CBlockDataContainer::Allocate() {
    if (!freeList_) {
        size_t limit = static_cast<size_t>(-1) / 2;
        // Refuses a block whose byte size would not fit in half the size_t range, and checks this
        // before the multiplication could overflow.
        if (cellSize_ > (limit - kHeader) / static_cast<size_t>(cellsPerBlock_)) throw std::bad_alloc();
        // The aligned form: the plain one gives only 8-byte alignment on 32-bit Windows, whose heap
        // aligns to 8 although the language promises 16 for fundamental types there.
        auto* raw = static_cast<unsigned char*>(
            ::operator new(kHeader + cellSize_ * cellsPerBlock_, std::align_val_t{kAlign}));
        auto* block = reinterpret_cast<Block*>(raw);
        block->next = firstBlock_;
        firstBlock_ = block;
        ++blocks_;
        // Thread the new cells onto the free list so that they are handed out in address order.
        unsigned char* cells = raw + kHeader;
        // Pushing from the last cell down leaves the block's first cell at the head of the list.
        for (int k = cellsPerBlock_ - 1; k >= 0; --k) {
            auto* cell = reinterpret_cast<FreeCell*>(cells + cellSize_ * k);
            cell->next = freeList_;
            freeList_ = cell;
        }
    }
    FreeCell* cell = freeList_;
    freeList_ = cell->next;
    ++live_;
    return cell;
}

void CBlockDataContainer::Free(void* cell) {
    if (!cell) return;
    auto* freed = static_cast<FreeCell*>(cell);
    // A freed cell goes to the head of the list, so the next Allocate returns it. Memory goes back
    // to the heap only in FreeAll, after which no cell handed out earlier may be used.
    freed->next = freeList_;
    freeList_ = freed;
    --live_;
}

void CBlockDataContainer::FreeAll() {
    while (firstBlock_) {
        Block* next = firstBlock_->next;
        ::operator delete(firstBlock_, std::align_val_t{kAlign});
        firstBlock_ = next;
    }
    freeList_ = nullptr;
    live_ = 0;
    blocks_ = 0;
}

void CBlockDataContainer::Swap(CBlockDataContainer& other) noexcept {
    std::swap(cellSize_, other.cellSize_);
    std::swap(cellsPerBlock_, other.cellsPerBlock_);
    std::swap(firstBlock_, other.firstBlock_);
    std::swap(freeList_, other.freeList_);
    std::swap(live_, other.live_);
    std::swap(blocks_, other.blocks_);
}

// ------------------------------------------------------------------------------------------------
// VXMapBase

int VXMapBase::BucketCountFor(int64_t size, bool roomToSpare) {
    if (size < 0) size = 0;
    int64_t target = roomToSpare ? size * 6 / 5 : size;
    // Doubles from 8 until it passes |target|, then subtracts one. Size 10 with room to spare
    // gives target 12, power 16 and 15 buckets; size 0 gives 7.
    int64_t power = 8;
    while (power <= target && power - 1 < kMaxBuckets) power *= 2;
    return static_cast<int>(power - 1);
}

VXMapBase::~VXMapBase() { delete[] buckets_; }

void VXMapBase::SetBucketCount(int size, bool roomToSpare) {
    int wanted = BucketCountFor(size, roomToSpare);
    // Without a bucket array only the count is recorded; EnsureBuckets allocates the array at the
    // first insert.
    if (!buckets_) {
        bucketCount_ = wanted;
    } else if (wanted != bucketCount_) {
        Rehash(wanted);
    }
}

void VXMapBase::EnsureBuckets() {
    if (buckets_) return;
    buckets_ = new VXMapNodeBase*[bucketCount_]();
}

void VXMapBase::Rehash(int bucketCount) {
    auto** fresh = new VXMapNodeBase*[bucketCount]();
    for (int b = 0; buckets_ && b < bucketCount_; ++b) {
        VXMapNodeBase* n = buckets_[b];
        while (n) {
            VXMapNodeBase* next = n->next;
            // The stored hash is reused, so keys are not hashed again and nodes stay where they
            // are in memory.
            int target = static_cast<int>(n->hash % static_cast<uint32_t>(bucketCount));
            n->next = fresh[target];
            fresh[target] = n;
            n = next;
        }
    }
    delete[] buckets_;
    buckets_ = fresh;
    bucketCount_ = bucketCount;
}

void VXMapBase::LinkNew(VXMapNodeBase* node) {
    EnsureBuckets();
    // Keep chains short: past two nodes per bucket the table grows to about one bucket per node.
    if (count_ >= 2 * bucketCount_ && bucketCount_ < kMaxBuckets) {
        // With 15 buckets the 31st node triggers growth: count 30 equals 2 × 15, and
        // BucketCountFor(31, true) gives 63.
        Rehash(BucketCountFor(static_cast<int64_t>(count_) + 1, true));
    }
    int b = BucketOf(node->hash);
    node->next = buckets_[b];
    buckets_[b] = node;
    ++count_;
}

void VXMapBase::Unlink(VXMapNodeBase* node) {
    if (!buckets_) return;
    // Walks the chain through the address of each link, so removing the head and removing an inner
    // node are the same step.
    for (VXMapNodeBase** link = &buckets_[BucketOf(node->hash)]; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->next = nullptr;
            --count_;
            return;
        }
    }
    assert(!"VXMapBase::Unlink: node is not in this map");
}

void VXMapBase::ResetStorage() {
    delete[] buckets_;
    buckets_ = nullptr;
    nodes_.FreeAll();
    count_ = 0;
}

void VXMapBase::SwapBase(VXMapBase& other) noexcept {
    std::swap(buckets_, other.buckets_);
    std::swap(bucketCount_, other.bucketCount_);
    std::swap(count_, other.count_);
    nodes_.Swap(other.nodes_);
}

VXMapPosition VXMapBase::First() const {
    if (!buckets_ || count_ == 0) return nullptr;
    for (int b = 0; b < bucketCount_; ++b) {
        if (buckets_[b]) return buckets_[b];
    }
    return nullptr;
}

VXMapPosition VXMapBase::Next(VXMapPosition position) const {
    if (!position || !buckets_) return nullptr;
    if (position->next) return position->next;
    // After a chain's last node, the search resumes in the bucket after the node's own, which is
    // found again from its stored hash.
    for (int b = BucketOf(position->hash) + 1; b < bucketCount_; ++b) {
        if (buckets_[b]) return buckets_[b];
    }
    return nullptr;
}
