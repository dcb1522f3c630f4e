/*
 * Ties each windowless control to the real window that hosts it: the host is found by walking
 * parents for a VXControlsWnd, and the handle, repainting, focus, timers and accessibility events
 * all go through it. Visibility and enablement combine the control's own flag with those of its
 * ancestors up to the first real window. Painting draws a control and then its children in tab
 * order, and hit testing searches them in reverse, so the child drawn last wins. Commands climb
 * the parent chain under a delete probe. The file ends with the wizard page's default button
 * texts.
 */
#include "toolkit/VXControlWnd.h"

#include "foundation/win/VXSupportModules.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXSystemWnd.h"

VXControlWnd::~VXControlWnd() {
    // Probes go first, so a VXDeleteProbe held on this control, as in SendCommandToParent, reports
    // it deleted.
    NotifyProbesDeleted();
    // Children first, while the host can still forget them.
    RemoveAllControls();
    if (VXControlsWnd* host = GetHost()) host->ForgetControl(this);
    // Deleted while still a child: the parent must not keep a dangling entry.
    if (parent_ && parent_->IsKindOf(u"VXCompositeWnd")) static_cast<VXCompositeWnd*>(parent_)->ForgetChild(this);
}

// Null when no ancestor is a VXControlsWnd. Invalidate, SetTimer, KillTimer and
// NotifyAccessibleEvent then do nothing.
HWND VXControlWnd::GetHandle() const {
    VXControlsWnd* host = GetHost();
    return host ? host->GetHandle() : nullptr;
}

VXControlsWnd* VXControlWnd::GetHost() const {
    for (VXWnd* parent = parent_; parent; parent = parent->GetParentWnd()) {
        if (parent->IsKindOf(u"VXControlsWnd")) return static_cast<VXControlsWnd*>(parent);
    }
    return nullptr;
}

void VXControlWnd::Invalidate() {
    HWND window = GetHandle();
    // FALSE leaves the background unerased. A control with an empty rectangle never asks for a
    // repaint.
    if (window && !::IsRectEmpty(&rect_)) ::InvalidateRect(window, &rect_, FALSE);
}

void VXControlWnd::SetRect(const RECT& rect) {
    if (::EqualRect(&rect, &rect_)) return;
    // Invalidating before and after the move repaints both the old and the new area. Layout runs
    // in between, so the children are already placed when the new area paints.
    Invalidate();
    rect_ = rect;
    Layout();
    Invalidate();
}

bool VXControlWnd::IsReallyVisible() const {
    // The walk stops at the first real window, so flags above it are never consulted. Example: a
    // hidden page between this control and its host makes the result false even when visible_ is
    // true.
    if (!visible_) return false;
    for (VXWnd* parent = parent_; parent; parent = parent->GetParentWnd()) {
        if (parent->IsRealWindow()) return true;
        if (!parent->IsVisible()) return false;
    }
    return true;
}

bool VXControlWnd::IsReallyEnabled() const {
    if (!enabled_) return false;
    for (VXWnd* parent = parent_; parent; parent = parent->GetParentWnd()) {
        if (parent->IsRealWindow()) return true;
        if (!parent->IsEnabled()) return false;
    }
    return true;
}

void VXControlWnd::Show(bool show) {
    if (visible_ == show) return;
    visible_ = show;
    if (!show) {
        // Only hiding makes the host forget the control; showing it again does not re-register it.
        if (VXControlsWnd* host = GetHost()) host->ForgetControl(this);
    }
    NotifyShownOrEnabledChanged();
    Invalidate();
}

void VXControlWnd::Enable(bool enable) {
    if (enabled_ == enable) return;
    enabled_ = enable;
    if (!enable) {
        if (VXControlsWnd* host = GetHost()) host->ForgetControl(this);
    }
    NotifyShownOrEnabledChanged();
    Invalidate();
}

void VXControlWnd::NotifyShownOrEnabledChanged() {
    OnShownOrEnabledChanged();
    for (VXControlWnd* child : GetControlsInTabOrder()) child->NotifyShownOrEnabledChanged();
}

VXControlWnd* VXControlWnd::FindAttachedLabel() const {
    for (VXWnd* parent = parent_; parent; parent = parent->GetParentWnd()) {
        // The nearest composite that has a label attached to this control wins.
        if (parent->IsKindOf(u"VXCompositeWnd")) {
            if (VXControlWnd* label = static_cast<VXCompositeWnd*>(parent)->GetAttachedLabel(this)) return label;
        }
    }
    return nullptr;
}

void VXControlWnd::SetText(const VXString& text) {
    if (text_ == text) return;
    text_ = text;
    Invalidate();
}

void VXControlWnd::SetFocus() {
    if (VXControlsWnd* host = GetHost()) host->SetFocusControl(this);
}

bool VXControlWnd::HasFocus() const {
    VXControlsWnd* host = GetHost();
    return host && host->GetFocusControl() == this;
}

void VXControlWnd::Paint(HDC dc, const RECT& area) {
    RECT overlap;
    // A hidden control, or one whose rectangle misses |area|, skips its children too.
    if (!visible_ || !::IntersectRect(&overlap, &rect_, &area)) return;
    OnDraw(dc);
    for (VXControlWnd* child : GetControlsInTabOrder()) child->Paint(dc, area);
}

VXControlWnd* VXControlWnd::HitTest(POINT point) {
    if (!visible_ || !::PtInRect(&rect_, point)) return nullptr;
    // Last painted is on top: search children in reverse paint order.
    const std::vector<VXControlWnd*> children = GetControlsInTabOrder();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (VXControlWnd* hit = (*it)->HitTest(point)) return hit;
    }
    return this;
}

bool VXControlWnd::SendCommandToParent(int id, int code) {
    // Returns true when a handler deleted this control, so the caller must not touch its members
    // after such a call.
    VXDeleteProbe probe(this);
    for (VXWnd* parent = parent_; parent; parent = parent->GetParentWnd()) {
        if (parent->OnCommand(id, code)) return true;
        if (probe.IsDeleted()) return true;
    }
    return false;
}

bool VXControlWnd::SetTimer(UINT_PTR id, UINT interval) {
    VXControlsWnd* host = GetHost();
    return host && host->SetControlTimer(this, id, interval);
}

bool VXControlWnd::KillTimer(UINT_PTR id) {
    VXControlsWnd* host = GetHost();
    return host && host->KillControlTimer(this, id);
}

VXString VXControlWnd::GetAccessibleName() const {
    VXString name;
    if (VXControlWnd* label = FindAttachedLabel()) name = label->GetText();
    if (name.IsEmpty()) name = GetText();
    // A mnemonic marker is not part of what a person hears; "&&" stands for one "&".
    VXString plain;
    for (int i = 0; i < name.Length(); ++i) {
        const char16_t c = name[i];
        if (c == u'&') {
            if (i + 1 < name.Length() && name[i + 1] == u'&') {
                plain += u"&";
                ++i;
            }
            continue;
        }
        plain += VXString(&c, 1);
    }
    return plain;
}

long VXControlWnd::GetFullAccessibleState() const {
    long state = GetAccessibleState();
    if (!IsReallyEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsReallyVisible()) state |= STATE_SYSTEM_INVISIBLE;
    if (AcceptsFocus()) state |= STATE_SYSTEM_FOCUSABLE;
    if (HasFocus()) state |= STATE_SYSTEM_FOCUSED;
    return state;
}

void VXControlWnd::NotifyAccessibleEvent(DWORD event) const {
    VXControlsWnd* host = GetHost();
    if (!host || !host->GetHandle()) return;
    const int id = host->GetAccessibleChildId(this);
    // CHILDID_SELF means the host has no accessible child for this control, so no event is raised.
    if (id != CHILDID_SELF) ::NotifyWinEvent(event, host->GetHandle(), OBJID_CLIENT, id);
}

void VXControlWnd::OnControlRemoved(VXControlWnd* control) {
    if (VXControlsWnd* host = GetHost()) host->ForgetControl(control);
}

int VXWizardPageWnd::GetPageIndex() const { return wizard_ ? wizard_->GetPageIndex(this) : -1; }

VXString VXWizardPageWnd::GetBackText() const { return VXTranslate(u"< Back"); }

VXString VXWizardPageWnd::GetNextText() const {
    const bool last = wizard_ && GetPageIndex() == wizard_->GetPageCount() - 1;
    // Example: in a wizard of 3 pages, the page at index 2 gets "Finish". A page with no wizard
    // gets "Next >".
    return VXTranslate(last ? u"Finish" : u"Next >");
}
