/*
 * Resolves the window service and message pump, preferring ones given to VXToolkitSetServices over
 * the support module's tools, and registers the message entry with a service once, again only when
 * the resolved service changes. It keeps the names of the window classes it registered, so later
 * lookups and VXUnregisterToolkitClasses can find them. It also derives DPI-scaled sizes: frame
 * insets for a style at a DPI, and outer window sizes from client sizes given in 96-DPI units.
 */
#include "toolkit/VXToolkit.h"

#include <string>
#include <vector>

#include "foundation/win/VXSupportModules.h"

namespace {

// Set by VXToolkitSetServices; while null, every lookup asks the support module's tools.
IVXWindowService* g_windows = nullptr;
IVXMessagePump* g_pump = nullptr;
// The service the entry was last registered with, so VXToolkitConnect registers again only for a
// different service.
IVXWindowService* g_connected = nullptr;
// Classes this process registered itself; names compare case-insensitively.
std::vector<std::wstring> g_classes;

}  // namespace

// Defined with the message entry (VXSystemWnd.cpp).
void VXToolkitRegisterEntry(IVXWindowService* service);

IVXWindowService* VXToolkitWindowService() {
    if (g_windows) return g_windows;
    IVXTools* tools = VXSupportModules::Get().Tools();
    return tools ? tools->GetWindowService() : nullptr;
}

IVXMessagePump* VXToolkitMessagePump() {
    if (g_pump) return g_pump;
    IVXTools* tools = VXSupportModules::Get().Tools();
    return tools ? tools->GetMessagePump() : nullptr;
}

void VXToolkitSetServices(IVXWindowService* windows, IVXMessagePump* pump) {
    g_windows = windows;
    g_pump = pump;
}

bool VXToolkitConnect() {
    IVXWindowService* service = VXToolkitWindowService();
    if (!service) return false;
    if (service != g_connected) {
        VXToolkitRegisterEntry(service);
        g_connected = service;
    }
    return true;
}

bool VXIsToolkitClassRegistered(const wchar_t* name) {
    for (const std::wstring& known : g_classes) {
        if (::lstrcmpiW(known.c_str(), name) == 0) return true;
    }
    return false;
}

// Returns the class name to create with: |name| when it is registered here (now or earlier),
// otherwise "STATIC" for an empty name, no service or a failed registration.
const wchar_t* VXRegisterToolkitClass(const wchar_t* name, HICON icon, HCURSOR cursor, HBRUSH background) {
    if (!name || !*name) return L"STATIC";
    if (VXIsToolkitClassRegistered(name)) return name;
    IVXWindowService* service = VXToolkitConnect() ? VXToolkitWindowService() : nullptr;
    if (!service) return L"STATIC";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = service->GetWindowProcedure();
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hIcon = icon;
    wc.hCursor = cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW);
    // The system colour plus one is the brush form a class background takes.
    wc.hbrBackground = background ? background : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    if (!::RegisterClassExW(&wc)) {
        // A class of that name from an earlier run of this process with another procedure would
        // route nowhere: only our own registration counts.
        return L"STATIC";
    }
    g_classes.emplace_back(name);
    return name;
}

// Copies the system EDIT class under the toolkit's name; when that fails, plain "EDIT" is
// returned.
const wchar_t* VXRegisterToolkitEditClass() {
    if (VXIsToolkitClassRegistered(VX_CLASS_EDIT)) return VX_CLASS_EDIT;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (!::GetClassInfoExW(nullptr, L"EDIT", &wc)) return L"EDIT";
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = VX_CLASS_EDIT;
    // The class's own procedure stays the edit control's: the toolkit subclasses each window as it is
    // created, and the edit procedure becomes its default procedure.
    if (!::RegisterClassExW(&wc)) return L"EDIT";
    g_classes.emplace_back(VX_CLASS_EDIT);
    return VX_CLASS_EDIT;
}

void VXUnregisterToolkitClasses() {
    for (const std::wstring& name : g_classes) ::UnregisterClassW(name.c_str(), ::GetModuleHandleW(nullptr));
    g_classes.clear();
}

int VXGetDpi(HWND window) {
    if (IVXWindowService* service = VXToolkitWindowService()) return service->GetDpi(window);
    HDC screen = ::GetDC(nullptr);
    // A missing screen context, or a value that is not positive, falls back to 96.
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int VXScaleUnits(HWND window, int units) {
    if (IVXWindowService* service = VXToolkitWindowService()) return service->ScaleUnits(window, units);
    // Without a service, units are 96-DPI based: at 144 DPI, 10 units become MulDiv(10, 144, 96) =
    // 15.
    return ::MulDiv(units, VXGetDpi(window), 96);
}

SIZE VXFrameInsets(DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // Looked up once per process; when it is absent or fails, the DPI-unaware AdjustWindowRectEx
    // is used.
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT frame{0, 0, 0, 0};
    if (!(adjustForDpi && adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi)))) {
        ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    // Adjusting an empty rectangle leaves the frame's total width and height, both sides together.
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

SIZE VXOuterSize(HWND window, int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool margin) {
    const SIZE insets = VXFrameInsets(style, exStyle, VXGetDpi(window));
    // The margin adds 8 scaled units on each side: at 96 DPI, 16 pixels to both width and height.
    const int extra = margin ? 2 * VXScaleUnits(window, 8) : 0;
    return SIZE{VXScaleUnits(window, clientWidth) + insets.cx + extra, VXScaleUnits(window, clientHeight) + insets.cy + extra};
}
