// The engine's platform-free rules: which files are components, the copy rule, pending-entry texts,
// kept-copy places, obsolete-entry checks, Uninstall key names and search, settings rewriting and font
// names. Runs in the host build (sanitizers) and under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFontBuilder.h"
#include "engine/InstallRules.h"
#include "foundation/VXStringPrint.h"

namespace {

// Converts a UTF-16 case text to UTF-8 through VXString, because SCOPED_TRACE prints narrow
// strings; each loop below traces its case, so a failure names the path that broke.
std::string U8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// Only the last extension of the file name decides, compared without case. "notes.dll.txt" is not
// a component, and a folder called "filters.ax" does not make its readme one. "archive.axe" fails
// because the extension must match whole, a bare name "dll" with no dot fails, and so does the
// empty path.
TEST(EngineRules, ComponentFilesAreKnownByTheirExtensionInAnyCase) {
    struct Case {
        const char16_t* path;
        bool component;
    };
    const Case cases[] = {
        {u"C:\\Setup\\System\\Check Version\\a.dll", true},
        {u"C:\\Setup\\X.DLL", true},
        {u"C:\\Setup\\Player.Exe", true},
        {u"C:\\Setup\\ctl.OCX", true},
        {u"C:\\Setup\\filter.Ax", true},
        {u"C:\\Setup\\readme.txt", false},
        {u"C:\\Setup\\notes.dll.txt", false},
        {u"C:\\Setup\\filters.ax\\readme.txt", false},
        {u"C:\\Setup\\archive.axe", false},
        {u"C:\\Setup\\dll", false},
        {u"", false},
    };
    // Every case runs even after one fails, since EXPECT_EQ does not return; the trace tells which
    // path failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        EXPECT_EQ(IsComponentFile(c.path), c.component);
    }
}

// Read case by case, a file is kept back only in check-version mode, for a component, when the
// target exists, both versions could be read and the source version is not greater than the
// target's. A missing target, unreadable version functions, a non-component, the always-overwrite
// mode and the font mode all copy.
TEST(EngineRules, TheCopyRuleFollowsVersionsOnlyForInstalledComponentsInCheckVersionMode) {
    struct Case {
        const char* what;
        int mode;
        bool component;
        bool targetExists;
        bool readable;
        uint64_t source;
        uint64_t target;
        bool copy;
    };
    // The major number sits in the top 16 bits of the 64-bit version, so v2 is greater than v1 as
    // a plain integer. Read as int64_t, "high" would be negative and less than v2, and the
    // "unsigned comparison" case would then expect no copy.
    const uint64_t v1 = 0x0001000000000000ull;
    const uint64_t v2 = 0x0002000000000000ull;
    const uint64_t high = 0xFFFF000000000000ull;  // compared unsigned
    // A version of zero is compared like any other number while versionsReadable is true. 0 over 0
    // and 0 over v1 keep the target, and v1 over 0 copies.
    const Case cases[] = {
        {"newer source", kInstallCheckVersion, true, true, true, v2, v1, true},
        {"older source", kInstallCheckVersion, true, true, true, v1, v2, false},
        {"same version", kInstallCheckVersion, true, true, true, v2, v2, false},
        {"missing target", kInstallCheckVersion, true, false, true, v1, 0, true},
        {"no version on either side, target there", kInstallCheckVersion, true, true, true, 0, 0, false},
        {"no version on either side, target missing", kInstallCheckVersion, true, false, true, 0, 0, true},
        {"source without version over a versioned target", kInstallCheckVersion, true, true, true, 0, v1, false},
        {"versioned source over a target without version", kInstallCheckVersion, true, true, true, v1, 0, true},
        {"unsigned comparison", kInstallCheckVersion, true, true, true, high, v2, true},
        {"version functions missing", kInstallCheckVersion, true, true, false, 0, 0, true},
        {"not a component", kInstallCheckVersion, false, true, true, v1, v2, true},
        {"always overwrite", kInstallAlwaysOverwrite, true, true, true, v1, v2, true},
        {"font", kInstallFontFile, false, true, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh CCopyQuestion per case, so no field set for one case carries over into the next.
        CCopyQuestion q;
        q.mode = c.mode;
        q.isComponent = c.component;
        q.targetExists = c.targetExists;
        q.versionsReadable = c.readable;
        q.sourceVersion = c.source;
        q.targetVersion = c.target;
        EXPECT_EQ(ShouldCopyFile(q), c.copy);
    }
}

// The entry is the first field, a bar, then the second field, and an empty second field still
// leaves the trailing bar. Passing true as the third argument appends a third field,
// "_NATIVEVIEW". The delete and register markers appear in the text as the literal words shown.
TEST(EngineRules, PendingEntriesJoinTwoFieldsWithABar) {
    EXPECT_EQ(MakePendingEntry(u"C:\\P\\Setup\\Program\\a.dll", u"C:\\P\\a.dll"), u"C:\\P\\Setup\\Program\\a.dll|C:\\P\\a.dll");
    EXPECT_EQ(MakePendingEntry(u"C:\\P\\old.dll", kPendingDeleteMarker), u"C:\\P\\old.dll|_DELETEFILE");
    EXPECT_EQ(MakePendingEntry(u"C:\\P\\a.dll", kPendingRegisterMarker), u"C:\\P\\a.dll|_REGISTERFILE");
    EXPECT_EQ(MakePendingEntry(u"C:\\P\\Setup\\pack.pvp", u""), u"C:\\P\\Setup\\pack.pvp|");
    EXPECT_EQ(MakePendingEntry(u"C:\\Windows\\system32\\a.dll", kPendingRegisterMarker, true),
              u"C:\\Windows\\system32\\a.dll|_REGISTERFILE|_NATIVEVIEW");
    EXPECT_EQ(MakePendingEntry(u"C:\\P\\Setup\\System (native)\\a.dll", u"C:\\Windows\\system32\\a.dll", true),
              u"C:\\P\\Setup\\System (native)\\a.dll|C:\\Windows\\system32\\a.dll|_NATIVEVIEW");
}

// Both checks match the whole file name in any folder, without case. A name with anything appended
// after the extension ("dll.bak", "exe.config") does not match.
TEST(EngineRules, SpecialNamesIgnoreCase) {
    EXPECT_TRUE(IsShellExtensionFile(u"C:\\P\\x64\\vxshellext.DLL"));
    EXPECT_FALSE(IsShellExtensionFile(u"C:\\P\\VXShellExt.dll.bak"));
    EXPECT_TRUE(IsMediaServerFile(u"C:\\P\\Server\\tolvarserver.exe"));
    EXPECT_FALSE(IsMediaServerFile(u"C:\\P\\TolvarServer.exe.config"));
}

// A target is 64-bit only when it lies strictly inside the "x64" folder directly under the
// destination, in any case, or when its file name is exactly the driver name from the cases, in
// any folder. The x64 folder itself, a file "x64.txt" and a longer name ending in the driver name
// all fail.
TEST(EngineRules, SixtyFourBitTargetsAreTheX64FolderAndTheAsioDriver) {
    struct Case {
        const char16_t* target;
        bool only64;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\Sonarel 22\\x64\\VXShellExt.dll", true},
        {u"c:\\program files\\sonarel 22\\X64\\Sub\\a.txt", true},
        {u"C:\\Program Files\\Sonarel 22\\x64", false},
        {u"C:\\Program Files\\Sonarel 22\\x64.txt", false},
        {u"C:\\Program Files\\Sonarel 22\\VXShellExt.dll", false},
        {u"C:\\Windows\\System32\\VextonASIODriver64.dll", true},
        {u"C:\\Program Files\\Sonarel 22\\vextonasiodriver64.DLL", true},
        {u"C:\\Program Files\\Sonarel 22\\MyVextonASIODriver64.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.target));
        // The destination is passed with its trailing backslash, so "x64" with no separator after
        // it is the folder itself and not something inside it.
        EXPECT_EQ(Is64BitOnlyTarget(c.target, u"C:\\Program Files\\Sonarel 22\\"), c.only64);
    }
}

TEST(EngineRules, KeptCopiesAreUniquePerTarget) {
    const std::vector<CKeptCopyFolder> places = {
        {VXString(u"C:\\Windows\\System32\\"), VXString(u"System")},
        {VXString(u"C:\\Windows\\Fonts\\"), VXString(u"Fonts")},
    };
    const char16_t* destination = u"D:\\Apps\\Sonarel 22\\";
    struct Case {
        const char16_t* target;
        const char16_t* kept;
    };
    const Case cases[] = {
        {u"D:\\Apps\\Sonarel 22\\VXShellExt.dll", u"D:\\Apps\\Sonarel 22\\Setup\\Program\\VXShellExt.dll"},
        {u"D:\\Apps\\Sonarel 22\\x64\\VXShellExt.dll", u"D:\\Apps\\Sonarel 22\\Setup\\Program\\x64\\VXShellExt.dll"},
        {u"C:\\Windows\\System32\\VXCodec.dll", u"D:\\Apps\\Sonarel 22\\Setup\\System\\VXCodec.dll"},
        {u"C:\\Windows\\Fonts\\Sonarel.ttf", u"D:\\Apps\\Sonarel 22\\Setup\\Fonts\\Sonarel.ttf"},
        {u"E:\\Shared\\VXCodec.dll", u"D:\\Apps\\Sonarel 22\\Setup\\Other\\E\\Shared\\VXCodec.dll"},
        {u"\\\\server\\share\\VXCodec.dll", u"D:\\Apps\\Sonarel 22\\Setup\\Other\\UNC\\server\\share\\VXCodec.dll"},
        {u"", u"D:\\Apps\\Sonarel 22\\Setup\\pack.pvp"},
    };
    std::vector<VXString> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.target));
        // The third argument is the pack, whose file name is used only for the empty target, as
        // the last case shows.
        const VXString kept = KeptCopyPath(destination, c.target, u"C:\\Media\\Support\\pack.pvp", places);
        EXPECT_EQ(kept, c.kept);
        // Each kept path is compared without case against every earlier one, so no two of these
        // targets share a kept copy.
        for (const VXString& other : seen) EXPECT_FALSE(kept.EqualsNoCase(other.View()));
        seen.push_back(kept);
    }
}

// Spaces are trimmed and '/' becomes '\'. An entry is then accepted only when it names a file
// strictly inside the destination: relative entries are joined to it, and absolute ones inside it
// keep their own spelling. Refused are other folders, "..", segments of dots or spaces, empty
// segments, rooted paths without a drive, wildcards, a trailing separator, blank text, the
// destination itself, and a sibling folder sharing its name as a prefix.
TEST(EngineRules, ObsoleteEntriesStayInsideTheDestination) {
    const char16_t* destination = u"C:\\Program Files\\Sonarel 22\\";
    struct Case {
        const char16_t* entry;
        const char16_t* path;  // null: refused
    };
    const Case cases[] = {
        {u"Plugins\\old.dll", u"C:\\Program Files\\Sonarel 22\\Plugins\\old.dll"},
        {u"  Plugins/old.dll ", u"C:\\Program Files\\Sonarel 22\\Plugins\\old.dll"},
        {u"c:\\program files\\sonarel 22\\Old.exe", u"c:\\program files\\sonarel 22\\Old.exe"},
        {u"C:\\Windows\\System32\\kernel32.dll", nullptr},
        {u"..\\Other\\file.dll", nullptr},
        {u"Plugins\\..\\..\\x.dll", nullptr},
        {u"Plugins\\. .\\x.dll", nullptr},
        {u"Plugins\\...\\x.dll", nullptr},
        {u"Plugins\\\\x.dll", nullptr},
        {u"\\Windows\\x.dll", nullptr},
        {u"*.dll", nullptr},
        {u"Plugins\\", nullptr},
        {u"", nullptr},
        {u"   ", nullptr},
        {u"C:\\Program Files\\Sonarel 22", nullptr},
        {u"C:\\Program Files\\Sonarel 22 Old\\x.dll", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.entry));
        // A fresh out-string per case: a refused entry must leave it empty, which the next check
        // compares against an empty VXString.
        VXString path;
        const bool accepted = ResolveObsoleteEntry(destination, c.entry, path);
        EXPECT_EQ(accepted, c.path != nullptr);
        EXPECT_EQ(path, c.path ? VXString(c.path) : VXString());
    }
    VXString path;
    // With an empty destination, even a plain relative name is refused.
    EXPECT_FALSE(ResolveObsoleteEntry(u"", u"a.dll", path));
}

// As the cases show, a trailing "(1)", "(9)" or "(9999)" is stepped by one, with the text before
// it kept as it stands, with or without a space. "(10000)", "(01)", "(x)" and "()" are not read as
// counters, and " (1)" is appended instead. A name that is only "(7)" still steps to "(8)".
TEST(EngineRules, UninstallKeyNamesStepTheirCounter) {
    struct Case {
        const char16_t* name;
        const char16_t* next;
    };
    const Case cases[] = {
        {u"Sonarel 22", u"Sonarel 22 (1)"},
        {u"Sonarel 22 (1)", u"Sonarel 22 (2)"},
        {u"Sonarel 22(9)", u"Sonarel 22(10)"},
        {u"Sonarel 22 (9999)", u"Sonarel 22 (10000)"},
        {u"Sonarel 22 (10000)", u"Sonarel 22 (10000) (1)"},
        {u"Sonarel 22 (01)", u"Sonarel 22 (01) (1)"},
        {u"Sonarel 22 (x)", u"Sonarel 22 (x) (1)"},
        {u"Sonarel 22 ()", u"Sonarel 22 () (1)"},
        {u"(7)", u"(8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(NextUninstallKeyName(c.name), c.next);
    }
}

// The own key is found only when a key of the product name, in any case, comes from the product's
// publisher, also in any case, and keyName then keeps that key's spelling. A key of that name from
// another publisher is never reused: keyName steps past every such name, compared without case.
// otherKeys lists, in candidate order, the keys whose names start with the line name and whose
// publisher is one of the two accepted in these cases.
TEST(EngineRules, TheUninstallSearchFindsTheProductLine) {
    struct Case {
        const char* what;
        std::vector<CUninstallCandidate> keys;
        const char16_t* keyName;
        std::vector<const char16_t*> others;
        bool found;
    };
    // Builds a candidate from a key name and its publisher.
    auto key = [](const char16_t* name, const char16_t* publisher) {
        return CUninstallCandidate{VXString(name), VXString(publisher)};
    };
    const Case cases[] = {
        {"nothing installed", {}, u"Sonarel 22", {}, false},
        {"own key", {key(u"Sonarel 22", u"Vexton, Inc.")}, u"Sonarel 22", {}, true},
        {"own key differing in case is still the own key",
         {key(u"sonarel 22", u"vexton, inc.")}, u"sonarel 22", {}, true},
        {"two keys of the line by Quorvel, a third by someone else",
         {key(u"Sonarel 21", u"Quorvel, Inc."), key(u"Sonarel 20", u"Quorvel, Inc."), key(u"Sonarel Tools", u"Other Corp")},
         u"Sonarel 22", {u"Sonarel 21", u"Sonarel 20"}, false},
        {"another publisher's key of the exact name is not ours and not overwritten",
         {key(u"Sonarel 22", u"Other Corp"), key(u"sonarel 22 (1)", u"Other Corp")}, u"Sonarel 22 (2)", {}, false},
        {"a key of another publisher by the exact name is stepped past",
         {key(u"Sonarel 22", u"Someone Else"), key(u"Sonarel 21", u"Vexton, Inc.")}, u"Sonarel 22 (1)", {u"Sonarel 21"}, false},
        {"other keys of the line are listed, whatever their spelling",
         {key(u"Sonarel 22 (1)", u"Vexton, Inc."), key(u"Sonarel 22 Beta", u"Vexton, Inc."),
          key(u"SONAREL 22 (2)", u"Quorvel, Inc.")},
         u"Sonarel 22", {u"Sonarel 22 (1)", u"Sonarel 22 Beta", u"SONAREL 22 (2)"}, false},
        {"keys outside the line do not count", {key(u"Other 22", u"Vexton, Inc.")}, u"Sonarel 22", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CUninstallSearch search = SearchUninstallKeys(c.keys, u"Sonarel", u"Sonarel 22");
        EXPECT_EQ(search.found, c.found);
        EXPECT_EQ(search.keyName, c.keyName);
        // ASSERT_EQ ends the whole test, not just this case, when the count differs, so the loop
        // below never indexes past otherKeys.
        ASSERT_EQ(search.otherKeys.GetCount(), static_cast<int>(c.others.size()));
        for (size_t i = 0; i < c.others.size(); ++i) EXPECT_EQ(search.otherKeys[static_cast<int>(i)], c.others[i]);
    }
}

// Matching ignores case, but the replacement is inserted as given: the upper-case match in the
// second case comes out in the to-text's own spelling. Texts without a match, and the empty text,
// come back unchanged.
TEST(EngineRules, SettingsTextsAreRewrittenInOnePassIgnoringCase) {
    VXStringArray from{u"Sonarel 21", u"C:\\Old\\"};
    VXStringArray to{u"Sonarel 22", u"D:\\New Place\\"};
    struct Case {
        const char16_t* text;
        const char16_t* result;
    };
    const Case cases[] = {
        {u"C:\\Users\\me\\AppData\\Roaming\\Quorvel\\Sonarel 21\\Library", u"C:\\Users\\me\\AppData\\Roaming\\Quorvel\\Sonarel 22\\Library"},
        {u"c:\\old\\Skins\\SONAREL 21.skin", u"D:\\New Place\\Skins\\Sonarel 22.skin"},
        {u"nothing here", u"nothing here"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(ReplaceSettingsText(c.text, from, to), c.result);
    }
    // Replaced text is never searched again, and the earliest match wins.
    VXStringArray swapFrom{u"a", u"b"};
    VXStringArray swapTo{u"b", u"a"};
    // Traced: "a" at 0 becomes "b", "b" at 1 becomes "a", and "A" and "B" match the same way,
    // giving "baba".
    EXPECT_EQ(ReplaceSettingsText(u"abAB", swapFrom, swapTo), u"baba");
    VXStringArray overlapFrom{u"bc", u"abc"};
    VXStringArray overlapTo{u"1", u"2"};
    // "abc" starts at position 1 and "bc" only at 2, so the earlier start wins although "bc" comes
    // first in the array, and "xabc" gives "x2" rather than "xa1".
    EXPECT_EQ(ReplaceSettingsText(u"xabc", overlapFrom, overlapTo), u"x2");
}

// The face's name is followed by "(TrueType)", or by "(OpenType)" when the builder is asked for
// its second form.
TEST(EngineRules, FontsAreNamedAsWindowsListsThem) {
    const std::vector<uint8_t> trueType = vxtest::TestFontBuilder::Build(u"Sonarel Test Font");
    EXPECT_EQ(FontRegistryName(trueType), u"Sonarel Test Font (TrueType)");
    const std::vector<uint8_t> openType = vxtest::TestFontBuilder::Build(u"Sonarel Test Font", true);
    EXPECT_EQ(FontRegistryName(openType), u"Sonarel Test Font (OpenType)");

    // A collection of the two: names joined by " & ".
    std::vector<uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2};
    // The second face has its own name, so the joined result shows both faces and their order.
    const std::vector<uint8_t> second = vxtest::TestFontBuilder::Build(u"Sonarel Second");
    // Appends a 32-bit value most significant byte first, as the collection's offsets are stored.
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) collection.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Twelve header bytes followed by two 4-byte offsets put the first face at byte 20; the second
    // starts right after the first face's bytes.
    const uint32_t firstAt = 20;
    put32(firstAt);
    put32(firstAt + static_cast<uint32_t>(trueType.size()));
    // Offsets inside each face are relative to the file: rebase the second face's tables.
    std::vector<uint8_t> body = trueType;
    std::vector<uint8_t> rebased = second;
    // Adds |by| to every table offset of a face. The table count is the big-endian 16-bit value at
    // bytes 4 and 5. The table records start at byte 12, 16 bytes each, and each record's offset
    // is the big-endian 32-bit field 8 bytes in.
    auto rebase = [](std::vector<uint8_t>& face, uint32_t by) {
        const uint16_t tables = static_cast<uint16_t>((face[4] << 8) | face[5]);
        for (uint16_t t = 0; t < tables; ++t) {
            const size_t at = 12 + t * 16 + 8;
            uint32_t offset = (uint32_t(face[at]) << 24) | (uint32_t(face[at + 1]) << 16) | (uint32_t(face[at + 2]) << 8) | face[at + 3];
            offset += by;
            for (int i = 0; i < 4; ++i) face[at + i] = static_cast<uint8_t>(offset >> (24 - 8 * i));
        }
    };
    // Each face is rebased by the byte where it will sit in the collection, so its offsets match
    // the layout built below.
    rebase(body, firstAt);
    rebase(rebased, firstAt + static_cast<uint32_t>(trueType.size()));
    collection.insert(collection.end(), body.begin(), body.end());
    collection.insert(collection.end(), rebased.begin(), rebased.end());
    // The faces' names are joined in collection order, with one type suffix at the end.
    EXPECT_EQ(FontRegistryName(collection), u"Sonarel Test Font & Sonarel Second (TrueType)");
}

TEST(EngineRules, DamagedFontsHaveNoName) {
    const std::vector<uint8_t> font = vxtest::TestFontBuilder::Build(u"Sonarel Test Font");
    // Every truncation fails cleanly (no read outside the bytes: the host build checks with ASan).
    for (size_t length = 0; length < font.size(); length += 7) {
        const std::vector<uint8_t> cut(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(length));
        const VXString name = FontRegistryName(cut);
        // A cut may still hold everything the name needs, so either the full right name or nothing
        // is accepted, never a part of one; the length is printed on failure.
        EXPECT_TRUE(name.IsEmpty() || name == u"Sonarel Test Font (TrueType)") << length;
    }
    std::vector<uint8_t> bad = font;
    // Only the first byte changes and the tables stay intact, yet no name comes back.
    bad[0] = 'X';
    EXPECT_TRUE(FontRegistryName(bad).IsEmpty());
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    // Twelve bytes of plain text, the size of the collection header above, give no name either.
    EXPECT_TRUE(FontRegistryName(text).IsEmpty());
}

}  // namespace
