// Restarting Windows at the end of an install that replaced files in use.
//
// Thread: any; the restart itself ends every process of the session.
#pragma once

#include <windows.h>

class CSystemShutdown {
public:
    // What asks Windows to restart. Tests pass a function that records the request instead: the real
    // one ends every process of the session (under Wine, of the whole prefix).
    using ExitWindowsFn = BOOL(WINAPI*)(UINT flags, DWORD reason);

    explicit CSystemShutdown(ExitWindowsFn exitWindows = &::ExitWindowsEx) : exitWindows_(exitWindows) {}

    // Logs "mode: Restart" (translated) under "CSystemShutdown::Shutdown", enables the shutdown
    // privilege of the process token, asks for a restart (EWX_REBOOT | EWX_FORCEIFHUNG, reason: planned
    // application installation) and puts the token's privilege back as it was. True when Windows
    // accepted the request; the system only ever asks for a restart.
    bool Shutdown();

private:
    ExitWindowsFn exitWindows_;
};
