/*
 * Draws skinned interface elements and formatted text for callers that hold a device context, and
 * loads the skin that sets their look. A skin is read from a folder's main.xml into a SkinModel,
 * and element lookups fall back to a built-in model parsed in the constructor. Images and fonts
 * are cached in maps keyed by case-folded file name or by (dpi, flags), and loading a skin clears
 * both caches. Each public VXCALL method takes lock_ before it touches the models, caches or
 * folder_, then calls private helpers such as Resolve, SkinImage, FontLocked and Layout, which
 * expect the lock to be held already. Every public method catches all exceptions and reports them
 * as false, zero or null.
 */
#include "Drawing.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "GdiScope.h"
#include "Images.h"
#include "Log.h"
#include "ModuleText.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {

// Source tag passed to the log for skin messages.
constexpr const wchar_t* kSource = L"Skin";
// A skin's main.xml larger than this is not a skin.
constexpr size_t kMaxSkinFile = 4 * 1024 * 1024;
// Tab stops and the indent of a line that starts with a tab, in units.
constexpr int kTabUnits = 16;

// Converts skin units (pixels at 96 dpi) to device pixels, treating a missing dpi as 96: 16 units
// at 144 dpi give 24.
int Scale(int units, int dpi) { return ::MulDiv(units, dpi > 0 ? dpi : 96, 96); }

// The visual state is the low four bits of state, clamped to 0..3, so 0x25 gives 5 and then 3.
int VisualState(int state) { return std::clamp(state & 0x0F, 0, 3); }
// Mixed takes precedence over checked: 2 for mixed, 1 for checked, 0 otherwise.
int CheckedState(int state) {
    if (state & kVXStateMixed) return 2;
    return (state & kVXStateChecked) ? 1 : 0;
}

// Reads the whole file, or fails when it cannot be opened or sized, is larger than kMaxSkinFile,
// or returns fewer bytes than its size.
bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > static_cast<LONGLONG>(kMaxSkinFile)) return false;
    // An empty file succeeds with no bytes read.
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return bytes->empty() ||
           (::ReadFile(file.get(), bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
            read == bytes->size());
}

// UTF-8 (with or without a byte-order mark) or UTF-16 with its byte-order mark.
std::wstring DecodeSkinText(const std::string& bytes) {
    // UTF-16 starting with its mark: an odd last byte is dropped, so 7 bytes give (7 - 2) / 2 = 2
    // characters.
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        std::copy(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(text.size() * 2),
                  reinterpret_cast<char*>(text.data()));
        return text;
    }
    std::string_view view(bytes);
    // A UTF-8 mark is stripped before the conversion.
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    return vxmod::FromUtf8(view);
}

// Fills rect from the top colour to the bottom colour, or with one solid brush when they are
// equal.
void FillGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    if (top == bottom) {
        ScopedGdi<HBRUSH> brush(::CreateSolidBrush(top));
        ::FillRect(dc, &rect, brush.get());
        return;
    }
    TRIVERTEX vertices[2] = {};
    vertices[0].x = rect.left;
    vertices[0].y = rect.top;
    // TRIVERTEX channels are 16-bit, so each 8-bit channel moves into the high byte: 0x80 becomes
    // 0x8000.
    vertices[0].Red = static_cast<COLOR16>(GetRValue(top) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(top) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetBValue(top) << 8);
    vertices[1].x = rect.right;
    vertices[1].y = rect.bottom;
    vertices[1].Red = static_cast<COLOR16>(GetRValue(bottom) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(bottom) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetBValue(bottom) << 8);
    GRADIENT_RECT mesh = {0, 1};
    ::GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace

// Text split into lines and same-font pieces, with pixel positions, built by Layout and drawn or
// measured by its callers.
struct DrawingService::FormattedLayout {
    struct Piece {
        std::wstring text;
        bool bold = false;
        // Left edge of the piece in pixels from the start of its line, which includes any tab
        // indent.
        int x = 0;
        int width = 0;
    };
    struct Line {
        std::vector<Piece> pieces;
        int width = 0;
        int height = 0;
        // Largest font ascent on the line; drawing puts the baseline this far below the line's
        // top.
        int ascent = 0;
    };
    std::vector<Line> lines;
    int width = 0;
    int height = 0;
};

// The built-in skin is parsed once here, and its parse error is not reported.
DrawingService::DrawingService(LogService& log) : log_(log) {
    ::InitializeCriticalSection(&lock_);
    std::wstring error;
    ParseSkin(BuiltInSkinText(), &builtIn_, &error);
}

// Fonts retired by LoadSkin are deleted only here, so a handle returned by GetFont stays valid for
// the life of the service.
DrawingService::~DrawingService() {
    for (auto& [name, image] : images_) {
        if (image) image->Release();
    }
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    for (HFONT font : retiredFonts_) ::DeleteObject(font);
    ::DeleteCriticalSection(&lock_);
}

// An empty or blank folder selects the built-in look and counts as loaded.
bool VXCALL DrawingService::LoadSkin(const wchar_t* folder) {
    try {
        const std::wstring given = vxmod::Trim(vxmod::In(folder));
        SkinModel model;
        bool loaded = given.empty();
        std::wstring path;
        if (!given.empty()) {
            path = vxmod::WithBackslash(given);
            std::string bytes;
            std::wstring error;
            // The file is read and parsed before the lock is taken, so a slow disk does not block
            // drawing.
            if (!ReadWholeFile(path + L"main.xml", &bytes)) {
                error = L"\"main.xml\" cannot be read";
            } else {
                loaded = ParseSkin(DecodeSkinText(bytes), &model, &error);
            }
            if (loaded) {
                log_.Line(kSource, L"Skin loaded from " + path);
            } else {
                log_.Line(kSource, L"The skin in " + path + L" is not usable (" + error + L"); the built-in look is used",
                          kVXLogWarning);
                // A failed parse may leave a partial model, so its elements are dropped and only
                // the built-in elements remain.
                model.elements.clear();
            }
        }
        CriticalSectionLock lock(lock_);
        skin_ = std::move(model);
        // folder_ stays empty after a failure, which keeps SkinImage from loading images out of a
        // folder that was not accepted.
        folder_ = loaded ? path : std::wstring();
        // Cached images came from the old folder, so they are released.
        for (auto& [name, image] : images_) {
            if (image) image->Release();
        }
        images_.clear();
        // Fonts depend on the skin's MAINFRAME face and size, so they are rebuilt on demand. The
        // old handles are kept rather than deleted because callers may still hold them.
        for (auto& [key, font] : fonts_) retiredFonts_.push_back(font);
        fonts_.clear();
        return loaded;
    } catch (...) {
        return false;
    }
}

bool VXCALL DrawingService::GetSkinFolder(IVXDllString* out) {
    try {
        CriticalSectionLock lock(lock_);
        return vxmod::Out(out, folder_);
    } catch (...) {
        return false;
    }
}

// The loaded skin is searched first and the built-in model second, so a skin can override some
// elements and inherit the rest. The caller must hold lock_.
const SkinElement* DrawingService::Resolve(std::wstring_view name) const {
    if (const SkinElement* element = skin_.Find(name)) return element;
    return builtIn_.Find(name);
}

bool VXCALL DrawingService::HasElement(const wchar_t* name) {
    try {
        CriticalSectionLock lock(lock_);
        return Resolve(vxmod::In(name)) != nullptr;
    } catch (...) {
        return false;
    }
}

// Failures are cached as null as well, so a missing image is logged once per loaded skin and not
// on every draw.
ImageFile* DrawingService::SkinImage(const std::wstring& file) {
    const std::wstring key = vxmod::FoldCopy(file);
    const auto found = images_.find(key);
    if (found != images_.end()) return found->second;
    ImageFile* image = nullptr;
    if (!folder_.empty()) {
        std::wstring error;
        image = ImageFile::Load(folder_ + file, &error);
        if (!image) log_.Line(kSource, L"Skin image " + folder_ + file + L": " + error, kVXLogWarning);
    }
    images_[key] = image;
    return image;
}

// Draws one look inside outer shrunk by its inset. A skin image takes its place when it loads;
// otherwise the fill, border and mark are drawn in that order.
void DrawingService::DrawLook(HDC dc, const RECT& outer, const SkinLook& look, int dpi) {
    RECT rect = outer;
    const int inset = Scale(look.inset, dpi);
    ::InflateRect(&rect, -inset, -inset);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    if (!look.image.empty()) {
        if (ImageFile* image = SkinImage(look.image)) {
            image->Draw(dc, &rect, 255);
            return;
        }
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The corner radius is capped at half the shorter side: 40x20 pixels with a scaled radius of
    // 16 gives 10.
    const int radius = std::min(Scale(look.radius, dpi), std::min(width, height) / 2);
    const bool plainRect = !look.ellipse && radius == 0;
    if (look.hasFill) {
        if (plainRect) {
            FillGradient(dc, rect, look.fillTop, look.fillBottom);
        } else {
            // GDI regions leave out their right and bottom edges, so the extra pixel makes the
            // region reach the rectangle's edges.
            ScopedGdi<HRGN> region(look.ellipse
                                       ? ::CreateEllipticRgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1)
                                       : ::CreateRoundRectRgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1,
                                                              2 * radius, 2 * radius));
            // The clip is restored when saved goes out of scope, after the gradient is drawn.
            SavedDcState saved(dc);
            ::ExtSelectClipRgn(dc, region.get(), RGN_AND);
            FillGradient(dc, rect, look.fillTop, look.fillBottom);
        }
    }
    if (look.hasBorder && look.borderWidth > 0) {
        // A border with a positive width is never thinner than one pixel at any dpi.
        const int border = std::max(1, Scale(look.borderWidth, dpi));
        if (plainRect) {
            ScopedGdi<HBRUSH> brush(::CreateSolidBrush(look.border));
            // Four strips inside the rectangle: top, bottom, left and right.
            const RECT edges[4] = {{rect.left, rect.top, rect.right, rect.top + border},
                                   {rect.left, rect.bottom - border, rect.right, rect.bottom},
                                   {rect.left, rect.top, rect.left + border, rect.bottom},
                                   {rect.right - border, rect.top, rect.right, rect.bottom}};
            for (const RECT& edge : edges) ::FillRect(dc, &edge, brush.get());
        } else {
            // PS_INSIDEFRAME keeps the stroke inside the rectangle, and the null brush keeps the
            // fill already drawn.
            ScopedGdi<HPEN> pen(::CreatePen(PS_INSIDEFRAME, border, look.border));
            SelectScope penScope(dc, pen.get());
            SelectScope brushScope(dc, ::GetStockObject(NULL_BRUSH));
            if (look.ellipse) {
                ::Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom);
            } else {
                ::RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 2 * radius, 2 * radius);
            }
        }
    }
    if (look.mark != SkinMark::kNone) {
        ScopedGdi<HBRUSH> brush(::CreateSolidBrush(look.markColor));
        switch (look.mark) {
            case SkinMark::kCheck: {
                // Pen width is a seventh of the shorter side, at least 2. For a 21x21 rectangle it
                // is 3, and the check runs through (4,10), (8,14) and (16,6) from the top-left
                // corner.
                const int pen = std::max(2, std::min(width, height) / 7);
                ScopedGdi<HPEN> markPen(::CreatePen(PS_SOLID, pen, look.markColor));
                SelectScope penScope(dc, markPen.get());
                const POINT points[3] = {{rect.left + width * 23 / 100, rect.top + height * 50 / 100},
                                         {rect.left + width * 42 / 100, rect.top + height * 70 / 100},
                                         {rect.left + width * 77 / 100, rect.top + height * 29 / 100}};
                ::Polyline(dc, points, 3);
                break;
            }
            case SkinMark::kDash: {
                // A horizontal bar over the middle half of the width, centred vertically, a sixth
                // of the height thick but at least 2.
                const int thickness = std::max(2, height / 6);
                const RECT bar = {rect.left + width / 4, rect.top + (height - thickness) / 2, rect.right - width / 4,
                                  rect.top + (height - thickness) / 2 + thickness};
                ::FillRect(dc, &bar, brush.get());
                break;
            }
            case SkinMark::kDot: {
                // A filled circle 45% of the shorter side across, centred. With the null pen the
                // ellipse comes out a pixel smaller, which the +1 offsets.
                const int diameter = std::max(2, std::min(width, height) * 45 / 100);
                const int left = rect.left + (width - diameter) / 2;
                const int top = rect.top + (height - diameter) / 2;
                ScopedGdi<HPEN> none(::CreatePen(PS_NULL, 0, 0));
                SelectScope penScope(dc, none.get());
                SelectScope brushScope(dc, brush.get());
                ::Ellipse(dc, left, top, left + diameter + 1, top + diameter + 1);
                break;
            }
            case SkinMark::kNone:
                break;
        }
    }
}

// Every look that matches the state is drawn in list order, so later looks paint over earlier
// ones.
void DrawingService::DrawLooks(HDC dc, const RECT& rect, const SkinElement& element, int state, int dpi) {
    const int visual = VisualState(state);
    const int checked = CheckedState(state);
    for (const SkinLook& look : element.looks) {
        if (look.Matches(visual, checked)) DrawLook(dc, rect, look, dpi);
    }
}

// Returns false for a null dc or rect, or when neither model has the element.
bool VXCALL DrawingService::DrawElement(HDC dc, const RECT* rect, const wchar_t* name, int state, int dpi) {
    try {
        if (!dc || !rect) return false;
        CriticalSectionLock lock(lock_);
        const SkinElement* element = Resolve(vxmod::In(name));
        if (!element) return false;
        DrawLooks(dc, *rect, *element, state, dpi);
        return true;
    } catch (...) {
        return false;
    }
}

bool VXCALL DrawingService::GetElementSize(const wchar_t* name, int dpi, SIZE* size) {
    try {
        if (!size) return false;
        CriticalSectionLock lock(lock_);
        const std::wstring_view wanted = vxmod::In(name);
        const SkinElement* element = Resolve(wanted);
        if (!element) return false;
        int width = element->width;
        int height = element->height;
        // A part without its own size takes its element's ("Frame::Button" from "Frame").
        const size_t split = wanted.find(L"::");
        if (split != std::wstring_view::npos && (width == 0 || height == 0)) {
            if (const SkinElement* parent = Resolve(wanted.substr(0, split))) {
                if (width == 0) width = parent->width;
                if (height == 0) height = parent->height;
            }
        }
        // Sizes are kept in units and scaled only here, after the parent fallback.
        size->cx = Scale(width, dpi);
        size->cy = Scale(height, dpi);
        return true;
    } catch (...) {
        return false;
    }
}

bool VXCALL DrawingService::GetColor(const wchar_t* name, const wchar_t* color, COLORREF* out) {
    try {
        if (!out) return false;
        CriticalSectionLock lock(lock_);
        const std::wstring_view wanted = vxmod::In(name);
        // Colour names are matched case-folded.
        const std::wstring key = vxmod::FoldCopy(vxmod::In(color));
        const SkinElement* element = Resolve(wanted);
        if (element) {
            const auto found = element->colors.find(key);
            if (found != element->colors.end()) {
                *out = found->second;
                return true;
            }
        }
        // The element's own colours come first, then the parent's colours for a "Parent::Part"
        // name. The parent is tried even when the part itself is not defined.
        const size_t split = wanted.find(L"::");
        if (split == std::wstring_view::npos) return false;
        const SkinElement* parent = Resolve(wanted.substr(0, split));
        if (!parent) return false;
        const auto found = parent->colors.find(key);
        if (found == parent->colors.end()) return false;
        *out = found->second;
        return true;
    } catch (...) {
        return false;
    }
}

bool VXCALL DrawingService::DrawSkinImage(HDC dc, const RECT* rect, const wchar_t* name, int alpha, int dpi) {
    try {
        if (!dc || !rect) return false;
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        // An empty or inverted rectangle draws nothing and reports false.
        if (width <= 0 || height <= 0) return false;
        alpha = std::clamp(alpha, 0, 255);
        CriticalSectionLock lock(lock_);
        const SkinElement* element = Resolve(vxmod::In(name));
        if (!element) return false;
        if (alpha == 255) {
            // Fully opaque: drawn straight onto dc in state 0, with no off-screen copy.
            DrawLooks(dc, *rect, *element, 0, dpi);
            return true;
        }
        // Partly transparent: draw over a copy of the background and blend the copy back.
        MemoryDc memory(dc);
        ScopedGdi<HBITMAP> bitmap(::CreateCompatibleBitmap(dc, width, height));
        if (!memory || !bitmap) return false;
        SelectScope selected(memory.get(), bitmap.get());
        ::BitBlt(memory.get(), 0, 0, width, height, dc, rect->left, rect->top, SRCCOPY);
        const RECT local = {0, 0, width, height};
        DrawLooks(memory.get(), local, *element, 0, dpi);
        // Constant alpha only: the source format flag is 0, so per-pixel alpha in the copy is not
        // used.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
        return ::AlphaBlend(dc, rect->left, rect->top, width, height, memory.get(), 0, 0, width, height, blend) != FALSE;
    } catch (...) {
        return false;
    }
}

// On failure the reason is logged and written to errorText. An empty path fails with "No file
// name" without trying to load.
IVXImage* VXCALL DrawingService::LoadImageFile(const wchar_t* path, IVXDllString* errorText) {
    try {
        const std::wstring file(vxmod::In(path));
        std::wstring error;
        ImageFile* image = file.empty() ? nullptr : ImageFile::Load(file, &error);
        if (file.empty()) error = L"No file name";
        if (!image) {
            log_.Line(L"Image", L"Cannot load " + file + L": " + error, kVXLogWarning);
            vxmod::Out(errorText, error);
        }
        return image;
    } catch (...) {
        vxmod::Out(errorText, L"Out of memory");
        return nullptr;
    }
}

// Caller must hold lock_. Only the bold, underline and large bits count, so other flag bits do not
// create separate cache entries.
HFONT DrawingService::FontLocked(int dpi, int flags) {
    if (dpi <= 0) dpi = 96;
    flags &= kVXFontBold | kVXFontUnderline | kVXFontLarge;
    const auto key = std::make_pair(dpi, flags);
    const auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;

    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font = {};
    int points = 9;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = metrics.lfMessageFont;
        ScreenDc screen;
        const int systemDpi = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
        // The system message font's height is turned into points at the system dpi, at least 6: a
        // height of -12 at 96 dpi gives 9 points.
        if (font.lfHeight != 0) points = std::max(6, ::MulDiv(std::abs(font.lfHeight), 72, systemDpi));
    } else {
        wcscpy_s(font.lfFaceName, L"Tahoma");
    }
    const SkinElement* frame = Resolve(L"MAINFRAME");
    // The skin's MAINFRAME face is used only when it fits in lfFaceName with its terminator.
    if (frame && !frame->font.empty() && frame->font.size() < LF_FACESIZE) {
        wcscpy_s(font.lfFaceName, frame->font.c_str());
    }
    if (frame && frame->fontSize > 0) points = frame->fontSize;
    // Large is a quarter bigger in integer steps: 9 points give 11.
    if (flags & kVXFontLarge) points = points * 5 / 4;
    // A negative height asks for character height: 11 points at 144 dpi give -22.
    font.lfHeight = -::MulDiv(points, dpi, 72);
    font.lfWidth = 0;
    font.lfWeight = (flags & kVXFontBold) ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = (flags & kVXFontUnderline) ? TRUE : FALSE;
    font.lfItalic = FALSE;
    font.lfQuality = CLEARTYPE_QUALITY;
    HFONT handle = ::CreateFontIndirectW(&font);
    // A failed creation is not cached, so the next call tries again; it returns null meanwhile.
    if (handle) fonts_[key] = handle;
    return handle;
}

HFONT VXCALL DrawingService::GetFont(int dpi, int flags) {
    try {
        CriticalSectionLock lock(lock_);
        return FontLocked(dpi, flags);
    } catch (...) {
        return nullptr;
    }
}

// Caller must hold lock_. Splits text into pieces at <b> and </b> tags, line breaks and tabs, and
// wraps between words when width is positive and single-line was not asked for.
void DrawingService::Layout(HDC dc, std::wstring_view text, int fontFlags, int width, int layoutFlags, int dpi,
                            FormattedLayout* layout) {
    const bool wrap = width > 0 && !(layoutFlags & kVXTextSingleLine);
    const int tab = std::max(1, Scale(kTabUnits, dpi));
    HFONT fonts[2] = {FontLocked(dpi, fontFlags & ~kVXFontBold), FontLocked(dpi, fontFlags | kVXFontBold)};
    // Metrics of both fonts are read up front because line height and ascent depend on which fonts
    // a line uses.
    TEXTMETRICW metrics[2] = {};
    for (int i = 0; i < 2; ++i) {
        SelectScope selected(dc, fonts[i]);
        ::GetTextMetricsW(dc, &metrics[i]);
    }
    auto measure = [&](std::wstring_view piece, bool bold) {
        SIZE size = {};
        SelectScope selected(dc, fonts[bold ? 1 : 0]);
        ::GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &size);
        return static_cast<int>(size.cx);
    };

    layout->lines.assign(1, FormattedLayout::Line());
    int x = 0;
    int indent = 0;
    bool lineStart = true;  // only tabs so far on this line
    bool bold = (fontFlags & kVXFontBold) != 0;
    // keepIndent is true for a wrapped continuation, which stays under the tab indent. A hard line
    // break resets the indent to 0.
    auto newLine = [&](bool keepIndent) {
        layout->lines.emplace_back();
        if (!keepIndent) indent = 0;
        x = indent;
        lineStart = !keepIndent;
    };
    auto place = [&](std::wstring_view word) {
        if (word.empty()) return;
        const int w = measure(word, bold);
        // A line wraps only when something already stands past the indent, so a single word wider
        // than width stays on its line and overflows.
        if (wrap && x > indent && x + w > width) {
            // Spaces at the end of the line that wraps are not drawn; the word starts the next line.
            newLine(true);
            lineStart = false;
            const size_t firstVisible = word.find_first_not_of(L' ');
            // A word made only of blanks places nothing on the new line.
            if (firstVisible == std::wstring_view::npos) return;
            word.remove_prefix(firstVisible);
        }
        FormattedLayout::Line& line = layout->lines.back();
        // Measured again because leading blanks may have been removed after the wrap.
        const int wordWidth = measure(word, bold);
        line.pieces.push_back({std::wstring(word), bold, x, wordWidth});
        x += wordWidth;
        lineStart = false;
    };

    size_t i = 0;
    std::wstring word;
    auto flush = [&] {
        place(word);
        word.clear();
    };
    while (i < text.size()) {
        const wchar_t c = text[i];
        // The tags are matched without regard to case. Any other '<' is ordinary text.
        if (c == L'<' && (vxmod::FindNoCase(text.substr(i, 3), L"<b>") == 0)) {
            flush();
            bold = true;
            i += 3;
        } else if (c == L'<' && (vxmod::FindNoCase(text.substr(i, 4), L"</b>") == 0)) {
            flush();
            // </b> goes back to the base weight from fontFlags, so it clears bold only when bold
            // was not asked for at the start.
            bold = (fontFlags & kVXFontBold) != 0;
            i += 4;
        } else if (c == L'\r' || c == L'\n') {
            flush();
            // "\r\n" counts as one break; a lone '\r' or '\n' is also one.
            i += (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ? 2 : 1;
            newLine(false);
        } else if (c == L'\t') {
            flush();
            // Moves to the next tab stop: with stops of 16 pixels, x = 20 goes to 32, and x = 32
            // goes to 48.
            x = (x / tab + 1) * tab;
            // Tabs before any text set the indent that wrapped lines keep.
            if (lineStart) indent = x;
            ++i;
        } else if (c == L' ') {
            word.push_back(c);
            ++i;
            // A word ends after its trailing blanks, so wrapping happens between words.
            if (i < text.size() && text[i] != L' ') flush();
        } else {
            word.push_back(c);
            ++i;
        }
    }
    flush();

    layout->width = 0;
    layout->height = 0;
    for (FormattedLayout::Line& line : layout->lines) {
        bool hasBold = false;
        // An empty line still gets the plain font's height, so blank lines take up space.
        bool hasPlain = line.pieces.empty();
        line.width = 0;
        for (const FormattedLayout::Piece& piece : line.pieces) {
            (piece.bold ? hasBold : hasPlain) = true;
            line.width = std::max(line.width, piece.x + piece.width);
        }
        for (int f = 0; f < 2; ++f) {
            if (f == 0 ? !hasPlain : !hasBold) continue;
            line.height = std::max(line.height, static_cast<int>(metrics[f].tmHeight));
            line.ascent = std::max(line.ascent, static_cast<int>(metrics[f].tmAscent));
        }
        layout->width = std::max(layout->width, line.width);
        layout->height += line.height;
    }
}

int VXCALL DrawingService::DrawFormattedText(HDC dc, const RECT* rect, const wchar_t* text, int fontFlags,
                                             COLORREF color, int layoutFlags, int dpi) {
    try {
        if (!dc || !rect) return 0;
        CriticalSectionLock lock(lock_);
        FormattedLayout layout;
        const int width = rect->right - rect->left;
        Layout(dc, vxmod::In(text), fontFlags, width, layoutFlags, dpi, &layout);
        SavedDcState saved(dc);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, color);
        ::SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
        ::IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
        int y = static_cast<int>(rect->top);
        // Middle centres the whole block; text taller than the rectangle starts at the top and is
        // clipped.
        if (layoutFlags & kVXTextMiddle) y += std::max(0, static_cast<int>(rect->bottom - rect->top) - layout.height) / 2;
        HFONT fonts[2] = {FontLocked(dpi, fontFlags & ~kVXFontBold), FontLocked(dpi, fontFlags | kVXFontBold)};
        for (const FormattedLayout::Line& line : layout.lines) {
            int offset = 0;
            if (layoutFlags & kVXTextCenter) offset = (width - line.width) / 2;
            // Right is applied after centre, so it wins when both are given. A line wider than the
            // rectangle gets a negative offset and is clipped.
            if (layoutFlags & kVXTextRight) offset = width - line.width;
            for (const FormattedLayout::Piece& piece : line.pieces) {
                ::SelectObject(dc, fonts[piece.bold ? 1 : 0]);
                ::ExtTextOutW(dc, rect->left + offset + piece.x, y + line.ascent, 0, nullptr, piece.text.c_str(),
                              static_cast<UINT>(piece.text.size()), nullptr);
            }
            y += line.height;
        }
        // Returns the height of the whole layout, including lines clipped away.
        return layout.height;
    } catch (...) {
        return 0;
    }
}

bool VXCALL DrawingService::MeasureFormattedText(HDC dc, const wchar_t* text, int fontFlags, int width,
                                                 int layoutFlags, int dpi, SIZE* size) {
    try {
        if (!size) return false;
        ScreenDc screen;
        // Without a dc the screen dc is used for measuring. A width of 0 measures without
        // wrapping.
        HDC target = dc ? dc : screen.get();
        if (!target) return false;
        CriticalSectionLock lock(lock_);
        FormattedLayout layout;
        // Layout selects fonts into the dc, and the saved state returns the caller's dc as it was.
        SavedDcState saved(target);
        Layout(target, vxmod::In(text), fontFlags, width, layoutFlags, dpi, &layout);
        size->cx = layout.width;
        size->cy = layout.height;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vxtools
