// VXService.exe, the product's background service in its first form: what the installer relies on.
//
//   VXService.exe            runs the service: one instance at a time, until it is told to stop.
//   VXService.exe /Stop      tells the running service to stop and waits (at most 20 seconds) until it
//                            has ended, so its files are free; exit code 0 when none runs any more,
//                            1 when it is still running.
//   VXService.exe /Register  notes the service's program for the product ("Software\Quorvel\Sonarel
//                            22\Service", value "Program") and ends at once.
//   /StopDelay=<ms>          (tests) the running service takes this long to end after the request.
//
// Every start is noted in "%TEMP%\Sonarel Sample Programs.log" with its command line.
#include <windows.h>

#include <cwchar>
#include <string>

#include "../common/ProgramNote.h"
#include "foundation/win/ScopedHandle.h"

namespace {

constexpr wchar_t kInstanceMutex[] = L"Local\\Sonarel 22 Service";
constexpr wchar_t kStopEvent[] = L"Local\\Sonarel 22 Service Stop";
constexpr wchar_t kServiceKey[] = L"Software\\Quorvel\\Sonarel 22\\Service";
constexpr DWORD kStopWaitMs = 20000;


// The position just after the option |name| when |commandLine| holds it (without regard to case),
// else npos.
size_t FindOption(const std::wstring& commandLine, const wchar_t* name) {
    const std::wstring option(name);
    for (size_t at = 0; at + option.size() <= commandLine.size(); ++at) {
        if ((at == 0 || commandLine[at - 1] == L' ') &&
            ::CompareStringOrdinal(commandLine.c_str() + at, static_cast<int>(option.size()), option.c_str(),
                                   static_cast<int>(option.size()), TRUE) == CSTR_EQUAL) {
            return at + option.size();
        }
    }
    return std::wstring::npos;
}

bool ServiceRuns() {
    ScopedHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutex));
    return static_cast<bool>(mutex);
}

int Stop() {
    ScopedHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kStopEvent));
    if (!event) {
        NoteProgramRun(L"VXService /Stop: no service is running");
        return 0;
    }
    ::SetEvent(event.get());
    const DWORD start = ::GetTickCount();
    while (ServiceRuns()) {
        if (::GetTickCount() - start > kStopWaitMs) {
            NoteProgramRun(L"VXService /Stop: the service is still running");
            return 1;
        }
        ::Sleep(50);
    }
    NoteProgramRun(L"VXService /Stop: the service has ended");
    return 0;
}

int Register() {
    const std::wstring self = OwnProgramPath();
    HKEY opened = nullptr;
    if (self.empty() || ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                          &opened, nullptr) != ERROR_SUCCESS) {
        NoteProgramRun(L"VXService /Register: the service key cannot be written");
        return 1;
    }
    ScopedKey key(opened);
    const bool written = ::RegSetValueExW(opened, L"Program", 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()),
                                          static_cast<DWORD>((self.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    NoteProgramRun(written ? L"VXService /Register: registered"
                           : L"VXService /Register: the service key cannot be written");
    return written ? 0 : 1;
}

int Serve(DWORD stopDelayMs) {
    ScopedHandle mutex(::CreateMutexW(nullptr, TRUE, kInstanceMutex));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        NoteProgramRun(L"VXService is running already: the second start ends");
        return 0;
    }
    ScopedHandle stop(::CreateEventW(nullptr, TRUE, FALSE, kStopEvent));
    if (!stop) return 1;
    NoteProgramRun(L"VXService running");
    ::WaitForSingleObject(stop.get(), INFINITE);
    // Finishing the work in hand before the files are let go.
    if (stopDelayMs > 0) ::Sleep(stopDelayMs);
    NoteProgramRun(L"VXService ended");
    ::ReleaseMutex(mutex.get());
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    const std::wstring arguments = commandLine ? commandLine : L"";
    NoteProgramRun(OwnProgramPath() + L" " + arguments);
    if (FindOption(arguments, L"/Stop") != std::wstring::npos &&
        FindOption(arguments, L"/StopDelay") == std::wstring::npos) {
        return Stop();
    }
    if (FindOption(arguments, L"/Register") != std::wstring::npos) return Register();
    DWORD delay = 0;
    const size_t at = FindOption(arguments, L"/StopDelay=");
    if (at != std::wstring::npos) delay = static_cast<DWORD>(std::wcstoul(arguments.c_str() + at, nullptr, 10));
    return Serve(delay);
}
