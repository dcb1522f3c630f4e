#include "engine/win/CMachineCompletionList.h"

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr std::u16string_view kLogSource = u"CMachineCompletionList";
constexpr REGSAM kView = KEY_WOW64_32KEY;

void Log(const VXString& line, int level) { VXLog(kLogSource, line.View(), level); }

std::vector<VXString> ValueNames(HKEY key) {
    std::vector<VXString> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = static_cast<DWORD>(sizeof name / sizeof name[0]);
        const LONG status = ::RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        names.push_back(VXString(name));
    }
    return names;
}

}  // namespace

CMachineCompletionList::CMachineCompletionList(HKEY machine, const VXString& productKeyName)
    : machine_(machine), path_(MachineCompletionKeyPath(productKeyName.View())) {}

bool CMachineCompletionList::Replace(const std::vector<CCompletionValue>& values) const {
    if (path_.IsEmpty()) {
        Log(u"No product key name: the machine's completion list cannot be written", kVXLogError);
        return false;
    }
    ScopedKey key;
    LONG status;
    if (values.empty()) {
        // Emptying a list that does not exist creates nothing.
        status = ::RegOpenKeyExW(machine_, path_.wc_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE | kView, key.receive());
        if (status == ERROR_FILE_NOT_FOUND) return true;
    } else {
        status = ::RegCreateKeyExW(machine_, path_.wc_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE | kView, nullptr, key.receive(), nullptr);
    }
    if (status != ERROR_SUCCESS) {
        Log(VXString::Formatted(u"The machine's completion list %s cannot be written (error %d)", path_,
                                static_cast<int>(status)),
            kVXLogError);
        return false;
    }
    bool ok = true;
    // Whatever an earlier install left goes first: the list is this install's and nothing else.
    for (const VXString& name : ValueNames(key.get())) {
        status = ::RegDeleteValueW(key.get(), name.wc_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ok = false;
    }
    for (const CCompletionValue& value : values) {
        status = ::RegSetValueExW(key.get(), value.name.wc_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.value.wc_str()),
                                  static_cast<DWORD>((value.value.Length() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS) {
            Log(VXString::Formatted(u"\"%s\" not written to the machine's completion list (error %d)", value.name,
                                    static_cast<int>(status)),
                kVXLogError);
            ok = false;
        }
    }
    return ok;
}

std::vector<CCompletionValue> CMachineCompletionList::Read() const {
    std::vector<CCompletionValue> values;
    if (path_.IsEmpty()) return values;
    ScopedKey key;
    if (::RegOpenKeyExW(machine_, path_.wc_str(), 0, KEY_QUERY_VALUE | kView, key.receive()) != ERROR_SUCCESS) {
        return values;
    }
    for (const VXString& name : ValueNames(key.get())) {
        DWORD type = 0;
        DWORD size = 0;
        if (::RegQueryValueExW(key.get(), name.wc_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            continue;  // the installer writes plain text only
        }
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key.get(), name.wc_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &read) != ERROR_SUCCESS ||
            type != REG_SZ) {
            continue;
        }
        buffer.back() = L'\0';
        values.push_back({name, VXString(buffer.data())});
    }
    return values;
}

bool CMachineCompletionList::Remove(const VXString& name) const {
    if (path_.IsEmpty()) return false;
    ScopedKey key;
    LONG status = ::RegOpenKeyExW(machine_, path_.wc_str(), 0, KEY_SET_VALUE | kView, key.receive());
    if (status == ERROR_FILE_NOT_FOUND) return true;
    if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.get(), name.wc_str());
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
    Log(VXString::Formatted(u"\"%s\" could not be removed from the machine's completion list %s (error %d)", name,
                            path_, static_cast<int>(status)),
        kVXLogWarning);
    return false;
}
