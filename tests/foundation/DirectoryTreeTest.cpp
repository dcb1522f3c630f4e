// The directory lister, the folder mover and the file object.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "foundation/FileTestSupport.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFile.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXMoveCopyDirectory.h"

using namespace vxtest;

namespace {

// Paths relative to |base|, in listing order.
std::vector<std::string> Relative(const std::vector<VXString>& paths, const VXString& base) {
    // Each path must start with base plus a backslash, and the part after it is kept; for example,
    // base C:\t and C:\t\s\c.pvp give s\c.pvp. A path failing the check is reported but still cut
    // at the same length.
    std::vector<std::string> out;
    for (const auto& p : paths) {
        EXPECT_TRUE(p.StartsWith((base + u"\\").View())) << Utf8(p);
        out.push_back(Utf8(p.Mid(base.Length() + 1)));
    }
    return out;
}

// Takes the vector by value and returns it sorted, so lists can be compared without relying on
// listing order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------------------------------------------
// Directory lister

class ListerTest : public testing::Test {
protected:
    // The sizes are chosen so a total shows which files were counted: a.PVP is 5 bytes, b.txt 7,
    // s\c.pvp 3 and .svn\d.pvp 1. The upper-case extension tests case-blind filtering, and .svn is
    // the dot folder.
    void SetUp() override {
        WriteBytes(dir_ / u"a.PVP", "12345");
        WriteBytes(dir_ / u"b.txt", "1234567");
        MakeFolder(dir_ / u"s");
        WriteBytes(dir_ / u"s\\c.pvp", "123");
        MakeFolder(dir_ / u".svn");
        WriteBytes(dir_ / u".svn\\d.pvp", "1");
    }
    ScratchFolder dir_;
};

TEST_F(ListerTest, FilterAndRecursionAsConfigured) {
    struct ListCase {
        const char* name;
        const char16_t* filter;
        bool recurse;
        bool folders;
        bool skipDot;
        std::vector<std::string> expected;  // sorted
        uint64_t total;
    };
    // Totals are sums of the matched file sizes, with folders adding nothing. pvp recursive gives
    // 5+3+1 = 9, without the dot folder 5+3 = 8, all files recursive without dot folders 5+7+3 =
    // 15, and the top level 5+7 = 12. A filter with or without its leading dot matches the same,
    // and folders are listed with a trailing backslash.
    const ListCase cases[] = {
        {"pvp, recursive", u"pvp", true, false, false, {".svn\\d.pvp", "a.PVP", "s\\c.pvp"}, 9},
        {"pvp, recursive, dot folders skipped", u"pvp", true, false, true, {"a.PVP", "s\\c.pvp"}, 8},
        {"pvp with a dot", u".PVP", false, false, false, {"a.PVP"}, 5},
        {"pvp, not recursive", u"pvp", false, false, false, {"a.PVP"}, 5},
        {"all, with folders", u"", true, true, true, {"a.PVP", "b.txt", "s\\", "s\\c.pvp"}, 15},
        {"all, not recursive, with folders", u"", false, true, false, {".svn\\", "a.PVP", "b.txt", "s\\"}, 12},
        {"no match", u"exe", true, false, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setters take effect although they are called after construction, so the listing is
        // made no earlier than the first query.
        VXDirectoryLister lister(dir_.Path(), c.filter, c.recurse);
        lister.SetIncludeFolders(c.folders);
        lister.SetSkipDotFolders(c.skipDot);
        EXPECT_EQ(Sorted(Relative(lister.Items(), dir_.Path())), c.expected);
        EXPECT_EQ(lister.Count(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(lister.TotalSize(), c.total);
    }
}

TEST_F(ListerTest, FolderComesBeforeItsContent) {
    // A trailing backslash on the folder and an empty filter are accepted. The paths still come
    // back with a single separator, since Relative cuts them against the path without the
    // backslash.
    VXDirectoryLister lister(dir_.Path() + u"\\", VXString(), true);
    lister.SetIncludeFolders(true);
    std::vector<std::string> items = Relative(lister.Items(), dir_.Path());
    auto folder = std::find(items.begin(), items.end(), "s\\");
    auto content = std::find(items.begin(), items.end(), "s\\c.pvp");
    ASSERT_NE(folder, items.end());
    ASSERT_NE(content, items.end());
    EXPECT_EQ(content - folder, 1);  // depth first: the content follows at once
    // Info is indexed like Items: the file entry reports its size of 3 bytes, and the folder entry
    // carries the directory attribute.
    EXPECT_EQ(lister.Info(static_cast<int>(content - items.begin())).size, 3);
    EXPECT_TRUE(lister.Info(static_cast<int>(folder - items.begin())).attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(ListerTest, IndexAtOrBeyondTheCountGivesTheLastItemAndAnEmptyListGivesNothing) {
    // An index at or beyond the count is clamped to the last entry, so with one entry Item(1000)
    // and Info(5) both read b.txt.
    VXDirectoryLister lister(dir_.Path(), u"txt", false);
    ASSERT_EQ(lister.Count(), 1);
    EXPECT_EQ(lister.Item(0), dir_ / u"b.txt");
    EXPECT_EQ(lister.Item(1), dir_ / u"b.txt");
    EXPECT_EQ(lister.Item(1000), dir_ / u"b.txt");
    EXPECT_EQ(lister.Info(5).size, 7);

    // The s folder holds no txt file, so the listing is empty and every index, even -1, yields an
    // empty path and a zero size.
    VXDirectoryLister empty(dir_ / u"s", u"txt", true);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_TRUE(empty.Item(0).IsEmpty());
    EXPECT_TRUE(empty.Item(-1).IsEmpty());
    EXPECT_EQ(empty.Info(0).size, 0);

    // A folder that does not exist lists nothing rather than failing.
    VXDirectoryLister missing(dir_ / u"missing", VXString(), true);
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_TRUE(missing.Item(3).IsEmpty());
}

TEST_F(ListerTest, PatternsAttributesAndCancel) {
    WriteBytes(dir_ / u"a.pvpx", "x");  // a Windows search for "*.pvp" would match it through its short name
    // The pattern is the last part of the path, with an empty filter, and the listing still
    // recurses into s and .svn; a.pvpx must stay out.
    VXDirectoryLister pattern(dir_ / u"*.pvp", VXString(), true);
    EXPECT_EQ(Sorted(Relative(pattern.Items(), dir_.Path())),
              (std::vector<std::string>{".svn\\d.pvp", "a.PVP", "s\\c.pvp"}));

    ASSERT_TRUE(::SetFileAttributesW((dir_ / u"b.txt").wc_str(), FILE_ATTRIBUTE_HIDDEN));
    VXDirectoryLister visible(dir_.Path(), VXString(), false);
    // Entries carrying any of the given attributes are skipped, here the hidden b.txt. Without
    // SetIncludeFolders only files appear.
    visible.SetSkipAttributes(FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Sorted(Relative(visible.Items(), dir_.Path())), (std::vector<std::string>{"a.PVP", "a.pvpx"}));

    // The flag is already set when the listing starts, so nothing is gathered; the lister reads it
    // through the pointer it is given.
    std::atomic<bool> cancel{true};
    VXDirectoryLister cancelled(dir_.Path(), VXString(), true);
    cancelled.SetCancelFlag(&cancel);
    EXPECT_EQ(cancelled.Count(), 0);
}

TEST_F(ListerTest, LinksAreListedButNotWalked) {
    // The link points back to the top folder, so walking it would list the tree again without end.
    LinkKind kind = MakeFolderLink(dir_ / u"s\\loop", dir_.Path());  // a link back to the top
    if (kind == LinkKind::kNone) GTEST_SKIP() << "no way to create a folder link on this system";
    SCOPED_TRACE(LinkKindName(kind));
    VXDirectoryLister lister(dir_.Path(), VXString(), true);
    lister.SetIncludeFolders(true);
    std::vector<std::string> items = Sorted(Relative(lister.Items(), dir_.Path()));
    // The link appears once, as the folder entry s\loop\, and nothing beneath it is listed.
    EXPECT_EQ(items, (std::vector<std::string>{".svn\\", ".svn\\d.pvp", "a.PVP", "b.txt", "s\\", "s\\c.pvp",
                                               "s\\loop\\"}));
    RemoveFolderLink(dir_ / u"s\\loop");
}

// ---------------------------------------------------------------------------------------------------
// Move and copy of folder trees

class MoveCopyTest : public testing::Test {
protected:
    void SetUp() override {
        // The destination has a non-ASCII name and a second level that does not exist yet, so a
        // run must create missing parent folders. The source holds a read-only file, nested
        // folders and an empty folder.
        source_ = dir_ / u"source";
        destination_ = dir_ / u"d\u00e9st\\nested";
        MakeFolder(source_);
        WriteBytes(source_ + u"\\top.txt", "top");
        WriteBytes(source_ + u"\\readonly.txt", "ro");
        SetReadOnly(source_ + u"\\readonly.txt");
        MakeFolder(source_ + u"\\sub");
        WriteBytes(source_ + u"\\sub\\inner.bin", "inner");
        MakeFolder(source_ + u"\\sub\\deeper");
        WriteBytes(source_ + u"\\sub\\deeper\\bottom.txt", "bottom");
        MakeFolder(source_ + u"\\empty");
    }
    ScratchFolder dir_;
    VXString source_;
    VXString destination_;
};

TEST_F(MoveCopyTest, CopyAndMoveWithAndWithoutRecursion) {
    struct MoveCase {
        const char* name;
        bool move;
        bool recurse;
        std::vector<std::string> destinationTop;
        bool sourceRemains;
    };
    // destinationTop is the top-level listing of the destination; without recursion only the two
    // files are copied, and the sub and empty folders are left out.
    const MoveCase cases[] = {
        {"copy, recursive", false, true, {"empty", "readonly.txt", "sub", "top.txt"}, true},
        {"copy, top only", false, false, {"readonly.txt", "top.txt"}, true},
        {"move, recursive", true, true, {"empty", "readonly.txt", "sub", "top.txt"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination's first level is removed before each case, so every run starts from
        // nothing; the move case comes last because it removes the source.
        RemoveTree(dir_ / u"d\u00e9st");
        VXMoveCopyDirectory mover(source_, destination_, c.move, c.recurse);
        EXPECT_TRUE(mover.Run());
        EXPECT_FALSE(mover.Run());  // once only
        EXPECT_EQ(Listing(destination_), c.destinationTop);
        // The read-only file arrives with its content in every case.
        EXPECT_EQ(ReadBytes(destination_ + u"\\readonly.txt"), "ro");
        if (c.recurse) {
            EXPECT_EQ(ReadBytes(destination_ + u"\\sub\\deeper\\bottom.txt"), "bottom");
        }
        EXPECT_EQ(Exists(source_), c.sourceRemains);
    }
}

TEST_F(MoveCopyTest, ItemsComeFolderFirstThenFilesThenSubfolders) {
    // Both paths are given with trailing backslashes, yet the first item's paths carry none. The
    // count of 8 is source, sub, sub\deeper and empty as folders, and top.txt, readonly.txt,
    // inner.bin and bottom.txt as files; items 1 and 2 are the two top files, ahead of any
    // subfolder.
    VXMoveCopyDirectory mover(source_ + u"\\", destination_ + u"\\", false, true);
    ASSERT_EQ(mover.Count(), 8);  // 4 folders, 4 files
    EXPECT_EQ(mover.Item(0).kind, VXMoveCopyDirectory::CItem::kFolder);
    EXPECT_EQ(mover.Item(0).source, source_);
    EXPECT_EQ(mover.Item(0).destination, destination_);
    EXPECT_EQ(mover.Item(1).kind, VXMoveCopyDirectory::CItem::kFile);
    EXPECT_EQ(mover.Item(2).kind, VXMoveCopyDirectory::CItem::kFile);
    // Every folder's files follow it directly, and a subfolder's items follow the subfolder.
    for (int i = 1; i < mover.Count(); ++i) {
        const auto& item = mover.Item(i);
        // The parent is taken without a trailing backslash, the form in which folder items store
        // their source.
        VXString parent(VXFolderOf(item.source.View()));
        parent = VXWithoutTrailingBackslash(parent.View());
        bool parentBefore = false;
        // The parent folder item must appear at some earlier index, not necessarily directly
        // before.
        for (int j = 0; j < i; ++j) {
            if (mover.Item(j).kind == VXMoveCopyDirectory::CItem::kFolder && mover.Item(j).source == parent) {
                parentBefore = true;
            }
        }
        EXPECT_TRUE(parentBefore) << Utf8(item.source);
    }
}

TEST_F(MoveCopyTest, FailedItemsAreReportedAndKeptAtTheSource) {
    // The destination of one file is held open without sharing: that copy fails.
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(destination_ + u"\\sub"));
    WriteBytes(destination_ + u"\\sub\\inner.bin", "held");
    ScopedFile holder(::CreateFileW((destination_ + u"\\sub\\inner.bin").wc_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    VXMoveCopyDirectory mover(source_, destination_, true, true);
    // Run returns false once any item fails, and FirstError keeps a non-zero system code for it.
    EXPECT_FALSE(mover.Run());
    EXPECT_NE(mover.FirstError(), 0u);
    holder.reset();
    // The failed file and the folders above it stay; everything that was copied is gone from the source.
    EXPECT_EQ(ReadBytes(source_ + u"\\sub\\inner.bin"), "inner");
    EXPECT_FALSE(Exists(source_ + u"\\top.txt"));
    // sub\deeper was emptied and removed, while sub stays because it still holds the failed file.
    EXPECT_FALSE(Exists(source_ + u"\\sub\\deeper"));
    EXPECT_EQ(ReadBytes(destination_ + u"\\sub\\deeper\\bottom.txt"), "bottom");
}

TEST_F(MoveCopyTest, CopyOverReadOnlyDestinationAndMissingSource) {
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(destination_));
    WriteBytes(destination_ + u"\\top.txt", "stale");
    // The stale destination file is read-only, and a copy without recursion must still replace it.
    SetReadOnly(destination_ + u"\\top.txt");
    EXPECT_TRUE(VXFileSystem::MoveOrCopyFolderTree(source_, destination_, false, false));
    EXPECT_EQ(ReadBytes(destination_ + u"\\top.txt"), "top");

    // A missing source makes the call return false, here for a recursive move.
    EXPECT_FALSE(VXFileSystem::MoveOrCopyFolderTree(dir_ / u"missing", dir_ / u"elsewhere", true, true));
}

TEST_F(MoveCopyTest, LinksInsideTheSourceAreNotFollowed) {
    VXString outside = dir_ / u"outside";
    MakeFolder(outside);
    WriteBytes(outside + u"\\precious.txt", "stay");
    LinkKind kind = MakeFolderLink(source_ + u"\\link", outside);
    if (kind == LinkKind::kNone) GTEST_SKIP() << "no way to create a folder link on this system";
    SCOPED_TRACE(LinkKindName(kind));
    // The link makes the move report false, yet the top file is moved. The link stays at the
    // source as a reparse point, and its target's content does not reach the destination.
    EXPECT_FALSE(VXFileSystem::MoveOrCopyFolderTree(source_, destination_, true, true));
    EXPECT_EQ(ReadBytes(outside + u"\\precious.txt"), "stay");
    EXPECT_FALSE(Exists(destination_ + u"\\link\\precious.txt"));
    EXPECT_TRUE(IsReparsePoint(source_ + u"\\link"));
    EXPECT_EQ(ReadBytes(destination_ + u"\\top.txt"), "top");
    RemoveFolderLink(source_ + u"\\link");
}

// ---------------------------------------------------------------------------------------------------
// File object

TEST(FileObject, CreationModes) {
    struct ModeCase {
        const char* name;
        int creation;
        bool exists;
        bool opens;
        int64_t sizeAfter;  // -1: not checked
    };
    // A creation value outside the named modes, 7 in the last case, behaves as open existing.
    // sizeAfter 5 means the 5 bytes written before opening survived, and 0 that the file was
    // created empty or truncated.
    const ModeCase cases[] = {
        {"create always replaces", VXFile::kCreateAlways, true, true, 0},
        {"create always creates", VXFile::kCreateAlways, false, true, 0},
        {"create new fails on an existing file", VXFile::kCreateNew, true, false, 5},
        {"create new creates", VXFile::kCreateNew, false, true, 0},
        {"open always keeps", VXFile::kOpenAlways, true, true, 5},
        {"open always creates", VXFile::kOpenAlways, false, true, 0},
        {"truncate existing", VXFile::kTruncateExisting, true, true, 0},
        {"truncate missing fails", VXFile::kTruncateExisting, false, false, -1},
        {"open existing keeps", VXFile::kOpenExisting, true, true, 5},
        {"open existing on a missing file fails", VXFile::kOpenExisting, false, false, -1},
        {"other values open existing", 7, true, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh scratch folder, so whether the file exists depends only on
        // exists.
        ScratchFolder dir;
        VXString path = dir / u"f.bin";
        if (c.exists) WriteBytes(path, "12345");
        VXFile file;
        EXPECT_EQ(file.Open(path, VXFile::kAccessRead | VXFile::kAccessWrite, VXFile::kShareRead, c.creation), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        if (!c.opens) {
            // A failed open leaves the system error code readable from the object.
            EXPECT_NE(file.GetLastErrorCode(), 0u);
        }
        file.Close();
        if (c.sizeAfter >= 0) {
            EXPECT_EQ(VXFileSystem::FileSize(path), c.sizeAfter);
        }
    }
}

TEST(FileObject, ReadWriteSeekAndSize) {
    ScratchFolder dir;
    // The path is set at construction and the access and creation afterwards; Open() without
    // arguments uses them.
    VXFile file(dir / u"data.bin");
    // Seek and Size return -1 while no file is open.
    EXPECT_EQ(file.Seek(0, VXFile::kFromStart), -1);  // not open
    EXPECT_EQ(file.Size(), -1);
    file.Close();                                      // safe when nothing is open
    file.SetAccess(VXFile::kAccessRead | VXFile::kAccessWrite);
    file.SetCreation(VXFile::kCreateNew);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.Seek(0, VXFile::kFromEnd), 10);
    EXPECT_EQ(file.Seek(-4, VXFile::kFromCurrent), 6);
    // 5 << 32 is 21474836480, past 4 GiB, so the position must carry the high 32 bits. Seeking
    // past the end succeeds without any write.
    EXPECT_EQ(file.Seek(int64_t(5) << 32, VXFile::kFromStart), int64_t(5) << 32);  // 64-bit distance
    EXPECT_EQ(file.Seek(2, VXFile::kFromStart), 2);
    char buffer[4] = {};
    uint32_t got = 0;
    // After the seek to 2, four bytes read give "2345", and got reports the count read.
    ASSERT_TRUE(file.Read(buffer, 4, &got));
    EXPECT_EQ(std::string(buffer, got), "2345");
    EXPECT_EQ(file.Seek(-1, VXFile::kFromStart), -1);  // before the start
    // Opening again closes the old handle first.
    EXPECT_TRUE(file.Open(dir / u"data.bin", VXFile::kAccessRead, VXFile::kShareRead, VXFile::kOpenExisting));
    EXPECT_EQ(file.Size(), 10);
}

TEST(FileObject, SharingDecidesWhatOthersMayDo) {
    struct ShareCase {
        uint32_t sharing;
        bool otherReadOpens;
        bool otherWriteOpens;
    };
    const ShareCase cases[] = {
        {0, false, false},
        {VXFile::kShareRead, true, false},
        {VXFile::kShareRead | VXFile::kShareWrite, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sharing);
        ScratchFolder dir;
        VXString path = dir / u"shared.bin";
        WriteBytes(path, "x");
        VXFile file;
        ASSERT_TRUE(file.Open(path, VXFile::kAccessRead, c.sharing, VXFile::kOpenExisting));
        // The other opens allow every kind of sharing themselves, so only the sharing of the first
        // open decides whether they succeed.
        const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        ScopedFile reader(::CreateFileW(path.wc_str(), GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr));
        ScopedFile writer(::CreateFileW(path.wc_str(), GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_EQ(static_cast<bool>(reader), c.otherReadOpens);
        EXPECT_EQ(static_cast<bool>(writer), c.otherWriteOpens);
    }
}

TEST(FileObject, DeleteOnCloseAndLongPaths) {
    ScratchFolder dir;
    // DeepPath builds a folder path long enough that the file path passes MAX_PATH (260), so Open
    // must handle paths beyond that limit.
    VXString deep = DeepPath(dir.Path());
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(deep));
    VXString path = deep + u"\\\u00e9ph\u00e9m\u00e8re.tmp";
    ASSERT_GT(path.Length(), MAX_PATH);
    {
        VXFile file;
        // kDeleteOnClose removes the file when the handle closes, here when file is destroyed at
        // the end of the block; until then the file exists.
        ASSERT_TRUE(file.Open(path, VXFile::kAccessWrite, VXFile::kShareRead, VXFile::kCreateNew,
                              VXFile::kDeleteOnClose | VXFile::kSequentialScan));
        ASSERT_TRUE(file.Write("abc", 3));
        EXPECT_TRUE(VXFileSystem::FileExists(path));
    }
    EXPECT_FALSE(VXFileSystem::FileExists(path));
}

TEST(FileObject, WindowsValuesOfTheSettings) {
    // The static converters map the class's settings to Windows values. ShareMode(7) sets all
    // three share flags, CreationDisposition gives OPEN_EXISTING for 3 and for the out-of-range
    // 99, and kRandomAccess adds FILE_FLAG_RANDOM_ACCESS to the normal attribute.
    EXPECT_EQ(VXFile::DesiredAccess(VXFile::kAccessRead | VXFile::kAccessReadAttributes),
              DWORD(GENERIC_READ | FILE_READ_ATTRIBUTES));
    EXPECT_EQ(VXFile::ShareMode(7), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    EXPECT_EQ(VXFile::CreationDisposition(VXFile::kCreateAlways), DWORD(CREATE_ALWAYS));
    EXPECT_EQ(VXFile::CreationDisposition(3), DWORD(OPEN_EXISTING));
    EXPECT_EQ(VXFile::CreationDisposition(99), DWORD(OPEN_EXISTING));
    EXPECT_EQ(VXFile::FlagsAndAttributes(VXFile::kRandomAccess), DWORD(FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS));
}

}  // namespace
