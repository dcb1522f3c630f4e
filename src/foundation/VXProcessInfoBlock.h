// The process information block: 3176 bytes of named shared memory per process in which the location
// service publishes this process's paths, so that the product's other modules and tools (32-bit and
// 64-bit alike) can read them by the block's name.
//
// The layout is an interface between processes: only fixed-width fields, every offset pinned by a
// static_assert, identical in every build. Integers are little-endian (every Windows target is).
// Bytes not named here stay zero.
//
// Platform-free. Thread: the owning process writes the block from its user-interface thread only;
// other processes may read it at any time and take no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/VXString.h"

// Characters in one path slot: at most kPathSlotLength - 1 characters and a terminating zero, which is
// always present in the last cell so a reader can never run off the slot.
constexpr int kPathSlotLength = 261;
constexpr uint32_t kProcessInfoSignature = 0x80000001u;
constexpr uint32_t kProcessInfoBlockSize = 3176;

struct VXProcessInfoBlock {
    uint8_t filled;                                // 1 once the block has been filled
    uint8_t reserved1;
    char16_t programPath[kPathSlotLength];         // the running program's full path
    char16_t installPath[kPathSlotLength];         // the installed product's program folder
    char16_t secondProgramPath[kPathSlotLength];   // folder whose "Data\" holds the resource folders
    char16_t thirdProgramPath[kPathSlotLength];    // folder the support modules are loaded from
    char16_t applicationDataPath[kPathSlotLength];
    uint8_t startupFlag;                           // set by the installer's start-up, read by others
    uint8_t reserved2613[3];
    uint32_t fillingThreadId;                      // thread that filled the block
    uint32_t signature;                            // kProcessInfoSignature
    uint8_t portable;                              // 1 when the installation is portable
    uint8_t reserved2625[535];
    // Values the product's other modules read. The installer writes them as -1, -1 and 99 and reads
    // only the first two (the toolkit's Space-key rule).
    int32_t moduleValueA;                          // -1
    int32_t moduleValueB;                          // -1
    int32_t moduleValueC;                          // 99
    uint8_t reserved3172[4];
};

static_assert(offsetof(VXProcessInfoBlock, filled) == 0);
static_assert(offsetof(VXProcessInfoBlock, programPath) == 2);
static_assert(offsetof(VXProcessInfoBlock, installPath) == 524);
static_assert(offsetof(VXProcessInfoBlock, secondProgramPath) == 1046);
static_assert(offsetof(VXProcessInfoBlock, thirdProgramPath) == 1568);
static_assert(offsetof(VXProcessInfoBlock, applicationDataPath) == 2090);
static_assert(offsetof(VXProcessInfoBlock, startupFlag) == 2612);
static_assert(offsetof(VXProcessInfoBlock, fillingThreadId) == 2616);
static_assert(offsetof(VXProcessInfoBlock, signature) == 2620);
static_assert(offsetof(VXProcessInfoBlock, portable) == 2624);
static_assert(offsetof(VXProcessInfoBlock, moduleValueA) == 3160);
static_assert(offsetof(VXProcessInfoBlock, moduleValueB) == 3164);
static_assert(offsetof(VXProcessInfoBlock, moduleValueC) == 3168);
static_assert(sizeof(VXProcessInfoBlock) == kProcessInfoBlockSize);
static_assert(sizeof(char16_t[kPathSlotLength]) == 522);

// The block's name for |processId|: "Vexton Process v%d (%d)" with |majorVersion| (the product's, 22).
VXString VXProcessInfoBlockName(int majorVersion, uint32_t processId);

// Stores |path| in |slot| followed by zeros to the end of the slot. At most kPathSlotLength - 1
// characters fit (the last cell always stays zero). A longer path is refused: the slot is left
// unchanged and false is returned, because a cut-off path would send every reader to a wrong folder.
bool VXWritePathSlot(char16_t (&slot)[kPathSlotLength], std::u16string_view path);

// The text in |slot| up to its first zero, never beyond the slot.
VXString VXReadPathSlot(const char16_t (&slot)[kPathSlotLength]);

// Zeros the whole block and writes the fixed values (signature, the three module values). Paths,
// flags and the thread id are the caller's.
void VXResetProcessInfoBlock(VXProcessInfoBlock& block);
