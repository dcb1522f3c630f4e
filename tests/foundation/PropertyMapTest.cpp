/*
 * Tests VXPropertyMap, a map from case-insensitive names to text values, and VXFilename, which
 * pairs a path with such a map. The map tests cover entries, number conversions, equality and
 * copies, the length-prefixed compact text, the XMLPH XML form, items written into another XML
 * document, and a one-line-per-entry listing. Randomised round trips then run maps through every
 * text form, including a VXFilename's. The VXFilename tests cover the plain "path;extra" form, the
 * XMLFN form, which form ToText picks, splitting a path into drive, folder, name and extension,
 * and preparing file URLs and install-drive paths for file calls.
 */
#include "foundation/VXPropertyMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/VXFilename.h"
#include "foundation/VXStringPrint.h"
#include "foundation/VXXMLDocument.h"
#include "support/VectorPaths.h"

namespace {

// Gives gtest trace and failure messages readable UTF-8.
std::string Utf8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// A map with the given entries, set in order.
VXPropertyMap MapOf(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> entries) {
    VXPropertyMap map;
    // A later name that matches an earlier one in any case replaces its value.
    for (const auto& [name, value] : entries) map.SetText(name, value);
    return map;
}

// ---------------------------------------------------------------------------------------------------
// Entries

TEST(PropertyMap, NamesIgnoreCaseAndEmptyMapsHoldNoStorage) {
    VXPropertyMap map;
    // A freshly made map allocates nothing until its first entry is set.
    EXPECT_FALSE(map.HasStorage());
    map.SetText(u"Volume", u"80");
    EXPECT_TRUE(map.HasStorage());
    EXPECT_TRUE(map.Exists(u"VOLUME"));
    EXPECT_EQ(map.GetText(u"vOlUmE"), VXString(u"80"));
    map.SetText(u"VOLUME", u"90");  // replaces, keeps one entry
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.GetText(u"Volume"), VXString(u"90"));
    // An absent name yields the fallback if one is given, and the empty string otherwise.
    EXPECT_EQ(map.GetText(u"missing", u"fallback"), VXString(u"fallback"));
    EXPECT_EQ(map.GetText(u"missing"), VXString());

    map.SetText(u"Empty", u"");  // an empty value is a value without the flag
    EXPECT_TRUE(map.Exists(u"empty"));
    map.SetText(u"empty", u"", true);  // ... and removes the name with it
    EXPECT_FALSE(map.Exists(u"Empty"));
    map.Remove(u"volume");
    EXPECT_EQ(map.Count(), 0);
    EXPECT_FALSE(map.HasStorage());  // back to one null pointer
    // With the third argument true, an empty map writes no XML at all; with the defaults, it
    // writes an empty XMLPH element.
    EXPECT_EQ(map.ToXml(u"XMLPH", 1.0, true), VXString());
    EXPECT_EQ(map.ToXml(), VXString(u"<XMLPH version=\"1.0\">\r\n</XMLPH>"));
    VXString compact;
    map.WriteCompact(compact);
    // An empty map's compact form is just its count token: "0", prefixed by its length 1.
    EXPECT_EQ(compact, VXString(u"(1:0)"));
    EXPECT_EQ(map.Listing(u"", u"\r\n"), VXString());

    map.SetText(u"a", u"1");
    // RemoveAll also frees the storage, just as removing the last entry does.
    map.RemoveAll();
    EXPECT_FALSE(map.HasStorage());
}

TEST(PropertyMap, NumbersAsText) {
    VXPropertyMap map;
    // Numbers are stored as text, so GetText sees exactly what SetInt wrote.
    map.SetInt(u"int", -42);
    EXPECT_EQ(map.GetText(u"int"), VXString(u"-42"));
    EXPECT_EQ(map.GetInt(u"int"), -42);
    EXPECT_EQ(map.GetInt(u"absent", 7), 7);
    map.SetText(u"messy", u"  -12abc");
    // Reading skips leading blanks and stops at the first character that is not a digit.
    EXPECT_EQ(map.GetInt(u"messy"), -12);
    map.SetText(u"huge", u"99999999999");
    // A value beyond int's range clamps to 2147483647.
    EXPECT_EQ(map.GetInt(u"huge"), 2147483647);
    map.SetText(u"comma", u"1,5");
    // A comma is accepted as the decimal separator when reading.
    EXPECT_EQ(map.GetDouble(u"comma"), 1.5);
    EXPECT_EQ(map.GetDouble(u"absent", 2.25), 2.25);

    // Each value, including 1e300 and -4.9e-324, must come back exactly equal, so the text has to
    // be written with full precision.
    for (double value : {0.0, 0.1, -2.5, 1.0 / 3.0, 1e300, -4.9e-324, 123456789.125}) {
        SCOPED_TRACE(value);
        map.SetDouble(u"d", value);
        EXPECT_EQ(map.GetDouble(u"d"), value) << Utf8(map.GetText(u"d").View());
        EXPECT_EQ(map.GetText(u"d").Find(u','), -1);  // a dot, whatever the locale
    }

    struct PointerCase {
        uintptr_t value;
        const char16_t* text;
    };
    // Pointers are written as uppercase hexadecimal, padded to at least eight digits.
    const PointerCase pointers[] = {
        {0, u"00000000"},
        {0x1234, u"00001234"},
        {0xDEADBEEF, u"DEADBEEF"},
    };
    for (const auto& c : pointers) {
        map.SetPointer(u"p", c.value);
        EXPECT_EQ(map.GetText(u"p"), VXString(c.text));
        EXPECT_EQ(map.GetPointer(u"p"), c.value);
    }
    if (sizeof(uintptr_t) == 8) {
        const uintptr_t wide = static_cast<uintptr_t>(0x00007FF6A1B2C3D4ULL);
        map.SetPointer(u"p", wide);
        // On 64-bit builds, wider values use as many digits as they need and are not padded to
        // sixteen.
        EXPECT_EQ(map.GetText(u"p"), VXString(u"7FF6A1B2C3D4"));
        EXPECT_EQ(map.GetPointer(u"p"), wide);
    }
    // Reading skips blanks and a "0x" or "0X" prefix, and stops at the first character that is not
    // a hex digit.
    map.SetText(u"hex", u" 0x1aZ");
    EXPECT_EQ(map.GetPointer(u"hex"), uintptr_t(0x1a));
    map.SetText(u"hex", u"0XfF");
    EXPECT_EQ(map.GetPointer(u"hex"), uintptr_t(0xff));
    EXPECT_EQ(map.GetPointer(u"absent", 5), uintptr_t(5));
}

TEST(PropertyMap, EqualsAndCopies) {
    struct EqualsCase {
        const char* name;
        VXPropertyMap a;
        VXPropertyMap b;
        bool equal;
    };
    // Names are compared without case and values with case, and an entry with an empty value still
    // counts.
    const EqualsCase cases[] = {
        {"both empty", MapOf({}), MapOf({}), true},
        {"same entries, other order", MapOf({{u"a", u"1"}, {u"b", u"2"}}), MapOf({{u"b", u"2"}, {u"a", u"1"}}), true},
        {"names differ only in case", MapOf({{u"Name", u"x"}}), MapOf({{u"NAME", u"x"}}), true},
        {"values differ in case", MapOf({{u"a", u"x"}}), MapOf({{u"a", u"X"}}), false},
        {"one more entry", MapOf({{u"a", u"1"}}), MapOf({{u"a", u"1"}, {u"b", u""}}), false},
        {"other name", MapOf({{u"a", u"1"}}), MapOf({{u"b", u"1"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Equals(c.b), c.equal);
        // Both directions are checked, so Equals must give the same answer either way round.
        EXPECT_EQ(c.b.Equals(c.a), c.equal);
    }
    VXPropertyMap original = MapOf({{u"a", u"1"}, {u"b", u"2"}});
    VXPropertyMap copy;
    copy.SetText(u"old", u"gone");
    // CopyFrom replaces the target's entries; it does not merge them, so "old" disappears.
    copy.CopyFrom(original);
    EXPECT_TRUE(copy.Equals(original));
    EXPECT_FALSE(copy.Exists(u"old"));
    copy.SetText(u"a", u"changed");  // copies are independent
    EXPECT_EQ(original.GetText(u"a"), VXString(u"1"));
    // Copying a map onto itself keeps its entries.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), 2);
    // Copying from an empty map leaves no storage behind.
    copy.CopyFrom(VXPropertyMap());
    EXPECT_FALSE(copy.HasStorage());
    VXPropertyMap assigned;
    assigned = original;
    EXPECT_TRUE(assigned.Equals(original));
}

// ---------------------------------------------------------------------------------------------------
// Compact form

TEST(PropertyMapCompact, WritesLengthPrefixedTokens) {
    VXString text(u"prefix:");
    MapOf({{u"a", u"1"}}).WriteCompact(text);
    // The map is appended to the existing text as "(length:text)" tokens: the count first, then a
    // name and a value per entry. Here that is "(1:1)", "(1:a)", "(1:1)".
    EXPECT_EQ(text, VXString(u"prefix:(1:1)(1:a)(1:1)"));
    VXString unicode;
    MapOf({{u"\u00e9", u"(x:)"}}).WriteCompact(unicode);
    // Lengths count UTF-16 units, and a value such as "(x:)" is read by its length, not by
    // scanning for ")".
    EXPECT_EQ(unicode, VXString(u"(1:1)(1:\u00e9)(4:(x:))"));
}

TEST(PropertyMapCompact, ReadsOnlyWhatFits) {
    struct ReadCase {
        const char* name;
        const char16_t* text;
        bool ok;
        int entries;
    };
    const ReadCase cases[] = {
        {"one entry", u"(1:1)(1:a)(1:1)", true, 1},
        {"no entries", u"(1:0)", true, 0},
        {"empty count reads as 0", u"(0:)", true, 0},
        {"token too short", u"(3:ab)", false, 0},
        {"length beyond the text", u"(1:1)(1:a)(9:1)", false, 0},
        {"closing parenthesis missing", u"(1:1)(1:a)(1:12", false, 0},
        {"no digits", u"(:)", false, 0},
        {"no opening parenthesis", u"1:1", false, 0},
        {"sign is not a digit", u"(-1:x)", false, 0},
        {"length overflowing 64 bits", u"(99999999999999999999999:x)", false, 0},
        {"length near 2^31", u"(2147483647:x)", false, 0},
        {"count that cannot fit", u"(10:2000000000)(1:a)(1:1)", false, 0},
        {"count larger than the entries", u"(1:3)(1:a)(1:1)(1:b)(1:2)(2:xy)", false, 2},
        {"second entry malformed", u"(1:2)(1:a)(1:1)(1:b)(2:2)", false, 1},
        {"negative count", u"(2:-5)", true, 0},
        {"empty text", u"", false, 0},
        {"duplicate names: last wins", u"(1:2)(1:k)(1:1)(1:K)(1:2)", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A stale entry shows that every read clears the map first, whether it succeeds or not.
        VXPropertyMap map = MapOf({{u"stale", u"entry"}});
        EXPECT_EQ(map.ReadCompact(VXString(c.text)), c.ok);
        // A failed read keeps the entries read before the failure: 2 for the over-large count, 1
        // for the malformed second entry.
        EXPECT_EQ(map.Count(), c.entries);
        EXPECT_FALSE(map.Exists(u"stale"));
    }
    VXPropertyMap last;
    ASSERT_TRUE(last.ReadCompact(u"(1:2)(1:k)(1:1)(1:K)(1:2)"));
    // Of two names that differ only in case, the later value wins.
    EXPECT_EQ(last.GetText(u"k"), VXString(u"2"));
}

TEST(PropertyMapCompact, ReadsMapsBackToBackFromOnePosition) {
    VXString text;
    MapOf({{u"a", u"1"}}).WriteCompact(text);
    MapOf({{u"b", u"22"}, {u"c", u""}}).WriteCompact(text);
    // |position| moves past each map, so the next read starts where the previous one ended.
    int position = 0;
    VXPropertyMap first, second;
    ASSERT_TRUE(first.ReadCompact(text, position));
    ASSERT_TRUE(second.ReadCompact(text, position));
    // After both reads, |position| sits exactly at the end of the text.
    EXPECT_EQ(position, text.Length());
    EXPECT_TRUE(first.Equals(MapOf({{u"a", u"1"}})));
    EXPECT_TRUE(second.Equals(MapOf({{u"b", u"22"}, {u"c", u""}})));
}

// ---------------------------------------------------------------------------------------------------
// XMLPH form

TEST(PropertyMapXml, WritesTheItemLines) {
    EXPECT_EQ(MapOf({{u"a", u"1"}}).ToXml(),
              VXString(u"<XMLPH version=\"1.0\">\r\n<Item Name=\"a\">1</Item>\r\n</XMLPH>"));
    // An empty value is written as a self-closing Item.
    EXPECT_EQ(MapOf({{u"e", u""}}).ToXml(), VXString(u"<XMLPH version=\"1.0\">\r\n<Item Name=\"e\"/>\r\n</XMLPH>"));
    // Markup and quotes in names and values are escaped, and the root name and version are taken
    // from the arguments.
    EXPECT_EQ(MapOf({{u"q\"", u"<&>"}}).ToXml(u"Root", 2.0),
              VXString(u"<Root version=\"2.0\">\r\n<Item Name=\"q&quot;\">&lt;&amp;&gt;</Item>\r\n</Root>"));
    VXString two = MapOf({{u"a", u"1"}, {u"b", u"2"}}).ToXml();
    EXPECT_TRUE(two.StartsWith(u"<XMLPH version=\"1.0\">\r\n<Item "));
    EXPECT_TRUE(two.EndsWith(u"</Item>\r\n</XMLPH>"));
    // Worked length: the header line "<XMLPH version="1.0">" with its CRLF is 23 units, each
    // "<Item Name="a">1</Item>" line with its CRLF is 25, and "</XMLPH>" is 8, giving 81.
    EXPECT_EQ(two.Length(), 23 + 2 * 25 + 8);
}

TEST(PropertyMapXml, ReadsByRootAndVersion) {
    struct XmlCase {
        const char* name;
        const char16_t* text;
        bool ok;
        int entries;
    };
    const XmlCase cases[] = {
        {"written form", u"<XMLPH version=\"1.0\">\r\n<Item Name=\"a\">1</Item>\r\n</XMLPH>", true, 1},
        {"empty text", u"", true, 0},
        {"other version", u"<XMLPH version=\"2.0\"><Item Name=\"a\">1</Item></XMLPH>", false, 0},
        {"version without decimals", u"<XMLPH version=\"1\"><Item Name=\"a\">1</Item></XMLPH>", true, 1},
        {"no version", u"<XMLPH><Item Name=\"a\">1</Item></XMLPH>", false, 0},
        {"root in other case", u"<xmlph version='1.0'><item name='a'>1</item></xmlph>", true, 1},
        {"other root", u"<Other version=\"1.0\"><Item Name=\"a\">1</Item></Other>", false, 0},
        {"not XML", u"C:\\Music\\a.mp3", false, 0},
        {"later item replaces", u"<XMLPH version=\"1.0\"><Item Name=\"a\">1</Item><Item Name=\"A\">2</Item></XMLPH>",
         true, 1},
        {"other elements skipped", u"<XMLPH version=\"1.0\"><Note>x</Note><Item Name=\"a\">1</Item></XMLPH>", true, 1},
        {"cut off", u"<XMLPH version=\"1.0\"><Item Name=\"a\">1</Item><Item Na", false, 0},
        {"end tag missing", u"<XMLPH version=\"1.0\"><Item Name=\"a\">1</Item>\r\n", false, 0},
        {"empty root element", u"<XMLPH version=\"1.0\"/>", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VXPropertyMap map = MapOf({{u"stale", u"entry"}});
        EXPECT_EQ(map.FromXml(VXString(c.text)), c.ok);
        // Unlike the compact reader, a failed XML read keeps no entries, even when a complete item
        // came before the failure; empty text reads as success with none.
        EXPECT_EQ(map.Count(), c.entries);
    }
    VXPropertyMap replaced;
    replaced.FromXml(u"<XMLPH version=\"1.0\"><Item Name=\"a\">1</Item><Item Name=\"A\">2</Item></XMLPH>");
    // Of two items whose names differ only in case, the later one wins.
    EXPECT_EQ(replaced.GetText(u"a"), VXString(u"2"));
}

TEST(PropertyMapXml, ControlCharactersComeBackAsQuestionMarks) {
    // The control characters 0x02 and 0x1F come back as "?", while tab, CR and LF survive.
    VXPropertyMap map = MapOf({{u"c", u"a\x02" u"b\x1f" u"c\td\r\ne"}});
    VXPropertyMap back;
    ASSERT_TRUE(back.FromXml(map.ToXml()));
    EXPECT_EQ(back.GetText(u"c"), VXString(u"a?b?c\td\r\ne"));
}

TEST(PropertyMapXml, ItemsInsideAnotherDocument) {
    VXXMLDocument document(u"<Settings>\r\n<Group>\r\n</Group>\r\n</Settings>");
    ASSERT_TRUE(document.FindElement(u"/Settings/Group"));
    // After EnterElement, Group is the element that WriteItems writes into and ReadItems reads
    // from.
    ASSERT_TRUE(document.EnterElement());
    VXPropertyMap map = MapOf({{u"x", u"1"}, {u"y", u"<2>"}});
    map.WriteItems(document);
    // The document is parsed again from its text, so the written items must be well-formed.
    VXXMLDocument reread(document.Text());
    ASSERT_TRUE(reread.FindElement(u"/Settings/Group"));
    ASSERT_TRUE(reread.EnterElement());
    VXPropertyMap back = MapOf({{u"stale", u"entry"}});
    EXPECT_TRUE(back.ReadItems(reread));
    EXPECT_TRUE(back.Equals(map));
}

TEST(PropertyMapXml, RecognisesTheForm) {
    EXPECT_TRUE(VXPropertyMap::IsXmlphText(u"<XMLPH version=\"1.0\">"));
    EXPECT_TRUE(VXPropertyMap::IsXmlphText(u"<xmlph VERSION=\"1.0\">"));
    // The version attribute is required, and its name is matched without case.
    EXPECT_FALSE(VXPropertyMap::IsXmlphText(u"<XMLPH>"));
    // The text must begin with the tag; even a leading blank fails.
    EXPECT_FALSE(VXPropertyMap::IsXmlphText(u" <XMLPH version=\"1.0\">"));
    EXPECT_FALSE(VXPropertyMap::IsXmlphText(u"C:\\x"));
}

// ---------------------------------------------------------------------------------------------------
// Listing

TEST(PropertyMapListing, OneLinePerEntry) {
    // Each entry becomes "name: value" followed by the given line end.
    EXPECT_EQ(MapOf({{u"a", u"1"}}).Listing(u"", u"\r\n"), VXString(u"a: 1\r\n"));
    // The prefix goes before each line, and an empty value still leaves ": ".
    EXPECT_EQ(MapOf({{u"Rating", u""}}).Listing(u"  - ", u";"), VXString(u"  - Rating: ;"));
    VXString two = MapOf({{u"a", u"1"}, {u"b", u"2"}}).Listing(u"", u"\n");
    // Entry order is not fixed, so either order is accepted.
    EXPECT_TRUE(two == VXString(u"a: 1\nb: 2\n") || two == VXString(u"b: 2\na: 1\n")) << Utf8(two.View());
}

// ---------------------------------------------------------------------------------------------------
// Round trips of every text form

// Names and values built from the characters that break naive writers: markup, quotes, line breaks,
// the compact form's own punctuation, digits, blanks at the ends, non-ASCII and surrogate pairs.
std::u16string RandomText(std::mt19937& random, size_t maxLength) {
    static const std::u16string pieces[] = {
        u"<", u">", u"&", u"\"", u"'", u"\r\n", u"\n", u"\r", u"\t", u" ", u"(", u")", u":", u";", u"=", u"/",
        u"\\", u"0", u"9", u"a", u"Z", u"\u00e9", u"\u00df", u"\u65e5", u"\U0001F600", u"]]>", u"<!--", u"&amp;",
        u"&#65;", u"?", u"Item", u"\u00a0",
    };
    // A length of 0 is possible, so empty names and values occur.
    std::uniform_int_distribution<size_t> length(0, maxLength), pick(0, std::size(pieces) - 1);
    std::u16string text;
    // The length counts pieces, not characters, so a text can be longer than |maxLength|
    // characters.
    for (size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
    return text;
}

VXPropertyMap RandomMap(std::mt19937& random) {
    VXPropertyMap map;
    std::uniform_int_distribution<int> count(0, 6);
    // Random names can repeat in any case, so a map may end up with fewer entries than were drawn.
    for (int n = count(random); n > 0; --n) map.SetText(RandomText(random, 5), RandomText(random, 8));
    return map;
}

TEST(PropertyMapRoundTrip, EveryFormGivesBackTheSameMap) {
    // A fixed seed makes every run draw the same maps, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        VXPropertyMap map = RandomMap(random);
        SCOPED_TRACE(Utf8(map.Listing(u"[", u"]\n").View()));

        VXString compact;
        map.WriteCompact(compact);
        VXPropertyMap fromCompact;
        EXPECT_TRUE(fromCompact.ReadCompact(compact));
        EXPECT_TRUE(fromCompact.Equals(map)) << Utf8(compact.View());

        VXString xml = map.ToXml();
        VXPropertyMap fromXml;
        EXPECT_TRUE(fromXml.FromXml(xml));
        EXPECT_TRUE(fromXml.Equals(map)) << Utf8(xml.View());

        VXFilename file;
        // The path is random text after "C:\", so it can contain markup, ";" and line breaks.
        file.SetPath(VXString(u"C:\\") + VXString(RandomText(random, 6)));
        file.Properties().CopyFrom(map);
        file.Properties().Remove(u"Filename");  // the one name the XMLFN form keeps for the path
        VXString text = file.ToText();
        VXFilename back(text);
        // The XMLFN or plain form chosen by ToText must read back to an equal path and properties.
        EXPECT_TRUE(back.Equals(file)) << Utf8(text.View());
    }
}

// ---------------------------------------------------------------------------------------------------
// VXFilename

TEST(Filename, ParsesThePlainForm) {
    struct ParseCase {
        const char16_t* text;
        const char16_t* path;
        const char16_t* extra;  // null: no PostExtensionData
    };
    // The rows show the split rule: the text splits at the last ";" only when a dot comes before
    // it with 1 to 5 characters between them, so "a.abcde;5" splits and "a.abcdef;6" does not;
    // URLs and paths ending in "\" never split.
    const ParseCase cases[] = {
        {u"C:\\Music\\a.mp3;extra", u"C:\\Music\\a.mp3", u"extra"},
        {u"C:\\x\\song.flac;1234", u"C:\\x\\song.flac", u"1234"},
        {u"C:\\x\\name.longextension;1", u"C:\\x\\name.longextension;1", nullptr},
        {u"C:\\x\\a.abcde;5", u"C:\\x\\a.abcde", u"5"},  // 5 characters between: split
        {u"C:\\x\\a.abcdef;6", u"C:\\x\\a.abcdef;6", nullptr},
        {u"C:\\x\\a.;0", u"C:\\x\\a.;0", nullptr},  // nothing between
        {u"C:\\x\\a.mp3;", u"C:\\x\\a.mp3", u""},
        {u"C:\\x;y\\a.mp3", u"C:\\x;y\\a.mp3", nullptr},  // the dot is after the ";"
        {u"C:\\x.y;z\\", u"C:\\x.y;z\\", nullptr},  // ends in "\": a folder
        {u"http://host/a.mp3;x", u"http://host/a.mp3;x", nullptr},
        {u"C:\\a.b;c;d.e;f", u"C:\\a.b;c;d.e", u"f"},
        {u"", u"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        VXFilename name(c.text);
        EXPECT_EQ(name.Path(), VXString(c.path));
        EXPECT_EQ(name.Properties().Exists(VXFilename::kPostExtensionData), c.extra != nullptr);
        if (c.extra) {
            EXPECT_EQ(name.Properties().GetText(VXFilename::kPostExtensionData), VXString(c.extra));
        }
    }
}

TEST(Filename, ParsesTheXmlForm) {
    struct XmlCase {
        const char16_t* text;
        const char16_t* path;
        int entries;
    };
    // The Filename item becomes the path and is not counted as a property; another version reads
    // nothing, and without a Filename item the path stays empty.
    const XmlCase cases[] = {
        {u"<XMLFN version=\"1.0\"><Item Name=\"Filename\">C:\\a.mp3</Item><Item Name=\"Rating\">5</Item></XMLFN>",
         u"C:\\a.mp3", 1},
        {u"<xmlfn version=\"1.0\"><item name=\"FILENAME\">C:\\b &amp; c.mp3</item></xmlfn>", u"C:\\b & c.mp3", 0},
        {u"<XMLFN version=\"2.0\"><Item Name=\"Filename\">C:\\a.mp3</Item><Item Name=\"x\">1</Item></XMLFN>", u"",
         0},
        {u"<XMLFN version=\"1.0\"><Item Name=\"x\">1</Item></XMLFN>", u"", 1},
        {u"<XMLFN version=", u"", 0},  // the start of the form, then nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        VXFilename name(c.text);
        EXPECT_EQ(name.Path(), VXString(c.path));
        EXPECT_EQ(name.Properties().Count(), c.entries);
    }
}

TEST(Filename, ToTextPicksAFormThatReadsBack) {
    struct TextCase {
        const char16_t* path;
        std::vector<std::pair<std::u16string, std::u16string>> entries;
        bool plain;  // expected to come out as the plain form
    };
    // The plain form is used only when it reads back the same. A ";x" path, extra data after a
    // long extension, a path that looks like XMLFN, or any other property name forces the XML
    // form.
    const TextCase cases[] = {
        {u"C:\\Music\\a.mp3", {}, true},
        {u"C:\\Music\\a.mp3", {{u"PostExtensionData", u"track 2"}}, true},
        {u"C:\\Music\\a.mp3;x", {}, false},  // would read back as extra data
        {u"C:\\Music\\a.longextension", {{u"PostExtensionData", u"1"}}, false},
        {u"<XMLFN version=\"1.0\">", {}, false},
        {u"http://host/a.mp3", {{u"Referer", u"x"}}, false},
        {u"", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        VXFilename name;
        name.SetPath(c.path);
        for (const auto& [key, value] : c.entries) name.Properties().SetText(key, value);
        VXString text = name.ToText();
        EXPECT_EQ(VXFilename::IsXmlfnText(text.View()), !c.plain) << Utf8(text.View());
        // Whichever form was picked, parsing it must give back an equal VXFilename.
        EXPECT_TRUE(VXFilename(text).Equals(name)) << Utf8(text.View());
    }
}

TEST(Filename, SplitsLocalPathsSharesAndUrls) {
    struct SplitCase {
        const char16_t* path;
        const char16_t* drive;
        const char16_t* folder;
        const char16_t* name;
        const char16_t* extension;
    };
    // The drive part can be a UNC share, a "\\?\" prefix with a drive or UNC share, or a URL's
    // scheme and host. The name ends at the last dot, so "f.tar.gz" splits into "f.tar" and ".gz",
    // and a URL's query and fragment are left out of the extension.
    const SplitCase cases[] = {
        {u"C:\\dir\\sub\\name.ext", u"C:", u"\\dir\\sub\\", u"name", u".ext"},
        {u"C:name", u"C:", u"", u"name", u""},
        {u"\\\\server\\share\\dir\\f.tar.gz", u"\\\\server\\share", u"\\dir\\", u"f.tar", u".gz"},
        {u"\\\\?\\C:\\long\\x.txt", u"\\\\?\\C:", u"\\long\\", u"x", u".txt"},
        {u"\\\\?\\UNC\\srv\\shr\\x", u"\\\\?\\UNC\\srv\\shr", u"\\", u"x", u""},
        {u"relative\\f", u"", u"relative\\", u"f", u""},
        {u"C:\\dir\\", u"C:", u"\\dir\\", u"", u""},
        {u"http://host:8080/dir/name.mp3?x=1.2#t", u"http://host:8080", u"/dir/", u"name", u".mp3"},
        {u"https://host", u"https://host", u"", u"", u""},
        {u"ftp://host/file", u"ftp://host", u"/", u"file", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        VXFilename file;
        file.SetPath(c.path);
        VXString drive, folder, name, extension;
        file.Split(&drive, &folder, &name, &extension);
        EXPECT_EQ(drive, VXString(c.drive));
        EXPECT_EQ(folder, VXString(c.folder));
        EXPECT_EQ(name, VXString(c.name));
        EXPECT_EQ(extension, VXString(c.extension));
        file.Split(nullptr, nullptr, nullptr, nullptr);  // every part is optional
    }
}

TEST(Filename, PreparesPathsForFileCalls) {
    struct PrepareCase {
        const char16_t* path;
        const char16_t* prepared;
    };
    const PrepareCase cases[] = {
        {u"file://C:/Music/a.mp3", u"C:\\Music\\a.mp3"},
        {u"file:///C:/Music/a%20b.mp3", u"C:\\Music\\a b.mp3"},
        {u"FILE://localhost/C:/x%C3%A9.mp3", u"C:\\x\u00e9.mp3"},
        {u"file:///C|/old.mp3", u"C:\\old.mp3"},
        {u"file://server/share/a.mp3", u"\\\\server\\share\\a.mp3"},
        {u"file://C:/100%.mp3", u"C:\\100%.mp3"},  // a "%" that is no escape stays
        {u"file:///C:/Music/abcdefgh%20.mp3", u"C:\\Music\\abcdefgh .mp3"},
        // An escaped zero byte cannot be part of a path; decoding it would cut the path short, so
        // "x.exe%00.mp3" would open "x.exe".
        {u"file:///C:/Music/x.exe%00.mp3", u"C:\\Music\\x.exe%00.mp3"},
        {u"C:/Music/a.mp3", u"C:\\Music\\a.mp3"},
        {u"(Install Drive):\\Setup\\x", u"D:\\Setup\\x"},
        {u"(install drive):/Setup", u"D:\\Setup"},
        {u"C:\\(Install Drive):", u"C:\\(Install Drive):"},
        {u"http://host/a/b.mp3", u"http://host/a/b.mp3"},
    };
    // URL escapes are decoded as UTF-8, so both twins of the decoder's loops are checked.
    ForEachVectorPath([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(Utf8(c.path));
            VXFilename file;
            file.SetPath(c.path);
            // "D:" replaces "(Install Drive):", in any case, only at the start of the path.
            const VXString prepared = file.PreparedPath(u"D:");
            EXPECT_EQ(prepared, VXString(c.prepared));
            // The C string length must equal Length, so the prepared path holds no embedded zero
            // character.
            EXPECT_EQ(std::u16string_view(prepared.c_str()).size(), static_cast<size_t>(prepared.Length()));
            // A path counts as a URL exactly when it contains "://".
            EXPECT_EQ(file.IsUrl(), VXString(c.path).Find(u"://") >= 0);
        }
    });
}

}  // namespace
