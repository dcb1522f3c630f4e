// CShellRegistry: the one door through which the shell registration reaches the registry, and the
// value helpers it writes with.
//
// Every key is opened through Open() by root (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE), path, access and registry view. By default the roots are the machine's own;
// tests redirect each root to a scratch key (a base key plus a path prefix) and can record every
// request, so they can see which view was asked for. The writes themselves are real registry writes
// in every case; only the place changes. A scratch root below HKEY_LOCAL_MACHINE\Software keeps the
// registry's own view separation: a 64-bit-view write and a 32-bit-view write land in different keys,
// as they would in the machine's own roots.
//
// Thread: one thread at a time (the registration runs on the wizard's thread).
// Failures: Open returns an empty key (and records the failure); value helpers return false.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"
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
    // The machine's own roots, nothing recorded.
    CShellRegistry();

    // Sends |root| to |prefix| below |base| (e.g. HKEY_LOCAL_MACHINE, "Software\VXTests\shell-12\HKCR").
    // The prefix key is created on first use.
    void Redirect(CShellRoot root, HKEY base, std::u16string_view prefix);
    // Starts (or stops) recording Open() requests.
    void SetRecording(bool on) { recording_ = on; }
    const std::vector<CShellRegistryRequest>& Requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }

    // Opens, or with |create| creates, |path| below |root| with |access| in |view|. An empty path opens
    // the root itself (only with a redirected root; the machine's roots are never handed out).
    ScopedKey Open(CShellRoot root, std::u16string_view path, CShellAccess access, bool create,
                   int view = kVXViewDefault);
    // Deletes the key |path| below |root| with everything below it. True when it is gone.
    bool DeleteTree(CShellRoot root, std::u16string_view path, int view = kVXViewDefault);

    // "HKEY_CLASSES_ROOT\" + path, for log lines.
    static VXString Describe(CShellRoot root, std::u16string_view path);
    // KEY_WOW64_32KEY / KEY_WOW64_64KEY for a VXRegistryView; 0 for the default view.
    static REGSAM ViewFlag(int view);

private:
    struct Place {
        HKEY base = nullptr;
        VXString prefix;  // empty: the base itself
    };
    VXString FullPath(CShellRoot root, std::u16string_view path) const;

    Place places_[kShellRootCount];
    bool recording_ = false;
    std::vector<CShellRegistryRequest> requests_;
};

// A registry value as it is stored: type and bytes.
struct CRegistryValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;

    bool IsText() const { return exists && (type == REG_SZ || type == REG_EXPAND_SZ); }
    // The text of a REG_SZ or REG_EXPAND_SZ value (without terminating zeros); empty otherwise.
    VXString Text() const;
    bool operator==(const CRegistryValue& other) const;

    static CRegistryValue FromText(std::u16string_view text);  // REG_SZ with its terminating zero
    static CRegistryValue FromDword(uint32_t value);
};

// Reads value |name| (empty: the default value) of |key|; exists is false when it is absent or
// cannot be read.
CRegistryValue ReadRegistryValue(HKEY key, std::u16string_view name);
// Writes |value| (type and bytes unchanged). On failure the registry's error is the thread's last error.
bool WriteRegistryValue(HKEY key, std::u16string_view name, const CRegistryValue& value);
// True when the value is gone afterwards (deleting an absent value succeeds); on failure the
// registry's error is the thread's last error.
bool DeleteRegistryValue(HKEY key, std::u16string_view name);
// The text of a REG_SZ or REG_EXPAND_SZ value; false (and |text| empty) for another type or none.
bool ReadRegistryText(HKEY key, std::u16string_view name, VXString* text);
