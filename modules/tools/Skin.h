// The skin model: what a skin's "main.xml" describes, read into plain records. Platform-free apart from
// COLORREF. The format (also written down for skin authors in the sample skin's "Skin format.txt"):
//
//   <PVMS version="3.0" style="">
//     <MAINFRAME Font="Tahoma" FontSize="9">          font of the whole interface (points)
//       <Color Name="BackColor" Value="#FFFFFF"/>
//     </MAINFRAME>
//     <Element Name="Frame" Width="75" Height="23">   size the element asks for, in units (1/96 inch)
//       <Color Name="TextColor" Value="#1E1E1E"/>     colours: "#RRGGBB"
//       <Part Name="Button" Height="23">              the part "Frame::Button"; same content as Element
//         <Look State="1" Fill="#E5F1FB" Fill2="#D9EBF9" Border="#0078D7" Radius="2"/>
//       </Part>
//     </Element>
//     <Image Name="Checked"> ... </Image>              an image the toolkit draws by name; same content
//   </PVMS>
//
// A Look is one layer; every Look whose State (0 normal, 1 hot, 2 pressed, 3 disabled) and Checked
// (0, 1, 2 partly) match, or that leaves them out, is drawn, in file order. Look attributes: Fill and
// Fill2 (top and bottom of a vertical gradient; Fill alone is flat), Border and BorderWidth, Radius,
// Inset (all in units), Shape ("Rect" or "Ellipse"), Mark ("Check", "Dash", "Dot") with MarkColor,
// and Image (a PNG or JPEG file of the skin folder, stretched over the rectangle, drawn instead of the
// layer's shapes when it loads). Unknown elements and attributes are ignored; a value that does not
// read (a colour that is not "#RRGGBB", a negative size) leaves that attribute out.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vxtools {

enum class SkinMark { kNone, kCheck, kDash, kDot };

struct SkinLook {
    int state = -1;    // -1: any
    int checked = -1;  // -1: any
    bool hasFill = false;
    COLORREF fillTop = 0;
    COLORREF fillBottom = 0;
    bool hasBorder = false;
    COLORREF border = 0;
    int borderWidth = 1;  // units
    int radius = 0;       // units
    int inset = 0;        // units
    bool ellipse = false;
    SkinMark mark = SkinMark::kNone;
    COLORREF markColor = 0;
    std::wstring image;  // file name inside the skin folder

    bool Matches(int visualState, int checkedState) const {
        return (state < 0 || state == visualState) && (checked < 0 || checked == checkedState);
    }
};

struct SkinElement {
    std::wstring name;  // as written: "Frame::Button"
    int width = 0;      // units; 0 when left open
    int height = 0;
    std::vector<SkinLook> looks;
    std::map<std::wstring, COLORREF> colors;  // by folded name
    std::wstring font;                        // MAINFRAME only
    int fontSize = 0;                         // points; MAINFRAME only
};

struct SkinModel {
    std::map<std::wstring, SkinElement> elements;  // by folded full name

    const SkinElement* Find(std::wstring_view name) const;
};

// Reads |xml| (the text of a "main.xml"). False, with |model| emptied and the reason in |error|, when
// it is not well formed, the root is not "PVMS" or there is no "MAINFRAME" element.
bool ParseSkin(std::wstring_view xml, SkinModel* model, std::wstring* error);

// "#RRGGBB" into a COLORREF; false for anything else.
bool ParseSkinColor(std::wstring_view text, COLORREF* color);

// The built-in look: the skin used when none is loaded or the loaded one is unusable.
std::wstring_view BuiltInSkinText();

}  // namespace vxtools
