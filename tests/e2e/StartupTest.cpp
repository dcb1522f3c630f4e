// Setup.exe's start-up, end to end: the driver starts the assembled sample setup (a private copy in a
// private Wine prefix, prepared by tools/run-e2e), watches for its message boxes, reads their caption
// and text, dismisses them, and checks the exit code, the log and the setup folder afterwards.
//
// Environment: VX_E2E_SETUP_FOLDER, the Windows path of the setup folder copy (with a trailing
// backslash). Needs a display (boxes are real windows).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "E2ESupport.h"
#include "support/WizardDriver.h"
#include "foundation/win/ScopedHandle.h"
#include "support/DialogWindows.h"

namespace {

using e2e::Environment;
using e2e::FileExists;
using e2e::ReadFile;
using e2e::SetupFolder;

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    return (n > 0 && n <= MAX_PATH) ? std::wstring(temp) : std::wstring();
}

std::wstring LogPath() { return TempFolder() + L"Sonarel Setup.log"; }

std::string Utf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

// A message box seen while Setup.exe ran.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
};

BOOL CALLBACK FindFirstButton(HWND window, LPARAM parameter) {
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (_wcsicmp(className, L"Button") == 0) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

// Presses the box's first button, as a person would.
void Dismiss(HWND box) {
    HWND button = nullptr;
    ::EnumChildWindows(box, FindFirstButton, reinterpret_cast<LPARAM>(&button));
    if (button) {
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    } else {
        ::PostMessageW(box, WM_CLOSE, 0, 0);
    }
}

struct SetupRun {
    bool started = false;
    bool finished = false;
    DWORD exitCode = 0;
    std::vector<SeenBox> boxes;
    std::string newLog;  // what the run added to the log
};

// Answers a box of Setup.exe itself instead of dismissing it; false leaves it to the dismissal.
using BoxAnswer = std::function<bool(HWND box)>;

// Starts Setup.exe from the setup folder with |arguments|, dismisses every box it shows (noting caption
// and text; |answer| may answer one first) and waits for it to end, at most |limitMs|; a program still
// running then is killed. |cancelWizard|: once the wizard's window is there, Cancel is sent to it once
// (its question is a box like the others).
SetupRun RunSetup(const std::wstring& arguments, DWORD limitMs = 60000, const BoxAnswer& answer = nullptr,
                  bool cancelWizard = false) {
    SetupRun run;
    const size_t logBefore = ReadFile(LogPath()).size();
    const std::wstring program = SetupFolder() + L"Setup.exe";
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);

    // The job ends Setup.exe with the test, whatever happens to the test.
    ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          SetupFolder().c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << Utf8(program) << " (error " << ::GetLastError() << ")";
        return run;
    }
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    ::AssignProcessToJobObject(job.get(), processHandle.get());
    ::ResumeThread(threadHandle.get());
    run.started = true;

    const DWORD start = ::GetTickCount();
    HWND lastBox = nullptr;
    bool cancelled = false;
    while (::WaitForSingleObject(processHandle.get(), 20) == WAIT_TIMEOUT) {
        if (cancelWizard && !cancelled) {
            if (HWND wizard = ::FindWindowW(L"Vexton Popup Class", nullptr)) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(wizard, &owner);
                if (owner == process.dwProcessId && ::IsWindowVisible(wizard)) {
                    ::Sleep(300);
                    ::PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    cancelled = true;
                }
            }
        }
        if (::GetTickCount() - start > limitMs) {
            ::TerminateProcess(processHandle.get(), 999);
            ::WaitForSingleObject(processHandle.get(), 5000);
            ADD_FAILURE() << "Setup.exe " << Utf8(arguments) << " did not end within " << limitMs << " ms";
            break;
        }
        const HWND found = vxtest::FindDialogOf(process.dwProcessId);
        if (found && found != lastBox) {
            // Give the box a moment to finish building its controls before reading them.
            ::Sleep(100);
            SeenBox box;
            box.caption = vxtest::WindowText(found);
            box.text = vxtest::WindowText(::GetDlgItem(found, 0xFFFF));
            run.boxes.push_back(box);
            lastBox = found;
            if (!(answer && answer(found))) Dismiss(found);
        }
    }
    ::GetExitCodeProcess(processHandle.get(), &run.exitCode);
    run.finished = run.exitCode != STILL_ACTIVE;
    const std::string log = ReadFile(LogPath());
    if (log.size() > logBefore) run.newLog = log.substr(logBefore);
    return run;
}

bool LogHas(const SetupRun& run, const std::string& text) { return run.newLog.find(text) != std::string::npos; }

// Holds the installers' mutex as a running installer would.
class OtherInstaller {
public:
    OtherInstaller() : mutex_(::CreateMutexW(nullptr, FALSE, L"Global\\Vexton Installer")) {}
    bool Holds() const { return static_cast<bool>(mutex_); }

private:
    ScopedHandle mutex_;
};

const std::wstring kSecondInstallerText =
    L"Another instance of the Vexton installer is already running on this system.\r\n\r\n"
    L"Please finish any other Vexton installations and try again.";

std::wstring CriticalErrorText(const std::wstring& reason) {
    return L"The following module has failed to load:\r\n" + SetupFolder() +
           L"Setup.exe\r\n\r\nIt has reported the following error:\r\n\r\n" + reason +
           L"\r\n\r\nPlease reinstall the latest version of the program.";
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SetupFolder().empty()) << "VX_E2E_SETUP_FOLDER is not set (run through tools/run-e2e)";
        ASSERT_TRUE(FileExists(SetupFolder() + L"Setup.exe"));
    }
};

TEST_F(Startup, SilentStartReadsTheSetupAndLogsTheOptions) {
    const SetupRun run = RunSetup(L"/Silent /NoRun /DistributorID Shop 7");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty());
    const std::string setup = Utf8(SetupFolder());
    EXPECT_TRUE(LogHas(run, "Install.xml: " + setup + "Install.xml (version 1.0)")) << run.newLog;
    EXPECT_TRUE(LogHas(run, "silent: 1"));
    EXPECT_TRUE(LogHas(run, "noRun: 1"));
    EXPECT_TRUE(LogHas(run, "upgrade: 0"));
    EXPECT_TRUE(LogHas(run, "DistributorId: \"Shop 7\""));
    EXPECT_TRUE(LogHas(run, "SupportFolders: 2"));
    EXPECT_TRUE(LogHas(run, "  " + setup + "Shared Support\\"));
    EXPECT_TRUE(LogHas(run, "setupMediaFolder: \"" + setup + "Media\\\""));
    EXPECT_TRUE(LogHas(run, "libraryFolder: \"" + setup + "Library\\\""));
    // The launcher now carries the product's name.
    EXPECT_TRUE(FileExists(SetupFolder() + L"System\\Always Overwrite\\Sonarel Launcher.exe"));
    EXPECT_FALSE(FileExists(SetupFolder() + L"System\\Always Overwrite\\Hubrell Launcher.exe"));
}

TEST_F(Startup, AnInteractiveStartOpensTheWizardAndACancelEndsIt) {
    const size_t logBefore = ReadFile(LogPath()).size();
    e2e::WizardDriver driver;
    ASSERT_TRUE(driver.Start(SetupFolder() + L"Setup.exe", L"", SetupFolder()));
    ASSERT_NE(driver.Wizard(), nullptr) << "no wizard window";
    ASSERT_TRUE(driver.WaitForPage(L"Welcome Welcome to the Install Wizard.")) << Utf8(driver.LastHeader());
    driver.Cancel();
    const vxtest::SeenDialog box = driver.Answer(L"Yes");
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.caption, L"Confirm Cancellation");
    EXPECT_EQ(driver.WaitForExit(), 1602u);
    const std::string log = ReadFile(LogPath()).substr(logBefore);
    EXPECT_NE(log.find("silent: 0"), std::string::npos);
    EXPECT_NE(log.find("Confirm Cancellation answered \"Yes\""), std::string::npos);
}

// The product asks for the language selection: the popup lists the setup's languages, the choice
// (German here) is what every later text uses; a silent start shows nothing and keeps the default.
void AskForTheLanguage() {
    const std::wstring path = SetupFolder() + L"Playvane\\Product.xml";
    std::string description = ReadFile(path);
    const std::string off = "<ShowLanguageSelection>0</ShowLanguageSelection>";
    const size_t at = description.find(off);
    ASSERT_NE(at, std::string::npos);
    description.replace(at, off.size(), "<ShowLanguageSelection>1</ShowLanguageSelection>");
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, description.data(), static_cast<DWORD>(description.size()), &written, nullptr);
    ::CloseHandle(file);
}

TEST_F(Startup, LanguageSelectionChoiceIsUsedForLaterTexts) {
    AskForTheLanguage();
    std::vector<std::wstring> listed;
    // The language first; then the wizard opens in that language and is cancelled (its question is
    // answered with its first button, Yes).
    const SetupRun run = RunSetup(L"", 60000, [&](HWND box) {
        HWND list = ::GetDlgItem(box, 100);
        if (!list) return false;
        const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            listed.emplace_back(text);
            if (listed.back() == L"German") ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }, true);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1602u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].caption, L"Language");
    const std::vector<std::wstring> expected = {L"English", L"German"};
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(LogHas(run, "Language chosen: German"));
    EXPECT_TRUE(LogHas(run, "Language: German"));
}

TEST_F(Startup, SilentStartKeepsTheDefaultLanguageWithoutAsking) {
    AskForTheLanguage();
    const SetupRun run = RunSetup(L"/Silent /NoRun");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(LogHas(run, "the language selection is not shown"));
    EXPECT_TRUE(LogHas(run, "Language: English"));
}

// Skins: the installer's own skins sit in its setup folder; the user's choice (a "Properties" value)
// picks one of them by its folder's name, when the chosen folder is a valid skin.
void WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

void ChooseSkin(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Sonarel 22\\Properties", 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, L"Standard View Skin", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

void PrepareSkins() {
    const std::string skin = "<PVMS version=\"3.0\" style=\"\"><MAINFRAME/></PVMS>";
    const std::wstring own = SetupFolder() + L"Playvane\\Skins\\Standard View\\";
    ::CreateDirectoryW((SetupFolder() + L"Playvane\\Skins").c_str(), nullptr);
    ::CreateDirectoryW(own.c_str(), nullptr);
    if (!FileExists(own + L"main.xml")) WriteText(own + L"main.xml", skin);
    ::CreateDirectoryW((own + L"Night").c_str(), nullptr);
    WriteText(own + L"Night\\main.xml", skin);
    // The user's copy of "Night" elsewhere, and a folder of that name that is no skin.
    for (const wchar_t* folder : {L"C:\\Chosen", L"C:\\Chosen\\Night", L"C:\\Broken", L"C:\\Broken\\Night"}) {
        ::CreateDirectoryW(folder, nullptr);
    }
    WriteText(L"C:\\Chosen\\Night\\main.xml", skin);
    WriteText(L"C:\\Broken\\Night\\main.xml", "<PVMS version=\"2.0\"><MAINFRAME/></PVMS>");
}

TEST_F(Startup, TheChosenSkinPicksTheInstallersSkinOfThatName) {
    PrepareSkins();
    ChooseSkin(L"C:\\Chosen\\Night");
    const SetupRun run = RunSetup(L"/Silent /NoRun");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(LogHas(run, Utf8(L"Skin: " + SetupFolder() + L"Playvane\\Skins\\Standard View\\Night")));
}

TEST_F(Startup, AnInvalidChosenSkinLeavesTheInstallersDefaultSkin) {
    PrepareSkins();
    ChooseSkin(L"C:\\Broken\\Night\\");
    const SetupRun run = RunSetup(L"/Silent /NoRun");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(LogHas(run, Utf8(L"Skin: " + SetupFolder() + L"Playvane\\Skins\\Standard View\\\r")) ||
                LogHas(run, Utf8(L"Skin: " + SetupFolder() + L"Playvane\\Skins\\Standard View\\\n")));
    EXPECT_FALSE(LogHas(run, "Standard View\\Night"));
}

// Holds keys down for the machine (as a person's fingers would) while it lives.
class HeldKeys {
public:
    explicit HeldKeys(std::vector<WORD> keys) : keys_(std::move(keys)) { Send(0); }
    ~HeldKeys() { Send(KEYEVENTF_KEYUP); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    void Send(DWORD flags) {
        std::vector<INPUT> inputs;
        for (WORD key : keys_) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
        ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }
    std::vector<WORD> keys_;
};

TEST_F(Startup, EnvironmentChecksAreSkippedWhileCtrlShiftFAreHeld) {
    struct Case {
        std::vector<WORD> keys;
        bool skipped;
    } cases[] = {
        {{VK_CONTROL, VK_SHIFT, 'F'}, true},
        {{VK_CONTROL, 'F'}, false},  // all three are needed
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        SetupRun run;
        {
            HeldKeys keys(c.keys);
            run = RunSetup(L"/Silent");
        }
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(LogHas(run, "Ctrl+Shift+F held: environment checks skipped"), c.skipped) << run.newLog;
        EXPECT_EQ(LogHas(run, "CheckEnvironment:"), !c.skipped);
    }
}

TEST_F(Startup, SecondInstallerIsRefusedWithAMessage) {
    OtherInstaller other;
    ASSERT_TRUE(other.Holds());
    const SetupRun run = RunSetup(L"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1618u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Vexton Installer");
    EXPECT_EQ(run.boxes[0].text, kSecondInstallerText);
    // Refused before anything was changed in the setup folder.
    EXPECT_TRUE(FileExists(SetupFolder() + L"System\\Always Overwrite\\Hubrell Launcher.exe"));
}

TEST_F(Startup, SilentSecondInstallerNeverWaits) {
    OtherInstaller other;
    ASSERT_TRUE(other.Holds());
    const SetupRun run = RunSetup(L"/Silent");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1618u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(LogHas(run, "Another instance of the Vexton installer is already running on this system."))
        << run.newLog;
}

TEST_F(Startup, MissingToolsModuleIsACriticalError) {
    ASSERT_TRUE(::DeleteFileW((SetupFolder() + L"Playvane\\VXTools.dll").c_str()));
    const SetupRun run = RunSetup(L"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1603u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Critical Error");
    EXPECT_EQ(run.boxes[0].text, CriticalErrorText(L"Failed to load VXTools"));
}

TEST_F(Startup, SilentMissingToolsModuleIsLoggedNotShown) {
    ASSERT_TRUE(::DeleteFileW((SetupFolder() + L"Playvane\\VXTools.dll").c_str()));
    const SetupRun run = RunSetup(L"/SILENT");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(LogHas(run, "Critical Error")) << run.newLog;
    EXPECT_TRUE(LogHas(run, "Failed to load VXTools"));
}

TEST_F(Startup, MissingProductDescriptionIsACriticalError) {
    ASSERT_TRUE(::DeleteFileW((SetupFolder() + L"Playvane\\Product.xml").c_str()));
    const SetupRun run = RunSetup(L"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1603u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Critical Error");
    EXPECT_EQ(run.boxes[0].text,
              CriticalErrorText(L"The product description " + SetupFolder() + L"Playvane\\Product.xml is missing."));
}

// Without a readable file-type catalogue the install would register no type and empty the product's
// Default Programs list: it stops with 1603 before anything is installed, showing the critical
// message, or (silent) logging it.
TEST_F(Startup, UnreadableFileAssociationsStopBeforeAnythingIsInstalled) {
    const std::wstring catalogue = SetupFolder() + L"Playvane\\Data\\Default Resources\\FileAssociations.xml";
    const std::string good = ReadFile(catalogue);
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        const char* content;  // null: the file is gone
    };
    const Case cases[] = {
        {"absent", nullptr},
        {"not XML", "not a catalogue <PVFA"},
        {"another root", "<FAPV version=\"1.0\"><PVTypes>mp3</PVTypes></FAPV>"},
        {"below version 1.0", "<PVFA version=\"0.99\"><PVTypes>mp3</PVTypes></PVFA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(catalogue.c_str());
        if (c.content) {
            ScopedFile file(::CreateFileW(catalogue.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(file);
            DWORD written = 0;
            ::WriteFile(file.get(), c.content, static_cast<DWORD>(strlen(c.content)), &written, nullptr);
        }
        const SetupRun shown = RunSetup(L"");
        ASSERT_TRUE(shown.finished);
        EXPECT_EQ(shown.exitCode, 1603u);
        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_EQ(shown.boxes[0].caption, L"Install Error");
        EXPECT_EQ(shown.boxes[0].text.rfind(L"Failed to load file associations file.  This is a fatal error", 0), 0u)
            << Utf8(shown.boxes[0].text);
        EXPECT_NE(shown.boxes[0].text.find(L"\r\n\r\nPath: " + catalogue + L"\r\nVersion: "), std::wstring::npos)
            << Utf8(shown.boxes[0].text);

        const SetupRun silent = RunSetup(L"/Silent");
        ASSERT_TRUE(silent.finished);
        EXPECT_EQ(silent.exitCode, 1603u);
        EXPECT_TRUE(silent.boxes.empty());
        EXPECT_TRUE(LogHas(silent, "Failed to load file associations file.")) << silent.newLog;
        EXPECT_FALSE(LogHas(silent, "Status: ")) << "no install step ran";
    }
    // Nothing was installed by any of the runs.
    const std::wstring programFiles = Environment(L"ProgramFiles");
    EXPECT_EQ(::GetFileAttributesW((programFiles + L"\\Quorvel\\Sonarel 22").c_str()), INVALID_FILE_ATTRIBUTES);
    HKEY key = nullptr;
    EXPECT_NE(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonarel 22",
                              0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_NE(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22", 0, KEY_READ,
                              &key),
              ERROR_SUCCESS);

    // With the catalogue back the same setup installs.
    ScopedFile file(::CreateFileW(catalogue.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ::WriteFile(file.get(), good.data(), static_cast<DWORD>(good.size()), &written, nullptr);
    file.reset();
    const SetupRun installed = RunSetup(L"/Silent", 120000);
    EXPECT_EQ(installed.exitCode, 0u) << installed.newLog;
}

}  // namespace
