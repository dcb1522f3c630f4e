// Settings groups and registry keys, both backed by the real registry. A settings group is a key below
// the product's settings root (HKEY_CURRENT_USER + the product description's settings key).
//
// Settings files for ImportFolder: every "*.xml" file of the folder whose root is "VXSettings":
//   <VXSettings version="1.0">
//     <Value name="X">text</Value>                     values of the root group
//     <Group name="Properties">
//       <Value name="Count" type="int">5</Value>      types: text (default), expand, int, qword,
//       <Value name="Blob" type="binary">0a ff</Value>   binary (hex), multi (<Item> children)
//       <Group name="Sub">...</Group>
//     </Group>
//   </VXSettings>
#pragma once

#include <string>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;
class ProductInfoService;

// Opens |path| below |root| in |view| (KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0). Null when it cannot be
// opened (or created, with |create|). The caller releases the result.
IVXSettingsKey* OpenRegistryKey(HKEY root, const std::wstring& path, bool create, REGSAM view);

class SettingsService final : public IVXSettings {
public:
    SettingsService(LogService& log, ProductInfoService& product) : log_(log), product_(product) {}

    IVXSettingsKey* VXCALL OpenGroup(const wchar_t* name, bool create) override;
    bool VXCALL ImportFolder(const wchar_t* folder) override;
    bool VXCALL GetRootPath(IVXDllString* out) override;

private:
    bool ImportFile(const std::wstring& path, bool* wasSettings);

    LogService& log_;
    ProductInfoService& product_;
};

class RegistryService final : public IVXRegistry {
public:
    IVXSettingsKey* VXCALL OpenKey(HKEY root, const wchar_t* path, bool create, int view) override;
};

}  // namespace vxtools
