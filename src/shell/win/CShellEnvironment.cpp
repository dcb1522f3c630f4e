/*
 * Gathers what the shell registration and the install need into plain records: product texts from
 * the support modules' product information, folders from the location service, the Windows version
 * and the process-wide file-type catalogue. The catalogue's sources point at free functions here
 * for plug-in listing and checks, default-type settings and the log, and the catalogue receives
 * the sources function uncalled. ShellSystemFolders hands out lookups that open a file in the
 * native or 32-bit system folder and read its image header, used when naming a launcher's path.
 * RequireFileAssociationCatalog turns a catalogue that did not load into a logged error and,
 * unless silent, a message.
 */
#include "shell/win/CShellEnvironment.h"

#include <vector>

#include "foundation/VXDllString.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"
#include "foundation/win/WinText.h"

namespace {

constexpr std::u16string_view kInputPluginsGroup = u"Plugins\\Input";
constexpr std::u16string_view kInputPluginsKey = u"SOFTWARE\\Quorvel\\Playvane\\Plugins\\Input\\";
// The interface version an input plug-in must state to count.
constexpr int kInputPluginVersion = 4;

// Calls one getter of the product information through a member-function pointer, writing into
// |text| through a VXDllString wrapper. Without product information the result is empty, and a
// getter that reports failure also leaves it empty, so partly written text is dropped.
template <class Getter>
VXString ProductText(Getter getter) {
    VXString text;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(text);
        if (!(info->*getter)(&out)) text.Empty();
    }
    return text;
}

// Lists subgroup names by asking for index 0, 1, 2 and so on until GetSubgroupName fails. The same
// |name| is refilled through |out| on each round, and empty names are skipped. A missing group
// yields an empty list.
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
    // For the name "Foo" this reads IVersion from the group Plugins\Input\Foo. A missing value
    // reads as -1, which never matches, so the check falls through to the registry.
    VXString groupName(kInputPluginsGroup);
    groupName.Append(u"\\", name.View());
    if (VXSettingsKeyPtr group = VXOpenSettingsGroup(groupName.View(), false)) {
        if (group->ReadInt(L"IVersion", -1) == kInputPluginVersion) return true;
    }
    // The machine key's constant already ends in a backslash, so the name is appended directly.
    const VXString keyPath = VXString(kInputPluginsKey) + name;
    VXSettingsKeyPtr key = VXOpenRegistryKey(HKEY_LOCAL_MACHINE, keyPath.View(), false);
    return key && key->ReadInt(L"IVersion", -1) == kInputPluginVersion;
}

// The Windows folder getters return the length written, zero on failure, or the needed size when
// the buffer is too small. Both zero and a length of MAX_PATH or more give an empty string rather
// than a truncated path.
VXString FolderWithBackslash(UINT(WINAPI* get)(LPWSTR, UINT)) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = get(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return VXString();
    return VXWithTrailingBackslash(AsU16(folder));
}

// Opens read-only with every share mode, so a file that another program holds open still counts. A
// file that cannot be opened is reported absent. One that opens but cannot be read exists with the
// default kind.
CSystemFolderFile FolderFile(const VXString& path) {
    CSystemFolderFile result;
    ScopedFile file(::CreateFileW(VXLongPath(path).wc_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return result;
    result.exists = true;
    std::vector<uint8_t> header(kImageHeaderBytes);
    DWORD got = 0;
    if (!::ReadFile(file.get(), header.data(), static_cast<DWORD>(header.size()), &got, nullptr)) return result;
    // A file shorter than kImageHeaderBytes yields fewer bytes; cutting the buffer to |got| keeps
    // the unread zeros away from ReadImageKind.
    header.resize(got);
    result.kind = ReadImageKind(header);
    return result;
}

}  // namespace

CSystemFolders ShellSystemFolders() {
    CSystemFolders folders;
    // Only a 32-bit build can be a WOW64 process. Any other build gets the system folder alone and
    // no lookups.
    folders.wow64 = sizeof(void*) == 4 && VXIsWow64Process();
    folders.system = FolderWithBackslash(::GetSystemDirectoryW);
    if (!folders.wow64) return folders;
    folders.system32Bit = FolderWithBackslash(::GetSystemWow64DirectoryW);
    const VXString native = FolderWithBackslash(::GetWindowsDirectoryW) + u"Sysnative\\";
    const VXString folder32 = folders.system32Bit;
    // The lambdas capture the folder strings by value, so the lookups stay valid after this
    // function returns and the record is copied.
    folders.inNative = [native](std::u16string_view name) { return FolderFile(native + name); };
    folders.in32Bit = [folder32](std::u16string_view name) { return FolderFile(folder32 + name); };
    return folders;
}

CFileAssociationCatalogSources ProductFileAssociationCatalogSources() {
    CFileAssociationCatalogSources sources;
    // Only the plug-in functions are handed over, not their results, so the catalogue decides when
    // to list and check plug-ins.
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
    // The sources function itself is passed; the catalogue is process-wide, so every call returns
    // the same object.
    return CFileAssociationCatalog::Instance(ProductFileAssociationCatalogSources);
}

CShellEnvironment CShellEnvironment::FromInstall() {
    CShellEnvironment environment;
    CShellProduct& product = environment.product;
    product.name = VXProductName(kVXNameShort);
    product.defaultProgramsClient = VXProductName(kVXNameDefaultClient);
    // Each product text is empty when the support modules give no product information or the
    // getter fails.
    product.version = ProductText(&IVXProductInfo::GetVersion);
    product.mainProgram = ProductText(&IVXProductInfo::GetMainProgram);
    product.launcherName = ProductText(&IVXProductInfo::GetLauncherName);
    // The product names its launcher by the system folder as this process sees it; the registration is
    // read by programs of both kinds, so it names the folder that really holds the file.
    product.launcherPath = ShellProgramPath(ProductText(&IVXProductInfo::GetLauncherPath), ShellSystemFolders());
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
    // Art is looked up through the location service each time the function is called, not when the
    // record is built.
    environment.findArt = [](std::u16string_view fileName) {
        return VXLocationService::Instance().ResourceFile(kArtAny, VXString(fileName));
    };
    environment.translate = [](std::u16string_view text) { return VXTranslate(text); };
    return environment;
}

// When the catalogue has no path, the message names the default copy in the data folder. If the
// data folder is unknown too, the path stays empty.
VXString FileAssociationFailureText(const VXString& path, const VXString& version) {
    VXString shownPath = path;
    if (shownPath.IsEmpty()) {
        const VXString data = VXLocationService::Instance().DataFolder();
        if (!data.IsEmpty()) shownPath = data + u"Default Resources\\FileAssociations.xml";
    }
    // Each sentence is translated on its own. The Path/Version pattern is translated before
    // formatting, so a translation keeps both %s markers.
    return VXTranslate(u"Failed to load file associations file.  ") +
           VXTranslate(u"This is a fatal error, so the program must close.\r\n\r\n") +
           VXTranslate(u"Please reinstall the latest version of the program to fix this problem.\r\n\r\n") +
           VXString::Formatted(VXTranslate(u"Path: %s\r\nVersion: %s").View(), shownPath, version);
}

bool RequireFileAssociationCatalog(const CFileAssociationCatalog& catalogue, HWND owner, bool silent) {
    if (catalogue.IsLoaded()) return true;
    // The log line also carries the catalogue's own load error, which the message does not show.
    const VXString text = FileAssociationFailureText(catalogue.Path(), catalogue.VersionText());
    VXLog(u"RequireFileAssociationCatalog",
          VXString::Formatted(u"%s (%s); the install stops before anything is installed", text, catalogue.LoadError())
              .View(),
          kVXLogError);
    // False is returned whether or not the message was shown.
    if (!silent) VXShowMessage(owner, VXTranslate(u"Install Error").View(), text.View(), {u"OK"}, u"OK", u"OK");
    return false;
}

bool RequireFileAssociationCatalog(HWND owner, bool silent) {
    // Asking for the process-wide catalogue loads it on first use.
    return RequireFileAssociationCatalog(ProductFileAssociationCatalog(), owner, silent);
}
