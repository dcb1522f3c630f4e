/*
 * Links windows to host objects in both directions and subclasses windows so their messages pass
 * through one static procedure to a host-supplied entry function. It also tracks the focused
 * window and converts units to pixels by DPI. windows_ holds, per window, the attached object and
 * the procedure that Subclass replaced, and objects_ is the reverse map; both, with the entry and
 * focus callbacks, sit under lock_. The static procedure reaches the service through g_service.
 * Route hands each message to the entry function, forwards unhandled ones to the saved procedure,
 * and drops the window's record at WM_NCDESTROY. MessagePump feeds queued messages through
 * DispatchQueued.
 */
#include "WindowService.h"

#include <string>

#include "Log.h"

namespace vxtools {
namespace {

// The one service of the module: the window procedure is a plain function and finds it here.
WindowService* g_service = nullptr;

// Holds the critical section for its scope. The entry function and focus listener below are called
// outside it.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION& section) : section_(section) { ::EnterCriticalSection(&section_); }
    ~Lock() { ::LeaveCriticalSection(&section_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// Looks only at modules already loaded, since GetModuleHandleW loads none. Yields null when the
// module or the export is missing, so callers can run on systems without the function.
template <class Fn>
Fn Resolve(const wchar_t* module, const char* name) {
    HMODULE handle = ::GetModuleHandleW(module);
    if (!handle) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

}  // namespace

// The last service constructed becomes the one the window procedure reaches.
WindowService::WindowService(LogService& log) : log_(log) {
    ::InitializeCriticalSection(&lock_);
    g_service = this;
}

WindowService::~WindowService() {
    // Windows still attached keep our procedure until they die; from now on it only runs defaults.
    g_service = nullptr;
    ::DeleteCriticalSection(&lock_);
}

void WindowService::SetMessageEntry(VXWndMessageEntryFn entry, void* context) {
    Lock lock(lock_);
    entry_ = entry;
    entryContext_ = context;
}

WNDPROC WindowService::GetWindowProcedure() { return &WindowService::WindowProcedure; }

// Keeps windows_ and objects_ one-to-one. An object moving to a new window drops the old window's
// whole record, including any saved procedure; a window taking a new object drops the old object's
// reverse link. Attaching does not subclass, and a record made earlier by Subclass keeps its saved
// procedure.
bool WindowService::Attach(HWND window, void* object) {
    if (!window || !object || !::IsWindow(window)) return false;
    Lock lock(lock_);
    auto known = objects_.find(object);
    if (known != objects_.end() && known->second != window) {
        windows_.erase(known->second);
        objects_.erase(known);
    }
    Entry& entry = windows_[window];
    if (entry.object && entry.object != object) objects_.erase(entry.object);
    entry.object = object;
    objects_[object] = window;
    return true;
}

void WindowService::Detach(HWND window) { Forget(window, true); }

// The record is removed under the lock, and the procedure is restored outside it. It is restored
// only while ours is still installed, because if another procedure was installed over ours,
// writing back would cut it out.
void WindowService::Forget(HWND window, bool restoreProcedure) {
    WNDPROC previous = nullptr;
    {
        Lock lock(lock_);
        auto found = windows_.find(window);
        if (found == windows_.end()) return;
        previous = found->second.previous;
        objects_.erase(found->second.object);
        windows_.erase(found);
    }
    if (restoreProcedure && previous && ::IsWindow(window) &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &WindowService::WindowProcedure) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
}

void* WindowService::ObjectFromHandle(HWND window) {
    Lock lock(lock_);
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.object;
}

HWND WindowService::HandleFromObject(void* object) {
    Lock lock(lock_);
    auto found = objects_.find(object);
    return found == objects_.end() ? nullptr : found->second;
}

// Returns the procedure to forward to. A window already running ours gets its saved procedure, or
// DefWindowProcW, instead of ours, which would only call itself again.
WNDPROC WindowService::Subclass(HWND window) {
    if (!window || !::IsWindow(window)) return nullptr;
    const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current == &WindowService::WindowProcedure) {
        Lock lock(lock_);
        auto found = windows_.find(window);
        return found != windows_.end() && found->second.previous ? found->second.previous : &::DefWindowProcW;
    }
    {
        // Recorded before the switch: the first message through our procedure must find it.
        Lock lock(lock_);
        windows_[window].previous = current;
    }
    // On failure the record is removed unless an object is attached, in which case only the saved
    // procedure is cleared. The null result tells the caller nothing was installed.
    if (!::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowService::WindowProcedure))) {
        log_.Line(L"VXWindowService::Subclass",
                  L"Cannot subclass the window (error " + std::to_wstring(::GetLastError()) + L")", kVXLogWarning);
        Lock lock(lock_);
        auto found = windows_.find(window);
        if (found != windows_.end()) {
            if (found->second.object) {
                found->second.previous = nullptr;
            } else {
                windows_.erase(found);
            }
        }
        return nullptr;
    }
    return current;
}

// Copies the record so the caller can use it after the lock is released.
bool WindowService::Lookup(HWND window, Entry* entry) {
    Lock lock(lock_);
    auto found = windows_.find(window);
    if (found == windows_.end()) return false;
    *entry = found->second;
    return true;
}

LRESULT CALLBACK WindowService::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowService* service = g_service;
    // Once the service is destroyed, g_service is null, and every window still using this
    // procedure gets default processing.
    if (!service) return ::DefWindowProcW(window, message, wParam, lParam);
    return service->Route(window, message, wParam, lParam);
}

LRESULT WindowService::Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry entry;
    // The record and the entry function are read under the lock, but the call is made without it,
    // so the host may call Attach, Subclass or Detach from inside a message.
    const bool known = Lookup(window, &entry);
    VXWndMessageEntryFn target = nullptr;
    void* context = nullptr;
    {
        Lock lock(lock_);
        target = entry_;
        context = entryContext_;
    }
    LRESULT result = 0;
    bool handled = false;
    if (target) {
        // The host catches its own faults; this wall keeps anything that still escapes out of Windows'
        // frames, where it would end the process.
        try {
            handled = target(context, known ? entry.object : nullptr, window, message, wParam, lParam, &result) != FALSE;
        } catch (...) {
            log_.Line(L"VXWindowService", L"Message " + std::to_wstring(message) + L" failed in the toolkit",
                      kVXLogError);
            handled = false;
        }
    }
    if (!handled) {
        // Looked up again: the host may have attached or subclassed the window meanwhile.
        Entry now;
        const WNDPROC previous = Lookup(window, &now) ? now.previous : nullptr;
        result = previous ? ::CallWindowProcW(previous, window, message, wParam, lParam)
                          : ::DefWindowProcW(window, message, wParam, lParam);
    }
    // After the last message the record is dropped and the saved procedure is written back, so a
    // new window that later gets the same handle value starts without a stale record.
    if (message == WM_NCDESTROY) Forget(window, true);
    return result;
}

bool WindowService::DispatchQueued(const MSG* message) {
    // Returns false only for a null message. TranslateMessage turns key messages into character
    // messages before dispatch.
    if (!message) return false;
    ::TranslateMessage(message);
    ::DispatchMessageW(message);
    return true;
}

void WindowService::NotifyFocus(HWND window, BOOL gained) {
    VXFocusListenerFn listener = nullptr;
    void* context = nullptr;
    {
        Lock lock(lock_);
        // Losing focus clears focus_ only when that window held it, so a late loss for an older
        // window does not erase a newer gain. The listener is called outside the lock.
        if (gained) {
            focus_ = window;
        } else if (focus_ == window) {
            focus_ = nullptr;
        }
        listener = focusListener_;
        context = focusContext_;
    }
    if (listener) listener(context, window, gained);
}

HWND WindowService::GetFocusWindow() {
    Lock lock(lock_);
    return focus_;
}

void WindowService::SetFocusListener(VXFocusListenerFn listener, void* context) {
    Lock lock(lock_);
    focusListener_ = listener;
    focusContext_ = context;
}

int WindowService::GetDpi(HWND window) {
    // Newest first: the window's own DPI (Windows 10), its monitor's (Windows 8.1), the screen's.
    if (window) {
        // Each function is looked up once, on first use, through a static. A DPI of 0 falls
        // through to the next method, and 96 is the last default.
        static const auto forWindow = Resolve<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
        if (forWindow) {
            const UINT dpi = forWindow(window);
            if (dpi > 0) return static_cast<int>(dpi);
        }
    }
    // shcore.dll is loaded from System32 only, once, and stays loaded.
    static HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    static const auto forMonitor =
        shcore ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
               : nullptr;
    if (forMonitor) {
        const HMONITOR monitor = window ? ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                                        : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        UINT x = 0, y = 0;
        // Type 0 requests the effective DPI, and the vertical value is used. Without a window the
        // primary monitor is asked.
        if (monitor && SUCCEEDED(forMonitor(monitor, 0 /* effective DPI */, &x, &y)) && y > 0) return static_cast<int>(y);
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// MulDiv rounds the result. Example: 23 units at 120 DPI are 23 * 120 / 96 = 28.75, giving 29
// pixels; at 96 DPI units equal pixels.
int WindowService::ScaleUnits(HWND window, int units) { return ::MulDiv(units, GetDpi(window), 96); }

bool MessagePump::Step(MSG* message) {
    MSG local{};
    MSG* target = message ? message : &local;
    // Waits for any message of the thread. Returns false on WM_QUIT (0) or an error (-1) so that a
    // loop around it stops. message may be null when the caller does not need the message.
    const BOOL got = ::GetMessageW(target, nullptr, 0, 0);
    if (got == 0 || got == -1) return false;
    windows_.DispatchQueued(target);
    return true;
}

int MessagePump::PumpPending(HWND window, const volatile LONG* stop) {
    int count = 0;
    MSG message{};
    // Handles only messages already queued, optionally for one window, and checks *stop before
    // each one. Returns how many messages were dispatched.
    while (!(stop && *stop) && ::PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours to swallow: whoever runs the outer loop must still see it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        windows_.DispatchQueued(&message);
        ++count;
    }
    return count;
}

}  // namespace vxtools
