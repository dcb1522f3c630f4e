#include "toolkit/VXButtonBar.h"

#include <algorithm>

#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXToolkit.h"

namespace {

std::unique_ptr<IVXButtonBar> MakeSimpleBar() { return std::make_unique<VXSimpleButtonBar>(); }

VXButtonBarFactory g_factory = &MakeSimpleBar;

}  // namespace

VXButtonBarFactory VXSetButtonBarFactory(VXButtonBarFactory factory) {
    VXButtonBarFactory previous = g_factory;
    g_factory = factory ? factory : &MakeSimpleBar;
    return previous;
}

std::unique_ptr<IVXButtonBar> VXCreateButtonBar() { return g_factory(); }

// ---------------------------------------------------------------------------------------------------

void VXSimpleButton::OnDraw(HDC dc) {
    RECT rect = rect_;
    UINT state = DFCS_BUTTONPUSH;
    if (pressed_) state |= DFCS_PUSHED;
    if (!IsReallyEnabled()) state |= DFCS_INACTIVE;
    ::DrawFrameControl(dc, &rect, DFC_BUTTON, state);
    HGDIOBJ font = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(IsReallyEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // Labels are shown as written: no mnemonic underline, an "&" is an "&".
    ::DrawTextW(dc, text_.wc_str(), text_.Length(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, font);
    if (HasFocus()) {
        RECT focus = rect;
        ::InflateRect(&focus, -4, -4);
        ::DrawFocusRect(dc, &focus);
    }
}

bool VXSimpleButton::OnLButtonDown(POINT, UINT) {
    if (VXControlsWnd* host = GetHost()) host->SetCaptureControl(this);
    pressed_ = true;
    Invalidate();
    return true;
}

bool VXSimpleButton::OnLButtonUp(POINT point, UINT) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    Invalidate();
    if (VXControlsWnd* host = GetHost()) {
        if (host->GetCaptureControl() == this) host->SetCaptureControl(nullptr);
    }
    if (wasPressed && ::PtInRect(&rect_, point)) Click();
    return true;
}

void VXSimpleButton::OnCaptureLost() {
    pressed_ = false;
    Invalidate();
}

bool VXSimpleButton::OnKeyDown(UINT key, int, UINT) {
    if (key == VK_RETURN || key == VK_SPACE) {
        Click();
        return true;
    }
    return false;
}

bool VXSimpleButton::Click() {
    if (!IsReallyEnabled()) return false;
    SendCommandToParent(GetId(), BN_CLICKED);
    return true;
}

// ---------------------------------------------------------------------------------------------------

bool VXSimpleButtonBar::AddButton(int id, const VXString& text, bool left) {
    if (GetButton(id)) return false;
    auto* button = new VXSimpleButton();
    button->SetId(id);
    button->SetText(text);
    AddControl(button, true);
    entries_.push_back(Entry{id, left, button});
    Layout();
    return true;
}

VXControlWnd* VXSimpleButtonBar::GetButton(int id) {
    for (const Entry& e : entries_) {
        if (e.id == id) return e.button;
    }
    return nullptr;
}

bool VXSimpleButtonBar::SetButtonText(int id, const VXString& text) {
    VXControlWnd* button = GetButton(id);
    if (!button) return false;
    button->SetText(text);
    return true;
}

bool VXSimpleButtonBar::EnableButton(int id, bool enable) {
    VXControlWnd* button = GetButton(id);
    if (!button) return false;
    button->Enable(enable);
    return true;
}

bool VXSimpleButtonBar::ShowButton(int id, bool show) {
    VXControlWnd* button = GetButton(id);
    if (!button) return false;
    button->Show(show);
    Layout();
    return true;
}

int VXSimpleButtonBar::GetButtonHeight(HWND window) const { return VXScaleUnits(window, 23); }

void VXSimpleButtonBar::Layout() {
    HWND window = GetHandle();
    const int width = VXScaleUnits(window, 75);
    const int gap = VXScaleUnits(window, 6);
    const int height = GetButtonHeight(window);
    const int top = rect_.top + std::max(0, static_cast<int>(rect_.bottom - rect_.top - height) / 2);
    int left = rect_.left;
    for (const Entry& e : entries_) {
        if (!e.left || !e.button->IsVisible()) continue;
        e.button->SetRect(RECT{left, top, left + width, top + height});
        left += width + gap;
    }
    // The right group from the right edge leftwards: its last button is rightmost.
    int right = rect_.right;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->left || !it->button->IsVisible()) continue;
        it->button->SetRect(RECT{right - width, top, right, top + height});
        right -= width + gap;
    }
}
