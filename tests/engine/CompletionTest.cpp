// PrepareCompletion and CommitCompletion against scratch settings, a scratch RunOnce root and scratch
// folders; the restart confirmation is answered by a driver, and the restart itself only recorded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/win/CCompletion.h"
#include "engine/win/CInstallQuestions.h"
#include "engine/win/CProductData.h"
#include "engine/ScriptedQuestions.h"
#include "engine/SequenceTestSupport.h"
#include "foundation/win/ScopedHandle.h"
#include "support/LogCapture.h"

namespace {

using seqtest::ReadRegistryText;

// Gathers what one completion needs in scratch form: loaded modules, destination and setup
// folders, and two scratch keys under HKEY_CURRENT_USER. The user and machine roots are redirected
// to those keys. It also holds recorders for each outside action the completion takes.
struct Harness {
    seqtest::LoadedModules modules{L"completion"};
    vxtest::ScratchFolder destination{L"completion-dest"};
    vxtest::ScratchFolder setup{L"completion-setup"};
    vxtest::ScratchKey user{L"completion-user"};
    vxtest::ScratchKey machine{L"completion-machine"};
    // Opened by the constructor and closed by the destructor; the redirections of roots and places
    // refer to these handles.
    HKEY userRoot = nullptr;
    HKEY machineRoot = nullptr;
    CEngineChoices options;
    CEngineResult result;
    // Nobody at the finish when set: the restart is not asked and the product not started.
    bool unattended = false;
    // Handed to the completion as its questions whenever unattended is set.
    CUnattendedQuestions unattendedQuestions;
    CInstallRoots roots;
    // Each runAndWait call as "program argument timeout", so tests compare exact command lines
    // without starting anything.
    std::vector<std::wstring> runs;
    // Each setFolderAttributes call as "folder attributes", the attributes in decimal.
    std::vector<std::wstring> attributeCalls;
    // Counts restartWindows calls; the computer is never actually restarted.
    int restarts = 0;

    // Both scratch keys are created under HKEY_CURRENT_USER, and their results are not checked
    // here. The destination path ends in a backslash, which the tests' concatenations such as dest
    // + L"a.dll" rely on.
    Harness() {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, user.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &userRoot,
                          nullptr);
        ::RegCreateKeyExW(HKEY_CURRENT_USER, machine.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &machineRoot, nullptr);
        options.destination = VXString(destination.Path().c_str());
        roots.registry.Redirect(VXRegistryRoot::kCurrentUser, userRoot);
        roots.registry.Redirect(VXRegistryRoot::kLocalMachine, machineRoot);
        roots.setupFolder = VXString(setup.Path().c_str());
    }
    // The attributes are reset because CommitCompletion marks the destination read-only, which
    // would otherwise stay on the scratch folder.
    ~Harness() {
        if (userRoot) ::RegCloseKey(userRoot);
        if (machineRoot) ::RegCloseKey(machineRoot);
        ::SetFileAttributesW(destination.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // Builds fresh places for each completion. The callbacks capture this, so the harness must
    // outlive every completion that uses them. Attended harnesses pass no questions, and the
    // restart confirmation then appears as a dialog, which RestartIsConfirmedFirst answers with
    // its driver.
    CCompletionPlaces Places() {
        CCompletionPlaces places;
        places.registry.Redirect(VXRegistryRoot::kCurrentUser, userRoot);
        places.registry.Redirect(VXRegistryRoot::kLocalMachine, machineRoot);
        places.setupFolder = VXString(setup.Path().c_str());
        places.questions = unattended ? &unattendedQuestions : nullptr;
        places.runAndWait = [this](const VXString& program, const VXString& argument, int timeout) {
            runs.push_back(std::wstring(program.wc_str()) + L" " + argument.wc_str() + L" " + std::to_wstring(timeout));
        };
        places.setFolderAttributes = [this](const VXString& folder, DWORD attributes) {
            attributeCalls.push_back(std::wstring(folder.wc_str()) + L" " + std::to_wstring(attributes));
            // The attributes are applied for real as well, so a later read of the folder shows
            // what the completion set.
            return ::SetFileAttributesW(folder.wc_str(), attributes) != FALSE;
        };
        places.restartWindows = [this] {
            ++restarts;
            // Reports success without restarting anything.
            return true;
        };
        return places;
    }
    // Reads the user half of the list, which lives under the modules' own key in the real
    // HKEY_CURRENT_USER rather than under userRoot.
    std::wstring Finalize(const wchar_t* name) {
        return ReadRegistryText(HKEY_CURRENT_USER, modules.KeyPath() + L"\\Installer\\Finalize", name);
    }
    // Reads the RunOnce value written under the redirected user root.
    std::wstring RunOnce() {
        return ReadRegistryText(userRoot, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                L"Install Wizard Completion");
    }
    // The machine's copy, read in the 32-bit registry view it is written in.
    std::wstring MachineList(const wchar_t* name) {
        ScopedKey key;
        if (::RegOpenKeyExW(machineRoot, L"Software\\Quorvel\\Hubrell\\Completion\\Sonarel 22", 0,
                            KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.receive()) != ERROR_SUCCESS) {
            // "<missing>" stands for an absent key, an absent value or a value that is not REG_SZ,
            // so tests can tell removal from an empty value.
            return L"<missing>";
        }
        wchar_t buffer[2048] = {};
        // The size leaves one character unused, so the zeroed buffer stays terminated even when
        // the stored value lacks its own terminator.
        DWORD size = sizeof buffer - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return L"<missing>";
        }
        return buffer;
    }
};

// Three pending entries go in. PrepareCompletion must write them into both halves of the list
// under their numbered names and register the package installer in RunOnce. It must then hand the
// file operations over, leaving only the registration in the result.
TEST(Completion, WritesTheListAndRunOnceWhenOperationsArePending) {
    Harness h;
    ASSERT_TRUE(h.modules.Loaded());
    const std::wstring dest = h.destination.Path();
    // Built from stored text on the scratch destination, so the Setup source lies inside the
    // product folder as the installer's rules require.
    h.result.fileOperations.push_back(ParsePendingEntry(VXString((dest + L"Setup\\Program\\a.dll|" + dest + L"a.dll").c_str()).View()));
    h.result.fileOperations.push_back(ParsePendingEntry(VXString((dest + L"old.dll|_DELETEFILE").c_str()).View()));
    h.result.registrations.push_back(ParsePendingEntry(VXString((dest + L"a.dll|_REGISTERFILE").c_str()).View()));
    CProductData records(h.options, h.roots);
    CCompletion completion(h.options, h.result, records, h.Places());
    completion.PrepareCompletion();

    EXPECT_EQ(h.Finalize(L"Install File (0)"), dest + L"Setup\\Program\\a.dll|" + dest + L"a.dll");
    EXPECT_EQ(h.Finalize(L"Delete File (0)"), dest + L"old.dll|_DELETEFILE");
    EXPECT_EQ(h.Finalize(L"Register File (0)"), dest + L"a.dll|_REGISTERFILE");
    // The machine's copy holds the same entries, without which the package installer refuses them.
    for (const wchar_t* name : {L"Install File (0)", L"Delete File (0)", L"Register File (0)"}) {
        EXPECT_EQ(h.MachineList(name), h.Finalize(name)) << vxtest::Utf8(name);
    }
    // The RunOnce command points at PackageInstaller.exe in the destination folder, quoted, with
    // its quoted /FinishInstall argument.
    EXPECT_EQ(h.RunOnce(), L"\"" + dest + L"PackageInstaller.exe\" \"/FinishInstall\"");
    // Pending operations need a restart, so the finish action becomes a restart even though the
    // result's own flag is clear.
    EXPECT_TRUE(completion.RestartNeeded());
    EXPECT_EQ(completion.FinishAction(), kFinishRestart);
    EXPECT_TRUE(h.result.fileOperations.empty());
    // The registrations stay for the finish page's own use; only the file operations were handed over.
    EXPECT_EQ(h.result.registrations.size(), 1u);
    // Counters of both halves.
    DWORD count = 0;
    DWORD size = sizeof count;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, (h.modules.KeyPath() + L"\\Installer").c_str(),
                             L"Install - Install Count", RRF_RT_REG_DWORD, nullptr, &count, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 1u);
}

// With no pending operations, no list and no RunOnce are written. The finish action follows the
// flags: a needed restart wins, otherwise the program runs unless noRun is set.
TEST(Completion, NothingPendingWritesNoListAndChoosesTheFinishAction) {
    struct Case {
        bool noRun;
        bool restartNeeded;
        int action;
    };
    const Case cases[] = {{false, false, kFinishRunProgram}, {true, false, kFinishNothing}, {true, true, kFinishRestart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.noRun) + std::to_string(c.restartNeeded));
        Harness h;
        ASSERT_TRUE(h.modules.Loaded());
        h.options.noRun = c.noRun;
        h.result.restartNeeded = c.restartNeeded;
        // An earlier install's machine copy does not outlive it.
        HKEY stale = nullptr;
        // A stale machine entry is planted in the 32-bit view first; PrepareCompletion must remove
        // it even though it writes no new list.
        ASSERT_EQ(::RegCreateKeyExW(h.machineRoot, L"Software\\Quorvel\\Hubrell\\Completion\\Sonarel 22", 0, nullptr, 0,
                                    KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &stale, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(stale, L"Install File (0)", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"a|b"), 8);
        ::RegCloseKey(stale);
        CProductData records(h.options, h.roots);
        CCompletion completion(h.options, h.result, records, h.Places());
        completion.PrepareCompletion();
        EXPECT_EQ(completion.FinishAction(), c.action);
        EXPECT_EQ(h.RunOnce(), L"<missing>");
        EXPECT_EQ(h.Finalize(L"Install File (0)"), L"<missing>");
        EXPECT_EQ(h.MachineList(L"Install File (0)"), L"<missing>");
    }
}

// The product's program and the service each run with /Register and a 15000 timeout, but only once
// their files exist. The first completion, scoped so it is gone before the second, runs nothing.
TEST(Completion, RegisterRunsOnlyForInstalledPrograms) {
    Harness h;
    ASSERT_TRUE(h.modules.Loaded());
    CProductData records(h.options, h.roots);
    {
        CCompletion completion(h.options, h.result, records, h.Places());
        completion.PrepareCompletion();
        EXPECT_TRUE(h.runs.empty());  // neither program is installed
    }
    vxtest::WriteBytes(h.destination / L"Sonarel.exe", "x");
    vxtest::WriteBytes(h.destination / L"VXService.exe", "x");
    CCompletion completion(h.options, h.result, records, h.Places());
    completion.PrepareCompletion();
    const std::vector<std::wstring> expected = {h.destination / L"Sonarel.exe /Register 15000",
                                                h.destination / L"VXService.exe /Register 15000"};
    EXPECT_EQ(h.runs, expected);
}

// With a media-server product name loaded, nothing is registered even though both program files
// exist. The runs vector lives outside the scope, so it is checked only after the completion,
// modules and keys are gone.
TEST(Completion, MediaServerProductRegistersNothing) {
    vxtest::ScratchFolder destination(L"completion-media");
    std::vector<std::wstring> runs;
    {
        seqtest::LoadedModules modules(L"completion-media-modules", "TolvarServer.exe");
        ASSERT_TRUE(modules.Loaded());
        vxtest::WriteBytes(destination / L"TolvarServer.exe", "x");
        vxtest::WriteBytes(destination / L"VXService.exe", "x");
        CEngineChoices options;
        CEngineResult result;
        options.destination = VXString(destination.Path().c_str());
        CProductData records(options);
        vxtest::ScratchKey machine(L"completion-media-machine");
        HKEY machineRoot = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, machine.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &machineRoot, nullptr);
        // Closes the scratch machine key when the scope ends.
        ScopedKey holdMachine(machineRoot);
        CCompletionPlaces places;
        places.registry.Redirect(VXRegistryRoot::kLocalMachine, machineRoot);
        places.runAndWait = [&](const VXString& program, const VXString&, int) { runs.push_back(program.wc_str()); };
        CCompletion completion(options, result, records, places);
        completion.PrepareCompletion();
    }
    EXPECT_TRUE(runs.empty());
}

// CommitCompletion makes exactly one attribute call, adding read-only to the destination, and
// never restarts here. The note is written only for an attended run whose action runs the program
// and whose program file exists. Unattended, the questions decline to start the product, and a
// restart is not asked.
TEST(Completion, CommitMarksTheFolderAndWritesTheNoteOnlyWhenRunning) {
    struct Case {
        bool silent;
        int action;
        bool programInstalled;
        bool note;
    };
    const Case cases[] = {
        {false, kFinishRunProgram, true, true},  {true, kFinishRunProgram, true, false},
        {false, kFinishRunProgram, false, false}, {false, kFinishNothing, true, false},
        {true, kFinishRestart, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.silent) + std::to_string(c.action) + std::to_string(c.programInstalled));
        Harness h;
        ASSERT_TRUE(h.modules.Loaded());
        h.unattended = c.silent;
        if (c.programInstalled) vxtest::WriteBytes(h.destination / L"Sonarel.exe", "x");
        CProductData records(h.options, h.roots);
        CCompletion completion(h.options, h.result, records, h.Places());
        completion.SetFinishAction(c.action);
        EXPECT_TRUE(completion.CommitCompletion());
        // Read after the commit, the attributes already include read-only; OR-ing it in again
        // changes nothing, so the expected call matches exactly.
        const DWORD folderAttributes = ::GetFileAttributesW(h.destination.Path().c_str());
        const std::vector<std::wstring> marked = {h.destination.Path() + L" " +
                                                  std::to_wstring(folderAttributes | FILE_ATTRIBUTE_READONLY)};
        EXPECT_EQ(h.attributeCalls, marked);
        EXPECT_EQ(h.restarts, 0);
        // The note lives in the setup folder; an empty read is taken as no note written.
        const std::string note = vxtest::ReadBytes(h.setup / L"Finish.txt");
        if (!c.note) {
            EXPECT_TRUE(note.empty());
            continue;
        }
        // The note is UTF-16 with a byte-order mark, so its size is twice its length: 1 mark, 8
        // marker characters, CR and LF, the destination path, and 11 characters of program name.
        std::wstring expected = L"\xFEFFVXFI0001\r\n" + h.destination.Path() + L"Sonarel.exe";
        ASSERT_EQ(note.size(), expected.size() * 2);
        EXPECT_EQ(0, memcmp(note.data(), expected.data(), note.size()));
    }
}

// Attended, the restart is confirmed through a dialog first. "Restart" makes the commit succeed
// with one restart; "Cancel" makes it fail with none. RestartStarted follows the count.
TEST(Completion, RestartIsConfirmedFirst) {
    struct Case {
        const wchar_t* answer;
        bool result;
        int restarts;
    };
    const Case cases[] = {{L"Restart", true, 1}, {L"Cancel", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.answer));
        Harness h;
        ASSERT_TRUE(h.modules.Loaded());
        CProductData records(h.options, h.roots);
        CCompletion completion(h.options, h.result, records, h.Places());
        completion.SetFinishAction(kFinishRestart);
        // The driver exists before the commit so it is ready to answer the box the commit shows.
        vxtest::DialogDriver driver(c.answer);
        EXPECT_EQ(completion.CommitCompletion(), c.result);
        const vxtest::SeenDialog& seen = driver.Seen();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.caption, L"Confirm Restart");
        EXPECT_EQ(seen.text, L"Please save your work and close any open programs.\r\n\r\n"
                             L"Then click 'Restart' to restart your computer and finish installation.");
        EXPECT_EQ(h.restarts, c.restarts);
        EXPECT_EQ(completion.RestartStarted(), c.restarts == 1);
    }
}

// The finish asks whoever runs the install; scripted answers drive it here without any box (the message
// service is silent for the test, so a box that slipped past the questions waits for nobody).
TEST(Completion, ScriptedAnswersDriveTheFinish) {
    // Each case scripts the restart answer and whether to start the product. The restart question
    // is asked once for a restart action and never otherwise. Declining fails the commit, while
    // kNotAsked lets it succeed without restarting. A note appears only when the action runs the
    // program and the script agrees to start it.
    struct Case {
        const char* what;
        int action;
        CRestartAnswer restart;
        bool startProduct;
        bool result;
        int restarts;
        bool note;
    };
    const Case cases[] = {
        {"restart confirmed", kFinishRestart, CRestartAnswer::kRestart, true, true, 1, false},
        {"restart declined", kFinishRestart, CRestartAnswer::kStay, true, false, 0, false},
        {"nobody to ask", kFinishRestart, CRestartAnswer::kNotAsked, true, true, 0, false},
        {"product started", kFinishRunProgram, CRestartAnswer::kRestart, true, true, 0, true},
        {"product not started", kFinishRunProgram, CRestartAnswer::kRestart, false, true, 0, false},
    };
    // Silent from here, so a message box shown outside the questions returns at once; it is
    // switched back after the loop.
    VXSupportModules::Get().SetSilent(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        ASSERT_TRUE(h.modules.Loaded());
        vxtest::WriteBytes(h.destination / L"Sonarel.exe", "x");
        vxtest::ScriptedQuestions questions;
        questions.restartAnswer = c.restart;
        questions.startProduct = c.startProduct;
        CCompletionPlaces places = h.Places();
        places.questions = &questions;
        CProductData records(h.options, h.roots);
        CCompletion completion(h.options, h.result, records, places);
        completion.SetFinishAction(c.action);
        EXPECT_EQ(completion.CommitCompletion(), c.result);
        EXPECT_EQ(questions.restartQuestions, c.action == kFinishRestart ? 1 : 0);
        EXPECT_EQ(h.restarts, c.restarts);
        EXPECT_EQ(completion.RestartStarted(), c.restarts == 1);
        EXPECT_EQ(!vxtest::ReadBytes(h.setup / L"Finish.txt").empty(), c.note);
    }
    VXSupportModules::Get().SetSilent(false);
}

// Nobody at an unattended install: each question goes to the log as it would have been shown, with
// the answer taken, which is the one that waits for nobody and changes nothing a person would have to
// approve.
TEST(InstallQuestions, UnattendedAnswersAreLoggedWithTheirDefaults) {
    seqtest::LoadedModules modules{L"questions"};
    ASSERT_TRUE(modules.Loaded());
    LogCapture log;
    // Every call answers without waiting. A busy file is not retried and an error is taken with
    // OK. The restart is reported as not asked, and the product is not started. Each question is
    // logged under its source with the answer after an arrow.
    CUnattendedQuestions questions;
    EXPECT_FALSE(questions.RetryFile(VXString(u"C:\\P\\busy.dll")));
    EXPECT_TRUE(log.Contains(u"CInstallQuestions", u"(unattended) Failure Copying System File: "));
    EXPECT_TRUE(log.Contains(u"CInstallQuestions", u"Please ensure that the file 'C:\\P\\busy.dll' is not in use. -> Cancel"));
    questions.ReportCriticalError();
    EXPECT_TRUE(log.Contains(u"ReportCriticalError", u"Install Wizard encountered a critical error and must close."));
    questions.ReportError(VXString(u"Error"), VXString(u"Fonts will not be installed."));
    EXPECT_TRUE(log.Contains(u"CInstallQuestions", u"(unattended) Error: Fonts will not be installed. -> OK"));
    EXPECT_EQ(questions.ConfirmRestart(), CRestartAnswer::kNotAsked);
    EXPECT_TRUE(log.Contains(u"CInstallQuestions", u"(unattended) Confirm Restart: "));
    EXPECT_FALSE(questions.StartProductWhenDone());
}

}  // namespace
