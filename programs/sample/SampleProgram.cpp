// A stand-in product program of the sample setup (the main program and the launcher). It does no work:
// it notes that it ran, with its command line, in "%TEMP%\Sonarel Sample Programs.log", so that a
// test or a person trying the sample can see that the installer started it, and exits with code 0.
#include <windows.h>

#include <string>

#include "foundation/win/ScopedHandle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    wchar_t temp[MAX_PATH + 1] = {};
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD tempLength = ::GetTempPathW(MAX_PATH + 1, temp);
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (tempLength == 0 || tempLength > MAX_PATH) return 0;
    const std::wstring logPath = std::wstring(temp) + L"Sonarel Sample Programs.log";
    ScopedFile log(::CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) return 0;
    const std::wstring line = std::wstring(self) + L" " + (commandLine ? commandLine : L"") + L"\r\n";
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                            nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr,
                              nullptr);
    }
    DWORD written = 0;
    ::WriteFile(log.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    return 0;
}
