#include "installer/InstallerSetupFolder.h"

#include "foundation/VXXMLDocument.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"

namespace {

VXString WithBackslash(const VXString& path) {
    if (!path.IsEmpty() && path[path.Length() - 1] == u'\\') return path;
    return path + u'\\';
}

}  // namespace

InstallerConfigurationAccess InstallerDiskAccess() {
    InstallerConfigurationAccess access;
    access.fileExists = [](const VXString& path) { return VXFileSystem::FileExists(path); };
    access.folderExists = [](const VXString& path) {
        const VXString folder = WithBackslash(path);
        if (IVXFileSystem* files = VXSupportModules::Get().FileSystem()) return files->FolderExists(folder.wc_str());
        return VXFileSystem::FolderExists(folder);
    };
    access.loadDocument = [](const VXString& path, VXXMLDocument& document) {
        // Load answers whether the document is well formed; what matters here is whether there was
        // text to read. A malformed document is still handed on: the rules ignore one without a proper
        // root, and the log then says why. An empty or unreadable file leaves no text.
        if (!VXFileSystem::FileExists(path)) return false;
        document.Load(path);
        return !document.Text().IsEmpty();
    };
    return access;
}

bool ReadInstallerConfiguration(const VXString& setupFolder, InstallerConfigurationReport* report) {
    return ReadInstallerConfiguration(setupFolder, InstallOptions, InstallerDiskAccess(), report);
}

VXString FindSupportFile(std::u16string_view name, bool mustExist) {
    return FindSupportFile(InstallOptions, name, mustExist,
                           [](const VXString& path) { return VXFileSystem::FileExists(path); });
}

bool ListSupportPackages(VXStringArray& packages) {
    packages.RemoveAll();
    for (const VXString& folder : InstallOptions.SupportFolders) {
        VXDirectoryLister lister(folder, VXString(u"pvp"), false);
        for (const VXString& path : lister.Items()) packages.Add(path);
    }
    return true;
}
