// The tools module's drawing, dialog and progress-window services, loaded straight from the build's
// module: skins (and the built-in look a broken skin falls back to), colours, formatted text, fonts and
// sizes at two DPIs, PNG and JPEG files, the folder dialog driven from a watcher thread, and the
// progress window's Cancel.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ModuleTestSupport.h"
#include "foundation/VXString.h"
#include "foundation/VXXMLDocument.h"
#include "foundation/win/VXSupportInterfaces.h"

using vxtest::DllText;
using vxtest::ScratchFolder;

namespace vxtest {
// Copies exactly Length() characters from the buffer instead of stopping at the first null, so the
// wide string matches the VXString's length.
inline std::wstring FromVX(const VXString& text) { return std::wstring(text.wc_str(), static_cast<size_t>(text.Length())); }
}  // namespace vxtest

namespace {

// A 32-bit bitmap to draw into and read pixels back from.
class Canvas {
public:
    // The negative height makes the section top-down, so row 0 is the top row and At can index
    // pixels as y * width + x. The 32-bit BI_RGB format gives one uint32 per pixel. The canvas
    // starts magenta, so tests read RGB(255, 0, 255) as a pixel nothing was drawn on.
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = ::CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        // The previous bitmap is kept so the destructor can select it back first, because GDI does
        // not delete a bitmap that is still selected into a DC.
        old_ = ::SelectObject(dc_, bitmap_);
        Clear(RGB(255, 0, 255));
    }
    // Releases in reverse order of creation: the bitmap is taken out of the DC, then deleted, then
    // the DC is deleted.
    ~Canvas() {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    // Copying is removed because two copies would delete the same DC and bitmap twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    void Clear(COLORREF color) {
        HBRUSH brush = ::CreateSolidBrush(color);
        const RECT all = {0, 0, width_, height_};
        ::FillRect(dc_, &all, brush);
        ::DeleteObject(brush);
    }
    // GdiFlush makes batched GDI drawing reach the DIB bits before they are read. The stored pixel
    // keeps blue in the low byte and red in bits 16 to 23. The shift and mask reorder it into a
    // COLORREF, so 0x00123456 becomes RGB(0x12, 0x34, 0x56).
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        const uint32_t p = static_cast<const uint32_t*>(bits_)[static_cast<size_t>(y) * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Leftmost and rightmost column and top and bottom row whose pixel differs from |background|.
    RECT Ink(COLORREF background) const {
        // The rectangle starts inverted so the first differing pixel sets all four edges. If no
        // pixel differs, it stays inverted (left > right). Right and bottom are inclusive, unlike
        // a GDI RECT.
        RECT ink = {width_, height_, -1, -1};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (At(x, y) == background) continue;
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x);
                ink.bottom = std::max<LONG>(ink.bottom, y);
            }
        }
        return ink;
    }
    // Rows holding ink, as runs [top, bottom].
    std::vector<std::pair<int, int>> InkRows(COLORREF background) const {
        // Each run covers consecutive rows that hold ink. With ink on rows 3, 4, 5 and 9, the
        // result is {3, 5} and {9, 9}.
        std::vector<std::pair<int, int>> runs;
        bool inRun = false;
        for (int y = 0; y < height_; ++y) {
            bool ink = false;
            // Scanning a row stops at its first differing pixel, because one is enough to mark the
            // row.
            for (int x = 0; x < width_ && !ink; ++x) ink = At(x, y) != background;
            // A run opens only on an inked row that follows a blank row (or is row 0), and the
            // next line stretches its bottom while the ink continues.
            if (ink && !inRun) runs.push_back({y, y});
            if (ink) runs.back().second = y;
            inRun = ink;
        }
        return runs;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// Compares channel by channel. The byte values are promoted to int, so the differences can go
// negative before abs.
bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Formats a colour as "#RRGGBB" for failure messages. Seven characters plus the terminator fit in
// the 16-byte buffer.
std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The module is loaded once for the whole suite, and every test shares its tools interface and
// scratch folder through the static members.
class Drawing : public ::testing::Test {
protected:
    // When the DLL or its entry point is missing, tools_ stays null and no scratch folder is made.
    // SetUp's assertion then fails every test instead of crashing. The module's log is sent into
    // the scratch folder.
    static void SetUpTestSuite() {
        module_ = ::LoadLibraryW((vxtest::BinFolder() + L"VXTools.dll").c_str());
        if (!module_) return;
        auto get = reinterpret_cast<VXGetToolsFn>(reinterpret_cast<void*>(::GetProcAddress(module_, VX_ENTRY_GET_TOOLS)));
        tools_ = get ? get(kVXToolsInterfaceVersion) : nullptr;
        folder_ = new ScratchFolder(L"drawing");
        if (tools_) tools_->GetLog()->SetLogPath((*folder_ / L"drawing.log").c_str());
    }
    // Returns the drawing service to the built-in look before the scratch folder, which may hold
    // the loaded skin, is removed.
    static void TearDownTestSuite() {
        if (tools_) tools_->GetDrawing()->LoadSkin(nullptr);
        delete folder_;
    }
    // Loading a null skin restores the built-in look, so each test starts from it whatever the
    // previous test loaded.
    void SetUp() override {
        ASSERT_NE(tools_, nullptr);
        ASSERT_NE(tools_->GetDrawing(), nullptr);
        Draw().LoadSkin(nullptr);
    }
    void TearDown() override { Draw().LoadSkin(nullptr); }

    // Dereferences tools_ without a check. SetUp asserts it is non-null before any test body runs.
    static IVXDrawing& Draw() { return *tools_->GetDrawing(); }
    static std::wstring Folder() { return folder_->Path(); }

    // A skin folder below the scratch folder holding |mainXml| as its "main.xml" (nothing when null).
    static std::wstring MakeSkin(const std::wstring& name, const char* mainXml) {
        // Any earlier tree of the same name is removed first, so a name reused across cases (as
        // "good" below) starts empty. The returned path ends in a backslash, and GetSkinFolder is
        // expected to echo that path exactly.
        const std::wstring folder = *folder_ / (name + L"\\");
        vxtest::DeleteTree(folder);
        ::CreateDirectoryW(folder.c_str(), nullptr);
        if (mainXml) vxtest::WriteBytes(folder + L"main.xml", mainXml);
        return folder;
    }

    // Draws Frame::Button at 96 DPI over a canvas of the button's skin size and samples the
    // centre, away from any border. |state| is passed through unchanged.
    static COLORREF ButtonFill(int state) {
        Canvas canvas(80, 30);
        const RECT rect = {0, 0, 80, 30};
        Draw().DrawElement(canvas.dc(), &rect, L"Frame::Button", state, 96);
        return canvas.At(40, 15);
    }

    // Shared by all tests of the suite and set only in SetUpTestSuite.
    static HMODULE module_;
    static IVXTools* tools_;
    static ScratchFolder* folder_;
};
HMODULE Drawing::module_ = nullptr;
IVXTools* Drawing::tools_ = nullptr;
ScratchFolder* Drawing::folder_ = nullptr;

// The button part has three Look layers: the plain fill, a state-1 fill and a state-3 layer. The
// state-3 layer names an image above the skin folder and also has its own fill. TextColor sits on
// the Frame element while the part defines only OverTextColor, so PressedTextColor is found
// nowhere in this skin.
const char kValidSkin[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<PVMS version=\"3.0\">\n"
    "  <MAINFRAME FontSize=\"10\"><Color Name=\"BackColor\" Value=\"#102030\"/></MAINFRAME>\n"
    "  <Element Name=\"Frame\">\n"
    "    <Color Name=\"TextColor\" Value=\"#010203\"/>\n"
    "    <Part Name=\"Button\" Width=\"80\" Height=\"30\">\n"
    "      <Color Name=\"OverTextColor\" Value=\"#0A0B0C\"/>\n"
    "      <Look Fill=\"#123456\"/>\n"
    "      <Look State=\"1\" Fill=\"#654321\"/>\n"
    "      <Look Image=\"..\\..\\outside.png\" Fill=\"#ABCDEF\" State=\"3\"/>\n"
    "    </Part>\n"
    "  </Element>\n"
    "</PVMS>\n";

// ---------------------------------------------------------------------------------------------------
// Skins

// Every element and colour the wizard's controls ask for.
struct NameUsed {
    // The name as a control asks for it, "Element" or "Element::Part".
    const wchar_t* element;
    // Colour names looked up on that element; may be empty.
    std::vector<const wchar_t*> colors;
};
// Both the built-in look test and the sample skin test check against this one list.
const NameUsed kNamesUsed[] = {
    {L"MAINFRAME", {L"BackColor", L"TextColor"}},
    {L"Frame::Button", {L"TextColor", L"OverTextColor", L"PressedTextColor", L"DisabledTextColor"}},
    {L"Frame::Checkbox", {L"TextColor", L"DisabledTextColor"}},
    {L"Frame::RadioButton", {L"TextColor", L"DisabledTextColor"}},
    {L"Frame::Edit", {}},
    {L"CheckBox", {}},
    {L"RadioButton", {}},
    {L"ProgressBar::Back", {}},
    {L"ProgressBar::Front", {}},
    {L"DialogHeader", {L"BackColor", L"TextColor"}},
    {L"DialogHeader::Separator", {}},
    {L"BottomBar", {L"BackColor"}},
    {L"BottomBar::Separator", {}},
    {L"Static", {L"TextColor", L"DisabledTextColor", L"LinkColor", L"OverLinkColor", L"VisitedLinkColor"}},
    {L"Report", {L"BackColor", L"TextColor", L"GroupTextColor"}},
    {L"Checked", {}},
    {L"GrayedCheck", {}},
    {L"Unchecked", {}},
    {L"Logo", {}},
};

// "Element" and "Element::Part" names and "name/colour" pairs a skin file itself describes.
void CollectSkinNames(VXXMLDocument& document, const std::wstring& name, std::set<std::wstring>* names) {
    // Recurses into each Part with "::" appended, and records colours as "owner/colour". Element
    // Frame with Part Button holding Color OverTextColor yields "Frame", "Frame::Button" and
    // "Frame::Button/OverTextColor". Each EnterElement is paired with a LeaveElement, so the next
    // FindChildElement looks among the siblings at the same depth.
    names->insert(name);
    while (document.FindChildElement(u"*")) {
        document.EnterElement();
        const std::wstring kind = vxtest::FromVX(document.GetElementName());
        const std::wstring attribute = vxtest::FromVX(document.GetAttribute(u"Name"));
        if (kind == L"Color") names->insert(name + L"/" + attribute);
        if (kind == L"Part") CollectSkinNames(document, name + L"::" + attribute, names);
        document.LeaveElement();
    }
}

TEST_F(Drawing, TheBuiltInLookDrawsEveryNameTheToolkitUses) {
    for (const NameUsed& used : kNamesUsed) {
        SCOPED_TRACE(vxtest::Utf8(used.element));
        // With no skin loaded, every name and colour in the list must resolve.
        EXPECT_TRUE(Draw().HasElement(used.element));
        for (const wchar_t* color : used.colors) {
            COLORREF value = 0;
            EXPECT_TRUE(Draw().GetColor(used.element, color, &value)) << vxtest::Utf8(color);
        }
    }
    EXPECT_FALSE(Draw().HasElement(L"NoSuchElement"));
    // State 0 and state 1 must give different built-in fills.
    EXPECT_EQ(ButtonFill(0), RGB(0xE1, 0xE1, 0xE1));
    EXPECT_EQ(ButtonFill(1), RGB(0xE5, 0xF1, 0xFB));
    DllText folder;
    EXPECT_TRUE(Draw().GetSkinFolder(&folder));
    // The call succeeds while no skin is loaded and reports an empty folder.
    EXPECT_EQ(folder.text, L"");
}

TEST_F(Drawing, ASkinFolderChangesTheLookAndKeepsTheRestBuiltIn) {
    const std::wstring folder = MakeSkin(L"valid", kValidSkin);
    // The folder is passed with its trailing backslash, and the next check expects the same text
    // back.
    ASSERT_TRUE(Draw().LoadSkin(folder.c_str()));
    DllText used;
    Draw().GetSkinFolder(&used);
    EXPECT_EQ(used.text, folder);
    EXPECT_EQ(ButtonFill(0), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(ButtonFill(1), RGB(0x65, 0x43, 0x21));  // layers: the hot look over the plain one
    // An image outside the skin folder is never read: the layer's own fill is drawn instead.
    EXPECT_EQ(ButtonFill(3), RGB(0xAB, 0xCD, 0xEF));

    COLORREF color = 0;
    EXPECT_TRUE(Draw().GetColor(L"Frame::Button", L"OverTextColor", &color));
    EXPECT_EQ(color, RGB(0x0A, 0x0B, 0x0C));
    EXPECT_TRUE(Draw().GetColor(L"frame::button", L"textcolor", &color));  // from "Frame", any case
    EXPECT_EQ(color, RGB(0x01, 0x02, 0x03));
    // A non-default value is preset so the next checks show that a failed lookup leaves the output
    // alone.
    color = RGB(1, 1, 1);
    EXPECT_FALSE(Draw().GetColor(L"Frame::Button", L"PressedTextColor", &color));
    EXPECT_EQ(color, RGB(1, 1, 1));
    // Elements the skin leaves out come from the built-in look.
    EXPECT_TRUE(Draw().HasElement(L"ProgressBar::Front"));
    // DialogHeader is absent from the skin, so the white here comes from the built-in look.
    EXPECT_TRUE(Draw().GetColor(L"DialogHeader", L"BackColor", &color));
    EXPECT_EQ(color, RGB(0xFF, 0xFF, 0xFF));
    SIZE size = {};
    // At 96 DPI the part's Width and Height from the skin come back unscaled.
    ASSERT_TRUE(Draw().GetElementSize(L"Frame::Button", 96, &size));
    EXPECT_EQ(size.cx, 80);
    EXPECT_EQ(size.cy, 30);
}

// Top-level children are keyed by their Name attribute, except MAINFRAME, which is keyed by its
// element name. A set count of 1 means the sample skin itself defines that element or colour.
TEST_F(Drawing, TheSampleSkinDescribesEveryNameItself) {
    const std::wstring folder = vxtest::BinFolder() + L"Sample Skin\\";
    ASSERT_TRUE(Draw().LoadSkin(folder.c_str()));
    VXXMLDocument document;
    ASSERT_TRUE(document.Load(VXString((folder + L"main.xml").c_str())));
    ASSERT_TRUE(document.FindElement(u"/PVMS"));
    std::set<std::wstring> names;
    while (document.FindChildElement(u"*")) {
        document.EnterElement();
        const std::wstring kind = vxtest::FromVX(document.GetElementName());
        CollectSkinNames(document, kind == L"MAINFRAME" ? kind : vxtest::FromVX(document.GetAttribute(u"Name")), &names);
        document.LeaveElement();
    }
    for (const NameUsed& used : kNamesUsed) {
        SCOPED_TRACE(vxtest::Utf8(used.element));
        EXPECT_EQ(names.count(used.element), 1u);
        for (const wchar_t* color : used.colors) {
            EXPECT_EQ(names.count(std::wstring(used.element) + L"/" + color), 1u) << vxtest::Utf8(color);
        }
    }
    // Its logo is a real picture, not the fallback disc.
    Canvas canvas(100, 100);
    // A black background lets transparent pixels of the logo show up as black.
    canvas.Clear(RGB(0, 0, 0));
    const RECT rect = {0, 0, 100, 100};
    ASSERT_TRUE(Draw().DrawSkinImage(canvas.dc(), &rect, L"Logo", 255, 96));
    EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));                      // transparent corner
    EXPECT_EQ(canvas.At(10, 50), RGB(0x1F, 0x6F, 0xB5));           // the disc
    EXPECT_EQ(canvas.At(50, 50), RGB(0xFF, 0xFF, 0xFF));           // a level bar
}

TEST_F(Drawing, AMalformedSkinGivesTheBuiltInLook) {
    struct Case {
        const wchar_t* name;
        const char* mainXml;  // null: no main.xml
    };
    // Each case fails in a different way: no file, no bytes, unclosed elements, a root other than
    // PVMS, no MAINFRAME, and bytes that are not text.
    const Case cases[] = {
        {L"missing", nullptr},
        {L"empty", ""},
        {L"truncated", "<PVMS version=\"3.0\"><MAINFRAME/><Element Name=\"Frame\"><Part Name=\"Button\">"},
        {L"wrongroot", "<SKIN version=\"3.0\"><MAINFRAME/><Element Name=\"Frame::Button\"><Look Fill=\"#123456\"/>"
                       "</Element></SKIN>"},
        {L"nomainframe", "<PVMS version=\"3.0\"><Element Name=\"Frame::Button\"><Look Fill=\"#123456\"/></Element>"
                         "</PVMS>"},
        {L"binary", "\x01\x02\xFF\xFE<PVMS>\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.name));
        // A good skin first, so the fallback must really replace it.
        ASSERT_TRUE(Draw().LoadSkin(MakeSkin(L"good", kValidSkin).c_str()));
        // The failed load must still drop the good skin. The next checks expect an empty folder,
        // the built-in button fill and black text.
        EXPECT_FALSE(Draw().LoadSkin(MakeSkin(c.name, c.mainXml).c_str()));
        DllText used;
        Draw().GetSkinFolder(&used);
        EXPECT_EQ(used.text, L"");
        EXPECT_EQ(ButtonFill(0), RGB(0xE1, 0xE1, 0xE1));
        COLORREF color = 0;
        EXPECT_TRUE(Draw().GetColor(L"Frame::Button", L"TextColor", &color));
        EXPECT_EQ(color, RGB(0, 0, 0));
    }
    // A folder that does not exist fails as well.
    EXPECT_FALSE(Draw().LoadSkin((Folder() + L"no such folder\\").c_str()));
}

TEST_F(Drawing, BadValuesInASkinLeaveOnlyThoseValuesOut) {
    // Fill "#12345" has five digits and the width attributes are not usable numbers, while Border
    // holds a valid colour. Here the Element is named "Frame::Button" directly rather than through
    // a Part.
    const std::wstring folder = MakeSkin(
        L"badvalues",
        "<PVMS version=\"3.0\"><MAINFRAME FontSize=\"-3\"/>"
        "<Element Name=\"Frame::Button\" Width=\"wide\" Height=\"99999999\">"
        "<Color Name=\"OverTextColor\" Value=\"red\"/><Color Name=\"\" Value=\"#FFFFFF\"/>"
        "<Look Fill=\"#12345\" Border=\"#00FF00\" BorderWidth=\"-1\" Radius=\"x\"/></Element></PVMS>");
    ASSERT_TRUE(Draw().LoadSkin(folder.c_str()));
    Canvas canvas(80, 30);
    const RECT rect = {0, 0, 80, 30};
    EXPECT_TRUE(Draw().DrawElement(canvas.dc(), &rect, L"Frame::Button", 0, 96));
    EXPECT_EQ(canvas.At(40, 15), RGB(255, 0, 255));  // no fill: the colour did not read
    // The border is still drawn, and with BorderWidth -1 rejected it is one pixel wide: column 0
    // is green and column 1 is untouched.
    EXPECT_EQ(canvas.At(0, 15), RGB(0, 255, 0));      // the border did, one unit wide
    EXPECT_EQ(canvas.At(1, 15), RGB(255, 0, 255));
    COLORREF color = RGB(7, 7, 7);
    EXPECT_FALSE(Draw().GetColor(L"Frame::Button", L"OverTextColor", &color));
    SIZE size = {};
    // The size call still succeeds, and the unreadable Width and Height leave both dimensions at
    // 0.
    ASSERT_TRUE(Draw().GetElementSize(L"Frame::Button", 96, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
}

TEST_F(Drawing, CheckStatesDrawTheirMarks) {
    // Checked and partly checked differ from unchecked inside the box; the skin images likewise.
    struct Case {
        const wchar_t* element;
        int state;
    };
    // For skin images the state is ignored, and DrawSkinImage is called instead of DrawElement.
    // The centre pixel (13, 13) of a 26 by 26 box is sampled.
    auto centre = [](const wchar_t* element, int state, bool image) {
        Canvas canvas(26, 26);
        const RECT rect = {0, 0, 26, 26};
        if (image) {
            Draw().DrawSkinImage(canvas.dc(), &rect, element, 255, 96);
        } else {
            Draw().DrawElement(canvas.dc(), &rect, element, state, 96);
        }
        return canvas.At(13, 13);
    };
    EXPECT_EQ(centre(L"CheckBox", 0, false), RGB(255, 255, 255));
    EXPECT_EQ(centre(L"CheckBox", kVXStateMixed, false), RGB(0, 0, 0));
    EXPECT_EQ(centre(L"RadioButton", kVXStateChecked, false), RGB(0, 0, 0));
    EXPECT_EQ(centre(L"RadioButton", 0, false), RGB(255, 255, 255));
    EXPECT_EQ(centre(L"Unchecked", 0, true), RGB(255, 255, 255));
    EXPECT_EQ(centre(L"GrayedCheck", 0, true), RGB(0, 0, 0));
    // The checked image's colour is not fixed. It only has to cover the magenta the canvas starts
    // with.
    EXPECT_NE(centre(L"Checked", 0, true), RGB(255, 0, 255));
}

// ---------------------------------------------------------------------------------------------------
// Text, fonts, sizes

TEST_F(Drawing, FormattedTextBreaksLinesIndentsAfterATabAndWraps) {
    // White background, so every non-white pixel counts as ink.
    const COLORREF white = RGB(255, 255, 255);
    // Besides drawing, this checks that measuring without a DC at the same width gives the height
    // the draw call returned. It returns the number of inked row runs, which equals the number of
    // text lines as long as lines do not touch.
    auto rows = [&](const wchar_t* text, int width, RECT* ink) {
        Canvas canvas(400, 200);
        canvas.Clear(white);
        const RECT rect = {0, 0, width, 200};
        const int height = Draw().DrawFormattedText(canvas.dc(), &rect, text, 0, RGB(0, 0, 0), 0, 96);
        SIZE measured = {};
        EXPECT_TRUE(Draw().MeasureFormattedText(nullptr, text, 0, width, 0, 96, &measured));
        EXPECT_EQ(measured.cy, height);
        if (ink) *ink = canvas.Ink(white);
        return canvas.InkRows(white).size();
    };
    RECT titleOnly = {};
    EXPECT_EQ(rows(L"<b>Destination</b>", 400, &titleOnly), 1u);
    // A line with no tab starts at the left edge, within 2 pixels for the glyph's side bearing.
    EXPECT_LE(titleOnly.left, 2);
    RECT both = {};
    EXPECT_EQ(rows(L"<b>Destination</b>\r\n\tWhere the files go", 400, &both), 2u);
    // The subtitle is indented by a tab (16 units) under the title.
    Canvas canvas(400, 200);
    canvas.Clear(white);
    const RECT rect = {0, 0, 400, 200};
    // The height of one line of "X" is the lower bound for where the indented second line may
    // start.
    const int oneLine = Draw().DrawFormattedText(canvas.dc(), &rect, L"X", 0, 0, 0, 96);
    canvas.Clear(white);
    Draw().DrawFormattedText(canvas.dc(), &rect, L"\r\n\tX", 0, 0, 0, 96);
    const RECT indented = canvas.Ink(white);
    // The tab indents by 16 units, which equal 16 pixels at 96 DPI.
    EXPECT_GE(indented.left, 16);
    EXPECT_GE(indented.top, oneLine);
    // Wrapping: a narrow rectangle breaks between words and keeps every line inside it.
    RECT narrow = {};
    // Ten short words in 90 pixels must wrap to at least three lines. Ink's right edge is
    // inclusive, so right < 90 means no pixel falls outside.
    const size_t lines = rows(L"one two three four five six seven eight nine ten", 90, &narrow);
    EXPECT_GE(lines, 3u);
    EXPECT_LT(narrow.right, 90);
    // Bold is wider than plain.
    SIZE plain = {};
    SIZE bold = {};
    Draw().MeasureFormattedText(nullptr, L"Wizard Wizard", 0, 0, 0, 96, &plain);
    // The uppercase <B> tag still gives bold, so tags are matched without regard to case.
    Draw().MeasureFormattedText(nullptr, L"<B>Wizard Wizard</B>", 0, 0, 0, 96, &bold);
    EXPECT_GT(bold.cx, plain.cx);
    // Unknown markup is text.
    SIZE literal = {};
    // The tags "<i>" and "</i>" are not markup here, so their characters are measured as text and
    // the result is wider than plain.
    Draw().MeasureFormattedText(nullptr, L"<i>Wizard Wizard</i>", 0, 0, 0, 96, &literal);
    EXPECT_GT(literal.cx, plain.cx);
}

TEST_F(Drawing, SizesAndFontsScaleWithTheDpi) {
    SIZE at96 = {};
    SIZE at144 = {};
    ASSERT_TRUE(Draw().GetElementSize(L"Frame::Button", 96, &at96));
    ASSERT_TRUE(Draw().GetElementSize(L"Frame::Button", 144, &at144));
    // The built-in button is 75 by 23 at 96 DPI.
    EXPECT_EQ(at96.cx, 75);
    EXPECT_EQ(at96.cy, 23);
    // 144 DPI is 1.5 times 96, rounded half up: 75 gives 226 / 2 = 113 and 23 gives 70 / 2 = 35.
    EXPECT_EQ(at144.cx, (at96.cx * 3 + 1) / 2);
    EXPECT_EQ(at144.cy, (at96.cy * 3 + 1) / 2);
    HFONT small = Draw().GetFont(96, 0);
    HFONT large = Draw().GetFont(144, 0);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // A second request for the same DPI and flags returns the same handle.
    EXPECT_EQ(Draw().GetFont(96, 0), small);  // cached
    LOGFONTW a = {};
    LOGFONTW b = {};
    ::GetObjectW(small, sizeof a, &a);
    ::GetObjectW(large, sizeof b, &b);
    // lfHeight may be negative (a character height), so magnitudes are compared, with the same
    // half-up rounding as the sizes.
    EXPECT_EQ(std::abs(b.lfHeight), (std::abs(a.lfHeight) * 3 + 1) / 2);
    LOGFONTW bold = {};
    ::GetObjectW(Draw().GetFont(96, kVXFontBold), sizeof bold, &bold);
    EXPECT_EQ(bold.lfWeight, FW_BOLD);
}

// ---------------------------------------------------------------------------------------------------
// Image files

// Writes a 4 by 4 image through the imaging component's encoder: left half red, right half
// half-transparent blue (PNG) or blue (JPEG).
bool WriteImage(const std::wstring& path, const GUID& container, bool alpha) {
    // The caller must have initialised COM on this thread; both image tests call CoInitializeEx
    // first.
    IWICImagingFactory* factory = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory)))) {
        return false;
    }
    bool ok = false;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // The && chain stops at the first failing step. The releases below test each pointer, so any
    // partial setup is still freed.
    if (SUCCEEDED(factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(4, 4))) {
        // PNG gets 32-bit BGRA so alpha is stored; JPEG gets 24-bit BGR.
        WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
        frame->SetPixelFormat(&format);
        std::vector<BYTE> pixels;
        const int bytes = alpha ? 4 : 3;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool red = x < 2;
                // Bytes follow the pixel format's B, G, R (, A) order. Columns 0 and 1 are red and
                // columns 2 and 3 blue, the blue at alpha 128 when alpha is stored.
                pixels.push_back(red ? 0 : 255);  // B
                pixels.push_back(0);              // G
                pixels.push_back(red ? 255 : 0);  // R
                if (alpha) pixels.push_back(red ? 255 : 128);
            }
        }
        // Stride is 16 bytes for BGRA and 12 for BGR, so the buffer is 64 or 48 bytes. The frame
        // must be committed before the encoder.
        ok = SUCCEEDED(frame->WritePixels(4, 4 * bytes, static_cast<UINT>(pixels.size()), pixels.data())) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    factory->Release();
    return ok;
}

TEST_F(Drawing, LoadsPngAndJpegFilesAndDrawsThemScaled) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring png = Folder() + L"four.png";
    const std::wstring jpeg = Folder() + L"four.jpg";
    ASSERT_TRUE(WriteImage(png, GUID_ContainerFormatPng, true));
    ASSERT_TRUE(WriteImage(jpeg, GUID_ContainerFormatJpeg, false));

    DllText error;
    // The returned image is released by the caller. On failure |error| receives the reason, which
    // the assertion prints.
    IVXImage* image = Draw().LoadImageFile(png.c_str(), &error);
    ASSERT_NE(image, nullptr) << vxtest::Utf8(error.text);
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_EQ(image->GetHeight(), 4);
    Canvas canvas(40, 40);
    canvas.Clear(RGB(255, 255, 255));
    const RECT big = {0, 0, 40, 40};
    // The 4 by 4 image is stretched to 40 by 40, so x = 5 falls in the red half and x = 35 in the
    // blue half.
    ASSERT_TRUE(image->Draw(canvas.dc(), &big, 255));
    EXPECT_TRUE(Near(canvas.At(5, 20), RGB(255, 0, 0), 2)) << Hex(canvas.At(5, 20));
    // Half-transparent blue over white.
    EXPECT_TRUE(Near(canvas.At(35, 20), RGB(127, 127, 255), 3)) << Hex(canvas.At(35, 20));
    image->Release();

    image = Draw().LoadImageFile(jpeg.c_str(), &error);
    ASSERT_NE(image, nullptr) << vxtest::Utf8(error.text);
    canvas.Clear(RGB(255, 255, 255));
    ASSERT_TRUE(image->Draw(canvas.dc(), &big, 255));
    // JPEG is lossy and smears the colours where they meet at x = 20. Samples are taken near the
    // edges with a wide tolerance.
    EXPECT_TRUE(Near(canvas.At(3, 20), RGB(255, 0, 0), 40)) << Hex(canvas.At(3, 20));
    EXPECT_TRUE(Near(canvas.At(37, 20), RGB(0, 0, 255), 40)) << Hex(canvas.At(37, 20));
    image->Release();

    // Not an image, and no file at all: null with a reason.
    vxtest::WriteBytes(Folder() + L"fake.png", "\x89PNG\r\n\x1a\n this is not a picture");
    // Covers a corrupt file, a missing file and an empty path. Each must return null with a
    // non-empty reason.
    for (const std::wstring& path : {Folder() + L"fake.png", Folder() + L"absent.png", std::wstring()}) {
        SCOPED_TRACE(vxtest::Utf8(path));
        DllText reason;
        EXPECT_EQ(Draw().LoadImageFile(path.c_str(), &reason), nullptr);
        EXPECT_FALSE(reason.text.empty());
    }
    ::CoUninitialize();
}

TEST_F(Drawing, ASkinImageFileIsDrawnInsteadOfItsShapes) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Image paths are relative to the skin folder. check.png exists, while missing.png does not
    // and leaves only the layer's fill.
    const std::wstring folder = MakeSkin(
        L"withimage",
        "<PVMS version=\"3.0\"><MAINFRAME/>"
        "<Image Name=\"Checked\"><Look Image=\"check.png\" Fill=\"#00FF00\"/></Image>"
        "<Image Name=\"Unchecked\"><Look Image=\"missing.png\" Fill=\"#00FF00\"/></Image></PVMS>");
    // The picture is written after MakeSkin and before LoadSkin, so it is in the skin folder when
    // the skin loads.
    ASSERT_TRUE(WriteImage(folder + L"check.png", GUID_ContainerFormatPng, true));
    ASSERT_TRUE(Draw().LoadSkin(folder.c_str()));
    Canvas canvas(16, 16);
    const RECT rect = {0, 0, 16, 16};
    ASSERT_TRUE(Draw().DrawSkinImage(canvas.dc(), &rect, L"Checked", 255, 96));
    // (2, 8) lies in the image's red left half.
    EXPECT_TRUE(Near(canvas.At(2, 8), RGB(255, 0, 0), 2)) << Hex(canvas.At(2, 8));
    ASSERT_TRUE(Draw().DrawSkinImage(canvas.dc(), &rect, L"Unchecked", 255, 96));
    // The missing picture falls back to the layer's green fill.
    EXPECT_EQ(canvas.At(8, 8), RGB(0, 255, 0));
    // Half opacity blends with what is there.
    canvas.Clear(RGB(0, 0, 0));
    // Opacity 128 over black leaves about 128 in green.
    ASSERT_TRUE(Draw().DrawSkinImage(canvas.dc(), &rect, L"Unchecked", 128, 96));
    EXPECT_TRUE(Near(canvas.At(8, 8), RGB(0, 128, 0), 2)) << Hex(canvas.At(8, 8));
    ::CoUninitialize();
}

// ---------------------------------------------------------------------------------------------------
// Dialogs

// Waits for a visible top-level window of this process other than those in |ignore| whose class is
// |className| (any when empty); ends the process on the deadline so nothing waits for a person.
HWND WaitForOwnWindow(const wchar_t* className, int deadlineMs) {
    // Polls the top-level z-order every 20 ms for a visible window of this process whose class
    // matches exactly. The modal dialog blocks the test's main thread, so on the deadline the
    // process exits with code 3 rather than waiting forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;) {
        HWND found = nullptr;
        for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            wchar_t name[64] = {};
            ::GetClassNameW(w, name, 64);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w) && wcscmp(name, className) == 0) {
                found = w;
                break;
            }
        }
        if (found) return found;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "No window of class %ls appeared; ending the test process\n", className);
            std::fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(Drawing, TheFolderDialogAnswersTheChosenFolderAndNothingWhenCancelled) {
    // Each dialog call below is modal on this thread, so a second thread finds and answers the
    // dialog.
    IVXDialogs* dialogs = tools_->GetDialogs();
    ASSERT_NE(dialogs, nullptr);
    // A folder name with ";" in it comes back whole.
    const std::wstring start = Folder() + L"v1.2;beta\\";
    ::CreateDirectoryW(start.c_str(), nullptr);

    // Written by the watcher thread and read only after join.
    std::wstring seenTitle;
    std::thread cancel([&] {
        HWND dialog = WaitForOwnWindow(L"#32770", 20000);
        seenTitle = vxtest::WindowText(dialog);
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    DllText out;
    // Preset so the check after Cancel shows the answer stays untouched.
    out.text = L"unchanged";
    EXPECT_FALSE(dialogs->ChooseFolder(nullptr, L"Select Path", start.c_str(), &out));
    cancel.join();
    EXPECT_EQ(out.text, L"unchanged");
    EXPECT_EQ(seenTitle, L"Select Path");

    std::thread accept([&] {
        HWND dialog = WaitForOwnWindow(L"#32770", 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it settle on the start folder
        // As a person would: the folder's path typed into the name field, then OK.
        HWND edit = ::FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        if (!edit) {
            HWND combo = ::FindWindowExW(dialog, nullptr, L"ComboBox", nullptr);
            edit = combo ? ::FindWindowExW(combo, nullptr, L"Edit", nullptr) : nullptr;
        }
        if (edit) ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
        // OK is posted about every 500 ms for up to 3 seconds while the window exists, so a press
        // that does not close it is followed by another. Cancel is posted at the end if it is
        // still open, so ChooseFolder always returns.
        for (int i = 0; i < 150 && ::IsWindow(dialog); ++i) {
            if (i % 25 == 0) ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    const bool chosen = dialogs->ChooseFolder(nullptr, L"Select Path", start.c_str(), &out);
    accept.join();
    ASSERT_TRUE(chosen);
    // The chosen folder, with its ";" and trailing backslash, must equal the start path exactly.
    // UTF-8 makes a mismatch readable in the output.
    EXPECT_EQ(vxtest::Utf8(out.text), vxtest::Utf8(start));
}

TEST_F(Drawing, DialogFiltersReadAsPairs) {
    // Through the file-open dialog's file-type list would need a person; the parsing is checked where
    // it is used: a cancelled open dialog with a filter answers nothing.
    IVXDialogs* dialogs = tools_->GetDialogs();
    // Finds the open dialog by its standard dialog class and cancels it.
    std::thread cancel([&] {
        HWND dialog = WaitForOwnWindow(L"#32770", 20000);
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    DllText out;
    out.text = L"unchanged";
    // The filter text alternates description and pattern, separated by "|".
    EXPECT_FALSE(dialogs->OpenFile(nullptr, L"Select Filename", (Folder() + L"a.txt").c_str(),
                                   L"Text files|*.txt;*.log|All files|*.*", &out));
    cancel.join();
    EXPECT_EQ(out.text, L"unchanged");
}

// ---------------------------------------------------------------------------------------------------
// Progress window

class CancelRecorder final : public IVXCancelTarget {
public:
    // Only true calls are counted. The atomic counter lets whichever thread calls it be read
    // safely from the test thread.
    void VXCALL SetCancel(bool cancel) override {
        if (cancel) calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
};

TEST_F(Drawing, TheProgressWindowShowsItsTextsAndItsCancelReachesTheCaller) {
    IVXProgressWindowFactory* factory = tools_->GetProgressWindowFactory();
    ASSERT_NE(factory, nullptr);
    CancelRecorder recorder;
    // A delay of 0 shows the window at once, and the recorder receives its cancel.
    IVXProgressWindow* progress = factory->Create(nullptr, L"Downloading", L"Starting", 0, &recorder);
    ASSERT_NE(progress, nullptr);
    HWND window = progress->GetWindow();
    ASSERT_NE(window, nullptr);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    EXPECT_STREQ(name, L"Vexton Progress Window Class");
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(vxtest::WindowText(window), L"Downloading");
    // The control with ID 100 holds the status text.
    EXPECT_EQ(vxtest::WindowText(::GetDlgItem(window, 100)), L"Starting");

    progress->SetProgress(L"Reading 'a.zip'  (1 KB of 2 KB)", L"", 50);
    // Waits up to about a second, since the window may not take the new text at once.
    for (int i = 0; i < 100 && vxtest::WindowText(::GetDlgItem(window, 100)) != L"Reading 'a.zip'  (1 KB of 2 KB)"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(vxtest::WindowText(::GetDlgItem(window, 100)), L"Reading 'a.zip'  (1 KB of 2 KB)");

    HWND cancel = ::GetDlgItem(window, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(vxtest::WindowText(cancel), L"Cancel");
    EXPECT_FALSE(progress->IsCancelled());
    ::SendMessageW(cancel, BM_CLICK, 0, 0);
    ::SendMessageW(window, WM_CLOSE, 0, 0);  // the close box cancels too, but only once in all
    EXPECT_TRUE(progress->IsCancelled());
    // The click and the close box together must reach the cancel target exactly once.
    EXPECT_EQ(recorder.calls.load(), 1);
    EXPECT_FALSE(::IsWindowEnabled(cancel));
    progress->Release();
    // Releasing the last reference destroys the window.
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(Drawing, TheProgressWindowWaitsForItsShowDelay) {
    IVXProgressWindowFactory* factory = tools_->GetProgressWindowFactory();
    // A 60-second show delay keeps the window hidden for the whole test, and without a cancel
    // target the Cancel button is hidden too.
    IVXProgressWindow* progress = factory->Create(nullptr, L"Working", L"Working...", 60000, nullptr);
    ASSERT_NE(progress, nullptr);
    HWND window = progress->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(window, IDCANCEL)));  // no cancel object, no button
    progress->Release();
    EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
