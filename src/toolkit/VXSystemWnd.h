// The real windows of the toolkit.
//
//   VXBasicWnd     a thin wrapper around a window handle, also for windows the toolkit did not create
//   VXMessageWnd   the message being handled (saved and restored around nested handling)
//   VXSystemWnd    creation (creation record, CBT hook for subclassing), the message entry, the
//                  dispatcher, the default procedure, message loops
//   VXDrawWnd      painting through a back buffer, so a repaint never flickers
//   VXControlsWnd  the host of windowless controls: layout, painting, input, focus, tab order and the
//                  accessible object of its controls
//
// Every window of the toolkit's classes gets its messages from the support module's window service,
// which calls the toolkit's message entry (VXToolkitServices); the entry calls ProcessMessage.
// Thread: the thread that created the window. Nothing throws; failures are results.
#pragma once

#include <windows.h>

#include <memory>

#include "toolkit/VXControlWnd.h"
#include "toolkit/VXWnd.h"

// Private messages of the toolkit.
constexpr UINT kVXMsgPrivateCommand = WM_APP + 1000;  // 0x83E8: OnPrivateCommand(wParam, lParam)
constexpr UINT kVXMsgGetObject = WM_APP + 2200;       // 0x8898: answers the toolkit object's address
constexpr UINT kVXMsgPopupEnd = WM_APP + 2202;        // 0x889A: a popup closes with wParam as its result
constexpr UINT kVXMsgPopupOk = WM_APP + 2203;         // 0x889B: OK of an OK-and-Cancel popup
constexpr UINT kVXMsgPopupCancel = WM_APP + 2204;     // 0x889C: Cancel of an OK-and-Cancel popup
constexpr UINT kVXMsgWizardBack = WM_APP + 2205;      // 0x889D: Back of a wizard popup
constexpr UINT kVXMsgWizardNext = WM_APP + 2206;      // 0x889E: Next of a wizard popup
// The notification code of WM_COMMAND that marks a command of the toolkit itself.
constexpr int kVXToolkitCommandCode = 6144;  // 0x1800

class VXBasicWnd : public VXCallbackWnd {
public:
    VX_DECLARE_WND_CLASS(VXBasicWnd, VXCallbackWnd)
    VXBasicWnd() = default;
    // Wraps |window| without owning it.
    explicit VXBasicWnd(HWND window) : hwnd_(window) {}

    HWND GetHandle() const override { return hwnd_; }
    bool IsRealWindow() const override { return true; }
    bool Exists() const { return hwnd_ && ::IsWindow(hwnd_); }
    RECT GetRect() const override;
    void SetRect(const RECT& rect) override;
    RECT GetClientRect() const;
    bool IsVisible() const override { return hwnd_ && ::IsWindowVisible(hwnd_); }
    void Show(bool show) override;
    bool IsEnabled() const override { return hwnd_ && ::IsWindowEnabled(hwnd_); }
    void Enable(bool enable) override;
    void SetFocus() override;
    bool HasFocus() const override { return hwnd_ && ::GetFocus() == hwnd_; }
    VXString GetText() const override;
    void SetText(const VXString& text) override;
    // A plain wrapper hosts no controls.
    VXControlsWnd* GetHost() const override { return nullptr; }

protected:
    HWND hwnd_ = nullptr;
};

class VXMessageWnd : public VXBasicWnd {
public:
    VX_DECLARE_WND_CLASS(VXMessageWnd, VXBasicWnd)
    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    const CurrentMessage& GetCurrentMessage() const { return current_; }

protected:
    CurrentMessage current_;
};

class VXSystemWnd : public VXMessageWnd {
public:
    VX_DECLARE_WND_CLASS(VXSystemWnd, VXMessageWnd)
    VXSystemWnd() = default;
    // Destroys the window when it still exists (its destroy handlers run) and detaches it.
    ~VXSystemWnd() override;

    // Creates the real window (see the creation steps in VXSystemWnd.cpp). |className| null: the
    // toolkit's popup class. |registerClass|: register the class first (once per process; when that
    // fails "STATIC" is used). Parent: its real handle is used. True when the window exists afterwards;
    // an existing window is left alone (true).
    bool Create(DWORD exStyle, const wchar_t* className, const VXString& title, DWORD style, const RECT& rect,
                VXWnd* parent, UINT_PTR idOrMenu = 0, void* param = nullptr, bool registerClass = true);
    // The same with a parent given by handle.
    bool CreateWithParentHandle(DWORD exStyle, const wchar_t* className, const VXString& title, DWORD style,
                                const RECT& rect, HWND parent, UINT_PTR idOrMenu, void* param, bool registerClass);
    // Binds |window| to this object in the window service's table (dropping any earlier handle of the
    // object); null detaches and resets the default procedure to DefWindowProcW.
    void Attach(HWND window);
    // Makes this object handle the messages of the window it wraps (a window of a foreign class); its
    // previous procedure becomes the default procedure. False when it cannot.
    bool Subclass();
    // Whether this object subclasses a window of a foreign class when it creates it.
    void SetSubclassOnCreate(bool subclass) { subclassOnCreate_ = subclass; }
    // Destroys the real window.
    void Destroy();

    // The entry for every message of the window: saves the current message, guards the object with a
    // delete probe and dispatches; a handler may delete this object.
    LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The default procedure for the current message, or for the given one.
    LRESULT Default();
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Removes queued messages |message| of this window (all of them, or one). True when one was removed.
    bool DiscardPendingMessages(UINT message, bool all = true);

    // The toolkit's message loop: dispatches messages until |*stop| is set, |watched| no longer exists
    // or |timeLimitMs| (negative: none) passed; then pumps what is queued once more.
    static void RunMessages(const volatile LONG* stop, HWND watched, int timeLimitMs);
    // Dispatches every message already queued for |window| (null: the thread's), without waiting,
    // until the queue is empty or |*stop| is set.
    static void PumpMessages(HWND window, const volatile LONG* stop);

    DWORD GetCreatingThreadId() const { return threadId_; }
    DWORD GetCreatingProcessId() const { return processId_; }
    bool IsPainting() const { return painting_; }
    // While suppressed, WM_PAINT validates without drawing.
    void SuppressPainting(bool suppress) { paintingSuppressed_ = suppress; }
    // Minimum tracking size in pixels (-1: no limit), filled into WM_GETMINMAXINFO.
    void SetMinimumSize(int width, int height) {
        minWidth_ = width;
        minHeight_ = height;
    }

    // The toolkit object of |window| in this process (through the window table), or null.
    static VXSystemWnd* FromHandle(HWND window);

protected:
    // The dispatcher: one virtual handler per message (see the table in VXSystemWnd.cpp).
    virtual LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    // Handlers the dispatcher calls. Unhandled ones go to the default procedure.
    virtual bool OnCreate(CREATESTRUCTW*) { return true; }
    virtual void OnDestroy() {}
    virtual void OnFinalDestroy() {}
    virtual void OnSize(UINT, int, int) {}
    virtual bool OnSizing(UINT, RECT*) { return false; }
    virtual bool OnMoving(RECT*) { return false; }
    virtual void OnWindowPosChanging(WINDOWPOS*) {}
    virtual void OnWindowPosChanged(WINDOWPOS*) {}
    virtual void OnGetMinMaxInfo(MINMAXINFO*) {}
    virtual bool OnActivate(UINT, HWND) { return false; }
    virtual bool OnActivateApp(bool) { return false; }
    virtual bool OnNcActivate(bool) { return false; }
    virtual void OnShowWindow(bool) {}
    virtual void OnEnable(bool) {}
    virtual bool OnEraseBackground(HDC, LRESULT*) { return false; }
    virtual void OnClose() { Destroy(); }
    virtual bool OnSystemEvent(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
    virtual bool OnSetCursor(HWND, UINT, UINT) { return false; }
    virtual HFONT GetFont() const { return nullptr; }
    virtual LRESULT GetDialogCode(WPARAM, LPARAM) { return Default(); }
    virtual bool OnNotify(int, NMHDR*, LRESULT*) { return false; }
    virtual bool OnContextMenu(HWND, POINT) { return false; }
    virtual bool OnFrameMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
    virtual bool OnSysCommand(UINT, LPARAM) { return false; }
    virtual bool OnAppCommand(HWND, int, UINT, UINT) { return false; }
    virtual bool OnHotKey(int) { return false; }
    virtual bool OnScroll(bool, int, int, HWND) { return false; }
    virtual void OnGesture(const GESTUREINFO&) {}
    // A vertical touch drag of |pixels| (positive: content moves down).
    virtual void OnTouchScroll(int) {}
    virtual void OnFlick(POINT, int) {}
    virtual bool OnDrawClipboard() { return false; }
    virtual bool OnChangeClipboardChain(HWND, HWND) { return false; }
    // Whether the window wants touch input (registered after creation).
    virtual bool AcceptsTouch() const { return false; }
    // Whether WM_COMMAND goes straight to the default procedure.
    virtual bool ForwardsCommands() const { return false; }
    // The private messages of popups (kVXMsgPopupEnd .. kVXMsgWizardNext); false: not this kind.
    virtual bool OnPopupMessage(UINT, WPARAM, LPARAM) { return false; }
    // The modal-popup rule; true when it applied (VXPopupWnd).
    virtual bool ApplyModalPopupRule() { return false; }
    // The accessible object of the window's client area (WM_GETOBJECT, OBJID_CLIENT); 0: none.
    virtual LRESULT GetClientAccessible(WPARAM, LPARAM) { return 0; }
    // Painting with the real device context.
    virtual void PaintWindow(HDC dc, const RECT& area) { OnPaint(dc, area); }

private:
    friend struct VXToolkitEntry;
    void HandleTouch(WPARAM wParam, LPARAM lParam);

    DWORD threadId_ = 0;
    DWORD processId_ = 0;
    WNDPROC defaultProc_ = &::DefWindowProcW;
    bool subclassOnCreate_ = false;
    bool painting_ = false;
    bool paintingSuppressed_ = false;
    int minWidth_ = -1;
    int minHeight_ = -1;
    LONG touchY_ = 0;
    DWORD touchTime_ = 0;
    bool touchStarted_ = false;
};

class VXDrawWnd : public VXSystemWnd {
public:
    VX_DECLARE_WND_CLASS(VXDrawWnd, VXSystemWnd)

protected:
    // Draws the whole client area into |dc| (a back buffer of the client's size).
    virtual void OnDraw(HDC dc, const RECT& client);
    void PaintWindow(HDC dc, const RECT& area) override;
    bool OnEraseBackground(HDC, LRESULT* result) override {
        *result = 1;  // the back buffer covers everything
        return true;
    }
};

class VXControlsWnd : public VXDrawWnd {
public:
    VX_DECLARE_WND_CLASS(VXControlsWnd, VXDrawWnd)
    ~VXControlsWnd() override;

    VXControlsWnd* GetHost() const override { return const_cast<VXControlsWnd*>(this); }

    // The control with the keyboard focus (null: none). Setting it raises EVENT_OBJECT_FOCUS for the
    // control's accessible child.
    VXControlWnd* GetFocusControl() const { return focus_; }
    void SetFocusControl(VXControlWnd* control);
    // Moves the focus to the next (or previous) control that accepts it, in tab order, wrapping.
    void MoveFocus(bool forward);
    // Every visible, enabled control that accepts the focus, in tab order (children after their parent).
    std::vector<VXControlWnd*> GetFocusOrder() const;
    // Every control that is an accessible child, in tab order; child id = index + 1.
    std::vector<VXControlWnd*> GetAccessibleControls() const;
    int GetAccessibleChildId(const VXControlWnd* control) const;
    // The control under |point| (client coordinates), deepest first; null for none.
    VXControlWnd* ControlFromPoint(POINT point) const;
    // Captures the mouse for |control| (null releases).
    void SetCaptureControl(VXControlWnd* control);
    VXControlWnd* GetCaptureControl() const { return capture_; }
    VXControlWnd* GetHoverControl() const { return hover_; }
    // A control is going away: forget it everywhere (focus, capture, hover, timers).
    void ForgetControl(VXControlWnd* control);
    // Runs the timer |systemId| for its control.
    bool RunControlTimer(UINT_PTR systemId);
    // Scales |units| to pixels for this window's monitor.
    int Scale(int units) const;
    // The control whose real child window is |window| (VXControlWnd::GetChildWindow), or null.
    VXControlWnd* ControlFromChildWindow(HWND window) const;

protected:
    // Commands and colour requests of the controls' child windows go to their controls first.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Layout() override;
    void OnDraw(HDC dc, const RECT& client) override;
    // Fills the background before the controls are drawn.
    virtual void DrawBackground(HDC dc, const RECT& client);
    void OnSize(UINT type, int width, int height) override;
    bool OnLButtonDown(POINT point, UINT keys) override;
    bool OnLButtonUp(POINT point, UINT keys) override;
    bool OnLButtonDblClk(POINT point, UINT keys) override;
    bool OnRButtonDown(POINT point, UINT keys) override;
    bool OnRButtonUp(POINT point, UINT keys) override;
    bool OnMouseMove(POINT point, UINT keys) override;
    void OnMouseLeave() override;
    void OnCaptureLost() override;
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;
    bool OnKeyUp(UINT key, int repeat, UINT flags) override;
    bool OnChar(UINT key, int repeat, UINT flags) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    LRESULT GetDialogCode(WPARAM, LPARAM) override { return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTTAB; }
    LRESULT GetClientAccessible(WPARAM wParam, LPARAM lParam) override;
    void OnControlRemoved(VXControlWnd* control) override;

private:
    VXControlWnd* InputTarget(POINT point) const;
    VXControlWnd* focus_ = nullptr;
    VXControlWnd* capture_ = nullptr;
    VXControlWnd* hover_ = nullptr;
    bool trackingLeave_ = false;
    IUnknown* accessible_ = nullptr;  // the client object handed out, kept for its children's sake
};
