/*
 * Keeps the machine's completion list as the text values of one key below the local-machine root
 * of the given registry roots, always in the 32-bit view. Each method opens its own key for the
 * one call. The path comes from MachineCompletionKeyPath; when it is empty, Replace and Remove
 * fail and Read returns nothing. Replace deletes every existing value before writing the new ones.
 */
#include "engine/win/CMachineCompletionList.h"

#include "foundation/win/VXSupportModules.h"

namespace {

constexpr std::u16string_view kLogSource = u"CMachineCompletionList";
// Passed to every Open and Create below.
constexpr int kView = kVXView32;

void Log(const VXString& line, int level) { VXLog(kLogSource, line.View(), level); }

}  // namespace

CMachineCompletionList::CMachineCompletionList(const VXRegistryRoots& registry, const VXString& productKeyName)
    : registry_(registry), path_(MachineCompletionKeyPath(productKeyName.View())) {}

bool CMachineCompletionList::Replace(const std::vector<CCompletionValue>& values) const {
    if (path_.IsEmpty()) {
        Log(u"No product key name: the machine's completion list cannot be written", kVXLogError);
        return false;
    }
    constexpr REGSAM kAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;
    VXRegistryKey key;
    if (values.empty()) {
        // Emptying a list that does not exist creates nothing.
        key = registry_.Open(VXRegistryRoot::kLocalMachine, path_.View(), kAccess, kView);
        // Any other failure to open falls through to the error log and false.
        if (!key && key.Error() == ERROR_FILE_NOT_FOUND) return true;
    } else {
        key = registry_.Create(VXRegistryRoot::kLocalMachine, path_.View(), kAccess, kView);
    }
    if (!key) {
        Log(VXString::Formatted(u"The machine's completion list %s cannot be written (error %d)", path_,
                                static_cast<int>(key.Error())),
            kVXLogError);
        return false;
    }
    bool ok = true;
    // Whatever an earlier install left goes first: the list is this install's and nothing else.
    for (const VXString& name : key.ValueNames()) {
        if (!key.DeleteValue(name.View())) ok = false;
    }
    for (const CCompletionValue& value : values) {
        if (!key.WriteText(value.name.View(), value.value.View())) {
            Log(VXString::Formatted(u"\"%s\" not written to the machine's completion list (error %d)", value.name,
                                    static_cast<int>(key.Error())),
                kVXLogError);
            ok = false;
        }
    }
    return ok;
}

std::vector<CCompletionValue> CMachineCompletionList::Read() const {
    std::vector<CCompletionValue> values;
    if (path_.IsEmpty()) return values;
    const VXRegistryKey key = registry_.Open(VXRegistryRoot::kLocalMachine, path_.View(), KEY_QUERY_VALUE, kView);
    if (!key) return values;
    for (const VXString& name : key.ValueNames()) {
        const VXRegistryValue value = key.ReadValue(name.View());
        // Values of any other type are left out of the answer but stay in the key until the next
        // Replace.
        if (!value.exists || value.type != REG_SZ) continue;  // the installer writes plain text only
        values.push_back({name, value.Text()});
    }
    return values;
}

bool CMachineCompletionList::Remove(const VXString& name) const {
    if (path_.IsEmpty()) return false;
    VXRegistryKey key = registry_.Open(VXRegistryRoot::kLocalMachine, path_.View(), KEY_SET_VALUE, kView);
    // A missing key counts as removed. Any other failure to open, or a failed delete, is logged as
    // a warning and answers false.
    if (!key && key.Error() == ERROR_FILE_NOT_FOUND) return true;
    if (key && key.DeleteValue(name.View())) return true;
    Log(VXString::Formatted(u"\"%s\" could not be removed from the machine's completion list %s (error %d)", name,
                            path_, static_cast<int>(key.Error())),
        kVXLogWarning);
    return false;
}
