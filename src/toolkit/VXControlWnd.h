// A windowless control: drawn and driven by the real window that hosts it (VXControlsWnd). Its
// rectangle is in the host's client coordinates; its children (a control may be a composite, like a
// wizard page or a button bar) are painted after it and get input before it.
//
// Accessibility: every control is one accessible child of its host (VXAccessible). A control states
// only its name, role, state, value and what its default action does; rows of a list-like control are
// reported as children of the control.
// Thread: the host's user-interface thread.
#pragma once

#include <oleacc.h>

#include "toolkit/VXWnd.h"

class VXControlWnd : public VXCallbackWnd {
public:
    VX_DECLARE_WND_CLASS(VXControlWnd, VXCallbackWnd)
    VXControlWnd() = default;
    ~VXControlWnd() override;

    HWND GetHandle() const override;
    RECT GetRect() const override { return rect_; }
    // Moves the control and lays out its children; repaints the old and the new place.
    void SetRect(const RECT& rect) override;
    bool IsVisible() const override { return visible_; }
    // Visible only while every composite above it is visible too.
    bool IsReallyVisible() const;
    void Show(bool show) override;
    bool IsEnabled() const override { return enabled_; }
    bool IsReallyEnabled() const;
    void Enable(bool enable) override;
    void SetText(const VXString& text) override;
    // Takes the keyboard focus within the host (when the control accepts it).
    void SetFocus() override;
    bool HasFocus() const override;
    // Whether Tab stops here.
    virtual bool AcceptsFocus() const { return false; }

    VXControlsWnd* GetHost() const override;
    // Repaints the control's rectangle.
    void Invalidate();

    // Draws the control itself (its children are drawn after it by Paint).
    virtual void OnDraw(HDC) {}
    // Draws the control and then its visible children.
    void Paint(HDC dc, const RECT& area);
    // The deepest visible child under |point| (host client coordinates), or this control, or null
    // when |point| is outside.
    VXControlWnd* HitTest(POINT point);
    // Preferred height at |width| pixels (page layout); 0 takes no room.
    virtual int GetPreferredHeight(int) const { return 0; }
    // Preferred width in pixels for layouts that ask for it; 0 when the control takes what it is given.
    virtual int GetPreferredWidth() const { return 0; }
    // The real child window of a control that has one (an edit field), else null. The host gives the
    // keyboard focus to that window when the control gets the focus.
    virtual HWND GetChildWindow() const { return nullptr; }
    // The control or a composite above it was shown, hidden, enabled or disabled: controls with a real
    // child window follow with it. Called on every control below the one that changed, and on it.
    virtual void OnShownOrEnabledChanged() {}
    // WM_COMMAND from the control's child window to the host (|code|: the notification). It goes to
    // the control alone, never on as a command of the host. True when handled.
    virtual bool OnChildCommand(int) { return false; }
    // WM_CTLCOLOREDIT / WM_CTLCOLORSTATIC of the control's child window: the background brush (null:
    // the system's).
    virtual HBRUSH OnChildColor(HDC) { return nullptr; }

    // What a click does (the default action). False when the control has none or is disabled.
    virtual bool Click() { return false; }
    // Asks the composites above this control, nearest first, to handle a command from it; the host's
    // real window gets it last through its command handler.
    bool SendCommandToParent(int id, int code = 0);

    // Timers of the control, run by its host.
    bool SetTimer(UINT_PTR id, UINT interval);
    bool KillTimer(UINT_PTR id);

    // ---- Accessibility: what a control says about itself.
    // Whether the control is one accessible child of its host; containers (pages, button bars) answer
    // false and their children take their place.
    virtual bool IsAccessible() const { return true; }
    // The name: the control's text without "&", or its attached label's.
    virtual VXString GetAccessibleName() const;
    virtual long GetAccessibleRole() const { return ROLE_SYSTEM_CLIENT; }
    // STATE_SYSTEM_* flags of the control itself; the host adds unavailable, invisible, focusable and
    // focused.
    virtual long GetAccessibleState() const { return 0; }
    virtual VXString GetAccessibleValue() const { return VXString(); }
    // Sets the value (e.g. a path); false when the control's value cannot be set.
    virtual bool SetAccessibleValue(const VXString&) { return false; }
    // The name of the default action; empty when there is none.
    virtual VXString GetDefaultActionName() const { return VXString(); }
    // Rows reported as children of the control (a report's rows).
    virtual int GetAccessibleRowCount() const { return 0; }
    virtual VXString GetAccessibleRowName(int) const { return VXString(); }
    virtual long GetAccessibleRowRole(int) const { return ROLE_SYSTEM_LISTITEM; }
    virtual long GetAccessibleRowState(int) const { return 0; }
    virtual RECT GetAccessibleRowRect(int) const { return RECT{}; }
    virtual bool DoAccessibleRowDefaultAction(int) { return false; }
    // Full state as reported: the control's own flags plus what its host knows.
    long GetFullAccessibleState() const;
    // Raises |event| (EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_VALUECHANGE, ...) for this control's
    // accessible child, so screen readers hear of changes they did not cause.
    void NotifyAccessibleEvent(DWORD event) const;

protected:
    void OnControlRemoved(VXControlWnd* control) override;
    // The label attached to this control by a composite above it, or null.
    VXControlWnd* FindAttachedLabel() const;
    // Calls OnShownOrEnabledChanged on this control and every control below it.
    void NotifyShownOrEnabledChanged();
    RECT rect_{};
    bool visible_ = true;
    bool enabled_ = true;
};

class VXWizardPopupWnd;

// One wizard page: its place in its wizard and what the wizard asks of it when it changes pages, and
// the texts and states of the wizard's buttons. The operations stand in the order the wizard's page
// contract lists them; the defaults are the toolkit's (a derived page class may give others).
class VXWizardPageWnd : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXWizardPageWnd, VXControlWnd)
    bool IsAccessible() const override { return false; }

    VXWizardPopupWnd* GetWizard() const { return wizard_; }
    void SetWizard(VXWizardPopupWnd* wizard) { wizard_ = wizard; }
    // The page's index in its wizard, -1 when it is in none.
    int GetPageIndex() const;

    // The wizard is about to show the page; false passes it (the wizard steps on to the next one).
    virtual bool OnActivate() { return true; }
    // The page is being hidden.
    virtual bool OnDeactivate() { return true; }
    // The page is left towards the previous page / the next page; false keeps it current.
    virtual bool OnLeaveBack() { return true; }
    virtual bool OnLeaveNext() { return true; }
    // The wizard is being cancelled while this page is current.
    virtual void OnCancel() {}
    virtual VXString GetCaption() const { return VXString(); }
    virtual VXString GetTitle() const { return VXString(); }
    virtual VXString GetSubtitle() const { return VXString(); }
    // "< Back"; "Next >", or "Finish" on the last page (translated).
    virtual VXString GetBackText() const;
    virtual VXString GetNextText() const;
    // Back is possible from every page but the first.
    virtual bool CanGoBack() const { return GetPageIndex() > 0; }
    virtual bool CanGoNext() const { return true; }
    virtual bool CanCancel() const { return true; }
    // Whether the page drops out of its wizard's list once it has been left.
    virtual bool RemoveAfterLeaving() const { return false; }

private:
    VXWizardPopupWnd* wizard_ = nullptr;
};
