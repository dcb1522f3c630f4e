#include "foundation/win/VXRegistration.h"

#include <exception>

#include "foundation/VXCommandLine.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"

namespace {

bool RunningUnderWow64() {
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

VXString WindowsFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return VXString();
    VXString folder(path, static_cast<int>(length));
    if (!folder.EndsWith(u"\\")) folder += u'\\';
    return folder;
}

VXString CurrentDirectory() {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return VXString();
    VXString directory;
    wchar_t* buffer = directory.GetBufferW(static_cast<int>(needed));
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer);
    directory.ReleaseBuffer(length < needed ? static_cast<int>(length) : 0);
    return directory;
}

// ------------------------------------------------------------------------------------------------
// Fault guard for calls into a loaded component.
//
// GCC has no structured exception handling on 32-bit Windows, so a fault inside the component is
// caught by a vectored exception handler that, for the guarded thread only and only for hardware
// faults, jumps back to the point saved before the call (__builtin_setjmp / __builtin_longjmp, which
// restore just the frame and stack pointers, as an __except block would). Software exceptions (C++
// throws, debugger notifications, OutputDebugString) pass on untouched.

struct FaultGuard {
    void* jump[5] = {};
    DWORD code = 0;
    void* address = nullptr;
};

thread_local FaultGuard* t_guard = nullptr;

bool IsHardwareFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
            return true;
        default:
            return false;
    }
}

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
    FaultGuard* guard = t_guard;
    if (!guard || !info || !info->ExceptionRecord || !IsHardwareFault(info->ExceptionRecord->ExceptionCode)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    t_guard = nullptr;
    guard->code = info->ExceptionRecord->ExceptionCode;
    guard->address = info->ExceptionRecord->ExceptionAddress;
    __builtin_longjmp(guard->jump, 1);
}

using RegisterServerFn = HRESULT(STDAPICALLTYPE*)();

// C++ exceptions that cross the component's boundary are caught here, a level below the jump target.
__attribute__((noinline)) HRESULT CallCatching(RegisterServerFn call) {
    try {
        return call();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Calls |call| under the fault guard. Returns false (with |fault| filled) when it faulted.
__attribute__((noinline)) bool CallGuarded(RegisterServerFn call, HRESULT* result, FaultGuard* fault) {
    PVOID const volatile handler = ::AddVectoredExceptionHandler(1, &OnFault);
    if (!handler) {
        *result = CallCatching(call);
        return true;
    }
    FaultGuard* const guard = fault;
    volatile bool completed = false;
    if (__builtin_setjmp(guard->jump) == 0) {
        t_guard = guard;
        *result = CallCatching(call);
        t_guard = nullptr;
        completed = true;
    }
    t_guard = nullptr;
    ::RemoveVectoredExceptionHandler(handler);
    return completed;
}

bool IsFullPath(const VXString& path) {
    return (path.Length() >= 3 && path[1] == u':' && path[2] == u'\\') || path.StartsWith(u"\\\\");
}

}  // namespace

VXRegistrarCommand VXBuildRegistrarCommand(const VXString& windowsFolder, const VXString& componentPath,
                                           bool unregister, bool component64, bool wow64) {
    VXRegistrarCommand command;
    if (componentPath.IsEmpty() || componentPath.Find(u'"') >= 0) return command;
    command.program = windowsFolder;
    command.program += component64 && wow64 ? u"Sysnative\\RegSvr32.exe" : u"system32\\RegSvr32.exe";
    command.parameters = VXString::Formatted(u"/s %s%s", unregister ? u"/u " : u"",
                                             VXString(VXQuoteArgument(componentPath.View(), true)));
    command.ok = true;
    return command;
}

bool RegisterWithSystemRegistrar(const VXString& componentPath, bool unregister, bool component64) {
    const VXString windows = WindowsFolder();
    const VXRegistrarCommand command =
        VXBuildRegistrarCommand(windows, componentPath, unregister, component64, RunningUnderWow64());
    if (windows.IsEmpty() || !command.ok) {
        VXLogFormat(u"RegisterWithSystemRegistrar", u"Cannot register '%s'", componentPath);
        return false;
    }
    int exitCode = -1;
    VXRunRequest request;
    request.target = command.program;
    request.parameters = command.parameters;
    request.showWindow = false;
    request.wait = true;
    request.pumpMessages = true;
    request.exitCode = &exitCode;
    const bool ran = RunProgram(request);
    if (!ran || exitCode != 0) {
        VXLogFormat(u"RegisterWithSystemRegistrar", u"%s '%s' failed (exit code %d)",
                    unregister ? u"Unregistering" : u"Registering", componentPath, exitCode);
    }
    return ran && exitCode == 0;
}

bool RegisterWithPackageInstaller(const VXString& installFolder, const VXString& path, bool unregister) {
    VXStringArray arguments;
    arguments.Add(VXString(unregister ? u"/UnRegDLL" : u"/RegDLL"));
    arguments.Add(path);
    return RunPackageInstaller(installFolder, arguments);
}

bool RegisterInProcess(const VXString& path) {
    constexpr char16_t kSource[] = u"RegisterInProcess";
    if (path.IsEmpty()) return false;
    const VXString savedDirectory = CurrentDirectory();
    const int slash = path.ReverseFind(u'\\');
    if (slash > 0) {
        // A drive root keeps its backslash ("C:\"); "C:" alone would mean that drive's current folder.
        const VXString folder = path.Left(slash == 2 && path[1] == u':' ? slash + 1 : slash);
        if (!::SetCurrentDirectoryW(folder.wc_str())) {
            VXLogFormat(kSource, u"Cannot enter the folder '%s' (error %d)", folder,
                        static_cast<int>(::GetLastError()));
        }
    }

    bool registered = false;
    HMODULE module =
        ::LoadLibraryExW(path.wc_str(), nullptr, IsFullPath(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!module) {
        VXLogFormat(kSource, u"Cannot load '%s' (error %d)", path, static_cast<int>(::GetLastError()));
    } else {
        auto call = reinterpret_cast<RegisterServerFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
        if (!call) {
            VXLogFormat(kSource, u"'%s' has no DllRegisterServer", path);
        } else {
            HRESULT result = E_FAIL;
            FaultGuard fault;
            if (!CallGuarded(call, &result, &fault)) {
                VXLogFormat(kSource, u"Fault 0x%08X at %p inside DllRegisterServer of '%s'",
                            static_cast<unsigned>(fault.code), reinterpret_cast<uintptr_t>(fault.address), path);
            } else if (FAILED(result)) {
                VXLogFormat(kSource, u"DllRegisterServer of '%s' failed (0x%08X)", path,
                            static_cast<unsigned>(result));
            } else {
                registered = true;
            }
        }
        // Not guarded: the component's detach code runs under the loader's lock, and leaving it by a jump
        // would leave that lock taken for good.
        ::FreeLibrary(module);
    }
    if (!savedDirectory.IsEmpty()) ::SetCurrentDirectoryW(savedDirectory.wc_str());
    return registered;
}

bool IsRegisterable(const VXString& fileName) {
    return fileName.Find(u".dll") >= 0 || fileName.Find(u".ocx") >= 0 || fileName.Find(u".ax") >= 0;
}

bool HasMachineRegistryRights(HKEY root) {
    constexpr REGSAM kAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    constexpr wchar_t kVendorKey[] = L"Software\\Quorvel";
    constexpr wchar_t kCheckKey[] = L"Rights Check";
    constexpr wchar_t kText[] = L"Rights OK";

    ScopedKey vendor;
    DWORD vendorDisposition = 0;
    if (::RegCreateKeyExW(root, kVendorKey, 0, nullptr, 0, kAccess, nullptr, vendor.receive(),
                          &vendorDisposition) != ERROR_SUCCESS) {
        return false;
    }
    ScopedKey check;
    if (::RegCreateKeyExW(vendor.get(), kCheckKey, 0, nullptr, 0, kAccess, nullptr, check.receive(), nullptr) !=
        ERROR_SUCCESS) {
        if (vendorDisposition == REG_CREATED_NEW_KEY) ::RegDeleteKeyW(root, kVendorKey);
        return false;
    }

    const VXString name = VXString::Formatted(u"Rights Check (%d)", static_cast<int>(::GetTickCount()));
    const bool written = ::RegSetValueExW(check.get(), name.wc_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kText),
                                          sizeof kText) == ERROR_SUCCESS;
    bool readBack = false;
    bool valueDeleted = false;
    if (written) {
        wchar_t buffer[128 + 1] = {};
        DWORD type = 0;
        DWORD size = sizeof buffer - sizeof(wchar_t);
        if (::RegQueryValueExW(check.get(), name.wc_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            buffer[size / sizeof(wchar_t)] = L'\0';
            readBack = VXString(buffer) == VXString(kText);
        }
        // Deleted whether or not it read back right: the check leaves nothing behind that it can remove.
        valueDeleted = ::RegDeleteValueW(check.get(), name.wc_str()) == ERROR_SUCCESS;
    }
    check.reset();
    const bool keyDeleted = ::RegDeleteKeyW(vendor.get(), kCheckKey) == ERROR_SUCCESS;
    vendor.reset();
    // The vendor key stays when it was there before (it holds the product's records); a key the check
    // itself created goes again.
    if (vendorDisposition == REG_CREATED_NEW_KEY) ::RegDeleteKeyW(root, kVendorKey);
    return written && readBack && valueDeleted && keyDeleted;
}
