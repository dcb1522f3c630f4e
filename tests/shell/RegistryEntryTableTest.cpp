// The registry entry table: its lines, the macros and how a line becomes an entry.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/VXStringPrint.h"
#include "shell/CRegistryEntryTable.h"

namespace {

std::string U8(std::u16string_view text) { return VXString(text).ToUtf8(); }

CRegistryMacroValues FixtureValues(int* artLookups = nullptr) {
    CRegistryMacroValues values;
    values.installFolder = u"C:\\Program Files\\Sonarel 22\\";
    values.systemFolder = u"C:\\Windows\\System32\\";
    values.installerFolder = u"D:\\Setup\\";
    values.productName = u"Sonarel";
    values.productWithVersion = u"Sonarel.22.0.0.0";
    values.programPath = u"C:\\Program Files\\Sonarel 22\\Sonarel.exe";
    values.launcherPath = u"C:\\Windows\\System32\\Sonarel Launcher.exe";
    values.launcherName = u"Sonarel Launcher.exe";
    values.findArt = [artLookups](std::u16string_view name) {
        if (artLookups) ++*artLookups;
        if (name == u"fileimage.ico") return VXString(u"C:\\Data\\Custom Art\\fileimage.ico");
        return VXString();
    };
    return values;
}

// Each string must come out of a single left-to-right pass. Unknown or lower-case names and a lone
// "[" stay as written. In "[[PRODUCTNAME]]" only the inner macro matches, so the outer brackets
// survive. A failed [CUSTOMART] lookup drops the whole quoted name, quotes included. Without a
// closing quote, the art name runs to the end of the text.
TEST(RegistryMacros, ExpandInOnePass) {
    struct Case { const char16_t* text; const char16_t* expected; };
    const Case cases[] = {
        {u"[AUTOPLAYKEY]Handlers", u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers"},
        {u"[INSTALLDIR]PackageInstaller.exe", u"C:\\Program Files\\Sonarel 22\\PackageInstaller.exe"},
        {u"[SYSTEMDIR]x", u"C:\\Windows\\System32\\x"},
        {u"[CURRENTDIR]", u"D:\\Setup\\"},
        {u"&Play in [PRODUCTNAME]", u"&Play in Sonarel"},
        {u"[PRODUCTWITHVERSION].File", u"Sonarel.22.0.0.0.File"},
        {u"\"[EXEPATH]\",1", u"\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\",1"},
        {u"\"[LAUNCHERPATH]\" /Play \"%L\"", u"\"C:\\Windows\\System32\\Sonarel Launcher.exe\" /Play \"%L\""},
        {u"Applications\\[LAUNCHERNAME]", u"Applications\\Sonarel Launcher.exe"},
        {u"\"[CUSTOMART]fileimage.ico\"", u"\"C:\\Data\\Custom Art\\fileimage.ico\""},
        {u"\"[CUSTOMART]missing.ico\"", u"\"\""},
        {u"[CUSTOMART]fileimage.ico", u"C:\\Data\\Custom Art\\fileimage.ico"},  // no closing quote: to the end
        {u"[PRODUCTNAME][PRODUCTNAME]", u"SonarelSonarel"},
        {u"[productname] [UNKNOWN] [", u"[productname] [UNKNOWN] ["},  // exact, case-sensitive
        {u"[[PRODUCTNAME]]", u"[Sonarel]"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        // A fresh expander for each case keeps one case's cached art lookups from affecting
        // another.
        CRegistryMacroExpander expander(FixtureValues());
        EXPECT_EQ(expander.Expand(c.text), c.expected);
    }
}

// Replacement text is never scanned again. A macro name inside a value stays literal, even when it
// names a macro that appears later in the same string.
TEST(RegistryMacros, ReplacementsAreNeverExpandedAgain) {
    // A destination folder whose name holds a macro's text arrives in the registry as it is.
    CRegistryMacroValues values = FixtureValues();
    // This folder holds two macro names and would change if the expanded text were expanded a
    // second time.
    values.installFolder = u"C:\\[PRODUCTNAME] [EXEPATH]\\";
    values.productName = u"[INSTALLDIR]";
    CRegistryMacroExpander expander(values);
    EXPECT_EQ(expander.Expand(u"[INSTALLDIR]|[PRODUCTNAME]"), u"C:\\[PRODUCTNAME] [EXEPATH]\\|[INSTALLDIR]");
}

// The launcher path and install folder lose their double quotes before they are inserted. A quote
// inside the value therefore cannot end the quoted argument early and add switches to the command
// line.
TEST(RegistryMacros, PathValuesCannotCloseTheirQuotes) {
    CRegistryMacroValues values = FixtureValues();
    values.launcherPath = u"C:\\A.exe\" /Evil \"x";
    values.installFolder = u"C:\\B\"\\";
    CRegistryMacroExpander expander(values);
    // "C:\A.exe\" /Evil \"x" minus its two quotes gives "C:\A.exe /Evil x", which stays inside the
    // template's quotes.
    EXPECT_EQ(expander.Expand(u"\"[LAUNCHERPATH]\" /Play \"%L\""), u"\"C:\\A.exe /Evil x\" /Play \"%L\"");
    EXPECT_EQ(expander.Expand(u"\"[INSTALLDIR]PackageInstaller.exe\""), u"\"C:\\B\\PackageInstaller.exe\"");
}

// Art lookups are cached per expander, across calls to Expand.
TEST(RegistryMacros, EachArtFileIsLookedUpOnce) {
    int lookups = 0;
    CRegistryMacroExpander expander(FixtureValues(&lookups));
    expander.Expand(u"\"[CUSTOMART]fileimage.ico\" \"[CUSTOMART]fileimage.ico\"");
    expander.Expand(u"\"[CUSTOMART]fileimage.ico\"");
    // Three references to fileimage.ico over two Expand calls cost one lookup.
    EXPECT_EQ(lookups, 1);
    expander.Expand(u"\"[CUSTOMART]other.ico\"");
    // A different file name is a cache miss, so the count rises to two.
    EXPECT_EQ(lookups, 2);
}

// A line has five bar-separated fields: key, value name, data, type and mode. Only exact "STRING"
// marks the data as text. Only exact "CREATE" or "DELETE" choose those modes, and any other mode
// text falls back to kModify. The value name "Default" becomes the empty (default) value name, but
// lower-case "default" is kept. Four fields, six fields, an empty line and a root line all fail to
// parse.
TEST(RegistryEntryLine, SplitsIntoFiveFieldsBeforeExpanding) {
    struct Case {
        const char16_t* line;
        bool parsed;
        const char16_t* key;
        const char16_t* name;
        const char16_t* data;
        bool isText;
        CRegistryEntryMode mode;
        bool autoPlay;
    };
    // Shorthand for the mode most cases expect.
    const auto kModify = CRegistryEntryMode::kModify;
    const Case cases[] = {
        {u"[PRODUCTWITHVERSION].File|Default|[PRODUCTNAME] file|STRING|MODIFY", true, u"Sonarel.22.0.0.0.File", u"",
         u"Sonarel file", true, kModify, false},
        {u"k||x|STRING|MODIFY", true, u"k", u"", u"x", true, kModify, false},
        {u"k|default|x|STRING|MODIFY", true, u"k", u"default", u"x", true, kModify, false},
        {u"k|v|8|DWORD|MODIFY", true, u"k", u"v", u"8", false, kModify, false},
        {u"k|v|x|string|MODIFY", true, u"k", u"v", u"x", false, kModify, false},
        {u"k|v|x|STRING|CREATE", true, u"k", u"v", u"x", true, CRegistryEntryMode::kCreate, false},
        {u"k|v|x|STRING|DELETE", true, u"k", u"v", u"x", true, CRegistryEntryMode::kDelete, false},
        {u"k|v|x|STRING|delete", true, u"k", u"v", u"x", true, kModify, false},
        {u"k|v|x|STRING|ANYTHING", true, u"k", u"v", u"x", true, kModify, false},
        {u"[AUTOPLAYKEY]Handlers\\X|Provider|[PRODUCTNAME]|STRING|MODIFY", true,
         u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers\\X", u"Provider",
         u"Sonarel", true, kModify, true},
        {u"k|v|x|STRING", false, u"", u"", u"", true, kModify, false},
        {u"k|v|x|STRING|MODIFY|extra", false, u"", u"", u"", true, kModify, false},
        {u"", false, u"", u"", u"", true, kModify, false},
        {u"HKEY_CLASSES_ROOT", false, u"", u"", u"", true, kModify, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.line));
        CRegistryMacroExpander expander(FixtureValues());
        CRegistryEntry entry;
        // When parsing fails, the entry's fields are never looked at, so the placeholder key, name
        // and data in failing cases do not matter.
        ASSERT_EQ(expander.ParseEntry(c.line, &entry), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(entry.keyPath, c.key);
        EXPECT_EQ(entry.valueName, c.name);
        EXPECT_EQ(entry.data, c.data);
        EXPECT_EQ(entry.isText, c.isText);
        EXPECT_EQ(entry.mode, c.mode);
        EXPECT_EQ(entry.autoPlay, c.autoPlay);
    }
}

// The line is split at bars before macros are expanded. The bar in the product name therefore
// stays inside the data field instead of giving the line six fields and failing the parse.
TEST(RegistryEntryLine, ABarInAReplacementStaysInItsField) {
    CRegistryMacroValues values = FixtureValues();
    values.productName = u"Son|arel";
    CRegistryMacroExpander expander(values);
    CRegistryEntry entry;
    ASSERT_TRUE(expander.ParseEntry(u"[PRODUCTWITHVERSION].File|Default|[PRODUCTNAME] file|STRING|MODIFY", &entry));
    EXPECT_EQ(entry.data, u"Son|arel file");
    EXPECT_EQ(entry.mode, CRegistryEntryMode::kModify);
}

// Data is read as a decimal number. Leading blanks are skipped, a "+" sign is accepted, and
// reading stops at the first non-digit, so "+7x" gives 7. "-1" wraps to 0xFFFFFFFF. Empty text, or
// text that starts with a letter, gives 0.
TEST(RegistryEntryLine, DwordDataIsADecimalInteger) {
    struct Case { const char16_t* data; uint32_t value; };
    const Case cases[] = {
        {u"65536", 0x00010000u}, {u"8", 8u}, {u"  42", 42u}, {u"+7x", 7u}, {u"-1", 0xFFFFFFFFu}, {u"", 0u}, {u"x1", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.data));
        CRegistryEntry entry;
        entry.data = c.data;
        EXPECT_EQ(entry.DwordData(), c.value);
    }
}

// Only the three exact, upper-case names with no trailing blank count as root lines, and
// "HKEY_USERS" is not one of them.
TEST(RegistryEntryLine, RootLinesAreExact) {
    struct Case { const char16_t* line; bool root; CShellRoot which; };
    const Case cases[] = {
        {u"HKEY_CLASSES_ROOT", true, CShellRoot::kClassesRoot},
        {u"HKEY_CURRENT_USER", true, CShellRoot::kCurrentUser},
        {u"HKEY_LOCAL_MACHINE", true, CShellRoot::kLocalMachine},
        {u"hkey_local_machine", false, CShellRoot::kClassesRoot},
        {u"HKEY_LOCAL_MACHINE ", false, CShellRoot::kClassesRoot},
        {u"HKEY_USERS", false, CShellRoot::kClassesRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.line));
        // Rejected lines expect the root to still hold this starting value.
        CShellRoot root = CShellRoot::kClassesRoot;
        EXPECT_EQ(CRegistryMacroExpander::IsRootLine(c.line, &root), c.root);
        EXPECT_EQ(root, c.which);
    }
}

// This is the table built with a launcher present. The spot checks use 1-based line numbers, so
// entry n is read at index n - 1.
TEST(RegistryEntryTable, HasEveryLineInOrder) {
    const VXStringArray table = BuildRegistryEntryTable(true, nullptr);
    ASSERT_EQ(table.Count(), 109);
    struct Line { int number; const char16_t* text; };
    const Line lines[] = {
        {1, u"HKEY_CLASSES_ROOT"},
        {2, u"[PRODUCTWITHVERSION].File|Default|[PRODUCTNAME] file|STRING|MODIFY"},
        {4, u"[PRODUCTWITHVERSION].File\\shell\\open\\command|Default|\"[LAUNCHERPATH]\" /Play \"%L\"|STRING|MODIFY"},
        {7, u"[PRODUCTWITHVERSION].File\\DefaultIcon|Default|\"[CUSTOMART]fileimage.ico\"|STRING|MODIFY"},
        {8, u"Applications\\[LAUNCHERNAME]|Default|[PRODUCTNAME] file|STRING|MODIFY"},
        {12, u"Applications\\[LAUNCHERNAME]\\shell\\Play\\command|Default|\"[LAUNCHERPATH]\" /Play \"%L\"|STRING|MODIFY"},
        {15, u"[PRODUCTWITHVERSION].Pack|EditFlags|65536|DWORD|MODIFY"},
        {17, u"[PRODUCTWITHVERSION].Pack\\shell\\open\\command|Default|\"[INSTALLDIR]PackageInstaller.exe\" /Install \"%L\"|STRING|MODIFY"},
        {18, u"[PRODUCTWITHVERSION].Pack\\DefaultIcon|Default|\"[INSTALLDIR]PackageInstaller.exe\",1|STRING|MODIFY"},
        {28, u"[PRODUCTWITHVERSION].Subscribe\\shell\\open\\command|Default|\"[LAUNCHERPATH]\" /Subscribe \"%L\"|STRING|MODIFY"},
        {33, u"[PRODUCTWITHVERSION].Mime\\shell\\open\\command|Default|\"[LAUNCHERPATH]\" /Mime \"%L\"|STRING|MODIFY"},
        {35, u"MIME\\Database\\Content Type\\application/podcast+xml|Extension|.podcast|STRING|MODIFY"},
        {39, u".pvs|Default|[PRODUCTWITHVERSION].Pack|STRING|MODIFY"},
        {42, u"Mime\\Database\\Content Type\\application/x-playvane-pva|Extension|.pva|STRING|MODIFY"},
        {43, u"HKEY_CURRENT_USER"},
        {44, u"Software\\Netscape\\Netscape Navigator\\User Trusted External Applications|[LAUNCHERPATH]|Yes|STRING|MODIFY"},
        {45, u"HKEY_LOCAL_MACHINE"},
        {46, u"[AUTOPLAYKEY]CancelAutoplay\\CLSID|21369263-6C67-4a4d-9202-B34D2A5CBC85||STRING|MODIFY"},
        {48, u"[AUTOPLAYKEY]Handlers\\VXMTPHandler|Action|Synchronize media files to this device|STRING|MODIFY"},
        {53, u"[AUTOPLAYKEY]Handlers\\VXMTPHandler|InitCmdLine|\"[EXEPATH]\"|STRING|MODIFY"},
        {55, u"[AUTOPLAYKEY]Handlers\\VXBurnCDOnArrival|Action|Burn a CD or DVD|STRING|MODIFY"},
        {61, u"[AUTOPLAYKEY]Handlers\\VXCDAudioOnArrival|Action|Play an audio CD|STRING|MODIFY"},
        {66, u"[AUTOPLAYKEY]EventHandlers\\PlayCDAudioOnArrival|VXRipCDOnArrival||STRING|MODIFY"},
        {67, u"[AUTOPLAYKEY]Handlers\\VXRipCDOnArrival|Action|Rip an audio CD|STRING|MODIFY"},
        {73, u"[AUTOPLAYKEY]Handlers\\VXPlayDVDOnArrival|Action|Play DVD Video|STRING|MODIFY"},
        {79, u"[AUTOPLAYKEY]Handlers\\VXPlayBlurayOnArrival|Action|Play Blu-ray|STRING|MODIFY"},
        {87, u"[AUTOPLAYKEY]Handlers\\VXPlayMediaOnArrival|Action|Play Media|STRING|MODIFY"},
        {91, u"[AUTOPLAYKEY]Handlers\\VXPlayMediaOnArrival|Provider|[PRODUCTNAME]|STRING|MODIFY"},
        {92, u"HKEY_CLASSES_ROOT"},
        {104, u"[PRODUCTWITHVERSION].Start\\shell\\Start\\command|Default|\"[LAUNCHERPATH]\" /Start|STRING|MODIFY"},
        {106, u"[PRODUCTWITHVERSION].PlayMedia\\shell\\Start\\command|Default|\"[LAUNCHERPATH]\" /Play \"%L\"|STRING|MODIFY"},
        {107, u"HKEY_CURRENT_USER"},
        {109, u"SOFTWARE\\Microsoft\\Keyboard\\Native Media Players\\[PRODUCTNAME]|ExePath|[EXEPATH]|STRING|MODIFY"},
    };
    // SCOPED_TRACE reports the 1-based line number of any mismatch.
    for (const Line& line : lines) {
        SCOPED_TRACE(line.number);
        EXPECT_EQ(table[line.number - 1], line.text);
    }
    // Lines 46 to 91 are exactly the AutoPlay lines; every line is a root line or has five fields.
    CRegistryMacroExpander expander(FixtureValues());
    for (int i = 0; i < table.Count(); ++i) {
        SCOPED_TRACE(i + 1);
        // A null root pointer is accepted when only the yes/no answer is needed.
        if (CRegistryMacroExpander::IsRootLine(table[i].View(), nullptr)) continue;
        CRegistryEntry entry;
        ASSERT_TRUE(expander.ParseEntry(table[i].View(), &entry));
        // The autoPlay flag must be set for every line from 46 through 91 and for no other line.
        EXPECT_EQ(entry.autoPlay, i + 1 >= 46 && i + 1 <= 91);
        EXPECT_EQ(entry.mode, CRegistryEntryMode::kModify);
    }
}

// Without a launcher, the table has five fewer lines (104 instead of 109) and none under
// "Applications\".
TEST(RegistryEntryTable, LauncherLinesOnlyWithALauncher) {
    const VXStringArray table = BuildRegistryEntryTable(false, nullptr);
    ASSERT_EQ(table.Count(), 104);
    for (const VXString& line : table) EXPECT_FALSE(line.StartsWith(u"Applications\\")) << line.ToUtf8();
    // With the Applications lines gone, index 7 holds a .Pack line.
    EXPECT_EQ(table[7], u"[PRODUCTWITHVERSION].Pack|Default|[PRODUCTWITHVERSION].Pack|STRING|MODIFY");
}

// The translator receives the seven Action texts in table order and returns them with a "DE|"
// prefix.
TEST(RegistryEntryTable, ActionTextsAreTranslated) {
    std::vector<VXString> asked;
    const VXStringArray table = BuildRegistryEntryTable(true, [&asked](std::u16string_view text) {
        asked.emplace_back(text);
        return VXString(u"DE|") + VXString(text);
    });
    ASSERT_EQ(asked.size(), 7u);
    EXPECT_EQ(asked[0], u"Synchronize media files to this device");
    EXPECT_EQ(asked[6], u"Play Media");
    // A "|" in a translation cannot split the line.
    EXPECT_EQ(table[86], u"[AUTOPLAYKEY]Handlers\\VXPlayMediaOnArrival|Action|DE/Play Media|STRING|MODIFY");
}

}  // namespace
