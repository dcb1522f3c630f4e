// VXRegistry: the one door to the Windows registry for the installer's own code.
//
//   VXRegistryValue   a value as it is stored: type and bytes (copied, compared, written back unchanged,
//                     which is what the backups of the shell registration need)
//   VXRegistryKey     a move-only open key in an explicit view, with typed reads and writes,
//                     enumeration and deletion
//   VXRegistryRoots   the roots the installer writes below (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
//                     HKEY_LOCAL_MACHINE): the machine's own, or redirected by a test to a scratch key
//
// Views: the installer is a 32-bit program and runs on 64-bit Windows, where HKEY_LOCAL_MACHINE\Software
// and a few other keys have a 32-bit and a 64-bit view. Every open names its view (VXRegistryView,
// kVXViewDefault being the calling process's own); a key opened below another keeps the parent's view.
//
// Failures: an open that fails gives an empty key; a read of a value that is absent or of another type,
// and a write or delete that fails, return false. The registry's own error code (what the registry
// function returned) is kept in the key (Error()) and also becomes the thread's last error, so a
// caller logs it as it would GetLastError().
// Thread: a key is used by one thread at a time; the roots may be shared by threads that only read them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportInterfaces.h"

// KEY_WOW64_32KEY / KEY_WOW64_64KEY for a VXRegistryView; 0 for the default view.
REGSAM VXRegistryViewFlag(int view);

// A registry value as it is stored: type and bytes.
struct VXRegistryValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;

    bool IsText() const { return exists && (type == REG_SZ || type == REG_EXPAND_SZ); }
    // The text of a REG_SZ or REG_EXPAND_SZ value, up to its first zero; empty otherwise.
    VXString Text() const;
    bool operator==(const VXRegistryValue& other) const;

    static VXRegistryValue FromText(std::u16string_view text, DWORD type = REG_SZ);  // with its terminating zero
    static VXRegistryValue FromDword(uint32_t value);
};

class VXRegistryKey {
public:
    // Values larger than this are not read: every value the installer reads is far smaller, and a
    // damaged or hostile value must not make it allocate without bound.
    static constexpr size_t kLargestValue = 4u << 20;

    VXRegistryKey() = default;
    VXRegistryKey(VXRegistryKey&& other) noexcept;
    VXRegistryKey& operator=(VXRegistryKey&& other) noexcept;
    VXRegistryKey(const VXRegistryKey&) = delete;
    VXRegistryKey& operator=(const VXRegistryKey&) = delete;
    ~VXRegistryKey() = default;

    // Opens |path| below |parent| with |access| (KEY_READ, KEY_SET_VALUE...) in |view|. An empty path
    // opens a second handle to |parent| itself.
    static VXRegistryKey Open(HKEY parent, std::u16string_view path, REGSAM access, int view = kVXViewDefault);
    // Opens |path|, creating every missing level (non-volatile). WasCreated() tells whether the last
    // level was new.
    static VXRegistryKey Create(HKEY parent, std::u16string_view path, REGSAM access, int view = kVXViewDefault);
    // A root handle as a key: a predefined root (HKEY_LOCAL_MACHINE...) or a key its caller owns. Held,
    // never closed: the key must not outlive the handle.
    static VXRegistryKey Root(HKEY root, int view = kVXViewDefault);
    // An empty key that carries |status| as its error (for callers that refuse before opening).
    static VXRegistryKey Failed(long status);

    // Keys below this one, in this key's view.
    VXRegistryKey OpenSubKey(std::u16string_view path, REGSAM access) const;
    VXRegistryKey CreateSubKey(std::u16string_view path, REGSAM access) const;

    explicit operator bool() const { return handle_ != nullptr; }
    HKEY get() const { return handle_; }
    int View() const { return view_; }
    // The registry's code of the last failure of this key (ERROR_SUCCESS when none; for an empty key
    // the reason the open failed).
    long Error() const { return error_; }
    bool WasCreated() const { return created_; }
    void Close();

    // Reads. An absent value, one of another type or one larger than kLargestValue reads as false.
    bool HasValue(std::u16string_view name) const;
    VXRegistryValue ReadValue(std::u16string_view name) const;
    // REG_SZ or REG_EXPAND_SZ (not expanded); |text| empty when false.
    bool ReadText(std::u16string_view name, VXString* text) const;
    // The text, or empty when ReadText fails.
    VXString Text(std::u16string_view name) const;
    bool ReadDword(std::u16string_view name, uint32_t* value) const;
    // The strings of a REG_MULTI_SZ value in order, appended to |items| (empty strings are left out: the
    // type cannot hold them). False (nothing appended) when absent or of another type.
    bool ReadMultiString(std::u16string_view name, std::vector<VXString>* items) const;

    // Writes. An empty name is the key's default value.
    bool WriteValue(std::u16string_view name, const VXRegistryValue& value);
    bool WriteText(std::u16string_view name, std::u16string_view text, DWORD type = REG_SZ);
    bool WriteDword(std::u16string_view name, uint32_t value);
    // REG_MULTI_SZ of |items| (each must be free of zeros; an empty item would end the list early and
    // is refused with ERROR_INVALID_PARAMETER).
    bool WriteMultiString(std::u16string_view name, const std::vector<std::u16string_view>& items);
    bool WriteBinary(std::u16string_view name, const void* data, size_t size);

    // True when the value is gone afterwards (deleting an absent value succeeds).
    bool DeleteValue(std::u16string_view name);
    // Deletes the key |path| below this one with everything below it; true when it is gone afterwards
    // (an absent key counts). An empty path is refused: a key never deletes itself through this.
    bool DeleteTree(std::u16string_view path);
    // Deletes the subkey |name| when it has no subkeys of its own, in this key's view. True only when
    // this call deleted it.
    bool DeleteSubKey(std::u16string_view name);

    // Names of the subkeys and of the values, listed at the time of the call (change the key after
    // listing, not while). A name that cannot be read is skipped.
    std::vector<VXString> SubKeyNames() const;
    std::vector<VXString> ValueNames() const;

private:
    VXRegistryKey(HKEY handle, bool owned, int view);
    bool Fail(long status) const;

    ScopedKey owned_;
    HKEY handle_ = nullptr;
    int view_ = kVXViewDefault;
    bool created_ = false;
    mutable long error_ = ERROR_SUCCESS;
};

// The registry roots the installer writes below.
enum class VXRegistryRoot : int { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2 };
inline constexpr int kVXRegistryRootCount = 3;

// Where each root is. The product uses the machine's own roots (the default); a test redirects a root
// to a scratch place: a base key (not owned; it must stay open while the roots are used) and an
// optional path below it. The writes are real registry writes in every case; only the place changes.
// A scratch place below HKEY_LOCAL_MACHINE\Software keeps the registry's view separation, so a test
// sees in which view a write landed.
class VXRegistryRoots {
public:
    VXRegistryRoots() = default;

    void Redirect(VXRegistryRoot root, HKEY base, std::u16string_view prefix = {});
    bool IsRedirected(VXRegistryRoot root) const;

    // Opens (or creates) |path| below |root|. An empty path opens the root's place itself, which only a
    // redirected root hands out: the machine's roots are refused (ERROR_ACCESS_DENIED), so nothing
    // writes into a predefined root by mistake.
    VXRegistryKey Open(VXRegistryRoot root, std::u16string_view path, REGSAM access, int view = kVXViewDefault) const;
    VXRegistryKey Create(VXRegistryRoot root, std::u16string_view path, REGSAM access, int view = kVXViewDefault) const;
    // Deletes |path| below |root| with everything below it; true when it is gone (absent counts).
    // An empty path is refused.
    bool DeleteTree(VXRegistryRoot root, std::u16string_view path, int view = kVXViewDefault) const;
    // The root's place as a key, for services that take a root handle of their own: the predefined
    // root itself when not redirected, otherwise the scratch place, opened (created when missing) for
    // reading and writing.
    VXRegistryKey RootKey(VXRegistryRoot root, int view = kVXViewDefault) const;

    // "HKEY_LOCAL_MACHINE\" + path, for log lines (the root's own name, also when redirected).
    static VXString Describe(VXRegistryRoot root, std::u16string_view path);
    static HKEY MachineRoot(VXRegistryRoot root);

private:
    struct Place {
        HKEY base = nullptr;  // null: the machine's own root
        VXString prefix;      // empty: the base itself
    };
    HKEY Base(VXRegistryRoot root) const;
    VXString FullPath(VXRegistryRoot root, std::u16string_view path) const;

    Place places_[kVXRegistryRootCount];
};
