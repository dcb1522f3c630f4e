#include "engine/DestinationRules.h"

#include "foundation/VXLocationRules.h"

VXString WithOneTrailingBackslash(std::u16string_view path) {
    while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    if (path.empty()) return VXString();
    VXString result(path);
    result += u'\\';
    return result;
}

VXString ChooseDefaultDestination(const CDestinationSources& sources) {
    if (sources.portable) return VXString();
    if (sources.existingInstall && !WithOneTrailingBackslash(sources.installedFolder.View()).IsEmpty()) {
        return WithOneTrailingBackslash(sources.installedFolder.View());
    }
    for (const VXString* candidate : {&sources.savedDirectory, &sources.productSetting}) {
        VXString folder = *candidate;
        folder.Trim();
        if (!WithOneTrailingBackslash(folder.View()).IsEmpty()) return WithOneTrailingBackslash(folder.View());
    }
    return WithOneTrailingBackslash(
        VXString::Formatted(u"%sQuorvel\\%s", sources.programFilesFolder, sources.displayName).View());
}

CDestinationCheck CheckDestinationText(std::u16string_view destination, std::u16string_view windowsFolder,
                                       const VXStringArray& otherInstallFolders) {
    const VXString folder = WithOneTrailingBackslash(destination);
    if (folder.IsEmpty()) return kDestinationEmpty;
    const VXString root = VXLocationRules::RootOf(folder.View());
    if (!root.IsEmpty() && root.Length() >= folder.Length()) return kDestinationDriveRoot;
    // A bare drive letter with a colon ("C:" became "C:\") is a root as well.
    if (folder.Length() <= 3 && folder.Length() >= 2 && folder[1] == u':') return kDestinationDriveRoot;
    if (!windowsFolder.empty() && VXLocationRules::IsInFolder(folder.View(), windowsFolder)) return kDestinationInWindows;
    for (const VXString& other : otherInstallFolders) {
        if (!other.IsEmpty() && VXLocationRules::IsInFolder(other.View(), folder.View())) {
            return kDestinationHoldsOtherVersion;
        }
    }
    return kDestinationAccepted;
}

VXString DestinationDriveRoot(std::u16string_view destination) {
    return WithOneTrailingBackslash(VXLocationRules::RootOf(destination).View());
}

CDestinationMessage DestinationCheckMessage(CDestinationCheck check) {
    constexpr std::u16string_view kInvalid = u"Invalid Destination Folder";
    constexpr std::u16string_view kNewFolder = u"Please enter a new destination folder.";
    switch (check) {
        case kDestinationEmpty:
            return {kInvalid, {u"%s can not be installed to an empty folder.\r\n\r\n", kNewFolder}};
        case kDestinationDriveRoot:
            return {kInvalid, {u"%s can not be installed to the root of a drive.\r\n\r\n", kNewFolder}};
        case kDestinationInWindows:
            return {kInvalid, {u"%s can not be installed in the Windows folder.\r\n\r\n", kNewFolder}};
        case kDestinationHoldsOtherVersion:
            return {kInvalid, {u"%s can not be installed where a pre-existing program is installed.\r\n\r\n", kNewFolder}};
        case kDestinationNotCreated:
            return {u"Error", {u"Failed to create %s directory."}};
        case kDestinationNoSpace:
            return {u"Insufficient Disk Space",
                    {u"There is not enough free space on this drive to install %s.\r\n\r\n",
                     u"%s installation requires at least 20 MB of free disk space.\r\n\r\n",
                     u"Please select a different drive or free more space on the selected drive."}};
        case kDestinationAccepted:
            break;
    }
    return {};
}
