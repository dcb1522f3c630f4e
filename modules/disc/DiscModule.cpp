// The disc module as the installer sees it: initialised after loading and uninitialised before it is
// freed. Initialisation is counted so that nested hosts in one process pair up correctly.
#include <windows.h>

namespace {
volatile LONG g_initializations = 0;
}

extern "C" __declspec(dllexport) BOOL WINAPI VXDiscInitialize() {
    ::InterlockedIncrement(&g_initializations);
    return TRUE;
}

extern "C" __declspec(dllexport) void WINAPI VXDiscUninitialize() {
    if (::InterlockedDecrement(&g_initializations) < 0) ::InterlockedIncrement(&g_initializations);
}
