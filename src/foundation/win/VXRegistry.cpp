/*
 * Wraps the Win32 registry calls in three types. VXRegistryValue holds a value's type and raw
 * bytes. VXRegistryKey owns or borrows an HKEY together with its view; every typed read goes
 * through ReadValue and every typed write through WriteValue. Each failure goes through Fail,
 * which records the status in the key and also sets it as the thread's last error. VXRegistryRoots
 * maps each root either to the predefined HKEY or to a redirected base plus prefix, joins the
 * paths and then opens through VXRegistryKey::Open or Create, so a key opened below another keeps
 * its view.
 */
#include "foundation/win/VXRegistry.h"

#include <cstring>
#include <string>
#include <utility>

#include "foundation/win/WinText.h"

namespace {

// Key names are at most 255 characters, value names at most 16383.
constexpr DWORD kLongestKeyName = 256;
// Both limits leave room for the terminating zero (255 + 1 and 16383 + 1), because they serve as
// buffer lengths in SubKeyNames and ValueNames.
constexpr DWORD kLongestValueName = 16384;

}  // namespace

// Any other number, kVXViewDefault included, adds no flag, so the open uses the calling process's
// own view.
REGSAM VXRegistryViewFlag(int view) {
    if (view == kVXView64) return KEY_WOW64_64KEY;
    if (view == kVXView32) return KEY_WOW64_32KEY;
    return 0;
}

// ---------------------------------------------------------------------------------------------------

VXString VXRegistryValue::Text() const {
    if (!IsText()) return VXString();
    // The byte count is halved rounding down, so an odd trailing byte is dropped: 7 bytes give 3
    // units.
    std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
    // Stored texts usually end in one zero; some writers leave it out or add more. The text ends at
    // the first zero, as every reader of the value sees it.
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos) units.resize(end);
    return VXString(units);
}

bool VXRegistryValue::operator==(const VXRegistryValue& other) const {
    if (exists != other.exists) return false;
    // Two absent values are equal whatever their type or bytes hold.
    if (!exists) return true;
    // Texts compare up to their first zero, so "ab\0" equals "ab\0\0"; REG_SZ and REG_EXPAND_SZ
    // with the same text still differ by type.
    if (IsText() && other.IsText()) return type == other.type && Text() == other.Text();
    return type == other.type && bytes == other.bytes;
}

VXRegistryValue VXRegistryValue::FromText(std::u16string_view text, DWORD type) {
    VXRegistryValue value;
    value.exists = true;
    value.type = type;
    // One extra unit of zero is the terminator: "ab" becomes 6 bytes, the last two zero.
    value.bytes.resize((text.size() + 1) * sizeof(char16_t), 0);
    if (!text.empty()) std::memcpy(value.bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return value;
}

VXRegistryValue VXRegistryValue::FromDword(uint32_t number) {
    VXRegistryValue value;
    value.exists = true;
    value.type = REG_DWORD;
    value.bytes.resize(sizeof(uint32_t));
    std::memcpy(value.bytes.data(), &number, sizeof(uint32_t));
    return value;
}

// ---------------------------------------------------------------------------------------------------

VXRegistryKey::VXRegistryKey(HKEY handle, bool owned, int view) : handle_(handle), view_(view) {
    // A borrowed handle (from Root) lives only in handle_, so owned_ stays empty and destroying
    // the key does not close it.
    if (owned) owned_.reset(handle);
}

// The source's handle_ becomes null, so a moved-from key tests false.
VXRegistryKey::VXRegistryKey(VXRegistryKey&& other) noexcept
    : owned_(std::move(other.owned_)),
      handle_(std::exchange(other.handle_, nullptr)),
      view_(other.view_),
      created_(other.created_),
      error_(other.error_) {}

VXRegistryKey& VXRegistryKey::operator=(VXRegistryKey&& other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        handle_ = std::exchange(other.handle_, nullptr);
        view_ = other.view_;
        created_ = other.created_;
        error_ = other.error_;
    }
    return *this;
}

// Always returns false, so callers can write "status == ERROR_SUCCESS || Fail(status)". error_ is
// mutable so that const readers can record their failures too.
bool VXRegistryKey::Fail(long status) const {
    error_ = status;
    ::SetLastError(static_cast<DWORD>(status));
    return false;
}

VXRegistryKey VXRegistryKey::Failed(long status) {
    VXRegistryKey key;
    key.Fail(status);
    return key;
}

VXRegistryKey VXRegistryKey::Open(HKEY parent, std::u16string_view path, REGSAM access, int view) {
    if (!parent) return Failed(ERROR_INVALID_HANDLE);
    const VXString subPath(path);
    HKEY opened = nullptr;
    // An empty sub-path makes RegOpenKeyExW open a fresh handle to |parent|; the view flag is
    // OR-ed into the caller's access.
    const LSTATUS status = ::RegOpenKeyExW(parent, subPath.wc_str(), 0, access | VXRegistryViewFlag(view), &opened);
    if (status != ERROR_SUCCESS) return Failed(status);
    return VXRegistryKey(opened, true, view);
}

VXRegistryKey VXRegistryKey::Create(HKEY parent, std::u16string_view path, REGSAM access, int view) {
    if (!parent) return Failed(ERROR_INVALID_HANDLE);
    const VXString subPath(path);
    HKEY opened = nullptr;
    DWORD disposition = 0;
    const LSTATUS status = ::RegCreateKeyExW(parent, subPath.wc_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             access | VXRegistryViewFlag(view), nullptr, &opened, &disposition);
    if (status != ERROR_SUCCESS) return Failed(status);
    VXRegistryKey key(opened, true, view);
    // An existing key reports false here; only REG_CREATED_NEW_KEY counts as created.
    key.created_ = disposition == REG_CREATED_NEW_KEY;
    return key;
}

VXRegistryKey VXRegistryKey::Root(HKEY root, int view) { return VXRegistryKey(root, false, view); }

VXRegistryKey VXRegistryKey::OpenSubKey(std::u16string_view path, REGSAM access) const {
    // On an empty key handle_ is null, so Open fails with ERROR_INVALID_HANDLE; otherwise the
    // child gets this key's view_.
    return Open(handle_, path, access, view_);
}

VXRegistryKey VXRegistryKey::CreateSubKey(std::u16string_view path, REGSAM access) const {
    return Create(handle_, path, access, view_);
}

void VXRegistryKey::Close() {
    // View and last error are kept, so Error() still reports the last failure after closing.
    owned_.reset();
    handle_ = nullptr;
}

bool VXRegistryKey::HasValue(std::u16string_view name) const {
    if (!handle_) return Fail(ERROR_INVALID_HANDLE);
    const VXString valueName(name);
    const LSTATUS status = ::RegQueryValueExW(handle_, valueName.wc_str(), nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS || Fail(status);
}

VXRegistryValue VXRegistryKey::ReadValue(std::u16string_view name) const {
    VXRegistryValue value;
    if (!handle_) {
        Fail(ERROR_INVALID_HANDLE);
        return value;
    }
    const VXString valueName(name);
    // A value may grow between asking its size and reading it: ask again a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(handle_, valueName.wc_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) {
            Fail(status);
            return VXRegistryValue();
        }
        // The limit (4 MiB) is checked before anything is allocated.
        if (size > kLargestValue) {
            Fail(ERROR_FILE_TOO_LARGE);
            return VXRegistryValue();
        }
        value.bytes.resize(size);
        // For a zero-sized value the data pointer is null, so the call only reports the type and
        // size.
        status = ::RegQueryValueExW(handle_, valueName.wc_str(), nullptr, &type, size ? value.bytes.data() : nullptr,
                                    &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) {
            Fail(status);
            return VXRegistryValue();
        }
        // The second query can report fewer bytes than the first, so the buffer is shrunk to what
        // was actually read.
        value.bytes.resize(size);
        value.type = type;
        value.exists = true;
        return value;
    }
    Fail(ERROR_MORE_DATA);
    return VXRegistryValue();
}

bool VXRegistryKey::ReadText(std::u16string_view name, VXString* text) const {
    const VXRegistryValue value = ReadValue(name);
    // Text() of an absent or non-text value is empty, so |text| is empty whenever this returns
    // false.
    if (text) *text = value.Text();
    // A present value of another type sets ERROR_INVALID_DATATYPE; an absent one keeps the status
    // ReadValue recorded.
    if (value.exists && !value.IsText()) return Fail(ERROR_INVALID_DATATYPE);
    return value.IsText();
}

VXString VXRegistryKey::Text(std::u16string_view name) const {
    VXString text;
    ReadText(name, &text);
    return text;
}

bool VXRegistryKey::ReadDword(std::u16string_view name, uint32_t* number) const {
    const VXRegistryValue value = ReadValue(name);
    if (!value.exists) return false;
    // Exactly four bytes of type REG_DWORD are accepted; REG_DWORD_BIG_ENDIAN, REG_QWORD or a
    // short value are refused.
    if (value.type != REG_DWORD || value.bytes.size() != sizeof(uint32_t)) return Fail(ERROR_INVALID_DATATYPE);
    if (number) std::memcpy(number, value.bytes.data(), sizeof(uint32_t));
    return true;
}

bool VXRegistryKey::ReadMultiString(std::u16string_view name, std::vector<VXString>* items) const {
    const VXRegistryValue value = ReadValue(name);
    if (!value.exists) return false;
    if (value.type != REG_MULTI_SZ) return Fail(ERROR_INVALID_DATATYPE);
    std::u16string units(value.bytes.size() / sizeof(char16_t), u'\0');
    if (!units.empty()) std::memcpy(units.data(), value.bytes.data(), units.size() * sizeof(char16_t));
    // A writer may leave out the final zeros: the last string ends at the end of the data either way.
    size_t start = 0;
    // The loop goes one past the end so that a last string without a terminator is still taken:
    // "a\0bc" yields "a" at i = 1 and "bc" at i = 4. Consecutive zeros give i == start and add
    // nothing.
    for (size_t i = 0; i <= units.size(); ++i) {
        if (i < units.size() && units[i] != u'\0') continue;
        if (i > start && items) items->push_back(VXString(std::u16string_view(units).substr(start, i - start)));
        start = i + 1;
    }
    return true;
}

bool VXRegistryKey::WriteValue(std::u16string_view name, const VXRegistryValue& value) {
    if (!handle_) return Fail(ERROR_INVALID_HANDLE);
    // Writes obey the same size limit as reads, which also keeps the DWORD size cast below from
    // overflowing.
    if (!value.exists || value.bytes.size() > kLargestValue) return Fail(ERROR_INVALID_PARAMETER);
    const VXString valueName(name);
    const LSTATUS status = ::RegSetValueExW(handle_, valueName.wc_str(), 0, value.type,
                                            value.bytes.empty() ? nullptr : value.bytes.data(),
                                            static_cast<DWORD>(value.bytes.size()));
    return status == ERROR_SUCCESS || Fail(status);
}

bool VXRegistryKey::WriteText(std::u16string_view name, std::u16string_view text, DWORD type) {
    return WriteValue(name, VXRegistryValue::FromText(text, type));
}

bool VXRegistryKey::WriteDword(std::u16string_view name, uint32_t number) {
    return WriteValue(name, VXRegistryValue::FromDword(number));
}

bool VXRegistryKey::WriteMultiString(std::u16string_view name, const std::vector<std::u16string_view>& items) {
    std::u16string block;
    for (std::u16string_view item : items) {
        // An empty item would put two zeros in a row, and a reader would take that as the end of
        // the list.
        if (item.empty() || item.find(u'\0') != std::u16string_view::npos) return Fail(ERROR_INVALID_PARAMETER);
        block.append(item);
        block.push_back(u'\0');
    }
    // The block ends with a second zero: {"a", "b"} becomes "a\0b\0\0", 10 bytes.
    block.push_back(u'\0');
    VXRegistryValue value;
    value.exists = true;
    value.type = REG_MULTI_SZ;
    value.bytes.resize(block.size() * sizeof(char16_t));
    std::memcpy(value.bytes.data(), block.data(), value.bytes.size());
    return WriteValue(name, value);
}

bool VXRegistryKey::WriteBinary(std::u16string_view name, const void* data, size_t size) {
    VXRegistryValue value;
    value.exists = true;
    value.type = REG_BINARY;
    value.bytes.resize(size);
    // |data| is not touched when |size| is zero, so a null pointer with size 0 writes an empty
    // binary value.
    if (size) std::memcpy(value.bytes.data(), data, size);
    return WriteValue(name, value);
}

bool VXRegistryKey::DeleteValue(std::u16string_view name) {
    if (!handle_) return Fail(ERROR_INVALID_HANDLE);
    const VXString valueName(name);
    const LSTATUS status = ::RegDeleteValueW(handle_, valueName.wc_str());
    // ERROR_FILE_NOT_FOUND counts as success because the value is absent afterwards either way.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || Fail(status);
}

bool VXRegistryKey::DeleteTree(std::u16string_view path) {
    if (!handle_) return Fail(ERROR_INVALID_HANDLE);
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const VXString subPath(path);
    const LSTATUS status = ::RegDeleteTreeW(handle_, subPath.wc_str());
    // An absent key counts as deleted here, unlike in DeleteSubKey.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || Fail(status);
}

bool VXRegistryKey::DeleteSubKey(std::u16string_view name) {
    if (!handle_) return Fail(ERROR_INVALID_HANDLE);
    if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const VXString subName(name);
    // The view flag is passed so that the delete hits the same view the key was opened in. A
    // missing subkey fails.
    const LSTATUS status = ::RegDeleteKeyExW(handle_, subName.wc_str(), VXRegistryViewFlag(view_), 0);
    return status == ERROR_SUCCESS || Fail(status);
}

std::vector<VXString> VXRegistryKey::SubKeyNames() const {
    std::vector<VXString> names;
    if (!handle_) {
        Fail(ERROR_INVALID_HANDLE);
        return names;
    }
    for (DWORD index = 0;; ++index) {
        // The buffer and |length| are reset on each pass, because RegEnumKeyExW overwrites
        // |length| with the length of the name it returned.
        wchar_t name[kLongestKeyName] = {};
        DWORD length = kLongestKeyName;
        const LSTATUS status = ::RegEnumKeyExW(handle_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            Fail(status);
            // A name too long for the buffer skips that index and goes on; any other error stops
            // the listing. error_ keeps the failure even when later names succeed.
            if (status == ERROR_MORE_DATA) continue;
            break;
        }
        names.push_back(VXString(AsU16View(name, length)));
    }
    return names;
}

std::vector<VXString> VXRegistryKey::ValueNames() const {
    std::vector<VXString> names;
    if (!handle_) {
        Fail(ERROR_INVALID_HANDLE);
        return names;
    }
    // One buffer of the longest value-name length is allocated once and reused; only |length| is
    // reset on each pass.
    std::wstring name(kLongestValueName, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = kLongestValueName;
        const LSTATUS status = ::RegEnumValueW(handle_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            Fail(status);
            if (status == ERROR_MORE_DATA) continue;
            break;
        }
        names.push_back(VXString(AsU16View(name.data(), length)));
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------

HKEY VXRegistryRoots::MachineRoot(VXRegistryRoot root) {
    // kClassesRoot, and any number outside the enum, falls through to HKEY_CLASSES_ROOT.
    switch (root) {
        case VXRegistryRoot::kCurrentUser:
            return HKEY_CURRENT_USER;
        case VXRegistryRoot::kLocalMachine:
            return HKEY_LOCAL_MACHINE;
        case VXRegistryRoot::kClassesRoot:
            break;
    }
    return HKEY_CLASSES_ROOT;
}

VXString VXRegistryRoots::Describe(VXRegistryRoot root, std::u16string_view path) {
    VXString text;
    switch (root) {
        case VXRegistryRoot::kCurrentUser:
            text = u"HKEY_CURRENT_USER";
            break;
        case VXRegistryRoot::kLocalMachine:
            text = u"HKEY_LOCAL_MACHINE";
            break;
        case VXRegistryRoot::kClassesRoot:
            text = u"HKEY_CLASSES_ROOT";
            break;
    }
    // Redirection is ignored: kLocalMachine with "Software\\X" gives
    // "HKEY_LOCAL_MACHINE\\Software\\X".
    if (!path.empty()) text.Append(u"\\", path);
    return text;
}

void VXRegistryRoots::Redirect(VXRegistryRoot root, HKEY base, std::u16string_view prefix) {
    Place& place = places_[static_cast<int>(root)];
    place.base = base;
    place.prefix = VXString(prefix);
    // Trailing backslashes are trimmed so that FullPath inserts exactly one: prefix "Scratch\\"
    // and path "Software" give "Scratch\\Software".
    place.prefix.TrimRight(u'\\');
}

bool VXRegistryRoots::IsRedirected(VXRegistryRoot root) const { return places_[static_cast<int>(root)].base != nullptr; }

HKEY VXRegistryRoots::Base(VXRegistryRoot root) const {
    const Place& place = places_[static_cast<int>(root)];
    return place.base ? place.base : MachineRoot(root);
}

VXString VXRegistryRoots::FullPath(VXRegistryRoot root, std::u16string_view path) const {
    VXString full = places_[static_cast<int>(root)].prefix;
    // A separator goes in only when both parts are non-empty; with no prefix the path is used as
    // it is.
    if (!full.IsEmpty() && !path.empty()) full += u'\\';
    full += path;
    return full;
}

VXRegistryKey VXRegistryRoots::Open(VXRegistryRoot root, std::u16string_view path, REGSAM access, int view) const {
    const VXString full = FullPath(root, path);
    // An empty full path on an unredirected root would hand out a second handle to the predefined
    // root, so it is refused. A redirected root with no prefix and an empty path opens its base.
    if (full.IsEmpty() && !IsRedirected(root)) return VXRegistryKey::Failed(ERROR_ACCESS_DENIED);
    return VXRegistryKey::Open(Base(root), full.View(), access, view);
}

VXRegistryKey VXRegistryRoots::Create(VXRegistryRoot root, std::u16string_view path, REGSAM access, int view) const {
    const VXString full = FullPath(root, path);
    if (full.IsEmpty() && !IsRedirected(root)) return VXRegistryKey::Failed(ERROR_ACCESS_DENIED);
    return VXRegistryKey::Create(Base(root), full.View(), access, view);
}

bool VXRegistryRoots::DeleteTree(VXRegistryRoot root, std::u16string_view path, int view) const {
    // The path is split at its last backslash: "A\\B\\C" gives parent "A\\B" and name "C". A
    // trailing backslash leaves the name empty, and the call is refused.
    const size_t slash = path.rfind(u'\\');
    const std::u16string_view parentPath = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const VXString full = FullPath(root, parentPath);
    // With no parent path the base is borrowed as a Root key and not opened again; otherwise the
    // parent is opened with DELETE access, which RegDeleteTreeW needs.
    VXRegistryKey parent = full.IsEmpty() ? VXRegistryKey::Root(Base(root), view)
                                          : VXRegistryKey::Open(Base(root), full.View(),
                                                                KEY_READ | KEY_WRITE | DELETE, view);
    // A missing parent means the target is absent too, which counts as success; any other open
    // failure returns false.
    if (!parent) return parent.Error() == ERROR_FILE_NOT_FOUND;
    return parent.DeleteTree(name);
}

VXRegistryKey VXRegistryRoots::RootKey(VXRegistryRoot root, int view) const {
    if (!IsRedirected(root)) return VXRegistryKey::Root(MachineRoot(root), view);
    // A redirected root's place is created when it is missing; with an empty prefix this opens a
    // new handle to the base itself.
    return VXRegistryKey::Create(Base(root), FullPath(root, {}).View(), KEY_READ | KEY_WRITE, view);
}
