// The record of what an install placed: entries relative to the destination, the folders above each
// file, refusal of every entry that could name something outside the destination, the listings the
// clean-up works from, and the text form. Runs in the host build (sanitizers) and under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PlacedFiles.h"
#include "foundation/VXStringPrint.h"

namespace {

// Copies each item's view into a standard vector, so EXPECT_EQ can compare whole listings in order
// and print both sides when they differ.
std::vector<std::u16string> List(const VXStringArray& array) {
    std::vector<std::u16string> items;
    for (const VXString& item : array) items.emplace_back(item.View());
    return items;
}

// Adding a file also records each folder above it, before the file and with a trailing backslash.
// Adding the same path again with other case or forward slashes still returns true but adds
// nothing. The spelling that was added first is the one kept.
TEST(PlacedFiles, FilesBringTheFoldersAboveThemOnceWithoutRegardToCase) {
    CPlacedFiles placed;
    EXPECT_TRUE(placed.Add(u"Plugins\\Input\\in_vxcd.dll"));
    EXPECT_TRUE(placed.Add(u"plugins/input/IN_VXCD.DLL")) << "the same entry, accepted and kept once";
    EXPECT_TRUE(placed.Add(u"Sonarel.exe"));
    EXPECT_TRUE(placed.Add(u"Data\\Saved Views\\"));
    // Entries come out in the order they were added. "Data\\" is derived from "Data\\Saved
    // Views\\" and is placed ahead of it, even though only the deeper folder was added.
    EXPECT_EQ(List(placed.Entries()), (std::vector<std::u16string>{u"Plugins\\", u"Plugins\\Input\\",
                                                                   u"Plugins\\Input\\in_vxcd.dll", u"Sonarel.exe",
                                                                   u"Data\\", u"Data\\Saved Views\\"}));
    EXPECT_TRUE(placed.Contains(u"PLUGINS\\input\\"));
    EXPECT_TRUE(placed.Contains(u"plugins/input/in_vxcd.dll"));
    EXPECT_FALSE(placed.Contains(u"Plugins\\Input\\in_other.dll"));
    // "Plugins" without its backslash is not found, because only the folder form "Plugins\\" was
    // recorded.
    EXPECT_FALSE(placed.Contains(u"Plugins")) << "a folder is recorded as a folder";
}

// The refused entries include drive letters, drive-relative and rooted paths, UNC shares and ".."
// climbs. They also include dot-only names such as ". " and "...", "." itself, empty components,
// stream colons, wildcards, control characters and a name made only of spaces.
TEST(PlacedFiles, EntriesThatCouldLeaveTheDestinationAreRefused) {
    const char16_t* const refused[] = {
        u"",
        u"C:\\Windows\\win.ini",
        u"C:Windows\\win.ini",
        u"\\Windows\\win.ini",
        u"\\\\server\\share\\a.dll",
        u"..\\outside.txt",
        u"Plugins\\..\\..\\outside.txt",
        u"Plugins\\. .\\x.dll",
        u"Plugins\\...\\x.dll",
        u".\\x.dll",
        u"Plugins\\\\x.dll",
        u"a.dll:stream",
        u"Plugins\\*.dll",
        u"Plugins\\a?.dll",
        u"line\nbreak.dll",
        u"Plugins\\ ",
    };
    // Each refusal must leave the record empty and make NormalEntry return empty text, so Add and
    // NormalEntry agree on every case.
    for (const char16_t* entry : refused) {
        SCOPED_TRACE(VXString(entry).ToUtf8());
        CPlacedFiles placed;
        EXPECT_FALSE(placed.Add(entry));
        EXPECT_TRUE(placed.IsEmpty());
        EXPECT_TRUE(CPlacedFiles::NormalEntry(entry).IsEmpty());
    }
    // A leading dot, several dots and non-ASCII letters are accepted, so refusal depends on the
    // whole component and not on the mere presence of a dot.
    for (const char16_t* entry : {u"a.dll", u"Plugins\\", u"Skins\\Loungescape\\Themes\\Default\\t.xml",
                                  u".hidden\\x", u"name.with.dots.txt", u"Données\\é.txt"}) {
        SCOPED_TRACE(VXString(entry).ToUtf8());
        CPlacedFiles placed;
        EXPECT_TRUE(placed.Add(entry));
    }
}

TEST(PlacedFiles, PathsCountOnlyBelowTheDestination) {
    struct Case {
        const char16_t* destination;
        const char16_t* path;
        const char16_t* entry;  // null: refused
    };
    // The destination matches case-insensitively, with or without its trailing backslash. "Sonarel
    // 222" is refused because the match must end at a folder boundary, not at a shared prefix. The
    // destination itself, a climb through "..", and an empty destination are also refused.
    const Case cases[] = {
        {u"C:\\Program Files\\Sonarel 22\\", u"C:\\Program Files\\Sonarel 22\\VXTools.dll", u"VXTools.dll"},
        {u"C:\\Program Files\\Sonarel 22", u"c:\\program files\\sonarel 22\\x64\\VXTools.dll", u"x64\\VXTools.dll"},
        {u"C:\\Program Files\\Sonarel 22\\", u"C:\\Program Files\\Sonarel 22\\", nullptr},
        {u"C:\\Program Files\\Sonarel 22\\", u"C:\\Program Files\\Sonarel 222\\a.dll", nullptr},
        {u"C:\\Program Files\\Sonarel 22\\", u"C:\\Windows\\System32\\a.dll", nullptr},
        {u"C:\\Program Files\\Sonarel 22\\", u"C:\\Program Files\\Sonarel 22\\..\\a.dll", nullptr},
        {u"", u"C:\\a.dll", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.path).ToUtf8());
        CPlacedFiles placed;
        // AddPath returns true exactly when an entry is expected.
        EXPECT_EQ(placed.AddPath(c.destination, c.path), c.entry != nullptr);
        if (c.entry) {
            EXPECT_TRUE(placed.Contains(c.entry));
        }
    }
}

TEST(PlacedFiles, ListsWhatAFolderHoldsFilesFirstThenFoldersDeepestFirst) {
    CPlacedFiles placed;
    // "Webcam.dll" shares the "Web" prefix but lies outside "Web\\". "Big\\" is added as a folder
    // that holds no files.
    for (const char16_t* entry : {u"Web\\index.html", u"Web\\Images\\logo.png", u"Webcam.dll", u"Web\\Images\\Big\\",
                                  u"Skins\\Loungescape\\Theme\\a.xml", u"Web\\style.css"}) {
        ASSERT_TRUE(placed.Add(entry));
    }
    // FilesBelow matches the folder case-insensitively and returns files in the order they were
    // added.
    EXPECT_EQ(List(placed.FilesBelow(u"web\\")),
              (std::vector<std::u16string>{u"Web\\index.html", u"Web\\Images\\logo.png", u"Web\\style.css"}));
    // FoldersBelow lists the deepest folders first and ends with the named folder itself, so a
    // clean-up can remove children before their parents.
    EXPECT_EQ(List(placed.FoldersBelow(u"Web\\")),
              (std::vector<std::u16string>{u"Web\\Images\\Big\\", u"Web\\Images\\", u"Web\\"}));
    EXPECT_TRUE(placed.FilesBelow(u"Stores\\").IsEmpty());
    EXPECT_TRUE(placed.FoldersBelow(u"Stores\\").IsEmpty());
    EXPECT_TRUE(placed.FilesBelow(u"Web").IsEmpty()) << "a folder is named with its backslash";
    EXPECT_TRUE(placed.FilesBelow(u"..\\").IsEmpty());
}

// The text form is a "VXPF0001" line followed by one entry per line, each ending in CRLF. It
// includes the folders that Add derived.
TEST(PlacedFiles, TextFormRoundTripsAndDropsWhatItMustNotHold) {
    CPlacedFiles placed;
    ASSERT_TRUE(placed.Add(u"Plugins\\in_vxcd.dll"));
    ASSERT_TRUE(placed.Add(u"Sonarel.exe"));
    const VXString text = placed.ToText();
    EXPECT_EQ(text, VXString(u"VXPF0001\r\nPlugins\\\r\nPlugins\\in_vxcd.dll\r\nSonarel.exe\r\n"));
    CPlacedFiles read;
    ASSERT_TRUE(CPlacedFiles::FromText(text.View(), read));
    EXPECT_EQ(List(read.Entries()), List(placed.Entries()));

    CPlacedFiles hostile;
    // Reading accepts a leading byte-order mark and bare LF line endings, and skips blank lines.
    // It drops entries that Add would refuse and still returns true. The folder above a file that
    // was read is recorded again.
    ASSERT_TRUE(CPlacedFiles::FromText(
        u"\uFEFFVXPF0001\nWeb\\a.html\n..\\..\\Windows\\win.ini\nC:\\boot.ini\n\nWeb\\b.html", hostile));
    EXPECT_EQ(List(hostile.Entries()), (std::vector<std::u16string>{u"Web\\", u"Web\\a.html", u"Web\\b.html"}));

    // Without the header line, FromText returns false and empties the target, so "left.txt" does
    // not survive. Empty text is refused as well.
    CPlacedFiles unmarked;
    unmarked.Add(u"left.txt");
    EXPECT_FALSE(CPlacedFiles::FromText(u"Web\\a.html\r\n", unmarked));
    EXPECT_TRUE(unmarked.IsEmpty());
    EXPECT_FALSE(CPlacedFiles::FromText(u"", unmarked));
}

}  // namespace
