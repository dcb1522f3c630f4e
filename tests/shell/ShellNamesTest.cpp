// Class names, backup names, the checks on texts that become key names, and command-line quoting.
#include <gtest/gtest.h>

#include "foundation/VXStringPrint.h"
#include "shell/ShellNames.h"

namespace {

std::string U8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// Blanks are removed from the product name only, and a dot joins the name to the version. Two
// empty inputs give just ".".
TEST(ShellNames, ProductWithVersionDropsBlanksFromTheName) {
    struct Case { const char16_t* name; const char16_t* version; const char16_t* expected; };
    const Case cases[] = {
        {u"Sonarel", u"22.0.0.0", u"Sonarel.22.0.0.0"},
        {u"Sonarel Media Center", u"22.1", u"SonarelMediaCenter.22.1"},
        {u" Sonarel ", u"22 beta", u"Sonarel.22 beta"},  // only the name loses its blanks
        {u"", u"", u"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(ShellProductWithVersion(c.name, c.version), c.expected);
    }
}

// The extension is matched whole and case-insensitively, with or without its dot. The product's
// own extension maps to .Mime even if only one side carries the dot. Any other extension, empty
// included, maps to .File, so ".xmlx" does not match "xml".
TEST(ShellNames, ClassSuffixFollowsTheExtension) {
    struct Case { const char16_t* extension; const char16_t* own; const char16_t* suffix; };
    const Case cases[] = {
        {u".mpl", u".snl", u".Playlist"}, {u"MPL", u".snl", u".Playlist"},  {u".wsz", u".snl", u".Pack"},
        {u"feed", u".snl", u".Subscribe"}, {u".ITPC", u".snl", u".Subscribe"}, {u".opml", u"", u".Subscribe"},
        {u".pcast", u"", u".Subscribe"},  {u"podcast", u"", u".Subscribe"}, {u".rss", u"", u".Subscribe"},
        {u"xml", u"", u".Subscribe"},     {u".snl", u".snl", u".Mime"},      {u"SNL", u"snl", u".Mime"},
        {u".mp3", u".snl", u".File"},     {u".mp3", u"", u".File"},          {u"", u"", u".File"},
        {u".xmlx", u"", u".File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.extension));
        EXPECT_EQ(VXString(ShellClassSuffix(c.extension, c.own)), c.suffix);
    }
    // The class name is the product-with-version followed by the suffix.
    EXPECT_EQ(ShellClassForExtension(u"xml", u"Sonarel.22.0.0.0", u".snl"), u"Sonarel.22.0.0.0.Subscribe");
}

// A class belongs to the product when the text before its last dot equals the product, ignoring
// case. So a trailing dot with an empty suffix still matches. "Sonarel.22.0.0.0" on its own has
// the stem "Sonarel.22.0.0", which does not match.
TEST(ShellNames, ProductClassIsTheStemBeforeTheLastDot) {
    struct Case { const char16_t* className; bool ours; };
    const Case cases[] = {
        {u"Sonarel.22.0.0.0.File", true},   {u"sonarel.22.0.0.0.PLAYLIST", true}, {u"Sonarel.22.0.0.0.", true},
        {u"Sonarel.21.0.0.0.File", false},  {u"Sonarel.22.0.0.0", false},          {u"Sonarel.22.0.0.0.File.x", false},
        {u"WMP11.AssocFile.MP3", false},    {u"", false},                          {u"File", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.className));
        EXPECT_EQ(ShellIsProductClass(c.className, u"Sonarel.22.0.0.0"), c.ours);
    }
    // The stem of ".File" is empty, which would equal an empty product, yet the result must be
    // false.
    EXPECT_FALSE(ShellIsProductClass(u".File", u"")) << "an empty product never owns a class";
}

// The backup name is the product, the value name and "BAK", joined with dots. Blanks are removed
// from both the product and the value name, and an empty value name is written as "Default".
TEST(ShellNames, BackupValueNamesHaveNoBlanks) {
    struct Case { const char16_t* product; const char16_t* value; const char16_t* expected; };
    const Case cases[] = {
        {u"Sonarel.22.0.0.0", u"", u"Sonarel.22.0.0.0.Default.BAK"},
        {u"Sonarel.22.0.0.0", u"Content Type", u"Sonarel.22.0.0.0.ContentType.BAK"},
        {u"Sonarel.22.0.0.0", u"URL Protocol", u"Sonarel.22.0.0.0.URLProtocol.BAK"},
        {u"Sonarel.22 beta", u"Progid", u"Sonarel.22beta.Progid.BAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.value));
        EXPECT_EQ(ShellBackupValueName(c.product, c.value), c.expected);
    }
}

// An extension may have one leading dot but must have some non-dot text after it, with no
// backslash, blank, quote or control character. A MIME type needs a non-empty part before the
// slash, and the part after it may be empty. A URL scheme must start with a letter and may then
// use letters, digits, "+", "." and "-".
TEST(ShellNames, TextsThatBecomeKeyNamesAreChecked) {
    struct Case { const char16_t* text; bool extension; bool mime; bool scheme; };
    const Case cases[] = {
        {u"mp3", true, false, true},
        {u".mp3", true, false, false},
        {u"..", false, false, false},
        {u"", false, false, false},
        {u"a\\b", false, false, false},
        {u"mp 3", false, false, false},
        {u"mp\"3", false, false, false},
        {u"a\tb", false, false, false},
        {u"audio/mpeg", false, true, false},
        {u"/mpeg", false, false, false},
        {u"audio/", false, true, false},
        {u"audio\\mpeg/x", false, false, false},
        {u"audio/x mpeg", false, false, false},
        {u"sonarel", true, false, true},
        {u"web+sonarel.x-1", true, false, true},
        {u"1sonarel", true, false, false},
        {u"so:narel", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(ShellIsValidExtension(c.text), c.extension);
        EXPECT_EQ(ShellIsValidMimeType(c.text), c.mime);
        EXPECT_EQ(ShellIsValidUrlScheme(c.text), c.scheme);
    }
}

// Double quotes and CR/LF are removed from the path, and all other characters are kept.
TEST(ShellNames, SafePathLosesQuotesAndControlCharacters) {
    EXPECT_EQ(ShellSafePath(u"C:\\Program Files\\A.exe"), u"C:\\Program Files\\A.exe");
    EXPECT_EQ(ShellSafePath(u"C:\\A.exe\" /Evil \""), u"C:\\A.exe /Evil ");
    EXPECT_EQ(ShellSafePath(u"C:\\A\r\n.exe"), u"C:\\A.exe");
}

TEST(ShellNames, SmallTextRules) {
    // The protocol name is everything before the first colon, or the whole text if there is no
    // colon.
    EXPECT_EQ(ShellUrlProtocolName(u"sonarel://"), u"sonarel");
    EXPECT_EQ(ShellUrlProtocolName(u"snlp://play/x"), u"snlp");
    EXPECT_EQ(ShellUrlProtocolName(u"sonarel"), u"sonarel");
    EXPECT_EQ(ShellWidenMimeType(u"audio/mpeg"), u"audio/*");
    EXPECT_EQ(ShellWidenMimeType(u"audio"), u"audio/*");
    EXPECT_EQ(ShellWidenMimeType(u"application/vnd.a/b"), u"application/*");
    EXPECT_EQ(ShellDotExtension(u"mp3"), u".mp3");
    EXPECT_EQ(ShellDotExtension(u".mp3"), u".mp3");
    EXPECT_EQ(ShellDotExtension(u""), u"");
    // All leading dots are removed, not just one.
    EXPECT_EQ(VXString(ShellBareExtension(u"..mp3")), u"mp3");
    // Disc type names are matched ignoring case.
    EXPECT_EQ(VXString(ShellDiscClassKey(u"DVDVideoDisc")), u"DVD");
    EXPECT_EQ(VXString(ShellDiscClassKey(u"bluraydisc")), u"Bluray");
    EXPECT_EQ(VXString(ShellDiscClassKey(u"cdaudiodisc")), u"AudioCD");
    EXPECT_FALSE(ShellIsDiscType(u"mp3"));
    // The list is split at semicolons. Each item is trimmed of blanks, CR and LF, and empty items
    // are dropped.
    const VXStringArray list = ShellSplitList(u" mp3 ;;flac;\r\n ogg ;");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], u"mp3");
    EXPECT_EQ(list[1], u"flac");
    EXPECT_EQ(list[2], u"ogg");
}

}  // namespace
