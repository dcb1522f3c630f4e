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

VXString FileAssociationFailureText(const VXString& path, const VXString& version) {
    VXString shownPath = path;
    if (shownPath.IsEmpty()) {
        const VXString data = VXLocationService::Instance().DataFolder();
        if (!data.IsEmpty()) shownPath = data + u"Default Resources\\FileAssociations.xml";
    }
    return VXTranslate(u"Failed to load file associations file.  ") +
           VXTranslate(u"This is a fatal error, so the program must close.\r\n\r\n") +
           VXTranslate(u"Please reinstall the latest version of the program to fix this problem.\r\n\r\n") +
           VXString::Formatted(VXTranslate(u"Path: %s\r\nVersion: %s").View(), shownPath, version);
}

bool RequireFileAssociationCatalog(const CFileAssociationCatalog& catalogue, HWND owner, bool silent) {
    if (catalogue.IsLoaded()) return true;
    const VXString text = FileAssociationFailureText(catalogue.Path(), catalogue.VersionText());
    VXLog(u"RequireFileAssociationCatalog",
          VXString::Formatted(u"%s (%s); the install stops before anything is installed", text, catalogue.LoadError())
              .View(),
          kVXLogError);
    if (!silent) VXShowMessage(owner, VXTranslate(u"Install Error").View(), text.View(), {u"OK"}, u"OK", u"OK");
    return false;
}

bool RequireFileAssociationCatalog(HWND owner, bool silent) {
    return RequireFileAssociationCatalog(ProductFileAssociationCatalog(), owner, silent);
}
