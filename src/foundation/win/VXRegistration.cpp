#include "foundation/win/VXRegistration.h"

#include <shellapi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <string>

#include "foundation/VXCommandLine.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXRegistry.h"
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
    return VXWithTrailingBackslash(VXString(path, static_cast<int>(length)).View());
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
// GCC has no structured exception handling (__try/__except), so the guard is built by hand, and it
// jumps back to the point saved before the call (__builtin_setjmp / __builtin_longjmp, which restore
// just the frame and stack pointers, as an __except block would).
//
// 32-bit x86: exception handlers form a chain of records on the stack whose head is the thread's
// fs:[0]. The guard puts a record of its own on the chain around the call, so the component's own
// handlers see its exceptions first, and only what it leaves unhandled reaches the guard. Jumping away
// from inside the dispatcher leaves fs:[0] pointing at records on the stack just abandoned (the
// component's and the dispatcher's); the next exception anywhere on the thread would walk them. So the
// head saved before the call is put back after it, whether it returned or was jumped out of.
//
// 64-bit x86: handlers are found through the images' unwind tables, not a chain, and GCC's code has
// none that catch; a vectored handler takes the thread's hardware faults while the guard is armed.
//
// Either way a C++ exception thrown by a component that has a DWARF-unwinding run time of its own (as
// every 32-bit MinGW build has) is no exception to anybody outside it: its unwinder cannot walk this
// program's frames and calls std::terminate, which aborts the process. That is why components are
// registered in a registration host (a copy of this program, below), never in the installer itself.

struct FaultInfo {
    DWORD code = 0;
    void* address = nullptr;
};

#if defined(__i386__)
// Exceptions of error severity (hardware faults, and the exceptions of other C++ run times, which use
// the same severity) that nobody below the guard handled. Breakpoints, single steps, guard pages and
// debug prints pass on.
bool IsErrorException(DWORD code) { return (code >> 30) == 3; }
#else
// A vectored handler sees every exception before the component's own handlers do, also those the
// component throws and catches itself (the exceptions of another C++ run time): only hardware faults.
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
#endif

using RegisterServerFn = HRESULT(STDAPICALLTYPE*)();

enum class CallEnd { kReturned, kFault, kException };

// C++ exceptions that cross the component's boundary and that this program's run time can catch
// (64-bit builds, where unwinding works across modules) are caught here, a level below the jump target.
__attribute__((noinline)) HRESULT CallCatching(RegisterServerFn call, bool* threw) {
    try {
        return call();
    } catch (...) {
        *threw = true;
        return E_UNEXPECTED;
    }
}

#if defined(__i386__)

struct ChainRecord {
    ChainRecord* next;
    void* handler;
};

struct GuardFrame {
    ChainRecord record;  // first: the dispatcher hands the handler this address
    void* jump[5];
    FaultInfo fault;
    bool unwinding;
};

// The head of the thread's chain, fs:[0].
ChainRecord* ReadChainHead() {
    ChainRecord* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void WriteChainHead(ChainRecord* head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

constexpr DWORD kUnwindFlags = 0x2 | 0x4;  // EXCEPTION_UNWINDING, EXCEPTION_EXIT_UNWIND

extern "C" EXCEPTION_DISPOSITION __cdecl OnGuardFrame(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*) {
    if (!record || (record->ExceptionFlags & kUnwindFlags) != 0 || !IsErrorException(record->ExceptionCode)) {
        return ExceptionContinueSearch;
    }
    auto* frame = static_cast<GuardFrame*>(establisher);
    if (!frame->unwinding) {
        frame->unwinding = true;
        frame->fault.code = record->ExceptionCode;
        frame->fault.address = record->ExceptionAddress;
        // As an __except block would: the component's frames between the fault and the guard run their
        // clean-up handlers (their destructors and __finally blocks) before the jump leaves them. An
        // exception raised while they do comes back here and jumps at once.
        ::RtlUnwind(establisher, nullptr, record, nullptr);
    }
    __builtin_longjmp(frame->jump, 1);
}

__attribute__((noinline)) CallEnd CallGuarded(RegisterServerFn call, HRESULT* result, FaultInfo* fault) {
    ChainRecord* const volatile before = ReadChainHead();
    GuardFrame frame{};
    frame.record.next = before;
    frame.record.handler = reinterpret_cast<void*>(&OnGuardFrame);
    volatile CallEnd end = CallEnd::kFault;
    if (__builtin_setjmp(frame.jump) == 0) {
        WriteChainHead(&frame.record);
        bool threw = false;
        *result = CallCatching(call, &threw);
        end = threw ? CallEnd::kException : CallEnd::kReturned;
    }
    // Also after a normal return: a component that left a record of its own on the chain would leave it
    // pointing into the stack just released.
    WriteChainHead(before);
    if (end == CallEnd::kFault) *fault = frame.fault;
    return end;
}

#else

struct VectoredGuard {
    void* jump[5] = {};
    FaultInfo fault;
};

thread_local VectoredGuard* t_guard = nullptr;

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
    VectoredGuard* guard = t_guard;
    if (!guard || !info || !info->ExceptionRecord || !IsHardwareFault(info->ExceptionRecord->ExceptionCode)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    t_guard = nullptr;
    guard->fault.code = info->ExceptionRecord->ExceptionCode;
    guard->fault.address = info->ExceptionRecord->ExceptionAddress;
    __builtin_longjmp(guard->jump, 1);
}

__attribute__((noinline)) CallEnd CallGuarded(RegisterServerFn call, HRESULT* result, FaultInfo* fault) {
    PVOID const volatile handler = ::AddVectoredExceptionHandler(1, &OnFault);
    bool threw = false;
    if (!handler) {
        *result = CallCatching(call, &threw);
        return threw ? CallEnd::kException : CallEnd::kReturned;
    }
    VectoredGuard guard;
    volatile CallEnd end = CallEnd::kFault;
    if (__builtin_setjmp(guard.jump) == 0) {
        t_guard = &guard;
        *result = CallCatching(call, &threw);
        t_guard = nullptr;
        end = threw ? CallEnd::kException : CallEnd::kReturned;
    }
    t_guard = nullptr;
    ::RemoveVectoredExceptionHandler(handler);
    if (end == CallEnd::kFault) *fault = guard.fault;
    return end;
}

#endif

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

namespace {

constexpr char16_t kRegisterSource[] = u"RegisterInProcess";

// How one registration ended; what the registration host reports to the installer.
enum class Outcome : unsigned { kRegistered = 0, kCannotLoad, kNoExport, kFailed, kFault, kException };

struct Answer {
    Outcome outcome = Outcome::kFailed;
    uint32_t code = 0;      // Windows error, HRESULT or exception code
    uintptr_t address = 0;  // where a fault happened
};

// The steps in the calling process: directory, load, call under the guard, unload, directory back.
Answer RegisterHere(const VXString& path) {
    Answer answer;
    const VXString savedDirectory = CurrentDirectory();
    const int slash = path.ReverseFind(u'\\');
    if (slash > 0) {
        // A drive root keeps its backslash ("C:\"); "C:" alone would mean that drive's current folder.
        const VXString folder = path.Left(slash == 2 && path[1] == u':' ? slash + 1 : slash);
        if (!::SetCurrentDirectoryW(folder.wc_str())) {
            VXLogFormat(kRegisterSource, u"Cannot enter the folder '%s' (error %d)", folder,
                        static_cast<int>(::GetLastError()));
        }
    }
    HMODULE module =
        ::LoadLibraryExW(path.wc_str(), nullptr, IsFullPath(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!module) {
        answer = {Outcome::kCannotLoad, static_cast<uint32_t>(::GetLastError()), 0};
    } else {
        auto call = reinterpret_cast<RegisterServerFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
        if (!call) {
            answer = {Outcome::kNoExport, 0, 0};
        } else {
            HRESULT result = E_FAIL;
            FaultInfo fault;
            switch (CallGuarded(call, &result, &fault)) {
                case CallEnd::kFault:
                    answer = {Outcome::kFault, fault.code, reinterpret_cast<uintptr_t>(fault.address)};
                    break;
                case CallEnd::kException:
                    answer = {Outcome::kException, 0, 0};
                    break;
                case CallEnd::kReturned:
                    answer = {FAILED(result) ? Outcome::kFailed : Outcome::kRegistered, static_cast<uint32_t>(result), 0};
                    break;
            }
        }
        // Not guarded: the component's detach code runs under the loader's lock, and leaving it by a jump
        // would leave that lock taken for good.
        ::FreeLibrary(module);
    }
    if (!savedDirectory.IsEmpty()) ::SetCurrentDirectoryW(savedDirectory.wc_str());
    return answer;
}

bool LogAnswer(const VXString& path, const Answer& answer) {
    switch (answer.outcome) {
        case Outcome::kRegistered:
            return true;
        case Outcome::kCannotLoad:
            VXLogFormat(kRegisterSource, u"Cannot load '%s' (error %d)", path, static_cast<int>(answer.code));
            break;
        case Outcome::kNoExport:
            VXLogFormat(kRegisterSource, u"'%s' has no DllRegisterServer", path);
            break;
        case Outcome::kFailed:
            VXLogFormat(kRegisterSource, u"DllRegisterServer of '%s' failed (0x%08X)", path,
                        static_cast<unsigned>(answer.code));
            break;
        case Outcome::kFault:
            VXLogFormat(kRegisterSource, u"Fault 0x%08X at %p inside DllRegisterServer of '%s'",
                        static_cast<unsigned>(answer.code), answer.address, path);
            break;
        case Outcome::kException:
            VXLogFormat(kRegisterSource, u"DllRegisterServer of '%s' ended by an exception it did not catch", path);
            break;
    }
    return false;
}

// ------------------------------------------------------------------------------------------------
// Registration host: this very program, started again as
//     "<program>" /VXRegistrationHost <inherited pipe handle> "<component path>"
// It registers the component in its own process and writes one answer line to the pipe,
// "<outcome> <code> <address>" (decimal), then ends at once. A component that aborts the host, ends
// it or corrupts it beyond the guard takes only the host down; the installer reads no answer and
// counts the registration as failed.

constexpr wchar_t kHostSwitch[] = L"/VXRegistrationHost";

HANDLE g_answerPipe = nullptr;
volatile LONG g_answered = 0;

void SendAnswer(const Answer& answer) {
    if (::InterlockedExchange(&g_answered, 1) != 0) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%u %lu %llu\n", static_cast<unsigned>(answer.outcome),
                                     static_cast<unsigned long>(answer.code),
                                     static_cast<unsigned long long>(answer.address));
    DWORD written = 0;
    ::WriteFile(g_answerPipe, line, static_cast<DWORD>(length), &written, nullptr);
}

// The component's run time aborts the process when a C++ exception leaves it: the abort signal is the
// last notice the host gets.
void OnHostAbort(int) {
    SendAnswer({Outcome::kException, 0, 0});
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

LONG WINAPI OnHostUnhandled(EXCEPTION_POINTERS* info) {
    Answer answer{Outcome::kFault, 0, 0};
    if (info && info->ExceptionRecord) {
        answer.code = info->ExceptionRecord->ExceptionCode;
        answer.address = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    }
    SendAnswer(answer);
    ::TerminateProcess(::GetCurrentProcess(), answer.code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Runs while this program's globals are constructed, before its entry point: when the command line
// asks for the registration host, registers and ends the process.
bool RunRegistrationHostIfAsked() {
    const wchar_t* commandLine = ::GetCommandLineW();
    if (!commandLine || !std::wcsstr(commandLine, kHostSwitch)) return false;
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(commandLine, &count);
    if (!arguments) return false;
    const bool asked = count == 4 && std::wcscmp(arguments[1], kHostSwitch) == 0;
    HANDLE pipe = nullptr;
    VXString path;
    if (asked) {
        pipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(arguments[2], nullptr, 10)));
        path = VXString(arguments[3]);
    }
    ::LocalFree(arguments);
    if (!asked) return false;
    // Only as a host started by a registering program, which hands over the pipe for the answer.
    if (!pipe || ::GetFileType(pipe) != FILE_TYPE_PIPE) ::TerminateProcess(::GetCurrentProcess(), ERROR_INVALID_PARAMETER);
    g_answerPipe = pipe;
    // Nobody watches the host: no fault dialogs, no run-time error boxes (an abort writes to the
    // standard error, which goes nowhere).
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    _set_error_mode(_OUT_TO_STDERR);
    std::signal(SIGABRT, &OnHostAbort);
    ::SetUnhandledExceptionFilter(&OnHostUnhandled);
    const Answer answer = RegisterHere(path);
    SendAnswer(answer);
    ::TerminateProcess(::GetCurrentProcess(), answer.outcome == Outcome::kRegistered ? 0 : 1);
    return true;
}

[[maybe_unused]] const bool kRegistrationHost = RunRegistrationHostIfAsked();

VXString RunningProgram() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return VXString();
        if (length < buffer.size()) return VXString(buffer.c_str(), static_cast<int>(length));
        if (buffer.size() >= 32768) return VXString();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool RegisterInCurrentProcess(const VXString& path) {
    if (path.IsEmpty()) return false;
    return LogAnswer(path, RegisterHere(path));
}

bool RegisterInProcess(const VXString& path) {
    if (path.IsEmpty()) return false;
    const VXString program = RunningProgram();
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    ScopedHandle readEnd;
    ScopedHandle writeEnd;
    {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (program.IsEmpty() || !::CreatePipe(&read, &write, &inheritable, 0)) {
            VXLogFormat(kRegisterSource, u"No registration host for '%s' (error %d)", path,
                        static_cast<int>(::GetLastError()));
            return false;
        }
        readEnd.reset(read);
        writeEnd.reset(write);
    }
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    VXString command(VXQuoteArgument(program.View(), true));
    command += u" ";
    command += VXString(kHostSwitch);
    command += VXString::Formatted(u" %u ", static_cast<unsigned>(reinterpret_cast<uintptr_t>(writeEnd.get())));
    command += VXString(VXQuoteArgument(path.View(), true));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // No standard handles: what a component's run time prints on its way out goes nowhere.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    std::wstring commandLine(command.wc_str());
    if (!::CreateProcessW(program.wc_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        VXLogFormat(kRegisterSource, u"No registration host for '%s' (error %d)", path,
                    static_cast<int>(::GetLastError()));
        return false;
    }
    ScopedHandle processHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // Only the host holds the write end now: the read below ends when the host does.
    writeEnd.reset();

    std::string text;
    char buffer[128];
    DWORD got = 0;
    while (text.size() < 1024 && ::ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    ::WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(processHandle.get(), &exitCode);

    unsigned outcome = 0;
    unsigned long code = 0;
    unsigned long long address = 0;
    if (std::sscanf(text.c_str(), "%u %lu %llu", &outcome, &code, &address) != 3 ||
        outcome > static_cast<unsigned>(Outcome::kException)) {
        VXLogFormat(kRegisterSource, u"The registration host for '%s' ended without an answer (exit code 0x%08X)",
                    path, static_cast<unsigned>(exitCode));
        return false;
    }
    return LogAnswer(path, {static_cast<Outcome>(outcome), static_cast<uint32_t>(code), static_cast<uintptr_t>(address)});
}

bool IsRegisterable(const VXString& fileName) {
    return fileName.Find(u".dll") >= 0 || fileName.Find(u".ocx") >= 0 || fileName.Find(u".ax") >= 0;
}

bool HasMachineRegistryRights(HKEY root) {
    constexpr REGSAM kAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    constexpr char16_t kVendorKey[] = u"Software\\Quorvel";
    constexpr char16_t kCheckKey[] = u"Rights Check";
    constexpr char16_t kText[] = u"Rights OK";

    VXRegistryKey vendor = VXRegistryKey::Create(root, kVendorKey, kAccess);
    if (!vendor) return false;
    const bool vendorCreated = vendor.WasCreated();
    VXRegistryKey check = vendor.CreateSubKey(kCheckKey, kAccess);
    if (!check) {
        vendor.Close();
        if (vendorCreated) VXRegistryKey::Root(root).DeleteSubKey(kVendorKey);
        return false;
    }

    const VXString name = VXString::Formatted(u"Rights Check (%d)", static_cast<int>(::GetTickCount()));
    const bool written = check.WriteText(name.View(), kText);
    bool readBack = false;
    bool valueDeleted = false;
    if (written) {
        VXString text;
        readBack = check.ReadText(name.View(), &text) && text == VXString(kText);
        // Deleted whether or not it read back right: the check leaves nothing behind that it can remove.
        valueDeleted = check.DeleteValue(name.View());
    }
    check.Close();
    const bool keyDeleted = vendor.DeleteSubKey(kCheckKey);
    vendor.Close();
    // The vendor key stays when it was there before (it holds the product's records); a key the check
    // itself created goes again.
    if (vendorCreated) VXRegistryKey::Root(root).DeleteSubKey(kVendorKey);
    return written && readBack && valueDeleted && keyDeleted;
}
