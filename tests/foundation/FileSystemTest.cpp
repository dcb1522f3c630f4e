/*
 * Tests the VXFileSystem file and folder helpers on Windows: replacing a file, saving a stream
 * through a temporary file, saving text, probing a folder for write access, creating and deleting
 * folder trees, checking whether a folder is empty, making unique and temporary names, reading
 * free disk space, building long paths and finding the running program's path. Each test or table
 * row builds its files inside a fresh ScratchFolder and checks the outcome with the support
 * helpers (WriteBytes, ReadBytes, Listing, Exists). Table rows run under SCOPED_TRACE so that a
 * failure names its row. Tests that need a second volume, a folder link or a particular sharing
 * behaviour skip themselves when the system cannot provide it.
 */
#include "foundation/win/VXFileSystem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FileTestSupport.h"
#include "foundation/win/VXFile.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/WinText.h"

using namespace vxtest;

namespace {

// ---------------------------------------------------------------------------------------------------
// SafeReplaceFile

struct ReplaceCase {
    // One row of the SafeReplaceFile table: the three flags set up the folder before the call,
    // expected is the return value, and targetAfter is what ReadBytes must find at the target
    // afterwards.
    const char* name;
    bool targetExists;
    bool targetReadOnly;
    bool replacementExists;
    bool expected;
    const char* targetAfter;  // "<missing>" when there is none
};
// Across the rows the replacement is expected to be gone after every call, including the failing
// ones where it is neither renamed nor kept.
const ReplaceCase kReplaceCases[] = {
    {"no target yet: the replacement is renamed into place", false, false, true, true, "new"},
    {"existing target is replaced", true, false, true, true, "new"},
    {"missing replacement: fails, target untouched", true, false, false, false, "old"},
    {"missing replacement and no target", false, false, false, false, "<missing>"},
    {"read-only target is not replaced", true, true, true, false, "old"},
};

TEST(SafeReplace, CasesFromTheTable) {
    // Each row gets its own ScratchFolder, so no file from one row can change the result of the
    // next.
    for (const auto& c : kReplaceCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        VXString target = dir / u"settings.xml";
        VXString replacement = dir / u"settings.xml.tmp";
        if (c.targetExists) WriteBytes(target, "old");
        // The read-only flag is only ever set together with targetExists, because there must be a
        // file to mark.
        if (c.targetReadOnly) SetReadOnly(target);
        if (c.replacementExists) WriteBytes(replacement, "new");
        EXPECT_EQ(VXFileSystem::SafeReplaceFile(target, replacement), c.expected);
        EXPECT_EQ(ReadBytes(target), c.targetAfter);
        // Success or failure, the replacement is gone (renamed, or deleted on failure), and nothing
        // else is left behind: no backup, no staging file.
        EXPECT_FALSE(Exists(replacement));
        std::vector<std::string> expectedListing;
        // The target should remain only if it existed before or the replace succeeded. For
        // example, "missing replacement and no target" gives false || false, so the listing must
        // be empty; "no target yet" gives false || true, so it must hold settings.xml.
        if (c.targetExists || c.expected) expectedListing.push_back("settings.xml");
        EXPECT_EQ(Listing(dir.Path()), expectedListing);
    }
}

// A folder standing at the target name must make the call fail, and the files inside the folder
// must survive.
TEST(SafeReplace, TargetThatIsAFolderIsLeftAlone) {
    ScratchFolder dir;
    VXString target = dir / u"folder";
    MakeFolder(target);
    WriteBytes(target + u"\\inside.txt", "x");
    WriteBytes(dir / u"new.bin", "new");
    EXPECT_FALSE(VXFileSystem::SafeReplaceFile(target, dir / u"new.bin"));
    EXPECT_EQ(ReadBytes(target + u"\\inside.txt"), "x");
}

// The replacement names the same file through a "\.\" component, so the call must see it as the
// target itself. It is expected to return true without deleting the only copy.
TEST(SafeReplace, ReplacingAFileByItselfKeepsIt) {
    ScratchFolder dir;
    VXString path = dir / u"same.txt";
    WriteBytes(path, "keep me");
    EXPECT_TRUE(VXFileSystem::SafeReplaceFile(path, dir.Path() + u"\\.\\same.txt"));
    EXPECT_EQ(ReadBytes(path), "keep me");
}

// Another program holds the target open. Without delete sharing Windows cannot rename or replace it:
// the replace must fail and the target keep its old content. With delete sharing the file can be
// renamed aside: the replace succeeds, and the other program keeps reading the old data.
TEST(SafeReplace, TargetHeldOpenByAnotherHandle) {
    // The sharing mode given to the other handle; expected is SafeReplaceFile's result while that
    // handle stays open.
    struct HeldCase {
        const char* name;
        DWORD sharing;
        bool expected;
    };
    const HeldCase cases[] = {
        {"held without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"held with delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        VXString target = dir / u"in use.dat";
        VXString replacement = dir / u"in use.dat.tmp";
        WriteBytes(target, "old content");
        WriteBytes(replacement, "new content");
        {
            // The holder is opened read-only with the row's sharing mode and closes at the end of
            // the inner block, before the final listing.
            ScopedFile holder(::CreateFileW(target.wc_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder);
            EXPECT_EQ(VXFileSystem::SafeReplaceFile(target, replacement), c.expected);
            // On success the name now reaches the new file; on failure the old file keeps both its
            // name and its content.
            EXPECT_EQ(ReadBytes(target), c.expected ? "new content" : "old content");
            EXPECT_FALSE(Exists(replacement));
            // The holder's handle still reads the data it opened, whatever happened to the name.
            char buffer[32] = {};
            DWORD got = 0;
            ASSERT_TRUE(::ReadFile(holder.get(), buffer, sizeof buffer, &got, nullptr));
            EXPECT_EQ(std::string(buffer, got), "old content");
        }
        // Once the holder is gone no backup is left behind.
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"in use.dat"});
    }
}

TEST(SafeReplace, ReplacementFromAnotherFolderAndLongNonAsciiPaths) {
    ScratchFolder dir;
    // The folder name has accented letters and the file name below has CJK characters, so both the
    // long-path and the UTF-16 handling are exercised.
    VXString deep = DeepPath(dir / u"d\u00e9j\u00e0 vu");
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(deep));
    VXString target = deep + u"\\\u00fcbersicht \u65e5\u672c.txt";
    // The target must be longer than MAX_PATH, or the test would not cover the long-path code.
    ASSERT_GT(target.Length(), MAX_PATH);
    WriteBytes(target, "old");
    MakeFolder(dir / u"downloads");
    VXString replacement = dir / u"downloads\\\u00e9t\u00e9.part";
    WriteBytes(replacement, "new and longer");
    EXPECT_TRUE(VXFileSystem::SafeReplaceFile(target, replacement));
    EXPECT_EQ(ReadBytes(target), "new and longer");
    EXPECT_FALSE(Exists(replacement));
    // Only the target may remain in its folder: no backup or staging copy beside it.
    EXPECT_EQ(Listing(deep).size(), 1u);
}

// A replacement on another volume cannot be renamed over the target: it is copied next to the target
// first, so the final step is still one rename. Under Wine, Z:\dev\shm is a memory file system apart
// from the prefix's drive; elsewhere a second volume is not assumed.
TEST(SafeReplace, ReplacementOnAnotherVolume) {
    // The process id and a tick count modulo 1000000 make the folder name unlikely to collide with
    // another run using the same memory file system.
    VXString otherVolume = VXString::Formatted(u"Z:\\dev\\shm\\vxfs %d %d", static_cast<unsigned long>(::GetCurrentProcessId()),
                                               static_cast<unsigned long long>(::GetTickCount64() % 1000000));
    // Because || short-circuits, the folder is only created when WineUnixName() reports Wine;
    // otherwise the test skips without touching Z:.
    if (!WineUnixName() || !::CreateDirectoryW(otherVolume.wc_str(), nullptr)) {
        GTEST_SKIP() << "no second volume to take a replacement from";
    }
    ScratchFolder dir;
    VXString target = dir / u"target.dat";
    VXString replacement = otherVolume + u"\\incoming.dat";
    WriteBytes(target, "old");
    WriteBytes(replacement, "from another volume");
    // This probe proves the two folders really are on different volumes: a plain MoveFileExW
    // without flags must fail with ERROR_NOT_SAME_DEVICE. Otherwise the copy path would not be
    // tested.
    ASSERT_FALSE(::MoveFileExW(replacement.wc_str(), (dir / u"probe").wc_str(), 0));
    ASSERT_EQ(::GetLastError(), DWORD(ERROR_NOT_SAME_DEVICE));
    EXPECT_TRUE(VXFileSystem::SafeReplaceFile(target, replacement));
    EXPECT_EQ(ReadBytes(target), "from another volume");
    EXPECT_FALSE(Exists(replacement));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"target.dat"});  // no staging file left
    // The other-volume folder lies outside the ScratchFolder, so it has to be removed here.
    RemoveTree(otherVolume);
}

// ---------------------------------------------------------------------------------------------------
// Save through a temporary file

// Hands out its data in odd-sized pieces and can fail or stop after a number of bytes.
class TestSource : public IVXDataSource {
public:
    // failAfter of -1 turns off the simulated failure, and a null cancelAfter turns off the cancel
    // signal.
    TestSource(std::string data, int64_t failAfter = -1, std::atomic<bool>* cancelAfter = nullptr)
        : data_(std::move(data)), failAfter_(failAfter), cancelAfter_(cancelAfter) {}
    int32_t ReadChunk(void* buffer, int32_t size) override {
        // The failure comes on the first read that starts at or past failAfter. With 16,384-byte
        // requests the pieces are 16,381 bytes, so for failAfter 40000 the reads start at 0,
        // 16381, 32762 and 49143, and the fourth one fails.
        if (failAfter_ >= 0 && static_cast<int64_t>(position_) >= failAfter_) return -1;
        // The flag is set from the second read onward, so at least one chunk has been written
        // before the cancel can be seen.
        if (cancelAfter_ && position_ > 0) cancelAfter_->store(true);
        // Each piece is three bytes fewer than asked, so pieces never match the caller's buffer
        // size. Once all the data has been handed out, count is 0.
        size_t count = std::min<size_t>(static_cast<size_t>(size) - 3, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, count);
        position_ += count;
        // Counts every call that returns data or 0, but not one that returns -1.
        ++reads_;
        return static_cast<int32_t>(count);
    }
    // Empty unless SetName has been called.
    VXString SourceName() const override { return name_; }
    void SetName(const VXString& name) { name_ = name; }
    int Reads() const { return reads_; }

private:
    std::string data_;
    size_t position_ = 0;
    int64_t failAfter_;
    std::atomic<bool>* cancelAfter_;
    VXString name_;
    int reads_ = 0;
};

// Fills the buffer with position-dependent bytes, so a dropped, repeated or misplaced chunk
// changes the comparison. For example, i = 1 gives 131, and i = 7 gives (917 + 1) & 0xFF = 150.
std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return data;
}

TEST(SaveThroughTemporary, WritesAllChunksAndPutsTheFileInPlace) {
    ScratchFolder dir;
    VXString target = dir / u"download.bin";
    WriteBytes(target, "previous");
    std::string data = Pattern(100000);
    TestSource source(data);
    EXPECT_TRUE(VXFileSystem::SaveThroughTemporaryFile(target, source));
    EXPECT_EQ(ReadBytes(target), data);
    // 100000 bytes in pieces of at most 16,381 need ceil(100000 / 16381) = 7 reads, since six
    // pieces cover only 98286 bytes.
    EXPECT_GE(source.Reads(), 7);  // chunks of at most 16,384 bytes
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"download.bin"});
}

TEST(SaveThroughTemporary, FailuresLeaveTheTargetAndNoTemporaryFile) {
    // The value -1 switches off each failure mechanism; each row enables exactly one.
    struct FailCase {
        const char* name;
        int64_t sourceFailsAfter;
        bool cancel;
        int64_t diskFullAfter;
    };
    const FailCase cases[] = {
        {"source fails midway", 40000, false, -1},
        {"cancelled between chunks", -1, true, -1},
        {"disk full midway", -1, false, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        VXString target = dir / u"keep.bin";
        WriteBytes(target, "precious");
        std::atomic<bool> cancel{false};
        TestSource source(Pattern(100000), c.sourceFailsAfter, c.cancel ? &cancel : nullptr);
        // The simulated disk-full limit is set only around the one call and is reset to -1 right
        // after it, so the following rows and tests write normally.
        VXFileSimulateDiskFullAfter(c.diskFullAfter);
        // The cancel flag is passed in every row, but only the cancel row gives TestSource a
        // pointer that sets it.
        bool saved = VXFileSystem::SaveThroughTemporaryFile(target, source, &cancel);
        VXFileSimulateDiskFullAfter(-1);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadBytes(target), "precious");
        // The temporary file must be gone after each kind of failure, leaving only the untouched
        // target.
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"keep.bin"});
    }
}

TEST(SaveThroughTemporary, NeverOverwritesSomeoneElsesTemporaryFile) {
    ScratchFolder dir;
    VXString target = dir / u"a.dat";
    // A file already holds the name the target plus ".tmp" would give, so the save must use some
    // other temporary name and leave this file untouched.
    WriteBytes(dir / u"a.dat.tmp", "another writer's data");
    TestSource source("payload");
    EXPECT_TRUE(VXFileSystem::SaveThroughTemporaryFile(target, source));
    EXPECT_EQ(ReadBytes(target), "payload");
    EXPECT_EQ(ReadBytes(dir / u"a.dat.tmp"), "another writer's data");
}

TEST(SaveThroughTemporary, EmptyTargetMeansTheSourceName) {
    ScratchFolder dir;
    TestSource source("named by the source");
    source.SetName(dir / u"own name.txt");
    // An empty target means the save goes to the path that source.SourceName() returns.
    EXPECT_TRUE(VXFileSystem::SaveThroughTemporaryFile(VXString(), source));
    EXPECT_EQ(ReadBytes(dir / u"own name.txt"), "named by the source");
}

// ---------------------------------------------------------------------------------------------------
// Save text file

TEST(SaveText, WritesEachEncodingExactly) {
    // bytes is the exact file content expected for text saved in that encoding.
    struct TextCase {
        int encoding;
        const char16_t* text;
        std::string bytes;
    };
    // The UTF-16 rows start with the FF FE byte-order mark in little-endian order; an empty UTF-16
    // text still writes the mark, while an empty UTF-8 text writes nothing. The literal is split
    // after \xFE so that the following "a" is not read as another hex digit, and its length of 6
    // keeps the embedded zero byte.
    const TextCase cases[] = {
        {VXFileSystem::kEncodingAnsi, u"abc", "abc"},
        {VXFileSystem::kEncodingUtf8, u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {VXFileSystem::kEncodingUtf8, u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair is one character
        {VXFileSystem::kEncodingUtf16, u"a\u20ac", std::string("\xFF\xFE" "a\0\xAC\x20", 6)},
        {VXFileSystem::kEncodingUtf16, u"", "\xFF\xFE"},
        {VXFileSystem::kEncodingUtf8, u"", ""},
    };
    for (const auto& c : cases) {
        // The trace shows only the encoding, which several rows share, so it narrows a failure
        // down to an encoding rather than a single row.
        SCOPED_TRACE(c.encoding);
        ScratchFolder dir;
        VXString path = dir / u"out.txt";
        EXPECT_TRUE(VXFileSystem::SaveTextFile(c.text, path, c.encoding));
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

TEST(SaveText, CleansThePathAndCreatesTheFolders) {
    ScratchFolder dir;
    // The path has a space before a separator, a doubled backslash and a trailing space. The save
    // is expected to drop these and create the missing "new\folder" levels.
    VXString messy = dir.Path() + u"\\new \\ folder\\\\Finish.txt ";
    EXPECT_TRUE(VXFileSystem::SaveTextFile(u"VXFI0001", messy, VXFileSystem::kEncodingUtf16));
    // 18 bytes: the 2-byte mark plus 8 characters of 2 bytes each. The literal is split before
    // each "0" so that "\0" followed by "0" is not read as a single octal escape.
    EXPECT_EQ(ReadBytes(dir / u"new\\folder\\Finish.txt"), std::string("\xFF\xFEV\0X\0F\0I\0" "0\0" "0\0" "0\0" "1\0", 18));
}

TEST(SaveText, UnknownEncodingWritesNothingAndKeepsTheFile) {
    ScratchFolder dir;
    VXString path = dir / u"keep.txt";
    WriteBytes(path, "old");
    // 4 is treated as an unknown encoding, and the old content must survive, so the encoding has
    // to be rejected before the target is touched.
    EXPECT_FALSE(VXFileSystem::SaveTextFile(u"text", path, 4));
    EXPECT_EQ(ReadBytes(path), "old");
}

// ---------------------------------------------------------------------------------------------------
// Write test and folder trees

TEST(WriteTest, AnswersForFoldersOnly) {
    // A folder passes with or without a trailing backslash; an empty path, a missing path and a
    // file all fail. The final listing shows the probe left nothing behind.
    ScratchFolder dir;
    WriteBytes(dir / u"file.txt", "x");
    EXPECT_TRUE(VXFileSystem::DirectoryWriteTest(dir.Path()));
    EXPECT_TRUE(VXFileSystem::DirectoryWriteTest(dir.Path() + u"\\"));
    EXPECT_FALSE(VXFileSystem::DirectoryWriteTest(VXString()));
    EXPECT_FALSE(VXFileSystem::DirectoryWriteTest(dir / u"missing"));
    EXPECT_FALSE(VXFileSystem::DirectoryWriteTest(dir / u"file.txt"));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"file.txt"});
}

// While the folder itself cannot be opened for writing (another handle denies sharing), the probe file
// decides; it must be gone afterwards, and a file already holding the probe's name is left alone.
TEST(WriteTest, ProbeFileIsUniqueAndRemovesItself) {
    ScratchFolder dir;
    // This file takes the name that the probe would build from the current thread's id.
    // DirectoryWriteTest runs on the same thread, so it has to choose another name.
    VXString taken = VXString::Formatted(u"%s\\Directory Write Test (%d).tmp", dir.Path(),
                                         static_cast<unsigned long>(::GetCurrentThreadId()));
    WriteBytes(taken, "not the probe");
    // Share mode 0 denies other opens; FILE_FLAG_BACKUP_SEMANTICS is required to get a handle to a
    // folder at all.
    ScopedFile holder(::CreateFileW(dir.Path().wc_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(holder);
    // If a write open of the folder still succeeds, the probe-file path would not be reached, so
    // the test skips.
    ScopedFile direct(::CreateFileW(dir.Path().wc_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (direct) GTEST_SKIP() << "this system lets the folder open for writing despite the holder";
    EXPECT_TRUE(VXFileSystem::DirectoryWriteTest(dir.Path()));
    // The holder is closed first, so the listing sees the folder as it is after the probe; size 1
    // means only the pre-existing file is left.
    holder.reset();
    EXPECT_EQ(ReadBytes(taken), "not the probe");
    EXPECT_EQ(Listing(dir.Path()).size(), 1u);
}

TEST(FolderTree, CreatesEveryMissingLevel) {
    ScratchFolder dir;
    struct TreeCase {
        VXString path;
        bool expected;
    };
    // A file where a folder is needed makes "blocker\sub" impossible to create.
    WriteBytes(dir / u"blocker", "a file where a folder should go");
    const TreeCase cases[] = {
        {dir / u"a\\b\\c", true},
        {dir / u"a\\b\\c\\", true},  // exists already: still true
        {dir / u"x y\\\u00e9\\z\\", true},
        {DeepPath(dir / u"long"), true},
        {dir / u"blocker\\sub", false},
        {VXString(), false},
    };
    // Rows run in order against one folder, so the second row finds the first row's tree already
    // there.
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(VXFileSystem::CreateFolderTree(c.path, true), c.expected);
        if (c.expected) {
            // Existence is checked only for rows expected to succeed.
            EXPECT_TRUE(VXFileSystem::FolderExists(c.path));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Delete folder tree

TEST(DeleteTree, RemovesReadOnlyFilesFoldersAndDeepPaths) {
    ScratchFolder dir;
    VXString top = dir / u"tree";
    VXString deep = DeepPath(top + u"\\deep");
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(deep));
    WriteBytes(deep + u"\\bottom.txt", "x");
    SetReadOnly(deep + u"\\bottom.txt");
    WriteBytes(top + u"\\readonly.txt", "x");
    SetReadOnly(top + u"\\readonly.txt");
    MakeFolder(top + u"\\locked");
    WriteBytes(top + u"\\locked\\f.txt", "x");
    // The read-only attribute is set on a folder as well as on files, so the delete must cope with
    // both.
    SetReadOnly(top + u"\\locked");
    EXPECT_TRUE(VXFileSystem::DeleteFolderTree(top));
    EXPECT_FALSE(Exists(top));
    // Both the tree and everything beneath it are gone, leaving the ScratchFolder empty.
    EXPECT_TRUE(Listing(dir.Path()).empty());
}

TEST(DeleteTree, SparesKeptNamesAndExtensionsAtTheTopOnly) {
    struct KeepCase {
        const char* name;
        std::vector<VXString> names;
        std::vector<VXString> extensions;
        std::vector<std::string> left;  // at the top after the delete; empty: the folder is gone
    };
    // Names match regardless of case, and extensions match with or without a leading dot. The file
    // named "log" has no extension, so an extension of "log" must not spare it. "sub\keep.ini" is
    // always deleted along with sub, because sparing applies to the top level only.
    const KeepCase cases[] = {
        {"keep.ini by name, any case", {u"KEEP.INI"}, {}, {"keep.ini"}},
        {"log files by extension, with dot", {}, {u".LOG"}, {"run.log"}},
        {"log files by extension, without dot", {}, {u"log"}, {"run.log"}},
        {"nothing to keep: folder removed", {u"other.ini"}, {u"dat"}, {}},
        {"both lists", {u"keep.ini"}, {u"log"}, {"keep.ini", "run.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        VXString top = dir / u"install";
        MakeFolder(top);
        WriteBytes(top + u"\\keep.ini", "k");
        WriteBytes(top + u"\\run.log", "l");
        WriteBytes(top + u"\\program.exe", "p");
        WriteBytes(top + u"\\log", "no extension: not a .log file");
        MakeFolder(top + u"\\sub");
        WriteBytes(top + u"\\sub\\keep.ini", "only the top level is spared");
        EXPECT_TRUE(VXFileSystem::DeleteFolderTree(top, c.names, c.extensions));
        // An empty left list means nothing was spared, so the top folder itself must be gone.
        if (c.left.empty()) {
            EXPECT_FALSE(Exists(top));
        } else {
            EXPECT_EQ(Listing(top), c.left);
        }
    }
}

TEST(DeleteTree, RemovesLinksButNeverWhatTheyPointTo) {
    ScratchFolder dir;
    VXString outside = dir / u"outside";
    MakeFolder(outside);
    WriteBytes(outside + u"\\precious.txt", "must survive");
    VXString top = dir / u"tree";
    MakeFolder(top);
    MakeFolder(top + u"\\sub");
    WriteBytes(top + u"\\sub\\plain.txt", "x");
    // MakeFolderLink reports how it made the link, or kNone when no kind of folder link could be
    // made.
    LinkKind kind = MakeFolderLink(top + u"\\sub\\link", outside);
    if (kind == LinkKind::kNone) GTEST_SKIP() << "no way to create a folder link on this system";
    SCOPED_TRACE(LinkKindName(kind));
    LinkKind topKind = MakeFolderLink(dir / u"toplink", outside);
    // Both links must be of the same kind so that the Unix-link exception further down applies to
    // each of them.
    ASSERT_EQ(topKind, kind);

    // The link inside the tree must be removed without the delete following it into outside.
    EXPECT_TRUE(VXFileSystem::DeleteFolderTree(top));
    EXPECT_EQ(ReadBytes(outside + u"\\precious.txt"), "must survive");
    EXPECT_FALSE(Exists(top + u"\\sub\\plain.txt"));
    // A tree that is itself a link: the link goes (where the system can remove it), never the target.
    EXPECT_TRUE(VXFileSystem::DeleteFolderTree(dir / u"toplink"));
    EXPECT_EQ(ReadBytes(outside + u"\\precious.txt"), "must survive");
    if (kind != LinkKind::kUnixSymlink) {  // Wine cannot remove a Unix link through Windows calls
        EXPECT_FALSE(Exists(top));
        EXPECT_FALSE(Exists(dir / u"toplink"));
    }
}

TEST(DeleteTree, RefusesEmptyPathsRootsAndWindowsFolders) {
    EXPECT_FALSE(VXFileSystem::DeleteFolderTree(VXString()));
    // MAX_PATH buffers; the ASSERTs below stop the test if either call fails and returns 0.
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    VXString win(windows), sys(system);
    ScratchFolder dir;
    struct ProtectCase {
        VXString path;
        bool refused;
    };
    const ProtectCase cases[] = {
        {win.Left(3), true},                        // the drive root
        {win, true},
        {win + u"\\", true},
        {win.Upper(), true},
        {win + u"\\..\\" + VXString(VXFileNameOf(win.View())), true},
        {sys, true},
        {u"\\\\server\\share", true},
        {u"\\\\server\\share\\", true},
        {win + u"\\Temp\\Vexton Setup", false},     // inside the Windows folder is allowed
        {win + u"x", false},                        // a sibling whose name begins like it
        {dir.Path(), false},
        {dir / u"sub", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(VXFileSystem::IsProtectedFolder(c.path), c.refused);
    }
    // End to end through the same check: refused, nothing touched. Asserted first, so that a broken
    // check stops the test before it could empty the drive.
    ASSERT_TRUE(VXFileSystem::IsProtectedFolder(win.Left(3)));
    EXPECT_FALSE(VXFileSystem::DeleteFolderTree(win.Left(3)));
    EXPECT_TRUE(VXFileSystem::FolderExists(win));
}

// ---------------------------------------------------------------------------------------------------
// Folder is empty

TEST(EmptyFolder, CasesFromTheTable) {
    // files and folders are relative to the ScratchFolder; recurse and subfoldersCount are passed
    // straight to FolderIsEmpty.
    struct EmptyCase {
        const char* name;
        std::vector<std::u16string> files;    // relative paths of files
        std::vector<std::u16string> folders;  // relative paths of folders
        bool recurse;
        bool subfoldersCount;
        bool expected;
    };
    // Thumbs.db is ignored in any case. An empty subfolder counts as content only when
    // subfoldersCount is set and recurse is not; with recurse, the subfolder's own contents
    // decide.
    const EmptyCase cases[] = {
        {"nothing at all", {}, {}, false, false, true},
        {"only Thumbs.db", {u"Thumbs.db"}, {}, false, false, true},
        {"only THUMBS.DB", {u"THUMBS.DB"}, {}, true, true, true},
        {"a file", {u"a.txt"}, {}, false, false, false},
        {"empty subfolder, not counted", {}, {u"s"}, false, false, true},
        {"empty subfolder, counted", {}, {u"s"}, false, true, false},
        {"empty subfolder, recursed", {}, {u"s"}, true, true, true},
        {"subfolder with Thumbs.db, recursed", {u"s\\Thumbs.db"}, {u"s"}, true, false, true},
        {"subfolder with a file, recursed", {u"s\\t\\a.txt"}, {u"s", u"s\\t"}, true, false, false},
        {"subfolder with a file, not recursed", {u"s\\a.txt"}, {u"s"}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        // Folders are made before files, because some files live inside them.
        for (const auto& f : c.folders) MakeFolder(dir / f);
        for (const auto& f : c.files) WriteBytes(dir / f, "x");
        EXPECT_EQ(VXFileSystem::FolderIsEmpty(dir.Path(), c.recurse, c.subfoldersCount), c.expected);
    }
}

TEST(EmptyFolder, UnreadableFolderGivesTheCallersDefault) {
    ScratchFolder dir;
    // The folder is missing, so FolderIsEmpty cannot read it and returns the fourth argument in
    // each case.
    EXPECT_TRUE(VXFileSystem::FolderIsEmpty(dir / u"missing", true, false, true));
    EXPECT_FALSE(VXFileSystem::FolderIsEmpty(dir / u"missing", true, false, false));
}

// ---------------------------------------------------------------------------------------------------
// Existence, unique and temporary names

TEST(FileChecks, ExistsOnlyForFiles) {
    ScratchFolder dir;
    VXString deep = DeepPath(dir.Path());
    ASSERT_TRUE(VXFileSystem::CreateFolderTree(deep));
    WriteBytes(deep + u"\\f.txt", "12345");
    // An empty file must report size 0. This is distinct from the -1 returned for folders, missing
    // paths and an empty path.
    WriteBytes(dir / u"\u00e9.txt", "");
    struct ExistsCase {
        VXString path;
        bool file;
        int64_t size;
    };
    const ExistsCase cases[] = {
        {deep + u"\\f.txt", true, 5},
        {dir / u"\u00e9.txt", true, 0},
        {dir.Path(), false, -1},
        {dir / u"missing.txt", false, -1},
        {VXString(), false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(VXFileSystem::FileExists(c.path), c.file);
        EXPECT_EQ(VXFileSystem::FileSize(c.path), c.size);
    }
    EXPECT_TRUE(VXFileSystem::RemoveFile(deep + u"\\f.txt"));
    EXPECT_FALSE(VXFileSystem::FileExists(deep + u"\\f.txt"));
    // The second removal fails because the file is already gone.
    EXPECT_FALSE(VXFileSystem::RemoveFile(deep + u"\\f.txt"));
}

TEST(UniqueNames, SkipsExistingFilesAndFolders) {
    ScratchFolder dir;
    WriteBytes(dir / u"a.txt", "0");
    WriteBytes(dir / u"a (1).txt", "1");
    MakeFolder(dir / u"b");
    VXString a = dir / u"a.txt";
    VXFileSystem::MakeUniqueName(a);
    // a.txt and "a (1).txt" exist, so numbering continues at (2). The folder b also blocks its
    // name, and a free name stays as it is.
    EXPECT_EQ(a, dir / u"a (2).txt");
    VXString b = dir / u"b";
    VXFileSystem::MakeUniqueName(b);
    EXPECT_EQ(b, dir / u"b (1)");
    VXString free = dir / u"free.txt";
    VXFileSystem::MakeUniqueName(free);
    EXPECT_EQ(free, dir / u"free.txt");

    VXString claimed = dir / u"a.txt";
    // CreateUniqueFile uses the same numbering and creates an empty file, leaving the existing
    // files' content untouched.
    ASSERT_TRUE(VXFileSystem::CreateUniqueFile(claimed));
    EXPECT_EQ(claimed, dir / u"a (2).txt");
    EXPECT_EQ(ReadBytes(claimed), "");
    EXPECT_EQ(ReadBytes(dir / u"a.txt"), "0");
    EXPECT_EQ(ReadBytes(dir / u"a (1).txt"), "1");

    VXString nowhere = dir / u"missing folder\\x.txt";
    // In a missing folder the call fails and leaves the path as it was.
    EXPECT_FALSE(VXFileSystem::CreateUniqueFile(nowhere));
    EXPECT_EQ(nowhere, dir / u"missing folder\\x.txt");
}

TEST(UniqueNames, ThreadsRacingForOneNameGetDifferentFiles) {
    ScratchFolder dir;
    // 8 threads times 15 calls gives 120 files, and every call must succeed.
    constexpr int kThreads = 8, kPerThread = 15;
    std::vector<std::vector<VXString>> claimed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so that each thread fills its own list; the vector of lists is
        // sized in advance so that no thread resizes it.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                VXString path = dir / u"race.tmp";
                if (VXFileSystem::CreateUniqueFile(path)) claimed[t].push_back(path);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::u16string> names;
    for (const auto& list : claimed) {
        EXPECT_EQ(list.size(), static_cast<size_t>(kPerThread));
        // Names are compared in lower case, because Windows treats names that differ only in case
        // as the same file.
        for (const auto& path : list) names.insert(path.Lower().ToU16());
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kPerThread));
    // 120 files on disk confirm that each claimed name is a separate file and not one file handed
    // out twice.
    EXPECT_EQ(Listing(dir.Path()).size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(TemporaryNames, BuildsTheNameAndClaimsIt) {
    ScratchFolder dir;
    unsigned long tid = ::GetCurrentThreadId();
    // With true, the name takes the form "<folder>\<base> - <thread id>.<ext>" and the file is
    // created, so the next call has to add " (1)".
    VXString first = VXFileSystem::TemporaryName(dir.Path(), u"PostMessage", u"pmd", true);
    EXPECT_EQ(first, VXString::Formatted(u"%s\\PostMessage - %d.pmd", dir.Path(), tid));
    EXPECT_TRUE(VXFileSystem::FileExists(first));
    // A trailing backslash on the folder must not produce a doubled separator in the result.
    VXString second = VXFileSystem::TemporaryName(dir.Path() + u"\\", u"PostMessage", u"pmd", true);
    EXPECT_EQ(second, VXString::Formatted(u"%s\\PostMessage - %d (1).pmd", dir.Path(), tid));
    EXPECT_EQ(VXFileSystem::TemporaryName(dir.Path(), u"plain", VXString(), false), dir / u"plain");

    // An empty folder means the system temporary folder. The returned file is expected to exist
    // there, so the test removes it.
    VXString inTemp = VXFileSystem::TemporaryName(VXString(), u"File Loader Decompress", u"dat", false);
    ASSERT_FALSE(inTemp.IsEmpty());
    EXPECT_TRUE(inTemp.StartsWith(VXFileSystem::TemporaryFolder().View(), true));
    EXPECT_TRUE(VXFileSystem::RemoveFile(inTemp));
    // A folder that does not exist gives an empty name.
    EXPECT_TRUE(VXFileSystem::TemporaryName(dir / u"missing", u"x", u"y", false).IsEmpty());
}

// ---------------------------------------------------------------------------------------------------
// Free space

TEST(FreeSpace, AnswersForTheNearestExistingFolder) {
    ScratchFolder dir;
    wchar_t windows[MAX_PATH];
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // The first character of the Windows folder is its drive letter, used both bare and with a
    // colon.
    VXString drive(std::u16string_view(AsU16(windows), 1));
    // A path that does not exist yet must still be answered from its nearest existing folder.
    const VXString answered[] = {dir.Path(), dir / u"not\\yet\\created", drive, drive + u":"};
    for (const auto& path : answered) {
        SCOPED_TRACE(Utf8(path));
        uint64_t free = 0, total = 0, available = 0;
        EXPECT_TRUE(VXFileSystem::FreeDiskSpace(path, &free, &total, &available));
        EXPECT_GT(total, 0u);
        EXPECT_LE(free, total);
        EXPECT_LE(available, total);
    }
    // A drive letter that names no drive: nothing answers, and all values are 0.
    DWORD drives = ::GetLogicalDrives();
    char16_t unused = 0;
    // Bit n of GetLogicalDrives stands for drive letter 'A' + n, so Q is bit 16. The search stops
    // at the first unused letter from Q to Y.
    for (char16_t letter = u'Q'; letter <= u'Y' && !unused; ++letter) {
        if (!(drives & (1u << (letter - u'A')))) unused = letter;
    }
    ASSERT_NE(unused, 0);
    // Each value starts at 1, so a sum of 0 proves the failing call set all three values to zero.
    uint64_t free = 1, total = 1, available = 1;
    EXPECT_FALSE(VXFileSystem::FreeDiskSpace(VXString(std::u16string_view(&unused, 1)) + u":\\no\\such", &free,
                                             &total, &available));
    EXPECT_EQ(free + total + available, 0u);
}

// ---------------------------------------------------------------------------------------------------
// Long paths

TEST(LongPaths, PrefixOnlyWhereNeeded) {
    VXString shortPath = u"C:\\short\\path.txt";
    EXPECT_EQ(VXLongPath(shortPath), shortPath);
    VXString longLocal = u"C:\\" + VXString(std::u16string(300, u'x'));
    EXPECT_EQ(VXLongPath(longLocal), u"\\\\?\\" + longLocal);
    VXString longShare = u"\\\\server\\share\\" + VXString(std::u16string(300, u'y'));
    EXPECT_EQ(VXLongPath(longShare), u"\\\\?\\UNC\\server\\share\\" + VXString(std::u16string(300, u'y')));
    VXString raw = u"\\\\?\\C:\\" + VXString(std::u16string(300, u'z'));
    EXPECT_EQ(VXLongPath(raw), raw);
    VXString dotted = u"C:\\a\\..\\b\\.\\" + VXString(std::u16string(300, u'w'));
    EXPECT_EQ(VXLongPath(dotted), u"\\\\?\\C:\\b\\" + VXString(std::u16string(300, u'w')));
}

TEST(RunningProgram, PathIsTheWholeModuleFileName) {
    // 32768 wide characters is the longest path Windows supports, so the module name is never cut
    // short; the string is then shrunk to the returned length.
    std::wstring expected(32768, L'\0');
    expected.resize(::GetModuleFileNameW(nullptr, expected.data(), static_cast<DWORD>(expected.size())));
    ASSERT_FALSE(expected.empty());
    const VXString path = VXFileSystem::RunningProgramPath();
    EXPECT_EQ(std::wstring(AsWide(path.View().data()), path.View().size()), expected);
    // The comparison is case-insensitive.
    EXPECT_TRUE(path.EndsWith(u".exe", true));
}

}  // namespace
