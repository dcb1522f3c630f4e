// Files and folders for Windows tests: the test program's own folder and scratch folders named with the
// process id, removed again when the test ends.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

inline std::wstring TestProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

// Full path of |name| beside the test program (fixtures are built there).
inline std::wstring BesideTestProgram(const wchar_t* name) { return TestProgramFolder() + name; }

inline std::wstring ReadUtf8File(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// A folder below %TEMP% named "<stem> <pid>", created on construction, deleted with its content at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& stem) {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + stem + L" " + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        Remove();
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { Remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // With a trailing backslash.
    const std::wstring& Path() const { return path_; }

private:
    void Remove() {
        std::wstring from = path_.substr(0, path_.size() - 1);
        from.push_back(L'\0');  // the shell wants a double-terminated list
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&operation);
    }

    std::wstring path_;
};
