// VXXMLDocument: the system's XML reader and writer.
//
// The whole document is held as one UTF-16 string. One pass over it builds an index of the elements
// (a table of small fixed-size records: position, lengths, parent, first child, siblings); every read
// (names, attributes, text) goes back to the string, and every write edits the string in place and
// shifts the index. Nothing is copied out of the text while parsing.
//
// The reader is non-validating and forgiving: a malformed, truncated or hostile document is indexed
// as far as it goes, the first error is kept as a message (ErrorText) and loading reports whether the
// document was well formed. Parsing takes time linear in the text and memory linear in the number of
// elements, whatever the input: no recursion, no rescans.
//
// Names (elements, attributes, path segments) are compared without regard to case (VXFoldCase).
//
// Paths: segments separated by "/". A leading "/" makes the path absolute (its first segment is
// matched against the root element); otherwise the first segment is matched against the candidates of
// the search. A segment is a name or "*" (any element), optionally followed by "[n]" (the n-th match,
// from 1) or "[@attr]" (the first match that has the attribute). For each segment the first match is
// taken and the next segment looks among its children only; there is no backtracking.
// Example: "/*/Package/Name" is the first "Name" child of the first "Package" child of the root.
//
// Navigation state: a parent, a current and a child position (element indexes, 0 = none). A freshly
// parsed document stands before the first top-level element.
//
// Thread: one thread at a time; no lock. Failures are results: false or an empty string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"

class VXXMLDocument {
public:
    // Option bits (Options()).
    static constexpr uint32_t kOptionTextChanged = 2;  // a writing operation changed the text
    static constexpr uint32_t kOptionIgnoreCase = 8;   // names compare without regard to case (always)

    // Escape option bits. "&", "<" and ">" are always escaped.
    static constexpr unsigned kEscapeApostrophe = 4;   // "'" as "&apos;"
    static constexpr unsigned kEscapeQuote = 8;        // '"' as "&quot;"
    static constexpr unsigned kEscapeControl = 16;     // control characters (below 0x20 but tab, CR, LF)
    static constexpr unsigned kEscapeControlAsQuestionMark = 32;  // ... as "?" (0x01 still as "&#x1;")
    static constexpr unsigned kEscapeForText = kEscapeControl | kEscapeControlAsQuestionMark;
    static constexpr unsigned kEscapeForAttribute =
        kEscapeApostrophe | kEscapeQuote | kEscapeControl | kEscapeControlAsQuestionMark;

    // Element record flags.
    static constexpr uint32_t kFlagFirstChild = 1;          // first child of its parent
    static constexpr uint32_t kFlagNotEnded = 2;            // start tag without a matching end tag
    static constexpr uint32_t kFlagIllFormedContent = 4;    // an error was found inside the element
    static constexpr uint32_t kFlagDocumentIllFormed = 8;   // document record only

    // One record of the element index. Index 0 is the document record (start 0, length = text length,
    // first child = the root element); elements are numbered from 1 in the order of their start tags
    // (elements added by AppendElement get the next free numbers).
    struct Element {
        int32_t start;           // offset of the element's "<"
        int32_t length;          // start tag to end of end tag; start-tag length if "/>" or not ended
        int32_t startTagLength;  // "<" to ">" of the start tag, inclusive
        int32_t endTagLength;    // "</name>", 0 if none
        int32_t level;           // depth at which the start tag was met: root 0, its children 1, ...
        uint32_t flags;          // kFlag...
        int32_t parent;          // 0 for top-level elements
        int32_t firstChild;      // 0 if none
        int32_t nextSibling;     // 0 for the last
        int32_t previousSibling; // for the first child: the parent's last child
    };

    // An empty document: parsed once, error text "Empty document".
    VXXMLDocument();
    // Stores |text| and parses it. A null text is the empty document.
    explicit VXXMLDocument(const VXString& text);
    explicit VXXMLDocument(const char16_t* text);
    ~VXXMLDocument();
    VXXMLDocument(const VXXMLDocument&) = delete;
    VXXMLDocument& operator=(const VXXMLDocument&) = delete;

    // Replaces the text, clears the error text, parses and resets the navigation state.
    // Returns true only if the document is well formed.
    bool SetText(const VXString& text);

    // Reads a local file as UTF-8 without detection (a UTF-8 byte-order mark stays in the text as
    // U+FEFF, before the root element; a UTF-16 file, recognised by its byte-order mark, is read as
    // UTF-16), then as SetText. If the file cannot be read, returns false and leaves the document
    // unchanged. Internet resources come through the resource loader, which hands over the bytes.
    // Thread: any. Blocks on file I/O.
    bool Load(const VXString& path);
    // The same for bytes already in memory. |encodingHint| as for VXTextFromBytes; the default 2 is
    // UTF-8 without detection (with the UTF-16 byte-order-mark exception described for Load).
    bool LoadFromBytes(const void* data, size_t size, int encodingHint = 2);

    // Writes the text to |path| in |encoding| (1 the system's ANSI code page, 2 UTF-8, 3 UTF-16
    // little-endian, written with a byte-order mark so that Load reads it back). The file is replaced
    // as a whole: a reader, or a crash, never sees a half-written document. Returns false (and leaves
    // the file as it was) when the text cannot be written; any other encoding is refused.
    // Thread: any. Blocks on file I/O.
    bool Save(const VXString& path, int encoding = 2);
    // The bytes Save would write.
    bool SaveToBytes(int encoding, std::string& bytes) const;

    const VXString& Text() const { return text_; }
    const VXString& ErrorText() const { return errorText_; }
    uint32_t Options() const { return options_; }
    // The element table exists, no error was found, there is a root element and it has no sibling.
    bool IsWellFormed() const;

    // Searches from the element after the current position (or from the parent's first child when
    // there is no current element). On success the found element becomes current, its parent the
    // parent position, the child position is cleared, and true is returned; on failure nothing
    // changes. Without a path (or with an empty one) it takes the next element at this level.
    bool FindElement();
    bool FindElement(std::u16string_view path);
    // Searches the current element's children after the child position (from the first child when
    // |reset| or when there is no child position). With no current element, first takes the next
    // element at this level as current. On success the found element becomes the child position and
    // its parent the current element. An absolute path is refused here.
    bool FindChildElement(std::u16string_view path, bool reset = false);
    // One level down: the current element becomes the parent, the child position becomes current.
    bool EnterElement();
    // One level up: the current element becomes the child position, the parent becomes current.
    bool LeaveElement();

    // Tag name of the current element (empty if none).
    VXString GetElementName() const;
    // Text content of the current element, or of |element|: empty for an element with child elements,
    // an empty-element tag or an element that was not ended; otherwise the content with entities and
    // character references decoded and CDATA sections taken as they are, white-space-only runs between
    // comments, processing instructions and CDATA sections dropped.
    VXString GetElementText() const;
    VXString GetElementText(int element) const;
    // Clears the current and child positions, then FindElement(path); the found element's text.
    VXString GetTextAtPath(std::u16string_view path);
    // Text of the first child of the current element that matches |name|. The navigation state is
    // left as it was (with the child position cleared), so repeated calls find children in any order.
    VXString GetChildText(std::u16string_view name);
    // Decoded value of the attribute |name| of the current element; empty if absent or no current.
    VXString GetAttribute(std::u16string_view name) const;
    // True if the current element has the attribute |name| (with or without a value).
    bool HasAttribute(std::u16string_view name) const;

    // Inserts <name>escaped text</name> (or <name/> for an empty text) and "\r\n" after the current
    // element and the white space that follows it, or, with no current element, at the end of the
    // parent's content (a "\r\n" goes first if that content is empty; an empty-element parent "<p/>"
    // becomes "<p>...</p>"). The new element becomes current. Returns false for a name that is not a
    // plain XML name or a parent that was not ended.
    bool AppendElement(std::u16string_view name, std::u16string_view text);
    // Replaces the value of attribute |name| of the current element, or adds name="value" after its
    // last attribute. The value is escaped. False with no current element or a name that is not a
    // plain XML name.
    bool SetAttribute(std::u16string_view name, std::u16string_view value);

    // Navigation positions and index records, for callers that walk the tree themselves.
    int CurrentElement() const { return current_; }
    int ParentElement() const { return parent_; }
    int ChildElement() const { return child_; }
    // Number of records including the document record (elements are 1 .. ElementCount() - 1).
    int ElementCount() const { return used_; }
    // The record of |element| (0 = the document record), or null for an index out of range.
    const Element* GetElement(int element) const;

    // Escapes |text| for writing with the kEscape... |options|; text that needs no change comes back
    // as it is, in one copy.
    static VXString Escape(std::u16string_view text, unsigned options);
    // Decodes the five named entities and numeric character references ("&#65;", "&#x1F600;" gives a
    // surrogate pair). A reference to 0, to a surrogate or beyond U+10FFFF, or one that is malformed,
    // stays as literal text, as does any other "&".
    static VXString DecodeEntities(std::u16string_view text);

private:
    struct PathSegment;

    void Parse();
    int NewRecord();
    Element& Rec(int i) { return segments_[static_cast<size_t>(i) >> kSegmentBits][i & (kSegmentSize - 1)]; }
    const Element& Rec(int i) const {
        return segments_[static_cast<size_t>(i) >> kSegmentBits][i & (kSegmentSize - 1)];
    }
    void LinkLastChild(int parent, int element);
    void RecordError(const VXString& message);
    bool ElementNameIs(int element, std::u16string_view name) const;
    bool ElementHasAttribute(int element, std::u16string_view name) const;
    static bool ReadSegment(std::u16string_view path, size_t& pos, PathSegment& segment, bool& last);
    int MatchSegment(int first, bool onlyFirst, const PathSegment& segment) const;
    int Resolve(std::u16string_view path, int firstCandidate) const;
    bool FindAttribute(int element, std::u16string_view name, int& nameEnd, int& valueStart, int& valueEnd,
                       int& tokenStart, int& tokenEnd, int& lastEnd) const;
    // Replaces |removeLength| characters at |position| by |insert| and shifts the index: |container| is
    // the innermost element whose range holds the edit (0: the document), |firstAfter| its first child
    // after the edit, |startTagOf| the element whose start tag the edit is in (or 0).
    void Splice(int position, int removeLength, std::u16string_view insert, int container, int firstAfter,
                int startTagOf);

    static constexpr int kSegmentBits = 16;
    static constexpr int kSegmentSize = 1 << kSegmentBits;  // records per segment

    VXString text_;
    VXString errorText_;
    uint32_t options_ = kOptionIgnoreCase;
    std::vector<std::unique_ptr<Element[]>> segments_;
    int used_ = 0;
    int capacity_ = 0;
    int parent_ = 0;
    int current_ = 0;
    int child_ = 0;
};
