#include "shell/win/CShellEnvironment.h"

#include "foundation/VXDllString.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"

namespace {

constexpr std::u16string_view kInputPluginsGroup = u"Plugins\\Input";
constexpr std::u16string_view kInputPluginsKey = u"SOFTWARE\\Quorvel\\Playvane\\Plugins\\Input\\";
// The interface version an input plug-in must state to count.
constexpr int kInputPluginVersion = 4;

template <class Getter>
VXString ProductText(Getter getter) {
    VXString text;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(text);
        if (!(info->*getter)(&out)) text.Empty();
    }
    return text;
}

VXStringArray InputPluginNames() {
    VXStringArray names;
    VXSettingsKeyPtr group = VXOpenSettingsGroup(kInputPluginsGroup, false);
    if (!group) return names;
    VXString name;
    VXDllString out(name);
    for (int index = 0; group->GetSubgroupName(index, &out); ++index) {
        if (!name.IsEmpty()) names.Add(name);
    }
    return names;
}

// A plug-in counts when its settings say interface version 4: the product's settings first, the
// machine's plug-in record when the settings do not.
bool IsUsableInputPlugin(const VXString& name) {
    VXString groupName(kInputPluginsGroup);
    groupName.Append(u"\\", name.View());
    if (VXSettingsKeyPtr group = VXOpenSettingsGroup(groupName.View(), false)) {
        if (group->ReadInt(L"IVersion", -1) == kInputPluginVersion) return true;
    }
    const VXString keyPath = VXString(kInputPluginsKey) + name;
    VXSettingsKeyPtr key = VXOpenRegistryKey(HKEY_LOCAL_MACHINE, keyPath.View(), false);
    return key && key->ReadInt(L"IVersion", -1) == kInputPluginVersion;
}

}  // namespace

CFileAssociationCatalogSources ProductFileAssociationCatalogSources() {
    CFileAssociationCatalogSources sources;
    sources.path = VXLocationService::Instance().ResourceFile(kResourceAny, VXString(u"FileAssociations.xml"));
    sources.inputPlugins = InputPluginNames;
    sources.inputPluginUsable = IsUsableInputPlugin;
    sources.defaultFileTypes = VXProductSetting(u"/*/Product/DefaultFileTypes");
    sources.defaultAssocFileTypes = VXProductSetting(u"/*/Product/DefaultAssocFileTypes");
    sources.hasFeature = VXProductFeature;
    sources.log = [](std::u16string_view source, std::u16string_view message, int level) {
        VXLog(source, message, level);
    };
    return sources;
}

const CFileAssociationCatalog& ProductFileAssociationCatalog() {
    return CFileAssociationCatalog::Instance(ProductFileAssociationCatalogSources);
}

CShellEnvironment CShellEnvironment::FromInstall() {
    CShellEnvironment environment;
    CShellProduct& product = environment.product;
    product.name = VXProductName(kVXNameShort);
    product.defaultProgramsClient = VXProductName(kVXNameDefaultClient);
    product.version = ProductText(&IVXProductInfo::GetVersion);
    product.mainProgram = ProductText(&IVXProductInfo::GetMainProgram);
    product.launcherName = ProductText(&IVXProductInfo::GetLauncherName);
    product.launcherPath = ProductText(&IVXProductInfo::GetLauncherPath);
    product.documentExtension = ProductText(&IVXProductInfo::GetDocumentExtension);
    product.mimeTypes = ProductText(&IVXProductInfo::GetMimeTypes);
    product.urlProtocols = ProductText(&IVXProductInfo::GetUrlProtocols);

    const VXLocationService& locations = VXLocationService::Instance();
    environment.installFolder = locations.InstallPath();
    environment.systemFolder = locations.SystemFolder();
    environment.installerFolder = locations.InstallerFolder();
    environment.windowsVersion = VXGetWindowsVersion().code;
    environment.windows64 = VXIsWindows64Bit();
    environment.catalogue = &ProductFileAssociationCatalog();
    environment.findArt = [](std::u16string_view fileName) {
        return VXLocationService::Instance().ResourceFile(kArtAny, VXString(fileName));
    };
    environment.translate = [](std::u16string_view text) { return VXTranslate(text); };
    return environment;
}
