// A stand-in system file of the sample setup: a DLL with nothing but its version resource, which is
// what the installer compares before it replaces an installed copy.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
