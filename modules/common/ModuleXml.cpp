/*
 * A single-pass, non-recursive XML reader. Parse walks the text with one index and keeps the open
 * elements on an explicit stack of raw pointers into the tree, while root_ and each node's
 * children own the nodes. Character data and decoded entities go to the innermost open element; a
 * start tag creates a node, attaches it to its parent or makes it the root, and pushes it unless
 * it closes itself; an end tag must match the top of the stack. Every parse error goes through
 * Fail, which records the message with its position and drops the tree. Load reads the bytes,
 * works out the encoding and hands the text to Parse.
 */
#include "ModuleXml.h"

#include "ModuleText.h"

namespace vxmod {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
// EndsName marks where element and attribute names stop; any other character is taken into the
// name.
bool EndsName(wchar_t c) { return IsBlank(c) || c == L'/' || c == L'>' || c == L'=' || c == L'<'; }

// Appends code point |value| as UTF-16; false for 0, surrogates and values beyond Unicode.
bool AppendCodePoint(std::wstring* out, unsigned long value) {
    // 0 is refused along with surrogates, so a reference can never insert the NUL that Parse
    // rejects in raw text.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
    if (value <= 0xFFFF) {
        *out += static_cast<wchar_t>(value);
    } else {
        // Above 0xFFFF the value is split into a surrogate pair: for 0x1F600, 0xF600 remains,
        // which gives 0xD83D and 0xDE00.
        value -= 0x10000;
        *out += static_cast<wchar_t>(0xD800 + (value >> 10));
        *out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
    }
    return true;
}

// Decodes the entity at text[*i] == '&'. False when it is not a known entity or valid reference.
bool DecodeEntity(std::wstring_view text, size_t* i, std::wstring* out) {
    const size_t end = text.find(L';', *i);
    // Entity names longer than 11 characters are refused before any comparison. Every accepted
    // form is shorter, but a numeric reference padded with many leading zeros is refused too.
    if (end == std::wstring_view::npos || end - *i > 12) return false;
    const std::wstring_view name = text.substr(*i + 1, end - *i - 1);
    if (name == L"lt") {
        *out += L'<';
    } else if (name == L"gt") {
        *out += L'>';
    } else if (name == L"amp") {
        *out += L'&';
    } else if (name == L"quot") {
        *out += L'"';
    } else if (name == L"apos") {
        *out += L'\'';
    } else if (name.size() >= 2 && name[0] == L'#') {
        // &#x41; and &#65; both give 'A'; a lone # or #x without digits fails.
        const bool hex = name[1] == L'x' || name[1] == L'X';
        const std::wstring_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        unsigned long value = 0;
        for (wchar_t c : digits) {
            int d = -1;
            if (c >= L'0' && c <= L'9') d = c - L'0';
            else if (hex && c >= L'a' && c <= L'f') d = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F') d = c - L'A' + 10;
            if (d < 0) return false;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            // Checking after each digit stops at the first value beyond Unicode, before the number
            // can overflow.
            if (value > 0x10FFFF) return false;
        }
        if (!AppendCodePoint(out, value)) return false;
    } else {
        return false;
    }
    *i = end + 1;
    return true;
}

}  // namespace

// Returns the first matching child; later children with the same name are reachable only through
// children.
const XmlNode* XmlNode::Child(std::wstring_view childName) const {
    for (const auto& child : children) {
        if (EqualsNoCase(child->name, childName)) return child.get();
    }
    return nullptr;
}

bool XmlNode::HasAttribute(std::wstring_view attributeName) const {
    for (const auto& a : attributes) {
        if (EqualsNoCase(a.first, attributeName)) return true;
    }
    return false;
}

std::wstring XmlNode::Attribute(std::wstring_view attributeName, std::wstring_view fallback) const {
    for (const auto& a : attributes) {
        // Duplicate attribute names are stored as written, so the first one wins here and in
        // HasAttribute.
        if (EqualsNoCase(a.first, attributeName)) return a.second;
    }
    return std::wstring(fallback);
}

std::wstring XmlNode::ChildText(std::wstring_view childName, std::wstring_view fallback) const {
    const XmlNode* child = Child(childName);
    // Only the child's direct text is returned, including any blanks between its own children.
    return child ? child->text : std::wstring(fallback);
}

bool XmlDocument::Fail(const wchar_t* what, size_t position) {
    // position is a 0-based index into the parsed text in UTF-16 units, counting a leading
    // byte-order mark.
    error_ = std::wstring(what) + L" at character " + std::to_wstring(position);
    // Dropping the partial tree keeps Root() from exposing a half-built document after Parse
    // fails.
    root_.reset();
    return false;
}

bool XmlDocument::Parse(std::wstring_view text) {
    // Resetting first makes a reused XmlDocument start clean; the raw pointers in open never
    // outlive this call.
    root_.reset();
    error_.clear();
    std::vector<XmlNode*> open;  // the element stack, innermost last
    size_t i = 0;
    // A leading U+FEFF is skipped, so text that kept its byte-order mark still parses.
    if (!text.empty() && text[0] == 0xFEFF) i = 1;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c != L'<') {
            if (open.empty()) {
                // Before the root only blanks may appear; once the root closes, the loop further
                // down takes over.
                if (!IsBlank(c)) return Fail(L"text outside the root element", i);
                ++i;
                continue;
            }
            // Every character between tags goes to the innermost element, including blanks and
            // line breaks between children, so callers that want the bare value must trim it.
            std::wstring& target = open.back()->text;
            if (c == L'&') {
                if (!DecodeEntity(text, &i, &target)) return Fail(L"unknown entity or bad character reference", i);
            } else {
                if (c == 0) return Fail(L"NUL character", i);
                target += c;
                ++i;
            }
            continue;
        }
        const std::wstring_view rest = text.substr(i);
        // The comment and CDATA forms must be tested before the plain <! case, which would
        // otherwise refuse them as declarations.
        if (rest.starts_with(L"<!--")) {
            const size_t end = text.find(L"-->", i + 4);
            if (end == std::wstring_view::npos) return Fail(L"unterminated comment", i);
            i = end + 3;
        } else if (rest.starts_with(L"<?")) {
            const size_t end = text.find(L"?>", i + 2);
            if (end == std::wstring_view::npos) return Fail(L"unterminated processing instruction", i);
            i = end + 2;
        } else if (rest.starts_with(L"<![CDATA[")) {
            if (open.empty()) return Fail(L"character data outside the root element", i);
            const size_t end = text.find(L"]]>", i + 9);
            if (end == std::wstring_view::npos) return Fail(L"unterminated CDATA section", i);
            // CDATA content is appended verbatim, without entity decoding.
            open.back()->text.append(text.substr(i + 9, end - i - 9));
            i = end + 3;
        } else if (rest.starts_with(L"<!")) {
            // Document type declarations could define entities; these files never need one.
            return Fail(L"document type declarations are not accepted", i);
        } else if (rest.starts_with(L"</")) {
            // The closing name runs to the first blank, '/', '>', '=' or '<'; blanks may then come
            // before '>'.
            size_t j = i + 2;
            while (j < text.size() && !EndsName(text[j])) ++j;
            const std::wstring_view name = text.substr(i + 2, j - i - 2);
            while (j < text.size() && IsBlank(text[j])) ++j;
            if (j >= text.size() || text[j] != L'>') return Fail(L"malformed end tag", i);
            // Names are compared exactly here, although the lookups on XmlNode ignore case, so
            // </Item> does not close <item>.
            if (open.empty() || open.back()->name != name) return Fail(L"end tag does not match", i);
            open.pop_back();
            i = j + 1;
            // Closing the root ends parsing, and the rest of the text is checked here instead of
            // by the main loop.
            if (open.empty()) {
                // Only blanks, comments and processing instructions may follow the root.
                while (i < text.size()) {
                    if (IsBlank(text[i])) {
                        ++i;
                    } else if (text.substr(i).starts_with(L"<!--")) {
                        const size_t end = text.find(L"-->", i + 4);
                        if (end == std::wstring_view::npos) return Fail(L"unterminated comment", i);
                        i = end + 3;
                    } else if (text.substr(i).starts_with(L"<?")) {
                        const size_t end = text.find(L"?>", i + 2);
                        if (end == std::wstring_view::npos) return Fail(L"unterminated processing instruction", i);
                        i = end + 2;
                    } else {
                        return Fail(L"content after the root element", i);
                    }
                }
                return true;
            }
        } else {
            if (open.empty() && root_) return Fail(L"second root element", i);
            // open holds the new element's ancestors, so at most kMaxDepth levels are accepted; an
            // element that would be the 257th level is refused.
            if (static_cast<int>(open.size()) >= kMaxDepth) return Fail(L"elements nested too deeply", i);
            size_t j = i + 1;
            while (j < text.size() && !EndsName(text[j])) ++j;
            // Both "<>" and "< a>" fail here, since a blank ends the name at once.
            if (j == i + 1) return Fail(L"element without a name", i);
            auto node = std::make_unique<XmlNode>();
            node->name.assign(text.substr(i + 1, j - i - 1));
            bool selfClosing = false;
            for (;;) {
                while (j < text.size() && IsBlank(text[j])) ++j;
                if (j >= text.size()) return Fail(L"unterminated start tag", i);
                if (text[j] == L'>') {
                    ++j;
                    break;
                }
                if (text[j] == L'/') {
                    // '/' is accepted only directly before '>', as in <a/>.
                    if (j + 1 >= text.size() || text[j + 1] != L'>') return Fail(L"malformed start tag", j);
                    selfClosing = true;
                    j += 2;
                    break;
                }
                const size_t nameStart = j;
                while (j < text.size() && !EndsName(text[j])) ++j;
                if (j == nameStart) return Fail(L"malformed attribute", j);
                std::wstring attributeName(text.substr(nameStart, j - nameStart));
                while (j < text.size() && IsBlank(text[j])) ++j;
                // Every attribute needs '=' and a quoted value, so a bare attribute such as <a b>
                // is refused.
                if (j >= text.size() || text[j] != L'=') return Fail(L"attribute without a value", j);
                ++j;
                while (j < text.size() && IsBlank(text[j])) ++j;
                if (j >= text.size() || (text[j] != L'"' && text[j] != L'\'')) return Fail(L"unquoted attribute", j);
                // Either quote may open the value, and the other kind may appear inside it, as in
                // title="it's".
                const wchar_t quote = text[j++];
                std::wstring value;
                while (j < text.size() && text[j] != quote) {
                    if (text[j] == L'<') return Fail(L"'<' in an attribute value", j);
                    if (text[j] == L'&') {
                        if (!DecodeEntity(text, &j, &value)) return Fail(L"unknown entity or bad character reference", j);
                    } else {
                        if (text[j] == 0) return Fail(L"NUL character", j);
                        value += text[j++];
                    }
                }
                if (j >= text.size()) return Fail(L"unterminated attribute value", j);
                ++j;
                node->attributes.emplace_back(std::move(attributeName), std::move(value));
            }
            // The raw pointer stays valid after node is moved, because moving the unique_ptr into
            // root_ or into the parent's vector never relocates the node itself.
            XmlNode* raw = node.get();
            if (open.empty()) {
                root_ = std::move(node);
            } else {
                open.back()->children.push_back(std::move(node));
            }
            // A self-closing element gets no stack entry, so it takes no text and needs no end
            // tag.
            if (!selfClosing) open.push_back(raw);
            i = j;
            // With nothing open after a self-closing root, the document ends here; unlike after an
            // end tag, a comment or processing instruction after it is refused.
            if (selfClosing && open.empty()) {
                // A root element that closes itself: the document ends here (trailing blanks allowed).
                while (i < text.size() && IsBlank(text[i])) ++i;
                if (i < text.size()) return Fail(L"content after the root element", i);
                return true;
            }
        }
    }
    // Running out of text means that either no element was ever started or some element is still
    // open.
    if (!root_) return Fail(L"no root element", i);
    return Fail(L"unexpected end of document", i);
}

bool XmlDocument::Load(const std::wstring& path, size_t maxBytes) {
    std::string bytes;
    // ReadFileBytes receives maxBytes, and any failure it reports becomes one "cannot read"
    // message.
    if (!ReadFileBytes(path, &bytes, maxBytes)) {
        root_.reset();
        error_ = L"cannot read " + path;
        return false;
    }
    std::wstring text;
    // The bytes FF FE mark little-endian UTF-16, which is read directly as two-byte wchar_t on
    // Windows; an odd trailing byte is dropped by the division.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        std::string_view utf8(bytes);
        // The UTF-8 byte-order mark is stripped before conversion, so it never reaches the text.
        if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
        text = FromUtf8(utf8);
        // FromUtf8 returns empty text on failure, so an empty result from non-empty bytes means
        // they were not valid UTF-8. An empty file instead reaches Parse and fails there for lack
        // of a root.
        if (text.empty() && !utf8.empty()) {
            error_ = L"not UTF-8 text: " + path;
            return false;
        }
    }
    return Parse(text);
}

}  // namespace vxmod
