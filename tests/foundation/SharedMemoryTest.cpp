// Named shared-memory blocks, within one process and across two real processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "FoundationTestSupport.h"
#include "foundation/win/VXSharedMemory.h"

namespace {

using vxtest::U16;

// Takes its name from vxtest::UniqueName with a fixed prefix. Tests that need two holders of one
// block call it once and reuse the result.
VXString BlockName() { return U16(vxtest::UniqueName(L"VX Shared Memory Test")); }

TEST(SharedMemory, EmptyNameMapsNothing) {
    VXSharedMemory block;
    // Create must fail on an empty name and leave the object with no view and a size of 0.
    EXPECT_FALSE(block.Create(VXString(), 64));
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
}

TEST(SharedMemory, EmptyNameClosesWhatWasHeld) {
    VXSharedMemory block;
    ASSERT_TRUE(block.Create(BlockName(), 64));
    // A failed Create still releases the block held from the earlier successful Create, so GetData
    // goes back to null instead of keeping the old view.
    EXPECT_FALSE(block.Create(VXString(), 64));
    EXPECT_EQ(block.GetData(), nullptr);
}

TEST(SharedMemory, CloseIsHarmlessWhenNothingIsHeld) {
    VXSharedMemory block;
    // Close on an object that never held a block, and a second Close right after, must both do
    // nothing. The same is then checked after a real block was held.
    block.Close();
    block.Close();
    EXPECT_EQ(block.GetData(), nullptr);
    ASSERT_TRUE(block.Create(BlockName(), 16));
    block.Close();
    block.Close();
    EXPECT_EQ(block.GetData(), nullptr);
}

TEST(SharedMemory, ANewBlockIsZeroedAndWritable) {
    VXSharedMemory block;
    // Size only has to be at least the request, since the mapping covers whole pages. The loop
    // checks only the 3176 requested bytes for zero, and the last of them for writing.
    ASSERT_TRUE(block.Create(BlockName(), 3176));
    EXPECT_TRUE(block.CreatedNew());
    EXPECT_GE(block.Size(), 3176u);
    auto* bytes = static_cast<unsigned char*>(block.GetData());
    for (size_t i = 0; i < 3176; ++i) ASSERT_EQ(bytes[i], 0) << i;
    bytes[3175] = 0xAB;
    EXPECT_EQ(bytes[3175], 0xAB);
}

TEST(SharedMemory, ASecondCreateOpensTheSameBlockWhateverItsSize) {
    const VXString name = BlockName();
    VXSharedMemory first;
    ASSERT_TRUE(first.Create(name, 5000));
    // Marks both the first 12 bytes and the last requested byte, index 4999, so each opener can be
    // checked at both ends of the block.
    std::memcpy(first.GetData(), "shared bytes", 12);
    static_cast<unsigned char*>(first.GetData())[4999] = 0x5A;

    // The sizes are below, inside and equal to the creator's 5000 bytes, and every one must open
    // the existing block instead of creating one.
    const uint32_t sizes[] = {1, 12, 5000};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        VXSharedMemory second;
        ASSERT_TRUE(second.Create(name, size));
        EXPECT_FALSE(second.CreatedNew());
        // Each opener maps its own view at another address, so equal contents, not equal pointers,
        // prove the sharing.
        EXPECT_NE(second.GetData(), first.GetData()) << "a view of its own";
        EXPECT_EQ(std::memcmp(second.GetData(), "shared bytes", 12), 0);
        // The whole block is mapped, not only the size this caller asked for.
        ASSERT_GE(second.Size(), 5000u);
        EXPECT_EQ(static_cast<unsigned char*>(second.GetData())[4999], 0x5A);
        // Writing through the second view and reading through the first proves both map the same
        // memory. The byte is then put back to 's' so the next pass's memcmp still matches.
        static_cast<char*>(second.GetData())[0] = 'S';
        EXPECT_EQ(static_cast<char*>(first.GetData())[0], 'S');
        static_cast<char*>(second.GetData())[0] = 's';
    }
}

TEST(SharedMemory, RefusesABlockTooSmallForTheCaller) {
    const VXString name = BlockName();
    VXSharedMemory small;
    ASSERT_TRUE(small.Create(name, 12));
    // Whole pages of the 12-byte block are mapped; asking for more than they hold must not succeed,
    // or the caller would write past the end of the block.
    VXSharedMemory large;
    // small.Size() is the mapped, page-rounded size, so one byte more than that is the smallest
    // request that must fail and leave the object empty.
    EXPECT_FALSE(large.Create(name, static_cast<uint32_t>(small.Size()) + 1));
    EXPECT_EQ(large.GetData(), nullptr);
    EXPECT_EQ(large.Size(), 0u);
}

TEST(SharedMemory, TheBlockEndsWithItsLastHolder) {
    const VXString name = BlockName();
    VXSharedMemory block;
    ASSERT_TRUE(block.Create(name, 64));
    static_cast<char*>(block.GetData())[0] = 'x';
    block.Close();
    // Once the only holder has closed, Create makes a fresh zeroed block: CreatedNew is true and
    // the 'x' written before is gone.
    ASSERT_TRUE(block.Create(name, 64));
    EXPECT_TRUE(block.CreatedNew());
    EXPECT_EQ(static_cast<char*>(block.GetData())[0], 0);
}

TEST(SharedMemory, AnotherProcessReadsWhatThisOneWrote) {
    const VXString name = BlockName();
    VXSharedMemory block;
    ASSERT_TRUE(block.Create(name, 300));
    auto* bytes = static_cast<unsigned char*>(block.GetData());
    // Byte i holds 255 - i % 251. For example byte 0 is 255, byte 10 is 245 and byte 251 is 255
    // again.
    for (int i = 0; i < 300; ++i) bytes[i] = static_cast<unsigned char>(255 - i % 251);

    vxtest::ScratchFolder scratch;
    const std::wstring dump = scratch / L"dump.bin";
    // Runs the probe beside this test in "dump" mode with the block's name, a byte count of 300
    // and an output file. It must exit with 0 and write exactly those bytes.
    const int code = vxtest::RunChild(vxtest::Quoted(vxtest::BesideThisTest(L"SharedBlockProbe.exe")) + L" dump " +
                                      vxtest::Quoted(name.wc_str()) + L" 300 " + vxtest::Quoted(dump));
    ASSERT_EQ(code, 0);
    const std::string read = vxtest::ReadFileBytes(dump);
    ASSERT_EQ(read.size(), 300u);
    EXPECT_EQ(std::memcmp(read.data(), bytes, 300), 0);
}

TEST(SharedMemory, OpensTheBlockAnotherProcessCreated) {
    const std::wstring name = vxtest::UniqueName(L"VX Shared Memory Test");
    // Manual-reset named events, unsignalled at first, named after the block. A signal on "ready"
    // is read as the probe having filled the block, and "done" tells it the answer is written.
    ScopedHandle ready(::CreateEventW(nullptr, TRUE, FALSE, (name + L" ready").c_str()));
    ScopedHandle done(::CreateEventW(nullptr, TRUE, FALSE, (name + L" done").c_str()));
    ASSERT_TRUE(ready && done);

    vxtest::ChildProcess probe;
    // "hold" mode with a block size of 5000 and a start value of 7. The check below expects byte i
    // to be (7 + i) & 0xFF.
    ASSERT_TRUE(probe.Start(vxtest::Quoted(vxtest::BesideThisTest(L"SharedBlockProbe.exe")) + L" hold " +
                            vxtest::Quoted(name) + L" 5000 7"));
    HANDLE waits[] = {ready.get(), probe.Handle()};
    // Waits on both the event and the probe process, and only WAIT_OBJECT_0, the ready event,
    // passes. A probe that exits early fails here instead of leaving the test waiting the full 30
    // seconds.
    ASSERT_EQ(::WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0) << "the probe never got ready";

    // A smaller size than the creator's: the creator's block is opened, all of it.
    VXSharedMemory block;
    ASSERT_TRUE(block.Create(U16(name), 100));
    EXPECT_FALSE(block.CreatedNew());
    ASSERT_GE(block.Size(), 5000u);
    auto* bytes = static_cast<unsigned char*>(block.GetData());
    // For example byte 0 is 7, byte 248 is 255 and byte 249 wraps to 0.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(bytes[i], (7 + i) & 0xFF) << "byte " << i;

    // The answer goes into the shared block before "done" is set, so the probe finds it once
    // woken. Its exit code 0 is taken as it having seen "ANSWERED".
    std::memcpy(bytes, "ANSWERED", 8);
    ::SetEvent(done.get());
    EXPECT_EQ(probe.Wait(), 0) << "the probe did not see this process's answer";
}

TEST(SharedMemory, TheProbeFindsNoBlockThatDoesNotExist) {
    vxtest::ScratchFolder scratch;
    const int code = vxtest::RunChild(vxtest::Quoted(vxtest::BesideThisTest(L"SharedBlockProbe.exe")) + L" dump " +
                                      vxtest::Quoted(vxtest::UniqueName(L"VX No Such Block")) + L" 1 " +
                                      vxtest::Quoted(scratch / L"x.bin"));
    // A fresh unique name cannot belong to any block, and the probe must report that with exit
    // code 2 rather than 0.
    EXPECT_EQ(code, 2);
}

}  // namespace
