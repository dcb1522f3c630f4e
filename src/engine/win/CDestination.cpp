/*
 * Works out and checks the install folder without the wizard pages. LookUpDestination runs the
 * Uninstall search into the choices, DefaultDestination gathers the candidate sources and lets
 * ChooseDefaultDestination pick, and ValidateDestination judges choices.destination against the
 * machine's folders that DestinationPlaces collects. Validation rewrites choices.destination to
 * the judged, resolved spelling, then applies the link, creation and free-space checks in that
 * order, stopping at the first that fails. A refusal is logged with the folder that caused it and
 * reported once through IInstallQuestions.
 */
#include "engine/win/CDestination.h"

#include <shlobj.h>

#include <algorithm>

#include "engine/CompletionRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXFolderPathWin.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {

constexpr std::u16string_view kLogSource = u"CDestination";

// The shell folders a destination may not be (nor hold): the user's own, the ones shared by all users,
// and the program folders. A new folder inside any of them is fine.
constexpr int kUserFolders[] = {
    CSIDL_PROFILE,           CSIDL_PERSONAL,           CSIDL_DESKTOPDIRECTORY,   CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,        CSIDL_MYVIDEO,            CSIDL_FAVORITES,          CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,     CSIDL_STARTMENU,          CSIDL_PROGRAMS,           CSIDL_STARTUP,
    CSIDL_SENDTO,            CSIDL_RECENT,             CSIDL_TEMPLATES,          CSIDL_NETHOOD,
    CSIDL_PRINTHOOD,         CSIDL_COOKIES,            CSIDL_HISTORY,            CSIDL_INTERNET_CACHE,
    CSIDL_ADMINTOOLS,        CSIDL_CDBURN_AREA,        CSIDL_PROGRAM_FILES,      CSIDL_PROGRAM_FILESX86,
    CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DOCUMENTS,
    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_MUSIC, CSIDL_COMMON_PICTURES,    CSIDL_COMMON_VIDEO,
    CSIDL_COMMON_STARTMENU,  CSIDL_COMMON_PROGRAMS,    CSIDL_COMMON_STARTUP,     CSIDL_COMMON_TEMPLATES,
    CSIDL_COMMON_FAVORITES,  CSIDL_COMMON_ADMINTOOLS,  kShellDownloads,          kShellPublic,
    kShellUserProfiles,      kShellProgramFilesNative, kShellCommonFilesNative,
};

// The names of files every install puts into the destination, whatever the setup holds.
constexpr std::u16string_view kFixedFileNames[] = {kPackageInstallerName, u"VXMediaUninstall.exe",
                                                   u"Portable.dat", u"License.txt"};

// An empty input, or one VXResolveFolderPath cannot resolve, adds nothing, so the lists hold only
// resolved spellings to compare against.
void AddResolved(VXStringArray& list, const VXString& folder) {
    if (folder.IsEmpty()) return;
    const VXFolderPath path = VXResolveFolderPath(folder.View());
    if (path.Ok()) list.Add(path.folder);
}

// On a terminal server GetWindowsDirectoryW gives the user's own Windows folder, which can differ
// from the system one; a result of 0, or one above MAX_PATH (the size it would have needed), means
// failure and yields an empty string that AddResolved skips.
VXString WindowsDirectoryOfThisUser() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    return (length > 0 && length <= MAX_PATH) ? VXString(AsU16View(buffer, length)) : VXString();
}

// The longest path, relative to the destination, of a file the install puts there: the files of the
// setup's "Playvane\" tree (installed as they lie) and the fixed names.
int DeepestFile(const VXString& setupFolder) {
    size_t deepest = 0;
    // The fixed names count as paths of their own length, so without a setup folder the deepest
    // file is simply the longest of them.
    for (std::u16string_view name : kFixedFileNames) deepest = std::max(deepest, name.size());
    if (setupFolder.IsEmpty()) return static_cast<int>(deepest);
    const VXString playvane = VXWithTrailingBackslash(setupFolder.View()) + u"Playvane\\";
    VXDirectoryLister lister(playvane, VXString(), true);
    for (const VXString& file : lister.Items()) {
        // Items come back as full paths under the tree; taking away the tree prefix leaves the
        // relative length, for example a 20-character prefix and a 45-character item give 25, and
        // an item no longer than the prefix is skipped.
        if (file.Length() > playvane.Length()) {
            deepest = std::max(deepest, static_cast<size_t>(file.Length() - playvane.Length()));
        }
    }
    return static_cast<int>(deepest);
}

}  // namespace

void LookUpDestination(CEngineChoices& choices, CUninstallEntry& uninstallEntry) {
    // ApplySearch fills the choices' uninstall fields; the log line reports what it found.
    uninstallEntry.ApplySearch();
    VXLog(kLogSource, VXString::Formatted(u"Uninstall key \"%s\", existing install: %d, other versions: %d",
                                          choices.uninstallKeyName, choices.existingInstall ? 1 : 0,
                                          choices.existingInstallPaths.Count())
                          .View());
}

VXString DefaultDestination(const CEngineChoices& choices, VXLocationService& location) {
    CDestinationSources sources;
    sources.portable = choices.portable;
    sources.existingInstall = choices.existingInstall;
    sources.installedFolder = location.InstallPath();
    // The group is opened without being created; when it does not exist, savedDirectory stays
    // empty.
    if (VXSettingsKeyPtr installer = VXOpenSettingsGroup(u"Installer", false)) {
        sources.savedDirectory = VXReadText(installer.get(), u"Install Directory");
    }
    sources.productSetting = VXProductSetting(u"/*/Product/InstallToPath");
    sources.programFilesFolder = location.ProgramFilesFolder();
    sources.displayName = VXProductName(kVXNameDisplay);
    const VXString chosen = ChooseDefaultDestination(sources);
    const VXFolderPath path = VXResolveFolderPath(chosen.View());
    // A choice that cannot be resolved is returned as it is, and ValidateDestination refuses it
    // later rather than here.
    return path.Ok() ? path.folder : chosen;
}

CDestinationPlaces DestinationPlaces(const CEngineChoices& choices, VXLocationService& location) {
    CDestinationPlaces places;
    AddResolved(places.windowsFolders, location.WindowsFolder());
    // The per-user Windows folder is added next to the system-wide one.
    AddResolved(places.windowsFolders, WindowsDirectoryOfThisUser());
    AddResolved(places.windowsFolders, location.SystemFolder());
    for (int id : kUserFolders) AddResolved(places.userFolders, location.ShellFolder(id));
    AddResolved(places.userFolders, location.ProgramFilesFolder());
    for (const VXString& other : choices.existingInstallPaths) AddResolved(places.otherInstallFolders, other);
    // deepestFile is a length, not a folder; the refusal log adds it to the destination's length
    // to give the deepest path.
    places.deepestFile = DeepestFile(location.InstallerFolder());
    return places;
}

CDestinationCheck ValidateDestination(CEngineChoices& choices, VXLocationService& location,
                                      IInstallQuestions& questions) {
    const VXString given = choices.destination;
    // When resolution fails, the given text is judged as typed.
    const VXFolderPath resolved = VXResolveFolderPath(given.View());
    const CDestinationPlaces places = DestinationPlaces(choices, location);
    const CDestinationVerdict verdict = JudgeDestination(resolved.Ok() ? resolved.folder.View() : given.View(), places);
    // From here on the destination is the folder that was judged, in one spelling for everybody.
    if (!verdict.folder.IsEmpty()) choices.destination = verdict.folder;
    const VXString destination = verdict.folder;

    CDestinationCheck check = verdict.check;
    // A link anywhere in the existing part of the path may lead anywhere, the Windows folder included,
    // and the checks above judged only its name.
    VXString matched = verdict.matched;
    // Each later check runs only while every earlier one passed, so exactly one check is returned
    // and reported.
    if (check == kDestinationAccepted) {
        matched = VXFirstLinkInFolderPath(destination);
        if (!matched.IsEmpty()) check = kDestinationThroughLink;
    }
    // Creating the folder tree is part of validation, so an accepted destination exists on return,
    // and the space check that follows runs on a folder that now exists.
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
    // Each piece is translated on its own and the results are joined into one format string.
    for (std::u16string_view piece : message.pieces) format += VXTranslate(piece);
    // The no-space message takes the display name twice and every other message takes the short
    // name once, so each translated format must match its count of arguments.
    const VXString text = check == kDestinationNoSpace
                              ? VXString::Formatted(format.View(), VXProductName(kVXNameDisplay),
                                                    VXProductName(kVXNameDisplay))
                              : VXString::Formatted(format.View(), VXProductName(kVXNameShort));
    VXString line = VXString::Formatted(u"Destination \"%s\" refused: %s", given, text);
    // The resolved spelling is added only when it differs from the given one, for example given
    // "D:\Games" and judged as "D:\Games\".
    if (!destination.IsEmpty() && destination != given) line += VXString::Formatted(u" (as \"%s\")", destination);
    if (!matched.IsEmpty()) line += VXString::Formatted(u" (the folder \"%s\")", matched);
    if (check == kDestinationTooDeep) {
        // For example, a 100-character destination and a deepest file of 180 characters are
        // reported as 280.
        line += VXString::Formatted(u" (its deepest file would have a path of %d characters; at most %d work)",
                                    destination.Length() + places.deepestFile, kLongestUsablePath);
    }
    VXLog(kLogSource, line.View(), kVXLogError);
    // Reported after logging, so an unattended install whose questions only log still keeps the
    // detailed line.
    questions.ReportError(VXTranslate(message.caption), text);
    return check;
}
