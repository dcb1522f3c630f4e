// Deletions below an owning root never reach through a link, at whatever level the link stands.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileTestSupport.h"
#include "foundation/win/VXDeleteBelowRoot.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXMoveCopyDirectory.h"

using namespace vxtest;

namespace {

// Names a status for failure messages; "?" covers a value outside the listed enumerators.
const char* StatusName(VXDeleteStatus status) {
    switch (status) {
        case VXDeleteStatus::kDeleted: return "deleted";
        case VXDeleteStatus::kScheduled: return "scheduled";
        case VXDeleteStatus::kMissing: return "missing";
        case VXDeleteStatus::kAllowed: return "allowed";
        case VXDeleteStatus::kRefusedLink: return "refused (link)";
        case VXDeleteStatus::kRefusedOutside: return "refused (outside)";
        case VXDeleteStatus::kRefusedProtected: return "refused (protected)";
        case VXDeleteStatus::kWrongKind: return "wrong kind";
        case VXDeleteStatus::kPartly: return "partly";
        case VXDeleteStatus::kFailed: return "failed";
    }
    return "?";
}

// A destination (the owning root) with the product's files, and beside it a user's folder holding
// files of the same names. Links are made from the destination into the user's folder.
class BelowRootTest : public testing::Test {
protected:
    // Builds the user's folder first and snapshots it: five entries, three files plus the sub
    // folder and its file, which every test compares against to prove nothing of the user's
    // changed. The destination repeats the same file names, so a deletion reaching through a link
    // would hit a user file of the same name.
    void SetUp() override {
        MakeFolder(user_);
        WriteBytes(user_ + u"\\in_vxcd.dll", "user's plug-in");
        WriteBytes(user_ + u"\\x.dll", "user's x");
        WriteBytes(user_ + u"\\index.html", "user's page");
        MakeFolder(user_ + u"\\sub");
        WriteBytes(user_ + u"\\sub\\x.dll", "user's deep x");
        userBefore_ = TreeSnapshot(user_);
        ASSERT_EQ(userBefore_.size(), 5u);

        MakeFolder(dest_);
        WriteBytes(dest_ + u"\\in_vxcd.dll", "old");
        MakeFolder(dest_ + u"\\Plugins");
        WriteBytes(dest_ + u"\\Plugins\\in_vxcd.dll", "old plug-in");
        MakeFolder(dest_ + u"\\Plugins\\sub");
        WriteBytes(dest_ + u"\\Plugins\\sub\\x.dll", "old x");
        MakeFolder(dest_ + u"\\Web");
        WriteBytes(dest_ + u"\\Web\\index.html", "old page");
        MakeFolder(dest_ + u"\\sub");
        WriteBytes(dest_ + u"\\sub\\x.dll", "old x");
    }

    // Replaces the real folder |relative| of the destination ("" for the destination itself) by a
    // link to |to|. False (the test is skipped) when the system can make no folder link.
    bool LinkFolder(std::u16string_view relative, const VXString& to) {
        // An empty relative path means the destination itself, which is then removed and replaced
        // by the link.
        VXString at = relative.empty() ? dest_ : dest_ + u"\\" + VXString(relative);
        // The real folder has to go first, since the link is created at the same path.
        RemoveTree(at);
        LinkKind kind = MakeFolderLink(at, to);
        if (kind == LinkKind::kNone) return false;
        // kinds_ collects the kinds of link made and is printed with a failed expectation, to show
        // which kind was in play.
        kinds_ += LinkKindName(kind);
        return true;
    }
    bool LinkFile(std::u16string_view relative, const VXString& to) {
        VXString at = dest_ + u"\\" + VXString(relative);
        // The real file is deleted first so the file link can take its name; a failed delete is
        // reported, but the link is still attempted.
        EXPECT_TRUE(::DeleteFileW(at.wc_str()));
        return MakeFileLink(at, to);
    }

    ScratchFolder scratch_;
    VXString dest_ = scratch_ / u"Sonarel 22";
    VXString user_ = scratch_ / u"My Things";
    std::vector<std::string> userBefore_;
    std::string kinds_;
};

// Removes a folder of a finished case without following the links in it (under Wine a Windows call
// would delete through a link to a file).
void Wipe(const VXString& folder) {
    if (WineUnixName()) {
        RemoveWithUnixTools(folder);
    } else {
        RemoveTree(folder);
    }
}

// kFile deletes one file and kTree a folder tree, while kCheck asks VXCheckBelowRoot whether a
// deletion would be allowed, without deleting.
enum class Op { kFile, kTree, kCheck };

struct LinkCase {
    const char* name;
    const char16_t* linkAt;   // relative to the destination; "" the destination itself
    const char16_t* linkTo;   // relative to the user's folder; "" the folder itself
    // fileLink chooses a file link made by LinkFile over a folder link made by LinkFolder.
    bool fileLink;
    Op op;
    const char16_t* target;   // relative to the destination
};

TEST_F(BelowRootTest, LinksAtEveryLevelAreRefusedAndTheUsersFilesStay) {
    // Every case expects kRefusedLink. The link may be the root, an ancestor of the target at any
    // depth, or the target itself, and kCheck must refuse the same cases the deleting calls
    // refuse.
    const LinkCase cases[] = {
        {"root is a link, file", u"", u"", false, Op::kFile, u"in_vxcd.dll"},
        {"root is a link, tree", u"", u"", false, Op::kTree, u"sub"},
        {"root is a link, check", u"", u"", false, Op::kCheck, u"in_vxcd.dll"},
        {"parent folder is a link, file", u"Plugins", u"", false, Op::kFile, u"Plugins\\in_vxcd.dll"},
        {"parent folder is a link, tree", u"Plugins", u"", false, Op::kTree, u"Plugins\\sub"},
        {"grandparent folder is a link, file", u"Plugins", u"", false, Op::kFile, u"Plugins\\sub\\x.dll"},
        {"deeper folder is a link, file", u"Plugins\\sub", u"sub", false, Op::kFile, u"Plugins\\sub\\x.dll"},
        {"parent folder is a link, check", u"Plugins", u"", false, Op::kCheck, u"Plugins\\in_vxcd.dll"},
        {"folder to delete is a link", u"Web", u"", false, Op::kTree, u"Web"},
        {"file to delete is a link", u"Plugins\\in_vxcd.dll", u"in_vxcd.dll", true, Op::kFile,
         u"Plugins\\in_vxcd.dll"},
        {"file to check is a link", u"Plugins\\in_vxcd.dll", u"in_vxcd.dll", true, Op::kCheck,
         u"Plugins\\in_vxcd.dll"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are wiped and rebuilt before each case, so a link left by the previous case
        // cannot carry over; SetUp is called directly because the fixture runs it only once per
        // test.
        Wipe(dest_);
        Wipe(user_);
        SetUp();
        // An empty linkTo points the link at the user's folder itself. In the first case the
        // destination becomes a link to My Things, so dest\in_vxcd.dll would reach the user's
        // plug-in.
        const VXString to = *c.linkTo ? user_ + u"\\" + VXString(c.linkTo) : user_;
        if (c.fileLink) {
            // GTEST_SKIP returns from the whole test, not just this case, since the remaining
            // cases need the same kind of link.
            if (!LinkFile(c.linkAt, to)) GTEST_SKIP() << "no way to create a file link on this system";
        } else if (!LinkFolder(c.linkAt, to)) {
            GTEST_SKIP() << "no way to create a folder link on this system";
        }
        const VXString target = dest_ + u"\\" + VXString(c.target);
        VXDeleteResult result;
        switch (c.op) {
            case Op::kFile: result = VXDeleteFileBelowRoot(dest_, target); break;
            case Op::kTree: result = VXDeleteTreeBelowRoot(dest_, target); break;
            case Op::kCheck: result = VXCheckBelowRoot(dest_, target); break;
        }
        EXPECT_EQ(result.status, VXDeleteStatus::kRefusedLink) << StatusName(result.status) << " " << kinds_;
        // A refusal names the path where the link was found, so where must not be empty.
        EXPECT_FALSE(result.where.IsEmpty());
        EXPECT_TRUE(result.Refused());
        EXPECT_EQ(TreeSnapshot(user_), userBefore_);
        // A refusal deletes nothing, so the target path still resolves, through the link or not.
        EXPECT_TRUE(Exists(target)) << "the link and what it leads to stay";
    }
}

TEST_F(BelowRootTest, RootLinkIsFollowedOnlyWhenTheCallerAllowsIt) {
    // Here the destination is a link to the user's folder, and kVXAllowRootLink lets the call
    // follow it. dest\x.dll is then the user's x.dll, and it is deleted.
    if (!LinkFolder(u"", user_)) GTEST_SKIP() << "no way to create a folder link on this system";
    // The user moved the product folder elsewhere on purpose: the folder it points to is the product's.
    VXDeleteResult result = VXDeleteFileBelowRoot(dest_, dest_ + u"\\x.dll", kVXAllowRootLink);
    EXPECT_EQ(result.status, VXDeleteStatus::kDeleted) << StatusName(result.status);
    EXPECT_FALSE(Exists(user_ + u"\\x.dll"));
    // Links below an allowed root are refused all the same.
    MakeFolder(user_ + u"\\Plugins");
    // A link inside the followed root, Plugins\deep leading to the user's sub folder, makes
    // dest\Plugins\deep\x.dll resolve to the user's deep x. The flag covers the root only, so this
    // deletion is refused.
    LinkKind kind = MakeFolderLink(user_ + u"\\Plugins\\deep", user_ + u"\\sub");
    ASSERT_NE(kind, LinkKind::kNone);
    result = VXDeleteFileBelowRoot(dest_, dest_ + u"\\Plugins\\deep\\x.dll", kVXAllowRootLink);
    EXPECT_EQ(result.status, VXDeleteStatus::kRefusedLink) << StatusName(result.status);
    EXPECT_EQ(ReadBytes(user_ + u"\\sub\\x.dll"), "user's deep x");
    RemoveFolderLink(user_ + u"\\Plugins\\deep");
}

TEST_F(BelowRootTest, TreesWithLinksInsideLoseTheirOwnFilesOnly) {
    // The Web tree gets a folder link, a file link beside index.html, and a file link one level
    // down next to an own file, so the walk meets links at two depths.
    LinkKind kind = MakeFolderLink(dest_ + u"\\Web\\folder link", user_);
    if (kind == LinkKind::kNone) GTEST_SKIP() << "no way to create a folder link on this system";
    ASSERT_TRUE(MakeFileLink(dest_ + u"\\Web\\file link.dll", user_ + u"\\x.dll"));
    MakeFolder(dest_ + u"\\Web\\deep");
    ASSERT_TRUE(MakeFileLink(dest_ + u"\\Web\\deep\\in_vxcd.dll", user_ + u"\\in_vxcd.dll"));
    WriteBytes(dest_ + u"\\Web\\deep\\own.txt", "own");

    VXDeleteResult result = VXDeleteTreeBelowRoot(dest_, dest_ + u"\\Web");
    // Either status is accepted, because the link entries themselves may or may not be removed.
    // What matters is that the own files are gone and the user's snapshot is unchanged.
    EXPECT_TRUE(result.status == VXDeleteStatus::kDeleted || result.status == VXDeleteStatus::kPartly)
        << StatusName(result.status);
    EXPECT_EQ(TreeSnapshot(user_), userBefore_);
    EXPECT_FALSE(Exists(dest_ + u"\\Web\\index.html"));
    EXPECT_FALSE(Exists(dest_ + u"\\Web\\deep\\own.txt"));

    // The plain folder deletion walks the same way.
    MakeFolder(dest_ + u"\\Data");
    WriteBytes(dest_ + u"\\Data\\own.txt", "own");
    ASSERT_TRUE(MakeFileLink(dest_ + u"\\Data\\album.png", user_ + u"\\index.html"));
    // VXFileSystem::DeleteFolderTree must likewise leave the file link's target, the user's
    // index.html, untouched.
    EXPECT_TRUE(VXFileSystem::DeleteFolderTree(dest_ + u"\\Data"));
    EXPECT_EQ(TreeSnapshot(user_), userBefore_);
    EXPECT_FALSE(Exists(dest_ + u"\\Data\\own.txt"));
}

TEST_F(BelowRootTest, AFolderMoveLeavesWhatALinkPointsTo) {
    ASSERT_TRUE(MakeFileLink(dest_ + u"\\Web\\linked.dll", user_ + u"\\x.dll"));
    // The two true arguments are move and recurse, as in the MoveCopyTest cases; the file link in
    // Web must not carry the user's x.dll away with it.
    VXMoveCopyDirectory move(dest_ + u"\\Web", scratch_ / u"Moved", true, true);
    move.Run();
    EXPECT_EQ(TreeSnapshot(user_), userBefore_);
    EXPECT_EQ(ReadBytes(scratch_ / u"Moved\\index.html"), "old page");
    EXPECT_FALSE(Exists(dest_ + u"\\Web\\index.html"));
}

TEST_F(BelowRootTest, PlainDeletionsAndTheirSpellings) {
    // The read-only attribute is set before the first case, which still expects kDeleted, so the
    // deletion has to get past the attribute.
    SetReadOnly(dest_ + u"\\Plugins\\in_vxcd.dll");
    struct PlainCase {
        const char* name;
        Op op;
        VXString target;
        VXDeleteStatus expected;
        const char16_t* gone;  // relative to the destination; null: nothing is deleted
    };
    // Cases run in order on one tree: the read-only file goes first, and the tree case last
    // removes the rest of Plugins. Web/../sub/x.dll resolves to sub\x.dll. The sibling whose name
    // begins with the root's full text still lies outside, so the containment test must end at a
    // separator.
    const PlainCase cases[] = {
        {"read-only file", Op::kFile, dest_ + u"\\Plugins\\in_vxcd.dll", VXDeleteStatus::kDeleted,
         u"Plugins\\in_vxcd.dll"},
        {"forward slashes and a .. step", Op::kFile, dest_ + u"/Web/../sub/x.dll", VXDeleteStatus::kDeleted,
         u"sub\\x.dll"},
        {"missing file", Op::kFile, dest_ + u"\\nothing.dll", VXDeleteStatus::kMissing, nullptr},
        {"missing parent", Op::kFile, dest_ + u"\\none\\nothing.dll", VXDeleteStatus::kMissing, nullptr},
        {"a folder is not a file", Op::kFile, dest_ + u"\\Web", VXDeleteStatus::kWrongKind, nullptr},
        {"a file is not a tree", Op::kTree, dest_ + u"\\in_vxcd.dll", VXDeleteStatus::kWrongKind, nullptr},
        {"outside the root by ..", Op::kFile, dest_ + u"\\..\\My Things\\x.dll", VXDeleteStatus::kRefusedOutside,
         nullptr},
        {"the root itself", Op::kTree, dest_ + u"\\", VXDeleteStatus::kRefusedOutside, nullptr},
        {"a sibling with the root's name as prefix", Op::kFile, dest_ + u" old\\x.dll",
         VXDeleteStatus::kRefusedOutside, nullptr},
        {"empty path", Op::kFile, VXString(), VXDeleteStatus::kRefusedOutside, nullptr},
        {"check a plain file", Op::kCheck, dest_ + u"\\in_vxcd.dll", VXDeleteStatus::kAllowed, nullptr},
        {"tree", Op::kTree, dest_ + u"\\Plugins", VXDeleteStatus::kDeleted, u"Plugins"},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        VXDeleteResult result;
        switch (c.op) {
            case Op::kFile: result = VXDeleteFileBelowRoot(dest_, c.target); break;
            case Op::kTree: result = VXDeleteTreeBelowRoot(dest_, c.target); break;
            case Op::kCheck: result = VXCheckBelowRoot(dest_, c.target); break;
        }
        // The failure message adds the readable text of the result to the status name.
        EXPECT_EQ(result.status, c.expected) << StatusName(result.status) << " " << Utf8(VXDeleteResultText(result));
        // A null gone skips the existence check; the checks after the loop prove that the refused
        // and wrong-kind targets remain.
        if (c.gone) {
            EXPECT_FALSE(Exists(dest_ + u"\\" + VXString(c.gone)));
        }
    }
    // in_vxcd.dll was only checked or refused as the wrong kind, and Web was refused for a file
    // deletion, so both must still be there.
    EXPECT_TRUE(Exists(dest_ + u"\\in_vxcd.dll"));
    EXPECT_TRUE(Exists(dest_ + u"\\Web\\index.html"));
    EXPECT_EQ(TreeSnapshot(user_), userBefore_);
}

TEST_F(BelowRootTest, KeepListsSpareTopLevelFilesAndTheirFolder) {
    WriteBytes(dest_ + u"\\Web\\keep.ini", "k");
    WriteBytes(dest_ + u"\\Web\\notes.TXT", "n");
    // Name matching ignores case: KEEP.ini spares keep.ini, and the extension .txt spares
    // notes.TXT.
    const VXString names[] = {u"KEEP.ini"};
    const VXString extensions[] = {u".txt"};
    // The 0 passes no flags. The kept files leave Web non-empty, so the folder stays and the
    // status is kPartly, while index.html is deleted.
    VXDeleteResult result = VXDeleteTreeBelowRoot(dest_, dest_ + u"\\Web", 0, names, extensions);
    EXPECT_EQ(result.status, VXDeleteStatus::kPartly);
    EXPECT_EQ(Listing(dest_ + u"\\Web"), (std::vector<std::string>{"keep.ini", "notes.TXT"}));
}

TEST_F(BelowRootTest, AFileInUseIsScheduledOnlyWhenAsked) {
    const VXString target = dest_ + u"\\sub\\x.dll";
    // The file is opened with read sharing only, which withholds delete sharing, so a plain
    // deletion fails with a non-zero system error.
    ScopedFile held(::CreateFileW(target.wc_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    VXDeleteResult result = VXDeleteFileBelowRoot(dest_, target);
    EXPECT_EQ(result.status, VXDeleteStatus::kFailed) << StatusName(result.status);
    EXPECT_NE(result.error, 0u);
    EXPECT_TRUE(Exists(target));
    // kVXScheduleWhenInUse turns the same failure into a deferred deletion, reported as
    // kScheduled.
    result = VXDeleteFileBelowRoot(dest_, target, kVXScheduleWhenInUse);
    EXPECT_EQ(result.status, VXDeleteStatus::kScheduled) << StatusName(result.status);
}

}  // namespace
