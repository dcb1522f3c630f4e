#include "installer/ProcessHardening.h"

#include <windows.h>

namespace {
// Not in every SDK's headers for the Windows versions this program supports.
constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
}  // namespace

DllSearchRestriction RestrictDllSearchPath() {
    DllSearchRestriction result = kDllSearchUnchanged;
    // An empty text takes the current folder out of the search order (Windows XP SP1 and later).
    if (::SetDllDirectoryW(L"")) result = kDllSearchNoCurrentFolder;
    // kernel32 is always loaded; asking for it by name loads nothing.
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(kernel ? ::GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
    if (setDefault && setDefault(kLoadLibrarySearchSystem32)) result = kDllSearchSystem32Only;
    return result;
}
