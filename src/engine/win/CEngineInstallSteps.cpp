/*
 * Carries out the install sequence's steps on the real machine by handing each one to a member
 * helper (file installer, earlier-install clean-up, install records, product data, settings
 * migration) and turning what it reports into a CStepOutcome. Steps that arrive as hooks log a
 * warning and report NothingToDo when the hook is empty. The clean-up's inspection is kept and
 * read again later: CleanDestination and WritePlacedFilesRecord use its stored answer rather than
 * the disk. System files are installed pass by pass from SystemFilePasses. InstallFolder sends a
 * pass to InstallSystemFolder, which drops one image kind and tells the file installer whether to
 * switch redirection around each operation.
 */
#include "engine/win/CEngineInstallSteps.h"

#include <objbase.h>

#include <cstdint>
#include <vector>

#include "foundation/VXFolderPath.h"
#include "foundation/VXLocationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXFileVersion.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXStagedCopy.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"
#include "foundation/win/WinText.h"

namespace {

constexpr std::u16string_view kLogSource = u"CEngineInstallSteps";

// Used only for log text; any kind other than the two program-image kinds reads "other".
std::u16string_view ImageKindName(CImageKind kind) {
    switch (kind) {
        case kImage32:
            return u"32-bit";
        case kImage64:
            return u"64-bit";
        default:
            return u"other";
    }
}

// Returns the 32-bit system folder with a trailing backslash, or empty when the call fails (0) or
// the folder would not fit MAX_PATH (a result of MAX_PATH or more is the size the buffer would
// have needed).
VXString SystemWow64Folder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return VXString();
    return VXWithTrailingBackslash(AsU16(folder));
}

}  // namespace

// Members are built in the order the class declares them, not the order of this list; installer_
// is declared before cleanup_, so the file installer the clean-up keeps a reference to is already
// built. A null |registrar| means the system registrar, here and in the file installer.
CEngineInstallSteps::CEngineInstallSteps(CEngineChoices& options, CEngineResult& result, CInstallRoots roots,
                                         CSystemFileFolders systemFolders, CEngineStepHooks hooks,
                                         IComponentRegistrar* registrar)
    : options_(options),
      roots_(roots),
      systemFolders_(std::move(systemFolders)),
      hooks_(std::move(hooks)),
      registrar_(registrar ? *registrar : CSystemRegistrar::Instance()),
      installer_(options, result, roots, registrar),
      cleanup_(options, installer_, roots),
      uninstall_(options, roots),
      installations_(options, roots),
      productData_(options, roots),
      migration_(options, roots) {}

// /NoDependencies is checked before the hook, so it wins even when a dependency step exists.
CStepOutcome CEngineInstallSteps::InstallDependencies(ICopyAndInstallPage& page) {
    if (options_.noDependencies) {
        VXLog(kLogSource, u"Dependencies: not installed (/NoDependencies)");
        return CStepOutcome::NothingToDo(VXString(u"/NoDependencies"));
    }
    if (!hooks_.installDependencies) {
        VXLog(kLogSource, u"Dependencies: this build has no dependency step; none were installed", kVXLogWarning);
        return CStepOutcome::NothingToDo(VXString(u"no dependency step in this build"));
    }
    return hooks_.installDependencies(page);
}

CStepOutcome CEngineInstallSteps::InstallPluginsAndPackages(ICopyAndInstallPage& page) {
    if (!hooks_.installPluginsAndPackages) {
        VXLog(kLogSource, u"Plug-ins and packages: this build has no plug-in step; none were installed", kVXLogWarning);
        return CStepOutcome::NothingToDo(VXString(u"no plug-in step in this build"));
    }
    return hooks_.installPluginsAndPackages(page);
}

// Always ends in a backslash, so callers append names directly.
VXString CEngineInstallSteps::SetupFolder() { return VXWithTrailingBackslash(roots_.SetupFolder().View()); }

VXString CEngineInstallSteps::ProductName() { return VXProductName(kVXNameShort); }

VXString CEngineInstallSteps::MainProgram() { return ProductMainProgram(); }

// Reads the main program in the install path the location service publishes; 0 when that path or
// the program name is empty, or when no version can be read.
uint64_t CEngineInstallSteps::InstalledMainProgramVersion() {
    const VXString installed = VXWithTrailingBackslash(LocationInstallPath(roots_.Location()).View());
    if (installed.IsEmpty() || MainProgram().IsEmpty()) return 0;
    return VXFileVersionOrZero(installed + MainProgram());
}

// The setup's copy lies under "Playvane\" in the setup folder; an empty program name gives 0 as
// above.
uint64_t CEngineInstallSteps::SetupMainProgramVersion() {
    if (MainProgram().IsEmpty()) return 0;
    return VXFileVersionOrZero(SetupFolder() + u"Playvane\\" + MainProgram());
}

CStepOutcome CEngineInstallSteps::InspectDestination() {
    cleanup_.InspectDestination();
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::CleanDestination() {
    cleanup_.CleanDestination();
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::PrepareDestination() {
    productData_.PrepareDestination();
    // Only the marker's path is recorded here, so that WritePlacedFilesRecord lists it with this
    // install's placements.
    if (options_.portable) installer_.NotePlaced(VXWithTrailingBackslash(options_.destination.View()) + kPortableMarkerName);
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::LoadDefaultLibraryAndSettings() {
    productData_.LoadDefaultLibraryAndSettings();
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::MigratePreviousVersion() {
    migration_.MigratePreviousVersion();
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::CopySupportModules(ICopyAndInstallPage& page) {
    // The file installer asks the user to retry a failed module, so this reports failure only
    // after the user declines.
    if (!installer_.CopySupportModules(&page)) return CStepOutcome::Failed(VXString(u"support modules not copied"));
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::WriteInstallationsRecord() {
    installations_.Write();
    return CStepOutcome::Done();
}

// Unloads in-process COM libraries that this process has loaded and no longer uses.
CStepOutcome CEngineInstallSteps::FreeUnusedLibraries() {
    ::CoFreeUnusedLibraries();
    return CStepOutcome::Done();
}

bool CEngineInstallSteps::IsRedirected() const {
    // An explicit 0 or 1 in the folders overrides the check. Otherwise the answer is true only for
    // a 32-bit build running under WOW64 when redirection can be switched off.
    if (systemFolders_.redirected >= 0) return systemFolders_.redirected != 0;
    return sizeof(void*) == 4 && VXIsWow64Process() && CRedirectionOff::IsAvailable();
}

// Example: on 64-bit Windows the first pass goes to the native folder, leaves out 32-bit images,
// has no fonts folder and is marked native. The second goes to the 32-bit folder with the fonts
// folder and leaves out 64-bit images, so fonts are installed once. On 32-bit Windows there is a
// single pass.
std::vector<CSystemFilePass> CEngineInstallSteps::SystemFilePasses() {
    const bool windows64 = systemFolders_.windows64 >= 0 ? systemFolders_.windows64 != 0 : VXIsWindows64Bit();
    const VXString fonts = systemFolders_.fontsFolder.IsEmpty() ? roots_.FontsFolder() : systemFolders_.fontsFolder;
    const VXString system = systemFolders_.nativeSystemFolder.IsEmpty() ? roots_.SystemFolder()
                                                                        : systemFolders_.nativeSystemFolder;
    std::vector<CSystemFilePass> passes;
    if (!windows64) {
        // 32-bit Windows has one system folder, and a 64-bit image could not be loaded from it.
        passes.push_back({system, fonts, kImage64, false});
        return passes;
    }
    VXString wow = systemFolders_.wowSystemFolder;
    if (wow.IsEmpty()) {
        // A 32-bit process reaches the 32-bit folder through the redirected system folder name.
        wow = sizeof(void*) == 4 ? system : SystemWow64Folder();
    }
    passes.push_back({system, VXString(), kImage32, true});
    passes.push_back({wow, fonts, kImage64, false});
    return passes;
}

CStepOutcome CEngineInstallSteps::InstallFolder(int mode, ICopyAndInstallPage& page, const VXString& source,
                                                const VXString& target, VXStringArray* registerList,
                                                const CSystemFilePass* pass) {
    // Without a pass, the folder is installed as it is, with no image filtering and no
    // native-folder handling.
    const bool ok = pass ? InstallSystemFolder(mode, page, source, target, registerList, *pass)
                         : installer_.InstallFolder(mode, &page, source, target, registerList);
    // One file that cannot be installed fails the whole step; a scheduled, kept or skipped file
    // does not.
    if (!ok) return CStepOutcome::Failed(VXString::Formatted(u"a file of \"%s\" could not be installed", source));
    return CStepOutcome::Done();
}

bool CEngineInstallSteps::InstallSystemFolder(int mode, ICopyAndInstallPage& page, const VXString& source,
                                              const VXString& target, VXStringArray* registerList,
                                              const CSystemFilePass& pass) {
    const VXString sourceFolder = VXWithTrailingBackslash(source.View());
    const VXString targetFolder = VXWithTrailingBackslash(target.View());
    VXDirectoryLister lister(sourceFolder, VXString(), true);
    const uint64_t total = lister.TotalSize();
    page.SetProgressRange(0, 100);
    page.SetProgressPosition(0);
    page.PumpMessages();
    // A 32-bit installer reaches the native folder with redirection off, which the file installer
    // switches around each single operation on a target.
    installer_.SetNativeSystemPass(pass.native64, pass.native64 && IsRedirected());
    uint64_t done = 0;
    bool ok = true;
    const int count = lister.Count();
    // The loop ends at the first file whose result is kFailed. The pass is still reset below,
    // because the loop exits through its condition rather than a return.
    for (int index = 0; index < count && ok; ++index) {
        const VXString file = lister.Item(index);
        const uint64_t size = lister.Info(index).size;
        const CImageKind kind = ReadFileImageKind(file);
        // A left-out image is logged and not installed, but its bytes still move the progress bar,
        // so the bar reaches 100.
        if (pass.skippedImages != kImageNone && kind == pass.skippedImages) {
            VXLog(kLogSource, VXString::Formatted(u"System file pass for \"%s\": %s program image \"%s\" left out",
                                                  targetFolder, ImageKindName(kind), file)
                                  .View());
        } else {
            // Keeps subfolders: source "C:\S\sys\" and file "C:\S\sys\a\b.dll" give "a\b.dll"
            // under the target folder.
            const VXString relative = file.Mid(sourceFolder.Length());
            ok = installer_.InstallFile(file, targetFolder + relative, registerList, mode, &page) != CFileResult::kFailed;
        }
        done += size;
        // Progress counts bytes: 30 of 120 bytes done gives 25. An empty folder set (total 0)
        // stays at 0 instead of dividing by zero.
        page.SetProgressPosition(total ? static_cast<int>(done * 100 / total) : 0);
        page.PumpMessages();
    }
    // Turns the native pass off so that later installs outside a pass work in the normal view.
    installer_.SetNativeSystemPass(false);
    return ok;
}

CStepOutcome CEngineInstallSteps::StopMediaServerProduct(ICopyAndInstallPage&) {
    cleanup_.StopMediaServerProduct();
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::CopyLicense(const VXString& source, const VXString& target) {
    // A setup without a licence is NothingToDo, not a failure.
    if (!VXFileSystem::FileExists(source)) return CStepOutcome::NothingToDo(VXString(u"no licence in the setup"));
    ::SetFileAttributesW(VXLongPath(target).wc_str(), FILE_ATTRIBUTE_NORMAL);
    unsigned long error = 0;
    if (!VXCopyFileIntoPlace(source, target, true, &error)) {
        VXLog(kLogSource, VXString::Formatted(u"License copy to \"%s\" failed (error %d)", target,
                                              static_cast<int>(error))
                              .View(),
              kVXLogWarning);
        return CStepOutcome::Failed(VXString(u"licence not copied"));
    }
    // Noted so that the placed-files record lists the licence.
    installer_.NotePlaced(target);
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::RegisterComponent(const VXString& path, bool component64) {
    // 64-bit components go through the 64-bit registrar, the others are registered in this
    // process. A failure carries the path as its text.
    const bool ok = component64 ? registrar_.RegisterWith64BitRegistrar(path) : registrar_.RegisterInProcess(path);
    VXLog(kLogSource, VXString::Formatted(ok ? u"Registered \"%s\"" : u"Registration of \"%s\" failed", path).View(),
          ok ? kVXLogInfo : kVXLogWarning);
    return ok ? CStepOutcome::Done() : CStepOutcome::Failed(path);
}

// The hook returns nothing, so whenever a hook exists the step reports Done.
CStepOutcome CEngineInstallSteps::RegisterPluginSilently(const VXString& path) {
    if (!hooks_.registerPluginSilently) {
        VXLog(kLogSource,
              VXString::Formatted(u"\"%s\" is an input plug-in; this build has no plug-in registration", path).View(),
              kVXLogWarning);
        return CStepOutcome::NothingToDo(VXString(u"no plug-in registration in this build"));
    }
    hooks_.registerPluginSilently(path);
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::SetSecondProgramPath(const VXString& folder) {
    LocationSetSecondProgramPath(roots_.Location(), folder);
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::ApplyRegistryTable() {
    if (!hooks_.applyRegistryTable) {
        VXLog(kLogSource, u"Registry entry table: this build has none; nothing was written", kVXLogWarning);
        return CStepOutcome::NothingToDo(VXString(u"no registry entry table in this build"));
    }
    // The table names the product's programs by the install path the location service publishes. A
    // path that is not this destination (one that did not fit the published slot, or was never set)
    // would point every command at another folder or at none.
    const VXString published = LocationInstallPath(roots_.Location());
    const VXFolderPath installPath = VXNormalizeFolderPath(published.View());
    const VXFolderPath destination = VXNormalizeFolderPath(options_.destination.View());
    // A path that cannot be normalized, on either side, also stops the table from being written.
    if (!installPath.Ok() || !destination.Ok() || !VXIsSameFolder(installPath.folder.View(), destination.folder.View())) {
        VXLog(kLogSource,
              VXString::Formatted(u"Registry entry table not written: the published install path \"%s\" is not the "
                                  u"destination \"%s\"",
                                  published, options_.destination)
                  .View(),
              kVXLogError);
        return CStepOutcome::Failed(VXString(u"the published install path is not the destination"));
    }
    hooks_.applyRegistryTable();
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::WriteUninstallEntry() {
    // Portable installs get no Uninstall entry; an incomplete write fails the step.
    if (options_.portable) return CStepOutcome::NothingToDo(VXString(u"portable install"));
    if (!uninstall_.Write()) return CStepOutcome::Failed(VXString(u"the Uninstall entry is incomplete"));
    return CStepOutcome::Done();
}

CStepOutcome CEngineInstallSteps::WritePlacedFilesRecord() {
    const VXString destination = VXWithTrailingBackslash(options_.destination.View());
    CPlacedFiles record;
    // What earlier installs placed and is still there stays the product's (an uninstaller removes it).
    for (const VXString& entry : cleanup_.EarlierInstall().placed.Entries()) {
        const bool folder = entry.EndsWith(u"\\");
        if (folder ? VXFileSystem::FolderExists(destination + entry) : VXFileSystem::FileExists(destination + entry)) {
            record.Add(entry.View());
        }
    }
    record.Merge(installer_.Placed());
    if (!installations_.WritePlacedFiles(record)) return CStepOutcome::Failed(VXString(u"the record is incomplete"));
    return CStepOutcome::Done();
}

void CEngineInstallSteps::ShowError(ICopyAndInstallPage& page, const VXString& caption, const VXString& text) {
    // Logged first, so the error is in the log whatever the user does with the message.
    VXLog(kLogSource, VXString::Formatted(u"%s: %s", caption, text).View(), kVXLogError);
    page.Questions().ReportError(caption, text);
}
