// Skin validity and the skin name taken from a looked-up folder.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/core/VXSkinRules.h"

namespace {

// One main.xml text and one semicolon-separated styles setting, with the validity expected for
// that pair.
struct SkinCase {
    const char* name;
    const char16_t* mainXml;
    const char16_t* styles;
    bool valid;
};

// What the cases show: the root must be PVMS with MAINFRAME as a direct child, and names compare
// without regard to case. Versions 2.991 through 3.005 pass, while 2.9, 3.011, a missing version
// and a non-number fail. The style must appear among the styles entries, again without regard to
// case. A missing style matches only an empty entry, as in "" or "light;". Bad XML, two roots or
// empty text all fail.
const SkinCase kSkinCases[] = {
    {"version 3.005, style Dark among light;dark", u"<PVMS version=\"3.005\" style=\"Dark\"><MAINFRAME/></PVMS>",
     u"light;dark", true},
    {"same folder, empty styles setting", u"<PVMS version=\"3.005\" style=\"Dark\"><MAINFRAME/></PVMS>", u"", false},
    {"version 2.9", u"<PVMS version=\"2.9\" style=\"Dark\"><MAINFRAME/></PVMS>", u"light;dark", false},
    {"no MAINFRAME child", u"<PVMS version=\"3.005\" style=\"Dark\"><OTHER/></PVMS>", u"light;dark", false},
    {"MAINFRAME only deeper down", u"<PVMS version=\"3\" style=\"\"><A><MAINFRAME/></A></PVMS>", u"", false},
    {"no style, empty setting", u"<PVMS version=\"3\"><MAINFRAME/></PVMS>", u"", true},
    {"no style, setting with an empty entry", u"<PVMS version=\"3\"><MAINFRAME/></PVMS>", u"light;", true},
    {"no style, setting without an empty entry", u"<PVMS version=\"3\"><MAINFRAME/></PVMS>", u"light", false},
    {"names in other case", u"<pvms version=\"2.991\" style=\"LIGHT\"><MainFrame/></pvms>", u"light", true},
    {"version just outside", u"<PVMS version=\"3.011\"><MAINFRAME/></PVMS>", u"", false},
    {"no version", u"<PVMS><MAINFRAME/></PVMS>", u"", false},
    {"version not a number", u"<PVMS version=\"three\"><MAINFRAME/></PVMS>", u"", false},
    {"other root", u"<SKIN version=\"3\"><MAINFRAME/></SKIN>", u"", false},
    {"not well formed", u"<PVMS version=\"3\"><MAINFRAME></PVMS>", u"", false},
    {"two roots", u"<PVMS version=\"3\"><MAINFRAME/></PVMS><PVMS/>", u"", false},
    {"empty text", u"", u"", false},
};

TEST(SkinRules, ValidSkinDocuments) {
    for (const SkinCase& c : kSkinCases) {
        SCOPED_TRACE(c.name);
        // The styles pointer is passed through as given, while the main XML is wrapped in a
        // VXString.
        EXPECT_EQ(VXIsValidSkinDocument(VXString(c.mainXml), c.styles), c.valid);
    }
}

struct NameCase {
    const char16_t* folder;
    const char16_t* name;
};

// A name comes back only when the folder has a parent component. "Night\\" alone gives empty, and
// so does a doubled trailing backslash.
TEST(SkinRules, SkinNameIsTheLastComponentOfALookedUpFolder) {
    const NameCase cases[] = {
        {u"C:\\Skins\\Night\\", u"Night"},
        {u"C:\\Skins\\Night", u"Night"},
        {u"Night\\", u""},
        {u"Night", u""},
        {u"", u""},
        {u"\\", u""},
        {u"C:\\Skins\\Night\\\\", u""},
    };
    for (const NameCase& c : cases) {
        // The failure message narrows each char16_t to char, which is readable only because every
        // case is ASCII.
        EXPECT_EQ(VXSkinNameFromFolder(c.folder), VXString(c.name)) << std::string(c.folder, c.folder + std::char_traits<char16_t>::length(c.folder));
    }
}

}  // namespace
