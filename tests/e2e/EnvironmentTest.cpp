// The environment checks of Setup.exe, end to end in a prefix of their own (tools/run-e2e): a running
// main program closed after Yes, one that refuses to close, a silent install closing it without a
// question, the service stopped and waited for, and the browser dialog read through accessibility and
// answered "Quit Setup". The runs
// end at the browser check where that keeps them short: the product setting "MinIEVersion" is raised
// above the prefix's browser.
//
// Environment: VX_E2E_SETUP_FOLDER (tools/run-e2e). Needs a display.
#include <windows.h>

#include <oleacc.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "E2ESupport.h"
#include "foundation/win/ScopedHandle.h"
#include "support/DialogWindows.h"
#include "support/TestFiles.h"

namespace {

using e2e::FileExists;
using e2e::ReadFile;
using e2e::SetupFolder;

// The installer's log in the temporary folder; GetTempPathW ends the folder with a backslash, so
// the name is simply appended.
std::wstring LogPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"Sonarel Setup.log";
}

// Keeps only ASCII, so wide names can be searched for in the byte log and printed in failure
// messages; each character above 127 becomes '?', so "C:\Apps\Installed Sonarel\" stays unchanged.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// Replaces the whole file, with no sharing while it is open; true only when every byte was
// written.
bool WriteText(const std::wstring& path, const std::string& bytes) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Edits the product settings in this test's setup folder, and the edit stays in that file; the
// ASSERTs end this function early and mark the test failed when a tag is missing or the write
// fails.
void SetMinimumBrowserVersion(const std::string& version) {
    const std::wstring path = SetupFolder() + L"Playvane\\Product.xml";
    std::string xml = ReadFile(path);
    const std::string open = "<MinIEVersion>";
    const size_t start = xml.find(open);
    const size_t end = xml.find("</MinIEVersion>");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Replaces only the text between the first opening and first closing tag: with the opening tag
    // at 10 (14 characters) and the closing tag at 27, the 3 characters from 24 on become
    // |version|.
    xml.replace(start + open.size(), end - start - open.size(), version);
    ASSERT_TRUE(WriteText(path, xml));
}

// A program started by the test, ended with the test whatever happens.
class Started {
public:
    // The process starts suspended and is put in a job that kills on close before it runs, so it
    // and anything it starts end when this object goes away; if CreateProcessW fails, Process() is
    // null and Ended() is true.
    explicit Started(const std::wstring& commandLine, const std::wstring& folder = std::wstring()) {
        job_.reset(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::wstring line = commandLine;
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
            return;
        }
        process_.reset(process.hProcess);
        // The thread handle is needed only to resume the process and is closed at the end of the
        // constructor.
        ScopedHandle thread(process.hThread);
        id_ = process.dwProcessId;
        ::AssignProcessToJobObject(job_.get(), process_.get());
        ::ResumeThread(thread.get());
    }
    HANDLE Process() const { return process_.get(); }
    DWORD Id() const { return id_; }
    // With the default 0 this only polls; a program that never started counts as ended.
    bool Ended(DWORD waitMs = 0) const { return !process_ || ::WaitForSingleObject(process_.get(), waitMs) == WAIT_OBJECT_0; }

private:
    // Closing this handle ends every process in the job; members are destroyed in reverse order,
    // so it closes after process_.
    ScopedHandle job_;
    ScopedHandle process_;
    DWORD id_ = 0;
};

// Search state for MatchWindow; a processId of 0 matches windows of any process.
struct WindowOfProcess {
    DWORD processId;
    const wchar_t* windowClass;  // null: any
    const wchar_t* caption;      // null: any
    HWND found;
};

// Appends each top-level window of the process as class, quoted text and "visible", and always
// returns TRUE so that every window is listed.
BOOL CALLBACK ListWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<std::pair<DWORD, std::string>*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search->first) {
        // Class names of 64 characters or more are cut to 63.
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        search->second += Narrow(name) + " \"" + Narrow(vxtest::WindowText(window)) + "\"" +
                          (::IsWindowVisible(window) ? " visible" : "") + "; ";
    }
    return TRUE;
}

// The top-level windows of |processId|, for a failure message.
std::string WindowsOf(DWORD processId) {
    std::pair<DWORD, std::string> search{processId, std::string()};
    ::EnumWindows(ListWindow, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// Stops the enumeration by returning FALSE at the first visible window that matches every given
// part; hidden windows never match.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowOfProcess*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if ((search->processId == 0 || pid == search->processId) &&
        (!search->windowClass || wcscmp(name, search->windowClass) == 0) &&
        (!search->caption || vxtest::WindowText(window) == search->caption) && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Null when no visible window matches.
HWND FindTopLevel(DWORD processId, const wchar_t* windowClass, const wchar_t* caption) {
    WindowOfProcess search{processId, windowClass, caption, nullptr};
    ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The main program's frame, once it is there (at most 20 s).
HWND WaitForFrame() {
    // 400 tries 50 ms apart give the 20 s; any process's frame counts, since the process id is 0.
    for (int i = 0; i < 400; ++i) {
        if (HWND frame = FindTopLevel(0, L"PVFrame", nullptr)) return frame;
        ::Sleep(50);
    }
    return nullptr;
}

// Empty when the object has no name for |child| or the call fails; SysFreeString accepts the null
// left by a failed call.
std::wstring AccessibleName(IAccessible* object, long child) {
    VARIANT id;
    ::VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    BSTR name = nullptr;
    std::wstring text;
    if (object->get_accName(id, &name) == S_OK && name) text = name;
    ::SysFreeString(name);
    return text;
}

struct SeenBox {
    std::wstring caption;
    std::wstring text;
};

// exitCode stays -1 when Setup.exe could not be started.
struct SetupRun {
    int exitCode = -1;
    std::vector<SeenBox> boxes;
    std::vector<std::wstring> browserDialog;  // the accessible names of the browser dialog's parts
    std::string newLog;
};

// Answers a message box by its caption: the label of the button to press.
using Answer = std::function<std::wstring(const SeenBox&)>;

// Runs Setup.exe with |arguments|: every message box is read and answered (|answer|, else its first
// button), the browser dialog is read through accessibility and answered "Quit Setup". Setup.exe is
// ended after |limitMs|.
SetupRun RunSetup(const std::wstring& arguments, const Answer& answer = nullptr, DWORD limitMs = 90000) {
    SetupRun run;
    // Only the log text written after this size belongs to this run.
    const size_t logBefore = ReadFile(LogPath()).size();
    Started setup(L"\"" + SetupFolder() + L"Setup.exe\" " + arguments, SetupFolder());
    if (!setup.Process()) {
        ADD_FAILURE() << "Setup.exe cannot be started";
        return run;
    }
    // GetTickCount differences are unsigned, so they stay right across the counter's wraparound.
    const DWORD start = ::GetTickCount();
    HWND lastBox = nullptr;
    bool browserAnswered = false;
    // Polls every 20 ms until Setup.exe ends.
    while (!setup.Ended(20)) {
        if (::GetTickCount() - start > limitMs) {
            ADD_FAILURE() << "Setup.exe did not end within " << limitMs << " ms; its windows: " << WindowsOf(setup.Id());
            ::TerminateProcess(setup.Process(), 999);
            break;
        }
        // lastBox keeps one box from being answered twice while it is still closing.
        if (HWND box = vxtest::FindDialogOf(setup.Id()); box && box != lastBox) {
            ::Sleep(100);
            // 0xFFFF is the control id of a message box's text.
            SeenBox seen{vxtest::WindowText(box), vxtest::WindowText(::GetDlgItem(box, 0xFFFF))};
            run.boxes.push_back(seen);
            vxtest::SeenDialog dialog;
            HWND button = vxtest::ReadDialog(box, answer ? answer(seen) : std::wstring(), &dialog);
            // When |answer| names no button of this box, or there is no |answer|, the first button
            // ReadDialog listed is pressed; this is how OK-only boxes are answered under a "Yes"
            // answer.
            if (!button && !dialog.buttons.empty()) {
                button = vxtest::ReadDialog(box, dialog.buttons.front(), &dialog);
            }
            vxtest::PressButton(box, button);
            lastBox = box;
        }
        // browserAnswered keeps the dialog from being answered again while it is closing.
        if (HWND browser = FindTopLevel(setup.Id(), nullptr, L"Internet Explorer Warning");
            browser && !browserAnswered) {
            // Read through the popup's accessible object once its controls are there; "Quit Setup"
            // pressed through its default action.
            IAccessible* object = nullptr;
            const HRESULT access = ::AccessibleObjectFromWindow(browser, static_cast<DWORD>(OBJID_CLIENT),
                                                               __uuidof(IAccessible), reinterpret_cast<void**>(&object));
            if (access == S_OK && object) {
                long count = 0;
                object->get_accChildCount(&count);
                std::vector<std::wstring> names;
                long quit = 0;
                // Accessible child ids start at 1; 0 stands for the object itself.
                for (long child = 1; child <= count; ++child) {
                    names.push_back(AccessibleName(object, child));
                    if (names.back() == L"Quit Setup") quit = child;
                }
                // The names are kept only once "Quit Setup" is among them, so a dialog read before
                // all of its controls exist is read again on a later pass.
                if (quit) {
                    run.browserDialog = names;
                    VARIANT id;
                    ::VariantInit(&id);
                    id.vt = VT_I4;
                    id.lVal = quit;
                    object->accDoDefaultAction(id);
                    browserAnswered = true;
                }
                object->Release();
            } else if (::GetTickCount() - start > limitMs / 2) {
                ADD_FAILURE() << "the browser dialog has no accessible object (0x" << std::hex << access << std::dec
                              << "): closed with its Cancel command";
                ::PostMessageW(browser, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
                browserAnswered = true;
            }
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(setup.Process(), &code);
    run.exitCode = static_cast<int>(code);
    const std::string log = ReadFile(LogPath());
    // If the log became shorter than before, newLog stays empty.
    if (log.size() > logBefore) run.newLog = log.substr(logBefore);
    return run;
}

// Each test checks that tools/run-e2e prepared its folder; an ASSERT failure in SetUp skips the
// test body.
class Environment : public ::testing::Test {
protected:
    // CoInitialize here is balanced by CoUninitialize in TearDown for every test.
    void SetUp() override {
        // The browser dialog is read through its accessible object.
        ::CoInitialize(nullptr);
        ASSERT_FALSE(SetupFolder().empty()) << "VX_E2E_SETUP_FOLDER is not set (run through tools/run-e2e)";
        ASSERT_TRUE(FileExists(SetupFolder() + L"Playvane\\Sonarel.exe"));
    }
    void TearDown() override { ::CoUninitialize(); }
    // The path is quoted because the folder may hold spaces; arguments follow after one space.
    std::wstring MainProgram(const std::wstring& arguments = std::wstring()) const {
        return L"\"" + SetupFolder() + L"Playvane\\Sonarel.exe\"" + (arguments.empty() ? L"" : L" " + arguments);
    }
};

// 1602 is the Windows Installer code for a run the user cancelled; raising the minimum makes the
// run end at the browser check after the close.
TEST_F(Environment, ARunningMainProgramIsClosedAfterYes) {
    SetMinimumBrowserVersion("99.0.0.0");
    Started product(MainProgram());
    ASSERT_NE(WaitForFrame(), nullptr);
    const SetupRun run = RunSetup(L"", [](const SeenBox&) { return std::wstring(L"Yes"); });
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ(run.boxes[0].caption, L"Sonarel 22 Open");
    EXPECT_EQ(run.boxes[0].text,
              L"Install Wizard has detected a running copy of Sonarel 22.\r\n\r\nDo you want Install Wizard to close "
              L"Sonarel 22 and continue setup?");
    // Only the one question: closing after Yes raises no further box.
    EXPECT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(product.Ended(5000));
    EXPECT_NE(run.newLog.find("Sonarel 22 was closed"), std::string::npos) << run.newLog;
    // Then the browser check: too old, "Quit Setup".
    EXPECT_EQ(run.exitCode, 1602);
}

// The minimum is left as it is here because the run ends at No, before the browser check; the
// product is left running.
TEST_F(Environment, NoToClosingTheMainProgramEndsTheInstaller) {
    Started product(MainProgram());
    ASSERT_NE(WaitForFrame(), nullptr);
    const SetupRun run = RunSetup(L"", [](const SeenBox&) { return std::wstring(L"No"); });
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Sonarel 22 Open");
    EXPECT_EQ(run.exitCode, 1602);
    EXPECT_FALSE(product.Ended());
}

// "Yes" answers the first box; the two later boxes get their first button, since they have no
// "Yes".
TEST_F(Environment, AMainProgramThatRefusesToCloseStopsTheInstaller) {
    Started product(MainProgram(L"/KeepOpen"));
    ASSERT_NE(WaitForFrame(), nullptr);
    const SetupRun run = RunSetup(L"", [](const SeenBox&) { return std::wstring(L"Yes"); });
    ASSERT_EQ(run.boxes.size(), 3u) << run.newLog;
    EXPECT_EQ(run.boxes[0].caption, L"Sonarel 22 Open");
    EXPECT_EQ(run.boxes[1].caption, L"Please Close Sonarel");
    EXPECT_EQ(run.boxes[1].text,
              L"Install Wizard could not close the running copy of Sonarel.\r\nPlease manually close Sonarel and then "
              L"press 'OK'.\r\n\r\nIf you can not close Sonarel restart your computer and run Install Wizard again.");
    EXPECT_EQ(run.boxes[2].caption, L"Install Wizard Error");
    EXPECT_EQ(run.boxes[2].text,
              L"Sonarel is still running.  Install Wizard can not continue.\r\n\r\nPlease restart your computer and run "
              L"Install Wizard again.");
    // 1603 is the Windows Installer code for a fatal failure.
    EXPECT_EQ(run.exitCode, 1603);
    EXPECT_FALSE(product.Ended());
}

// With /Silent no box or browser dialog may appear, and the product must still end within 5 s.
TEST_F(Environment, ASilentInstallClosesTheMainProgramWithoutAQuestion) {
    SetMinimumBrowserVersion("99.0.0.0");
    Started product(MainProgram());
    ASSERT_NE(WaitForFrame(), nullptr);
    const SetupRun run = RunSetup(L"/Silent");
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(run.browserDialog.empty());
    EXPECT_TRUE(product.Ended(5000));
    EXPECT_NE(run.newLog.find("Silent install: the running product is closed without asking"), std::string::npos)
        << run.newLog;
    // The silent install ends at the browser check, which it does not show.
    EXPECT_NE(run.newLog.find("Silent install: the browser dialog is not shown"), std::string::npos) << run.newLog;
    EXPECT_EQ(run.exitCode, 1603);
}

// The service must still be running when Setup.exe starts, and must have ended by the time
// Setup.exe does.
TEST_F(Environment, TheServiceIsStoppedAndWaitedForBeforeTheInstallGoesOn) {
    SetMinimumBrowserVersion("99.0.0.0");
    // An installed copy: the installations record names its folder, which holds the running service.
    const std::wstring folder = L"C:\\Apps\\Installed Sonarel\\";
    // The folder and record stay on the machine after the test; the prefix is this test program's
    // own.
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(::CopyFileW(BesideTestProgram(L"VXService.exe").c_str(), (folder + L"VXService.exe").c_str(), FALSE));
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22", 0, nullptr,
                                0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    // The delay makes the stop take 1.5 s, so Setup.exe is seen to wait for the service to end.
    Started service(L"\"" + folder + L"VXService.exe\" /StopDelay=1500", folder);
    ASSERT_TRUE(service.Process());
    ::Sleep(1000);
    ASSERT_FALSE(service.Ended());
    const SetupRun run = RunSetup(L"/Silent");
    // The log line names the service's full path, narrowed to match the byte log.
    EXPECT_NE(run.newLog.find(Narrow(folder) + "VXService.exe /Stop ended with 0 after "), std::string::npos)
        << run.newLog;
    // Setup.exe went on only once the service had ended.
    EXPECT_TRUE(service.Ended());
    EXPECT_EQ(run.exitCode, 1603);
}

// With no product running, the browser check is the first thing shown.
TEST_F(Environment, TheBrowserDialogShowsItsTextsAndQuitSetupEndsTheInstaller) {
    SetMinimumBrowserVersion("99.0.0.0");
    const SetupRun run = RunSetup(L"");
    EXPECT_TRUE(run.boxes.empty());
    // The dialog's four parts in accessible child order: two texts, then the two buttons.
    const std::vector<std::wstring> expected = {
        L"Install Wizard did not detect a new enough version of Microsoft Internet Explorer.  Setup cannot continue.",
        L"Click on 'Download' to download and install the latest version of Internet Explorer.  Please re-run setup "
        L"after installing Internet Explorer.",
        L"Download", L"Quit Setup"};
    EXPECT_EQ(run.browserDialog, expected);
    EXPECT_EQ(run.exitCode, 1602);
    EXPECT_NE(run.newLog.find("The person chose \"Quit Setup\""), std::string::npos) << run.newLog;
}

// With the product's own minimum every check passes; /NoRun and the 240 s limit allow the silent
// install to run to its end.
TEST_F(Environment, TheDefaultMinimumLetsThePrefixsBrowserPass) {
    const SetupRun run = RunSetup(L"/Silent /NoRun", nullptr, 240000);
    EXPECT_TRUE(run.browserDialog.empty());
    EXPECT_NE(run.newLog.find("CheckEnvironment: Finish: every check passed"), std::string::npos) << run.newLog;
    EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
