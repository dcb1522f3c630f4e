// Scratch folders and small file helpers for the file-system tests. Every scratch folder lives under
// the temporary folder with the process id and a counter in its name, so parallel test programs never
// share one, and it is deleted (read-only files included) when the test ends.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/VXStringPrint.h"
#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLongPath.h"

namespace vxtest {

inline std::string Utf8(const VXString& s) { return s.ToUtf8(); }

inline void WriteBytes(const VXString& path, const std::string& bytes) {
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << "cannot create " << Utf8(path) << " error " << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(bytes.empty() ||
                ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
}

// The whole content, or "<missing>" when the file cannot be opened.
inline std::string ReadBytes(const VXString& path) {
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return "<missing>";
    std::string data;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
    return data;
}

inline bool Exists(const VXString& path) {
    return ::GetFileAttributesW(VXLongPath(path).wc_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void MakeFolder(const VXString& path) {
    ASSERT_TRUE(::CreateDirectoryW(VXLongPath(path).wc_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        << Utf8(path);
}

inline void SetReadOnly(const VXString& path) {
    DWORD attributes = ::GetFileAttributesW(VXLongPath(path).wc_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(::SetFileAttributesW(VXLongPath(path).wc_str(), attributes | FILE_ATTRIBUTE_READONLY));
}

// Names in a folder (files and folders, no "." or ".."), sorted.
inline std::vector<std::string> Listing(const VXString& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    VXString pattern = VXLongPath(folder + u"\\*");
    ScopedFind search(::FindFirstFileW(pattern.wc_str(), &entry));
    if (!search) return names;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(VXString(entry.cFileName).ToUtf8());
    } while (::FindNextFileW(search.get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

inline void RemoveFolderLink(const VXString& link);
inline void RemoveWithUnixTools(const VXString& path);
using UnixNameFn = char*(CDECL*)(const wchar_t*);
inline UnixNameFn WineUnixName();

// Deletes a tree by plain Windows calls (independent of the code under test); links are removed, not
// followed.
inline void RemoveTree(const VXString& folder) {
    VXString raw = VXLongPath(folder);
    DWORD attributes = ::GetFileAttributesW(raw.wc_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveFolderLink(folder);
        return;
    }
    WIN32_FIND_DATAW entry;
    {
        ScopedFind search(::FindFirstFileW(VXLongPath(folder + u"\\*").wc_str(), &entry));
        if (search) {
            do {
                std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..") continue;
                VXString child = folder + u"\\" + VXString(entry.cFileName);
                VXString childRaw = VXLongPath(child);
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    RemoveTree(child);
                } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveFolderLink(child);
                } else {
                    ::SetFileAttributesW(childRaw.wc_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileW(childRaw.wc_str());
                }
            } while (::FindNextFileW(search.get(), &entry));
        }
    }
    ::SetFileAttributesW(raw.wc_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(raw.wc_str());
}

// A fresh folder "<temp>\vxfs <pid> <n>" for one test; removed at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> counter{0};
        wchar_t temp[MAX_PATH + 1];
        DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = VXString(temp, static_cast<int>(n)) +
                // Wine hands out the same small process ids run after run: the start time keeps names apart.
                VXString::Formatted(u"vxfs %d %d %d", static_cast<unsigned long>(::GetCurrentProcessId()),
                                    static_cast<unsigned long long>(::GetTickCount64() % 1000000), ++counter);
        RemoveTree(path_);
        ::CreateDirectoryW(path_.wc_str(), nullptr);
    }
    ~ScratchFolder() {
        RemoveTree(path_);
        // Under Wine a Unix link left inside keeps the folder alive; the Unix tools remove it.
        if (::GetFileAttributesW(path_.wc_str()) != INVALID_FILE_ATTRIBUTES && WineUnixName()) {
            RemoveWithUnixTools(path_);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Without a trailing backslash.
    const VXString& Path() const { return path_; }
    VXString operator/(std::u16string_view name) const { return path_ + u"\\" + VXString(name); }

private:
    VXString path_;
};

// A path below |base| longer than MAX_PATH, made of several 60-character folder names.
inline VXString DeepPath(const VXString& base, int levels = 5) {
    VXString path = base;
    for (int i = 0; i < levels; ++i) {
        path += u"\\";
        path += VXString(std::u16string(60, static_cast<char16_t>(u'a' + i)));
    }
    return path;
}

// ---- links -----------------------------------------------------------------------------------------

enum class LinkKind { kNone, kJunction, kSymbolicLink, kUnixSymlink };

inline const char* LinkKindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::kJunction:
            return "junction";
        case LinkKind::kSymbolicLink:
            return "symbolic link";
        case LinkKind::kUnixSymlink:
            return "Unix symbolic link seen by Wine as a reparse point";
        default:
            return "none";
    }
}

inline bool IsReparsePoint(const VXString& path) {
    DWORD attributes = ::GetFileAttributesW(VXLongPath(path).wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool MakeJunction(const VXString& link, const VXString& target) {
    if (!::CreateDirectoryW(link.wc_str(), nullptr)) return false;
    ScopedFile handle(::CreateFileW(link.wc_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Mount-point reparse data: tag, lengths, then the substitute name "\??\C:\..." and an empty print name.
    struct MountPoint {
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD substituteOffset;
        WORD substituteLength;
        WORD printOffset;
        WORD printLength;
        wchar_t names[1024];
    } data{};
    VXString substitute = u"\\??\\" + target;
    bool ok = false;
    if (handle && substitute.Length() < 1000) {
        data.tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(data.names, substitute.wc_str(), static_cast<size_t>(substitute.Length()) * 2);
        data.substituteLength = static_cast<WORD>(substitute.Length() * 2);
        data.printOffset = static_cast<WORD>(data.substituteLength + 2);
        data.printLength = 0;
        data.dataLength = static_cast<WORD>(8 + data.substituteLength + 2 + 2);
        DWORD returned = 0;
        ok = ::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, &data, 8u + data.dataLength, nullptr, 0,
                               &returned, nullptr) != FALSE;
    }
    handle.reset();
    if (ok && IsReparsePoint(link)) return true;
    ::RemoveDirectoryW(link.wc_str());
    return false;
}

// Wine's own export that maps a Windows path to its Unix path; null when not running under Wine.
inline UnixNameFn WineUnixName() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// The Unix path of |path| (whose folder must exist), or empty.
inline std::string UnixPath(const VXString& path) {
    UnixNameFn unixName = WineUnixName();
    if (!unixName) return {};
    int slash = path.ReverseFind(u'\\');
    char* folder = unixName(VXString(path.Left(slash)).wc_str());
    if (!folder) return {};
    std::string result = std::string(folder) + "/" + VXString(path.Mid(slash + 1)).ToUtf8();
    ::HeapFree(::GetProcessHeap(), 0, folder);
    return result;
}

// Starts a Unix program from Wine (Wine runs ELF programs itself). Wine starts such a program
// detached, without a process handle to wait on, so callers poll for the effect they want.
inline bool StartUnix(const wchar_t* program, const std::string& arguments) {
    VXString commandText = VXString::FromUtf8(arguments);
    std::wstring commandLine = std::wstring(program) + L" " + commandText.wc_str();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return false;
    }
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    if (process.hProcess) ::WaitForSingleObject(process.hProcess, 10000);
    return true;
}

// Polls |done| every 10 ms for up to 10 s.
template <class Condition>
bool WaitFor(Condition done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        ::Sleep(10);
    }
    return done();
}

// Under Wine: a Unix symbolic link made by the Unix "ln", which Wine reports as a reparse point.
inline bool MakeUnixSymlink(const VXString& link, const VXString& target) {
    std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    if (!StartUnix(L"Z:\\bin\\ln", "-s \"" + unixTarget + "\" \"" + unixLink + "\"")) return false;
    return WaitFor([&] { return IsReparsePoint(link); });
}

// Under Wine: removes |path| with the Unix "rm -rf", which never follows links.
inline void RemoveWithUnixTools(const VXString& path) {
    std::string unixPath = UnixPath(path);
    if (unixPath.empty() || !StartUnix(L"Z:\\bin\\rm", "-rf \"" + unixPath + "\"")) return;
    WaitFor([&] { return ::GetFileAttributesW(VXLongPath(path).wc_str()) == INVALID_FILE_ATTRIBUTES; });
}

// Removes a folder link of any kind (Wine cannot remove a Unix link through Windows calls).
inline void RemoveFolderLink(const VXString& link) {
    if (::RemoveDirectoryW(link.wc_str()) && !IsReparsePoint(link)) return;
    if (WineUnixName()) RemoveWithUnixTools(link);
}

// Makes |link| a folder link to |target| by the first means the system offers.
inline LinkKind MakeFolderLink(const VXString& link, const VXString& target) {
    if (MakeJunction(link, target)) return LinkKind::kJunction;
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (::CreateSymbolicLinkW(link.wc_str(), target.wc_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged) &&
        IsReparsePoint(link)) {
        return LinkKind::kSymbolicLink;
    }
    if (MakeUnixSymlink(link, target)) return LinkKind::kUnixSymlink;
    return LinkKind::kNone;
}

// Makes |link| a link to the file |target|: a symbolic link where Windows makes one, else (Wine) a
// Unix symbolic link, which Wine shows as a plain file. False when neither could be made.
inline bool MakeFileLink(const VXString& link, const VXString& target) {
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (::CreateSymbolicLinkW(link.wc_str(), target.wc_str(), kAllowUnprivileged) && IsReparsePoint(link)) return true;
    // Wine answers TRUE and makes nothing.
    std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    if (!StartUnix(L"Z:\\bin\\ln", "-s \"" + unixTarget + "\" \"" + unixLink + "\"")) return false;
    return WaitFor([&] { return Exists(link); });
}

// Every file below |folder| (links not followed) as "relative path=content", sorted: a snapshot to
// compare before and after.
inline std::vector<std::string> TreeSnapshot(const VXString& folder, const std::string& prefix = "") {
    std::vector<std::string> out;
    WIN32_FIND_DATAW entry;
    ScopedFind search(::FindFirstFileW(VXLongPath(folder + u"\\*").wc_str(), &entry));
    if (!search) return out;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string relative = prefix + VXString(entry.cFileName).ToUtf8();
        VXString child = folder + u"\\" + VXString(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            out.push_back(relative + "\\");
            for (auto& item : TreeSnapshot(child, relative + "\\")) out.push_back(item);
        } else {
            out.push_back(relative + "=" + ReadBytes(child));
        }
    } while (::FindNextFileW(search.get(), &entry));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vxtest
