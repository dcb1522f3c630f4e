// The tools module's smaller services: text search, folders, dates (HTTP dates included), named locks
// and the location hooks.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;

class TextService final : public IVXTextService {
public:
    int VXCALL Find(const wchar_t* text, const wchar_t* pattern, int start, int flags) override;
    int VXCALL Compare(const wchar_t* a, const wchar_t* b, int flags) override;
};

class FileSystemService final : public IVXFileSystem {
public:
    bool VXCALL FolderExists(const wchar_t* path) override;
    bool VXCALL CreateFolderTree(const wchar_t* path) override;
    bool VXCALL IsUsablePath(const wchar_t* path) override;
};

// RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime
// ("Sun Nov  6 08:49:37 1994"). Fields are range-checked (day against the month, leap years included);
// a two-digit year more than 50 years ahead belongs to the previous century.
bool ParseHttpDate(std::wstring_view text, SYSTEMTIME* utc);

class DateService final : public IVXDateService {
public:
    bool VXCALL GetCurrentDate(IVXDllString* out) override;
    bool VXCALL ParseHttpDate(const wchar_t* text, SYSTEMTIME* utc) override;
    bool VXCALL GetDayName(int day, IVXDllString* out) override;
    bool VXCALL GetMonthName(int month, IVXDllString* out) override;
};

// Named locks are named mutexes in the global namespace, so they exclude every process of the machine
// that uses the same name (the running product included). A thread may take a lock it already holds.
class LockService final : public IVXLocks {
public:
    explicit LockService(LogService& log);
    ~LockService();
    LockService(const LockService&) = delete;
    LockService& operator=(const LockService&) = delete;

    bool VXCALL Take(const wchar_t* name, int timeoutMs) override;
    bool VXCALL Give(const wchar_t* name) override;

private:
    struct Hold {
        HANDLE mutex = nullptr;
        int count = 0;
    };
    LogService& log_;
    CRITICAL_SECTION lock_;
    std::map<std::pair<DWORD, std::wstring>, Hold> holds_;
};

class LocationService final : public IVXLocation {
public:
    explicit LocationService(LogService& log) : log_(log) {}
    bool VXCALL GetProductDataFolder(IVXDllString* out) override;
    void VXCALL OnInstallPathChanged(const wchar_t* path) override;

private:
    LogService& log_;
};

}  // namespace vxtools
