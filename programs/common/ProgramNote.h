// What the small product programs share: their own path, and the note of each start they append to
// "%TEMP%\Sonarel Sample Programs.log" so that a test or a person can see what the installer started.
//
// Thread: any. Failures: none reported; a note that cannot be written is left out.
#pragma once

#include <windows.h>

#include <string>

#include "foundation/win/ScopedHandle.h"

// The full path of the running program; empty when it does not fit MAX_PATH.
inline std::wstring OwnProgramPath() {
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    return (n > 0 && n <= MAX_PATH) ? std::wstring(self, n) : std::wstring();
}

// Appends |text| as one UTF-8 line to the programs' shared log in the user's temporary folder.
inline void NoteProgramRun(const std::wstring& text) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD tempLength = ::GetTempPathW(MAX_PATH + 1, temp);
    if (tempLength == 0 || tempLength > MAX_PATH) return;
    const std::wstring logPath = std::wstring(temp) + L"Sonarel Sample Programs.log";
    ScopedFile log(::CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) return;
    const std::wstring line = text + L"\r\n";
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                            nullptr, nullptr);
    if (bytes <= 0) return;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(log.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}
