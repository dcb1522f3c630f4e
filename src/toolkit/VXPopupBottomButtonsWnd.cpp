/*
 * Lays out a bar of buttons keyed by id, with a left group running from the left edge and a right
 * group running in from the right edge. Each button is made and added as a control by AddButton,
 * which refuses an id already in use. Every change that can alter sizes or visibility runs Layout
 * again. Each button is at least the skin's button width, or 75 scaled units, and wider when its
 * text needs it.
 */
#include "toolkit/VXPopupBottomButtonsWnd.h"

#include <algorithm>

#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXToolkit.h"

namespace {

// Space between two buttons of a group, in units.
constexpr int kButtonGapUnits = 6;

}  // namespace

VXPopupBottomButtonsWnd::~VXPopupBottomButtonsWnd() { NotifyProbesDeleted(); }

bool VXPopupBottomButtonsWnd::AddButton(int id, const VXString& text, bool left) {
    // An id that is already present is refused, so each id names a single button.
    if (GetButton(id)) return false;
    auto* button = new VXButton(id, text);
    AddControl(button, true);
    entries_.push_back(Entry{id, left, button});
    Layout();
    return true;
}

VXControlWnd* VXPopupBottomButtonsWnd::GetButton(int id) {
    for (const Entry& e : entries_) {
        if (e.id == id) return e.button;
    }
    return nullptr;
}

bool VXPopupBottomButtonsWnd::SetButtonText(int id, const VXString& text) {
    VXControlWnd* button = GetButton(id);
    if (!button) return false;
    button->SetText(text);
    Layout();
    return true;
}

bool VXPopupBottomButtonsWnd::EnableButton(int id, bool enable) {
    VXControlWnd* button = GetButton(id);
    if (!button) return false;
    // Enabling does not change any size, so no new layout is needed.
    button->Enable(enable);
    return true;
}

bool VXPopupBottomButtonsWnd::ShowButton(int id, bool show) {
    VXControlWnd* button = GetButton(id);
    if (!button) return false;
    // Hidden buttons take no space, so the others close up.
    button->Show(show);
    Layout();
    return true;
}

int VXPopupBottomButtonsWnd::GetButtonHeight(HWND window) const {
    const int dpi = VXGetDpi(window);
    // The skin's "Frame::Button" height, or 23 scaled units when the skin gives none.
    return VXSkinElementSize(L"Frame::Button", dpi, SIZE{0, VXScaleUnits(window, 23)}).cy;
}

int VXPopupBottomButtonsWnd::GetButtonWidth(HWND window, const VXButton* button) const {
    const int dpi = VXGetDpi(window);
    const int element = VXSkinElementSize(L"Frame::Button", dpi, SIZE{VXScaleUnits(window, 75), 0}).cx;
    return std::max(element, button->GetPreferredWidth());
}

void VXPopupBottomButtonsWnd::Layout() {
    HWND window = GetHandle();
    const int gap = VXScaleUnits(window, kButtonGapUnits);
    const int height = GetButtonHeight(window);
    // The row is centred vertically; in a bar shorter than the buttons they start at its top.
    const int top = rect_.top + std::max(0, static_cast<int>(rect_.bottom - rect_.top - height) / 2);
    int left = rect_.left;
    for (const Entry& e : entries_) {
        // Left buttons go from the left edge in the order they were added, with the gap after
        // each.
        if (!e.left || !e.button->IsVisible()) continue;
        const int width = GetButtonWidth(window, e.button);
        e.button->SetRect(RECT{left, top, left + width, top + height});
        left += width + gap;
    }
    int right = rect_.right;
    // Walking from the back puts the last added right button at the right edge, so the right group
    // also reads in the order added.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->left || !it->button->IsVisible()) continue;
        const int width = GetButtonWidth(window, it->button);
        it->button->SetRect(RECT{right - width, top, right, top + height});
        right -= width + gap;
    }
}
