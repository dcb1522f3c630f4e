#include "installer/EnvironmentChecks.h"

#include <windows.h>

#include "foundation/win/VXSupportModules.h"
#include "installer/core/InstallerExitCodes.h"

bool CheckEnvironment(int* exitCode) {
    *exitCode = kExitSuccess;
    VXLog(u"CheckEnvironment", u"No environment checks in this build; the install goes on");
    return true;
}

bool EnvironmentCheckSkipRequested() {
    // The high bit of GetAsyncKeyState is the key's state now, not whether it was pressed earlier.
    auto down = [](int key) { return (::GetAsyncKeyState(key) & 0x8000) != 0; };
    return down(VK_CONTROL) && down(VK_SHIFT) && down('F');
}
