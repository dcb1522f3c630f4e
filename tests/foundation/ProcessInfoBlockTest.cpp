// The process information block as bytes: the name, the path slots and the fixed values, read back
// through raw offsets rather than through the structure.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/VXProcessInfoBlock.h"

namespace {

const uint8_t* Bytes(const VXProcessInfoBlock& block) { return reinterpret_cast<const uint8_t*>(&block); }

int32_t Int32At(const VXProcessInfoBlock& block, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, Bytes(block) + offset, sizeof value);
    return value;
}

std::u16string TextAt(const VXProcessInfoBlock& block, size_t offset) {
    std::u16string text;
    for (size_t at = offset;; at += 2) {
        const char16_t c = static_cast<char16_t>(Bytes(block)[at] | (Bytes(block)[at + 1] << 8));
        if (c == 0) return text;
        text.push_back(c);
    }
}

TEST(ProcessInfoBlock, IsNamedAfterVersionAndProcess) {
    EXPECT_EQ(VXProcessInfoBlockName(22, 1234), u"Vexton Process v22 (1234)");
    EXPECT_EQ(VXProcessInfoBlockName(22, 0), u"Vexton Process v22 (0)");
    EXPECT_EQ(VXProcessInfoBlockName(22, 4000000000u), u"Vexton Process v22 (4000000000)");
}

TEST(ProcessInfoBlock, ResetWritesTheFixedValuesAndZerosTheRest) {
    VXProcessInfoBlock block;
    std::memset(&block, 0xCD, sizeof block);
    VXResetProcessInfoBlock(block);
    EXPECT_EQ(Int32At(block, 2620), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(Int32At(block, 3160), -1);
    EXPECT_EQ(Int32At(block, 3164), -1);
    EXPECT_EQ(Int32At(block, 3168), 99);
    for (size_t i = 0; i < kProcessInfoBlockSize; ++i) {
        if ((i >= 2620 && i < 2624) || (i >= 3160 && i < 3172)) continue;
        ASSERT_EQ(Bytes(block)[i], 0) << "offset " << i;
    }
}

TEST(ProcessInfoBlock, PathSlotsSitAtTheirOffsets) {
    VXProcessInfoBlock block;
    VXResetProcessInfoBlock(block);
    const struct {
        char16_t (*slot)[kPathSlotLength];
        size_t offset;
        const char16_t* text;
    } slots[] = {
        {&block.programPath, 2, u"C:\\Setup\\Setup.exe"},
        {&block.installPath, 524, u"C:\\Program Files\\Sonarel 22\\"},
        {&block.secondProgramPath, 1046, u"C:\\Second\\"},
        {&block.thirdProgramPath, 1568, u"C:\\Third\\"},
        {&block.applicationDataPath, 2090, u"C:\\Users\\Ann\\AppData\\Roaming\\"},
    };
    for (const auto& s : slots) ASSERT_TRUE(VXWritePathSlot(*s.slot, s.text));
    for (const auto& s : slots) {
        EXPECT_EQ(TextAt(block, s.offset), s.text);
        EXPECT_EQ(VXReadPathSlot(*s.slot), s.text);
    }
}

TEST(ProcessInfoBlock, PathSlotsHold260CharactersAndAZero) {
    VXProcessInfoBlock block;
    VXResetProcessInfoBlock(block);
    const std::u16string fits(260, u'a');
    ASSERT_TRUE(VXWritePathSlot(block.installPath, fits));
    EXPECT_EQ(VXReadPathSlot(block.installPath).View(), fits);
    EXPECT_EQ(block.installPath[260], u'\0');
    EXPECT_EQ(block.secondProgramPath[0], u'\0') << "the next slot is untouched";

    // Too long: refused, the slot keeps what it had.
    EXPECT_FALSE(VXWritePathSlot(block.installPath, std::u16string(261, u'b')));
    EXPECT_EQ(VXReadPathSlot(block.installPath).View(), fits);

    // A shorter path clears the rest of the slot, so no tail of the old one is left behind.
    ASSERT_TRUE(VXWritePathSlot(block.installPath, u"C:\\"));
    for (int i = 3; i < kPathSlotLength; ++i) ASSERT_EQ(block.installPath[i], u'\0') << i;
}

TEST(ProcessInfoBlock, ReadingStopsAtTheEndOfAnUnterminatedSlot) {
    VXProcessInfoBlock block;
    VXResetProcessInfoBlock(block);
    // Another process may write anything: a slot without a zero must not run into the next one.
    for (char16_t& c : block.installPath) c = u'x';
    block.secondProgramPath[0] = u'y';
    EXPECT_EQ(VXReadPathSlot(block.installPath).Length(), kPathSlotLength);
}

}  // namespace
