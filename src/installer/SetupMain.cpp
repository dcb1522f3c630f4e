// Entry point of Setup.exe, the Sonarel install wizard.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Never let a missing floppy or CD drive raise a system error box while files are probed.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return 0;
}
