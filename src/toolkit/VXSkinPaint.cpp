/*
 * Routes every skin query and text call to an IVXDrawing service when one can be reached, and
 * otherwise falls back to GDI and system metrics. Services come from the overrides set by
 * VXToolkitSetDrawingServices, else from the loaded tools module, which is looked up on each call.
 * Formatted text goes to the service whole; on the plain path its markup is stripped and its
 * layout flags are mapped onto DrawTextW formats. Plain text always uses DrawTextW with the skin
 * font or the fallback font.
 */
#include "toolkit/VXSkinPaint.h"

#include "foundation/VXDllString.h"
#include "foundation/win/VXSupportModules.h"

namespace {

// Each override is checked on its own, so a null drawing override still falls back to the module
// while a dialogs override is set.
IVXDrawing* g_drawing = nullptr;
IVXDialogs* g_dialogs = nullptr;

// The system's message font at |dpi|, kept per (dpi, flags) for the process: used only when no
// drawing service is there.
HFONT FallbackFont(int dpi, int flags) {
    struct Entry {
        int dpi;
        int flags;
        HFONT font;
    };
    // Up to 16 fonts, keyed by dpi and flags, live for the whole process and are never deleted
    // here.
    static Entry cache[16] = {};
    static int used = 0;
    for (int i = 0; i < used; ++i) {
        if (cache[i].dpi == dpi && cache[i].flags == flags) return cache[i].font;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    // Falls back to Tahoma with a 12-pixel height when the system metrics cannot be read.
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        font = metrics.lfMessageFont;
    } else {
        ::lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
        font.lfHeight = -12;
    }
    // The system font is at the screen's DPI; scale it to the one asked for.
    HDC screen = ::GetDC(nullptr);
    const int screenDpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    // Scales from the screen's dpi to the requested one, treating 0 or less as 96. A -12 height on
    // a 96-dpi screen asked for at 144 dpi becomes -18; the large flag then makes it -24.
    font.lfHeight = ::MulDiv(font.lfHeight, dpi > 0 ? dpi : 96, screenDpi > 0 ? screenDpi : 96);
    if (flags & kVXFontLarge) font.lfHeight = font.lfHeight * 4 / 3;
    if (flags & kVXFontBold) font.lfWeight = FW_BOLD;
    if (flags & kVXFontUnderline) font.lfUnderline = TRUE;
    HFONT made = ::CreateFontIndirectW(&font);
    // Only a created font is cached; if creation fails, the stock GUI font is returned.
    if (made && used < 16) cache[used++] = Entry{dpi, flags, made};
    return made ? made : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Removes the bold tags and turns each tab into four spaces, so the plain fallback shows no
// markup.
VXString WithoutMarkup(const VXString& text) {
    VXString plain = text;
    plain.Replace(u"<b>", u"");
    plain.Replace(u"</b>", u"");
    plain.Replace(u"\t", u"    ");
    return plain;
}

}  // namespace

IVXDrawing* VXToolkitDrawing() {
    // The override comes first; the tools module is asked again on every call, so a module loaded
    // later is picked up.
    if (g_drawing) return g_drawing;
    IVXTools* tools = VXSupportModules::Get().Tools();
    return tools ? tools->GetDrawing() : nullptr;
}

IVXDialogs* VXToolkitDialogs() {
    if (g_dialogs) return g_dialogs;
    IVXTools* tools = VXSupportModules::Get().Tools();
    return tools ? tools->GetDialogs() : nullptr;
}

void VXToolkitSetDrawingServices(IVXDrawing* drawing, IVXDialogs* dialogs) {
    g_drawing = drawing;
    g_dialogs = dialogs;
}

bool VXDrawSkinElement(HDC dc, const RECT& rect, const wchar_t* name, int state, int dpi) {
    IVXDrawing* drawing = VXToolkitDrawing();
    return drawing && drawing->DrawElement(dc, &rect, name, state, dpi);
}

bool VXDrawSkinImage(HDC dc, const RECT& rect, const wchar_t* name, int dpi) {
    IVXDrawing* drawing = VXToolkitDrawing();
    return drawing && drawing->DrawSkinImage(dc, &rect, name, 255, dpi);
}

COLORREF VXSkinColor(const wchar_t* name, const wchar_t* color, COLORREF fallback) {
    IVXDrawing* drawing = VXToolkitDrawing();
    COLORREF value = fallback;
    // The result is the service's value only when the call returns true; otherwise it is the
    // fallback.
    if (drawing && drawing->GetColor(name, color, &value)) return value;
    return fallback;
}

bool VXSkinHasColor(const wchar_t* name, const wchar_t* color) {
    IVXDrawing* drawing = VXToolkitDrawing();
    COLORREF value = 0;
    return drawing && drawing->GetColor(name, color, &value);
}

SIZE VXSkinElementSize(const wchar_t* name, int dpi, SIZE fallback) {
    IVXDrawing* drawing = VXToolkitDrawing();
    SIZE size{0, 0};
    // A failed query gives the whole fallback; a successful one may still leave single dimensions
    // at 0 or less, and those take the fallback's values.
    if (!drawing || !drawing->GetElementSize(name, dpi, &size)) return fallback;
    if (size.cx <= 0) size.cx = fallback.cx;
    if (size.cy <= 0) size.cy = fallback.cy;
    return size;
}

HFONT VXSkinFont(int dpi, int flags) {
    IVXDrawing* drawing = VXToolkitDrawing();
    HFONT font = drawing ? drawing->GetFont(dpi, flags) : nullptr;
    // A null font from the service also leads to the fallback font.
    return font ? font : FallbackFont(dpi, flags);
}

int VXDrawFormattedText(HDC dc, const RECT& rect, const VXString& text, int fontFlags, COLORREF color, int layoutFlags,
                        int dpi) {
    if (IVXDrawing* drawing = VXToolkitDrawing()) {
        return drawing->DrawFormattedText(dc, &rect, text.wc_str(), fontFlags, color, layoutFlags, dpi);
    }
    // The plain path always expands tabs and draws "&" literally. Centre and right map to
    // DrawTextW alignment, single line to DT_SINGLELINE, and anything else wraps at words.
    UINT format = DT_NOPREFIX | DT_EXPANDTABS;
    if (layoutFlags & kVXTextCenter) format |= DT_CENTER;
    if (layoutFlags & kVXTextRight) format |= DT_RIGHT;
    format |= (layoutFlags & kVXTextSingleLine) ? DT_SINGLELINE : DT_WORDBREAK;
    // DT_VCENTER is added only with single line, the only mode in which DrawTextW centres
    // vertically.
    if ((layoutFlags & kVXTextMiddle) && (layoutFlags & kVXTextSingleLine)) format |= DT_VCENTER;
    return VXDrawPlainText(dc, rect, WithoutMarkup(text), fontFlags, color, format, dpi);
}

SIZE VXMeasureFormattedText(const VXString& text, int fontFlags, int width, int layoutFlags, int dpi) {
    SIZE size{0, 0};
    if (IVXDrawing* drawing = VXToolkitDrawing()) {
        if (drawing->MeasureFormattedText(nullptr, text.wc_str(), fontFlags, width, layoutFlags, dpi, &size)) return size;
        // When the service exists but cannot measure, the result is zero rather than the plain
        // measurement.
        return SIZE{0, 0};
    }
    UINT format = DT_NOPREFIX | DT_EXPANDTABS;
    // No width means one unbroken line.
    format |= (layoutFlags & kVXTextSingleLine) || width <= 0 ? DT_SINGLELINE : DT_WORDBREAK;
    return VXMeasurePlainText(WithoutMarkup(text), fontFlags, width, format, dpi);
}

int VXDrawPlainText(HDC dc, const RECT& rect, const VXString& text, int fontFlags, COLORREF color, UINT format, int dpi) {
    HGDIOBJ old = ::SelectObject(dc, VXSkinFont(dpi, fontFlags));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, color);
    RECT area = rect;
    // Returns DrawTextW's result, the height of the drawn text.
    const int used = ::DrawTextW(dc, text.wc_str(), text.Length(), &area, format);
    ::SelectObject(dc, old);
    return used;
}

SIZE VXMeasurePlainText(const VXString& text, int fontFlags, int width, UINT format, int dpi) {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return SIZE{0, 0};
    HGDIOBJ old = ::SelectObject(screen, VXSkinFont(dpi, fontFlags));
    // Without a width, the measuring rectangle is 0x7FFF pixels wide, so wrapping formats do not
    // break lines.
    RECT area{0, 0, width > 0 ? width : 0x7FFF, 0};
    // Empty text is measured as a space so the height is still one line, while its reported width
    // is 0.
    const VXString measured = text.IsEmpty() ? VXString(u" ") : text;
    ::DrawTextW(screen, measured.wc_str(), measured.Length(), &area, (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    // Vertical alignment flags were removed before DT_CALCRECT so they cannot move the measured
    // rectangle.
    return SIZE{text.IsEmpty() ? 0 : area.right - area.left, area.bottom - area.top};
}
