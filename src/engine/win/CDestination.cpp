#include "engine/win/CDestination.h"

#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr std::u16string_view kLogSource = u"CDestination";

}  // namespace

void LookUpDestination(CInstallOptions& options, CInstallRecords& records) {
    records.ApplyUninstallSearch();
    VXLog(kLogSource, VXString::Formatted(u"Uninstall key \"%s\", existing install: %d, other versions: %d",
                                          options.uninstallKeyName, options.existingInstall ? 1 : 0,
                                          options.existingInstallPaths.Count())
                          .View());
}

VXString DefaultDestination(const CInstallOptions& options, VXLocationService& location) {
    CDestinationSources sources;
    sources.portable = options.portable;
    sources.existingInstall = options.existingInstall;
    sources.installedFolder = location.InstallPath();
    if (VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", false)) {
        sources.savedDirectory = VXReadText(installer.get(), u"Install Directory");
    }
    sources.productSetting = VXProductSetting(u"/*/Product/InstallToPath");
    sources.programFilesFolder = location.ProgramFilesFolder();
    sources.displayName = VXProductName(kVXNameDisplay);
    return ChooseDefaultDestination(sources);
}

CDestinationCheck ValidateDestination(const CInstallOptions& options, VXLocationService& location, HWND owner) {
    const VXString destination = WithOneTrailingBackslash(options.destination.View());
    CDestinationCheck check = CheckDestinationText(destination.View(), location.WindowsFolder().View(),
                                                   options.existingInstallPaths);
    if (check == kDestinationAccepted && !VXFileSystem::CreateFolderTree(destination)) check = kDestinationNotCreated;
    if (check == kDestinationAccepted) {
        const VXString drive = DestinationDriveRoot(destination.View());
        uint64_t freeBytes = 0, totalBytes = 0, available = 0;
        // Without a drive, or when the space cannot be read, the check passes.
        if (!drive.IsEmpty() && VXFileSystem::FreeDiskSpace(drive, &freeBytes, &totalBytes, &available) &&
            !HasInstallSpace(freeBytes)) {
            check = kDestinationNoSpace;
        }
    }
    if (check == kDestinationAccepted) {
        VXLog(kLogSource, (VXString(u"Destination accepted: ") + destination).View());
        return check;
    }
    const CDestinationMessage message = DestinationCheckMessage(check);
    VXString format;
    for (std::u16string_view piece : message.pieces) format += VXTranslate(piece);
    const VXString text = check == kDestinationNoSpace
                              ? VXString::Formatted(format.View(), VXProductName(kVXNameDisplay),
                                                    VXProductName(kVXNameDisplay))
                              : VXString::Formatted(format.View(), VXProductName(kVXNameShort));
    VXLog(kLogSource, VXString::Formatted(u"Destination \"%s\" refused: %s", destination, text).View(), kVXLogError);
    VXShowMessage(owner, VXTranslate(message.caption).View(), text.View(), {u"OK"}, u"OK", u"OK");
    return check;
}
