// What every end-to-end test program needs from the machine it inspects: its environment, the setup
// folder tools/run-e2e prepared, and files read whatever the installer still holds open.
#pragma once

#include <windows.h>

#include <string>

#include "foundation/win/ScopedHandle.h"

namespace e2e {

inline std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH + 1] = {};
    const DWORD n = ::GetEnvironmentVariableW(name, value, MAX_PATH + 1);
    return (n > 0 && n <= MAX_PATH) ? std::wstring(value) : std::wstring();
}

// The Windows path of this test's copy of the sample setup, with a trailing backslash.
inline std::wstring SetupFolder() { return Environment(L"VX_E2E_SETUP_FOLDER"); }

// The file's bytes; empty when it cannot be opened. Shares everything, so a file the installer or a
// program it started still has open can be read.
inline std::string ReadFile(const std::wstring& path) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string content;
    if (!file) return content;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    return content;
}

inline bool FileExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Runs |commandLine| and waits at most |limitMs|; a program still running then is ended and the
// result is -1.
inline int RunAndWait(const std::wstring& commandLine, int limitMs = 120000) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -2;
    }
    ::ScopedHandle processHandle(process.hProcess);
    ::ScopedHandle threadHandle(process.hThread);
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(limitMs)) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}

}  // namespace e2e
