// CShellRegistry: the one door through which the shell registration reaches the registry.
//
// Every key is opened through Open() by root (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE), path, access and registry view, below the registry roots it was made with
// (VXRegistryRoots: the machine's own, or a test's scratch places). Tests can also record every
// request, so they can see which view was asked for.
//
// Thread: one thread at a time (the registration runs on the wizard's thread).
// Failures: Open returns an empty key (and records the failure).
#pragma once

#include <windows.h>

#include <string_view>
#include <utility>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXSupportInterfaces.h"
#include "shell/CRegistryEntryTable.h"

// Access of an Open() request.
enum class CShellAccess : int {
    kRead = 0,       // KEY_READ (0x20019)
    kReadWrite = 1,  // KEY_READ | KEY_WRITE (0x2001F)
};

// One recorded Open() request.
struct CShellRegistryRequest {
    CShellRoot root = CShellRoot::kClassesRoot;
    VXString path;             // as asked, below the root
    CShellAccess access = CShellAccess::kRead;
    int view = kVXViewDefault; // VXRegistryView: default, 32 or 64
    bool create = false;
    bool opened = false;
};

class CShellRegistry {
public:
    // Below |roots| (by default the machine's own), nothing recorded.
    explicit CShellRegistry(VXRegistryRoots roots = {}) : roots_(std::move(roots)) {}
    const VXRegistryRoots& Roots() const { return roots_; }
    // Starts (or stops) recording Open() requests.
    void SetRecording(bool on) { recording_ = on; }
    const std::vector<CShellRegistryRequest>& Requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }

    // Opens, or with |create| creates, |path| below |root| with |access| in |view|. An empty path opens
    // the root itself (only with a redirected root; the machine's roots are never handed out).
    VXRegistryKey Open(CShellRoot root, std::u16string_view path, CShellAccess access, bool create,
                       int view = kVXViewDefault);
    // Deletes the key |path| below |root| with everything below it. True when it is gone.
    bool DeleteTree(CShellRoot root, std::u16string_view path, int view = kVXViewDefault);

    // "HKEY_CLASSES_ROOT\" + path, for log lines.
    static VXString Describe(CShellRoot root, std::u16string_view path);
    // The registry root a shell root stands for.
    static VXRegistryRoot RootOf(CShellRoot root);

private:
    VXRegistryRoots roots_;
    bool recording_ = false;
    std::vector<CShellRegistryRequest> requests_;
};
