#include "foundation/VXXMLDocument.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "foundation/VXChar.h"
#include "foundation/VXTextEncoding.h"
#include "foundation/VXVectorPaths.h"
#include "foundation/VXWholeFile.h"

#if VX_SSE2_TWINS
#include <emmintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Character classes. Only ASCII characters end names or delimit anything, so a 128-entry table
// answers every question; characters from 0x80 upward belong to no class.

enum : uint8_t {
    kSpace = 1,           // " \t\n\r"
    kTagNameEnd = 2,      // ends a tag name while scanning: " \t\n\r/>"
    kElementNameEnd = 4,  // ends an element's name for lookups: " \t\n\r<>=\\/?!"
    kAttrNameEnd = 8,     // ends an attribute name: "= \t\n\r>/?"
    kPathNameEnd = 16,    // ends a name in a path: " =/[]"
    kNotInName = 32,      // may not appear in a name we write: quotes, "&", "[", "]"
};

struct ClassTable {
    uint8_t bits[128] = {};
    constexpr ClassTable() {
        for (char c : {' ', '\t', '\n', '\r'}) bits[static_cast<int>(c)] |= kSpace;
        for (char c : {' ', '\t', '\n', '\r', '/', '>'}) bits[static_cast<int>(c)] |= kTagNameEnd;
        for (char c : {' ', '\t', '\n', '\r', '<', '>', '=', '\\', '/', '?', '!'})
            bits[static_cast<int>(c)] |= kElementNameEnd;
        for (char c : {'=', ' ', '\t', '\n', '\r', '>', '/', '?'}) bits[static_cast<int>(c)] |= kAttrNameEnd;
        for (char c : {' ', '=', '/', '[', ']'}) bits[static_cast<int>(c)] |= kPathNameEnd;
        for (char c : {'"', '\'', '&', '[', ']'}) bits[static_cast<int>(c)] |= kNotInName;
        for (int c = 0; c < 0x20; ++c) bits[c] |= kNotInName;
    }
};
constexpr ClassTable kClasses;

inline bool Is(char16_t c, uint8_t cls) { return c < 128 && (kClasses.bits[c] & cls) != 0; }
inline bool IsSpace(char16_t c) { return Is(c, kSpace); }
// A letter A to Z, "_", ":" or anything from "a" (0x61) upward, which takes in every non-ASCII
// character: what may follow "<" to open a start tag.
inline bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= u'a'; }

inline bool SameNameChar(char16_t a, char16_t b) { return a == b || VXFoldCase(a) == VXFoldCase(b); }

// A name the writing operations accept: it must read back as the same element or attribute name.
bool IsPlainName(std::u16string_view name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (char16_t c : name) {
        if (Is(c, kElementNameEnd | kAttrNameEnd | kPathNameEnd | kNotInName)) return false;
    }
    return true;
}

// Position of the first "<" in [pos, end), or end.
inline int FindLessThanPortable(const char16_t* t, int pos, int end) {
    while (pos < end && t[pos] != u'<') ++pos;
    return pos;
}

#if VX_SSE2_TWINS
VX_TARGET_SSE2 int FindLessThanSse2(const char16_t* t, int pos, int end) {
    const __m128i lt = _mm_set1_epi16(u'<');
    while (pos + 8 <= end) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, lt));
        if (mask != 0) return pos + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
        pos += 8;
    }
    return FindLessThanPortable(t, pos, end);
}
#endif

inline int FindLessThan(const char16_t* t, int pos, int end) {
#if VX_SSE2_TWINS
    if (VXVectorPathsEnabled()) return FindLessThanSse2(t, pos, end);
#endif
    return FindLessThanPortable(t, pos, end);
}

// Position of |c| in [pos, end), or end.
inline int FindChar(const char16_t* t, int pos, int end, char16_t c) {
    while (pos < end && t[pos] != c) ++pos;
    return pos;
}

// Position just after the first occurrence of |delimiter| (2 or 3 characters) that starts at or
// after |from| and ends before |end|; -1 if there is none.
int FindAfter(const char16_t* t, int from, int end, std::u16string_view delimiter) {
    const int last = static_cast<int>(delimiter.size()) - 1;
    const char16_t tail = delimiter[last];
    for (int i = FindChar(t, from + last, end, tail); i < end; i = FindChar(t, i + 1, end, tail)) {
        if (std::u16string_view(t + i - last, last) == delimiter.substr(0, last)) return i + 1;
    }
    return -1;
}

// Skips a quoted run that starts at the quote t[p]: the position after the closing quote, or -1.
inline int SkipQuoted(const char16_t* t, int p, int end) {
    int close = FindChar(t, p + 1, end, t[p]);
    return close < end ? close + 1 : -1;
}

// ---------------------------------------------------------------------------------------------
// The scanner: one node at a time.

enum NodeKind : int {
    kNodeEndTag = 0,
    kNodeStartTag = 1,
    kNodeText = 2,
    kNodeWhiteSpace = 4,
    kNodeCData = 8,
    kNodeProcessingInstruction = 16,
    kNodeComment = 32,
    kNodeDocumentType = 64,
    kNodeError = -1,
    kNodeEnd = -2,
};

struct Node {
    int kind = kNodeEnd;
    int start = 0;
    int length = 0;
    int nameStart = 0;  // start and end tags
    int nameLength = 0;
    bool emptyElement = false;
    // Error nodes: "Incorrect <word> at offset <offset>" or "<word> at offset <offset> unterminated".
    const char16_t* errorWord = nullptr;
    int errorOffset = 0;
    bool unterminated = false;
};

void SetUnterminated(Node& node, int end, const char16_t* word) {
    node.kind = kNodeError;
    node.length = end - node.start;
    node.errorWord = word;
    node.errorOffset = node.start;
    node.unterminated = true;
}

// A malformed construct: skipped from |from| to just after its ">" or to just before the next "<",
// whichever comes first, so one bad "<" never swallows the rest of the document.
void SetIncorrect(Node& node, const char16_t* t, int from, int end, const char16_t* word, int offset) {
    node.kind = kNodeError;
    node.errorWord = word;
    node.errorOffset = offset;
    int p = from;
    while (p < end && t[p] != u'>' && t[p] != u'<') ++p;
    if (p < end && t[p] == u'>') ++p;
    node.length = p - node.start;
}

// A document type: "<!D" up to the ">" that closes no nested declaration. Nested declarations
// ("<!ELEMENT", "<!ATTLIST", "<!ENTITY", "<!NOTATION"), comments and processing instructions inside
// it are skipped to their own ends, and quoted literals are skipped whole, so a ">" in a system
// identifier or an entity value ends nothing.
void ScanDocumentType(const char16_t* t, int end, Node& node) {
    int p = node.start + 3;
    while (p < end) {
        const char16_t c = t[p];
        if (c == u'"' || c == u'\'') {
            p = SkipQuoted(t, p, end);
            if (p < 0) break;
            continue;
        }
        if (c == u'>') {
            node.kind = kNodeDocumentType;
            node.length = p + 1 - node.start;
            return;
        }
        if (c != u'<') {
            ++p;
            continue;
        }
        if (p + 2 >= end) break;
        if (t[p + 1] == u'?') {
            p = FindAfter(t, p + 2, end, u"?>");
            if (p < 0) break;
            continue;
        }
        if (t[p + 1] == u'!') {
            const char16_t kind = t[p + 2];
            if (kind == u'-') {
                if (p + 3 >= end) break;
                if (t[p + 3] != u'-') return SetIncorrect(node, t, p + 1, end, u"comment tag", p);
                p = FindAfter(t, p + 4, end, u"-->");
                if (p < 0) break;
                continue;
            }
            if (kind == u'E' || kind == u'A' || kind == u'N') {
                int q = p + 3;
                while (q < end && t[q] != u'>') {
                    q = (t[q] == u'"' || t[q] == u'\'') ? SkipQuoted(t, q, end) : q + 1;
                    if (q < 0) q = end;
                }
                if (q >= end) break;
                p = q + 1;
                continue;
            }
        }
        // "<![", "<!D" or anything else that cannot stand inside a document type.
        return SetIncorrect(node, t, p + 1, end, u"! tag", p);
    }
    SetUnterminated(node, end, u"Doctype");
}

// Scans the node that starts at |pos|, looking no further than |end|.
void ScanNode(const char16_t* t, int end, int pos, Node& node) {
    node = Node();
    node.start = pos;
    if (pos >= end) return;  // end of document
    if (t[pos] != u'<') {
        int p = pos;
        while (p < end && IsSpace(t[p])) ++p;
        if (p < end && t[p] != u'<') {
            node.kind = kNodeText;
            p = FindLessThan(t, p, end);
        } else {
            node.kind = kNodeWhiteSpace;
        }
        node.length = p - pos;
        return;
    }
    if (pos + 1 >= end) return SetUnterminated(node, end, u"tag");
    const char16_t c = t[pos + 1];
    if (IsNameStart(c)) {
        int p = pos + 1;
        while (p < end && !Is(t[p], kTagNameEnd)) ++p;
        node.nameStart = pos + 1;
        node.nameLength = p - (pos + 1);
        // To the ">" outside quotes: a ">" in an attribute value ends nothing.
        for (;;) {
            if (p >= end) return SetUnterminated(node, end, u"Element tag");
            const char16_t ch = t[p];
            if (ch == u'>') break;
            if (ch == u'"' || ch == u'\'') {
                p = SkipQuoted(t, p, end);
                if (p < 0) return SetUnterminated(node, end, u"Element tag");
                continue;
            }
            ++p;
        }
        node.kind = kNodeStartTag;
        node.length = p + 1 - pos;
        node.emptyElement = t[p - 1] == u'/';
        return;
    }
    switch (c) {
    case u'/': {
        int p = pos + 2;
        while (p < end && !Is(t[p], kTagNameEnd)) ++p;
        node.nameStart = pos + 2;
        node.nameLength = p - (pos + 2);
        p = FindChar(t, p, end, u'>');
        if (p >= end) return SetUnterminated(node, end, u"Element end tag");
        node.kind = kNodeEndTag;
        node.length = p + 1 - pos;
        return;
    }
    case u'?': {
        int p = FindAfter(t, pos + 2, end, u"?>");
        if (p < 0) return SetUnterminated(node, end, u"Processing instruction");
        node.kind = kNodeProcessingInstruction;
        node.length = p - pos;
        return;
    }
    case u'!': {
        if (pos + 2 >= end) return SetUnterminated(node, end, u"tag");
        const char16_t kind = t[pos + 2];
        if (kind == u'-') {
            if (pos + 3 >= end) return SetUnterminated(node, end, u"Comment");
            if (t[pos + 3] != u'-') return SetIncorrect(node, t, pos + 1, end, u"comment tag", pos);
            int p = FindAfter(t, pos + 4, end, u"-->");
            if (p < 0) return SetUnterminated(node, end, u"Comment");
            node.kind = kNodeComment;
            node.length = p - pos;
            return;
        }
        if (kind == u'[') {
            if (pos + 3 >= end) return SetUnterminated(node, end, u"CDATA Section");
            if (t[pos + 3] != u'C') return SetIncorrect(node, t, pos + 1, end, u"tag", pos);
            int p = FindAfter(t, pos + 4, end, u"]]>");
            if (p < 0) return SetUnterminated(node, end, u"CDATA Section");
            node.kind = kNodeCData;
            node.length = p - pos;
            return;
        }
        if (kind == u'D') return ScanDocumentType(t, end, node);
        return SetIncorrect(node, t, pos + 1, end, u"! tag", pos);
    }
    default:
        return SetIncorrect(node, t, pos + 1, end, u"tag name character", pos);
    }
}

// The characters of a CDATA section between "<![CDATA[" and "]]>".
std::u16string_view CDataContent(const char16_t* t, const Node& node) {
    static constexpr std::u16string_view kOpen = u"<![CDATA[";
    const int end = node.start + node.length - 3;
    int begin = node.start + 4;  // after "<![C", for a section that does not spell out "CDATA["
    if (node.length >= static_cast<int>(kOpen.size()) + 3 && std::u16string_view(t + node.start, kOpen.size()) == kOpen)
        begin = node.start + static_cast<int>(kOpen.size());
    return begin < end ? std::u16string_view(t + begin, end - begin) : std::u16string_view();
}

// ---------------------------------------------------------------------------------------------
// Character references and entities.

inline int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Decodes the reference at s[i] == '&' into |out| (one or two characters). Returns the number of
// characters the reference takes in |s|, or 0 when it is not a reference (the "&" then stays text).
int DecodeReference(std::u16string_view s, size_t i, char16_t* out, int& written) {
    const size_t n = s.size();
    if (i + 1 < n && s[i + 1] == u'#') {
        // "&#" or "&#x", then at most 7 characters and ";".
        const bool hex = i + 2 < n && s[i + 2] == u'x';
        size_t digits = i + (hex ? 3 : 2);
        const size_t semicolon = s.find(u';', digits);
        if (semicolon == std::u16string_view::npos || semicolon > digits + 7) return 0;
        if (hex && semicolon - digits > 2 && s[digits] == u'0' && s[digits + 1] == u'x') digits += 2;
        if (digits == semicolon) return 0;
        // At most 7 digits: no overflow in 32 bits, in either base.
        uint32_t value = 0;
        for (size_t k = digits; k < semicolon; ++k) {
            const int d = hex ? HexDigit(s[k]) : (s[k] >= u'0' && s[k] <= u'9' ? s[k] - u'0' : -1);
            if (d < 0) return 0;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        // Only real characters: 0, surrogate halves and values beyond Unicode are not references
        // (keeping their low 16 bits would turn "&#65536;" into a NUL and "&#x1F600;" into U+F600).
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
        if (value < 0x10000) {
            out[0] = static_cast<char16_t>(value);
            written = 1;
        } else {
            value -= 0x10000;
            out[0] = static_cast<char16_t>(0xD800 + (value >> 10));
            out[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
            written = 2;
        }
        return static_cast<int>(semicolon + 1 - i);
    }
    struct Named {
        std::u16string_view name;
        char16_t value;
    };
    static constexpr Named kNamed[] = {
        {u"lt;", u'<'}, {u"amp;", u'&'}, {u"gt;", u'>'}, {u"apos;", u'\''}, {u"quot;", u'"'},
    };
    const std::u16string_view rest = s.substr(i + 1);
    for (const Named& entity : kNamed) {
        if (rest.substr(0, entity.name.size()) == entity.name) {
            out[0] = entity.value;
            written = 1;
            return static_cast<int>(entity.name.size()) + 1;
        }
    }
    return 0;
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Construction and parsing.

VXXMLDocument::VXXMLDocument() { Parse(); }

VXXMLDocument::VXXMLDocument(const VXString& text) : text_(text) { Parse(); }

VXXMLDocument::VXXMLDocument(const char16_t* text) : text_(text) { Parse(); }

VXXMLDocument::~VXXMLDocument() = default;

bool VXXMLDocument::SetText(const VXString& text) {
    text_ = text;
    errorText_.Empty();
    options_ &= ~kOptionTextChanged;
    Parse();
    return IsWellFormed();
}

int VXXMLDocument::NewRecord() {
    if (used_ == capacity_) {
        if (capacity_ < kSegmentSize) {
            // The first segment grows by half until it is full size; the later ones come whole.
            const int grown = std::min(kSegmentSize, std::max(used_ + used_ / 2, 16));
            std::unique_ptr<Element[]> first(new Element[grown]);
            std::copy(segments_[0].get(), segments_[0].get() + used_, first.get());
            segments_[0] = std::move(first);
            capacity_ = grown;
        } else {
            segments_.emplace_back(new Element[kSegmentSize]);
            capacity_ += kSegmentSize;
        }
    }
    return used_++;
}

void VXXMLDocument::LinkLastChild(int parent, int element) {
    Element& p = Rec(parent);
    Element& e = Rec(element);
    e.nextSibling = 0;
    if (p.firstChild == 0) {
        p.firstChild = element;
        e.flags |= kFlagFirstChild;
        e.previousSibling = element;
        return;
    }
    Element& first = Rec(p.firstChild);
    const int last = first.previousSibling;
    Rec(last).nextSibling = element;
    e.previousSibling = last;
    first.previousSibling = element;
}

void VXXMLDocument::RecordError(const VXString& message) {
    if (errorText_.IsEmpty()) errorText_ = message;
}

void VXXMLDocument::Parse() {
    const char16_t* t = text_.c_str();
    const int n = text_.Length();

    // The table is sized for a typical document (one element per 64 characters) but never starts
    // larger than one segment, so a huge text with few elements does not reserve memory for nothing.
    segments_.clear();
    capacity_ = std::min(kSegmentSize, n / 64 + 8);
    segments_.emplace_back(new Element[capacity_]);
    used_ = 1;
    parent_ = current_ = child_ = 0;
    Rec(0) = Element{0, n, 0, 0, -1, 0, 0, 0, 0, 0};

    std::vector<int> open;  // start tags waiting for their end tags, innermost last
    open.reserve(6);

    // Open elements by folded name, kept only once an end tag has failed to match the innermost open
    // element: from then on, an end tag that matches nothing is known at once instead of after a walk
    // through every open element (which hostile input could repeat until parsing took quadratic time).
    std::unordered_map<std::u16string, int> openNames;
    bool countingNames = false;
    auto foldedName = [t](int start, int length) {
        std::u16string key(t + start, static_cast<size_t>(length));
        for (char16_t& c : key) c = VXFoldCase(c);
        return key;
    };
    auto startTagNameLength = [t](const Element& e) {
        int p = e.start + 1;
        const int stop = e.start + e.startTagLength;
        while (p < stop && !Is(t[p], kTagNameEnd)) ++p;
        return p - (e.start + 1);
    };
    auto startTagName = [&](const Element& e) { return VXString(t + e.start + 1, startTagNameLength(e)); };
    auto countOpen = [&](int element, int change) {
        const Element& e = Rec(element);
        openNames[foldedName(e.start + 1, startTagNameLength(e))] += change;
    };
    // Does the end tag's name equal the name of the open element |element|?
    auto endTagMatches = [this, t](int element, const Node& endTag) {
        const Element& e = Rec(element);
        const int available = e.startTagLength - 1;  // after "<", the last being ">"
        if (endTag.nameLength >= available) return false;
        const char16_t* a = t + e.start + 1;
        const char16_t* b = t + endTag.nameStart;
        for (int i = 0; i < endTag.nameLength; ++i) {
            if (a[i] != b[i] && (Is(a[i], kTagNameEnd) || !SameNameChar(a[i], b[i]))) return false;
        }
        return Is(a[endTag.nameLength], kTagNameEnd);
    };
    auto markError = [&] {
        Rec(0).flags |= kFlagDocumentIllFormed;
        if (!open.empty()) Rec(open.back()).flags |= kFlagIllFormedContent;
    };

    // Closes open[keep..] as not ended, innermost first: each keeps only its start tag, and its
    // children follow it as siblings. Every element moved ends up under open[keep - 1] (or at the
    // top level), an element that stays open or the document, so none is ever moved twice and all
    // the closing in a parse costs time linear in the number of elements.
    auto closeNotEnded = [&](size_t keep, const Node* endTag) {
        const int newParent = keep > 0 ? open[keep - 1] : 0;
        for (size_t k = keep; k < open.size(); ++k) {
            for (int c = Rec(open[k]).firstChild; c != 0; c = Rec(c).nextSibling) Rec(c).parent = newParent;
        }
        for (size_t k = open.size(); k-- > keep;) {
            const int x = open[k];
            const int container = k > 0 ? open[k - 1] : 0;
            Element& e = Rec(x);
            e.length = e.startTagLength;
            e.endTagLength = 0;
            e.flags |= kFlagNotEnded;
            if (e.firstChild != 0) {
                const int firstMoved = e.firstChild;
                Element& moved = Rec(firstMoved);
                const int lastMoved = moved.previousSibling;
                e.nextSibling = firstMoved;
                moved.previousSibling = x;
                moved.flags &= ~kFlagFirstChild;
                e.firstChild = 0;
                Rec(Rec(container).firstChild).previousSibling = lastMoved;
            }
            if (container != 0) Rec(container).flags |= kFlagIllFormedContent;
            Rec(0).flags |= kFlagDocumentIllFormed;
            if (countingNames) countOpen(x, -1);
            if (errorText_.IsEmpty()) {
                const Element& closed = Rec(x);
                if (endTag) {
                    errorText_ = VXString::Formatted(
                        u"End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                        VXString(t + endTag->nameStart, endTag->nameLength), endTag->start + 1,
                        startTagName(closed), closed.start);
                } else {
                    errorText_ = VXString::Formatted(u"Element '%s' at offset %d not ended", startTagName(closed),
                                                     closed.start);
                }
            }
        }
        open.resize(keep);
    };
    auto closeNormally = [&](const Node& endTag) {
        const int x = open.back();
        Element& e = Rec(x);
        e.length = endTag.start + endTag.length - e.start;
        e.endTagLength = endTag.length;
        if (countingNames) countOpen(x, -1);
        open.pop_back();
    };

    Node node;
    int pos = 0;
    for (;;) {
        // Text and white space between tags is read later from the text itself.
        pos = FindLessThan(t, pos, n);
        if (pos >= n) break;
        ScanNode(t, n, pos, node);
        pos += node.length;
        switch (node.kind) {
        case kNodeStartTag: {
            const int x = NewRecord();
            const int parent = open.empty() ? 0 : open.back();
            Rec(x) = Element{node.start, node.length, node.length, 0, static_cast<int32_t>(open.size()), 0,
                             parent, 0, 0, 0};
            LinkLastChild(parent, x);
            if (!node.emptyElement) {
                open.push_back(x);
                if (countingNames) countOpen(x, +1);
            }
            break;
        }
        case kNodeEndTag: {
            if (!open.empty() && endTagMatches(open.back(), node)) {
                closeNormally(node);
                break;
            }
            if (!countingNames && !open.empty()) {
                countingNames = true;
                for (int x : open) countOpen(x, +1);
            }
            const auto found = openNames.find(foldedName(node.nameStart, node.nameLength));
            if (found == openNames.end() || found->second <= 0) {
                markError();
                if (errorText_.IsEmpty()) {
                    errorText_ = VXString::Formatted(u"No start tag for end tag '%s' at offset %d",
                                                     VXString(t + node.nameStart, node.nameLength), node.start);
                }
                break;
            }
            size_t k = open.size() - 1;
            while (k > 0 && !endTagMatches(open[k - 1], node)) --k;
            if (k == 0) break;  // cannot happen: the count said an open element has this name
            // open[k - 1] is the element the end tag closes; everything inside it is not ended.
            closeNotEnded(k, &node);
            closeNormally(node);
            break;
        }
        case kNodeError:
            markError();
            if (errorText_.IsEmpty()) {
                errorText_ = node.unterminated
                                 ? VXString::Formatted(u"%s at offset %d unterminated", node.errorWord, node.errorOffset)
                                 : VXString::Formatted(u"Incorrect %s at offset %d", node.errorWord, node.errorOffset);
            }
            break;
        default:  // comments, processing instructions, CDATA, document type
            break;
        }
    }
    if (!open.empty()) closeNotEnded(0, nullptr);

    Element& document = Rec(0);
    const char16_t* finalMessage = nullptr;
    if (n == 0) {
        finalMessage = u"Empty document";
    } else if (document.firstChild == 0) {
        finalMessage = u"No root element";
    } else if (Rec(document.firstChild).nextSibling != 0) {
        finalMessage = u"Root element has sibling";
    }
    if (finalMessage) {
        errorText_ = finalMessage;
        document.flags |= kFlagDocumentIllFormed;
    }
}

bool VXXMLDocument::IsWellFormed() const {
    if (used_ == 0) return false;
    const Element& document = Rec(0);
    return (document.flags & kFlagDocumentIllFormed) == 0 && document.firstChild != 0 &&
           Rec(document.firstChild).nextSibling == 0;
}

const VXXMLDocument::Element* VXXMLDocument::GetElement(int element) const {
    return element >= 0 && element < used_ ? &Rec(element) : nullptr;
}

// -------------------------------------------------------------------------------------------------
// Loading and saving.

bool VXXMLDocument::LoadFromBytes(const void* data, size_t size, int encodingHint) {
    if (size > static_cast<size_t>(INT_MAX / 2)) return false;  // more than a string can hold
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Read as UTF-8 without detection, so that a UTF-8 byte-order mark stays in the text; but bytes
    // that begin with a UTF-16 byte-order mark cannot be UTF-8 (FF and FE never occur in it), and
    // reading them so would only give garbage: they are the UTF-16 text Save writes.
    if (encodingHint == 2 && size >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        encodingHint = 3;
    }
    return SetText(VXTextFromBytes(bytes, size, encodingHint));
}

bool VXXMLDocument::Load(const VXString& path) {
    std::string bytes;
    if (!VXReadWholeFile(path, bytes)) return false;
    return LoadFromBytes(bytes.data(), bytes.size());
}

bool VXXMLDocument::SaveToBytes(int encoding, std::string& bytes) const {
    if (encoding != 1 && encoding != 2 && encoding != 3) return false;
    // UTF-16 goes out with its byte-order mark (unless the text already begins with one), the form
    // Windows tools expect and the one Load recognises.
    const bool mark = encoding == 3 && (text_.IsEmpty() || text_[0] != 0xFEFF);
    bytes = VXTextToBytes(text_.View(), encoding, mark);
    return true;
}

bool VXXMLDocument::Save(const VXString& path, int encoding) {
    std::string bytes;
    if (!SaveToBytes(encoding, bytes) || !VXWriteWholeFile(path, bytes)) return false;
    options_ &= ~kOptionTextChanged;
    return true;
}

// -------------------------------------------------------------------------------------------------
// Names, attributes and paths.

bool VXXMLDocument::ElementNameIs(int element, std::u16string_view name) const {
    const Element& e = Rec(element);
    const int available = e.startTagLength - 1;
    const int length = static_cast<int>(name.size());
    if (length == 0 || length >= available) return false;
    const char16_t* a = text_.c_str() + e.start + 1;
    for (int i = 0; i < length; ++i) {
        if (Is(a[i], kElementNameEnd) || !SameNameChar(a[i], name[i])) return false;
    }
    return Is(a[length], kElementNameEnd);
}

bool VXXMLDocument::FindAttribute(int element, std::u16string_view name, int& nameEnd, int& valueStart,
                                  int& valueEnd, int& tokenStart, int& tokenEnd, int& lastEnd) const {
    const char16_t* t = text_.c_str();
    const Element& e = Rec(element);
    // Attributes end before the ">" that closes the tag, or before the "/>" of an empty-element tag,
    // so that an unquoted value never takes in the "/" that makes the element empty.
    const int tagEnd = e.start + e.startTagLength;
    const int end = t[tagEnd - 2] == u'/' ? tagEnd - 2 : tagEnd - 1;
    int p = e.start + 1;
    while (p < end && !Is(t[p], kTagNameEnd)) ++p;
    lastEnd = p;
    for (;;) {
        while (p < end && IsSpace(t[p])) ++p;
        if (p >= end || t[p] == u'/' || t[p] == u'>' || t[p] == u'?') return false;
        const int ns = p;
        while (p < end && !Is(t[p], kAttrNameEnd)) ++p;
        const int ne = p;
        if (ne == ns) {  // a stray "="
            ++p;
            continue;
        }
        int vs = -1, ve = -1, ts = -1, te = -1;
        int q = ne;
        while (q < end && IsSpace(t[q])) ++q;
        if (q < end && t[q] == u'=') {
            ++q;
            while (q < end && IsSpace(t[q])) ++q;
            if (q < end && (t[q] == u'"' || t[q] == u'\'')) {
                ts = q;
                vs = q + 1;
                const int close = FindChar(t, vs, end, t[q]);
                if (close < end) {
                    ve = close;
                    te = close + 1;
                } else {  // unbalanced: up to the end of the tag
                    ve = te = end;
                }
            } else {
                ts = vs = q;
                while (q < end && !IsSpace(t[q])) ++q;
                ve = te = q;
            }
            p = te;
        }
        lastEnd = te >= 0 ? te : ne;
        if (static_cast<size_t>(ne - ns) == name.size()) {
            bool same = true;
            for (int i = 0; same && i < ne - ns; ++i) same = SameNameChar(t[ns + i], name[i]);
            if (same) {
                nameEnd = ne;
                valueStart = vs;
                valueEnd = ve;
                tokenStart = ts;
                tokenEnd = te;
                return true;
            }
        }
    }
}

bool VXXMLDocument::ElementHasAttribute(int element, std::u16string_view name) const {
    int nameEnd, valueStart, valueEnd, tokenStart, tokenEnd, lastEnd;
    return FindAttribute(element, name, nameEnd, valueStart, valueEnd, tokenStart, tokenEnd, lastEnd);
}

struct VXXMLDocument::PathSegment {
    std::u16string_view name;       // "*" matches any element
    int index = 0;                  // "[n]": the n-th match; 0 = the first
    std::u16string_view attribute;  // "[@attr]": the first match that has it
};

// Reads the segment at path[pos]; pos moves past it and its "/". False for a malformed segment.
bool VXXMLDocument::ReadSegment(std::u16string_view path, size_t& pos, PathSegment& segment, bool& last) {
    segment = PathSegment();
    const size_t start = pos;
    while (pos < path.size() && !Is(path[pos], kPathNameEnd)) ++pos;
    if (pos == start) return false;
    segment.name = path.substr(start, pos - start);
    if (pos < path.size() && path[pos] == u'[') {
        const size_t close = path.find(u']', pos);
        if (close == std::u16string_view::npos || close == pos + 1) return false;
        const std::u16string_view predicate = path.substr(pos + 1, close - pos - 1);
        if (predicate[0] == u'@') {
            if (predicate.size() < 2) return false;
            segment.attribute = predicate.substr(1);
        } else {
            int64_t value = 0;
            for (char16_t c : predicate) {
                if (c < u'0' || c > u'9') return false;
                value = std::min<int64_t>(value * 10 + (c - u'0'), INT_MAX);  // beyond any element count
            }
            if (value < 1) return false;
            segment.index = static_cast<int>(value);
        }
        pos = close + 1;
    }
    if (pos == path.size()) {
        last = true;
        return true;
    }
    if (path[pos] != u'/' || pos + 1 == path.size()) return false;
    ++pos;
    last = false;
    return true;
}

int VXXMLDocument::MatchSegment(int first, bool onlyFirst, const PathSegment& segment) const {
    const bool any = segment.name == u"*";
    int wanted = segment.index > 0 ? segment.index : 1;
    for (int e = first; e != 0; e = onlyFirst ? 0 : Rec(e).nextSibling) {
        if (!any && !ElementNameIs(e, segment.name)) continue;
        if (!segment.attribute.empty() && !ElementHasAttribute(e, segment.attribute)) continue;
        if (--wanted == 0) return e;
    }
    return 0;
}

int VXXMLDocument::Resolve(std::u16string_view path, int firstCandidate) const {
    size_t pos = 0;
    bool onlyFirst = false;
    if (!path.empty() && path[0] == u'/') {
        // Absolute: the first segment names the root element.
        pos = 1;
        firstCandidate = Rec(0).firstChild;
        onlyFirst = true;
    }
    PathSegment segment;
    bool last = false;
    int found = 0;
    while (!last) {
        if (!ReadSegment(path, pos, segment, last)) return 0;
        found = MatchSegment(firstCandidate, onlyFirst, segment);
        if (found == 0) return 0;
        firstCandidate = Rec(found).firstChild;
        onlyFirst = false;
    }
    return found;
}

// -------------------------------------------------------------------------------------------------
// Navigation.

bool VXXMLDocument::FindElement() { return FindElement(std::u16string_view()); }

bool VXXMLDocument::FindElement(std::u16string_view path) {
    const int first = current_ != 0 ? Rec(current_).nextSibling : Rec(parent_).firstChild;
    const int found = path.empty() ? first : Resolve(path, first);
    if (found == 0) return false;
    current_ = found;
    parent_ = Rec(found).parent;
    child_ = 0;
    return true;
}

bool VXXMLDocument::FindChildElement(std::u16string_view path, bool reset) {
    if (!path.empty() && path[0] == u'/') return false;
    if (reset) child_ = 0;
    if (current_ == 0 && !FindElement()) return false;
    const int first = child_ != 0 ? Rec(child_).nextSibling : Rec(current_).firstChild;
    const int found = path.empty() ? first : Resolve(path, first);
    if (found == 0) return false;
    child_ = found;
    // A path of several segments finds a deeper element: its parent becomes current, so that the
    // three positions always stand parent, child of it, grandchild.
    const int parent = Rec(found).parent;
    if (parent != current_) {
        current_ = parent;
        parent_ = Rec(parent).parent;
    }
    return true;
}

bool VXXMLDocument::EnterElement() {
    if (current_ == 0) return false;
    parent_ = current_;
    current_ = child_;
    child_ = 0;
    return true;
}

bool VXXMLDocument::LeaveElement() {
    if (parent_ == 0) return false;
    child_ = current_;
    current_ = parent_;
    parent_ = Rec(current_).parent;
    return true;
}

// -------------------------------------------------------------------------------------------------
// Reading.

VXString VXXMLDocument::GetElementName() const {
    if (current_ == 0) return VXString();
    const Element& e = Rec(current_);
    const char16_t* name = text_.c_str() + e.start + 1;
    const int available = e.startTagLength - 1;
    int length = 0;
    while (length < available && !Is(name[length], kElementNameEnd)) ++length;
    return VXString(name, length);
}

VXString VXXMLDocument::GetElementText() const { return GetElementText(current_); }

VXString VXXMLDocument::GetElementText(int element) const {
    if (element <= 0 || element >= used_) return VXString();
    const Element& e = Rec(element);
    if (e.firstChild != 0 || e.endTagLength == 0) return VXString();
    const char16_t* t = text_.c_str();
    const int contentStart = e.start + e.startTagLength;
    const int contentEnd = e.start + e.length - e.endTagLength;
    if (contentEnd <= contentStart) return VXString();
    if (FindLessThan(t, contentStart, contentEnd) == contentEnd)
        return DecodeEntities(std::u16string_view(t + contentStart, contentEnd - contentStart));
    // Mixed content: text runs and CDATA sections, without comments, processing instructions and
    // the white space around them.
    VXString result;
    Node node;
    for (int pos = contentStart;; pos += node.length) {
        ScanNode(t, contentEnd, pos, node);
        if (node.kind == kNodeEnd) break;
        if (node.kind == kNodeText) {
            result += DecodeEntities(std::u16string_view(t + node.start, node.length));
        } else if (node.kind == kNodeCData) {
            result += CDataContent(t, node);
        }
    }
    return result;
}

VXString VXXMLDocument::GetTextAtPath(std::u16string_view path) {
    current_ = 0;
    child_ = 0;
    return FindElement(path) ? GetElementText(current_) : VXString();
}

VXString VXXMLDocument::GetChildText(std::u16string_view name) {
    const int parent = parent_;
    const int current = current_;
    VXString text;
    if (FindChildElement(name, true)) text = GetElementText(child_);
    parent_ = parent;
    current_ = current;
    child_ = 0;
    return text;
}

VXString VXXMLDocument::GetAttribute(std::u16string_view name) const {
    if (current_ == 0) return VXString();
    int nameEnd, valueStart, valueEnd, tokenStart, tokenEnd, lastEnd;
    if (!FindAttribute(current_, name, nameEnd, valueStart, valueEnd, tokenStart, tokenEnd, lastEnd) ||
        valueStart < 0) {
        return VXString();
    }
    return DecodeEntities(std::u16string_view(text_.c_str() + valueStart, valueEnd - valueStart));
}

bool VXXMLDocument::HasAttribute(std::u16string_view name) const {
    return current_ != 0 && ElementHasAttribute(current_, name);
}

// -------------------------------------------------------------------------------------------------
// Writing.

void VXXMLDocument::Splice(int position, int removeLength, std::u16string_view insert, int container,
                           int firstAfter, int startTagOf) {
    // The text changes in place: an edit at the end (the usual case, building a list) costs no more
    // than the edit itself, and the buffer grows geometrically.
    const int oldLength = text_.Length();
    const int delta = static_cast<int>(insert.size()) - removeLength;
    const int newLength = oldLength + delta;
    // Growth by half of what is there: the string's own rounding grows large blocks in fixed steps,
    // which would make a long list built item by item cost time quadratic in its length.
    int wanted = std::max(oldLength, newLength);
    const int cells = text_.Data()->capacity - 1;
    const bool grow = wanted > cells;
    if (grow) wanted = static_cast<int>(std::min<int64_t>(std::max<int64_t>(wanted, cells + cells / 2), INT_MAX / 2));
    char16_t* buffer = text_.GetBuffer(wanted, grow, true);
    if (delta != 0) {
        std::char_traits<char16_t>::move(buffer + position + insert.size(), buffer + position + removeLength,
                                         static_cast<size_t>(oldLength - position - removeLength));
    }
    std::char_traits<char16_t>::copy(buffer + position, insert.data(), insert.size());
    text_.ReleaseBuffer(newLength);

    // The index: everything after the edit moves, everything around it grows. In document order the
    // elements after the edit are the container's children from |firstAfter| on and the later siblings
    // of the container and of each of its ancestors, each with its whole subtree; so only those are
    // visited, never the elements before the edit.
    auto shiftFrom = [this, delta](int first) {
        for (int sibling = first; sibling != 0; sibling = Rec(sibling).nextSibling) {
            int e = sibling;
            for (;;) {
                Rec(e).start += delta;
                if (Rec(e).firstChild != 0) {
                    e = Rec(e).firstChild;
                    continue;
                }
                while (e != sibling && Rec(e).nextSibling == 0) e = Rec(e).parent;
                if (e == sibling) break;
                e = Rec(e).nextSibling;
            }
        }
    };
    shiftFrom(firstAfter);
    for (int a = container; a != 0; a = Rec(a).parent) {
        Rec(a).length += delta;
        shiftFrom(Rec(a).nextSibling);
    }
    if (startTagOf != 0) Rec(startTagOf).startTagLength += delta;
    Rec(0).length = newLength;
    options_ |= kOptionTextChanged;
}

bool VXXMLDocument::AppendElement(std::u16string_view name, std::u16string_view text) {
    if (!IsPlainName(name)) return false;
    std::u16string element;
    element.reserve(name.size() * 2 + text.size() + 8);
    element += u'<';
    element += name;
    int startTagLength;
    if (text.empty()) {
        element += u"/>";
        startTagLength = static_cast<int>(element.size());
    } else {
        element += u'>';
        startTagLength = static_cast<int>(element.size());
        element += Escape(text, kEscapeForText).View();
        element += u"</";
        element += name;
        element += u'>';
    }
    const int elementLength = static_cast<int>(element.size());
    const int endTagLength = text.empty() ? 0 : static_cast<int>(name.size()) + 3;

    const char16_t* t = text_.c_str();
    int elementStart;
    if (current_ != 0) {
        const Element& c = Rec(current_);
        int pos = c.start + c.length;
        while (pos < text_.Length() && IsSpace(t[pos])) ++pos;
        elementStart = pos;
        Splice(pos, 0, element + u"\r\n", parent_, c.nextSibling, 0);
    } else if (parent_ == 0) {
        elementStart = text_.Length();
        Splice(elementStart, 0, element + u"\r\n", 0, 0, 0);
    } else {
        const Element p = Rec(parent_);
        if (p.flags & kFlagNotEnded) return false;
        if (p.endTagLength == 0) {
            // "<p .../>" becomes "<p ...>\r\n<name/>\r\n</p>". Should another "/" stand before the one
            // removed ("<p //>"), a blank keeps it from making the tag empty again.
            const int slash = p.start + p.startTagLength - 2;
            const std::u16string_view close = t[slash - 1] == u'/' ? u" >" : u">";
            int nameLength = 0;
            while (!Is(t[p.start + 1 + nameLength], kTagNameEnd)) ++nameLength;
            std::u16string insert(close);
            insert += u"\r\n";
            insert += element;
            insert += u"\r\n</";
            insert.append(t + p.start + 1, static_cast<size_t>(nameLength));
            insert += u'>';
            Splice(slash, 2, insert, parent_, 0, 0);
            Element& parent = Rec(parent_);
            parent.startTagLength = p.startTagLength - 2 + static_cast<int>(close.size());
            parent.endTagLength = nameLength + 3;
            parent.length = p.startTagLength - 2 + static_cast<int>(insert.size());
            elementStart = slash + static_cast<int>(close.size()) + 2;
        } else {
            const int pos = p.start + p.length - p.endTagLength;
            const bool emptyContent = p.length == p.startTagLength + p.endTagLength;
            elementStart = pos + (emptyContent ? 2 : 0);
            Splice(pos, 0, (emptyContent ? u"\r\n" : u"") + element + u"\r\n", parent_, 0, 0);
        }
    }

    const int x = NewRecord();
    Element& e = Rec(x);
    e = Element{elementStart, elementLength, startTagLength, endTagLength,
                parent_ != 0 ? Rec(parent_).level + 1 : 0, 0, parent_, 0, 0, 0};
    if (current_ != 0) {
        Element& c = Rec(current_);
        e.previousSibling = current_;
        e.nextSibling = c.nextSibling;
        if (c.nextSibling != 0) {
            Rec(c.nextSibling).previousSibling = x;
        } else {
            Rec(Rec(parent_).firstChild).previousSibling = x;
        }
        c.nextSibling = x;
    } else {
        LinkLastChild(parent_, x);
    }
    current_ = x;
    child_ = 0;
    return true;
}

bool VXXMLDocument::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (current_ == 0 || !IsPlainName(name)) return false;
    const VXString escaped = Escape(value, kEscapeForAttribute);
    std::u16string quoted;
    quoted.reserve(escaped.Length() + 2);
    quoted += u'"';
    quoted += escaped.View();
    quoted += u'"';
    int nameEnd, valueStart, valueEnd, tokenStart, tokenEnd, lastEnd;
    if (FindAttribute(current_, name, nameEnd, valueStart, valueEnd, tokenStart, tokenEnd, lastEnd)) {
        if (valueStart >= 0) {
            Splice(tokenStart, tokenEnd - tokenStart, quoted, current_, Rec(current_).firstChild, current_);
        } else {
            Splice(nameEnd, 0, u"=" + quoted, current_, Rec(current_).firstChild, current_);
        }
        return true;
    }
    // A new attribute goes after the last one, before the white space, "/" or ">" that ends the tag.
    std::u16string insert;
    insert.reserve(name.size() + quoted.size() + 2);
    insert += u' ';
    insert += name;
    insert += u'=';
    insert += quoted;
    Splice(lastEnd, 0, insert, current_, Rec(current_).firstChild, current_);
    return true;
}

// -------------------------------------------------------------------------------------------------
// Escaping and decoding.

VXString VXXMLDocument::Escape(std::u16string_view text, unsigned options) {
    auto isControl = [options](char16_t c) {
        return (options & kEscapeControl) != 0 && c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
    };
    auto needsChange = [&](char16_t c) {
        return c == u'&' || c == u'<' || c == u'>' || (c == u'\'' && (options & kEscapeApostrophe)) ||
               (c == u'"' && (options & kEscapeQuote)) || isControl(c);
    };
    size_t i = 0;
    while (i < text.size() && !needsChange(text[i])) ++i;
    if (i == text.size()) return VXString(text);

    std::u16string out;
    out.reserve(text.size() + text.size() / 10);
    out.append(text.substr(0, i));
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'&') {
            out += u"&amp;";
        } else if (c == u'<') {
            out += u"&lt;";
        } else if (c == u'>') {
            out += u"&gt;";
        } else if (c == u'\'' && (options & kEscapeApostrophe)) {
            out += u"&apos;";
        } else if (c == u'"' && (options & kEscapeQuote)) {
            out += u"&quot;";
        } else if (isControl(c)) {
            if ((options & kEscapeControlAsQuestionMark) && c != 0x01) {
                out += u'?';
            } else {
                static constexpr char16_t kHex[] = u"0123456789abcdef";
                out += u"&#x";
                if (c >= 0x10) out += kHex[c >> 4];
                out += kHex[c & 0xF];
                out += u';';
            }
        } else {
            out += c;
        }
    }
    return VXString(out);
}

VXString VXXMLDocument::DecodeEntities(std::u16string_view text) {
    size_t amp = text.find(u'&');
    if (amp == std::u16string_view::npos) return VXString(text);
    // The decoded text is never longer: the shortest reference, "&#N;", gives at most two characters.
    VXString result;
    char16_t* out = result.GetBuffer(static_cast<int>(text.size()), false, false);
    int written = 0;
    size_t i = 0;
    while (amp != std::u16string_view::npos) {
        std::copy(text.data() + i, text.data() + amp, out + written);
        written += static_cast<int>(amp - i);
        int produced = 0;
        const int consumed = DecodeReference(text, amp, out + written, produced);
        if (consumed > 0) {
            written += produced;
            i = amp + static_cast<size_t>(consumed);
        } else {
            out[written++] = u'&';
            i = amp + 1;
        }
        amp = text.find(u'&', i);
    }
    std::copy(text.data() + i, text.data() + text.size(), out + written);
    written += static_cast<int>(text.size() - i);
    result.ReleaseBuffer(written);
    return result;
}
