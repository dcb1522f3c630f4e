// Which Windows a test runs on, learnt without the code under test, so that a test of the platform
// queries can assert what is true there.
#pragma once

#include <windows.h>

#include <string>

namespace vxtest {

// True on 64-bit Windows. Under the test harness the Wine prefix's kind is in VX_WINE_ARCH
// (tools/wine-run: "win64" or "win32"); elsewhere only 64-bit Windows has a system folder for 32-bit
// programs beside its own.
inline bool Windows64() {
    wchar_t arch[16] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"VX_WINE_ARCH", arch, 16);
    if (n > 0 && n < 16) {
        if (std::wstring(arch) == L"win64") return true;
        if (std::wstring(arch) == L"win32") return false;
    }
    wchar_t folder[MAX_PATH] = {};
    return ::GetSystemWow64DirectoryW(folder, MAX_PATH) > 0;
}

// The folder that holds the system's own (native) program images, as this process can reach it: a
// 32-bit program on 64-bit Windows names it "Sysnative" (its "system32" leads to the 32-bit folder).
inline std::wstring NativeSystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (sizeof(void*) == 4 && Windows64()) {
        ::GetWindowsDirectoryW(folder, MAX_PATH);
        return std::wstring(folder) + L"\\Sysnative";
    }
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

// The folder of 32-bit program images: "SysWOW64" on 64-bit Windows, the system folder on 32-bit.
inline std::wstring SystemFolder32() {
    wchar_t folder[MAX_PATH] = {};
    if (Windows64()) {
        ::GetSystemWow64DirectoryW(folder, MAX_PATH);
    } else {
        ::GetSystemDirectoryW(folder, MAX_PATH);
    }
    return folder;
}

}  // namespace vxtest
