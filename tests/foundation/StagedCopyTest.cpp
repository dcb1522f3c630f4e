// Copies through a temporary file beside the target: no partial file survives a failed copy, and the
// leftovers of an interrupted run are recognised and removed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileTestSupport.h"
#include "foundation/VXWholeFile.h"
#include "foundation/win/VXFile.h"
#include "foundation/win/VXMoveCopyDirectory.h"
#include "foundation/win/VXStagedCopy.h"

using namespace vxtest;

namespace {

// Switches the simulated full disk off however the test ends.
struct DiskFullSeam {
    // Makes file writes fail as on a full disk after the given number of bytes. The destructor
    // passes -1 to turn this off, so an early return from a failed assertion cannot leave later
    // tests on a full disk.
    explicit DiskFullSeam(int64_t bytes) { VXFileSimulateDiskFullAfter(bytes); }
    ~DiskFullSeam() { VXFileSimulateDiskFullAfter(-1); }
};

// Repeats the 23 letters 'a' to 'w': index 0 is 'a', 22 is 'w' and 23 is 'a' again. A shifted or
// truncated copy therefore does not compare equal.
std::string Payload(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 23);
    return data;
}

TEST(StagedCopy, CompleteCopiesTakeTheNameAndLeaveNothingElse) {
    ScratchFolder dir;
    const std::string data = Payload(3 * 1024 * 1024 + 17);  // more than one chunk
    WriteBytes(dir / u"source.dll", data);
    MakeFolder(dir / u"out");
    // Starts non-zero, so the check below shows a successful copy sets the error to 0 rather than
    // leaving it untouched.
    unsigned long error = 1;
    ASSERT_TRUE(VXCopyFileIntoPlace(dir / u"source.dll", dir / u"out\\VXImage.dll", true, &error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(ReadBytes(dir / u"out\\VXImage.dll"), data);
    // Only the final name remains, so the temporary beside the target was renamed into place and
    // not left behind.
    EXPECT_EQ(Listing(dir / u"out"), std::vector<std::string>{"VXImage.dll"});

    // Replacing keeps the one name; the source's last-write time goes with the data.
    WriteBytes(dir / u"source.dll", "new");
    // The two-argument form replaces an existing target, as the read-back of "new" shows.
    ASSERT_TRUE(VXCopyFileIntoPlace(dir / u"source.dll", dir / u"out\\VXImage.dll"));
    EXPECT_EQ(ReadBytes(dir / u"out\\VXImage.dll"), "new");
    EXPECT_EQ(Listing(dir / u"out"), std::vector<std::string>{"VXImage.dll"});
    WIN32_FILE_ATTRIBUTE_DATA a{}, b{};
    ASSERT_TRUE(::GetFileAttributesExW((dir / u"source.dll").wc_str(), GetFileExInfoStandard, &a));
    ASSERT_TRUE(::GetFileAttributesExW((dir / u"out\\VXImage.dll").wc_str(), GetFileExInfoStandard, &b));
    // Equal last-write times show the copy carries the source's time over instead of keeping the
    // time of its own write.
    EXPECT_EQ(::CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime), 0);

    // Without replacing, an existing target stays as it is.
    WriteBytes(dir / u"source.dll", "newer");
    // With replacing off and the target present, the call fails with ERROR_FILE_EXISTS. The old
    // contents stay and no temporary is left.
    EXPECT_FALSE(VXCopyFileIntoPlace(dir / u"source.dll", dir / u"out\\VXImage.dll", false, &error));
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadBytes(dir / u"out\\VXImage.dll"), "new");
    EXPECT_EQ(Listing(dir / u"out"), std::vector<std::string>{"VXImage.dll"});

    // A missing source: nothing created.
    EXPECT_FALSE(VXCopyFileIntoPlace(dir / u"missing.dll", dir / u"out\\other.dll", true, &error));
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    // A missing source reports ERROR_FILE_NOT_FOUND and creates neither other.dll nor a temporary
    // in out.
    EXPECT_EQ(Listing(dir / u"out"), std::vector<std::string>{"VXImage.dll"});
}

TEST(StagedCopy, AWriteFailurePartWayLeavesNoPartialFile) {
    ScratchFolder dir;
    const std::string data = Payload(2 * 1024 * 1024 + 5);
    WriteBytes(dir / u"VXImage.dll", data);
    MakeFolder(dir / u"upgrade");
    WriteBytes(dir / u"upgrade\\VXImage.dll", "old version");
    MakeFolder(dir / u"first");
    // One disk-full scenario. room is the number of bytes that may be written before the simulated
    // full disk.
    struct FullCase {
        const char* name;
        const char16_t* target;
        const char* before;  // null: no file there
        int64_t room;
    };
    // The room is 1024*1024+100 bytes, 0 bytes, and 26*1024 bytes. The first two replace an
    // existing file; the last writes where nothing was before.
    const FullCase cases[] = {
        {"upgrade, full after a chunk and a bit", u"upgrade\\VXImage.dll", "old version", 1024 * 1024 + 100},
        {"upgrade, full at once", u"upgrade\\VXImage.dll", "old version", 0},
        {"first install, full part-way", u"first\\VXImage.dll", nullptr, 26 * 1024},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VXString target = dir / c.target;
        unsigned long error = 0;
        {
            // The seam lives only around the copy, so the checks after it read files with the disk
            // no longer full.
            DiskFullSeam full(c.room);
            EXPECT_FALSE(VXCopyFileIntoPlace(dir / u"VXImage.dll", target, true, &error));
        }
        // The simulated failure must come back through the error out-parameter as ERROR_DISK_FULL.
        EXPECT_EQ(error, static_cast<unsigned long>(ERROR_DISK_FULL));
        if (c.before) {
            EXPECT_EQ(ReadBytes(target), c.before);
            EXPECT_EQ(Listing(VXString(target.Left(target.ReverseFind(u'\\')))), std::vector<std::string>{"VXImage.dll"});
        } else {
            EXPECT_FALSE(Exists(target));
            // With no earlier file, the folder must end empty, holding neither the target nor a
            // temporary.
            EXPECT_TRUE(Listing(VXString(target.Left(target.ReverseFind(u'\\')))).empty());
        }
    }
    // With room again the same copy goes through.
    ASSERT_TRUE(VXCopyFileIntoPlace(dir / u"VXImage.dll", dir / u"upgrade\\VXImage.dll"));
    EXPECT_EQ(ReadBytes(dir / u"upgrade\\VXImage.dll"), data);
}

TEST(StagedCopy, StagedNamesAreRecognisedByTheirPatternOnly) {
    struct NameCase {
        const char16_t* name;
        bool staged;
    };
    // As these cases show, a staged name is a non-empty name, then ~vxcopy, exactly eight hex
    // digits and .tmp at the very end, with letter case ignored.
    const NameCase cases[] = {
        {u"VXImage.dll~vxcopy0123abcd.tmp", true},
        {u"a~VXCOPY89ABCDEF.TMP", true},
        {u"~vxcopy0123abcd.tmp", false},          // nothing before the marker: not a copy of anything
        {u"VXImage.dll~vxcopy0123abc.tmp", false},  // seven digits
        {u"VXImage.dll~vxcopy0123abcg.tmp", false},
        {u"VXImage.dll~vxcopy0123abcd.tmp.txt", false},
        {u"VXImage.dll.new", false},
        {u"VXImage.dll.tmp", false},
        {u"notes~vxcopy.tmp", false},
        {u"", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(VXIsStagedCopyName(c.name), c.staged) << Utf8(VXString(c.name));
    }
}

TEST(StagedCopy, LeftoversOfAnInterruptedRunAreRemovedAndNothingElse) {
    ScratchFolder dir;
    // The destination holds an intact file, two staged leftovers (one in a subfolder), two names
    // close to the pattern, and a folder link to a user folder holding a name of the pattern.
    const VXString dest = dir / u"Sonarel 22";
    MakeFolder(dest);
    MakeFolder(dest + u"\\Plugins");
    MakeFolder(dir / u"user");
    WriteBytes(dest + u"\\VXImage.dll", "intact old file");
    WriteBytes(dest + u"\\VXImage.dll~vxcopy00c0ffee.tmp", "26 of 84 MB");
    WriteBytes(dest + u"\\Plugins\\in_vxcd.dll~vxcopyDEADBEEF.tmp", "partial");
    WriteBytes(dest + u"\\VXImage.dll.new", "not of our pattern");
    WriteBytes(dest + u"\\notes~vxcopy.tmp", "not of our pattern");
    WriteBytes(dir / u"user\\mine.dll~vxcopy12345678.tmp", "the user's, behind a link");
    // If no kind of link can be made, kind is kNone and the link checks below are skipped.
    LinkKind kind = MakeFolderLink(dest + u"\\Linked", dir / u"user");

    // The non-recursive pass removes only the top-level leftover and returns a count of 1. The one
    // in Plugins waits for the recursive pass.
    EXPECT_EQ(VXRemoveStagedCopies(dest, false), 1);
    EXPECT_FALSE(Exists(dest + u"\\VXImage.dll~vxcopy00c0ffee.tmp"));
    EXPECT_TRUE(Exists(dest + u"\\Plugins\\in_vxcd.dll~vxcopyDEADBEEF.tmp"));
    EXPECT_EQ(VXRemoveStagedCopies(dest, true), 1);
    EXPECT_FALSE(Exists(dest + u"\\Plugins\\in_vxcd.dll~vxcopyDEADBEEF.tmp"));
    EXPECT_EQ(ReadBytes(dest + u"\\VXImage.dll"), "intact old file");
    EXPECT_TRUE(Exists(dest + u"\\VXImage.dll.new"));
    EXPECT_TRUE(Exists(dest + u"\\notes~vxcopy.tmp"));
    // The recursive pass did not follow the Linked folder link, so the user's file behind it is
    // kept.
    EXPECT_EQ(ReadBytes(dir / u"user\\mine.dll~vxcopy12345678.tmp"), "the user's, behind a link");
    if (kind != LinkKind::kNone) {
        // A link as the folder itself: nothing behind it is touched.
        EXPECT_EQ(VXRemoveStagedCopies(dest + u"\\Linked", true), 0);
        EXPECT_TRUE(Exists(dir / u"user\\mine.dll~vxcopy12345678.tmp"));
        RemoveFolderLink(dest + u"\\Linked");
    }

    // A copy still being written (open elsewhere) is not a leftover.
    WriteBytes(dest + u"\\busy.dll~vxcopy0badf00d.tmp", "being written");
    // Opened for writing and shared for reading only, so the file cannot be deleted while this
    // handle is open. VXRemoveStagedCopies must skip it and count 0.
    ScopedFile writer(::CreateFileW((dest + u"\\busy.dll~vxcopy0badf00d.tmp").wc_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(VXRemoveStagedCopies(dest, true), 0);
    EXPECT_TRUE(Exists(dest + u"\\busy.dll~vxcopy0badf00d.tmp"));
}

// Whole-file writes (settings and XML files) go through a temporary file of the staged pattern, so a
// write cut short by the end of the process leaves a name the next install recognises and removes.
TEST(StagedCopy, WholeFileWritesUseTheStagedPattern) {
    ScratchFolder dir;
    // Opens the scratch folder itself for overlapped change notification;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to get a handle to a directory.
    ScopedFile folder(::CreateFileW(dir.Path().wc_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    ASSERT_TRUE(folder);
    ScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    // ReadDirectoryChangesW needs a DWORD-aligned buffer, and static keeps the 64 KB off the
    // stack.
    alignas(DWORD) static uint8_t changes[64 * 1024];
    // The watch starts before the write, so the temporary's creation and rename are both caught.
    // Only file-name changes are reported.
    ASSERT_TRUE(::ReadDirectoryChangesW(folder.get(), changes, sizeof changes, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                        nullptr, &overlapped, nullptr));
    ASSERT_TRUE(VXWriteWholeFile(dir / u"Settings.xml", "<a/>"));
    EXPECT_EQ(ReadBytes(dir / u"Settings.xml"), "<a/>");
    DWORD got = 0;
    ASSERT_EQ(::WaitForSingleObject(event.get(), 10000), WAIT_OBJECT_0) << "no change notification arrived";
    ASSERT_TRUE(::GetOverlappedResult(folder.get(), &overlapped, &got, FALSE));
    std::vector<std::string> temporaries;
    // Walks the packed FILE_NOTIFY_INFORMATION records by NextEntryOffset. FileNameLength is in
    // bytes, so it is divided by sizeof(wchar_t) to get a character count.
    for (size_t at = 0; got > 0 && at < got;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(changes + at);
        const VXString name(info->FileName, static_cast<int>(info->FileNameLength / sizeof(wchar_t)));
        // Any added name other than Settings.xml is a temporary of the write, and it must match
        // the staged pattern.
        if (info->Action == FILE_ACTION_ADDED && !name.EqualsNoCase(u"Settings.xml")) {
            temporaries.push_back(Utf8(name));
            EXPECT_TRUE(VXIsStagedCopyName(name.View())) << Utf8(name);
        }
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
    }
    // There must be exactly one temporary for the write, and none may be left in the folder
    // afterwards.
    EXPECT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"Settings.xml"});
    ::CancelIo(folder.get());
}

TEST(StagedCopy, AFolderCopyThatRunsOutOfSpaceLeavesNoPartialFile) {
    ScratchFolder dir;
    MakeFolder(dir / u"from");
    WriteBytes(dir / u"from\\a.dll", Payload(4096));
    WriteBytes(dir / u"from\\b.dll", Payload(4096));
    MakeFolder(dir / u"to");
    WriteBytes(dir / u"to\\b.dll", "old b");
    {
        DiskFullSeam full(4096 + 1000);  // a.dll fits, b.dll does not
        VXMoveCopyDirectory copy(dir / u"from", dir / u"to", false, true);
        EXPECT_FALSE(copy.Run());
    }
    // a.dll was copied. b.dll's failed copy kept its old contents and left no temporary in to.
    EXPECT_EQ(Listing(dir / u"to"), (std::vector<std::string>{"a.dll", "b.dll"}));
    EXPECT_EQ(ReadBytes(dir / u"to\\b.dll"), "old b");
}

}  // namespace
