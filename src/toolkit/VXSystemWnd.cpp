/*
 * Ties toolkit window objects to Win32 windows: it creates them, routes their messages to virtual
 * handlers, runs nested message loops and draws through an off-screen bitmap.
 * CreateWithParentHandle puts the object in a shared creation record, under a lock, before calling
 * CreateWindowExW. The first message for a handle the window service does not know yet, or a CBT
 * hook for a foreign class, then takes the object from the record and attaches it. Each message
 * enters through VXToolkitEntry::Message and ProcessMessage, then Dispatch. ProcessMessage saves
 * the current message so Default() can forward it to the previous window procedure, and delete
 * probes stop any use of an object a handler has deleted.
 */
#include "toolkit/VXSystemWnd.h"

#include <windowsx.h>

#include <algorithm>

#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemFunctions.h"
#include "foundation/win/WinText.h"
#include "toolkit/VXToolkit.h"

namespace {

// Source name given to every VXLog call in this file.
constexpr const char16_t* kSource = u"VXSystemWnd";

// The window being created: messages that arrive for a handle before CreateWindowExW returns belong
// to it. The lock is held for the whole creation, so two threads never mix their windows up; a
// window created from inside another's creation (same thread) saves and restores the record.
struct CreationRecord {
    // The lock is initialised with the record, which Record() constructs on first use.
    CreationRecord() { ::InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    // The object whose handle is not known yet. Whichever of the message entry, the hook or Create
    // attaches it first clears this field.
    VXSystemWnd* creating = nullptr;
    // Only messages and hook calls on this thread may take the record's object.
    DWORD thread = 0;
    // True for a foreign-class window, whose creation must be caught by the CBT hook.
    bool subclass = false;
    // Cleared by the hook when it unhooks itself, so Create does not unhook it a second time.
    HHOOK hook = nullptr;
};

// A function-local static, so construction happens once and is thread-safe under the language
// rules, on whichever thread first asks.
CreationRecord& Record() {
    static CreationRecord record;
    return record;
}

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace

// The message entry the window service calls.
struct VXToolkitEntry {
    // Returns TRUE when the toolkit handled the message and *result holds its value; FALSE leaves
    // it to the service. A null object means the service has no object for this handle yet, so
    // this is a window still inside CreateWindowExW, and the record's object is attached now.
    static BOOL VXCALL Message(void*, void* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result) {
        auto* self = static_cast<VXSystemWnd*>(object);
        if (!self) {
            CreationRecord& record = Record();
            // A message from another thread, or one that arrives when no creation is pending,
            // stays unhandled.
            if (!record.creating || record.thread != ::GetCurrentThreadId()) return FALSE;
            self = record.creating;
            // Cleared before Attach, so Create sees that the window is already attached and does
            // not attach it again.
            record.creating = nullptr;
            self->Attach(window);
        }
        // An exception must not cross the Windows callback. It is logged by message id and the
        // message is reported as unhandled.
        try {
            *result = self->ProcessMessage(message, wParam, lParam);
            return TRUE;
        } catch (...) {
            VXLog(kSource, VXString::Formatted(u"Message %d failed", static_cast<int>(message)).View(), kVXLogError);
            return FALSE;
        }
    }
};

// Message is the only entry, and it gets a null context as its first argument.
void VXToolkitRegisterEntry(IVXWindowService* service) { service->SetMessageEntry(&VXToolkitEntry::Message, nullptr); }

namespace {

// HCBT_CREATEWND comes before the new window's first message, with the new handle in wParam.
// Attaching and subclassing here lets a foreign window's creation messages, such as WM_NCCREATE
// and WM_CREATE, reach the toolkit. The hook removes itself after this one use. Returning 0 lets
// the creation go on.
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    CreationRecord& record = Record();
    if (code == HCBT_CREATEWND && record.creating && record.subclass && record.thread == ::GetCurrentThreadId()) {
        VXSystemWnd* self = record.creating;
        record.creating = nullptr;
        HHOOK hook = record.hook;
        record.hook = nullptr;
        self->Attach(reinterpret_cast<HWND>(wParam));
        self->Subclass();
        ::UnhookWindowsHookEx(hook);
        return 0;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// VXBasicWnd

RECT VXBasicWnd::GetRect() const {
    // Screen coordinates; an empty rectangle when there is no handle.
    RECT rect{};
    if (hwnd_) ::GetWindowRect(hwnd_, &rect);
    return rect;
}

// Takes screen coordinates, as GetRect returns them. A child window's rectangle is mapped into its
// parent's client coordinates for SetWindowPos. For example, with the parent's client origin at
// screen x 100, a left edge of 120 becomes 20. A pop-up keeps screen coordinates.
void VXBasicWnd::SetRect(const RECT& rect) {
    if (!hwnd_) return;
    RECT place = rect;
    if (HWND parent = ::GetParent(hwnd_); parent && (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) {
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    }
    ::SetWindowPos(hwnd_, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// Client coordinates, so left and top are always 0 when a handle exists.
RECT VXBasicWnd::GetClientRect() const {
    RECT rect{};
    if (hwnd_) ::GetClientRect(hwnd_, &rect);
    return rect;
}

void VXBasicWnd::Show(bool show) {
    if (hwnd_) ::ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
}

void VXBasicWnd::Enable(bool enable) {
    if (hwnd_) ::EnableWindow(hwnd_, enable ? TRUE : FALSE);
}

void VXBasicWnd::SetFocus() {
    if (hwnd_) ::SetFocus(hwnd_);
}

// Without a handle, the text cached by SetText is returned. A length of zero or an error gives an
// empty string.
VXString VXBasicWnd::GetText() const {
    if (!hwnd_) return text_;
    const int length = ::GetWindowTextLengthW(hwnd_);
    VXString text;
    if (length <= 0) return text;
    // One extra element for the terminator. The string uses |got|, the count actually copied,
    // which can be lower than |length|.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int got = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
    return VXString(AsU16(buffer.data()), got);
}

void VXBasicWnd::SetText(const VXString& text) {
    // Cached even without a handle, so GetText can return it before the window exists.
    text_ = text;
    if (hwnd_) ::SetWindowTextW(hwnd_, text.wc_str());
}

// ---------------------------------------------------------------------------------------------------
// VXSystemWnd: creation

VXSystemWnd::~VXSystemWnd() {
    // Probes are told first, so any ProcessMessage still on the stack stops touching the object.
    // Destroy then sends the destroy messages, and Attach(nullptr) removes the handle from the
    // service and restores DefWindowProcW.
    NotifyProbesDeleted();
    Destroy();
    Attach(nullptr);
}

// Looks the handle up in the window service's map. The result is null when there is no service, no
// handle, or no object for that handle.
VXSystemWnd* VXSystemWnd::FromHandle(HWND window) {
    IVXWindowService* service = VXToolkitWindowService();
    if (!service || !window) return nullptr;
    return static_cast<VXSystemWnd*>(service->ObjectFromHandle(window));
}

bool VXSystemWnd::Create(DWORD exStyle, const wchar_t* className, const VXString& title, DWORD style, const RECT& rect,
                         VXWnd* parent, UINT_PTR idOrMenu, void* param, bool registerClass) {
    // A null parent creates a window with no parent.
    return CreateWithParentHandle(exStyle, className, title, style, rect, parent ? parent->GetHandle() : nullptr,
                                  idOrMenu, param, registerClass);
}

// True when the window already exists or was created and still exists; false when there is no
// window service or CreateWindowExW fails.
bool VXSystemWnd::CreateWithParentHandle(DWORD exStyle, const wchar_t* className, const VXString& title, DWORD style,
                                         const RECT& rect, HWND parent, UINT_PTR idOrMenu, void* param,
                                         bool registerClass) {
    // 1. Nothing to do for a window that exists.
    if (Exists()) return true;
    // Attaching and routing messages both need the service.
    if (!VXToolkitConnect()) {
        VXLog(kSource, u"No window service: the window cannot be created", kVXLogError);
        return false;
    }
    // 2. Who created it.
    threadId_ = ::GetCurrentThreadId();
    processId_ = ::GetCurrentProcessId();
    // 3. The class; what Windows gets is the name actually registered (or "STATIC").
    const wchar_t* useClass = className ? className : VX_CLASS_POPUP;
    // A null class name falls back to VX_CLASS_POPUP.
    if (registerClass) useClass = VXRegisterToolkitClass(useClass);
    // 4. The creation record, held until creation is over.
    CreationRecord& record = Record();
    ::EnterCriticalSection(&record.lock);
    // A window created while this one is being created overwrites the record, so its old values
    // are saved here and restored after creation. A critical section can be re-entered on the same
    // thread, so such nested creation does not deadlock.
    VXSystemWnd* savedCreating = record.creating;
    const DWORD savedThread = record.thread;
    const bool savedSubclass = record.subclass;
    HHOOK savedHook = record.hook;
    record.creating = this;
    record.thread = threadId_;
    // A window of a foreign class (or the "STATIC" fallback) never calls the toolkit's procedure by
    // itself: it is subclassed the moment it exists.
    const bool foreign = subclassOnCreate_ || !VXIsToolkitClassRegistered(useClass);
    record.subclass = foreign;
    // The hook watches only the creating thread. If it cannot be installed, the foreign window is
    // subclassed only after CreateWindowExW returns, and messages sent during creation reach only
    // its own class procedure.
    record.hook = foreign ? ::SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, threadId_) : nullptr;
    // 5. The window.
    HWND created = ::CreateWindowExW(exStyle, useClass, title.wc_str(), style, rect.left, rect.top,
                                     rect.right - rect.left, rect.bottom - rect.top, parent,
                                     reinterpret_cast<HMENU>(idOrMenu), ::GetModuleHandleW(nullptr), param);
    // 6. Attach when nothing did yet; clear the record; remove the hook if it is still there.
    if (record.creating == this && created) {
        // Reached when neither the entry nor the hook took the record during creation.
        Attach(created);
        if (foreign) Subclass();
    }
    // Still set when HCBT_CREATEWND never matched, for example when creation failed before the
    // window existed.
    if (record.hook) ::UnhookWindowsHookEx(record.hook);
    record.creating = savedCreating;
    record.thread = savedThread;
    record.subclass = savedSubclass;
    record.hook = savedHook;
    ::LeaveCriticalSection(&record.lock);
    if (!created) {
        // A WM_CREATE handler that returned false leaves a destroyed handle that was attached by
        // the entry; it is detached here.
        if (hwnd_ && !::IsWindow(hwnd_)) Attach(nullptr);
        VXLog(kSource, VXString::Formatted(u"Window of class %s not created (error %d)", VXString(AsU16(useClass)),
                                           static_cast<int>(::GetLastError())).View(),
              kVXLogWarning);
        return false;
    }
    if (AcceptsTouch()) {
        // Registered only where user32 exports RegisterTouchWindow.
        if (auto registerTouch = VXUser32Functions::Get().RegisterTouchWindow) registerTouch(hwnd_, 0);
    }
    // Creation handlers may already have destroyed the window, so the result is checked again
    // here.
    return Exists();
}

// Detaching also restores DefWindowProcW, so a later Default() never calls the procedure of a
// window that is gone. A new handle is registered with the service before hwnd_ takes it.
void VXSystemWnd::Attach(HWND window) {
    IVXWindowService* service = VXToolkitWindowService();
    if (!window) {
        if (hwnd_ && service) service->Detach(hwnd_);
        hwnd_ = nullptr;
        defaultProc_ = &::DefWindowProcW;
        return;
    }
    if (service) service->Attach(window, static_cast<VXSystemWnd*>(this));
    hwnd_ = window;
}

bool VXSystemWnd::Subclass() {
    IVXWindowService* service = VXToolkitWindowService();
    if (!hwnd_ || !service) return false;
    // The service installs its procedure and returns the old one, which Default() then calls so a
    // foreign class keeps its own behaviour. A null result counts as failure, and defaultProc_
    // stays as it was.
    WNDPROC previous = service->Subclass(hwnd_);
    if (!previous) return false;
    defaultProc_ = previous;
    return true;
}

void VXSystemWnd::Destroy() {
    // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns. The IsWindow check skips
    // a handle that is already gone.
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

// ---------------------------------------------------------------------------------------------------
// The message entry and the dispatcher

LRESULT VXSystemWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler can send a message to its own window, which re-enters this function. Restoring the
    // outer values afterwards keeps Default() forwarding the right message.
    const CurrentMessage saved = current_;
    current_ = CurrentMessage{message, wParam, lParam};
    VXWndDeleteProbe probe(this);
    const LRESULT result = Dispatch(message, wParam, lParam);
    // The handler may have deleted this object: then nothing of it is touched.
    if (!probe.IsDeleted()) current_ = saved;
    return result;
}

// Forwards the message now being processed, with its original parameters.
LRESULT VXSystemWnd::Default() { return Default(current_.message, current_.wParam, current_.lParam); }

LRESULT VXSystemWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd_) return 0;
    // defaultProc_ is DefWindowProcW, or the procedure replaced by Subclass.
    return ::CallWindowProcW(defaultProc_, hwnd_, message, wParam, lParam);
}

// Removes queued messages of one id for this window: only the first when |all| is false, every one
// otherwise. It returns whether any was removed. Sent messages never wait in the queue, so they
// are not affected.
bool VXSystemWnd::DiscardPendingMessages(UINT message, bool all) {
    if (!hwnd_) return false;
    bool removed = false;
    MSG queued{};
    while (::PeekMessageW(&queued, hwnd_, message, message, PM_REMOVE | PM_NOYIELD)) {
        removed = true;
        if (!all) break;
    }
    return removed;
}

namespace {

// Signed extraction keeps negative coordinates on multi-monitor setups. For WM_CONTEXTMENU and the
// wheel messages lParam holds screen coordinates; the wheel messages convert them at the wheel
// case, and context-menu handlers get them as they are.
POINT ClientPoint(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// A handler returning true has handled the message, and the value the message expects is returned.
// False passes it to Default(). Notifications such as WM_SIZE, WM_ENABLE and WM_DESTROY always
// reach Default() after their handler.
LRESULT VXSystemWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
        case WM_CREATE: {
            // Returning -1 makes CreateWindowExW destroy the window and fail.
            if (!OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam))) return -1;
            return Default();
        }
        case WM_DESTROY:
            OnDestroy();
            return Default();
        case WM_NCDESTROY: {
            VXWndDeleteProbe probe(this);
            // The final handler may delete the object; then nothing of it is touched again.
            OnFinalDestroy();
            if (probe.IsDeleted()) return 0;
            result = Default();
            // The window is gone: the window service forgets it after this message.
            hwnd_ = nullptr;
            defaultProc_ = &::DefWindowProcW;
            return result;
        }
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return Default();
        case WM_SIZING:
            return OnSizing(static_cast<UINT>(wParam), reinterpret_cast<RECT*>(lParam)) ? TRUE : Default();
        case WM_MOVING:
            return OnMoving(reinterpret_cast<RECT*>(lParam)) ? TRUE : Default();
        case WM_WINDOWPOSCHANGING:
            OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
            return Default();
        case WM_WINDOWPOSCHANGED:
            OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam));
            return Default();
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // -1 means no minimum is set; OnGetMinMaxInfo can still change either value
            // afterwards.
            if (minWidth_ != -1) info->ptMinTrackSize.x = minWidth_;
            if (minHeight_ != -1) info->ptMinTrackSize.y = minHeight_;
            OnGetMinMaxInfo(info);
            return 0;
        }
        case WM_ACTIVATE:
            return OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam)) ? 0 : Default();
        case WM_ACTIVATEAPP:
            return OnActivateApp(wParam != 0) ? 0 : Default();
        case WM_NCACTIVATE:
            return OnNcActivate(wParam != 0) ? TRUE : Default();
        case WM_SHOWWINDOW:
            OnShowWindow(wParam != 0);
            return Default();
        case WM_ENABLE:
            OnEnable(wParam != 0);
            return Default();
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The service hears of the focus change before the handler runs. The probe covers a
            // handler that deletes the object.
            if (IVXWindowService* service = VXToolkitWindowService()) {
                service->NotifyFocus(hwnd_, message == WM_SETFOCUS ? TRUE : FALSE);
            }
            VXWndDeleteProbe probe(this);
            if (message == WM_SETFOCUS) {
                OnSetFocus();
            } else {
                OnKillFocus();
            }
            return probe.IsDeleted() ? 0 : Default();
        }
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = ::BeginPaint(hwnd_, &paint);
            // painting_ blocks a nested paint, for example one started by a handler that pumps
            // messages. EndPaint still validates the update region when drawing is skipped.
            if (dc && !painting_ && !paintingSuppressed_) {
                painting_ = true;
                VXWndDeleteProbe probe(this);
                PaintWindow(dc, paint.rcPaint);
                if (probe.IsDeleted()) return 0;
                painting_ = false;
            }
            ::EndPaint(hwnd_, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // The handler sets |result| when it returns true.
            return OnEraseBackground(reinterpret_cast<HDC>(wParam), &result) ? result : Default();
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
        case WM_POWERBROADCAST:
        case WM_DEVICECHANGE:
        case WM_DISPLAYCHANGE:
        case WM_SYSCOLORCHANGE:
            return OnSystemEvent(message, wParam, lParam, &result) ? result : Default();
        case WM_SETCURSOR: {
            const WORD hit = LOWORD(lParam);
            const WORD mouse = HIWORD(lParam);
            // HTERROR is negative, so the unsigned low word is cast back before comparing. A
            // button pressed over a window disabled by a modal pop-up is swallowed when
            // ApplyModalPopupRule says so.
            if (static_cast<SHORT>(hit) == HTERROR &&
                (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) && ApplyModalPopupRule()) {
                return TRUE;
            }
            return OnSetCursor(reinterpret_cast<HWND>(wParam), hit, mouse) ? TRUE : Default();
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetFont());
        case WM_GETDLGCODE:
            return GetDialogCode(wParam, lParam);
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // A null header goes straight to Default().
            return header && OnNotify(static_cast<int>(wParam), header, &result) ? result : Default();
        }
        case WM_CONTEXTMENU:
            return OnContextMenu(reinterpret_cast<HWND>(wParam), ClientPoint(lParam)) ? 0 : Default();
        case WM_NCCALCSIZE:
        case WM_NCHITTEST:
        case WM_NCMOUSEMOVE:
            return OnFrameMessage(message, wParam, lParam, &result) ? result : Default();
        case WM_KEYDOWN:
            return OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)) ? 0 : Default();
        case WM_KEYUP:
            return OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)) ? 0 : Default();
        case WM_CHAR:
            return OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)) ? 0 : Default();
        case WM_COMMAND: {
            // A forwarding window gives its commands to the previous procedure untouched.
            // kVXToolkitCommandCode separates the toolkit's own commands from control
            // notifications.
            if (ForwardsCommands()) return Default();
            if (!Exists()) return 0;
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (code == kVXToolkitCommandCode) {
                OnToolkitCommand(id);
            } else {
                OnCommand(id, code);
            }
            return 0;
        }
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<UINT>(wParam), lParam) ? 0 : Default();
        case WM_APPCOMMAND:
            return OnAppCommand(reinterpret_cast<HWND>(wParam), GET_APPCOMMAND_LPARAM(lParam),
                                GET_DEVICE_LPARAM(lParam), GET_KEYSTATE_LPARAM(lParam))
                       ? TRUE
                       : Default();
        case WM_HOTKEY:
            return OnHotKey(static_cast<int>(wParam)) ? 0 : Default();
        case WM_TIMER:
            // A timer that fires after the window is gone is ignored; the message always returns
            // 0.
            if (Exists()) OnTimer(wParam);
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The high word is the scroll box position, read as signed.
            return OnScroll(message == WM_VSCROLL, LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                            reinterpret_cast<HWND>(lParam))
                       ? 0
                       : Default();
        case WM_LBUTTONDOWN:
            return OnLButtonDown(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_LBUTTONUP:
            return OnLButtonUp(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_LBUTTONDBLCLK:
            return OnLButtonDblClk(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            return OnRButtonDown(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_RBUTTONUP:
            return OnRButtonUp(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return OnMButtonDown(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_MBUTTONUP:
            return OnMButtonUp(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
            // The X-button messages return TRUE when handled.
            return OnXButtonDown(ClientPoint(lParam), static_cast<UINT>(wParam)) ? TRUE : Default();
        case WM_XBUTTONUP:
            return OnXButtonUp(ClientPoint(lParam), static_cast<UINT>(wParam)) ? TRUE : Default();
        case WM_MOUSEMOVE:
            return OnMouseMove(ClientPoint(lParam), static_cast<UINT>(wParam)) ? 0 : Default();
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            POINT point = ClientPoint(lParam);
            ::ScreenToClient(hwnd_, &point);
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            const UINT keys = GET_KEYSTATE_WPARAM(wParam);
            const bool handled = message == WM_MOUSEWHEEL ? OnMouseWheel(point, delta, keys) : OnMouseHWheel(point, delta, keys);
            return handled ? 0 : Default();
        }
        case WM_CAPTURECHANGED:
            OnCaptureLost();
            return 0;
        case WM_GESTURE: {
            if (auto getInfo = VXUser32Functions::Get().GetGestureInfo) {
                GESTUREINFO info{};
                info.cbSize = sizeof(info);
                if (getInfo(reinterpret_cast<HGESTUREINFO>(lParam), &info)) OnGesture(info);
            }
            // Always passed on, so the default procedure can close the gesture information handle.
            return Default();
        }
        case WM_TOUCH:
            // HandleTouch closes the touch handle itself, so Default() is not called.
            HandleTouch(wParam, lParam);
            return 0;
        case 0x02CB: {  // WM_TABLET_FLICK
            // Passes bits 5 to 7 of wParam, a value from 0 to 7.
            OnFlick(ClientPoint(lParam), static_cast<int>((wParam >> 5) & 7));
            return 1;
        }
        case WM_DRAWCLIPBOARD:
            return OnDrawClipboard() ? 0 : Default();
        case WM_CHANGECBCHAIN:
            return OnChangeClipboardChain(reinterpret_cast<HWND>(wParam), reinterpret_cast<HWND>(lParam)) ? 0 : Default();
        case WM_GETOBJECT:
            // Only the client object is answered by the toolkit. Both sides are compared as LONG
            // because the id arrives sign-extended in a 64-bit lParam. A zero answer falls back to
            // Default().
            if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
                if (const LRESULT object = GetClientAccessible(wParam, lParam)) return object;
            }
            return Default();
        case kVXMsgPrivateCommand:
            return OnPrivateCommand(wParam, lParam);
        case kVXMsgGetObject:
            // A pointer into this process only.
            return reinterpret_cast<LRESULT>(static_cast<VXWnd*>(this));
        case kVXMsgPopupEnd:
        case kVXMsgPopupOk:
        case kVXMsgPopupCancel:
        case kVXMsgWizardBack:
        case kVXMsgWizardNext:
            return OnPopupMessage(message, wParam, lParam) ? 0 : Default();
        default:
            return Default();
    }
}

// Reads up to 63 points but uses only the first. The y value, in hundredths of a pixel, becomes
// whole pixels. For example, a previous y of 250 and a move to 26000 (260 px) call
// OnTouchScroll(10). A down flag, no drag in progress, or more than 100 ms since the last touch
// message starts a new drag instead. Unsigned tick subtraction also holds across the counter's
// wrap.
void VXSystemWnd::HandleTouch(WPARAM wParam, LPARAM lParam) {
    const VXUser32Functions& user32 = VXUser32Functions::Get();
    const UINT count = LOWORD(wParam);
    auto input = reinterpret_cast<HTOUCHINPUT>(lParam);
    // The upper bound matches the 64-entry buffer.
    if (user32.GetTouchInputInfo && count > 0 && count < 64) {
        TOUCHINPUT points[64] = {};
        if (user32.GetTouchInputInfo(input, count, points, sizeof(TOUCHINPUT))) {
            // One finger's vertical travel scrolls; a pause of more than 100 ms starts a new drag.
            const TOUCHINPUT& touch = points[0];
            const LONG y = touch.y / 100;  // hundredths of a pixel
            const DWORD now = ::GetTickCount();
            if ((touch.dwFlags & TOUCHEVENTF_DOWN) || !touchStarted_ || now - touchTime_ > 100) {
                touchY_ = y;
                touchStarted_ = true;
            } else if (touch.dwFlags & TOUCHEVENTF_MOVE) {
                const int delta = static_cast<int>(y - touchY_);
                touchY_ = y;
                if (delta) OnTouchScroll(delta);
            }
            if (touch.dwFlags & TOUCHEVENTF_UP) touchStarted_ = false;
            touchTime_ = now;
        }
    }
    // Closed whether or not the points could be read.
    if (user32.CloseTouchInputHandle) user32.CloseTouchInputHandle(input);
}

// ---------------------------------------------------------------------------------------------------
// Message loops

namespace {

// With a service, the service dispatches; without one, the message is translated and dispatched
// here.
void DispatchOne(const MSG& message) {
    if (IVXWindowService* service = VXToolkitWindowService()) {
        service->DispatchQueued(&message);
    } else {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

// Runs a nested loop until *stop is non-zero, |watched| is destroyed, |timeLimitMs| runs out (a
// negative limit means none) or WM_QUIT arrives. With a limit of 500 and 320 ms elapsed, the wait
// is 180 ms. It sleeps until input arrives instead of spinning.
void VXSystemWnd::RunMessages(const volatile LONG* stop, HWND watched, int timeLimitMs) {
    const DWORD start = ::GetTickCount();
    const bool watching = watched != nullptr;
    MSG message{};
    for (;;) {
        if (stop && *stop) break;
        if (watching && !::IsWindow(watched)) break;
        DWORD wait = INFINITE;
        if (timeLimitMs >= 0) {
            const DWORD elapsed = ::GetTickCount() - start;
            if (elapsed >= static_cast<DWORD>(timeLimitMs)) break;
            wait = static_cast<DWORD>(timeLimitMs) - elapsed;
        }
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The outer loop must see it too.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            DispatchOne(message);
            continue;
        }
        if (wait == INFINITE) {
            ::WaitMessage();
        } else {
            ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }
    // Drains what is still queued when the loop ends, unless the stop flag is set.
    PumpMessages(nullptr, stop);
}

void VXSystemWnd::PumpMessages(HWND window, const volatile LONG* stop) {
    // A message pump service, when present, does the draining.
    if (IVXMessagePump* pump = VXToolkitMessagePump()) {
        pump->PumpPending(window, stop);
        return;
    }
    MSG message{};
    // A null |window| drains messages for every window of the thread. The loop stops when the
    // queue is empty, the stop flag is set, or WM_QUIT arrives.
    while (!(stop && *stop) && ::PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        DispatchOne(message);
    }
}

// ---------------------------------------------------------------------------------------------------
// VXDrawWnd

void VXDrawWnd::OnDraw(HDC dc, const RECT& client) { ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE)); }

// OnDraw always receives the full client rectangle. The memory bitmap uses client coordinates,
// since the client origin is 0,0. An empty client area draws nothing.
void VXDrawWnd::PaintWindow(HDC dc, const RECT& area) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    HDC memory = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = memory ? ::CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!bitmap) {
        // Out of GDI memory: draw straight into the window rather than not at all.
        if (memory) ::DeleteDC(memory);
        OnDraw(dc, client);
        return;
    }
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::IntersectClipRect(memory, area.left, area.top, area.right, area.bottom);
    OnDraw(memory, client);
    ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
}
