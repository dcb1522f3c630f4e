// Fuzzes the XML document: parsing (from bytes as files are loaded, and from raw UTF-16 with NULs and
// lone surrogates), path lookups, navigation, text and attribute reads, and the writing operations.
// Beyond "no crash, no sanitizer report", every index is checked against the text it describes, and
// after writes to a well-formed document the shifted index must equal a fresh parse of the new text.
// Every input is parsed with both twins of the reader's scanning loops (portable and SSE2), which must
// agree; the rest runs with one of them, chosen by the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/VXVectorPaths.h"
#include "foundation/VXXMLDocument.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every record lies inside the text, starts with "<", its start tag ends with ">", an end tag starts
// with "</"; every element is reached exactly once through the sibling lists, whose links agree.
void CheckIndex(const VXXMLDocument& doc) {
    const VXString& text = doc.Text();
    const int count = doc.ElementCount();
    Check(count >= 1 && doc.GetElement(0)->length == text.Length());
    for (int i = 1; i < count; ++i) {
        const VXXMLDocument::Element* e = doc.GetElement(i);
        Check(e->start >= 0 && e->startTagLength >= 2 && e->length >= e->startTagLength);
        Check(e->start + e->length <= text.Length());
        Check(text[e->start] == u'<' && text[e->start + e->startTagLength - 1] == u'>');
        if (e->endTagLength > 0) {
            const int endTag = e->start + e->length - e->endTagLength;
            Check(endTag >= e->start + e->startTagLength && text[endTag] == u'<' && text[endTag + 1] == u'/');
        }
    }
    std::vector<char> seen(count, 0);
    std::vector<int> parents{0};
    while (!parents.empty()) {
        const int p = parents.back();
        parents.pop_back();
        const int first = doc.GetElement(p)->firstChild;
        int previous = 0;
        for (int c = first; c != 0; c = doc.GetElement(c)->nextSibling) {
            const VXXMLDocument::Element* e = doc.GetElement(c);
            Check(e != nullptr && !seen[c]);
            seen[c] = 1;
            Check(e->parent == p);
            Check(((e->flags & VXXMLDocument::kFlagFirstChild) != 0) == (c == first));
            if (previous != 0) Check(e->previousSibling == previous);
            previous = c;
            parents.push_back(c);
        }
        if (first != 0) Check(doc.GetElement(first)->previousSibling == previous);
    }
    for (int i = 1; i < count; ++i) Check(seen[i] == 1);
}

// The tree as positions in document order.
std::vector<int> Shape(const VXXMLDocument& doc) {
    std::vector<int> shape;
    std::vector<int> pending;
    for (int c = doc.GetElement(0)->firstChild; c != 0; c = doc.GetElement(c)->nextSibling) pending.push_back(c);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const int x = pending.back();
        pending.pop_back();
        const VXXMLDocument::Element* e = doc.GetElement(x);
        shape.insert(shape.end(), {e->start, e->length, e->startTagLength, e->endTagLength, -1});
        std::vector<int> children;
        for (int c = e->firstChild; c != 0; c = doc.GetElement(c)->nextSibling) children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return shape;
}

void Read(VXXMLDocument& doc) {
    static const char16_t* const kPaths[] = {
        u"/*/Package/Name", u"/*/Package/HasActions", u"/VXIC/Settings", u"/*", u"/*/*[2]", u"/*/*[@Name]",
        u"*/*/*", u"Item[3]", u"/PVFA/FileType[@Extension]/Command", u"/*//x", u"/*/[1]",
    };
    for (const char16_t* path : kPaths) {
        doc.GetTextAtPath(path);
        doc.GetAttribute(u"version");
    }
    // The root's own name as an absolute path finds it again (unless the name holds path syntax).
    doc.GetTextAtPath(u"/*");
    const VXString rootName = doc.GetElementName();
    if (!rootName.IsEmpty() && rootName.FindOneOf(u"/[]= *") < 0) Check(doc.FindElement((u"/" + rootName).View()));
    const int limit = doc.ElementCount() < 2000 ? doc.ElementCount() : 2000;
    for (int i = 1; i < limit; ++i) doc.GetElementText(i);
    // Walk the tree with the cursor.
    int steps = 0;
    doc.GetTextAtPath(u"/*");
    while (steps++ < 2000) {
        doc.GetAttribute(u"Name");
        if (doc.FindChildElement(u"*", true) && doc.EnterElement()) continue;
        while (!doc.FindElement() && steps++ < 2000) {
            if (!doc.LeaveElement()) return;
        }
    }
}

// What a value reads back as after writing: control characters other than tab, line feed, carriage
// return and 0x01 are written as "?".
VXString AsWritten(std::u16string_view value) {
    std::u16string out(value);
    for (char16_t& c : out) {
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != 0x01) c = u'?';
    }
    return VXString(out);
}

void Write(VXXMLDocument& doc, std::u16string_view value) {
    const bool wellFormed = doc.IsWellFormed();
    struct Step {
        const char16_t* find;  // element to stand on (null: keep the cursor)
        bool enter;
    };
    const Step steps[] = {{u"/*", true}, {nullptr, false}, {u"/*/*", false}, {u"/*/*[2]", true}};
    for (const Step& step : steps) {
        if (step.find && !doc.FindElement(step.find)) continue;
        if (step.enter && !doc.EnterElement()) continue;
        if (doc.AppendElement(u"Item", value)) Check(doc.GetElementText() == AsWritten(value));
        if (doc.SetAttribute(u"Name", value)) Check(doc.GetAttribute(u"Name") == AsWritten(value));
        CheckIndex(doc);
        if (wellFormed) {
            VXXMLDocument fresh(doc.Text());
            Check(Shape(fresh) == Shape(doc));
        }
    }
}

void Exercise(VXXMLDocument& doc, std::u16string_view value) {
    CheckIndex(doc);
    Check(doc.IsWellFormed() == doc.ErrorText().IsEmpty());
    Read(doc);
    Write(doc, value);
    Read(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VXSetVectorPathsEnabled(false);
    VXXMLDocument portable;
    portable.LoadFromBytes(data, size);
    VXSetVectorPathsEnabled(true);
    VXXMLDocument vector;
    vector.LoadFromBytes(data, size);
    Check(portable.Text() == vector.Text() && Shape(portable) == Shape(vector));
    Check(portable.ErrorText() == vector.ErrorText());
    VXSetVectorPathsEnabled(size % 2 == 0);
    // As a loaded file (UTF-8, or UTF-16 after its byte-order mark).
    VXXMLDocument loaded;
    loaded.LoadFromBytes(data, size);
    const std::u16string value(loaded.Text().View().substr(0, 40));
    Exercise(loaded, value);
    // As raw UTF-16 units, NULs and lone surrogates included.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    VXXMLDocument raw{VXString(units)};
    Exercise(raw, units.substr(0, 40));
    VXSetVectorPathsEnabled(true);
    return 0;
}
