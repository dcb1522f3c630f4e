/*
 * Reports which Windows is running and whether it is 64-bit. The version comes from ntdll's
 * RtlGetVersion, with GetVersionExW as the fall-back. Its raw numbers and the bounded service-pack
 * text go to VXClassifyWindowsVersion. VXGetWindowsVersion and VXIsWow64Process keep their answer
 * in a function-local static, so each query runs once per process.
 */
#include "foundation/win/VXSystemInfo.h"

#include <windows.h>

#include <iterator>

#include "foundation/win/VXDynamicLibrary.h"
#include "foundation/win/VXSystemFunctions.h"
#include "foundation/win/WinText.h"

namespace {

// RtlGetVersion fills the same structure as GetVersionExW and returns an NTSTATUS (0 on success).
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

bool KernelVersion(OSVERSIONINFOEXW& info) {
    VXDynamicLibrary ntdll;
    // A missing ntdll or a missing RtlGetVersion export returns false, so the caller moves on to
    // the documented query.
    if (!ntdll.LoadFromSystemFolder(L"ntdll.dll")) return false;
    auto rtlGetVersion = ntdll.Find<RtlGetVersionFn>("RtlGetVersion");
    if (!rtlGetVersion) return false;
    info = OSVERSIONINFOEXW{};
    info.dwOSVersionInfoSize = sizeof info;
    return rtlGetVersion(&info) == 0;
}

bool DocumentedVersion(OSVERSIONINFOEXW& info) {
    info = OSVERSIONINFOEXW{};
    // The size field names the extended structure, so GetVersionExW fills the extra fields even
    // though the pointer is passed as the base type.
    info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    return ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != FALSE;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

// Stops at the first null but never past |capacity|, so a service-pack field without a terminator
// gives capacity characters instead of a read past the array.
size_t TextLength(const wchar_t* text, size_t capacity) {
    size_t length = 0;
    while (length < capacity && text[length] != L'\0') ++length;
    return length;
}

}  // namespace

VXWindowsVersion VXQueryWindowsVersion() {
    OSVERSIONINFOEXW info{};
    // When both queries fail, the default record is returned.
    if (!KernelVersion(info) && !DocumentedVersion(info)) return VXWindowsVersion();
    const std::u16string_view servicePack =
        AsU16View(info.szCSDVersion, TextLength(info.szCSDVersion, std::size(info.szCSDVersion)));
    return VXClassifyWindowsVersion(static_cast<VXWindowsPlatform>(info.dwPlatformId), info.dwMajorVersion,
                                    info.dwMinorVersion, servicePack);
}

const VXWindowsVersion& VXGetWindowsVersion() {
    static const VXWindowsVersion version = VXQueryWindowsVersion();
    return version;
}

bool VXIsWow64Process() {
    static const bool wow64 = [] {
        auto isWow64Process = VXKernel32Functions::Get().IsWow64Process;
        BOOL result = FALSE;
        // Short-circuits: a null entry or a failed call gives false, and |result| is only
        // consulted after the call succeeded.
        return isWow64Process && isWow64Process(::GetCurrentProcess(), &result) && result;
    }();
    return wow64;
}

bool VXIsWindows64Bit() {
#if defined(_WIN64)
    return true;
#else
    return VXIsWow64Process();
#endif
}
