// Links for Windows tests that check nothing is deleted through them: folder links (a junction, else a
// symbolic link, else under Wine a Unix symbolic link, which Wine reports as a reparse point) and file
// links (a symbolic link, else a Unix one, which Wine shows as a plain file), plus a snapshot of a
// folder's files to compare before and after.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vxlinks {

inline bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool Present(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using UnixNameFn = char*(CDECL*)(const wchar_t*);

// Wine's export that maps a Windows path to its Unix path; null when not running under Wine.
inline UnixNameFn WineUnixName() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// The Unix path of |path| (its folder must exist), or empty.
inline std::string UnixPath(std::wstring path) {
    UnixNameFn unixName = WineUnixName();
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    const size_t slash = path.find_last_of(L'\\');
    if (!unixName || slash == std::wstring::npos) return {};
    char* folder = unixName(path.substr(0, slash).c_str());
    if (!folder) return {};
    const std::wstring name = path.substr(slash + 1);
    std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    std::string result = std::string(folder) + "/" + utf8;
    ::HeapFree(::GetProcessHeap(), 0, folder);
    return result;
}

// Runs a Unix program (Wine starts ELF programs itself, detached: callers poll for the effect).
inline bool StartUnix(const wchar_t* program, const std::string& arguments) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, arguments.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, arguments.c_str(), -1, wide.data(), n);
    std::wstring commandLine = std::wstring(program) + L" " + wide;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (process.hProcess) {
        ::WaitForSingleObject(process.hProcess, 10000);
        ::CloseHandle(process.hProcess);
    }
    if (process.hThread) ::CloseHandle(process.hThread);
    return true;
}

template <class Condition>
bool WaitFor(Condition done) {
    for (int i = 0; i < 1000 && !done(); ++i) ::Sleep(10);
    return done();
}

inline bool UnixLink(const std::wstring& link, const std::wstring& target) {
    const std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    if (!StartUnix(L"Z:\\bin\\ln", "-s \"" + unixTarget + "\" \"" + unixLink + "\"")) return false;
    return WaitFor([&] { return Present(link); });
}

inline bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    struct MountPoint {
        DWORD tag;
        WORD dataLength, reserved, substituteOffset, substituteLength, printOffset, printLength;
        wchar_t names[1024];
    } data{};
    std::wstring substitute = L"\\??\\" + target;
    while (substitute.size() > 4 && substitute.back() == L'\\') substitute.pop_back();
    bool ok = false;
    if (handle != INVALID_HANDLE_VALUE && substitute.size() < 1000) {
        data.tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(data.names, substitute.c_str(), substitute.size() * 2);
        data.substituteLength = static_cast<WORD>(substitute.size() * 2);
        data.printOffset = static_cast<WORD>(data.substituteLength + 2);
        data.dataLength = static_cast<WORD>(8 + data.substituteLength + 2 + 2);
        DWORD returned = 0;
        ok = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8u + data.dataLength, nullptr, 0, &returned,
                               nullptr) != FALSE;
    }
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (ok && IsReparsePoint(link)) return true;
    ::RemoveDirectoryW(link.c_str());
    return false;
}

// |link| (which must not exist) becomes a link to the folder |target|. False when the system can
// make none.
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (MakeJunction(link, target)) return true;
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged) &&
        IsReparsePoint(link)) {
        return true;
    }
    return UnixLink(link, target) && IsReparsePoint(link);
}

// |link| (which must not exist) becomes a link to the file |target|.
inline bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
    constexpr DWORD kAllowUnprivileged = 0x2;
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), kAllowUnprivileged) && IsReparsePoint(link)) return true;
    return UnixLink(link, target);  // Wine answers TRUE above and makes nothing
}

// Removes |path| and everything below it without following links: "rm -rf" under Wine (Windows calls
// there delete through a link to a file), else plain Windows calls that remove links as links.
inline void RemoveTree(const std::wstring& path) {
    std::wstring folder = path;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (!Present(folder)) return;
    if (WineUnixName()) {
        const std::string unixPath = UnixPath(folder);
        if (!unixPath.empty() && StartUnix(L"Z:\\bin\\rm", "-rf \"" + unixPath + "\"")) {
            WaitFor([&] { return !Present(folder); });
        }
        return;
    }
    if (IsReparsePoint(folder)) {
        ::RemoveDirectoryW(folder.c_str());
        ::DeleteFileW(folder.c_str());
        return;
    }
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = folder + L"\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(child);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ::RemoveDirectoryW(child.c_str());
            } else {
                ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(child.c_str());
            }
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

// Every file and folder below |folder| (links not entered) as "relative path=content" or
// "relative path\", sorted.
inline std::vector<std::string> Snapshot(const std::wstring& folder, const std::string& prefix = "") {
    std::vector<std::string> out;
    std::wstring base = folder;
    while (!base.empty() && base.back() == L'\\') base.pop_back();
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((base + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
        utf8.resize(std::strlen(utf8.c_str()));
        const std::string relative = prefix + utf8;
        const std::wstring child = base + L"\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            out.push_back(relative + "\\");
            for (auto& item : Snapshot(child, relative + "\\")) out.push_back(item);
        } else {
            std::string content;
            HANDLE file = ::CreateFileW(child.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                char buffer[4096];
                DWORD got = 0;
                while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
                ::CloseHandle(file);
            }
            out.push_back(relative + "=" + content);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vxlinks
