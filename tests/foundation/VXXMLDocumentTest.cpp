/*
 * Tests an XML reader and in-place editor that keeps the text together with an index of element
 * records. Record 0 is the document; the rest are linked by parent, first-child and sibling
 * indexes. Parsing indexes even ill-formed text and reports the first error. A parent, current and
 * child cursor moves by paths and by entering and leaving elements, and reads decode entities.
 * Writing tests compare the patched index, through ShapeOf and ExpectLinksConsistent, with a fresh
 * parse of the new text. A fixture gives file tests a per-process temporary folder, and the last
 * tests feed deep, mismatched, huge and truncated input.
 */
#include "foundation/VXXMLDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/VXStringPrint.h"
#include "foundation/VXWholeFile.h"

#if defined(_WIN32)
#include <process.h>
// The process id names the temporary folder, so test processes running at once use separate
// folders.
#define VX_TEST_PID _getpid()
#else
#include <unistd.h>
#define VX_TEST_PID getpid()
#endif

namespace {

using Doc = VXXMLDocument;

// Converts for SCOPED_TRACE and failure messages, which print narrow text.
std::string Utf8(std::u16string_view s) { return VXString(s).ToUtf8(); }

// Records in document order, with parents given by their position in that order, so that two indexes
// of the same text compare equal however their elements were numbered.
struct Shape {
    // parent is the position of the parent in the shape list, -1 for a top-level element, and
    // children counts direct children. flags keeps only the first-child and not-ended bits, so
    // other bits do not decide equality.
    int start, length, startTagLength, endTagLength, level, flags, parent, children;
    bool operator==(const Shape&) const = default;
};

// Walks the elements depth first with an explicit list rather than recursion. Top-level elements
// are collected first and reversed, so popping from the back visits them in document order. Each
// element's children are pushed reversed for the same reason, which gives preorder. Both sibling
// walks stop after ElementCount steps, so a cyclic chain ends the walk instead of hanging it.
std::vector<Shape> ShapeOf(const Doc& doc) {
    std::vector<Shape> shapes;
    std::vector<std::pair<int, int>> stack;  // (element, position of its parent in |shapes|)
    for (int c = doc.GetElement(0)->firstChild, last = 0; c != 0; c = doc.GetElement(c)->nextSibling) {
        if (++last > doc.ElementCount()) break;  // a cycle: the link checks report it
        stack.emplace_back(c, -1);
    }
    std::vector<std::pair<int, int>> pending(stack.rbegin(), stack.rend());
    while (!pending.empty()) {
        auto [element, parent] = pending.back();
        pending.pop_back();
        const Doc::Element* e = doc.GetElement(element);
        // self is this element's position in shapes, which its children record as their parent.
        const int self = static_cast<int>(shapes.size());
        shapes.push_back({e->start, e->length, e->startTagLength, e->endTagLength, e->level,
                          static_cast<int>(e->flags & (Doc::kFlagFirstChild | Doc::kFlagNotEnded)), parent, 0});
        std::vector<std::pair<int, int>> children;
        for (int c = e->firstChild; c != 0 && children.size() <= static_cast<size_t>(doc.ElementCount());
             c = doc.GetElement(c)->nextSibling) {
            children.emplace_back(c, self);
        }
        shapes.back().children = static_cast<int>(children.size());
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return shapes;
}

// Every sibling list is a proper chain: parent fields agree with the lists, the first child carries
// the flag and points back at the last child, previous links mirror next links, and every element is
// reached exactly once.
void ExpectLinksConsistent(const Doc& doc) {
    // seen counts how often each record is reached. Starting from record 0, each parent's chain is
    // walked from an explicit list instead of by recursion, which the 100000-deep hostile
    // documents need.
    std::vector<int> seen(doc.ElementCount(), 0);
    std::vector<int> parents{0};
    while (!parents.empty()) {
        const int p = parents.back();
        parents.pop_back();
        const int first = doc.GetElement(p)->firstChild;
        int previous = 0, last = 0;
        for (int c = first; c != 0; c = doc.GetElement(c)->nextSibling) {
            const Doc::Element* e = doc.GetElement(c);
            ASSERT_NE(e, nullptr);
            // The assertion stops at the second visit, which also ends the walk on a cyclic chain.
            ASSERT_EQ(seen[c]++, 0) << "element " << c << " reached twice";
            EXPECT_EQ(e->parent, p) << "element " << c;
            EXPECT_EQ((e->flags & Doc::kFlagFirstChild) != 0, c == first) << "element " << c;
            if (previous != 0) {
                EXPECT_EQ(e->previousSibling, previous) << "element " << c;
            }
            previous = last = c;
            parents.push_back(c);
        }
        if (first != 0) {
            // The first child's previous link points at the last child, closing the previous links
            // into a ring. For a lone child, that means its previous sibling is itself.
            EXPECT_EQ(doc.GetElement(first)->previousSibling, last) << "children of " << p;
        }
    }
    // Starts at 1 because record 0 is the document, which is no element's child.
    for (int i = 1; i < doc.ElementCount(); ++i) EXPECT_EQ(seen[i], 1) << "element " << i << " unreachable";
}

// The index after writes must be the index a fresh parse of the written text builds.
void ExpectIndexMatchesFreshParse(const Doc& edited) {
    SCOPED_TRACE(edited.Text().ToUtf8());
    ExpectLinksConsistent(edited);
    Doc fresh(edited.Text());
    EXPECT_EQ(ShapeOf(edited), ShapeOf(fresh));
    // The document record spans the whole text, so after an edit its length must follow the text's
    // length.
    EXPECT_EQ(edited.GetElement(0)->length, edited.Text().Length());
}

// ---------------------------------------------------------------------------------------------------
// Parsing: well-formedness and the first error.

struct ParseCase {
    const char16_t* text;
    // In every row, error is empty exactly when wellFormed is true.
    bool wellFormed;
    const char16_t* error;
    int elements;  // records, document record included
};

// Offsets count UTF-16 units from the start of the text. A start tag is reported at its '<' and a
// mismatched end tag at its '/': in "<a><b></a>", b starts at 3 and the '/' of "</a>" is at 7. A
// stray end tag is reported at its '<', as "</b>" at 3 in "<a></b></a>". End tag names match
// without case. A DOCTYPE subset may hold '>' inside quotes, comments and processing instructions.
const ParseCase kParseCases[] = {
    {u"", false, u"Empty document", 1},
    {u"<!-- only a comment -->", false, u"No root element", 1},
    {u"just text", false, u"No root element", 1},
    {u"<a/><b/>", false, u"Root element has sibling", 3},
    {u"<a><b></a>", false, u"End tag 'a' at offset 7 does not match start tag 'b' at offset 3", 3},
    {u"<a></b></a>", false, u"No start tag for end tag 'b' at offset 3", 2},
    // At the end of the text b is closed first, then a, whose child b then follows it: two top-level
    // elements, and that message replaces the first.
    {u"<a><b>", false, u"Root element has sibling", 3},
    {u"<r><a><!-x--></a></r>", false, u"Incorrect comment tag at offset 6", 3},
    {u"<r><![X[y]]></r>", false, u"Incorrect tag at offset 3", 2},
    {u"<r><!X></r>", false, u"Incorrect ! tag at offset 3", 2},
    {u"<r>< b</r>", false, u"Incorrect tag name character at offset 3", 2},
    {u"<r>x<1/></r>", false, u"Incorrect tag name character at offset 4", 2},
    {u"<r><!-- x", false, u"Comment at offset 3 unterminated", 2},
    {u"<r><![CDATA[x", false, u"CDATA Section at offset 3 unterminated", 2},
    {u"<r><?pi x", false, u"Processing instruction at offset 3 unterminated", 2},
    {u"<r><a x='1", false, u"Element tag at offset 3 unterminated", 2},
    {u"<r></r", false, u"Element end tag at offset 3 unterminated", 2},
    {u"<r><", false, u"tag at offset 3 unterminated", 2},
    {u"<r/><!DOCTYPE x", false, u"Doctype at offset 4 unterminated", 2},
    {u"<!DOCTYPE r [ <![x]> ]><r/>", false, u"Incorrect ! tag at offset 14", 2},
    {u"<!DOCTYPE r [ <!DOCTYPE> ]><r/>", false, u"Incorrect ! tag at offset 14", 2},
    {u"<!DOCTYPE r [ <!ENTITY x 'a>b'> <!-- > --> <?p > ?> ]><r/>", true, u"", 2},
    {u"<!DOCTYPE r SYSTEM \"a>b.dtd\"><r/>", true, u"", 2},
    {u"<?xml version=\"1.0\"?>\r\n<r a=\"1\">x</r>\r\n<!-- after -->\r\ntrailing text", true, u"", 2},
    {u"<r><a>1</A><B>2</b></r>", true, u"", 4},
    {u"\uFEFF<r/>", true, u"", 2},
    {u"<A x='1>2'/>", true, u"", 2},
    {u"<r a=\"it's\" b='say \"hi\"'>></r>", true, u"", 2},
    {u"<r><![CDATA[</r>]]></r>", true, u"", 2},
    {u"<r><!----></r>", true, u"", 2},
    {u"<r><!---></r>", false, u"Comment at offset 3 unterminated", 2},
    {u"<a>", false, u"Element 'a' at offset 0 not ended", 2},
    {u"<r><a><b><c></r>", false, u"End tag 'r' at offset 13 does not match start tag 'c' at offset 9", 5},
};

// Even text that fails to parse must leave a consistent index, which later reads depend on.
TEST(XmlDocumentParse, WellFormednessAndFirstError) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(Utf8(c.text));
        Doc doc(c.text);
        EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
        EXPECT_EQ(doc.ErrorText(), VXString(c.error));
        EXPECT_EQ(doc.ElementCount(), c.elements);
        ExpectLinksConsistent(doc);
    }
}

// A new document reads as empty text: ill-formed with the empty-document error, kOptionIgnoreCase
// as its only option, and nothing for FindElement to find. A null pointer behaves like empty text.
TEST(XmlDocumentParse, FreshDocumentIsEmpty) {
    Doc doc;
    EXPECT_FALSE(doc.IsWellFormed());
    EXPECT_EQ(doc.ErrorText(), u"Empty document");
    EXPECT_EQ(doc.Options(), Doc::kOptionIgnoreCase);
    EXPECT_FALSE(doc.FindElement());
    Doc null(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(null.ErrorText(), u"Empty document");
}

// SetText returns whether the new text is well formed. It also discards the old cursor, so the
// current element falls back to 0, and it clears the error once the text parses.
TEST(XmlDocumentParse, SetTextReplacesTextErrorAndState) {
    Doc doc(u"<a><b/></a>");
    ASSERT_TRUE(doc.FindElement(u"/a/b"));
    EXPECT_FALSE(doc.SetText(u"<x></y>"));
    EXPECT_EQ(doc.ErrorText(), u"No start tag for end tag 'y' at offset 3");
    EXPECT_EQ(doc.CurrentElement(), 0);
    EXPECT_TRUE(doc.SetText(u"<z/>"));
    EXPECT_EQ(doc.ErrorText(), u"");
    EXPECT_EQ(doc.ElementCount(), 2);
}

// ---------------------------------------------------------------------------------------------------
// The index.

struct RecordCase {
    const char16_t* text;
    int element;
    Doc::Element expected;  // flags compared on kFlagFirstChild | kFlagNotEnded only
};

// Short names keep the table rows readable.
constexpr uint32_t F = Doc::kFlagFirstChild;
constexpr uint32_t N = Doc::kFlagNotEnded;

// In the first row, a starts at 0 and spans all 10 units; its start tag "<a>" is 3 long and its
// end tag "</a>" is 4. In the second row, b was never ended, so it spans only its 3-unit start
// tag, has no end tag and carries N. A lone child lists itself as previous sibling, since the
// first child's previous link points at the last child.
const RecordCase kRecordCases[] = {
    //                               start len stl etl lvl flags par first next prev
    {u"<a><b></a>", 1, {0, 10, 3, 4, 0, F, 0, 2, 0, 1}},
    {u"<a><b></a>", 2, {3, 3, 3, 0, 1, F | N, 1, 0, 0, 2}},
    // c, inside the unended b, follows b as its sibling under a.
    {u"<a><b><c/></a>", 2, {3, 3, 3, 0, 1, F | N, 1, 0, 3, 3}},
    {u"<a><b><c/></a>", 3, {6, 4, 4, 0, 2, 0, 1, 0, 0, 2}},
    {u"<a><b><c/></a>", 1, {0, 14, 3, 4, 0, F, 0, 2, 0, 1}},
    {u"<r><a/><b>x</b></r>", 3, {7, 8, 3, 4, 1, 0, 1, 0, 0, 2}},
    {u"<r><a/><b>x</b></r>", 2, {3, 4, 4, 0, 1, F, 1, 0, 3, 3}},
    // The stray end tag is ignored: a still closes at its own end tag.
    {u"<a></b></a>", 1, {0, 11, 3, 4, 0, F, 0, 0, 0, 1}},
    // At the end of the text everything open is not ended and flattened to the top level.
    {u"<a><b><c>", 3, {6, 3, 3, 0, 2, N, 0, 0, 0, 2}},
    {u"<a><b><c>", 1, {0, 3, 3, 0, 0, F | N, 0, 0, 2, 3}},
};

// Checks every field of one record. Flags are masked, so only the first-child and not-ended bits
// count.
TEST(XmlDocumentIndex, RecordsDescribeTheText) {
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(Utf8(c.text));
        SCOPED_TRACE(c.element);
        Doc doc(c.text);
        const Doc::Element* e = doc.GetElement(c.element);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->start, c.expected.start);
        EXPECT_EQ(e->length, c.expected.length);
        EXPECT_EQ(e->startTagLength, c.expected.startTagLength);
        EXPECT_EQ(e->endTagLength, c.expected.endTagLength);
        EXPECT_EQ(e->level, c.expected.level);
        EXPECT_EQ(e->flags & (F | N), c.expected.flags);
        EXPECT_EQ(e->parent, c.expected.parent);
        EXPECT_EQ(e->firstChild, c.expected.firstChild);
        EXPECT_EQ(e->nextSibling, c.expected.nextSibling);
        EXPECT_EQ(e->previousSibling, c.expected.previousSibling);
    }
}

// Here record 2 is a and record 3 is b. The bad "<!x>" inside a marks the document record with
// kFlagDocumentIllFormed and a with kFlagIllFormedContent, while the sibling b stays unmarked.
// Indexes outside the records give null.
TEST(XmlDocumentIndex, ErrorsMarkTheDocumentAndTheEnclosingElement) {
    Doc doc(u"<r><a><!x></a><b/></r>");
    EXPECT_NE(doc.GetElement(0)->flags & Doc::kFlagDocumentIllFormed, 0u);
    EXPECT_NE(doc.GetElement(2)->flags & Doc::kFlagIllFormedContent, 0u);
    EXPECT_EQ(doc.GetElement(3)->flags & Doc::kFlagIllFormedContent, 0u);
    EXPECT_EQ(doc.GetElement(99), nullptr);
    EXPECT_EQ(doc.GetElement(-1), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Text, entities and character references.

struct TextCase {
    const char16_t* text;
    const char16_t* expected;
};

// Named entities and in-range numeric references decode. References to zero, to surrogates or
// above U+10FFFF stay as written. So do those without their ';', malformed ones and the "&#X"
// form, although in "&#x&#65;" the later reference still decodes. Comments and processing
// instructions vanish, and CDATA content is taken literally. An element with a child element, with
// no content or with no end tag reads as empty.
const TextCase kTextCases[] = {
    {u"<a>x &amp; &#65;&#x42; &bogus; &#0;</a>", u"x & AB &bogus; &#0;"},
    {u"<a> <![CDATA[<b>]]> </a>", u"<b>"},
    {u"<a> t </a>", u" t "},
    {u"<a>x<!--c-->y<?p?>z</a>", u"xyz"},
    {u"<a>x <!--c--> y</a>", u"x  y"},
    {u"<a><![CDATA[1]]>&lt;<![CDATA[&amp;]]></a>", u"1<&amp;"},
    {u"<a>&lt;&gt;&apos;&quot;&amp;</a>", u"<>'\"&"},
    {u"<a>&#x1F600;</a>", u"\U0001F600"},
    {u"<a>&#65536;</a>", u"\U00010000"},
    {u"<a>&#x10FFFF;</a>", u"\U0010FFFF"},
    {u"<a>&#xFFFF;&#xe9;&#233;</a>", u"\uFFFF\u00E9\u00E9"},
    {u"<a>&#x0x41;</a>", u"A"},
    {u"<a>&#x1;</a>", u"\x01"},
    // Not references: stay as they are written.
    {u"<a>&#xD800;&#xDFFF;</a>", u"&#xD800;&#xDFFF;"},
    {u"<a>&#x110000;&#1114112;</a>", u"&#x110000;&#1114112;"},
    {u"<a>&#99999999;&#x1234567;</a>", u"&#99999999;&#x1234567;"},
    {u"<a>&#-65;&# 65;&#6x;&#x;&#;&#X41;</a>", u"&#-65;&# 65;&#6x;&#x;&#;&#X41;"},
    {u"<a>&amp &#x41 & &; &#x&#65;</a>", u"&amp &#x41 & &; &#xA"},
    {u"<a>&</a>", u"&"},
    {u"<a>tail &am</a>", u"tail &am"},
    // No text: child elements, empty-element tags, unended elements.
    {u"<a><b/>t</a>", u""},
    {u"<a/>", u""},
    {u"<a></a>", u""},
    {u"<a>x", u""},
};

TEST(XmlDocumentText, DecodesContent) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(Utf8(c.text));
        Doc doc(c.text);
        EXPECT_EQ(doc.GetTextAtPath(u"/*"), VXString(c.expected));
    }
}

// DecodeEntities works on plain text with no document; "&#x263A;" becomes U+263A.
TEST(XmlDocumentText, DecodeEntitiesOnItsOwn) {
    EXPECT_EQ(Doc::DecodeEntities(u"plain"), u"plain");
    EXPECT_EQ(Doc::DecodeEntities(u"&lt;&#x263A;&gt;"), u"<\u263A>");
    EXPECT_EQ(Doc::DecodeEntities(u""), u"");
}

struct EscapeCase {
    const char16_t* text;
    unsigned options;
    const char16_t* expected;
};

// With options 0, only '&', '<' and '>' are escaped. kEscapeApostrophe and kEscapeQuote add the
// quote characters. kEscapeControl writes control characters other than tab, CR and LF as
// lowercase hex references. kEscapeForText writes \x01 as a reference but \x02 and \x1F as '?'.
// kEscapeForAttribute escapes both quotes and also turns \x02 into '?'.
const EscapeCase kEscapeCases[] = {
    {u"plain text", 0, u"plain text"},
    {u"a & b < c > d", 0, u"a &amp; b &lt; c &gt; d"},
    {u"'\"", 0, u"'\""},
    {u"'\"", Doc::kEscapeApostrophe, u"&apos;\""},
    {u"'\"", Doc::kEscapeQuote, u"'&quot;"},
    {u"a\x01\x02\x1F\tb\r\n", Doc::kEscapeControl, u"a&#x1;&#x2;&#x1f;\tb\r\n"},
    {u"a\x01\x02\x1F\tb", Doc::kEscapeForText, u"a&#x1;??\tb"},
    {u"<'\x02\">", Doc::kEscapeForAttribute, u"&lt;&apos;?&quot;&gt;"},
    {u"\x02", 0, u"\x02"},
};

TEST(XmlDocumentText, EscapesForWriting) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(Doc::Escape(c.text, c.options), VXString(c.expected));
    }
}

// Decoding the attribute escape restores each sample. That includes "&amp;&#65;", whose ampersands
// are escaped, so it comes back literally instead of being decoded.
TEST(XmlDocumentText, EscapeRoundTripsThroughDecode) {
    const std::u16string_view samples[] = {u"a<b>&c'd\"e", u"\U0001F600 & \u00E9", u"&amp;&#65;"};
    for (std::u16string_view s : samples) {
        EXPECT_EQ(Doc::DecodeEntities(Doc::Escape(s, Doc::kEscapeForAttribute).View()), VXString(s));
    }
}

// ---------------------------------------------------------------------------------------------------
// Attributes.

struct AttributeCase {
    const char16_t* text;
    const char16_t* name;
    const char16_t* expected;
    bool present;
};

// Names match without case, non-ASCII letters included, so ÂGE matches âge. The first of duplicate
// attributes wins, a name without a value is present with empty text, and "v1" is not taken for
// "v". Unquoted values end at whitespace or at "/>", while quoted values may hold '>' and "/>". A
// value with no name before it is passed over.
const AttributeCase kAttributeCases[] = {
    {u"<A x='1>2'/>", u"X", u"1>2", true},
    {u"<a version=\"3\" style='dark'>", u"style", u"dark", true},
    {u"<a v1=\"x\" v=\"y\"/>", u"v", u"y", true},
    {u"<a  v = \"spaced\" />", u"v", u"spaced", true},
    {u"<a v=bare w=2>", u"v", u"bare", true},
    {u"<a v=1/>", u"v", u"1", true},  // the "/" belongs to "/>"
    {u"<a v='1/>'/>", u"v", u"1/>", true},
    {u"<a v=\"&lt;&amp;&#x41;\"/>", u"v", u"<&A", true},
    {u"<a checked v='1'/>", u"checked", u"", true},
    {u"<a v='1' v='2'/>", u"v", u"1", true},
    {u"<a v='1'/>", u"w", u"", false},
    {u"<a/>", u"a", u"", false},
    {u"<a v='1' / w='2'>", u"w", u"", false},  // scanning stops at "/"
    {u"<a =x v='1'/>", u"v", u"1", true},
    {u"<\u00C9L\u00C8VE \u00C2GE='9'/>", u"\u00E2ge", u"9", true},
};

// FindElement with no path makes the root current, and attributes are read from the current
// element.
TEST(XmlDocumentAttributes, ReadsValuesByName) {
    for (const AttributeCase& c : kAttributeCases) {
        SCOPED_TRACE(Utf8(c.text));
        SCOPED_TRACE(Utf8(c.name));
        Doc doc(c.text);
        ASSERT_TRUE(doc.FindElement());
        EXPECT_EQ(doc.GetAttribute(c.name), VXString(c.expected));
        EXPECT_EQ(doc.HasAttribute(c.name), c.present);
    }
}

// Before any find there is no current element, so the readers give empty text instead of reading
// the root.
TEST(XmlDocumentAttributes, NoCurrentElementGivesNothing) {
    Doc doc(u"<a v='1'/>");
    EXPECT_EQ(doc.GetAttribute(u"v"), u"");
    EXPECT_EQ(doc.GetElementName(), u"");
    EXPECT_EQ(doc.GetElementText(), u"");
}

// ---------------------------------------------------------------------------------------------------
// Paths.

struct PathCase {
    const char16_t* text;
    const char16_t* path;
    bool found;
    const char16_t* name;  // of the element found
    // text_ is the expected text of the element found, empty when none is found.
    const char16_t* text_;
};

const char16_t kPackage[] =
    u"<PVPF>\r\n <Package>\r\n  <Name>Skin Pack</Name>\r\n  <Version>1.2</Version>\r\n"
    u"  <URL>http://x/?a=1&amp;b=2</URL>\r\n  <Action>Copy</Action>\r\n  <HasActions>1</HasActions>\r\n"
    u" </Package>\r\n</PVPF>\r\n";
// The first P has no N, and the search does not go back to try the second P, so only [2] finds N.
const char16_t kNoBacktracking[] = u"<r><P><x/></P><P><N>2</N></P></r>";
// Three i elements, the second and third with attributes k and K, and a j between them. In a path,
// [n] counts matching names from 1 and [@name] picks the first element with that attribute.
const char16_t kRepeats[] = u"<r><i>1</i><i k=''>2</i><j>j</j><i K='v'>3</i></r>";

const PathCase kPathCases[] = {
    {kPackage, u"/*/Package/Name", true, u"Name", u"Skin Pack"},
    {kPackage, u"/PVPF/package/NAME", true, u"Name", u"Skin Pack"},
    {kPackage, u"/*/Package/Version", true, u"Version", u"1.2"},
    {kPackage, u"/*/Package/URL", true, u"URL", u"http://x/?a=1&b=2"},
    {kPackage, u"/*/Package/HasActions", true, u"HasActions", u"1"},
    {kPackage, u"PVPF/Package/Action", true, u"Action", u"Copy"},
    {kPackage, u"/*", true, u"PVPF", u""},
    {kPackage, u"/X/Package", false, u"", u""},
    {kPackage, u"Package/Name", false, u"", u""},  // relative: Package is no top-level element
    {kPackage, u"/*/Pack", false, u"", u""},
    {kPackage, u"/*/PackageX", false, u"", u""},
    {kNoBacktracking, u"/*/P/N", false, u"", u""},
    {kNoBacktracking, u"/*/P[2]/N", true, u"N", u"2"},
    {kRepeats, u"/r/i[2]", true, u"i", u"2"},
    {kRepeats, u"/r/i[3]", true, u"i", u"3"},
    {kRepeats, u"/r/i[4]", false, u"", u""},
    {kRepeats, u"/r/*[3]", true, u"j", u"j"},
    {kRepeats, u"/r/i[@k]", true, u"i", u"2"},
    {kRepeats, u"/r/I[@K]", true, u"i", u"2"},
    {kRepeats, u"/r/i[@z]", false, u"", u""},
    {kRepeats, u"/r[1]/i", true, u"i", u"1"},
    {kRepeats, u"/r[2]/i", false, u"", u""},  // the root is the only candidate
    // Malformed paths find nothing.
    {kRepeats, u"/", false, u"", u""},
    {kRepeats, u"/r//i", false, u"", u""},
    {kRepeats, u"/r/", false, u"", u""},
    {kRepeats, u"/r/i[", false, u"", u""},
    {kRepeats, u"/r/i[]", false, u"", u""},
    {kRepeats, u"/r/i[0]", false, u"", u""},
    {kRepeats, u"/r/i[x]", false, u"", u""},
    {kRepeats, u"/r/i[@]", false, u"", u""},
    {kRepeats, u"/r/i]", false, u"", u""},
    {kRepeats, u"/r/i x", false, u"", u""},
    {kRepeats, u"/r/i[99999999999999999999]", false, u"", u""},
    {u"<r><Item/><It>b</It></r>", u"/r/It", true, u"It", u"b"},
    {u"<r><a:b>ns</a:b></r>", u"/r/a:b", true, u"a:b", u"ns"},
};

// FindElement moves the cursor, so the name and text read afterwards are the found element's. A
// fresh document checks that GetTextAtPath reaches the same text without a prior find.
TEST(XmlDocumentPaths, FindsElements) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(Utf8(c.text));
        SCOPED_TRACE(Utf8(c.path));
        Doc doc(c.text);
        ASSERT_EQ(doc.FindElement(c.path), c.found);
        EXPECT_EQ(doc.GetElementName(), VXString(c.name));
        EXPECT_EQ(doc.GetElementText(), VXString(c.text_));
        Doc fresh(c.text);
        EXPECT_EQ(fresh.GetTextAtPath(c.path), VXString(c.text_));
    }
}

// A failed FindElement or FindChildElement leaves current and parent where the successful find put
// them.
TEST(XmlDocumentPaths, FailedSearchLeavesTheStateAlone) {
    Doc doc(kRepeats);
    ASSERT_TRUE(doc.FindElement(u"/r/j"));
    const int current = doc.CurrentElement(), parent = doc.ParentElement();
    EXPECT_FALSE(doc.FindElement(u"nothing"));
    EXPECT_FALSE(doc.FindChildElement(u"nothing"));
    EXPECT_EQ(doc.CurrentElement(), current);
    EXPECT_EQ(doc.ParentElement(), parent);
}

// ---------------------------------------------------------------------------------------------------
// Navigation.

const char16_t kInstall[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VXIC version=\"3\">\r\n  <Settings>\r\n"
    u"    <SupportFiles>Support\\</SupportFiles>\r\n    <AllowDowngrade>1</AllowDowngrade>\r\n"
    u"    <BundledMedia>0</BundledMedia>\r\n  </Settings>\r\n</VXIC>\r\n";

// FindElement at the top level makes VXIC current. FindChildElement then marks Settings as the
// child while VXIC stays current, and EnterElement makes Settings current. GetChildText reads
// without moving the cursor, so the child stays 0. LeaveElement climbs back to VXIC and fails once
// at the top level.
TEST(XmlDocumentNavigation, ReadsInstallerConfiguration) {
    Doc doc(kInstall);
    ASSERT_TRUE(doc.IsWellFormed());
    ASSERT_TRUE(doc.FindElement(u"VXIC"));
    EXPECT_EQ(doc.GetAttribute(u"version"), u"3");
    ASSERT_TRUE(doc.FindChildElement(u"Settings"));
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetElementName(), u"Settings");
    // Any order: each call searches from the first child again.
    EXPECT_EQ(doc.GetChildText(u"BundledMedia"), u"0");
    EXPECT_EQ(doc.GetChildText(u"SupportFiles"), u"Support\\");
    EXPECT_EQ(doc.GetChildText(u"allowdowngrade"), u"1");
    EXPECT_EQ(doc.GetChildText(u"Missing"), u"");
    EXPECT_EQ(doc.GetElementName(), u"Settings");
    EXPECT_EQ(doc.ChildElement(), 0);
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetElementName(), u"VXIC");
    EXPECT_FALSE(doc.LeaveElement());
}

// Inside PVFA, each FindElement("Type") resumes after the previous match among the siblings,
// skipping Other. From the parent, FindChildElement with true starts at the first child. Each
// later call resumes after the last child found, even with EnterElement and LeaveElement run in
// between.
TEST(XmlDocumentNavigation, LoopsOverRepeatedElements) {
    const char16_t text[] = u"<PVFA><Type ext='a'/><Other/><Type ext='b'/>\r\n<Type ext='c'>x</Type></PVFA>";
    Doc doc(text);
    // By FindElement at the level of the types...
    ASSERT_TRUE(doc.FindElement(u"PVFA"));
    ASSERT_TRUE(doc.EnterElement());
    VXString seen;
    while (doc.FindElement(u"Type")) seen += doc.GetAttribute(u"ext");
    EXPECT_EQ(seen, u"abc");
    // ...and by FindChildElement without reset from their parent.
    ASSERT_TRUE(doc.LeaveElement());
    seen.Empty();
    for (bool more = doc.FindChildElement(u"Type", true); more; more = doc.FindChildElement(u"Type")) {
        ASSERT_TRUE(doc.EnterElement());
        seen += doc.GetAttribute(u"ext");
        ASSERT_TRUE(doc.LeaveElement());
    }
    EXPECT_EQ(seen, u"abc");
    // A reset starts again from the first child; a null path takes the next child.
    ASSERT_TRUE(doc.FindChildElement(u"Type", true));
    ASSERT_TRUE(doc.FindChildElement(u""));
    ASSERT_TRUE(doc.EnterElement());
    // The empty path took the child right after the first Type, which is Other.
    EXPECT_EQ(doc.GetElementName(), u"Other");
}

// With no current element, FindChildElement searches from the top level: r becomes current and a
// its child. A path starting with '/' fails. With "a/b/c" from r, a ends as parent, b as current
// and c as child.
TEST(XmlDocumentNavigation, FindChildTakesTheNextElementWhenThereIsNoCurrent) {
    Doc doc(u"<r><a>1</a></r>");
    ASSERT_TRUE(doc.FindChildElement(u"a"));
    EXPECT_EQ(doc.GetElementName(), u"r");
    EXPECT_FALSE(doc.FindChildElement(u"/r/a"));  // child paths are relative
    // A deeper child path leaves parent, current and child one above the other.
    Doc deep(u"<r><a><b><c/></b></a></r>");
    ASSERT_TRUE(deep.FindElement(u"/r"));
    ASSERT_TRUE(deep.FindChildElement(u"a/b/c"));
    EXPECT_EQ(deep.GetElementName(), u"b");
    EXPECT_EQ(deep.GetElement(deep.ChildElement())->parent, deep.CurrentElement());
    EXPECT_EQ(deep.GetElement(deep.CurrentElement())->parent, deep.ParentElement());
}

// EnterElement fails with nothing current, and LeaveElement fails with nothing entered. After
// entering the childless root, FindElement has nothing to find.
TEST(XmlDocumentNavigation, EnterNeedsACurrentElement) {
    Doc doc(u"<r/>");
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_FALSE(doc.LeaveElement());
    ASSERT_TRUE(doc.FindElement());
    EXPECT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.FindElement());  // no children
    EXPECT_TRUE(doc.LeaveElement());
}

// ---------------------------------------------------------------------------------------------------
// Writing.

TEST(XmlDocumentWriting, BuildsAFlatItemList) {
    // On an empty document, each AppendElement writes its element at the top level, followed by
    // CRLF, and makes it current, so SetAttribute lands on it. Text and attribute values are
    // escaped; attributes use double quotes with both quote characters escaped. An empty value
    // gives an empty-element tag. Each step must keep the index equal to a fresh parse, and
    // kOptionTextChanged records that the text was edited.
    Doc doc;
    struct Item {
        const char16_t* name;
        const char16_t* value;
    };
    const Item items[] = {{u"n1", u"v1"}, {u"a\"b'c<", u"v2 & <x>"}, {u"empty", u""}};
    for (const Item& item : items) {
        ASSERT_TRUE(doc.AppendElement(u"Item", item.value));
        ASSERT_TRUE(doc.SetAttribute(u"Name", item.name));
        EXPECT_EQ(doc.GetAttribute(u"Name"), VXString(item.name));
        EXPECT_EQ(doc.GetElementText(), VXString(item.value));
        ExpectIndexMatchesFreshParse(doc);
    }
    EXPECT_EQ(doc.Text(), u"<Item Name=\"n1\">v1</Item>\r\n"
                          u"<Item Name=\"a&quot;b&apos;c&lt;\">v2 &amp; &lt;x&gt;</Item>\r\n"
                          u"<Item Name=\"empty\"/>\r\n");
    EXPECT_NE(doc.Options() & Doc::kOptionTextChanged, 0u);
}

// Each append ends with one CRLF, so two items give exactly two lines with no blank line between
// them.
TEST(XmlDocumentWriting, TwoItemsMakeExactlyTwoLines) {
    Doc doc;
    ASSERT_TRUE(doc.AppendElement(u"Item", u"1"));
    ASSERT_TRUE(doc.SetAttribute(u"Name", u"a"));
    ASSERT_TRUE(doc.AppendElement(u"Item", u"2"));
    ASSERT_TRUE(doc.SetAttribute(u"Name", u"b"));
    EXPECT_EQ(doc.Text(), u"<Item Name=\"a\">1</Item>\r\n<Item Name=\"b\">2</Item>\r\n");
}

struct AppendCase {
    const char16_t* text;
    const char16_t* enter;  // path of the parent to enter, or null for the top level
    const char16_t* after;  // child to stand on first, or null for none
    const char16_t* expected;
};

// The new element goes right before the start tag of the sibling that follows the child stood on.
// Otherwise it goes at the end of the parent's content. It is always followed by CRLF. An
// empty-element parent is split into a start and an end tag. The "<r></r>" and "<r/>" rows show a
// CRLF also written after the parent's start tag.
const AppendCase kAppendCases[] = {
    {u"<r>\r\n <a>1</a>\r\n <b/>\r\n</r>", u"/r", nullptr, u"<r>\r\n <a>1</a>\r\n <b/>\r\n<n>t</n>\r\n</r>"},
    {u"<r>\r\n <a>1</a>\r\n <b/>\r\n</r>", u"/r", u"a", u"<r>\r\n <a>1</a>\r\n <n>t</n>\r\n<b/>\r\n</r>"},
    {u"<r><a/> <b/></r>", u"/r", u"a", u"<r><a/> <n>t</n>\r\n<b/></r>"},
    {u"<r></r>", u"/r", nullptr, u"<r>\r\n<n>t</n>\r\n</r>"},
    {u"<r/>", u"/r", nullptr, u"<r>\r\n<n>t</n>\r\n</r>"},
    {u"<r a='1' />", u"/r", nullptr, u"<r a='1' >\r\n<n>t</n>\r\n</r>"},
    {u"<r //>", u"/r", nullptr, u"<r / >\r\n<n>t</n>\r\n</r>"},
    {u"<r><s><x/></s><y/></r>", u"/r/s", nullptr, u"<r><s><x/><n>t</n>\r\n</s><y/></r>"},
    {u"<r/>", nullptr, u"r", u"<r/><n>t</n>\r\n"},
    {u"<r/>\r\n", nullptr, nullptr, u"<r/>\r\n<n>t</n>\r\n"},
};

// The cursor is set up as a caller would: find the parent, optionally mark a child, enter. The
// appended element becomes current with its name and text, and the parent stays the same.
TEST(XmlDocumentWriting, AppendsWhereTheCursorStands) {
    for (const AppendCase& c : kAppendCases) {
        SCOPED_TRACE(Utf8(c.text));
        Doc doc(c.text);
        if (c.enter) {
            ASSERT_TRUE(doc.FindElement(c.enter));
            if (c.after) {
                ASSERT_TRUE(doc.FindChildElement(c.after));
            }
            ASSERT_TRUE(doc.EnterElement());
        } else if (c.after) {
            ASSERT_TRUE(doc.FindElement(c.after));
        }
        const int parent = doc.ParentElement();
        ASSERT_TRUE(doc.AppendElement(u"n", u"t"));
        EXPECT_EQ(doc.Text(), VXString(c.expected));
        EXPECT_EQ(doc.GetElementName(), u"n");
        EXPECT_EQ(doc.GetElementText(), u"t");
        EXPECT_EQ(doc.ParentElement(), parent);
        ExpectIndexMatchesFreshParse(doc);
        // Inside the root the document stays well formed; at the top level the new element is a
        // sibling of the root.
        EXPECT_EQ(Doc(doc.Text()).IsWellFormed(), c.enter != nullptr);
        EXPECT_EQ(doc.IsWellFormed(), c.enter != nullptr);
    }
}

// Each name is refused: empty, containing a space, quote, '>', '/', '=', '[' or '&', or starting
// with a digit or '-'. Appending inside the unended a is refused as well. Nothing is written, and
// kOptionTextChanged stays clear.
TEST(XmlDocumentWriting, AppendRefusesBadNamesAndUnendedParents) {
    Doc doc(u"<r><a></r>");
    const VXString before = doc.Text();
    for (const char16_t* name : {u"", u"a b", u"1a", u"a/b", u"a\"", u"a>", u"-x", u"a=b", u"a[1]", u"a&b"}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_FALSE(doc.AppendElement(name, u"x"));
    }
    ASSERT_TRUE(doc.FindElement(u"/r/a"));
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.AppendElement(u"n", u"x"));  // a was never ended: it has no content to add to
    EXPECT_EQ(doc.Text(), before);
    EXPECT_EQ(doc.Options() & Doc::kOptionTextChanged, 0u);
}

struct AttributeWriteCase {
    const char16_t* name;
    const char16_t* value;
    const char16_t* expected;
};

// Each step rewrites the text in place. An existing value, quoted or not, is replaced in double
// quotes, and "C" finds c without case. The valueless d gains a value, and a new attribute goes
// before "/>", with its value escaped. After every step the index must match a fresh parse, and
// f's text must be found in both the edited and the reread document.
TEST(XmlDocumentWriting, SetsAttributesInPlace) {
    Doc doc(u"<r><e a='1' b=\"2\" c=3 d/><f>t</f></r>");
    const AttributeWriteCase steps[] = {
        {u"a", u"x", u"<r><e a=\"x\" b=\"2\" c=3 d/><f>t</f></r>"},
        {u"C", u"y", u"<r><e a=\"x\" b=\"2\" c=\"y\" d/><f>t</f></r>"},
        {u"d", u"z", u"<r><e a=\"x\" b=\"2\" c=\"y\" d=\"z\"/><f>t</f></r>"},
        {u"e", u"<'&\">", u"<r><e a=\"x\" b=\"2\" c=\"y\" d=\"z\" e=\"&lt;&apos;&amp;&quot;&gt;\"/><f>t</f></r>"},
        {u"b", u"", u"<r><e a=\"x\" b=\"\" c=\"y\" d=\"z\" e=\"&lt;&apos;&amp;&quot;&gt;\"/><f>t</f></r>"},
    };
    ASSERT_TRUE(doc.FindElement(u"/r/e"));
    for (const AttributeWriteCase& s : steps) {
        SCOPED_TRACE(Utf8(s.name));
        ASSERT_TRUE(doc.SetAttribute(s.name, s.value));
        EXPECT_EQ(doc.Text(), VXString(s.expected));
        EXPECT_EQ(doc.GetAttribute(s.name), VXString(s.value));
        ExpectIndexMatchesFreshParse(doc);
        EXPECT_EQ(doc.GetChildText(u"x"), u"");
        Doc reread(doc.Text());
        EXPECT_EQ(reread.GetTextAtPath(u"/r/f"), u"t");
    }
    EXPECT_EQ(doc.GetTextAtPath(u"/r/f"), u"t");
}

// Lengthening b's start tag moves every later record and lengthens a and r, which hold it;
// emptying x then shortens them again. The fresh-parse comparison and the lookup of c check those
// shifts. The same holds for an attribute on the root and on an element appended just before.
TEST(XmlDocumentWriting, SetAttributeShiftsLaterElementsAndLengthensAncestors) {
    Doc doc(u"<r>\r\n<a><b x='1'>in</b></a>\r\n<c>t</c>\r\n</r>");
    ASSERT_TRUE(doc.FindElement(u"/r/a/b"));
    ASSERT_TRUE(doc.SetAttribute(u"y", u"a longer value"));
    ASSERT_TRUE(doc.SetAttribute(u"x", u""));
    EXPECT_EQ(doc.GetElementText(), u"in");
    ExpectIndexMatchesFreshParse(doc);
    EXPECT_EQ(doc.GetTextAtPath(u"/r/c"), u"t");
    ASSERT_TRUE(doc.FindElement(u"/r/a/b"));
    EXPECT_EQ(doc.GetAttribute(u"y"), u"a longer value");
    // Also on the root and on an element added before.
    ASSERT_TRUE(doc.FindElement(u"/r"));
    ASSERT_TRUE(doc.SetAttribute(u"version", u"2"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AppendElement(u"d", u""));
    ASSERT_TRUE(doc.SetAttribute(u"k", u"v"));
    ExpectIndexMatchesFreshParse(doc);
    EXPECT_TRUE(Doc(doc.Text()).IsWellFormed());
    EXPECT_EQ(Doc(doc.Text()).GetTextAtPath(u"/r/c"), u"t");
}

// With no current element, or with a name that is empty or contains a space, SetAttribute fails
// and the text stays "<r/>".
TEST(XmlDocumentWriting, SetAttributeNeedsACurrentElementAndAPlainName) {
    Doc doc(u"<r/>");
    EXPECT_FALSE(doc.SetAttribute(u"a", u"1"));
    ASSERT_TRUE(doc.FindElement());
    EXPECT_FALSE(doc.SetAttribute(u"a b", u"1"));
    EXPECT_FALSE(doc.SetAttribute(u"", u"1"));
    EXPECT_EQ(doc.Text(), u"<r/>");
}

// Written text uses the text escape: \x01 becomes a reference, \x02 becomes '?' and tab stays.
// Reading back therefore gives \x01 and '?'.
TEST(XmlDocumentWriting, ControlCharactersInWrittenText) {
    Doc doc;
    ASSERT_TRUE(doc.AppendElement(u"i", u"a\x01" u"b\x02" u"c\td"));
    EXPECT_EQ(doc.Text(), u"<i>a&#x1;b?c\td</i>\r\n");
    EXPECT_EQ(doc.GetElementText(), u"a\x01" u"b?c\td");
}

// ---------------------------------------------------------------------------------------------------
// Files.

class XmlDocumentFiles : public ::testing::Test {
protected:
    // Removes any folder left by an earlier run with the same process id, so each test starts with
    // an empty folder.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("vx-xml-test-" + std::to_string(VX_TEST_PID));
        std::filesystem::remove_all(folder_);
        ASSERT_TRUE(std::filesystem::create_directories(folder_));
    }
    // Errors are ignored, so cleanup cannot fail a test.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    VXString PathOf(const char* name) const { return VXString((folder_ / name).u16string()); }
    // Lists the file names, which tests compare with the expected names to show no temporary files
    // were left.
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        return names;
    }
    // Reads through the library's whole-file reader, and the read itself must succeed.
    static std::string Read(const VXString& path) {
        std::string bytes;
        EXPECT_TRUE(VXReadWholeFile(path, bytes));
        return bytes;
    }

    std::filesystem::path folder_;
};

struct RoundTripCase {
    int encoding;
    const char16_t* text;
    std::string_view leadingBytes;  // what the file must begin with
    int loadHint;                   // how to read the file back
};

using namespace std::string_view_literals;
// The expected leading bytes include the k attribute, because each test adds it before saving. The
// UTF-16 file starts with FF FE and little-endian units. A U+FEFF already at the start of the text
// appears once in the file, not twice.
const RoundTripCase kRoundTrips[] = {
    {2, u"<r a=\"\u00E9\u20AC\U0001F600\">\u4E2D\u6587 \U0001F600</r>",
     "<r a=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv, 2},
    {2, u"\uFEFF<r>bom</r>", "\xEF\xBB\xBF<r"sv, 2},
    {3, u"<r a=\"\u00E9\u20AC\U0001F600\">\u4E2D\u6587</r>", "\xFF\xFE<\0r\0 \0a\0=\0\"\0\xE9\0\xAC\x20\x3D\xD8"sv, 2},
    {3, u"\uFEFF<r/>", "\xFF\xFE<\0r\0 \0"sv, 2},
    {1, u"<r a=\"\u00E9\">caf\u00E9 \u20AC</r>", "<r a=\"\xE9\" k=\"\xFC" "ber\">caf\xE9 \x80"sv, 1},
};

// Save clears kOptionTextChanged. Files with load hint 2 are read with Load, the others with
// LoadFromBytes and the given hint. Either way, the added attribute must come back.
TEST_F(XmlDocumentFiles, SaveAndLoadRoundTripInEachEncoding) {
    for (const RoundTripCase& c : kRoundTrips) {
        SCOPED_TRACE(c.encoding);
        SCOPED_TRACE(Utf8(c.text));
        const VXString path = PathOf("round.xml");
        Doc written(c.text);
        ASSERT_TRUE(written.FindElement(u"/r"));
        ASSERT_TRUE(written.SetAttribute(u"k", u"\u00FCber"));
        ASSERT_TRUE(written.Save(path, c.encoding));
        EXPECT_EQ(written.Options() & Doc::kOptionTextChanged, 0u);
        const std::string bytes = Read(path);
        EXPECT_EQ(bytes.substr(0, c.leadingBytes.size()), c.leadingBytes);

        Doc read;
        if (c.loadHint == 2) {
            EXPECT_TRUE(read.Load(path));
        } else {
            EXPECT_TRUE(read.LoadFromBytes(bytes.data(), bytes.size(), c.loadHint));
        }
        // UTF-16 readers drop the byte-order mark that Save added; everything else is kept.
        VXString expected = written.Text();
        if (c.encoding == 3 && expected.StartsWith(u"\uFEFF")) expected = expected.Mid(1);
        EXPECT_EQ(read.Text(), expected);
        EXPECT_TRUE(read.FindElement(u"/r"));
        EXPECT_EQ(read.GetAttribute(u"k"), u"\u00FCber");
    }
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"round.xml"});  // no temporary files left
}

// Load keeps a UTF-8 mark as U+FEFF at the start of the text, and the root is still found after
// it.
TEST_F(XmlDocumentFiles, ByteOrderMarkStaysBeforeTheRoot) {
    const VXString path = PathOf("bom.xml");
    ASSERT_TRUE(VXWriteWholeFile(path, "\xEF\xBB\xBF<VXIC version=\"1\"/>"));
    Doc doc;
    EXPECT_TRUE(doc.Load(path));
    ASSERT_GE(doc.Text().Length(), 1);
    EXPECT_EQ(doc.Text()[0], 0xFEFF);
    EXPECT_TRUE(doc.FindElement(u"/VXIC"));
}

// Load returns false for ill-formed text yet still indexes it, with the same error and three
// records as parsing the text directly.
TEST_F(XmlDocumentFiles, LoadReportsWellFormedness) {
    const VXString path = PathOf("bad.xml");
    ASSERT_TRUE(VXWriteWholeFile(path, "<a><b></a>"));
    Doc doc;
    EXPECT_FALSE(doc.Load(path));
    EXPECT_EQ(doc.ErrorText(), u"End tag 'a' at offset 7 does not match start tag 'b' at offset 3");
    EXPECT_EQ(doc.ElementCount(), 3);
}

// When Load cannot open the file, the old text and cursor stay in place.
TEST_F(XmlDocumentFiles, FailedLoadLeavesTheDocumentUnchanged) {
    Doc doc(u"<kept>1</kept>");
    ASSERT_TRUE(doc.FindElement(u"/kept"));
    EXPECT_FALSE(doc.Load(PathOf("missing.xml")));
    EXPECT_FALSE(doc.Load(VXString((folder_ / "no folder" / "x.xml").u16string())));
    EXPECT_EQ(doc.Text(), u"<kept>1</kept>");
    EXPECT_EQ(doc.GetElementText(), u"1");
}

// Saving over a 100000-byte file leaves only the new bytes. Saves into a missing folder, or with
// encoding 4 or 0, fail. They leave the file as it was and leave no other file behind.
TEST_F(XmlDocumentFiles, SaveReplacesWholeFilesAndFailsCleanly) {
    const VXString path = PathOf("target.xml");
    ASSERT_TRUE(VXWriteWholeFile(path, std::string(100000, 'x')));
    Doc doc(u"<short/>");
    ASSERT_TRUE(doc.Save(path));
    EXPECT_EQ(Read(path), "<short/>");
    EXPECT_FALSE(doc.Save(VXString((folder_ / "no folder" / "x.xml").u16string())));
    EXPECT_FALSE(doc.Save(path, 4));
    EXPECT_FALSE(doc.Save(path, 0));
    EXPECT_EQ(Read(path), "<short/>");
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"target.xml"});
}

// ---------------------------------------------------------------------------------------------------
// Hostile input: indexed as far as it goes, in linear time, without recursion.

VXString Repeat(std::u16string_view piece, int count) {
    // Builds in a reserved std::u16string, then converts once.
    std::u16string s;
    s.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) s += piece;
    return VXString(s);
}

// Nesting depth for the tests below. Each "<a>" is 3 units, so offsets in their messages lie near
// 300000.
constexpr int kDeep = 100000;

TEST(XmlDocumentHostile, DeepNestingClosed) {
    Doc doc(Repeat(u"<a>", kDeep) + u"x" + Repeat(u"</a>", kDeep));
    EXPECT_TRUE(doc.IsWellFormed());
    EXPECT_EQ(doc.ElementCount(), kDeep + 1);
    EXPECT_EQ(doc.GetElement(kDeep)->level, kDeep - 1);
    EXPECT_EQ(doc.GetTextAtPath((u"/*" + Repeat(u"/a", kDeep - 1)).View()), u"x");
    EXPECT_EQ(doc.GetTextAtPath((u"/*" + Repeat(u"/a", kDeep)).View()), u"");
}

// No a is ever closed, so each is closed as not ended at the end of the text and placed at the top
// level. FindElement("a") then walks all kDeep siblings there.
TEST(XmlDocumentHostile, DeepNestingNeverClosed) {
    Doc doc(Repeat(u"<a>", kDeep));
    EXPECT_FALSE(doc.IsWellFormed());
    EXPECT_EQ(doc.ElementCount(), kDeep + 1);
    // Everything was closed as not ended and moved up to the top level.
    EXPECT_EQ(doc.ErrorText(), u"Root element has sibling");
    ExpectLinksConsistent(doc);
    int count = 0;
    while (doc.FindElement(u"a")) ++count;
    EXPECT_EQ(count, kDeep);
}

struct HostileCase {
    const char* what;
    VXString text;
    const char16_t* error;
};

// Start tags are reported at their '<' and mismatched end tags at their '/'. Stray: 100000 "<a>"
// take 300000 units, where the first "</b>" starts. Interleaved: 50000 "<x><y>" take 300000 units;
// the last "<y>" starts at 299997, and the '/' of the first "</x>" is at 300001. Closing the root:
// 300003 units precede "</r>", so its '/' is at 300004 and the last "<a>" starts at 300000. Stray
// then closing: the first "</b>" follows "<r><a>", at 6.
TEST(XmlDocumentHostile, MismatchedEndTagsInDepth) {
    const HostileCase cases[] = {
        // Every end tag matches nothing open.
        {"stray end tags", Repeat(u"<a>", kDeep) + Repeat(u"</b>", kDeep) + Repeat(u"</a>", kDeep),
         u"No start tag for end tag 'b' at offset 300000"},
        // Every end tag closes an element below the innermost.
        {"interleaved", Repeat(u"<x><y>", kDeep / 2) + Repeat(u"</x>", kDeep / 2),
         u"End tag 'x' at offset 300001 does not match start tag 'y' at offset 299997"},
        // One end tag at the bottom closes everything.
        {"closing the root", u"<r>" + Repeat(u"<a>", kDeep) + u"</r>",
         u"End tag 'r' at offset 300004 does not match start tag 'a' at offset 300000"},
        {"stray then closing", u"<r>" + Repeat(u"<a></b>", kDeep) + u"</r>",
         u"No start tag for end tag 'b' at offset 6"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc(c.text);
        EXPECT_FALSE(doc.IsWellFormed());
        EXPECT_EQ(doc.ErrorText(), VXString(c.error));
        ExpectLinksConsistent(doc);
    }
}

// A value of 10485760 units is read back whole, and the attribute scan still reaches b after it
// and decodes its entity.
TEST(XmlDocumentHostile, HugeAttribute) {
    constexpr int kSize = 10 * 1024 * 1024;
    const VXString value(kSize, u'v');
    Doc doc(u"<r a='" + value + u"' b='&lt;'>t</r>");
    EXPECT_TRUE(doc.IsWellFormed());
    ASSERT_TRUE(doc.FindElement(u"/r[@b]"));
    EXPECT_EQ(doc.GetAttribute(u"a").Length(), kSize);
    EXPECT_EQ(doc.GetAttribute(u"b"), u"<");
    EXPECT_EQ(doc.GetElementText(), u"t");
    // The same value without its closing quote: the tag runs to the end.
    Doc open(u"<r><e a='" + value);
    EXPECT_EQ(open.ErrorText(), u"Element tag at offset 3 unterminated");
}

// NUL units are ordinary characters: the element name "a\0b" matches its end tag, and NULs stay in
// text and values. Lone surrogates likewise serve as a name and as text. A NUL right after '<'
// cannot start a name, so "<\0a/>" has no root element.
TEST(XmlDocumentHostile, NulCharactersAndLoneSurrogates) {
    const char16_t withNul[] = u"<a\0b x='1\0'>t\0u</a\0b>\0";
    Doc nul(VXString(withNul, static_cast<int>(std::size(withNul)) - 1));
    EXPECT_TRUE(nul.IsWellFormed());
    ASSERT_TRUE(nul.FindElement());
    EXPECT_EQ(nul.GetElementText(), VXString(u"t\0u", 3));
    EXPECT_EQ(nul.GetAttribute(u"x"), VXString(u"1\0", 2));

    const char16_t surrogates[] = {u'<', 0xD800, u'>', 0xDC00, u'<', u'/', 0xD800, u'>', 0};
    Doc lone(surrogates);
    EXPECT_TRUE(lone.IsWellFormed());
    EXPECT_EQ(lone.GetTextAtPath(u"/*"), VXString(std::u16string_view(surrogates + 3, 1)));

    Doc badStart(VXString(u"<\0a/>", 5));
    EXPECT_EQ(badStart.ErrorText(), u"No root element");
}

// Every prefix of the text, from empty to full, is parsed. Only the full text is well formed and
// free of errors. Every prefix must keep consistent links, and the path and attribute reads run on
// each one.
TEST(XmlDocumentHostile, EveryTruncationOfADocument) {
    const VXString full(
        u"<?xml version='1.0'?><!DOCTYPE p [<!ENTITY e 'x'>]><PVPF a=\"1\" b='>'><Package><!-- c -->"
        u"<Name>N &amp; &#x1F600;</Name><![CDATA[<x>]]><Empty/></Package></PVPF>");
    for (int length = 0; length <= full.Length(); ++length) {
        Doc doc(full.Left(length));
        SCOPED_TRACE(doc.Text().ToUtf8());
        EXPECT_EQ(doc.IsWellFormed(), length == full.Length());
        EXPECT_EQ(doc.ErrorText().IsEmpty(), length == full.Length());
        ExpectLinksConsistent(doc);
        doc.GetTextAtPath(u"/*/Package/Name");
        doc.GetAttribute(u"a");
    }
}

}  // namespace
