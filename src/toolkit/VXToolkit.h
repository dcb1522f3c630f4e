// The toolkit's link to the support module's window services, its window classes and its units.
// Thread: the user-interface thread, except where a function says otherwise.
#pragma once

#include <windows.h>

#include "foundation/VXString.h"
#include "foundation/win/VXSupportInterfaces.h"

// The window service and the message pump the toolkit uses: those set with VXToolkitSetServices, else
// the loaded tools module's. Null when neither offers one (windows then cannot be created).
IVXWindowService* VXToolkitWindowService();
IVXMessagePump* VXToolkitMessagePump();
// Points the toolkit at other services (tests, a host with its own module); null goes back to the
// loaded tools module. Thread: before any toolkit window exists.
void VXToolkitSetServices(IVXWindowService* windows, IVXMessagePump* pump);
// Registers the toolkit's message entry with the window service (done once per service, on first
// use). False without a window service.
bool VXToolkitConnect();

// The window classes of the toolkit.
#define VX_CLASS_POPUP L"Vexton Popup Class"
#define VX_CLASS_MENU L"Vexton Menu Class"
#define VX_CLASS_TOOLTIP L"Vexton Tooltip Class"
#define VX_CLASS_EDIT L"Vexton Universal Edit Class"
#define VX_CLASS_MIDDLE_SCROLL L"Vexton Middle Scroll Window Class"
// Registers |name| once per process with the window service's procedure, a background brush, an icon
// and the arrow cursor (|cursor| null). Returns the class name to pass to Windows: |name|, or "STATIC"
// when registration failed.
const wchar_t* VXRegisterToolkitClass(const wchar_t* name, HICON icon = nullptr, HCURSOR cursor = nullptr,
                                      HBRUSH background = nullptr);
// Registers "Vexton Universal Edit Class" once per process: the system's edit control under the
// toolkit's name (its procedure, extra bytes and styles), whose windows the toolkit subclasses when it
// creates them. Returns the class name to pass to Windows; "EDIT" when the registration failed, so an
// edit field stays an edit field.
const wchar_t* VXRegisterToolkitEditClass();
// Whether |name| was registered by the toolkit in this process.
bool VXIsToolkitClassRegistered(const wchar_t* name);
// Unregisters every class the toolkit registered (at exit).
void VXUnregisterToolkitClasses();

// Units are 1/96 inch: what the toolkit and its users state sizes in. In pixels for |window|'s monitor
// (null: the primary monitor), through the window service; without one from the screen's DPI.
int VXScaleUnits(HWND window, int units);
int VXGetDpi(HWND window);
// Outer size of a window for a client area of |clientWidth| by |clientHeight| units: both scaled,
// plus the frame's insets for |style| and |exStyle| at the window's DPI, plus, with |margin|, 8 units
// (scaled) on each side.
SIZE VXOuterSize(HWND window, int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool margin);
// The frame's insets alone (left + right, top + bottom) at |dpi|.
SIZE VXFrameInsets(DWORD style, DWORD exStyle, int dpi);
