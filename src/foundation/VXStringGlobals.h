// VXStringGlobals: the process's string manager. It allocates and frees string blocks, keeps a small
// pool of freed blocks for reuse, owns the shared static empty block and holds the character tables.
//
// Created on first use: a 32-bit word holds kMagic once the manager has been constructed, and every
// string operation that needs the manager checks it first. Because that word and the manager's
// storage are zero-initialised static data, strings work during static initialisation in any order.
// Creation is guarded, so a first use from two threads at once is safe too. The manager is never
// destroyed: strings held by static objects stay valid until the process ends.
//
// Thread: any. The pool is guarded by a lock; the tables are constant.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/VXChar.h"
#include "foundation/VXString.h"

class VXStringGlobals final : public IVXStringManager {
public:
    static constexpr uint32_t kMagic = 0xB23A8C33;
    static constexpr int kPoolSlots = 16;
    static constexpr int kPoolMaxRequest = 1030;   // larger requests never come from the pool
    static constexpr int kPoolMaxCapacity = 1032;  // freed blocks below this capacity may be pooled
    // Longest string a block can hold; longer requests fail as out of memory.
    static constexpr int kMaxLength = 0x3FFFFF00;

    static VXStringGlobals& Instance();

    VXStringData* Allocate(int length, bool usePool, bool exactCapacity) override;
    void Free(VXStringData* block) override;
    VXStringData* MakeEmptyBlock() override;
    VXStringData* MakeZeroFilled(int length) override;
    VXStringData* MakeFromBytes(const char* text, int length) override;
    VXStringData* MakeFromWide(const char16_t* text, int length, int capacity, bool stopAtZero) override;
    VXStringData* StaticEmpty() override { return &empty_.header; }

    // Capacity (cells including the terminator) for |length| characters: the smallest power of two
    // above |length| up to 1,048,576 characters, then the next multiple of 1,048,576.
    static int RoundCapacity(int length);

    // The fixed tables (see VXChar.h); they do not follow the locale.
    const char16_t* LowerCaseTable() const { return kVXLowerCase256; }
    const uint8_t* CharClassTable() const { return kVXCharClass256; }

    // Decimal separator of number-to-text (VXString::FromDouble and "%f"): '.' until the application
    // selects the user's locale at start-up with SelectUserLocale. Only text that people read uses it.
    char16_t DecimalSeparator() const { return decimalSeparator_; }
    void SelectUserLocale();
    void SetDecimalSeparator(char16_t separator) { decimalSeparator_ = separator ? separator : u'.'; }

    // Pool state, for tests.
    int PooledBlockCount();

private:
    VXStringGlobals();
    ~VXStringGlobals() = delete;

    struct alignas(VXStringData) EmptyBlock {
        VXStringData header;
        char16_t chars[2];
    };

    std::mutex poolLock_;
    VXStringData* pool_[kPoolSlots] = {};
    int pooled_ = 0;
    EmptyBlock empty_;
    char16_t decimalSeparator_ = u'.';
};

// The current manager (constructed on first use).
inline IVXStringManager* VXStringManager() { return &VXStringGlobals::Instance(); }
