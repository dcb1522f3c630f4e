/*
 * Parses HTTP dates and provides small text, file-system, date, named-lock and location services
 * behind the VXCALL interfaces. ParseHttpDate tells the RFC 1123, RFC 850 and asctime formats
 * apart by the comma and the number of tokens, then checks each date against the calendar in
 * Finish. Most service methods turn exceptions into false or -1. LockService maps a name to a
 * system-wide named mutex and counts repeated takes per thread, so Take and Give must be paired on
 * the same thread.
 */
#include "Services.h"

#include <climits>
#include <vector>

#include "Archive.h"
#include "Log.h"
#include "ModuleText.h"
#include "foundation/win/CriticalSectionLock.h"

namespace vxtools {

namespace {
constexpr const wchar_t* kDays[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
constexpr const wchar_t* kLongDays[7] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
constexpr const wchar_t* kMonths[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                        L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

// The match ignores case; longForm picks full names such as "Monday" instead of "Mon".
bool IsDayName(std::wstring_view token, bool longForm) {
    for (int i = 0; i < 7; ++i) {
        if (vxmod::EqualsNoCase(token, longForm ? kLongDays[i] : kDays[i])) return true;
    }
    return false;
}

// Returns 1 to 12, or 0 when the token is no English month abbreviation.
int MonthNumber(std::wstring_view token) {
    for (int i = 0; i < 12; ++i) {
        if (vxmod::EqualsNoCase(token, kMonths[i])) return i + 1;
    }
    return 0;
}

// Digits only, |minDigits| to |maxDigits| of them; -1 otherwise.
int Number(std::wstring_view token, size_t minDigits, size_t maxDigits) {
    // Rejecting tokens longer than maxDigits keeps the value far from int overflow.
    if (token.size() < minDigits || token.size() > maxDigits) return -1;
    int value = 0;
    for (wchar_t c : token) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// Only the exact form hh:mm:ss is accepted, with second 60 allowed.
bool ParseTime(std::wstring_view token, SYSTEMTIME* t) {
    if (token.size() != 8 || token[2] != L':' || token[5] != L':') return false;
    const int h = Number(token.substr(0, 2), 2, 2), m = Number(token.substr(3, 2), 2, 2), s = Number(token.substr(6, 2), 2, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return false;
    t->wHour = static_cast<WORD>(h);
    t->wMinute = static_cast<WORD>(m);
    t->wSecond = static_cast<WORD>(s == 60 ? 59 : s);  // a leap second: the last representable second
    return true;
}

// Only spaces separate tokens, and runs of them give no empty tokens; "Sun  Nov 6" gives three
// tokens.
std::vector<std::wstring_view> Tokens(std::wstring_view text) {
    std::vector<std::wstring_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == L' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != L' ') ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

bool IsZone(std::wstring_view token) { return token == L"GMT" || token == L"UTC"; }

// Fills the date, checks it against the calendar and computes the weekday.
bool Finish(int year, int month, int day, SYSTEMTIME* t) {
    // 1601 to 30827 is the span a FILETIME round trip can represent.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    t->wYear = static_cast<WORD>(year);
    t->wMonth = static_cast<WORD>(month);
    t->wDay = static_cast<WORD>(day);
    t->wMilliseconds = 0;
    t->wDayOfWeek = 0;
    FILETIME file = {};
    SYSTEMTIME check = {};
    // The round trip through FILETIME rejects impossible dates and fills in wDayOfWeek.
    if (!::SystemTimeToFileTime(t, &file) || !::FileTimeToSystemTime(&file, &check)) return false;
    if (check.wDay != t->wDay || check.wMonth != t->wMonth) return false;  // 31 Nov, 29 Feb 2023
    *t = check;
    return true;
}

int CurrentYear() {
    SYSTEMTIME now = {};
    ::GetSystemTime(&now);
    return now.wYear;
}

}  // namespace

// A comma means RFC 1123 or RFC 850; without one, the text must be asctime. The weekday name is
// checked for form only and never against the date.
bool ParseHttpDate(std::wstring_view text, SYSTEMTIME* utc) {
    if (!utc) return false;
    const std::wstring trimmed = vxmod::Trim(text);
    const std::wstring_view s(trimmed);
    SYSTEMTIME t = {};
    const size_t comma = s.find(L',');
    if (comma != std::wstring_view::npos) {
        const std::wstring_view dayName = s.substr(0, comma);
        const std::vector<std::wstring_view> rest = Tokens(s.substr(comma + 1));
        // RFC 850 uses the full day name and leaves three tokens after the comma.
        if (rest.size() == 3 && IsDayName(dayName, true)) {
            // RFC 850: dd-Mon-yy hh:mm:ss GMT
            const std::wstring_view date = rest[0];
            const size_t d1 = date.find(L'-'), d2 = date.rfind(L'-');
            if (d1 == std::wstring_view::npos || d1 == d2) return false;
            const int day = Number(date.substr(0, d1), 1, 2);
            const int month = MonthNumber(date.substr(d1 + 1, d2 - d1 - 1));
            const std::wstring_view yearText = date.substr(d2 + 1);
            int year = Number(yearText, 2, 4);
            // Two- and four-digit years are accepted; three digits are not.
            if (yearText.size() == 3 || year < 0 || !IsZone(rest[2]) || !ParseTime(rest[1], &t)) return false;
            if (yearText.size() == 2) {
                // A two-digit year is put at most 50 years ahead: in 2024, "99" gives 2099, which
                // is above 2074, so it becomes 1999.
                year += 2000;
                if (year > CurrentYear() + 50) year -= 100;
            }
            if (!Finish(year, month, day, &t)) return false;
            *utc = t;
            return true;
        }
        // RFC 1123: dd Mon yyyy hh:mm:ss GMT
        if (rest.size() != 5 || !IsDayName(dayName, false) || !IsZone(rest[4])) return false;
        const int day = Number(rest[0], 1, 2);
        const int month = MonthNumber(rest[1]);
        const int year = Number(rest[2], 4, 4);
        if (!ParseTime(rest[3], &t) || !Finish(year, month, day, &t)) return false;
        *utc = t;
        return true;
    }
    // asctime: Wkd Mon d hh:mm:ss yyyy
    const std::vector<std::wstring_view> parts = Tokens(s);
    // asctime has the day before the time and the year last; a single-digit day is accepted.
    if (parts.size() != 5 || !IsDayName(parts[0], false)) return false;
    const int month = MonthNumber(parts[1]);
    const int day = Number(parts[2], 1, 2);
    const int year = Number(parts[4], 4, 4);
    if (!ParseTime(parts[3], &t) || !Finish(year, month, day, &t)) return false;
    *utc = t;
    return true;
}

// Bit 1 of flags makes the search ignore case. A negative start counts as 0, and a start past the
// end gives -1. Texts longer than INT_MAX give -1, because the position could not be returned.
int VXCALL TextService::Find(const wchar_t* text, const wchar_t* pattern, int start, int flags) {
    try {
        const std::wstring_view h = vxmod::In(text);
        const std::wstring_view n = vxmod::In(pattern);
        const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
        if (from > h.size() || h.size() > static_cast<size_t>(INT_MAX)) return -1;
        const size_t at = (flags & 1) ? vxmod::FindNoCase(h, n, from) : h.find(n, from);
        return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
    } catch (...) {
        return -1;
    }
}

int VXCALL TextService::Compare(const wchar_t* a, const wchar_t* b, int flags) {
    const int result = ::CompareStringW(LOCALE_USER_DEFAULT, (flags & 1) ? NORM_IGNORECASE : 0, a ? a : L"", -1,
                                        b ? b : L"", -1);
    // CompareStringW returns 1, 2 or 3, which become -1, 0 or 1; its failure value 0 also becomes
    // 0.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

bool VXCALL FileSystemService::FolderExists(const wchar_t* path) {
    try {
        std::wstring folder(vxmod::In(path));
        // "C:\" must keep its backslash; any other folder is asked for without it.
        while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        if (folder.empty()) return false;
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    } catch (...) {
        return false;
    }
}

bool VXCALL FileSystemService::CreateFolderTree(const wchar_t* path) {
    try {
        return vxtools::CreateFolderTree(std::wstring(vxmod::In(path)));
    } catch (...) {
        return false;
    }
}

bool VXCALL FileSystemService::IsUsablePath(const wchar_t* path) {
    const std::wstring_view p = vxmod::In(path);
    // 32767 is the longest path Windows accepts; control characters make a path unusable.
    if (p.empty() || p.size() >= 32767) return false;
    for (wchar_t c : p) {
        if (c < 32) return false;
    }
    return true;
}

bool VXCALL DateService::GetCurrentDate(IVXDllString* out) {
    wchar_t text[128] = {};
    const int n = ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text, 128);
    if (n <= 0) return false;
    // n counts the terminating null, which is left out.
    return vxmod::Out(out, std::wstring_view(text, static_cast<size_t>(n - 1)));
}

bool VXCALL DateService::ParseHttpDate(const wchar_t* text, SYSTEMTIME* utc) {
    try {
        return vxtools::ParseHttpDate(vxmod::In(text), utc);
    } catch (...) {
        return false;
    }
}

bool VXCALL DateService::GetDayName(int day, IVXDllString* out) {
    if (day < 0 || day > 6) return false;
    return vxmod::Out(out, kDays[day]);
}

bool VXCALL DateService::GetMonthName(int month, IVXDllString* out) {
    if (month < 1 || month > 12) return false;
    return vxmod::Out(out, kMonths[month - 1]);
}

LockService::LockService(LogService& log) : log_(log) { ::InitializeCriticalSection(&lock_); }

LockService::~LockService() {
    // Only the owning thread could release; closing the handles leaves the mutexes abandoned, which the
    // next taker is told about.
    for (auto& hold : holds_) ::CloseHandle(hold.second.mutex);
    ::DeleteCriticalSection(&lock_);
}

bool VXCALL LockService::Take(const wchar_t* name, int timeoutMs) {
    try {
        const std::wstring lockName(vxmod::In(name));
        if (lockName.empty()) return false;
        // The key combines the thread and the case-folded name, so each thread counts its own
        // takes and the same name in other case is the same lock.
        const auto key = std::make_pair(::GetCurrentThreadId(), vxmod::FoldCopy(lockName));
        {
            CriticalSectionLock guard(lock_);
            auto held = holds_.find(key);
            if (held != holds_.end()) {
                ++held->second.count;
                return true;
            }
        }
        // Backslashes end the namespace part of a kernel object name.
        std::wstring objectName = L"Global\\" + lockName;
        for (size_t i = 7; i < objectName.size(); ++i) {
            if (objectName[i] == L'\\') objectName[i] = L'_';
        }
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, objectName.c_str());
        // When CreateMutexW fails, opening the existing mutex with fewer rights may still succeed.
        if (!mutex) mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, objectName.c_str());
        if (!mutex) {
            log_.Line(L"NamedLock", L"Cannot open the lock " + lockName + L" (error " + std::to_wstring(::GetLastError()) + L")",
                      kVXLogError);
            return false;
        }
        // A negative timeout waits without limit.
        const DWORD wait = ::WaitForSingleObject(mutex, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            ::CloseHandle(mutex);
            return false;
        }
        if (wait == WAIT_ABANDONED) {
            log_.Line(L"NamedLock", L"The lock " + lockName + L" was left by a process that ended; taken over", kVXLogWarning);
        }
        // Only the taking thread can reach this key, so no other take of it can have been added
        // meanwhile.
        CriticalSectionLock guard(lock_);
        Hold& hold = holds_[key];
        hold.mutex = mutex;
        hold.count = 1;
        return true;
    } catch (...) {
        return false;
    }
}

bool VXCALL LockService::Give(const wchar_t* name) {
    try {
        const auto key = std::make_pair(::GetCurrentThreadId(), vxmod::FoldCopy(vxmod::In(name)));
        CriticalSectionLock guard(lock_);
        auto held = holds_.find(key);
        if (held == holds_.end()) return false;
        // The mutex is released and closed only when the last take is given back.
        if (--held->second.count > 0) return true;
        ::ReleaseMutex(held->second.mutex);
        ::CloseHandle(held->second.mutex);
        holds_.erase(held);
        return true;
    } catch (...) {
        return false;
    }
}

bool VXCALL LocationService::GetProductDataFolder(IVXDllString* out) {
    // This module keeps no data folder of its own: callers use the product's application-data folder.
    if (out) out->Empty();
    // The output is emptied and false returned on every call.
    return false;
}

void VXCALL LocationService::OnInstallPathChanged(const wchar_t* path) {
    log_.Write(L"Location", (std::wstring(L"Install path: ") + std::wstring(vxmod::In(path))).c_str(), kVXLogInfo);
}

}  // namespace vxtools
