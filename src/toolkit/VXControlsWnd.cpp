/*
 * Runs the host window that holds windowless controls: it paints them in tab order and routes each
 * mouse, key, focus, timer and child-window message to the right control. The mouse goes to the
 * capture control when there is one, else to the topmost enabled control under the point. Keys go
 * to the focus control, and Tab walks the visible, enabled, focusable controls of the whole tree.
 * The focus, capture and hover pointers and the timer list are shared state, cleared by
 * ForgetControl when a control leaves and by OnDestroy. The accessible object is made on first
 * request and told the host is gone before its release.
 */
#include <windowsx.h>

#include <algorithm>

#include "toolkit/VXAccessible.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXToolkit.h"

namespace {

// True when ancestor is the control itself or any window on its parent chain, so ForgetControl
// drops a reference to a removed control or to any control inside it.
bool IsInside(const VXControlWnd* control, const VXWnd* ancestor) {
    for (const VXWnd* w = control; w; w = w->GetParentWnd()) {
        if (w == ancestor) return true;
    }
    return false;
}

// Walks depth first, so a control comes before the controls inside it; a hidden or disabled
// control is skipped together with its whole subtree.
void CollectFocusOrder(const VXCompositeWnd* composite, std::vector<VXControlWnd*>* out) {
    for (VXControlWnd* control : composite->GetControlsInTabOrder()) {
        if (!control->IsReallyVisible() || !control->IsReallyEnabled()) continue;
        if (control->AcceptsFocus()) out->push_back(control);
        CollectFocusOrder(control, out);
    }
}

// Depth-first search of the tree for the control whose own child window is the given window;
// nullptr when none has it.
VXControlWnd* FindChildWindowControl(const VXCompositeWnd* composite, HWND window) {
    for (VXControlWnd* control : composite->GetControlsInTabOrder()) {
        if (control->GetChildWindow() == window) return control;
        if (VXControlWnd* found = FindChildWindowControl(control, window)) return found;
    }
    return nullptr;
}

// Only visibility prunes here: a disabled control still appears, and its position in this list is
// its accessible child id less one.
void CollectAccessible(const VXCompositeWnd* composite, std::vector<VXControlWnd*>* out) {
    for (VXControlWnd* control : composite->GetControlsInTabOrder()) {
        if (!control->IsReallyVisible()) continue;
        if (control->IsAccessible()) out->push_back(control);
        CollectAccessible(control, out);
    }
}

}  // namespace

// The accessible object is told the host is gone before its reference is released, so clients
// still holding it stop reaching this window.
VXControlsWnd::~VXControlsWnd() {
    NotifyProbesDeleted();
    Destroy();
    RemoveAllControls();
    if (accessible_) {
        VXAccessibleHostGone(accessible_);
        accessible_->Release();
        accessible_ = nullptr;
    }
}

int VXControlsWnd::Scale(int units) const { return VXScaleUnits(hwnd_, units); }

// A null window is never looked up, so controls without a child window cannot match it.
VXControlWnd* VXControlsWnd::ControlFromChildWindow(HWND window) const {
    return window ? FindChildWindowControl(this, window) : nullptr;
}

LRESULT VXControlsWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Menus and accelerators send WM_COMMAND with a zero lParam; only commands from a
            // child window carry its handle.
            if (lParam) {
                // A control's child window speaks to its control only: its notifications (EN_UPDATE,
                // EN_SETFOCUS...) carry the control's id, which must never pass for a command of this
                // window (an id of 1 would be OK).
                if (VXControlWnd* control = ControlFromChildWindow(reinterpret_cast<HWND>(lParam))) {
                    control->OnChildCommand(HIWORD(wParam));
                    return 0;
                }
            }
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            // A control that returns no brush leaves the colours to the default handling below.
            if (VXControlWnd* control = ControlFromChildWindow(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush = control->OnChildColor(reinterpret_cast<HDC>(wParam))) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        default:
            break;
    }
    return VXDrawWnd::Dispatch(message, wParam, lParam);
}

void VXControlsWnd::Layout() {}

// Layout runs before the repaint so the new paint uses the new rectangles; FALSE keeps the old
// pixels until OnDraw fills the background.
void VXControlsWnd::OnSize(UINT, int, int) {
    Layout();
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void VXControlsWnd::DrawBackground(HDC dc, const RECT& client) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
}

void VXControlsWnd::OnDraw(HDC dc, const RECT& client) {
    DrawBackground(dc, client);
    RECT clip{};
    // Nothing is painted when the clip region is empty; otherwise each control gets the clip box
    // to test against.
    if (::GetClipBox(dc, &clip) == NULLREGION) return;
    // Later controls in tab order paint over earlier ones, which is why ControlFromPoint searches
    // from the back.
    for (VXControlWnd* control : GetControlsInTabOrder()) control->Paint(dc, clip);
}

VXControlWnd* VXControlsWnd::ControlFromPoint(POINT point) const {
    const std::vector<VXControlWnd*> controls = GetControlsInTabOrder();
    // From the back, matching the paint order: the control drawn last, on top, wins the hit.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (VXControlWnd* hit = (*it)->HitTest(point)) return hit;
    }
    return nullptr;
}

VXControlWnd* VXControlsWnd::InputTarget(POINT point) const {
    // While a control holds the capture it gets every mouse event, even outside its rectangle and
    // even if disabled.
    if (capture_) return capture_;
    VXControlWnd* hit = ControlFromPoint(point);
    // A disabled control under the point swallows the event as no target rather than letting a
    // control beneath it take it.
    return hit && hit->IsReallyEnabled() ? hit : nullptr;
}

// The Win32 capture keeps mouse messages coming to this window while the button is held outside
// it; it is released only when this window holds it.
void VXControlsWnd::SetCaptureControl(VXControlWnd* control) {
    capture_ = control;
    if (!hwnd_) return;
    if (control) {
        ::SetCapture(hwnd_);
    } else if (::GetCapture() == hwnd_) {
        ::ReleaseCapture();
    }
}

bool VXControlsWnd::OnLButtonDown(POINT point, UINT keys) {
    VXControlWnd* target = InputTarget(point);
    if (!target) return false;
    // A press moves the keyboard focus to a control that takes it, whether or not it handles presses.
    if (target->AcceptsFocus()) SetFocusControl(target);
    target->OnLButtonDown(point, keys);
    return true;
}

bool VXControlsWnd::OnLButtonUp(POINT point, UINT keys) {
    VXControlWnd* target = InputTarget(point);
    // The button-up counts as handled whenever a target exists, whatever the control answers.
    return target ? (target->OnLButtonUp(point, keys), true) : false;
}

bool VXControlsWnd::OnLButtonDblClk(POINT point, UINT keys) {
    VXControlWnd* target = InputTarget(point);
    if (!target) return false;
    // A double click is a second press for controls that do not want it otherwise.
    if (!target->OnLButtonDblClk(point, keys)) target->OnLButtonDown(point, keys);
    return true;
}

bool VXControlsWnd::OnRButtonDown(POINT point, UINT keys) {
    VXControlWnd* target = InputTarget(point);
    // Unlike the left button, the right button is handled only when the control says so.
    return target && target->OnRButtonDown(point, keys);
}

bool VXControlsWnd::OnRButtonUp(POINT point, UINT keys) {
    VXControlWnd* target = InputTarget(point);
    return target && target->OnRButtonUp(point, keys);
}

bool VXControlsWnd::OnMouseMove(POINT point, UINT keys) {
    // The hover control is the one under the point regardless of enabled state or capture.
    VXControlWnd* hit = ControlFromPoint(point);
    if (hit != hover_) {
        VXControlWnd* old = hover_;
        hover_ = hit;
        // hover_ changes before the old control hears it left, so a re-entrant query sees the new
        // value.
        if (old) old->OnMouseLeave();
    }
    // TrackMouseEvent asks once for WM_MOUSELEAVE; OnMouseLeave clears the flag so the next move
    // asks again.
    if (!trackingLeave_ && hwnd_) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = hwnd_;
        trackingLeave_ = ::TrackMouseEvent(&track) != FALSE;
    }
    // Same choice as InputTarget, reusing the hit already found above.
    VXControlWnd* target = capture_ ? capture_ : (hit && hit->IsReallyEnabled() ? hit : nullptr);
    return target && target->OnMouseMove(point, keys);
}

void VXControlsWnd::OnMouseLeave() {
    trackingLeave_ = false;
    if (VXControlWnd* old = hover_) {
        hover_ = nullptr;
        old->OnMouseLeave();
    }
}

void VXControlsWnd::OnCaptureLost() {
    if (VXControlWnd* old = capture_) {
        capture_ = nullptr;
        old->OnCaptureLost();
    }
}

bool VXControlsWnd::OnKeyDown(UINT key, int repeat, UINT flags) {
    if (key == VK_TAB) {
        // GetKeyState is negative while Shift is down, so Shift+Tab moves backwards.
        MoveFocus(::GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    return focus_ && focus_->OnKeyDown(key, repeat, flags);
}

bool VXControlsWnd::OnKeyUp(UINT key, int repeat, UINT flags) { return focus_ && focus_->OnKeyUp(key, repeat, flags); }

bool VXControlsWnd::OnChar(UINT key, int repeat, UINT flags) {
    if (key == L'\t') return true;  // Tab moved the focus already
    return focus_ && focus_->OnChar(key, repeat, flags);
}

void VXControlsWnd::OnSetFocus() {
    // On first focus the first control of the focus order gets it; SetFocusControl already calls
    // its OnSetFocus and sends the focus event, hence the return.
    if (!focus_) {
        const std::vector<VXControlWnd*> order = GetFocusOrder();
        if (!order.empty()) {
            SetFocusControl(order.front());
            return;
        }
    }
    if (focus_) {
        focus_->OnSetFocus();
        focus_->Invalidate();
        // Tells screen readers which control holds the focus, by its one-based accessible child
        // id.
        if (hwnd_) ::NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT, GetAccessibleChildId(focus_));
    }
}

void VXControlsWnd::OnKillFocus() {
    if (focus_) {
        focus_->OnKillFocus();
        focus_->Invalidate();
    }
}

// Built fresh on each call, so it follows the current visible and enabled states.
std::vector<VXControlWnd*> VXControlsWnd::GetFocusOrder() const {
    std::vector<VXControlWnd*> order;
    CollectFocusOrder(this, &order);
    return order;
}

std::vector<VXControlWnd*> VXControlsWnd::GetAccessibleControls() const {
    std::vector<VXControlWnd*> list;
    CollectAccessible(this, &list);
    return list;
}

// Child ids are one-based positions in GetAccessibleControls; a control that is not listed gets
// CHILDID_SELF (0), meaning the window itself.
int VXControlsWnd::GetAccessibleChildId(const VXControlWnd* control) const {
    const std::vector<VXControlWnd*> list = GetAccessibleControls();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == control) return static_cast<int>(i) + 1;
    }
    return CHILDID_SELF;
}

void VXControlsWnd::SetFocusControl(VXControlWnd* control) {
    if (control == focus_) return;
    // A null control clears the focus; a control of another host or one that refuses focus leaves
    // it unchanged.
    if (control && (control->GetHost() != this || !control->AcceptsFocus())) return;
    VXControlWnd* old = focus_;
    focus_ = control;
    // The focus may be in a control's own child window (an edit field): that is this window's too.
    const HWND focused = ::GetFocus();
    // Computed before the focus moves, so the old control hears OnKillFocus and the new one
    // OnSetFocus only when this window or one of its children really has the keyboard.
    const bool windowHasFocus = hwnd_ && focused && (focused == hwnd_ || ::IsChild(hwnd_, focused));
    if (old) {
        if (windowHasFocus) old->OnKillFocus();
        old->Invalidate();
    }
    if (control) {
        if (windowHasFocus) control->OnSetFocus();
        control->Invalidate();
        if (hwnd_) {
            // The keys go to the control's child window when it has one, else to this window.
            const HWND target = control->GetChildWindow() ? control->GetChildWindow() : hwnd_;
            // The focus is moved only when this window already has it or is the active window, so
            // a background window does not take the keyboard.
            if (::GetFocus() != target && (windowHasFocus || ::GetActiveWindow() == hwnd_)) ::SetFocus(target);
            // Screen readers follow the focus through this event; the child id names the control.
            ::NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT, GetAccessibleChildId(control));
        }
    }
}

void VXControlsWnd::MoveFocus(bool forward) {
    const std::vector<VXControlWnd*> order = GetFocusOrder();
    if (order.empty()) return;
    // A focus control that is no longer in the order (hidden, disabled) counts as none: Tab starts
    // at the first control and Shift+Tab at the last.
    auto current = std::find(order.begin(), order.end(), focus_);
    if (current == order.end()) {
        SetFocusControl(forward ? order.front() : order.back());
        return;
    }
    const size_t index = static_cast<size_t>(current - order.begin());
    // Wraps both ways: with three controls, forward from index 2 gives (2+1)%3 = 0, backward from
    // 0 gives (0+3-1)%3 = 2.
    const size_t next = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
    SetFocusControl(order[next]);
}

void VXControlsWnd::ForgetControl(VXControlWnd* control) {
    if (!control) return;
    // The pointer is cleared without OnKillFocus, since the control is leaving.
    if (focus_ && IsInside(focus_, control)) focus_ = nullptr;
    if (capture_ && IsInside(capture_, control)) {
        capture_ = nullptr;
        if (hwnd_ && ::GetCapture() == hwnd_) ::ReleaseCapture();
    }
    if (hover_ && IsInside(hover_, control)) hover_ = nullptr;
    // Timers of the control and of every control inside it are killed with the system and dropped
    // from the list.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (IsInside(it->control, control)) {
            if (hwnd_) ::KillTimer(hwnd_, it->systemId);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

void VXControlsWnd::OnControlRemoved(VXControlWnd* control) { ForgetControl(control); }

// Maps the system timer id back to the control and the control's own timer id; false when no timer
// of a control has it.
bool VXControlsWnd::RunControlTimer(UINT_PTR systemId) {
    for (const CControlTimer& timer : timers_) {
        if (timer.systemId == systemId) {
            timer.control->OnTimer(timer.id);
            return true;
        }
    }
    return false;
}

void VXControlsWnd::OnTimer(UINT_PTR id) { RunControlTimer(id); }

void VXControlsWnd::OnDestroy() {
    // Timers are killed while the window handle still exists, and the pointers are cleared so no
    // later message reaches a control through them.
    for (const CControlTimer& timer : timers_) ::KillTimer(hwnd_, timer.systemId);
    timers_.clear();
    focus_ = capture_ = hover_ = nullptr;
    if (accessible_) {
        // Clients holding the object get "gone" answers from now on.
        VXAccessibleHostGone(accessible_);
        accessible_->Release();
        accessible_ = nullptr;
    }
}

LRESULT VXControlsWnd::GetClientAccessible(WPARAM wParam, LPARAM) {
    // Made on the first WM_GETOBJECT and kept in accessible_; LresultFromObject takes its own
    // reference, so the cached one stays owned here until OnDestroy or the destructor.
    if (!accessible_) accessible_ = VXCreateHostAccessible(this);
    if (!accessible_) return 0;
    return ::LresultFromObject(__uuidof(IAccessible), wParam, accessible_);
}
