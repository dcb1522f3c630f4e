// The shortcut rules without the disk: starting choices, Quick Launch by Windows version, link names,
// Start-menu folder names and the Start-menu set.
#include <gtest/gtest.h>

#include <string>

#include "foundation/VXStringPrint.h"
#include "shell/ShortcutRules.h"

namespace {

// UTF-8 form of test text for SCOPED_TRACE messages.
std::string Utf8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// The three inputs and the stored Start-menu version (-1 when nothing is stored), then the three
// expected choices.
struct DefaultsCase {
    bool existingInstall, portable, express;
    int stored;
    bool startMenu, desktop, quickLaunch;
};

// The product's Start-menu version is 22 throughout.
const DefaultsCase kDefaultsCases[] = {
    // First install, nothing stored: all three.
    {false, false, false, -1, true, true, true},
    // First install in express mode, or portable: all three.
    {false, false, true, -1, true, true, true},
    {false, true, false, -1, true, true, true},
    // Reinstall of this version in the custom setup type: nothing.
    {true, false, false, -1, false, false, false},
    // Reinstall in express mode: Start menu (unless made for this version), no desktop or Quick Launch.
    {true, false, true, -1, true, false, false},
    {true, false, true, 22, false, false, false},
    // A portable copy over an installed version: all three, unless the Start menu is this version's.
    {true, true, false, -1, true, true, true},
    {true, true, true, 22, false, true, true},
    // A Start menu of this version exists: only the Start menu is off.
    {false, false, false, 22, false, true, true},
    {false, false, true, 22, false, true, true},
    // A Start menu of another version: it is made again.
    {false, false, false, 21, true, true, true},
    {false, false, false, 0, true, true, true},
};

// Traced case: a reinstall in express mode with stored 22 equal to startMenuVersion 22 turns the
// Start menu off, and express reinstalls never add desktop or Quick Launch, so all three are
// false.
TEST(ShortcutDefaults, FollowTheInstallKindAndTheStoredVersion) {
    for (const DefaultsCase& c : kDefaultsCases) {
        SCOPED_TRACE(testing::Message() << "existing " << c.existingInstall << " portable " << c.portable << " express "
                                        << c.express << " stored " << c.stored);
        CShortcutDefaultsInput input;
        input.existingInstall = c.existingInstall;
        input.portable = c.portable;
        input.express = c.express;
        input.storedStartMenuVersion = c.stored;
        // Matches the version 22 that the table's stored values are written against.
        input.startMenuVersion = 22;
        const CShortcutChoices choices = DefaultShortcutChoices(input);
        EXPECT_EQ(choices.startMenu, c.startMenu);
        EXPECT_EQ(choices.desktop, c.desktop);
        EXPECT_EQ(choices.quickLaunch, c.quickLaunch);
    }
}

// A leading blank is skipped; empty or non-numeric text reads as 0.
TEST(ShortcutDefaults, VersionTextIsReadAsADecimalNumber) {
    EXPECT_EQ(StartMenuVersionNumber(u"22"), 22);
    EXPECT_EQ(StartMenuVersionNumber(u" 7"), 7);
    EXPECT_EQ(StartMenuVersionNumber(u""), 0);
    EXPECT_EQ(StartMenuVersionNumber(u"x"), 0);
}

// Only 1008 through 1999 have no Quick Launch; 1007 and 2000 sit just outside that range and keep
// it.
TEST(ShortcutQuickLaunch, OnlyOutsideTheVistaFamily) {
    const std::pair<int, bool> cases[] = {{0, true},     {1000, true},  {1006, true},  {1007, true}, {1008, false},
                                          {1009, false}, {1012, false}, {1013, false}, {1999, false}, {2000, true}};
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(HasQuickLaunch(code), expected);
    }
}

// Forbidden characters become "_", a tab becomes a blank, and leading or trailing blanks and
// trailing dots are trimmed. A reserved device name gets "_" after its stem and before any
// extension ("nul.txt" to "nul_.txt"). "Console" is not reserved. Text that is all dots and blanks
// becomes empty.
TEST(ShortcutLinkNames, AreValidFileNames) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Sonarel 22", u"Sonarel 22"},
        {u"Sonarel: Media Center", u"Sonarel_ Media Center"},
        {u"What?", u"What_"},
        {u"A/B\\C", u"A_B_C"},
        {u"..\\..\\Windows\\evil", u".._.._Windows_evil"},
        {u"<x|y>*\"", u"_x_y___"},
        {u"  padded  ", u"padded"},
        {u"Ends in dots...", u"Ends in dots"},
        {u"Tab\tinside", u"Tab inside"},
        {u"CON", u"CON_"},
        {u"nul.txt", u"nul_.txt"},
        {u"COM1 .a.b", u"COM1_ .a.b"},
        {u"LPT9", u"LPT9_"},
        {u"Console", u"Console"},
        {u"", u""},
        {u"...", u""},
        {u" . ", u""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(Utf8(text));
        EXPECT_EQ(ShortcutLinkName(text), VXString(expected));
    }
}

// Long text is cut to kShortcutLongestName. The device check runs on the cut result: "AUX" plus
// 300 blanks plus "x" is cut inside the blanks, trimmed to "AUX" and then marked "AUX_".
TEST(ShortcutLinkNames, AreCutToFitOnePathComponent) {
    const std::u16string longName(400, u'a');
    EXPECT_EQ(ShortcutLinkName(longName).Length(), kShortcutLongestName);
    // A cut that leaves a device name still gets the mark.
    EXPECT_EQ(ShortcutLinkName(u"AUX" + std::u16string(300, u' ') + u"x"), VXString(u"AUX_"));
    const std::u16string device = u"NUL." + std::u16string(300, u'x');
    const VXString marked = ShortcutLinkName(device);
    EXPECT_EQ(marked.Length(), kShortcutLongestName);
    EXPECT_TRUE(marked.StartsWith(u"NUL_."));
    // A surrogate pair is never split by the cut.
    std::u16string pairs;
    // 200 copies of a character outside the BMP are 400 UTF-16 units, so the cut must fall on a
    // pair boundary.
    for (int i = 0; i < 200; ++i) pairs += u"\U0001F3B5";
    const VXString cut = ShortcutLinkName(pairs);
    ASSERT_GT(cut.Length(), 0);
    EXPECT_LE(cut.Length(), kShortcutLongestName);
    const char16_t last = cut[cut.Length() - 1];
    // The last unit must not be a high surrogate left without its partner.
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF);
}

// Accepted names are relative folders and come back with one trailing backslash. Refused are
// empty, rooted, drive or UNC names; "." or ".." components; empty components; trailing dots or
// blanks; "/"; forbidden characters; device names; and tabs.
TEST(ShortcutStartMenuFolder, AcceptsOnlyNamesBelowTheStartMenu) {
    const std::pair<std::u16string, std::u16string> accepted[] = {
        {u"Sonarel 22", u"Sonarel 22\\"},
        {u"Sonarel 22\\", u"Sonarel 22\\"},
        {u"Vexton\\Sonarel 22", u"Vexton\\Sonarel 22\\"},
        {u"a..b", u"a..b\\"},
        {u" leading blank", u" leading blank\\"},
    };
    for (const auto& [name, expected] : accepted) {
        SCOPED_TRACE(Utf8(name));
        VXString relative;
        EXPECT_TRUE(StartMenuFolderPath(name, &relative));
        EXPECT_EQ(relative, VXString(expected));
    }
    const std::u16string refused[] = {
        u"",        u"\\",          u"\\Sonarel",   u"\\\\server\\share", u"C:\\Sonarel", u"C:Sonarel",
        u"..",      u"..\\Startup", u"Sonarel\\..", u"a\\..\\..\\b",      u".",           u".\\Sonarel",
        u"...",     u"a\\\\b",      u"Sonarel.",    u"Sonarel ",          u"a/b",         u"/Sonarel",
        u"What?",   u"NUL",         u"a\\com1.x",   u"Tab\tname",         u"Sonarel\\\\",
    };
    for (const std::u16string& name : refused) {
        SCOPED_TRACE(Utf8(name));
        // Pre-filled so that the test proves a refusal clears the out-parameter.
        VXString relative(u"stale");
        EXPECT_FALSE(StartMenuFolderPath(name, &relative));
        EXPECT_TRUE(relative.IsEmpty());
    }
}

// Cover Printer is off here so that the set shows a listed but unwanted link.
CShortcutProduct Product() {
    CShortcutProduct product;
    product.displayName = u"Sonarel 22";
    product.startMenuFolder = u"Sonarel 22";
    product.startMenuVersion = u"22";
    product.mainProgram = u"Sonarel.exe";
    product.launcherPath = u"C:\\Windows\\system32\\Sonarel Launcher.exe";
    product.streamServer = true;
    product.coverPrinter = false;
    product.tagStudio = true;
    return product;
}

// Targets join the install folder with the program name, except Stream Server, which runs the
// launcher's full path with /StreamServer. Cover Printer stays in the list with wanted false.
TEST(ShortcutStartMenuSet, ListsTheFiveLinksInOrder) {
    const std::vector<CShortcutLink> set = StartMenuSet(Product(), u"C:\\Apps\\Sonarel", nullptr);
    ASSERT_EQ(set.size(), 5u);
    struct Expected {
        const char16_t *name, *target, *arguments, *icon;
        bool wanted;
    };
    const Expected expected[] = {
        {u"Sonarel 22", u"C:\\Apps\\Sonarel\\Sonarel.exe", u"", u"Application.ico", true},
        {u"Stream Server", u"C:\\Windows\\system32\\Sonarel Launcher.exe", u"/StreamServer", u"Server.ico", true},
        {u"Uninstall Sonarel 22", u"C:\\Apps\\Sonarel\\VXMediaUninstall.exe", u"", u"", true},
        {u"Cover Printer", u"C:\\Apps\\Sonarel\\CoverPrinter.exe", u"", u"", false},
        {u"Tag Studio", u"C:\\Apps\\Sonarel\\Tag Studio.exe", u"", u"", true},
    };
    for (size_t i = 0; i < set.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set[i].name, VXString(expected[i].name));
        EXPECT_EQ(set[i].target, VXString(expected[i].target));
        EXPECT_EQ(set[i].arguments, VXString(expected[i].arguments));
        EXPECT_EQ(set[i].iconArt, VXString(expected[i].icon));
        EXPECT_EQ(set[i].wanted, expected[i].wanted);
    }
}

// The install folder ends in a backslash here, and translated text still passes through the
// link-name rules: "Stream/Server" becomes "Stream_Server", and the colon and question mark in the
// product name become "_".
TEST(ShortcutStartMenuSet, TranslatesNamesAndKeepsThemValid) {
    CShortcutProduct product = Product();
    product.displayName = u"Sonarel: 22?";
    const CShortcutTranslate german = [](std::u16string_view text) {
        if (text == u"Uninstall ") return VXString(u"Deinstallation von ");
        if (text == u"Stream Server") return VXString(u"Stream/Server");
        return VXString(text);
    };
    const std::vector<CShortcutLink> set = StartMenuSet(product, u"C:\\Apps\\", german);
    EXPECT_EQ(set[0].name, VXString(u"Sonarel_ 22_"));
    EXPECT_EQ(set[1].name, VXString(u"Stream_Server"));
    EXPECT_EQ(set[2].name, VXString(u"Deinstallation von Sonarel_ 22_"));

    // A refill may delete the set's names in both languages, and nothing else.
    const VXStringArray names = StartMenuSetLinkNames(product, german);
    // Seven names: the five translated ones plus the untranslated Stream Server and Uninstall
    // names. Cover Printer and Tag Studio are the same in both languages and appear once.
    EXPECT_EQ(names.Count(), 7);
    for (const char16_t* name : {u"Sonarel_ 22_", u"Stream_Server", u"Stream Server", u"Deinstallation von Sonarel_ 22_",
                                 u"Uninstall Sonarel_ 22_", u"Cover Printer", u"Tag Studio"}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_TRUE(names.ContainsNoCase(name));
    }
}

// With no install folder, links under it get empty targets; the launcher keeps its own path.
TEST(ShortcutStartMenuSet, WithoutAnInstallFolderHasNoTargetsThere) {
    const std::vector<CShortcutLink> set = StartMenuSet(Product(), u"", nullptr);
    EXPECT_TRUE(set[0].target.IsEmpty());
    EXPECT_TRUE(set[2].target.IsEmpty());
    EXPECT_FALSE(set[1].target.IsEmpty());  // the launcher has its own full path
}

// The folder's trailing backslash is not doubled in the target, and this link's icon is spelled
// "application.ico" in lower case.
TEST(ShortcutProgramShortcut, StartsTheMainProgramWithTheApplicationIcon) {
    const CShortcutLink link = ProgramShortcut(Product(), u"D:\\Sonarel\\");
    EXPECT_EQ(link.name, VXString(u"Sonarel 22"));
    EXPECT_EQ(link.target, VXString(u"D:\\Sonarel\\Sonarel.exe"));
    EXPECT_TRUE(link.arguments.IsEmpty());
    EXPECT_EQ(link.iconArt, VXString(u"application.ico"));
}

}  // namespace
