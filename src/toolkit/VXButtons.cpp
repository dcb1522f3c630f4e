/*
 * Implements skinned push buttons, check boxes and radio buttons as windowless controls.
 * VXButtonBase tracks mouse press, hover and keys, and turns them into a visual state for skin
 * drawing. All activation goes through Click: mouse release, Return or Space, the repeat timer,
 * and accessibility's default action. Click runs OnActivate, repaints and sends BN_CLICKED to the
 * parent. Check boxes and radios reuse that path and draw a box element followed by a left-aligned
 * label. VXRadioArray and its radios point to each other: selecting one radio deselects the rest,
 * and either side clears the other's pointer when it is destroyed.
 */
#include "toolkit/VXButtons.h"

#include <algorithm>

#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXToolkit.h"

namespace {

// Space between a check box (or radio) and its label, and around a push button's label, in units.
constexpr int kBoxGapUnits = 6;
constexpr int kLabelPaddingUnits = 12;

bool SpaceActivates() {
    // Space activation depends on two values from the location service's process block, passed on
    // to VXSpaceActivatesButtons.
    const VXProcessInfoBlock& block = VXLocationService::Instance().Block();
    return VXSpaceActivatesButtons(block.moduleValueA, block.moduleValueB);
}

}  // namespace

bool VXSpaceActivatesButtons(int32_t valueAt3160, int32_t valueAt3164) {
    // True unless the second value is zero and the first is at most 9999.
    return !(valueAt3164 == 0 && valueAt3160 <= 9999);
}

// ---------------------------------------------------------------------------------------------------
// VXButtonBase

VXButtonBase::VXButtonBase() : element_(u"Frame::Button") {}

VXButtonBase::~VXButtonBase() { NotifyProbesDeleted(); }

void VXButtonBase::SetElementName(const VXString& name) {
    if (element_ == name) return;
    element_ = name;
    Invalidate();
}

int VXButtonBase::Dpi() const { return VXGetDpi(GetHandle()); }

int VXButtonBase::GetVisualState() const {
    if (!IsReallyEnabled()) return kVXStateDisabled;
    // Pressed means the mouse is held and over the button, or a key is held; dragging off a held
    // button shows it hot-free and normal until the pointer returns.
    if ((pressed_ && over_) || keyDown_) return kVXStatePressed;
    if (over_) return kVXStateHot;
    return kVXStateNormal;
}

VXString VXButtonBase::DrawnLabel(const VXString& label) {
    VXString drawn = label;
    // Measuring and drawing both use the doubled form, so "A&B" is always handled as "A&&B" and
    // the size matches what is drawn.
    drawn.Replace(u"&", u"&&");
    return drawn;
}

const wchar_t* VXButtonBase::LabelColorName(int visualState) {
    switch (visualState) {
        case kVXStateHot: return L"OverTextColor";
        case kVXStatePressed: return L"PressedTextColor";
        case kVXStateDisabled: return L"DisabledTextColor";
        default: return L"TextColor";
    }
}

COLORREF VXButtonBase::GetLabelColor() const {
    const int state = GetVisualState();
    const VXString element = GetColorElementName();
    const COLORREF system = ::GetSysColor(state == kVXStateDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    const COLORREF base = VXSkinColor(element.wc_str(), L"TextColor", system);
    if (state == kVXStateNormal) return base;
    // Normal uses the skin's TextColor. Hot and pressed fall back to that TextColor when their own
    // colour is missing, while disabled falls back to the system grey text colour.
    return VXSkinColor(element.wc_str(), LabelColorName(state), state == kVXStateDisabled ? system : base);
}

VXString VXButtonBase::GetAccessibleName() const {
    // A control with an attached label takes its name from the base class; without one, the
    // button's own text is the name.
    if (FindAttachedLabel()) return VXControlWnd::GetAccessibleName();
    return text_;
}

VXString VXButtonBase::GetDefaultActionName() const { return VXTranslate(u"Press"); }

bool VXButtonBase::Click() {
    if (!IsReallyEnabled()) return false;
    VXWndDeleteProbe probe(this);
    OnActivate();
    // OnActivate may delete the button, so nothing is touched after that; the click still counts
    // as done.
    if (probe.IsDeleted()) return true;
    Invalidate();
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
    SendCommandToParent(GetId(), BN_CLICKED);
    return true;
}

int VXButtonBase::GetPreferredHeight(int) const {
    const int dpi = Dpi();
    // When the skin has no size, the fallback is 75x23 at 96 dpi. Example at 192 dpi: 150x46
    // fallback and a 16-pixel text give max(46, 16 + 12) = 46.
    const SIZE element = VXSkinElementSize(element_.wc_str(), dpi, SIZE{::MulDiv(75, dpi, 96), ::MulDiv(23, dpi, 96)});
    const SIZE text = VXMeasurePlainText(DrawnLabel(text_), 0, 0, DT_SINGLELINE, dpi);
    return std::max<int>(element.cy, text.cy + ::MulDiv(6, dpi, 96));
}

int VXButtonBase::GetPreferredWidth() const {
    const int dpi = Dpi();
    const SIZE element = VXSkinElementSize(element_.wc_str(), dpi, SIZE{::MulDiv(75, dpi, 96), ::MulDiv(23, dpi, 96)});
    const SIZE text = VXMeasurePlainText(DrawnLabel(text_), 0, 0, DT_SINGLELINE, dpi);
    // Example at 192 dpi: a 100-pixel label plus 24 pixels on each side gives 148, and the 150
    // fallback element width wins.
    return std::max<int>(element.cx, text.cx + 2 * ::MulDiv(kLabelPaddingUnits, dpi, 96));
}

bool VXButtonBase::OnLButtonDown(POINT point, UINT) {
    if (!IsReallyEnabled()) return true;
    // Capturing through the host keeps moves and the release coming to this button when the
    // pointer leaves it.
    if (VXControlsWnd* host = GetHost()) host->SetCaptureControl(this);
    pressed_ = true;
    // A held repeat button starts its timer here; each tick clicks while the pointer stays over
    // it.
    over_ = ::PtInRect(&rect_, point) != FALSE;
    if (repeatMs_ > 0) SetTimer(kVXButtonRepeatTimer, repeatMs_);
    Invalidate();
    return true;
}

void VXButtonBase::EndPress() {
    pressed_ = false;
    if (repeatMs_ > 0) KillTimer(kVXButtonRepeatTimer);
    if (VXControlsWnd* host = GetHost()) {
        // Capture is released only if this button still holds it, so another control's capture is
        // left as it is.
        if (host->GetCaptureControl() == this) host->SetCaptureControl(nullptr);
    }
    Invalidate();
}

bool VXButtonBase::OnLButtonUp(POINT point, UINT) {
    // Read before EndPress, which clears pressed_.
    const bool wasPressed = pressed_;
    EndPress();
    over_ = ::PtInRect(&rect_, point) != FALSE;
    // Releasing over the button completes the click; released elsewhere, the press is withdrawn.
    if (wasPressed && over_) Click();
    return true;
}

bool VXButtonBase::OnMouseMove(POINT point, UINT) {
    const bool over = ::PtInRect(&rect_, point) != FALSE;
    if (over != over_) {
        over_ = over;
        Invalidate();
    }
    return true;
}

void VXButtonBase::OnMouseLeave() {
    if (pressed_) return;  // captured: the moves say where the pointer is
    if (over_) {
        over_ = false;
        Invalidate();
    }
}

void VXButtonBase::OnCaptureLost() {
    if (!pressed_) return;
    // Losing capture cancels the press without a click.
    pressed_ = false;
    over_ = false;
    if (repeatMs_ > 0) KillTimer(kVXButtonRepeatTimer);
    Invalidate();
}

void VXButtonBase::OnKillFocus() {
    if (keyDown_) {
        keyDown_ = false;
        Invalidate();
    }
}

bool VXButtonBase::OnKeyDown(UINT key, int, UINT) {
    // Return always activates; Space does so only when SpaceActivates allows it. Other keys return
    // false as unhandled.
    if (key == VK_RETURN || (key == VK_SPACE && SpaceActivates())) {
        Click();
        return true;
    }
    return false;
}

void VXButtonBase::OnTimer(UINT_PTR id) {
    if (id != kVXButtonRepeatTimer) return;
    if (!pressed_) {
        // A tick arriving after the press has ended stops the timer.
        KillTimer(kVXButtonRepeatTimer);
        return;
    }
    // Held outside the button, the repeat pauses until the pointer comes back.
    if (over_) Click();
}

void VXButtonBase::OnDraw(HDC dc) { DrawButton(dc, Dpi()); }

void VXButtonBase::DrawButton(HDC dc, int dpi) {
    const int state = GetVisualState();
    // Without a skin element, the system push-button frame is drawn with the same visual state.
    if (!VXDrawSkinElement(dc, rect_, element_.wc_str(), state, dpi)) {
        RECT face = rect_;
        UINT flags = DFCS_BUTTONPUSH;
        if (state == kVXStatePressed) flags |= DFCS_PUSHED;
        if (state == kVXStateDisabled) flags |= DFCS_INACTIVE;
        if (state == kVXStateHot) flags |= DFCS_HOT;
        ::DrawFrameControl(dc, &face, DFC_BUTTON, flags);
    }
    RECT label = rect_;
    // The label shifts one pixel down and right while pressed.
    if (state == kVXStatePressed) ::OffsetRect(&label, 1, 1);
    VXDrawPlainText(dc, label, DrawnLabel(text_), 0, GetLabelColor(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, dpi);
    if (HasFocus()) {
        RECT focus = rect_;
        const int inset = ::MulDiv(3, dpi, 96);
        ::InflateRect(&focus, -inset, -inset);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::DrawFocusRect(dc, &focus);
    }
}

// ---------------------------------------------------------------------------------------------------
// Check boxes and radios: a box element at the left, the label after it.

namespace {

// Draws the box element |boxElement| vertically centred at the left of |rect|; returns the label's
// rectangle.
RECT DrawBoxAndLabelArea(HDC dc, const RECT& rect, const wchar_t* boxElement, int state, int dpi, UINT fallbackFlags,
                         bool* drewSkin) {
    const SIZE box = VXSkinElementSize(boxElement, dpi, SIZE{::MulDiv(13, dpi, 96), ::MulDiv(13, dpi, 96)});
    // The box is centred vertically; if it is taller than the control it stays at the top instead
    // of moving above it.
    const int top = rect.top + std::max(0L, (rect.bottom - rect.top - box.cy) / 2);
    RECT boxRect{rect.left, top, rect.left + box.cx, top + box.cy};
    *drewSkin = VXDrawSkinElement(dc, boxRect, boxElement, state, dpi);
    if (!*drewSkin) ::DrawFrameControl(dc, &boxRect, DFC_BUTTON, fallbackFlags);
    RECT label = rect;
    // The label area starts after the box plus a 6-unit gap and keeps the control's full height.
    label.left = boxRect.right + ::MulDiv(kBoxGapUnits, dpi, 96);
    return label;
}

int BoxControlWidth(const wchar_t* boxElement, const VXString& label, int dpi) {
    const SIZE box = VXSkinElementSize(boxElement, dpi, SIZE{::MulDiv(13, dpi, 96), ::MulDiv(13, dpi, 96)});
    const SIZE text = VXMeasurePlainText(VXButtonBase::DrawnLabel(label), 0, 0, DT_SINGLELINE, dpi);
    // Example at 96 dpi: a 13-pixel box, a 6-pixel gap, a 50-pixel label and 2 pixels give 71.
    return box.cx + ::MulDiv(kBoxGapUnits, dpi, 96) + text.cx + ::MulDiv(2, dpi, 96);
}

void DrawLabelAndFocus(HDC dc, const RECT& label, const VXString& text, COLORREF color, bool focus, int dpi) {
    VXDrawPlainText(dc, label, VXButtonBase::DrawnLabel(text), 0, color, DT_LEFT | DT_VCENTER | DT_SINGLELINE, dpi);
    if (!focus) return;
    const SIZE size = VXMeasurePlainText(VXButtonBase::DrawnLabel(text), 0, 0, DT_SINGLELINE, dpi);
    const int top = label.top + std::max(0L, (label.bottom - label.top - size.cy) / 2);
    // The focus rectangle wraps the measured text with one extra pixel on each side and is cut at
    // the label's right edge.
    RECT focusRect{label.left - 1, top, std::min<LONG>(label.right, label.left + size.cx + 1), top + size.cy};
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawFocusRect(dc, &focusRect);
}

}  // namespace

VXCheckbox::VXCheckbox() { SetElementName(VXString(u"CheckBox")); }

VXCheckbox::VXCheckbox(const VXString& label, bool checked) : VXCheckbox() {
    SetText(label);
    state_ = checked ? kVXChecked : kVXUnchecked;
}

void VXCheckbox::SetCheckState(int state) {
    // Values outside the unchecked..partly-checked range, and the current value, are ignored
    // without a repaint.
    if (state < kVXUnchecked || state > kVXPartlyChecked || state == state_) return;
    state_ = state;
    Invalidate();
}

long VXCheckbox::GetAccessibleState() const {
    if (state_ == kVXChecked) return STATE_SYSTEM_CHECKED;
    if (state_ == kVXPartlyChecked) return STATE_SYSTEM_MIXED;
    return 0;
}

// Both unchecked and partly checked offer "Check".
VXString VXCheckbox::GetDefaultActionName() const { return VXTranslate(state_ == kVXChecked ? u"Uncheck" : u"Check"); }

int VXCheckbox::GetPreferredWidth() const { return BoxControlWidth(GetElementName().wc_str(), text_, Dpi()); }

void VXCheckbox::DrawButton(HDC dc, int dpi) {
    int state = GetVisualState();
    if (state_ == kVXChecked) state |= kVXStateChecked;
    if (state_ == kVXPartlyChecked) state |= kVXStateMixed;
    // The partly-checked fallback is drawn as a checked three-state box.
    UINT fallback = state_ == kVXPartlyChecked ? (DFCS_BUTTON3STATE | DFCS_CHECKED) : DFCS_BUTTONCHECK;
    if (state_ == kVXChecked) fallback |= DFCS_CHECKED;
    if (GetVisualState() == kVXStateDisabled) fallback |= DFCS_INACTIVE;
    bool skinned = false;
    const RECT label = DrawBoxAndLabelArea(dc, rect_, GetElementName().wc_str(), state, dpi, fallback, &skinned);
    DrawLabelAndFocus(dc, label, text_, GetLabelColor(), HasFocus(), dpi);
}

VXRadio::VXRadio() { SetElementName(VXString(u"RadioButton")); }

VXRadio::VXRadio(const VXString& label) : VXRadio() { SetText(label); }

VXRadio::~VXRadio() {
    NotifyProbesDeleted();
    // Leaves its array so the array holds no pointer to a deleted radio.
    if (array_) array_->Remove(this);
}

VXString VXRadio::GetDefaultActionName() const { return VXTranslate(u"Select"); }

void VXRadio::SetSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        Invalidate();
        NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
    }
    // Runs on every selection, even of an already selected radio, so the others are always
    // cleared. Their SetSelected(false) does not call back into the array.
    if (selected && array_) array_->OnSelected(this);
}

int VXRadio::GetPreferredWidth() const { return BoxControlWidth(GetElementName().wc_str(), text_, Dpi()); }

void VXRadio::DrawButton(HDC dc, int dpi) {
    int state = GetVisualState();
    if (selected_) state |= kVXStateChecked;
    UINT fallback = DFCS_BUTTONRADIO;
    if (selected_) fallback |= DFCS_CHECKED;
    if (GetVisualState() == kVXStateDisabled) fallback |= DFCS_INACTIVE;
    bool skinned = false;
    const RECT label = DrawBoxAndLabelArea(dc, rect_, GetElementName().wc_str(), state, dpi, fallback, &skinned);
    DrawLabelAndFocus(dc, label, text_, GetLabelColor(), HasFocus(), dpi);
}

VXRadioArray::~VXRadioArray() {
    // Clears the radios' back pointers so their destructors do not call into a deleted array.
    for (VXRadio* radio : radios_) radio->array_ = nullptr;
}

bool VXRadioArray::Add(VXRadio* radio) {
    // A radio already in any array is refused.
    if (!radio || radio->array_) return false;
    radio->array_ = this;
    radios_.push_back(radio);
    // Adding a selected radio deselects the ones already there, so among several selected radios
    // the last one added wins.
    if (radio->selected_) OnSelected(radio);
    return true;
}

void VXRadioArray::Remove(VXRadio* radio) {
    auto it = std::find(radios_.begin(), radios_.end(), radio);
    if (it == radios_.end()) return;
    (*it)->array_ = nullptr;
    radios_.erase(it);
}

VXRadio* VXRadioArray::Get(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return radios_[static_cast<size_t>(index)];
}

int VXRadioArray::GetSelectedIndex() const {
    for (size_t i = 0; i < radios_.size(); ++i) {
        // The first selected radio in the order they were added; -1 when none is selected.
        if (radios_[i]->IsSelected()) return static_cast<int>(i);
    }
    return -1;
}

bool VXRadioArray::Select(int index) {
    // -1 clears every radio; any other out-of-range index returns false and changes nothing.
    if (index == -1) {
        for (VXRadio* radio : radios_) radio->SetSelected(false);
        return true;
    }
    VXRadio* radio = Get(index);
    if (!radio) return false;
    radio->SetSelected(true);
    return true;
}

void VXRadioArray::OnSelected(VXRadio* selected) {
    for (VXRadio* radio : radios_) {
        if (radio != selected && radio->IsSelected()) radio->SetSelected(false);
    }
}
