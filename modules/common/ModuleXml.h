// A small, strict XML reader for the modules' own files (product description, language files, settings
// to import). Not a general XML library: no DTDs (a document with one is refused), no namespaces, only
// the five predefined entities and character references. Never recursive, so hostile nesting cannot
// exhaust the stack; nesting beyond kMaxDepth and files beyond the caller's size limit are refused.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxmod {

struct XmlNode {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::wstring text;  // character data directly inside the element, concatenated
    std::vector<std::unique_ptr<XmlNode>> children;

    // Lookups compare names without regard to case.
    const XmlNode* Child(std::wstring_view childName) const;
    bool HasAttribute(std::wstring_view attributeName) const;
    std::wstring Attribute(std::wstring_view attributeName, std::wstring_view fallback = {}) const;
    // Text of the first child called |childName|; |fallback| when there is none.
    std::wstring ChildText(std::wstring_view childName, std::wstring_view fallback = {}) const;
};

class XmlDocument {
public:
    static constexpr int kMaxDepth = 256;

    // Parses |text|. False with Error() set when it is not well-formed.
    bool Parse(std::wstring_view text);
    // Reads a file (UTF-8 with or without byte-order mark, or UTF-16 with byte-order mark).
    bool Load(const std::wstring& path, size_t maxBytes = 16u << 20);

    const XmlNode* Root() const { return root_.get(); }
    const std::wstring& Error() const { return error_; }

private:
    bool Fail(const wchar_t* what, size_t position);

    std::unique_ptr<XmlNode> root_;
    std::wstring error_;
};

}  // namespace vxmod
