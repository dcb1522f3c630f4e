/*
 * Finds out which processor a file on disk is built for, and wraps the system switch that turns
 * 32-bit file-system redirection off for the calling thread. kernel32's disable and revert
 * functions are looked up once, and a scope object calls revert only if its own disable call
 * succeeded. It also forwards two calls to the location service.
 */
#include "engine/win/ProgramFiles.h"

#include <windows.h>

#include <vector>

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXLocationService.h"

namespace {

using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

struct RedirectionFunctions {
    Wow64DisableFn disable = nullptr;
    Wow64RevertFn revert = nullptr;
};

const RedirectionFunctions& Redirection() {
    // Looked up once, on first use; C++ runs this static initializer only once even when threads
    // race to it.
    static const RedirectionFunctions functions = [] {
        RedirectionFunctions f;
        if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
            f.disable = reinterpret_cast<Wow64DisableFn>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
            f.revert = reinterpret_cast<Wow64RevertFn>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
        }
        // Both functions or neither: a kernel32 offering only one counts as offering none, so a
        // non-null disable always comes with a usable revert.
        if (!f.disable || !f.revert) f = RedirectionFunctions();
        return f;
    }();
    return functions;
}

}  // namespace

bool CRedirectionOff::IsAvailable() { return Redirection().disable != nullptr; }

CRedirectionOff::CRedirectionOff(bool active) {
    if (!active || !Redirection().disable) return;
    // off_ is set only on success, so the destructor reverts only what this object switched off,
    // handing back the state saved in old_.
    off_ = Redirection().disable(&old_) != FALSE;
}

CRedirectionOff::~CRedirectionOff() {
    if (off_) Redirection().revert(old_);
}

CImageKind ReadFileImageKind(const VXString& path) {
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kImageNone;
    std::vector<uint8_t> header(kImageHeaderBytes);
    DWORD got = 0;
    if (!::ReadFile(file.get(), header.data(), static_cast<DWORD>(header.size()), &got, nullptr)) return kImageNone;
    // A file shorter than kImageHeaderBytes leaves fewer bytes, and ReadImageKind answers
    // kImageNone for anything cut short.
    header.resize(got);
    return ReadImageKind(header);
}


VXString LocationInstallPath(VXLocationService& location) { return location.InstallPath(); }

void LocationSetSecondProgramPath(VXLocationService& location, const VXString& folder) {
    location.SetSecondProgramPath(folder);
}
