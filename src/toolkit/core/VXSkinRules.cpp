/*
 * Checks the text of a skin's main document and takes a skin name from a folder path, by splitting
 * text and walking the XML document. Splitting keeps empty pieces, which decides how an empty
 * styles setting and a trailing backslash are read.
 */
#include "toolkit/core/VXSkinRules.h"

#include <cmath>
#include <vector>

namespace {

// Example: "a;;b" gives a, empty, b; "" gives one empty piece; "a;" gives a and empty.
std::vector<std::u16string_view> SplitKeepingEmpty(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

bool VXIsValidSkinDocument(const VXString& mainXml, std::u16string_view stylesSetting) {
    VXXMLDocument document;
    if (!document.SetText(mainXml) || !document.IsWellFormed()) return false;
    if (!document.FindElement() || !document.GetElementName().EqualsNoCase(u"PVMS")) return false;
    const VXString version = document.GetAttribute(u"version");
    if (version.IsEmpty()) return false;
    const double value = version.ToDouble();
    // Written as a negation so that a NaN also fails. Example: 3.005 passes and 3.02 fails.
    if (!(std::fabs(value - 3.0) <= 0.01)) return false;
    const VXString style = document.GetAttribute(u"style");
    bool styleAccepted = false;
    // A missing style reads as empty, so it passes only when the setting has an empty entry, such
    // as "" or "a;".
    for (std::u16string_view entry : SplitKeepingEmpty(stylesSetting, u';')) {
        if (style.EqualsNoCase(entry)) {
            styleAccepted = true;
            break;
        }
    }
    if (!styleAccepted) return false;
    // Steps into the root, then scans its children for MAINFRAME.
    if (!document.EnterElement()) return false;
    while (document.FindElement()) {
        if (document.GetElementName().EqualsNoCase(u"MAINFRAME")) return true;
    }
    return false;
}

VXString VXSkinNameFromFolder(std::u16string_view folder) {
    std::vector<std::u16string_view> parts = SplitKeepingEmpty(folder, u'\\');
    // Example: "C:\Skins\Blue\" splits to C:, Skins, Blue and an empty piece; the empty piece is
    // dropped and the result is "Blue". "Blue" alone is one part and gives an empty name.
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    if (parts.size() < 2) return VXString();
    return VXString(parts.back());
}
