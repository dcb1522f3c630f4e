#include "shell/win/CShellRegistry.h"

#include <cstring>
#include <string>

#include "foundation/win/WinText.h"

namespace {

HKEY MachineRoot(CShellRoot root) {
    switch (root) {
        case CShellRoot::kCurrentUser:
            return HKEY_CURRENT_USER;
        case CShellRoot::kLocalMachine:
            return HKEY_LOCAL_MACHINE;
        case CShellRoot::kClassesRoot:
            break;
    }
    return HKEY_CLASSES_ROOT;
}

int Index(CShellRoot root) { return static_cast<int>(root); }

// Values larger than this are not ours to copy: a registry value of the shell keys is a short text.
constexpr DWORD kLargestValue = 1u << 20;

}  // namespace

CShellRegistry::CShellRegistry() {
    for (CShellRoot root : {CShellRoot::kClassesRoot, CShellRoot::kCurrentUser, CShellRoot::kLocalMachine}) {
        places_[Index(root)].base = MachineRoot(root);
    }
}

void CShellRegistry::Redirect(CShellRoot root, HKEY base, std::u16string_view prefix) {
    Place& place = places_[Index(root)];
    place.base = base;
    place.prefix = VXString(prefix);
    place.prefix.TrimRight(u'\\');
}

REGSAM CShellRegistry::ViewFlag(int view) {
    if (view == kVXView64) return KEY_WOW64_64KEY;
    if (view == kVXView32) return KEY_WOW64_32KEY;
    return 0;
}

VXString CShellRegistry::Describe(CShellRoot root, std::u16string_view path) {
    VXString text(ShellRootName(root));
    if (!path.empty()) text.Append(u"\\", path);
    return text;
}

VXString CShellRegistry::FullPath(CShellRoot root, std::u16string_view path) const {
    const Place& place = places_[Index(root)];
    VXString full = place.prefix;
    if (!full.IsEmpty() && !path.empty()) full += u'\\';
    full += path;
    return full;
}

ScopedKey CShellRegistry::Open(CShellRoot root, std::u16string_view path, CShellAccess access, bool create,
                               int view) {
    CShellRegistryRequest request;
    request.root = root;
    request.path = VXString(path);
    request.access = access;
    request.view = view;
    request.create = create;

    const Place& place = places_[Index(root)];
    const VXString full = FullPath(root, path);
    ScopedKey key;
    // The machine's predefined roots are never handed out as keys of their own.
    if (!full.IsEmpty()) {
        const REGSAM sam = (access == CShellAccess::kReadWrite ? KEY_READ | KEY_WRITE : KEY_READ) | ViewFlag(view);
        HKEY opened = nullptr;
        LSTATUS status;
        if (create) {
            status = ::RegCreateKeyExW(place.base, full.wc_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                                       &opened, nullptr);
        } else {
            status = ::RegOpenKeyExW(place.base, full.wc_str(), 0, sam, &opened);
        }
        if (status == ERROR_SUCCESS) key.reset(opened);
    }
    request.opened = static_cast<bool>(key);
    if (recording_) requests_.push_back(std::move(request));
    return key;
}

bool CShellRegistry::DeleteTree(CShellRoot root, std::u16string_view path, int view) {
    const size_t slash = path.rfind(u'\\');
    const std::u16string_view parentPath = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
    const VXString name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
    if (name.IsEmpty()) return false;
    const VXString full = FullPath(root, parentPath);
    const Place& place = places_[Index(root)];
    HKEY parent = nullptr;
    const REGSAM sam = KEY_READ | KEY_WRITE | DELETE | ViewFlag(view);
    if (full.IsEmpty()) {
        // Directly below a predefined root: RegDeleteTreeW works on the root handle itself.
        const LSTATUS status = ::RegDeleteTreeW(place.base, name.wc_str());
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    const LSTATUS opened = ::RegOpenKeyExW(place.base, full.wc_str(), 0, sam, &parent);
    if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND;
    ScopedKey owner(parent);
    const LSTATUS status = ::RegDeleteTreeW(parent, name.wc_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// ---------------------------------------------------------------------------------------------------

VXString CRegistryValue::Text() const {
    if (!IsText()) return VXString();
    std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
    // Stored texts usually end in one zero; some writers leave it out or add more. The text ends at
    // the first zero, as every reader of the value sees it.
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos) units.resize(end);
    return VXString(units);
}

bool CRegistryValue::operator==(const CRegistryValue& other) const {
    if (exists != other.exists) return false;
    if (!exists) return true;
    if (IsText() && other.IsText()) return type == other.type && Text() == other.Text();
    return type == other.type && bytes == other.bytes;
}

CRegistryValue CRegistryValue::FromText(std::u16string_view text) {
    CRegistryValue value;
    value.exists = true;
    value.type = REG_SZ;
    value.bytes.resize((text.size() + 1) * sizeof(char16_t), 0);
    if (!text.empty()) std::memcpy(value.bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return value;
}

CRegistryValue CRegistryValue::FromDword(uint32_t number) {
    CRegistryValue value;
    value.exists = true;
    value.type = REG_DWORD;
    value.bytes.resize(sizeof(uint32_t));
    std::memcpy(value.bytes.data(), &number, sizeof(uint32_t));
    return value;
}

CRegistryValue ReadRegistryValue(HKEY key, std::u16string_view name) {
    CRegistryValue value;
    if (!key) return value;
    const VXString valueName(name);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(key, valueName.wc_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS || size > kLargestValue) return value;
        value.bytes.resize(size);
        status = ::RegQueryValueExW(key, valueName.wc_str(), nullptr, &type, size ? value.bytes.data() : nullptr, &size);
        if (status == ERROR_MORE_DATA) continue;  // grew between the two calls
        if (status != ERROR_SUCCESS) return CRegistryValue();
        value.bytes.resize(size);
        value.type = type;
        value.exists = true;
        return value;
    }
    return CRegistryValue();
}

bool WriteRegistryValue(HKEY key, std::u16string_view name, const CRegistryValue& value) {
    if (!key || !value.exists) return false;
    const VXString valueName(name);
    const LSTATUS status = ::RegSetValueExW(key, valueName.wc_str(), 0, value.type,
                                            value.bytes.empty() ? nullptr : value.bytes.data(),
                                            static_cast<DWORD>(value.bytes.size()));
    // The registry functions return their error instead of setting it: keep it for the caller's log.
    if (status != ERROR_SUCCESS) ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

bool DeleteRegistryValue(HKEY key, std::u16string_view name) {
    if (!key) return false;
    const VXString valueName(name);
    const LSTATUS status = ::RegDeleteValueW(key, valueName.wc_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool ReadRegistryText(HKEY key, std::u16string_view name, VXString* text) {
    const CRegistryValue value = ReadRegistryValue(key, name);
    if (text) *text = value.Text();
    return value.IsText();
}
