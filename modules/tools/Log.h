// The log service: one UTF-8 text file, one line per call, shared by every thread of the process (and
// by other processes that write the same file: lines are appended whole).
#pragma once

#include <map>
#include <string>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService final : public IVXLog {
public:
    LogService();
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    void VXCALL Write(const wchar_t* source, const wchar_t* message, int level) override;
    bool VXCALL RegisterThread(DWORD threadId, const wchar_t* name) override;
    bool VXCALL UnregisterThread(DWORD threadId) override;
    bool VXCALL GetLogPath(IVXDllString* out) override;
    bool VXCALL SetLogPath(const wchar_t* path) override;

    // Convenience for the module's own code.
    void Line(const std::wstring& source, const std::wstring& message, int level = kVXLogInfo);
    // %TEMP%\Sonarel Setup.log
    static std::wstring DefaultPath();

private:
    CRITICAL_SECTION lock_;
    std::wstring path_;
    std::map<DWORD, std::wstring> threadNames_;
};

}  // namespace vxtools
