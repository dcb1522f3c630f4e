/*
 * Names, fills and reads the shared process information block: path slots are copied in
 * zero-padded and read back up to their first zero.
 */
#include "foundation/VXProcessInfoBlock.h"

#include <cstring>

VXString VXProcessInfoBlockName(int majorVersion, uint32_t processId) {
    return VXString::Formatted(u"Vexton Process v%d (%d)", majorVersion, processId);
}

bool VXWritePathSlot(char16_t (&slot)[kPathSlotLength], std::u16string_view path) {
    // A 260-character path still fits, with cell 260 as the zero; anything longer is refused
    // before a cell changes.
    if (path.size() > static_cast<size_t>(kPathSlotLength - 1)) return false;
    size_t i = 0;
    for (; i < path.size(); ++i) slot[i] = path[i];
    // Padding clears characters left by a longer earlier path.
    for (; i < static_cast<size_t>(kPathSlotLength); ++i) slot[i] = u'\0';
    return true;
}

VXString VXReadPathSlot(const char16_t (&slot)[kPathSlotLength]) {
    int length = 0;
    while (length < kPathSlotLength && slot[length] != u'\0') ++length;
    return VXString(slot, length);
}

void VXResetProcessInfoBlock(VXProcessInfoBlock& block) {
    // Zeroing first keeps every reserved byte zero.
    std::memset(&block, 0, sizeof block);
    block.signature = kProcessInfoSignature;
    block.moduleValueA = -1;
    block.moduleValueB = -1;
    block.moduleValueC = 99;
}
