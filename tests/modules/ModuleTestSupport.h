// Helpers for the support-module tests: text out-parameters, scratch folders and registry keys named
// with the process id, and a driver that finds a modal dialog of this process, reads it and answers it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IVXDllString.h"
#include "support/DialogWindows.h"

namespace vxtest {

// IVXDllString over a std::wstring, so assertions read plainly.
class DllText final : public IVXDllString {
public:
    const char16_t* VXDLLCALL GetChars() const override { return reinterpret_cast<const char16_t*>(text.c_str()); }
    bool VXDLLCALL Set(const char16_t* chars, int count) override {
        if (!chars) {
            text.clear();
        } else if (count < 0) {
            text.assign(reinterpret_cast<const wchar_t*>(chars));
        } else {
            text.assign(reinterpret_cast<const wchar_t*>(chars), static_cast<size_t>(count));
        }
        return true;
    }
    void VXDLLCALL Empty() override { text.clear(); }
    char16_t* VXDLLCALL GetBuffer(int minLength, bool keepContent) override {
        if (!keepContent) text.clear();
        if (static_cast<int>(text.size()) < minLength) text.resize(static_cast<size_t>(minLength));
        return reinterpret_cast<char16_t*>(text.data());
    }
    int VXDLLCALL ReleaseBuffer(int newLength) override {
        text.resize(newLength < 0 ? wcslen(text.c_str()) : static_cast<size_t>(newLength));
        return static_cast<int>(text.size());
    }

    std::wstring text;
};

inline std::wstring Pid() { return std::to_wstring(::GetCurrentProcessId()); }

inline std::wstring BinFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

inline void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry = {};
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path + L"\\");
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// %TEMP%\vx-<name>-<pid>\ , emptied at both ends of its life.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& name) {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = std::wstring(temp) + L"vx-" + name + L"-" + Pid() + L"\\";
        DeleteTree(path_);
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { DeleteTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

// HKEY_CURRENT_USER\Software\VXTests\<name>-<pid>, deleted at both ends of its life.
class ScratchKey {
public:
    explicit ScratchKey(const std::wstring& name) : path_(L"Software\\VXTests\\" + name + L"-" + Pid()) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ~ScratchKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(file);
    return ok;
}

inline std::string ReadBytes(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

inline bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// Watches for a visible top-level "#32770" dialog of this process, records it, then answers it: with
// the button whose text is |answer|, or with Escape when |answer| is empty. On a deadline the process
// ends with a message, so a dialog nobody answers can never hang the test run.
class DialogDriver {
public:
    explicit DialogDriver(std::wstring answer, int deadlineMs = 20000)
        : answer_(std::move(answer)), deadlineMs_(deadlineMs), thread_([this] { Run(); }) {}
    ~DialogDriver() { Join(); }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Waits for the driver to finish (after the dialog was answered).
    const SeenDialog& Seen() {
        Join();
        return seen_;
    }
    // Stops watching (for calls that must not show anything).
    void Stop() { stop_ = true; }

private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    void Run() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs_);
        HWND dialog = nullptr;
        while (!stop_) {
            dialog = FindOwnDialog();
            if (dialog) break;
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "DialogDriver: no dialog appeared; ending the test process\n");
                std::fflush(stderr);
                ::TerminateProcess(::GetCurrentProcess(), 3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!dialog) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the dialog finish its layout
        PressButton(dialog, ReadDialog(dialog, answer_, &seen_));
        // Make sure it goes away; if the answer was not accepted (e.g. Escape without a cancel button),
        // close it the hard way so the test can report instead of hanging.
        for (int i = 0; i < 100 && ::IsWindow(dialog); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::IsWindow(dialog)) {
            seen_.found = false;
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }

    std::wstring answer_;
    int deadlineMs_;
    std::atomic<bool> stop_{false};
    SeenDialog seen_;
    std::thread thread_;
};

}  // namespace vxtest
