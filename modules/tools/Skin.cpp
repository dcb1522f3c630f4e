/*
 * Turns skin XML text into a SkinModel of named elements, each with a size, a font, named colours
 * and an ordered list of look layers. ParseSkin walks the children of the PVMS root and hands
 * MAINFRAME, Element and Image children to ReadElement. ReadElement reads attributes through
 * ReadUnits and ReadColor, collects Color children, reads each Look child with ReadLook, and
 * recurses once for each Part under the name "Parent::Part". Every element, parts included, goes
 * into one map keyed by its folded full name, and SkinModel::Find folds its query the same way.
 * The built-in skin text below uses the same format.
 */
#include "Skin.h"

#include "ModuleText.h"
#include "foundation/VXXMLDocument.h"

namespace vxtools {

namespace {

// The plain look every name falls back to. Skins use the same format (Skin.h).
constexpr std::wstring_view kBuiltInSkin = LR"xml(<PVMS version="3.0" style="">
<MAINFRAME FontSize="9">
  <Color Name="BackColor" Value="#F0F0F0"/>
  <Color Name="TextColor" Value="#000000"/>
</MAINFRAME>
<Element Name="Frame">
  <Color Name="TextColor" Value="#000000"/>
  <Color Name="DisabledTextColor" Value="#8D8D8D"/>
  <Part Name="Button" Width="75" Height="23">
    <Color Name="TextColor" Value="#000000"/>
    <Color Name="OverTextColor" Value="#000000"/>
    <Color Name="PressedTextColor" Value="#000000"/>
    <Color Name="DisabledTextColor" Value="#8D8D8D"/>
    <Look State="0" Fill="#E1E1E1" Border="#ADADAD"/>
    <Look State="1" Fill="#E5F1FB" Border="#0078D7"/>
    <Look State="2" Fill="#CCE4F7" Border="#005499"/>
    <Look State="3" Fill="#CCCCCC" Border="#BFBFBF"/>
  </Part>
  <Part Name="Checkbox">
    <Color Name="TextColor" Value="#000000"/>
    <Color Name="DisabledTextColor" Value="#8D8D8D"/>
  </Part>
  <Part Name="RadioButton">
    <Color Name="TextColor" Value="#000000"/>
    <Color Name="DisabledTextColor" Value="#8D8D8D"/>
  </Part>
  <Part Name="Edit" Height="23">
    <Look Fill="#FFFFFF" Border="#7A7A7A"/>
    <Look State="3" Fill="#F0F0F0" Border="#CCCCCC"/>
  </Part>
</Element>
<Element Name="CheckBox" Width="13" Height="13">
  <Look Fill="#FFFFFF" Border="#333333"/>
  <Look State="1" Border="#0078D7"/>
  <Look State="2" Fill="#CCE4F7" Border="#005499"/>
  <Look State="3" Fill="#F0F0F0" Border="#BCBCBC"/>
  <Look Checked="1" Mark="Check" MarkColor="#000000"/>
  <Look Checked="2" Mark="Dash" MarkColor="#000000"/>
</Element>
<Element Name="RadioButton" Width="13" Height="13">
  <Look Shape="Ellipse" Fill="#FFFFFF" Border="#333333"/>
  <Look State="1" Shape="Ellipse" Border="#0078D7"/>
  <Look State="2" Shape="Ellipse" Fill="#CCE4F7" Border="#005499"/>
  <Look State="3" Shape="Ellipse" Fill="#F0F0F0" Border="#BCBCBC"/>
  <Look Checked="1" Mark="Dot" MarkColor="#000000"/>
</Element>
<Element Name="ProgressBar" Height="15">
  <Part Name="Back">
    <Look Fill="#E6E6E6" Border="#BCBCBC"/>
  </Part>
  <Part Name="Front">
    <Look Fill="#06B025" Inset="1"/>
  </Part>
</Element>
<Element Name="DialogHeader">
  <Color Name="BackColor" Value="#FFFFFF"/>
  <Color Name="TextColor" Value="#000000"/>
  <Part Name="Separator" Height="1">
    <Look Fill="#A0A0A0"/>
  </Part>
</Element>
<Element Name="BottomBar">
  <Color Name="BackColor" Value="#F0F0F0"/>
  <Part Name="Separator" Height="1">
    <Look Fill="#A0A0A0"/>
  </Part>
</Element>
<Element Name="Static">
  <Color Name="TextColor" Value="#000000"/>
  <Color Name="DisabledTextColor" Value="#8D8D8D"/>
  <Color Name="LinkColor" Value="#0066CC"/>
  <Color Name="OverLinkColor" Value="#0066CC"/>
  <Color Name="VisitedLinkColor" Value="#800080"/>
</Element>
<Element Name="Report">
  <Color Name="BackColor" Value="#FFFFFF"/>
  <Color Name="TextColor" Value="#000000"/>
  <Color Name="GroupTextColor" Value="#003399"/>
  <Look Fill="#FFFFFF" Border="#828790"/>
</Element>
<Image Name="Checked" Width="13" Height="13">
  <Look Fill="#FFFFFF" Border="#333333"/>
  <Look Mark="Check" MarkColor="#000000"/>
</Image>
<Image Name="GrayedCheck" Width="13" Height="13">
  <Look Fill="#FFFFFF" Border="#333333"/>
  <Look Mark="Dash" MarkColor="#000000"/>
</Image>
<Image Name="Unchecked" Width="13" Height="13">
  <Look Fill="#FFFFFF" Border="#333333"/>
</Image>
<Image Name="Logo" Width="50" Height="50">
  <Look Shape="Ellipse" Fill="#0078D7"/>
</Image>
</PVMS>
)xml";

// Callers that need to tell an absent attribute from an empty one check HasAttribute themselves
// first.
std::wstring Attr(const VXXMLDocument& document, std::u16string_view name) {
    return vxmod::W(document.GetAttribute(name));
}

// A non-negative decimal number of units; false for anything else.
bool ReadUnits(const VXXMLDocument& document, std::u16string_view name, int* value) {
    if (!document.HasAttribute(name)) return false;
    const std::wstring text = vxmod::Trim(Attr(document, name));
    // At most five digits after trimming, so values run from 0 to 99999; a sign, an inner space or
    // a decimal point fails. Example: " 23 " trims to "23" and yields 23, while "-1" and "1.5"
    // return false and leave *value untouched.
    if (text.empty() || text.size() > 5) return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
    }
    *value = vxmod::ToInt(text);
    return true;
}

// An absent attribute, or text that ParseSkinColor refuses, returns false and leaves *color as it
// was; ReadLook relies on this for the Fill2 default.
bool ReadColor(const VXXMLDocument& document, std::u16string_view name, COLORREF* color) {
    return document.HasAttribute(name) && ParseSkinColor(vxmod::Trim(Attr(document, name)), color);
}

SkinLook ReadLook(const VXXMLDocument& document) {
    SkinLook look;
    int number = 0;
    // Out-of-range values are dropped and leave -1, so the layer matches every state. For example,
    // State="7" reads as a number but fails number <= 3.
    if (ReadUnits(document, u"State", &number) && number <= 3) look.state = number;
    if (ReadUnits(document, u"Checked", &number) && number <= 2) look.checked = number;
    if (ReadColor(document, u"Fill", &look.fillTop)) {
        look.hasFill = true;
        // Fill2 is read only after Fill succeeds. fillBottom starts as a copy of fillTop, so a
        // missing or unreadable Fill2 gives a flat fill rather than a gradient toward black.
        look.fillBottom = look.fillTop;
        ReadColor(document, u"Fill2", &look.fillBottom);
    }
    // hasBorder is the read result itself, so a border colour that does not parse turns the border
    // off for this layer.
    look.hasBorder = ReadColor(document, u"Border", &look.border);
    // A BorderWidth above 20, or a Radius or Inset above 100, is ignored and keeps the SkinLook
    // default (1, 0, 0).
    if (ReadUnits(document, u"BorderWidth", &number) && number <= 20) look.borderWidth = number;
    if (ReadUnits(document, u"Radius", &number) && number <= 100) look.radius = number;
    if (ReadUnits(document, u"Inset", &number) && number <= 100) look.inset = number;
    // Any other Shape value, including "Rect" or none, gives a rectangle.
    look.ellipse = vxmod::EqualsNoCase(Attr(document, u"Shape"), L"Ellipse");
    const std::wstring mark = Attr(document, u"Mark");
    if (vxmod::EqualsNoCase(mark, L"Check")) look.mark = SkinMark::kCheck;
    if (vxmod::EqualsNoCase(mark, L"Dash")) look.mark = SkinMark::kDash;
    if (vxmod::EqualsNoCase(mark, L"Dot")) look.mark = SkinMark::kDot;
    // MarkColor falls back to black when absent or unreadable.
    if (!ReadColor(document, u"MarkColor", &look.markColor)) look.markColor = RGB(0, 0, 0);
    look.image = vxmod::Trim(Attr(document, u"Image"));
    // Only a plain file name of the skin folder: a skin must not reach files elsewhere.
    if (look.image.find_first_of(L"\\/:") != std::wstring::npos || look.image == L"." || look.image == L"..") {
        // A refused name becomes empty, so the layer is drawn by its shapes.
        look.image.clear();
    }
    return look;
}

// Reads the current element's size, colours, looks and (for Element) parts into |model|.
void ReadElement(VXXMLDocument& document, const std::wstring& fullName, SkinModel* model, bool allowParts) {
    SkinElement element;
    element.name = fullName;
    int number = 0;
    // Width and Height stay 0 ("left open") when absent or unreadable. A FontSize outside 4..72
    // leaves fontSize at 0.
    if (ReadUnits(document, u"Width", &number)) element.width = number;
    if (ReadUnits(document, u"Height", &number)) element.height = number;
    element.font = vxmod::Trim(Attr(document, u"Font"));
    if (ReadUnits(document, u"FontSize", &number) && number >= 4 && number <= 72) element.fontSize = number;
    std::vector<std::pair<std::wstring, int>> parts;
    // Visits each child element in turn. Each EnterElement is paired with LeaveElement, so the
    // next FindChildElement continues among the siblings. Children other than Look, Color and,
    // when allowed, Part are skipped.
    while (document.FindChildElement(u"*")) {
        if (!document.EnterElement()) break;
        const std::wstring kind = vxmod::W(document.GetElementName());
        if (vxmod::EqualsNoCase(kind, L"Look")) {
            element.looks.push_back(ReadLook(document));
        } else if (vxmod::EqualsNoCase(kind, L"Color")) {
            COLORREF color = 0;
            const std::wstring name = vxmod::Trim(Attr(document, u"Name"));
            // Colour names are folded for the key, so two names that fold alike collide and the
            // later one wins. A Color without a name or without a readable value is dropped.
            if (!name.empty() && ReadColor(document, u"Value", &color)) element.colors[vxmod::FoldCopy(name)] = color;
        } else if (allowParts && vxmod::EqualsNoCase(kind, L"Part")) {
            const std::wstring name = vxmod::Trim(Attr(document, u"Name"));
            // Parts are read with allowParts false, so a Part inside a Part is ignored. The part
            // is stored, e.g. as "Frame::Button", before its parent, which is stored only after
            // all its children are read.
            if (!name.empty()) ReadElement(document, fullName + L"::" + name, model, false);
        }
        document.LeaveElement();
    }
    // Assignment replaces any earlier entry of the same folded name, so a later duplicate, whether
    // Element or Image, replaces the earlier one completely.
    model->elements[vxmod::FoldCopy(fullName)] = std::move(element);
}

}  // namespace

// The query is folded like the keys, so callers can pass the name as written. Returns null when no
// such element or part was read.
const SkinElement* SkinModel::Find(std::wstring_view name) const {
    const auto found = elements.find(vxmod::FoldCopy(name));
    return found == elements.end() ? nullptr : &found->second;
}

bool ParseSkinColor(std::wstring_view text, COLORREF* color) {
    // Needs exactly seven characters with no surrounding spaces, so callers trim first; each pair
    // of hex digits, in either case, forms one channel. Example: "#1E90FF" gives red 0x1E = 30,
    // green 0x90 = 144 and blue 0xFF = 255.
    if (text.size() != 7 || text[0] != L'#') return false;
    int value[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        const wchar_t c = text[i + 1];
        if (c >= L'0' && c <= L'9') {
            value[i] = c - L'0';
        } else if (c >= L'a' && c <= L'f') {
            value[i] = c - L'a' + 10;
        } else if (c >= L'A' && c <= L'F') {
            value[i] = c - L'A' + 10;
        } else {
            return false;
        }
    }
    *color = RGB(value[0] * 16 + value[1], value[2] * 16 + value[3], value[4] * 16 + value[5]);
    return true;
}

bool ParseSkin(std::wstring_view xml, SkinModel* model, std::wstring* error) {
    // Cleared first, so every failing return leaves the model empty. The first two failures return
    // before anything is read, and the MAINFRAME check clears again whatever the loop added.
    model->elements.clear();
    VXXMLDocument document(vxmod::V(xml));
    if (!document.IsWellFormed()) {
        *error = L"not well formed: " + vxmod::W(document.ErrorText());
        return false;
    }
    if (!document.FindElement(u"/PVMS")) {
        *error = L"the root element is not \"PVMS\"";
        return false;
    }
    bool mainFrame = false;
    // Only direct children of the root count. Element and Image share one name space, children
    // without a Name are skipped, and a later MAINFRAME overwrites an earlier one.
    while (document.FindChildElement(u"*")) {
        if (!document.EnterElement()) break;
        const std::wstring kind = vxmod::W(document.GetElementName());
        if (vxmod::EqualsNoCase(kind, L"MAINFRAME")) {
            mainFrame = true;
            // MAINFRAME is read without parts, so a Part under it is ignored.
            ReadElement(document, L"MAINFRAME", model, false);
        } else if (vxmod::EqualsNoCase(kind, L"Element") || vxmod::EqualsNoCase(kind, L"Image")) {
            const std::wstring name = vxmod::Trim(Attr(document, u"Name"));
            if (!name.empty()) ReadElement(document, name, model, true);
        }
        document.LeaveElement();
    }
    if (!mainFrame) {
        model->elements.clear();
        *error = L"no \"MAINFRAME\" element";
        return false;
    }
    return true;
}

// A view of a constant with static storage, valid for the whole run of the program.
std::wstring_view BuiltInSkinText() { return kBuiltInSkin; }

}  // namespace vxtools
