/*
 * Writes timestamped one-line entries to a text file that is shared across threads and processes,
 * and keeps names for registered threads. Each Line call formats the stamp outside the lock. Under
 * the lock it then adds the thread label, level and source, opens the file for appending, writes
 * and closes it again, so a changed path takes effect on the next line and no handle stays open.
 * The public entry points catch every exception, and RegisterThread and UnregisterThread log their
 * own change.
 */
#include "Log.h"

#include <cstdio>

#include "ModuleText.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {
// Fixed five-character names keep the columns aligned. Any unknown level is written as
// information.
const wchar_t* LevelName(int level) {
    switch (level) {
        case kVXLogWarning: return L"WARN ";
        case kVXLogError: return L"ERROR";
        default: return L"INFO ";
    }
}
}  // namespace

LogService::LogService() : path_(DefaultPath()) { ::InitializeCriticalSection(&lock_); }

LogService::~LogService() { ::DeleteCriticalSection(&lock_); }

std::wstring LogService::DefaultPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    // When the call fails or the path is longer than MAX_PATH, the folder is empty and only the
    // file name remains.
    std::wstring folder = (n > 0 && n <= MAX_PATH) ? std::wstring(temp, n) : std::wstring();
    return vxmod::WithBackslash(folder) + VX_LOG_FILE_NAME;
}

void VXCALL LogService::Write(const wchar_t* source, const wchar_t* message, int level) {
    try {
        Line(std::wstring(vxmod::In(source)), std::wstring(vxmod::In(message)), level);
    } catch (...) {
        // A log line that cannot be written must never take the caller down.
    }
}

void LogService::Line(const std::wstring& source, const std::wstring& message, int level) {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const DWORD thread = ::GetCurrentThreadId();
    wchar_t stamp[64] = {};
    std::swprintf(stamp, 64, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    CriticalSectionLock guard(lock_);
    std::wstring line = stamp;
    auto named = threadNames_.find(thread);
    // Registered threads show their stored label, and all other threads show only their numeric
    // id.
    line += L"[" + (named != threadNames_.end() ? named->second : std::to_wstring(thread)) + L"] ";
    line += LevelName(level);
    line += L" ";
    line += source;
    line += L": ";
    line += message;
    // One line per call: line breaks inside a message would make the log unreadable by line.
    for (wchar_t& c : line) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    line += L"\r\n";
    // FILE_APPEND_DATA puts every write at the end of the file, and the wide sharing lets other
    // writers, readers and deleters keep the file open at the same time.
    ScopedFile file(::CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // GetLastError is read straight after the open, because OPEN_ALWAYS reports
    // ERROR_ALREADY_EXISTS only for a file that was already there.
    if (!file) return;
    std::string bytes;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) bytes = "\xEF\xBB\xBF";  // new file: mark it as UTF-8
    bytes += vxmod::ToUtf8(line);
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool VXCALL LogService::RegisterThread(DWORD threadId, const wchar_t* name) {
    try {
        std::wstring label(vxmod::In(name));
        if (label.empty()) label = std::to_wstring(threadId);
        {
            CriticalSectionLock guard(lock_);
            // The stored label keeps the id after the name, so two threads given the same name
            // stay distinct in the log.
            threadNames_[threadId] = label + L" " + std::to_wstring(threadId);
        }
        // Logged after the inner lock scope has ended; Line takes the lock itself.
        Line(L"ThreadMonitor", L"Registered thread " + label + L" (" + std::to_wstring(threadId) + L")");
        return true;
    } catch (...) {
        return false;
    }
}

bool VXCALL LogService::UnregisterThread(DWORD threadId) {
    try {
        bool known = false;
        {
            CriticalSectionLock guard(lock_);
            known = threadNames_.erase(threadId) > 0;
        }
        if (known) Line(L"ThreadMonitor", L"Unregistered thread " + std::to_wstring(threadId));
        // Returns false for an id that was never registered or has already been removed.
        return known;
    } catch (...) {
        return false;
    }
}

bool VXCALL LogService::GetLogPath(IVXDllString* out) {
    try {
        CriticalSectionLock guard(lock_);
        return vxmod::Out(out, path_);
    } catch (...) {
        return false;
    }
}

bool VXCALL LogService::SetLogPath(const wchar_t* path) {
    try {
        std::wstring target(vxmod::In(path));
        if (target.empty()) target = DefaultPath();
        // The new path is tried before it is adopted, so on failure the old one stays in use. An
        // empty path selects the default file.
        ScopedFile probe(::CreateFileW(target.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe) return false;
        const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
        if (created) {
            DWORD written = 0;
            ::WriteFile(probe.get(), "\xEF\xBB\xBF", 3, &written, nullptr);
        }
        // Only the assignment is locked, so lines written meanwhile still go to the old file.
        CriticalSectionLock guard(lock_);
        path_ = target;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vxtools
