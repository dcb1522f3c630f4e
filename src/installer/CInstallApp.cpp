#include "installer/CInstallApp.h"

#include <iterator>

#include "foundation/VXStringGlobals.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXTimer.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"
#include "installer/EnvironmentChecks.h"
#include "installer/InstallerSetupFolder.h"
#include "installer/core/InstallOptions.h"
#include "installer/core/InstallerCommandLine.h"
#include "installer/core/InstallerExitCodes.h"
#include "shell/win/CShellEnvironment.h"
#include "toolkit/VXSkinLookup.h"
#include "toolkit/VXToolkit.h"
#include "toolkit/core/VXSkinRules.h"
#include "installer/CDependencyStage.h"
#include "wizard/CInstallPages.h"
#include "wizard/CInstallWizard.h"
#include "wizard/CInstallWork.h"

namespace {

constexpr const char16_t* kSource = u"CInstallApp::InitInstance";

// Static initialisation, before the entry point: a missing floppy or CD drive must never raise a
// system error box while files are probed, and the plug-ins' message is known before any window exists.
UINT InitialiseProcess() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return ::RegisterWindowMessageW(L"RC Command Code");
}
const UINT g_rcCommandCode = InitialiseProcess();

void Log(const VXString& message, int level = kVXLogInfo) { VXLog(kSource, message.View(), level); }

// Earlier installers that ran without administrator rights had their machine-wide writes redirected
// into the user's VirtualStore; those stale copies would shadow what this installer writes. The keys
// stay open until start-up ends, so the hive is not unloaded and reloaded in between.
struct WriteRedirectionCleanup {
    VXRegistryKey machine;
    VXRegistryKey machineWow64;

    void Run() {
        Clean(u"Software\\Classes\\VirtualStore\\Machine\\Software", machine);
        Clean(u"Software\\Classes\\VirtualStore\\Machine\\Software\\Wow6432Node", machineWow64);
    }

private:
    static void Clean(const char16_t* path, VXRegistryKey& key) {
        key = VXRegistryKey::Open(HKEY_CURRENT_USER, path, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE);
        if (!key || !key.OpenSubKey(u"Quorvel", KEY_READ)) return;
        // The whole tree: a leftover key usually has subkeys, which a single-key delete refuses.
        if (key.DeleteTree(u"Quorvel")) {
            Log(VXString(u"Removed the redirected copy HKEY_CURRENT_USER\\") + path + u"\\Quorvel");
        }
    }
};

// A launcher name from the product information may only name a file inside the folder it is renamed in.
bool IsPlainFileName(const VXString& name) {
    if (name.IsEmpty() || name == u"." || name == u"..") return false;
    return name.FindOneOf(u"\\/:*?\"<>|") < 0;
}

// Milliseconds from the process's creation to now: what the system and the loader took before the
// entry point, and the start-up steps after it.
double MillisecondsSinceProcessStart() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1.0;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    const uint64_t from = ticks(created);
    const uint64_t to = ticks(now);
    return to >= from ? static_cast<double>(to - from) / 10000.0 : -1.0;  // 100 ns units
}

// The start-up steps before the log exists are timed on the side and written once it does, so that a
// slow start can be told apart from a slow install.
class StartupTimes {
public:
    void Step(const char16_t* name) {
        if (count_ < kMaxSteps) steps_[count_++] = {name, timer_.GetElapsed(true)};
    }
    VXString Describe(double beforeEntry) const {
        VXString line = VXString::Formatted(u"Start-up: %d ms from process start to the first step",
                                            static_cast<int>(beforeEntry));
        for (int i = 0; i < count_; ++i) {
            line += VXString::Formatted(u", %s %d ms", steps_[i].name, static_cast<int>(steps_[i].milliseconds + 0.5));
        }
        return line;
    }

private:
    static constexpr int kMaxSteps = 8;
    struct Entry {
        const char16_t* name;
        double milliseconds;
    };
    VXTimer timer_;
    Entry steps_[kMaxSteps] = {};
    int count_ = 0;
};

VXString ProductVersion() {
    VXString version;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(version);
        if (!info->GetVersion(&out)) version.Empty();
    }
    return version;
}

}  // namespace

CInstallApp::CInstallApp() = default;

CInstallApp::~CInstallApp() { instanceMutex_.reset(); }

UINT CInstallApp::RcCommandCodeMessage() { return g_rcCommandCode; }

bool CInstallApp::InitInstance() {
    const double beforeEntry = MillisecondsSinceProcessStart();
    StartupTimes times;
    const VXString joinedArguments = JoinInstallerArguments(Arguments());
    // Decided before anything can show a message: in a silent install not even the support modules
    // failing to load may wait for a person. The log's place is needed as soon as there is a log.
    CInstallOptions early;
    ParseInstallerOptions(joinedArguments.View(), early);
    SetUnattendedStart(early.silent);

    // 1, 2: OLE and the user's locale for numbers written for people.
    StartOle();
    times.Step(u"OLE");
    VXStringGlobals::Instance().SelectUserLocale();
    times.Step(u"locale");

    // 3: the instance mutex; whether another installer holds it is asked later, once messages can be
    // shown in the user's language.
    instanceMutex_ = std::make_unique<InstanceMutex>();
    times.Step(u"instance mutex");

    // 4: write-redirection leftovers.
    WriteRedirectionCleanup redirection;
    redirection.Run();
    times.Step(u"write-redirection clean-up");

    // 5: the location service. The support modules come from the setup's "Playvane\" folder, and only
    // from there (they are loaded by full path).
    VXLocationService& location = VXLocationService::Instance();
    setupFolder_ = location.InstallerFolder();
    const VXString moduleFolder = setupFolder_ + u"Playvane\\";
    location.SetStartupFlag(true);
    location.SetThirdProgramPath(moduleFolder);
    location.SetSecondProgramPath(moduleFolder);
    times.Step(u"location service");

    // 6: the support modules and the product information; without them nothing else can run.
    if (!LoadSupportModules()) {
        SetExitCode(kExitInstallFailed);
        return false;
    }
    times.Step(u"support modules");
    if (!early.logFile.IsEmpty() && !MoveLog(early.logFile, early.silent)) {
        SetExitCode(kExitLogFileFailed);
        return false;
    }
    Log(VXString(u"Start: ") + location.ProgramPath() + u" " + joinedArguments);
    Log(times.Describe(beforeEntry));
    Log(VXString(u"Setup folder: ") + setupFolder_);

    // 7: the install path of this product's installation name, in this process's block only.
    const VXString installationName = VXProductName(kVXNameKey);
    location.DetermineInstallPath(installationName, false, true);
    Log(VXString::Formatted(u"Product: %s, version %s; install path: %s", installationName, ProductVersion(),
                            location.InstallPath().IsEmpty() ? VXString(u"(none yet)") : location.InstallPath()));

    // 8: Install.xml.
    InstallerConfigurationReport configuration;
    ReadInstallerConfiguration(setupFolder_, &configuration);
    for (const VXString& line : DescribeInstallerConfiguration(configuration)) Log(line);

    // 9: the options.
    ParseInstallerOptions(joinedArguments.View());
    VXSupportModules::Get().SetSilent(InstallOptions.silent);

    // 10, 11: appearance and language.
    ApplyAppearanceAndLanguage();

    // 12: one installer at a time.
    if (RefuseSecondInstaller()) {
        SetExitCode(kExitAnotherInstaller);
        return false;
    }

    // 13: the environment checks.
    if (EnvironmentCheckSkipRequested()) {
        Log(u"Ctrl+Shift+F held: environment checks skipped");
    } else {
        int exitCode = kExitInstallFailed;
        if (!CheckEnvironment(&exitCode)) {
            Log(VXString::Formatted(u"Environment checks refused the install (exit code %d)", exitCode));
            SetExitCode(exitCode);
            return false;
        }
    }

    // 14: the launcher carries the product's own name.
    RenameLauncher();

    // 15: the wizard.
    RunWizard();

    // 16: the registry keys of step 4 close as |redirection| goes.
    return false;
}

void CInstallApp::ExitInstance() {
    VXUnregisterToolkitClasses();
    VXGraphicalApp::ExitInstance();
}

bool CInstallApp::MoveLog(const VXString& file, bool silent) {
    // A relative name is taken from the folder the installer was started in, as the person typed it.
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD length = ::GetFullPathNameW(file.wc_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    const VXString path = (length > 0 && length < std::size(full)) ? VXString(AsU16(full)) : file;
    IVXLog* log = VXSupportModules::Get().Log();
    if (log && log->SetLogPath(path.wc_str())) return true;
    const int error = static_cast<int>(::GetLastError());
    // The line goes to the log in its usual place, where support staff look when the given one is missing.
    Log(VXString::Formatted(u"The log file %s given with /Log cannot be opened (error %d): the installer stops", path,
                            error),
        kVXLogError);
    if (!silent) {
        const VXString caption = VXTranslate(u"Install Error");
        const VXString text =
            VXString::Formatted(VXTranslate(u"The log file %s cannot be opened.\r\n\r\nPlease give a file in a folder "
                                            u"that exists and that you may write to.")
                                    .View(),
                                path);
        VXShowMessage(nullptr, caption.View(), text.View(), {u"OK"}, u"OK");
    }
    return false;
}

bool CInstallApp::RefuseSecondInstaller() {
    if (!instanceMutex_ || !instanceMutex_->AnotherInstallerRuns()) return false;
    const VXString caption = VXTranslate(VX_SECOND_INSTALLER_CAPTION);
    const VXString text = VXTranslate(VX_SECOND_INSTALLER_TEXT);
    Log(VXString::Formatted(u"Another installer holds the instance mutex (error %d): %s",
                            static_cast<int>(instanceMutex_->Error()), VXString(VX_SECOND_INSTALLER_TEXT)),
        kVXLogError);
    // In a silent install the message service logs the message and answers at once.
    const VXString answer = VXShowMessage(nullptr, caption.View(), text.View(), {u"OK"}, u"OK");
    if (answer.IsEmpty() && !InstallOptions.silent) {
        // No message service to show it: the system's own box still tells the person who started us.
        ::MessageBoxW(nullptr, text.wc_str(), caption.wc_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    }
    return true;
}

void CInstallApp::ApplyAppearanceAndLanguage() {
    IVXTools* tools = VXSupportModules::Get().Tools();
    // 10: the title-bar icon and the skin. The installer's own skins sit in its setup folder; the
    // user's chosen skin (when valid) only picks which of those by its folder's name.
    if (IVXAppearance* appearance = tools ? tools->GetAppearance() : nullptr) {
        appearance->SetTitleBarIcon(L"Titlebar Icon");
        const VXString skinFolder = setupFolder_ + u"Playvane\\Skins\\Standard View";
        VXString name = VXSkinNameFromFolder(VXLookUpSkin().View());
        if (name.IsEmpty() || !VXIsValidSkin(skinFolder + u"\\" + name)) name = VXProductSetting(u"/*/General/MegaSkin");
        // A setting is no path: a name that would leave the skins folder is not taken.
        if (name == u"." || name == u".." || name.FindOneOf(u"\\/:") >= 0) {
            Log(VXString(u"Skin name refused (not a plain folder name): ") + name, kVXLogWarning);
            name.Empty();
        }
        const VXString skin = skinFolder + u"\\" + name;
        if (appearance->SetSkin(skin.wc_str())) {
            Log(VXString(u"Skin: ") + skin);
        } else if (!name.IsEmpty() && appearance->SetSkin(skinFolder.wc_str())) {
            // A stale skin name must not cost the installer its own look.
            Log(VXString::Formatted(u"Skin %s is not usable: the installer's default skin is used", skin), kVXLogWarning);
        } else {
            Log(VXString(u"No usable skin in ") + skinFolder + u": the built-in look is used", kVXLogWarning);
        }
    } else {
        Log(u"No appearance service in the support modules: the system look is used");
    }
    // 11: the language selection, when the product asks for it. A silent install never waits for a
    // choice: it keeps the default language.
    if (VXProductSettingInt(u"/*/Installer/ShowLanguageSelection", 0) != 0) {
        IVXLanguageChooser* chooser = tools ? tools->GetLanguageChooser() : nullptr;
        if (!chooser) {
            Log(u"A language choice is configured, but the support modules offer no language selection");
        } else if (InstallOptions.silent) {
            Log(u"Silent install: the language selection is not shown");
        } else {
            VXString chosen;
            VXDllString out(chosen);
            if (!chooser->ShowSelection(nullptr, &out)) Log(u"No language chosen: the current language stays");
        }
    }
    if (IVXTranslation* translation = VXSupportModules::Get().Translation()) {
        VXString language;
        VXDllString out(language);
        if (translation->GetLanguageName(&out)) Log(VXString(u"Language: ") + language);
    }
}

void CInstallApp::RenameLauncher() {
    VXString launcher;
    if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(launcher);
        if (!info->GetLauncherName(&out)) launcher.Empty();
    }
    if (!IsPlainFileName(launcher)) {
        if (!launcher.IsEmpty()) Log(VXString(u"Launcher name refused (not a plain file name): ") + launcher, kVXLogWarning);
        return;
    }
    const VXString folder = setupFolder_ + u"System\\Always Overwrite\\";
    const VXString from = folder + u"Hubrell Launcher.exe";
    const VXString to = folder + launcher;
    if (from.EqualsNoCase(to.View())) return;
    // Fails harmlessly when an earlier run already renamed it, or the setup folder is read-only media.
    if (::MoveFileW(from.wc_str(), to.wc_str())) {
        Log(VXString(u"Launcher renamed to ") + to);
    } else {
        Log(VXString::Formatted(u"Launcher not renamed to %s (error %d)", to, static_cast<int>(::GetLastError())));
    }
}

void CInstallApp::RunWizard() {
    Log(u"Install options after start-up:");
    for (const VXString& line : DescribeInstallOptions(InstallOptions)) Log(VXString(u"  ") + line);
    // Every install registers the product's file types: without the catalogue it would associate none
    // and empty the product's Default Programs list, so it stops here, before anything is installed.
    if (!RequireFileAssociationCatalog(nullptr, InstallOptions.silent)) {
        SetExitCode(kExitInstallFailed);
        return;
    }
    CWizardOutcome outcome = CWizardOutcome::kFailed;
    VXString stoppedStep;
    {
        CInstallWork work(InstallOptions, setupFolder_);
        CInstallWizard wizard(InstallOptions, work);
        // Stage 0: the dependencies, with the installer's support folders. A dependency that fails and
        // may not go on cancels the wizard; a download offers Cancel on the progress page meanwhile.
        CDependencyStage dependencies(
            InstallOptions, work.Steps(), [&wizard] { wizard.CancelWizard(); },
            [&wizard](bool allowed) { wizard.CopyAndInstallPage().SetCancelAllowed(allowed); });
        work.SetDependencyStage([&dependencies](ICopyAndInstallPage& page) { return dependencies.Run(page); },
                                [&dependencies] { dependencies.Cancel(); });
        outcome = wizard.Run(nullptr);
        stoppedStep = wizard.StoppedStep();
    }
    SetExitCode(ExitCodeForWizard(outcome));
    // The line that scripts and support staff look for in the log of a failed install.
    if (!stoppedStep.IsEmpty()) {
        Log(VXString::Formatted(u"The install stopped in the step \"%s\" (exit code %d)", stoppedStep, ExitCode()),
            kVXLogError);
    }
    Log(VXString::Formatted(u"Exit code %d", ExitCode()));
}
