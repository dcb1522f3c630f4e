// Existence, size and file information of VXFilename objects on the real disk.
#include "foundation/win/VXFilenameFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/FileTestSupport.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"

using namespace vxtest;

namespace {

VXFilename Named(const VXString& path) {
    VXFilename name;
    name.SetPath(path);
    return name;
}

// 2015-01-01 00:00:00 UTC plus |tenthsOfSecond|, as a Windows file time.
FILETIME TimeOf(int64_t tenthsOfSecond) {
    const uint64_t value = 116444736000000000ULL + 1420070400ULL * 10000000ULL + tenthsOfSecond * 1000000ULL;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

void SetWriteTime(const VXString& path, FILETIME time) {
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

TEST(FilenameFiles, ExistsAndSize) {
    ScratchFolder dir;
    WriteBytes(dir / u"five.bin", "12345");
    struct Case {
        VXString path;
        bool exists;
        int64_t size;
    };
    const Case cases[] = {
        {dir / u"five.bin", true, 5},
        {dir.Path(), false, 0},  // a folder is not a file; its information has size 0
        {dir / u"missing.bin", false, -1},
        {VXString(), false, -1},
        {u"file:///" + (dir / u"five.bin"), true, 5},
        {dir / u"*.bin", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(VXFilenameExists(Named(c.path), false), c.exists);
        EXPECT_EQ(VXFilenameExists(Named(c.path), true), c.exists);  // no modules loaded: same answer
        EXPECT_EQ(VXFilenameSize(Named(c.path), false), c.size);
    }
    // Remote sizes are asked only when allowed, and without a reader module nothing answers.
    EXPECT_EQ(VXFilenameSize(Named(u"http://127.0.0.1:9/x.bin"), false), -1);
    EXPECT_EQ(VXFilenameSize(Named(u"http://127.0.0.1:9/x.bin"), true), -1);
}

TEST(FilenameFiles, InformationAsTheDiskHasIt) {
    ScratchFolder dir;
    VXString deep = DeepPath(dir.Path());
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(deep));
    struct InfoCase {
        VXString create;  // file to create (folders exist already)
        VXString ask;
        const char* name;
        int64_t size;
        int64_t tenths;  // write time after 2015-01-01 in tenths of a second
        int64_t seconds;  // expected, rounded
        bool folder;
    };
    const InfoCase cases[] = {
        {dir / u"MixedCase.TXT", dir / u"mixedcase.txt", "MixedCase.TXT", 3, 4, 1420070400, false},
        {dir / u"half.bin", dir / u"half.bin", "half.bin", 3, 5, 1420070401, false},  // 0.5 s rounds up
        {deep + u"\\d\u00e9j\u00e0.txt", deep + u"\\d\u00e9j\u00e0.txt", "d\xC3\xA9j\xC3\xA0.txt", 3, 26, 1420070403,
         false},
        {VXString(), deep + u"\\", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\\", 0, 0, 1420070400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.ask));
        if (!c.create.IsEmpty()) WriteBytes(c.create, "abc");
        SetWriteTime(c.folder ? deep : c.create, TimeOf(c.tenths));
        VXFileInfo info;
        ASSERT_TRUE(VXFilenameFileInfo(Named(c.ask), &info));
        EXPECT_EQ(Utf8(info.name), c.name);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.lastWriteTime, c.seconds);
        EXPECT_EQ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder);
    }
    VXFileInfo info;
    EXPECT_FALSE(VXFilenameFileInfo(Named(dir / u"missing"), &info));
    EXPECT_FALSE(VXFilenameFileInfo(Named(dir / u"*"), &info));

    // The lister hands out the same information from its own search.
    VXDirectoryLister lister(dir.Path(), u"txt", false);
    ASSERT_EQ(lister.Count(), 1);
    EXPECT_EQ(Utf8(lister.Info(0).name), "MixedCase.TXT");
    EXPECT_EQ(lister.Info(0).lastWriteTime, 1420070400);
}

}  // namespace
