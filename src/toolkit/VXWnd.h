// The window toolkit's common base: every window-like object, real (a popup) or windowless (a control,
// a wizard page), is a VXWnd. Only top-level popups are real windows; controls live inside them and
// are laid out, drawn and fed input by them (VXControlsWnd).
//
// Every class answers its own class name (ClassName) and a "kind of" test by class name (IsKindOf),
// which is true for its own name and the names of every class it derives from.
//
// Ownership: a composite owns the controls added with |owned| true and deletes them when it goes.
// Deleting any VXWnd clears every VXWndPtr and delete probe that refers to it.
// Thread: the user-interface thread that created the popup; nothing here is thread-safe.
// Failures are results (false, null, empty); nothing throws.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "runtime/VXCmdTarget.h"
#include "runtime/VXDeleteProbe.h"

// Declares a class's name and its place in the "kind of" chain.
#define VX_DECLARE_WND_CLASS(Self, Base)                                                             \
    const char16_t* ClassName() const override { return u"" #Self; }                               \
    bool IsKindOf(std::u16string_view name) const override { return name == u"" #Self || Base::IsKindOf(name); }

class VXControlWnd;
class VXControlsWnd;

// The events through which windows receive commands and notifications. Each returns true when it
// handled the event.
class VXWndEvents : public IVXCmdTargetEvents {
public:
    // A command from a control or a menu: |id| and the notification |code|.
    virtual bool OnCommand(int, int) { return false; }
    // A command of the toolkit itself (notification code 6144).
    virtual bool OnToolkitCommand(int) { return false; }
    // The toolkit's private command message (WM_APP + 1000); its result is the message's result.
    virtual LRESULT OnPrivateCommand(WPARAM, LPARAM) { return 0; }
    // Timers run as events: kVXCmdTargetProcessEvent has no meaning for windows.
    void OnCmdTargetEvent(UINT_PTR id) override { OnTimer(id); }
    virtual void OnTimer(UINT_PTR) {}

protected:
    ~VXWndEvents() = default;
};

class VXWnd : public VXWndEvents, public VXDeleteProbeHost {
public:
    VXWnd() = default;
    virtual ~VXWnd();
    VXWnd(const VXWnd&) = delete;
    VXWnd& operator=(const VXWnd&) = delete;

    virtual const char16_t* ClassName() const { return u"VXWnd"; }
    virtual bool IsKindOf(std::u16string_view name) const { return name == u"VXWnd"; }

    // The real window: the popup's own handle, or for a windowless control its host's. Null when none.
    virtual HWND GetHandle() const { return nullptr; }
    // True for objects that are real windows (they own their handle).
    virtual bool IsRealWindow() const { return false; }

    // Geometry: windowless objects in their host's client coordinates, real windows in screen
    // coordinates (their parent's client coordinates for child windows).
    virtual RECT GetRect() const { return RECT{}; }
    virtual void SetRect(const RECT&) {}
    virtual bool IsVisible() const { return false; }
    virtual void Show(bool) {}
    virtual bool IsEnabled() const { return true; }
    virtual void Enable(bool) {}
    virtual void SetFocus() {}
    virtual bool HasFocus() const { return false; }
    virtual VXString GetText() const { return text_; }
    virtual void SetText(const VXString& text) { text_ = text; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }

    // Input handlers; points in client coordinates. Each returns true when it handled the input.
    virtual bool OnLButtonDown(POINT, UINT) { return false; }
    virtual bool OnLButtonUp(POINT, UINT) { return false; }
    virtual bool OnLButtonDblClk(POINT, UINT) { return false; }
    virtual bool OnRButtonDown(POINT, UINT) { return false; }
    virtual bool OnRButtonUp(POINT, UINT) { return false; }
    virtual bool OnMButtonDown(POINT, UINT) { return false; }
    virtual bool OnMButtonUp(POINT, UINT) { return false; }
    virtual bool OnXButtonDown(POINT, UINT) { return false; }
    virtual bool OnXButtonUp(POINT, UINT) { return false; }
    virtual bool OnMouseMove(POINT, UINT) { return false; }
    virtual void OnMouseLeave() {}
    virtual bool OnMouseWheel(POINT, int, UINT) { return false; }
    virtual bool OnMouseHWheel(POINT, int, UINT) { return false; }
    virtual void OnCaptureLost() {}
    virtual bool OnKeyDown(UINT, int, UINT) { return false; }
    virtual bool OnKeyUp(UINT, int, UINT) { return false; }
    virtual bool OnChar(UINT, int, UINT) { return false; }
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    // Painting: |dc| draws into the real window (or its back buffer); |area| needs painting.
    virtual void OnPaint(HDC, const RECT&) {}

    // Closing the chain of a window's parents.
    VXWnd* GetParentWnd() const { return parent_; }
    void SetParentWnd(VXWnd* parent) { parent_ = parent; }

protected:
    VXWnd* parent_ = nullptr;
    VXString text_;
    int id_ = 0;
};

class VXCoreWnd : public VXWnd {
public:
    VX_DECLARE_WND_CLASS(VXCoreWnd, VXWnd)
};

// Layout of children, recomputed when the size changes.
class VXLayoutWnd : public VXCoreWnd {
public:
    VX_DECLARE_WND_CLASS(VXLayoutWnd, VXCoreWnd)
    // Places the children inside the current rectangle.
    virtual void Layout() {}
};

// A list of child controls with their tab order, attached labels and control timers.
class VXCompositeWnd : public VXLayoutWnd {
public:
    VX_DECLARE_WND_CLASS(VXCompositeWnd, VXLayoutWnd)
    ~VXCompositeWnd() override;

    struct CControl {
        VXControlWnd* control = nullptr;
        int tabIndex = 0;
        bool owned = false;
    };
    // A label that names a control (accessibility reads the control's name from it).
    struct VXControlAttachedLabelInfo {
        VXControlWnd* control = nullptr;
        VXControlWnd* label = nullptr;
    };
    // A timer of a control, run on the host's real window under a system id of its own.
    struct CControlTimer {
        VXControlWnd* control = nullptr;
        UINT_PTR id = 0;
        UINT_PTR systemId = 0;
    };

    // Adds |control| as a child with |tabIndex| (-1: after every other child). |owned|: deleted with
    // this composite. False for null or a control that already has a parent.
    bool AddControl(VXControlWnd* control, bool owned, int tabIndex = -1);
    // Takes |control| out (deleting it when owned). False when it is not a child.
    bool RemoveControl(VXControlWnd* control);
    void RemoveAllControls();
    int GetControlCount() const { return static_cast<int>(controls_.size()); }
    VXControlWnd* GetControl(int index) const;
    // Children in ascending tab index (equal indexes in the order they were added).
    std::vector<VXControlWnd*> GetControlsInTabOrder() const;
    void AttachLabel(VXControlWnd* control, VXControlWnd* label);
    VXControlWnd* GetAttachedLabel(const VXControlWnd* control) const;

    // The real window that hosts this composite (itself for a host); null when not yet placed.
    virtual VXControlsWnd* GetHost() const = 0;

    // Control timers (see CControlTimer); the host keeps the table.
    bool SetControlTimer(VXControlWnd* control, UINT_PTR id, UINT interval);
    bool KillControlTimer(VXControlWnd* control, UINT_PTR id);
    void KillControlTimers(VXControlWnd* control);
    // Drops |control| from the list without deleting it (a child that is being deleted).
    void ForgetChild(VXControlWnd* control);

protected:
    // Called when a control leaves this composite (before an owned one is deleted).
    virtual void OnControlRemoved(VXControlWnd*) {}
    std::vector<CControl> controls_;
    std::vector<VXControlAttachedLabelInfo> labels_;
    std::vector<CControlTimer> timers_;
    int nextTabIndex_ = 0;
    UINT_PTR nextTimerId_ = 0x7000;
};

// Registered callbacks: code that is told when something happens to this window, by event id.
class VXCallbackWnd : public VXCompositeWnd {
public:
    VX_DECLARE_WND_CLASS(VXCallbackWnd, VXCompositeWnd)
    using Callback = std::function<void(VXWnd* source, int event)>;
    struct VXCallbackInformation {
        int event = 0;
        Callback callback;
    };
    // Adds a callback for |event|. Returns an id for RemoveCallback (0 for an empty callback).
    int AddCallback(int event, Callback callback);
    void RemoveCallback(int id);
    // Calls every callback registered for |event|, in the order they were added. Stops when a callback
    // deleted this window.
    void FireCallbacks(int event);

private:
    struct Registered {
        int id;
        VXCallbackInformation information;
    };
    std::vector<Registered> callbacks_;
    int nextCallbackId_ = 1;
};
