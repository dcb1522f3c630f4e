// The window service and the message pump: the window procedure of the toolkit's window classes, the
// table from window handle to toolkit object, message dispatch, the focus listener and DPI scaling.
// The toolkit's objects are opaque here; every message reaches them through the message entry the
// host registers (IVXWindowService).
#pragma once

#include <unordered_map>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;

class WindowService final : public IVXWindowService {
public:
    explicit WindowService(LogService& log);
    ~WindowService();
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    void VXCALL SetMessageEntry(VXWndMessageEntryFn entry, void* context) override;
    WNDPROC VXCALL GetWindowProcedure() override;
    bool VXCALL Attach(HWND window, void* object) override;
    void VXCALL Detach(HWND window) override;
    void* VXCALL ObjectFromHandle(HWND window) override;
    HWND VXCALL HandleFromObject(void* object) override;
    WNDPROC VXCALL Subclass(HWND window) override;
    bool VXCALL DispatchQueued(const MSG* message) override;
    void VXCALL NotifyFocus(HWND window, BOOL gained) override;
    HWND VXCALL GetFocusWindow() override;
    void VXCALL SetFocusListener(VXFocusListenerFn listener, void* context) override;
    int VXCALL GetDpi(HWND window) override;
    int VXCALL ScaleUnits(HWND window, int units) override;

private:
    struct Entry {
        void* object = nullptr;
        WNDPROC previous = nullptr;  // set for subclassed windows
    };
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool Lookup(HWND window, Entry* entry);
    void Forget(HWND window, bool restoreProcedure);

    LogService& log_;
    CRITICAL_SECTION lock_;
    std::unordered_map<HWND, Entry> windows_;
    std::unordered_map<void*, HWND> objects_;
    VXWndMessageEntryFn entry_ = nullptr;
    void* entryContext_ = nullptr;
    VXFocusListenerFn focusListener_ = nullptr;
    void* focusContext_ = nullptr;
    HWND focus_ = nullptr;
};

class MessagePump final : public IVXMessagePump {
public:
    explicit MessagePump(WindowService& windows) : windows_(windows) {}
    bool VXCALL Step(MSG* message) override;
    int VXCALL PumpPending(HWND window, const volatile LONG* stop) override;

private:
    WindowService& windows_;
};

}  // namespace vxtools
