/*
 * Asks Windows for a restart in three steps: enable the shutdown privilege on the process token,
 * call the exit function given to the constructor, then put back the privilege state it changed.
 * Each failing step is logged, and a failure to enable the privilege does not stop the restart
 * request.
 */
#include "foundation/win/CSystemShutdown.h"

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportModules.h"

bool CSystemShutdown::Shutdown() {
    constexpr char16_t kSource[] = u"CSystemShutdown::Shutdown";
    VXLogFormat(kSource, u"mode: %s", VXTranslate(u"Restart"));

    ScopedHandle token;
    // Receives the privilege's state from before the change, so the final AdjustTokenPrivileges
    // can restore exactly that state.
    TOKEN_PRIVILEGES previous{};
    DWORD previousSize = 0;
    bool adjusted = false;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.receive())) {
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &wanted.Privileges[0].Luid) &&
            ::AdjustTokenPrivileges(token.get(), FALSE, &wanted, sizeof previous, &previous, &previousSize)) {
            // Success with ERROR_NOT_ALL_ASSIGNED means the account does not hold the privilege at all.
            if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
                VXLog(kSource, u"The account does not hold the shutdown privilege");
            }
            // Set even when the privilege was not assigned, so the restore step still runs with
            // the state saved in previous.
            adjusted = true;
        } else {
            VXLogFormat(kSource, u"Cannot enable the shutdown privilege (error %d)", static_cast<int>(::GetLastError()));
        }
    } else {
        VXLogFormat(kSource, u"Cannot open the process token (error %d)", static_cast<int>(::GetLastError()));
    }

    // Called whether or not the privilege was enabled; without it the request is expected to be
    // refused, which is logged below.
    const BOOL accepted = exitWindows_(EWX_REBOOT | EWX_FORCEIFHUNG, SHTDN_REASON_MAJOR_APPLICATION |
                                                                      SHTDN_REASON_MINOR_INSTALLATION |
                                                                      SHTDN_REASON_FLAG_PLANNED);
    if (!accepted) VXLogFormat(kSource, u"Restart refused (error %d)", static_cast<int>(::GetLastError()));

    // Only the privilege this call enabled is put back; privileges the process enabled for itself stay.
    if (adjusted) ::AdjustTokenPrivileges(token.get(), FALSE, &previous, 0, nullptr, nullptr);
    // Converts the BOOL result, where any nonzero value means the request was accepted.
    return accepted != FALSE;
}
