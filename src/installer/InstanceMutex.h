// InstanceMutex: the machine-wide guard that lets one installer of the product run at a time.
//
// The mutex lives in the global namespace ("Global\Vexton Installer"), so installers started under
// other logons of the same machine see it too. It is created, not taken: holding the handle keeps the
// name alive, and the error recorded right after creation says whether another installer created it
// first. The holder keeps the handle until it is destroyed (at process end).
//
// Thread: any. Failures: recorded in Error(); nothing throws.
#pragma once

#include <windows.h>

#include <string_view>

#include "foundation/win/ScopedHandle.h"

// The name every installer of the product uses.
#define VX_INSTANCE_MUTEX_NAME L"Global\\Vexton Installer"

class InstanceMutex {
public:
    // Creates (or opens) the mutex |name|, not owned, with default security, and records the error of
    // the creating call.
    explicit InstanceMutex(const wchar_t* name = VX_INSTANCE_MUTEX_NAME);

    HANDLE Handle() const { return handle_.get(); }
    // GetLastError right after CreateMutexW: ERROR_ALREADY_EXISTS when another process created it,
    // ERROR_ACCESS_DENIED when it exists and may not be opened (another user's installer).
    DWORD Error() const { return error_; }
    // Another installer holds the name.
    bool AnotherInstallerRuns() const { return error_ == ERROR_ALREADY_EXISTS || error_ == ERROR_ACCESS_DENIED; }

private:
    ScopedHandle handle_;
    DWORD error_ = ERROR_SUCCESS;
};
