// Helpers of the foundation's Windows tests: paths beside the test program, scratch folders and
// registry keys named with the process id, and a child process that can never outlive its test.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtest {

inline std::wstring ThisProgramPath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

inline std::wstring BesideThisTest(const wchar_t* name) {
    const std::wstring self = ThisProgramPath();
    return self.substr(0, self.find_last_of(L'\\') + 1) + name;
}

// A name no other test process uses: |stem|, the process id and a counter.
inline std::wstring UniqueName(const wchar_t* stem) {
    static std::atomic<int> counter{0};
    return std::wstring(stem) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

inline void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    ScopedFind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    search.reset();
    ::RemoveDirectoryW(folder.c_str());
}

// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + UniqueName(L"vx-foundation");
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { DeleteTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Full path without a trailing backslash.
    const std::wstring& Path() const { return path_; }
    // Path of |relative| inside the folder.
    std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

    // Creates |relative| as a folder with its parents.
    std::wstring MakeFolder(const std::wstring& relative) const {
        std::wstring full = path_;
        size_t start = 0;
        while (start <= relative.size()) {
            size_t end = relative.find(L'\\', start);
            if (end == std::wstring::npos) end = relative.size();
            if (end > start) {
                full += L"\\" + relative.substr(start, end - start);
                ::CreateDirectoryW(full.c_str(), nullptr);
            }
            start = end + 1;
        }
        return full;
    }
    // Creates the file |relative| (its folder must exist) holding |content|.
    std::wstring MakeFile(const std::wstring& relative, const std::string& content = {}) const {
        const std::wstring full = *this / relative;
        ScopedFile file(::CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        DWORD written = 0;
        if (file && !content.empty()) {
            ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        }
        return full;
    }

private:
    std::wstring path_;
};

// A fresh key under HKEY_CURRENT_USER\Software\VextonTests, deleted with its content at the end.
class ScratchKey {
public:
    ScratchKey() {
        path_ = L"Software\\VextonTests\\" + UniqueName(L"foundation");
        ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.receive(),
                          nullptr);
    }
    ~ScratchKey() {
        key_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY Get() const { return key_.get(); }

    // Writes the text value |name| (empty: the default value) of |subkey|, creating the subkey.
    void SetText(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) const {
        ScopedKey key;
        ::RegCreateKeyExW(key_.get(), subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr);
        ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    void MakeKey(const std::wstring& subkey) const {
        ScopedKey key;
        ::RegCreateKeyExW(key_.get(), subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr);
    }

private:
    std::wstring path_;
    ScopedKey key_;
};

// A child process in a job that ends it when the test lets go of it, so no child outlives its test.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(std::wstring commandLine) {
        job_.reset(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &startup, &process)) {
            return false;
        }
        process_.reset(process.hProcess);
        ScopedHandle thread(process.hThread);
        ::AssignProcessToJobObject(job_.get(), process.hProcess);
        ::ResumeThread(process.hThread);
        return true;
    }
    HANDLE Handle() const { return process_.get(); }

    // The exit code, or -2 when it ran past |timeoutMs| (it is then ended), -1 when it never started.
    int Wait(DWORD timeoutMs = 30000) {
        if (!process_) return -1;
        if (::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process_.get(), 124);
            return -2;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return static_cast<int>(code);
    }

private:
    ScopedHandle job_;
    ScopedHandle process_;
};

// Runs |commandLine| to its end (at most |timeoutMs|): the exit code, -1 not started, -2 timed out.
inline int RunChild(std::wstring commandLine, DWORD timeoutMs = 30000) {
    ChildProcess child;
    if (!child.Start(std::move(commandLine))) return -1;
    return child.Wait(timeoutMs);
}

inline std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

inline std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    return bytes;
}

inline VXString U16(const std::wstring& text) { return VXString(text.c_str()); }

}  // namespace vxtest
