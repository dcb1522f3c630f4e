/*
 * Implements the passive display controls: a text static that can act as a link, an image static,
 * a progress bar, and a dialog header built from an image and text. A link is activated by a
 * click, Enter or Space through Activate, which either sends a command to the parent or expands
 * the address and hands it to the opener, VXOpenLinkAddress by default. That function accepts only
 * http and https addresses with no blanks, control characters or quotes, and tries the desktop
 * shell before RunProgram. All drawing and measuring go through the VXSkinPaint helpers, so each
 * control falls back to system colours and GDI when there is no skin.
 */
#include "toolkit/VXStatics.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <algorithm>

#include "foundation/VXDllString.h"
#include "foundation/win/VXComPtr.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXToolkit.h"

namespace {

// Replacement opener set by VXSetLinkOpener; null means VXOpenLinkAddress is used.
VXLinkOpener g_opener = nullptr;

// Drops the bold tags and every tab, so accessible names read as plain text.
VXString WithoutMarkup(const VXString& text) {
    VXString plain = text;
    plain.Replace(u"<b>", u"");
    plain.Replace(u"</b>", u"");
    plain.Replace(u"\r\n\t", u"\r\n");
    plain.Replace(u"\t", u"");
    return plain;
}

// The desktop shell's ShellExecute: the program that opens the address is started by the shell of the
// user's desktop, with the user's ordinary rights, not as a child of the elevated installer.
bool OpenThroughDesktopShell(const VXString& address) {
    // Opens a COM apartment for this scope; without one the shell cannot be reached and the caller
    // falls back.
    VXComApartment apartment;
    if (!apartment.Usable()) return false;
    VXComPtr<IShellWindows> windows;
    // The shell windows collection is requested from a local server, out of this process.
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.receive()))) {
        return false;
    }
    VARIANT location;
    ::VariantInit(&location);
    VARIANT root;
    ::VariantInit(&root);
    long desktopWindow = 0;
    VXComPtr<IDispatch> desktop;
    // Asks for the desktop window's dispatch object; any result other than S_OK, or no object,
    // ends the attempt.
    if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                              reinterpret_cast<IDispatch**>(desktop.receive())) != S_OK ||
        !desktop) {
        return false;
    }
    VXComPtr<IServiceProvider> services;
    VXComPtr<IShellBrowser> browser;
    VXComPtr<IShellView> view;
    VXComPtr<IDispatch> background;
    VXComPtr<IShellFolderViewDual> folderView;
    VXComPtr<IDispatch> application;
    VXComPtr<IShellDispatch2> shell;
    // Walks from the desktop to its active shell view, then to the view's background folder
    // object, and from there to the shell application; any failing step ends the attempt and lets
    // the caller fall back.
    if (FAILED(desktop.As(IID_IServiceProvider, services)) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.receive())) ||
        FAILED(browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.receive()))) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.receive())) ||
        FAILED(background.As(IID_IShellFolderViewDual, folderView)) ||
        FAILED(folderView->get_Application(reinterpret_cast<IDispatch**>(application.receive()))) ||
        FAILED(application.As(IID_IShellDispatch2, shell))) {
        return false;
    }
    // The address is copied into a BSTR for the call and freed afterwards.
    BSTR file = ::SysAllocString(address.wc_str());
    if (!file) return false;
    VARIANT empty;
    ::VariantInit(&empty);
    VARIANT show;
    ::VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    // Arguments, directory and verb are left empty, and the window is shown normally.
    const HRESULT result = shell->ShellExecute(file, empty, empty, empty, show);
    ::SysFreeString(file);
    return SUCCEEDED(result);
}

}  // namespace

VXString VXLinkFullAddress(const VXString& address) {
    if (address.FindNoCase(u"://") >= 0) return address;
    return VXString(u"http://") + address;
}

bool VXIsOpenableLinkAddress(const VXString& fullAddress) {
    int schemeLength = 0;
    // The scheme test ignores case; any other scheme, including ones VXLinkFullAddress left alone,
    // is refused here.
    if (fullAddress.StartsWith(u"http://", true)) {
        schemeLength = 7;
    } else if (fullAddress.StartsWith(u"https://", true)) {
        schemeLength = 8;
    } else {
        return false;
    }
    if (fullAddress.Length() <= schemeLength) return false;
    for (int i = 0; i < fullAddress.Length(); ++i) {
        const char16_t c = fullAddress[i];
        // Control characters and blanks end a command line or a path: an address has none (spaces
        // are written %20).
        if (c <= 0x20 || c == 0x7F || c == u'"') return false;
    }
    return true;
}

bool VXOpenLinkAddress(const VXString& fullAddress) {
    if (!VXIsOpenableLinkAddress(fullAddress)) {
        VXLogFormat(u"VXStatic::OpenLink", u"Refused to open \"%s\": not a web address", fullAddress);
        return false;
    }
    if (OpenThroughDesktopShell(fullAddress)) return true;
    // When the desktop shell cannot be reached, the address is passed to RunProgram.
    return RunProgram(fullAddress, VXString(), true, false);
}

VXLinkOpener VXSetLinkOpener(VXLinkOpener opener) {
    // Returns the opener in effect before, with the default in place of null, so a caller can put
    // it back; passing null restores the default.
    VXLinkOpener previous = g_opener ? g_opener : &VXOpenLinkAddress;
    g_opener = opener;
    return previous;
}

// ---------------------------------------------------------------------------------------------------
// VXStatic

int VXStatic::Dpi() const { return VXGetDpi(GetHandle()); }

void VXStatic::SetLink(VXLinkKind kind, const VXString& address) {
    linkKind_ = kind;
    address_ = address;
    visited_ = false;
    Invalidate();
}

bool VXStatic::Activate() {
    // Does nothing for plain text or while the control is not really enabled.
    if (linkKind_ == VXLinkKind::kNone || !IsReallyEnabled()) return false;
    if (linkKind_ == VXLinkKind::kCommand) {
        // Command links notify the parent with kVXIdLinkCommand and BN_CLICKED instead of opening
        // anything.
        SendCommandToParent(kVXIdLinkCommand, BN_CLICKED);
        return true;
    }
    const VXString full = VXLinkFullAddress(address_);
    const VXLinkOpener opener = g_opener ? g_opener : &VXOpenLinkAddress;
    // On success the link is marked visited, which changes its colour.
    if (opener(full)) {
        visited_ = true;
        Invalidate();
        return true;
    }
    ::MessageBeep(MB_ICONHAND);
    VXWndDeleteProbe probe(this);
    // On failure, after the error beep, an OK-only message shows the full address that could not
    // be opened.
    const VXString ok = VXString(u"OK");
    VXShowMessage(GetHandle(), VXTranslate(u"Information").View(),
                  (VXTranslate(u"Can't open link:\r\n\r\n") + full).View(), {ok.View()}, ok.View(), ok.View());
    return false;
}

COLORREF VXStatic::TextColor() const {
    // Precedence: the disabled colour first, then the plain text colour for non-links, then hover,
    // visited and the link colour. Hover and visited fall back to the link colour when the skin
    // defines none.
    const COLORREF text = VXSkinColor(L"Static", L"TextColor", ::GetSysColor(COLOR_WINDOWTEXT));
    if (!IsReallyEnabled()) return VXSkinColor(L"Static", L"DisabledTextColor", ::GetSysColor(COLOR_GRAYTEXT));
    if (linkKind_ == VXLinkKind::kNone) return text;
    const COLORREF link = VXSkinColor(L"Static", L"LinkColor", RGB(0, 0x66, 0xCC));
    if (over_) return VXSkinColor(L"Static", L"OverLinkColor", link);
    if (visited_) return VXSkinColor(L"Static", L"VisitedLinkColor", link);
    return link;
}

int VXStatic::GetPreferredHeight(int width) const {
    if (text_.IsEmpty()) return 0;
    // Links are measured underlined, as they are drawn, so the sizes match.
    const int flags = fontFlags_ | (linkKind_ != VXLinkKind::kNone ? kVXFontUnderline : 0);
    return VXMeasureFormattedText(text_, flags, width, layoutFlags_, Dpi()).cy;
}

int VXStatic::GetPreferredWidth() const {
    if (text_.IsEmpty()) return 0;
    const int flags = fontFlags_ | (linkKind_ != VXLinkKind::kNone ? kVXFontUnderline : 0);
    // Measured as one unwrapped line, plus 2 pixels.
    return VXMeasureFormattedText(text_, flags, 0, layoutFlags_ | kVXTextSingleLine, Dpi()).cx + 2;
}

void VXStatic::OnDraw(HDC dc) {
    const int dpi = Dpi();
    const int flags = fontFlags_ | (linkKind_ != VXLinkKind::kNone ? kVXFontUnderline : 0);
    VXDrawFormattedText(dc, rect_, text_, flags, TextColor(), layoutFlags_, dpi);
    if (HasFocus()) {
        // The focus rectangle follows the text actually drawn, one pixel wider, and stays within
        // the control.
        const SIZE used = VXMeasureFormattedText(text_, flags, rect_.right - rect_.left, layoutFlags_, dpi);
        RECT focus{rect_.left, rect_.top, std::min<LONG>(rect_.right, rect_.left + used.cx + 1),
                   std::min<LONG>(rect_.bottom, rect_.top + used.cy)};
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::DrawFocusRect(dc, &focus);
    }
}

bool VXStatic::OnLButtonUp(POINT point, UINT) {
    // Only a release inside the control activates a link; for plain text the message is left
    // unhandled.
    if (linkKind_ == VXLinkKind::kNone || !::PtInRect(&rect_, point)) return false;
    Activate();
    return true;
}

bool VXStatic::OnMouseMove(POINT point, UINT) {
    if (linkKind_ == VXLinkKind::kNone) return false;
    const bool over = ::PtInRect(&rect_, point) != FALSE;
    if (over != over_) {
        over_ = over;
        Invalidate();
    }
    ::SetCursor(::LoadCursorW(nullptr, over ? IDC_HAND : IDC_ARROW));
    return true;
}

void VXStatic::OnMouseLeave() {
    if (!over_) return;
    over_ = false;
    Invalidate();
}

bool VXStatic::OnKeyDown(UINT key, int, UINT) {
    // Enter and Space activate links only.
    if (linkKind_ == VXLinkKind::kNone || (key != VK_RETURN && key != VK_SPACE)) return false;
    Activate();
    return true;
}

VXString VXStatic::GetAccessibleName() const {
    // With an attached label the base class supplies the name; otherwise it is the text without
    // markup and with line breaks turned into spaces.
    if (FindAttachedLabel()) return VXControlWnd::GetAccessibleName();
    VXString name = WithoutMarkup(text_);
    name.Replace(u"\r\n", u" ");
    return name;
}

long VXStatic::GetAccessibleRole() const {
    return linkKind_ == VXLinkKind::kNone ? ROLE_SYSTEM_STATICTEXT : ROLE_SYSTEM_LINK;
}

long VXStatic::GetAccessibleState() const {
    if (linkKind_ == VXLinkKind::kNone) return STATE_SYSTEM_READONLY;
    // Visited links add the traversed state.
    return STATE_SYSTEM_LINKED | (visited_ ? STATE_SYSTEM_TRAVERSED : 0);
}

VXString VXStatic::GetAccessibleValue() const {
    // Only address links expose a value, the expanded address.
    return linkKind_ == VXLinkKind::kAddress ? VXLinkFullAddress(address_) : VXString();
}

VXString VXStatic::GetDefaultActionName() const {
    return linkKind_ == VXLinkKind::kNone ? VXString() : VXTranslate(u"Jump");
}

// ---------------------------------------------------------------------------------------------------
// VXImageStatic

VXImageStatic::~VXImageStatic() {
    // Probes are told first, then the loaded image is released.
    NotifyProbesDeleted();
    ReleaseImage();
}

void VXImageStatic::ReleaseImage() {
    // Releases the file image and clears the pointer, so a second call does nothing.
    if (image_) image_->Release();
    image_ = nullptr;
}

bool VXImageStatic::LoadFile(const VXString& path) {
    IVXDrawing* drawing = VXToolkitDrawing();
    if (!drawing) return false;
    VXString errorText;
    // The drawing service writes its error text into errorText through this wrapper.
    VXDllString error(errorText);
    IVXImage* image = drawing->LoadImageFile(path.wc_str(), &error);
    if (!image) {
        VXLogFormat(u"VXImageStatic::LoadFile", u"Could not load \"%s\": %s", path, errorText);
        return false;
    }
    // The old image is released only after a new one has loaded, so a failed load keeps what was
    // shown.
    ReleaseImage();
    image_ = image;
    // A file image replaces any skin image; the two are never set together.
    skinImage_.Empty();
    Invalidate();
    return true;
}

void VXImageStatic::SetSkinImage(const VXString& name) {
    // Choosing a skin image drops any file image.
    ReleaseImage();
    skinImage_ = name;
    Invalidate();
}

bool VXImageStatic::HasImage() const { return image_ || !skinImage_.IsEmpty(); }

SIZE VXImageStatic::GetImageSize() const {
    // A file image reports its own pixel size; a skin image reports the skin's size, or 50 units
    // square.
    if (image_) return SIZE{image_->GetWidth(), image_->GetHeight()};
    if (skinImage_.IsEmpty()) return SIZE{0, 0};
    const int dpi = VXGetDpi(GetHandle());
    return VXSkinElementSize(skinImage_.wc_str(), dpi, SIZE{::MulDiv(50, dpi, 96), ::MulDiv(50, dpi, 96)});
}

RECT VXImageStatic::FitImage(const RECT& rect, SIZE image) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Nothing to fit gives an empty rectangle at the top-left corner, which OnDraw skips.
    if (image.cx <= 0 || image.cy <= 0 || width <= 0 || height <= 0) return RECT{rect.left, rect.top, rect.left, rect.top};
    int w = image.cx;
    int h = image.cy;
    // Images that already fit keep their size and are only centred.
    if (w > width || h > height) {
        // Scale down by the tighter side, keeping the proportions.
        if (static_cast<long long>(w) * height > static_cast<long long>(h) * width) {
            // At least 1 pixel is kept on the short side.
            h = std::max(1, static_cast<int>(static_cast<long long>(h) * width / w));
            w = width;
        } else {
            w = std::max(1, static_cast<int>(static_cast<long long>(w) * height / h));
            h = height;
        }
    }
    const int left = rect.left + (width - w) / 2;
    const int top = rect.top + (height - h) / 2;
    return RECT{left, top, left + w, top + h};
}

int VXImageStatic::GetPreferredHeight(int width) const {
    const SIZE size = GetImageSize();
    if (size.cx <= 0 || size.cy <= 0) return 0;
    // Without a width, the image's own width is used; a narrower width scales the height down in
    // proportion.
    const RECT fitted = FitImage(RECT{0, 0, width > 0 ? width : size.cx, size.cy}, size);
    return fitted.bottom - fitted.top;
}

void VXImageStatic::OnDraw(HDC dc) {
    const RECT target = FitImage(rect_, GetImageSize());
    if (::IsRectEmpty(&target)) return;
    if (image_) {
        // A file image is drawn fully opaque and takes priority over a skin image.
        image_->Draw(dc, &target, 255);
    } else if (!skinImage_.IsEmpty()) {
        VXDrawSkinImage(dc, target, skinImage_.wc_str(), VXGetDpi(GetHandle()));
    }
}

// ---------------------------------------------------------------------------------------------------
// VXProgressCtrl

void VXProgressCtrl::SetRange(int minimum, int maximum) {
    // The range is stored as given; a maximum not above the minimum makes the bar empty and the
    // percentage 0.
    minimum_ = minimum;
    maximum_ = maximum;
    Invalidate();
    NotifyAccessibleEvent(EVENT_OBJECT_VALUECHANGE);
}

void VXProgressCtrl::SetPosition(int position) {
    // Setting the same position again raises no event.
    if (position == position_) return;
    position_ = position;
    Invalidate();
    NotifyAccessibleEvent(EVENT_OBJECT_VALUECHANGE);
}

int VXProgressCtrl::GetPercent() const {
    if (maximum_ <= minimum_) return 0;
    // Positions outside the range are clamped, and 64-bit arithmetic keeps wide ranges from
    // overflowing. Range 0 to 200 at position 50 gives 25.
    const long long done = std::clamp<long long>(static_cast<long long>(position_) - minimum_, 0,
                                                 static_cast<long long>(maximum_) - minimum_);
    return static_cast<int>(done * 100 / (static_cast<long long>(maximum_) - minimum_));
}

RECT VXProgressCtrl::FilledRect(const RECT& bar) const {
    RECT filled = bar;
    if (maximum_ <= minimum_) {
        filled.right = filled.left;
        return filled;
    }
    const long long range = static_cast<long long>(maximum_) - minimum_;
    const long long done = std::clamp<long long>(static_cast<long long>(position_) - minimum_, 0, range);
    // The filled width is proportional: a 200-pixel bar at 50 of 200 fills 50 pixels from the
    // left.
    filled.right = bar.left + static_cast<LONG>((bar.right - bar.left) * done / range);
    return filled;
}

int VXProgressCtrl::GetPreferredHeight(int) const {
    const int dpi = VXGetDpi(GetHandle());
    // The height comes from the skin, or 15 units without one.
    return VXSkinElementSize(L"ProgressBar", dpi, SIZE{0, ::MulDiv(15, dpi, 96)}).cy;
}

void VXProgressCtrl::OnDraw(HDC dc) {
    const int dpi = VXGetDpi(GetHandle());
    const int state = IsReallyEnabled() ? kVXStateNormal : kVXStateDisabled;
    // The back and the front each fall back to system colours on their own.
    if (!VXDrawSkinElement(dc, rect_, L"ProgressBar::Back", state, dpi)) {
        RECT back = rect_;
        ::FillRect(dc, &back, ::GetSysColorBrush(COLOR_BTNFACE));
        ::DrawEdge(dc, &back, BDR_SUNKENOUTER, BF_RECT);
    }
    const RECT filled = FilledRect(rect_);
    // With nothing filled, nothing is drawn on top.
    if (::IsRectEmpty(&filled)) return;
    if (!VXDrawSkinElement(dc, filled, L"ProgressBar::Front", state, dpi)) {
        ::FillRect(dc, &filled, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    }
}

// Reported to accessibility as a percentage, such as "25%".
VXString VXProgressCtrl::GetAccessibleValue() const { return VXString::Formatted(u"%d%%", GetPercent()); }

// ---------------------------------------------------------------------------------------------------
// VXDialogHeaderCtrl

VXDialogHeaderCtrl::VXDialogHeaderCtrl() { image_.SetSkinImage(VXString(u"Logo")); }

VXDialogHeaderCtrl::~VXDialogHeaderCtrl() { NotifyProbesDeleted(); }

void VXDialogHeaderCtrl::ShowImage(bool show) {
    // Hiding the image gives its width to the text.
    if (imageShown_ == show) return;
    imageShown_ = show;
    Invalidate();
}

void VXDialogHeaderCtrl::GetLayout(const RECT& rect, int dpi, RECT* image, RECT* text) const {
    // Margins of 8 units and a 50-unit image square. At 96 dpi a 400-pixel wide header puts the
    // image at 8 to 58 and the text at 66 to 392.
    const int margin = ::MulDiv(8, dpi, 96);
    const int imageSide = ::MulDiv(50, dpi, 96);
    RECT inner{rect.left + margin, rect.top + margin, rect.right - margin, rect.bottom - margin};
    // A rectangle smaller than the margins collapses to an empty inner area instead of an inverted
    // one.
    if (inner.right < inner.left) inner.right = inner.left;
    if (inner.bottom < inner.top) inner.bottom = inner.top;
    *image = RECT{inner.left, inner.top, inner.left, inner.top};
    *text = inner;
    if (!IsImageShown()) return;
    // The square is centred vertically, or stays at the top when the inner area is shorter than
    // it.
    const int top = inner.top + std::max(0, static_cast<int>(inner.bottom - inner.top - imageSide) / 2);
    *image = RECT{inner.left, top, inner.left + imageSide, top + imageSide};
    // The text starts one margin to the right of the image, but never past the inner right edge.
    text->left = std::min<LONG>(inner.right, image->right + margin);
}

int VXDialogHeaderCtrl::GetHeightForWidth(int width, int dpi) const {
    RECT image{};
    RECT text{};
    // A very tall rectangle means only the width affects the layout.
    GetLayout(RECT{0, 0, width, 0x7FFF}, dpi, &image, &text);
    const int textHeight = VXMeasureFormattedText(text_, 0, text.right - text.left, 0, dpi).cy;
    // Always at least 50 units tall, plus top and bottom margins: at 96 dpi, 30 pixels of text
    // give 50 + 16 = 66.
    return std::max(::MulDiv(50, dpi, 96), textHeight) + 2 * ::MulDiv(8, dpi, 96);
}

int VXDialogHeaderCtrl::GetPreferredHeight(int width) const { return GetHeightForWidth(width, VXGetDpi(GetHandle())); }

// There is nothing to lay out here: OnDraw computes the layout on every paint.
void VXDialogHeaderCtrl::Layout() {}

void VXDialogHeaderCtrl::OnDraw(HDC dc) {
    const int dpi = VXGetDpi(GetHandle());
    // The header's own colour, fully opaque, under everything it shows.
    const COLORREF back = VXSkinColor(L"DialogHeader", L"BackColor", ::GetSysColor(COLOR_WINDOW));
    HBRUSH brush = ::CreateSolidBrush(back);
    ::FillRect(dc, &rect_, brush);
    ::DeleteObject(brush);
    RECT imageRect{};
    RECT textRect{};
    GetLayout(rect_, dpi, &imageRect, &textRect);
    if (IsImageShown()) {
        // A smaller image keeps its size in the square; a larger one is scaled down into it.
        const SIZE own = image_.GetImageSize();
        const SIZE square{imageRect.right - imageRect.left, imageRect.bottom - imageRect.top};
        // The image static is placed on each paint and drawn into this control's DC; when it has
        // no size of its own, it fills the square.
        image_.SetRect(VXImageStatic::FitImage(imageRect, own.cx > 0 && own.cy > 0 ? own : square));
        image_.OnDraw(dc);
    }
    // The text block centred vertically in the space beside the image.
    const SIZE used = VXMeasureFormattedText(text_, 0, textRect.right - textRect.left, 0, dpi);
    RECT block = textRect;
    // Text taller than its space starts at the top.
    if (used.cy < block.bottom - block.top) block.top += (block.bottom - block.top - used.cy) / 2;
    const COLORREF color = VXSkinColor(L"DialogHeader", L"TextColor", ::GetSysColor(COLOR_WINDOWTEXT));
    VXDrawFormattedText(dc, block, text_, 0, color, 0, dpi);
    // The separator runs along the bottom edge at the skin's height, or 1 pixel; without a skin
    // element it is not drawn.
    const SIZE separator = VXSkinElementSize(L"DialogHeader::Separator", dpi, SIZE{0, 1});
    RECT line{rect_.left, rect_.bottom - separator.cy, rect_.right, rect_.bottom};
    VXDrawSkinElement(dc, line, L"DialogHeader::Separator", kVXStateNormal, dpi);
}

VXString VXDialogHeaderCtrl::GetAccessibleName() const {
    // The same plain form as the static's name: no markup, and line breaks become spaces.
    VXString name = WithoutMarkup(text_);
    name.Replace(u"\r\n", u" ");
    return name;
}
