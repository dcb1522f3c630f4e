/*
 * Runs an edit field or a read-only multi-line text as a windowless control that owns a real
 * system edit window. The control draws the frame and keeps the window placed inside it, sized by
 * WindowRect and shown, enabled and focused with the control. The inner Window class subclasses
 * the edit window: it passes only keys, focus, accessibility and destruction messages to the
 * toolkit and leaves the rest to the edit control. Tab, Escape and Enter go back to the host,
 * while EN_CHANGE and colour requests arrive through the host's Dispatch into OnChildCommand and
 * OnChildColor. The text is cached in text_, so it can be set before the window exists and is
 * passed on when EnsureWindow makes it.
 */
#include "toolkit/VXEditCtrl.h"

#include <algorithm>

#include "toolkit/VXAccessible.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXToolkit.h"

namespace {

// Space between the frame and the text, in units.
constexpr int kPaddingUnits = 3;

// A multi-line edit control breaks lines only at "\r\n": "a\nb" becomes "a\r\nb", while "a\r\nb"
// stays as it is because its "\n" already follows "\r".
VXString WithWindowsLineBreaks(const VXString& text) {
    VXString result;
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) result += u'\r';
        result += c;
    }
    return result;
}

}  // namespace

// The real child window: the system's edit control, subclassed by the toolkit when it is created.
class VXEditCtrl::Window : public VXSystemWnd {
public:
    VX_DECLARE_WND_CLASS(VXEditWindow, VXSystemWnd)
    explicit Window(VXEditCtrl* owner) : owner_(owner) { SetSubclassOnCreate(true); }
    ~Window() override {
        NotifyProbesDeleted();
        Destroy();
    }

protected:
    // Returning true keeps the key from the edit control; false lets it have it.
    bool OnKeyDown(UINT key, int, UINT) override {
        VXControlsWnd* host = owner_->GetHost();
        if (!host) return false;
        if (key == VK_TAB) {
            // The host's tab order covers the windowless controls and this window alike.
            host->MoveFocus(::GetKeyState(VK_SHIFT) >= 0);
            return true;
        }
        // In the read-only text Enter is not posted to the host; posting lets the host handle the
        // key after this message is done.
        if (key == VK_ESCAPE || (key == VK_RETURN && !owner_->IsReadOnly())) {
            // Escape closes the popup, Enter is the popup's to answer: the host decides.
            ::PostMessageW(host->GetHandle(), WM_KEYDOWN, key, 0);
            return true;
        }
        return false;
    }
    // Each char matches a key OnKeyDown took: Tab, the Escape character and, outside the read-only
    // text, Enter.
    bool OnChar(UINT key, int, UINT) override {
        // Tab, Escape and Enter went to the host; the edit control would only beep at them.
        return key == L'\t' || key == 0x1B || (key == L'\r' && !owner_->IsReadOnly());
    }
    // A click into the edit window gives it the real focus first; this makes the host record the
    // control as its focus to match. The control's OnSetFocus then sees its window already focused
    // and calls SetFocus no more.
    void OnSetFocus() override {
        if (VXControlsWnd* host = owner_->GetHost()) host->SetFocusControl(owner_);
        owner_->Invalidate();
    }
    void OnKillFocus() override { owner_->Invalidate(); }
    // A new object per request, released after LresultFromObject has taken its own reference.
    LRESULT GetClientAccessible(WPARAM wParam, LPARAM) override {
        IUnknown* object = VXCreateControlAccessible(owner_->GetHost(), owner_);
        if (!object) return 0;
        const LRESULT result = ::LresultFromObject(__uuidof(IAccessible), wParam, object);
        object->Release();
        return result;
    }
    // Default hands every other message to the edit control's own window procedure.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The edit control paints, scrolls, selects and keeps its own font: only the keys that belong
        // to the host, the focus, the accessible object and the window's end pass through the toolkit.
        switch (message) {
            case WM_KEYDOWN:
            case WM_CHAR:
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
            case WM_GETOBJECT:
            case WM_DESTROY:
            case WM_NCDESTROY:
                return VXSystemWnd::Dispatch(message, wParam, lParam);
            default:
                return Default();
        }
    }

private:
    VXEditCtrl* owner_;
};

VXEditCtrl::VXEditCtrl(Kind kind) : kind_(kind) {}

VXEditCtrl::~VXEditCtrl() {
    NotifyProbesDeleted();
    // The window goes first, so it no longer asks for the brush that is deleted next.
    window_.reset();
    if (background_) ::DeleteObject(background_);
}

int VXEditCtrl::Dpi() const { return VXGetDpi(GetHandle()); }

// Null until EnsureWindow has made the window and after it is gone.
HWND VXEditCtrl::GetChildWindow() const { return window_ && window_->Exists() ? window_->GetHandle() : nullptr; }

// While the window exists its text is the current one; otherwise the cached text_.
VXString VXEditCtrl::GetText() const {
    if (GetChildWindow()) return window_->GetText();
    return text_;
}

void VXEditCtrl::SetText(const VXString& text) {
    // The cache holds the converted text, so the window and GetText without a window agree.
    text_ = IsReadOnly() ? WithWindowsLineBreaks(text) : text;
    if (HWND window = GetChildWindow()) ::SetWindowTextW(window, text_.wc_str());
}

bool VXEditCtrl::SetAccessibleValue(const VXString& value) {
    // Screen readers cannot change a read-only or disabled field.
    if (IsReadOnly() || !IsReallyEnabled()) return false;
    SetText(value);
    return true;
}

// At 96 dpi the border is 1 pixel and the padding 3, so a field's window starts 4 pixels inside
// the frame's left and ends 4 inside its right. The read-only text ends only 1 inside the right,
// leaving room for its scroll bar, and loses 1 more pixel at top and bottom.
RECT VXEditCtrl::WindowRect() const {
    const int dpi = Dpi();
    const int border = std::max(1, ::MulDiv(1, dpi, 96));
    const int padding = ::MulDiv(kPaddingUnits, dpi, 96);
    RECT inner{rect_.left + border + padding, rect_.top + border, rect_.right - border, rect_.bottom - border};
    if (IsReadOnly()) {
        inner.top += padding / 2;
        inner.bottom -= padding / 2;
    } else {
        // One line, centred in the frame.
        const SIZE line = VXMeasurePlainText(VXString(u"Ag"), 0, 0, DT_SINGLELINE, dpi);
        // The line height is that of "Ag" plus 2 pixels, never taller than the frame's inside.
        const int height = std::min<int>(inner.bottom - inner.top, line.cy + 2);
        inner.top += std::max(0, static_cast<int>(inner.bottom - inner.top - height) / 2);
        inner.bottom = inner.top + height;
        inner.right -= padding;
    }
    // A frame smaller than its border and padding gives an empty rectangle, never a negative size.
    if (inner.right < inner.left) inner.right = inner.left;
    if (inner.bottom < inner.top) inner.bottom = inner.top;
    return inner;
}

bool VXEditCtrl::EnsureWindow() {
    if (GetChildWindow()) return true;
    VXControlsWnd* host = GetHost();
    if (!host || !host->GetHandle()) return false;
    if (!window_) window_ = std::make_unique<Window>(this);
    // The read-only kind scrolls vertically over many lines; the field is one line that scrolls
    // sideways.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
    if (IsReadOnly()) {
        style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
    } else {
        style |= ES_AUTOHSCROLL;
    }
    // The new window starts with the control's current visible and enabled states.
    if (IsReallyVisible()) style |= WS_VISIBLE;
    if (!IsReallyEnabled()) style |= WS_DISABLED;
    const RECT rect = WindowRect();
    const wchar_t* className = VXRegisterToolkitEditClass();
    // The child id is the control's id, so its notifications name the control, and the host is its
    // parent so they reach the host's Dispatch.
    if (!window_->CreateWithParentHandle(0, className, text_, style, rect, host->GetHandle(),
                                         static_cast<UINT_PTR>(GetId()), nullptr, false)) {
        return false;
    }
    HWND window = window_->GetHandle();
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(VXSkinFont(Dpi(), 0)), FALSE);
    // No limit of its own: a licence is longer than the edit control's default 32 K characters.
    ::SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowTextW(window, text_.wc_str());
    // From here on GetChildWindow returns the window, and later calls return at the first line.
    return true;
}

void VXEditCtrl::SetRect(const RECT& rect) {
    VXControlWnd::SetRect(rect);
    // Each layout both makes the window if it is still missing and moves it to the inside of the
    // new frame.
    if (!EnsureWindow()) return;
    const RECT inner = WindowRect();
    ::SetWindowPos(GetChildWindow(), nullptr, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void VXEditCtrl::OnShownOrEnabledChanged() {
    // Making the window here too covers a control that is shown before it gets its rectangle.
    if (!EnsureWindow()) return;
    HWND window = GetChildWindow();
    const bool visible = IsReallyVisible();
    const bool enabled = IsReallyEnabled();
    if (!visible && ::GetFocus() == window) {
        // A hidden window must not keep the keys: they go back to the host.
        if (VXControlsWnd* host = GetHost()) ::SetFocus(host->GetHandle());
    }
    ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
    ::EnableWindow(window, enabled ? TRUE : FALSE);
}

void VXEditCtrl::OnSetFocus() {
    // The control's focus becomes the real keyboard focus of its window; the check avoids a
    // SetFocus when the window already has it.
    if (EnsureWindow() && ::GetFocus() != GetChildWindow()) ::SetFocus(GetChildWindow());
}

void VXEditCtrl::OnDraw(HDC dc) {
    const int dpi = Dpi();
    int state = kVXStateNormal;
    if (!IsReallyEnabled()) {
        state = kVXStateDisabled;
    } else if (GetChildWindow() && ::GetFocus() == GetChildWindow()) {
        state = kVXStateHot;
    }
    // The frame's fill also lies behind the window's padding, so the window and its frame read as one.
    const COLORREF back = VXSkinColor(L"Frame::Edit", L"BackColor", ::GetSysColor(state == kVXStateDisabled ? COLOR_BTNFACE : COLOR_WINDOW));
    // When the skin has no "Frame::Edit", the fallback is a solid fill in the back colour with a
    // sunken edge.
    if (!VXDrawSkinElement(dc, rect_, L"Frame::Edit", state, dpi)) {
        HBRUSH brush = ::CreateSolidBrush(back);
        ::FillRect(dc, &rect_, brush);
        ::DeleteObject(brush);
        RECT edge = rect_;
        ::DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    }
}

int VXEditCtrl::GetPreferredHeight(int) const {
    const int dpi = Dpi();
    // The read-only text asks for the height set with SetTextViewHeight, or 150 scaled units when
    // none was set.
    if (IsReadOnly()) return textViewHeight_ > 0 ? textViewHeight_ : ::MulDiv(150, dpi, 96);
    return VXSkinElementSize(L"Frame::Edit", dpi, SIZE{0, ::MulDiv(23, dpi, 96)}).cy;
}

bool VXEditCtrl::OnChildCommand(int code) {
    if (code != EN_CHANGE) return false;
    // Keeps text_ in step with what was typed, so the cache matches the window.
    if (GetChildWindow()) text_ = window_->GetText();
    NotifyAccessibleEvent(EVENT_OBJECT_VALUECHANGE);
    SendCommandToParent(GetId(), EN_CHANGE);
    return true;
}

HBRUSH VXEditCtrl::OnChildColor(HDC dc) {
    const bool enabled = IsReallyEnabled();
    const COLORREF back = VXSkinColor(L"Frame::Edit", L"BackColor", ::GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    const COLORREF text = enabled ? VXSkinColor(L"Frame", L"TextColor", ::GetSysColor(COLOR_WINDOWTEXT))
                                  : VXSkinColor(L"Frame", L"DisabledTextColor", ::GetSysColor(COLOR_GRAYTEXT));
    // One brush is kept and made again only when the back colour changes; it must outlive the
    // paint it serves, so the control owns it until the destructor.
    if (!background_ || backgroundColor_ != back) {
        if (background_) ::DeleteObject(background_);
        background_ = ::CreateSolidBrush(back);
        backgroundColor_ = back;
    }
    ::SetTextColor(dc, text);
    ::SetBkColor(dc, back);
    return background_;
}
