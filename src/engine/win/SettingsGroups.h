// Small helpers over the support modules' settings and registry key objects, shared by the install
// records.
//
// Thread: the caller's; a key object is used by one thread at a time.
#pragma once

#include <string_view>

#include "foundation/VXDllString.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "foundation/win/VXSupportModules.h"

// Names of a key object's values or subgroups, listed before anything changes the key.
inline VXStringArray ListSettingsNames(IVXSettingsKey& key, bool subgroups) {
    VXStringArray names;
    for (int index = 0;; ++index) {
        VXString name;
        VXDllString out(name);
        if (!(subgroups ? key.GetSubgroupName(index, &out) : key.GetValueName(index, &out))) break;
        names.Add(name);
    }
    return names;
}

// Subgroup |name| of |key|: null when |key| is null, otherwise as IVXSettingsKey::OpenSubgroup answers.
inline VXSettingsKeyPtr OpenSettingsSubgroup(IVXSettingsKey* key, std::u16string_view name, bool create) {
    if (!key) return nullptr;
    return VXSettingsKeyPtr(key->OpenSubgroup(VXString(name).wc_str(), create));
}
