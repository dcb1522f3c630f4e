// The stage driver and the copy-and-install step list, with steps and a page that record what they are
// asked, driven by real window timers on a message-only window of the test's thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/InstallRules.h"
#include "engine/win/CInstallQuestions.h"
#include "engine/win/CInstallSequence.h"
#include "installer/core/InstallerExitCodes.h"
#include "support/LogCapture.h"

namespace {

// UTF-8 form of a VXString, for the journal's narrow lines.
std::string U8(const VXString& s) { return s.ToUtf8(); }

// Everything the page and the steps are told, as one list of lines.
struct Journal {
    // Lines in the order the calls arrived; page and steps share one journal, so the order across
    // both is kept.
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
    // Whole-line match only; a line that merely contains the text does not count.
    bool Has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    // Index of the first matching line, or -1 when there is none.
    int IndexOf(const std::string& line) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == line) return static_cast<int>(i);
        }
        return -1;
    }
    // One entry per line, printed with failing expectations.
    std::string Joined() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
};

// Stands in for the copy-and-install page: each call becomes a journal line, except PumpMessages,
// which is only counted, and Questions, which hands back unattended answers. OwnerWindow returns
// no window.
class RecordingPage final : public ICopyAndInstallPage {
public:
    explicit RecordingPage(Journal& journal) : journal_(journal) {}
    void SetStatusText(const VXString& text) override { journal_.Add("status " + U8(text)); }
    void SetProgressRange(int minimum, int maximum) override {
        journal_.Add("range " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    void SetProgressPosition(int position) override {
        // Keeps the latest position, so a test can read where the bar ended without searching the
        // journal.
        lastPosition = position;
        journal_.Add("position " + std::to_string(position));
    }
    void PumpMessages() override { ++pumps; }
    HWND OwnerWindow() override { return nullptr; }
    IInstallQuestions& Questions() override { return questions; }
    void SetHeading(const VXString& title, const VXString& subtitle) override {
        journal_.Add("heading " + U8(title) + " / " + U8(subtitle));
    }
    void DisallowCancel() override { journal_.Add("no cancel"); }
    void ShowSlide(int index) override {
        journal_.Add("slide " + std::to_string(index));
        // Slide times are kept beside the journal, so a test can measure when each slide appeared.
        slideTimes.push_back(std::chrono::steady_clock::now());
    }
    void OnSequenceFinished() override { journal_.Add("finished"); }
    void OnSequenceStopped(const CStepOutcome& outcome, const VXString& step) override {
        // The stop line carries the exit code derived from the outcome and the step's name, which
        // the stop tests compare with the journal's last line.
        journal_.Add("stopped " + std::to_string(ExitCodeFor(outcome)) + " " + U8(step));
    }

    int lastPosition = -1;
    int pumps = 0;
    CUnattendedQuestions questions;
    std::vector<std::chrono::steady_clock::time_point> slideTimes;

private:
    Journal& journal_;
};

// Stands in for the step list. Most steps go through Call, which journals the step and returns
// Done unless the test asked it to throw or fail. A few take their outcome from a field instead,
// so a test can make them fail without naming their journal line.
class RecordingSteps final : public IInstallSteps {
public:
    explicit RecordingSteps(Journal& journal) : journal_(journal) {}

    // The outcome comes only from |dependencies|; failIn and throwIn never reach this step.
    CStepOutcome InstallDependencies(ICopyAndInstallPage&) override {
        journal_.Add("dependencies");
        return dependencies;
    }
    // Always reports nothing to do; its journal line shows whether the plug-in stage ran.
    CStepOutcome InstallPluginsAndPackages(ICopyAndInstallPage&) override {
        journal_.Add("plug-ins");
        return CStepOutcome::NothingToDo();
    }
    // The expected source paths in the tests start with this folder.
    VXString SetupFolder() override { return VXString(u"S:\\Setup\\"); }
    VXString ProductName() override { return VXString(u"Sonarel"); }
    VXString MainProgram() override { return mainProgram; }
    uint64_t InstalledMainProgramVersion() override { return installedVersion; }
    uint64_t SetupMainProgramVersion() override { return setupVersion; }
    CStepOutcome InspectDestination() override { return Call("inspect"); }
    CStepOutcome CleanDestination() override { return Call("clean"); }
    // Counted, not journalled: it runs after the step that failed, before the page hears of the stop.
    void DiscardIncompleteWork() override { ++discarded; }
    CStepOutcome PrepareDestination() override { return Call("prepare"); }
    CStepOutcome LoadDefaultLibraryAndSettings() override { return Call("library"); }
    CStepOutcome MigratePreviousVersion() override { return Call("migrate"); }
    CStepOutcome CopySupportModules(ICopyAndInstallPage&) override {
        // Call's result is dropped here and the outcome comes from |supportModulesCopied|, though
        // a throwIn naming this line still throws.
        Call("support modules");
        return supportModulesCopied ? CStepOutcome::Done() : CStepOutcome::Failed();
    }
    CStepOutcome WriteInstallationsRecord() override { return Call("installations record"); }
    CStepOutcome FreeUnusedLibraries() override { return Call("free libraries"); }
    std::vector<CSystemFilePass> SystemFilePasses() override { return passes; }
    // Journals mode, source and target, adding " list" when a register list is passed and "
    // native" when the pass is native 64-bit. Files queued for this source go into that list. The
    // step fails only when the source is |failingFolder|, because Call's result is dropped and
    // failIn cannot fail a folder.
    CStepOutcome InstallFolder(int mode, ICopyAndInstallPage&, const VXString& source, const VXString& target,
                       VXStringArray* registerList, const CSystemFilePass* pass) override {
        Call("folder " + std::to_string(mode) + " " + U8(source) + " -> " + U8(target) +
             (registerList ? " list" : "") + (pass && pass->native64 ? " native" : ""));
        const auto found = filesToQueue.find(U8(source));
        if (registerList && found != filesToQueue.end()) {
            for (const auto& file : found->second) registerList->Add(VXString::FromUtf8(file));
        }
        return U8(source) != failingFolder ? CStepOutcome::Done() : CStepOutcome::Failed();
    }
    CStepOutcome StopMediaServerProduct(ICopyAndInstallPage&) override { return Call("media server"); }
    CStepOutcome CopyLicense(const VXString& source, const VXString& target) override {
        return Call("license " + U8(source) + " -> " + U8(target));
    }
    CStepOutcome RegisterComponent(const VXString& path, bool component64) override {
        return Call("register " + U8(path) + (component64 ? " 64" : ""));
    }
    CStepOutcome RegisterPluginSilently(const VXString& path) override { return Call("plug-in " + U8(path)); }
    CStepOutcome SetSecondProgramPath(const VXString& folder) override { return Call("second path " + U8(folder)); }
    // As with support modules, the outcome comes from a field and not from failIn.
    CStepOutcome ApplyRegistryTable() override {
        Call("registry table");
        return registryTableWritten ? CStepOutcome::Done() : CStepOutcome::Failed();
    }
    CStepOutcome WriteUninstallEntry() override { return Call("uninstall entry"); }
    CStepOutcome WritePlacedFilesRecord() override { return Call("placed-files record"); }
    // Goes through Call, so each error shows in the journal as "error caption: text".
    void ShowError(ICopyAndInstallPage&, const VXString& caption, const VXString& text) override {
        Call("error " + U8(caption) + ": " + U8(text));
    }

    // Outcome handed back by InstallDependencies.
    CStepOutcome dependencies = CStepOutcome::NothingToDo();
    bool supportModulesCopied = true;
    // Number of DiscardIncompleteWork calls.
    int discarded = 0;
    bool registryTableWritten = true;
    // Journal line at which Call throws std::runtime_error, whose message the stop tests expect
    // after the step's name.
    std::string throwIn;
    // Journal line at which Call returns Failed with "test failure", the text the log checks
    // expect.
    std::string failIn;
    // UTF-8 source folder, with its trailing backslash, whose InstallFolder call fails.
    std::string failingFolder;
    VXString mainProgram = VXString(u"Sonarel.exe");
    uint64_t installedVersion = 0;
    uint64_t setupVersion = 0;
    // By default, one non-native pass with both a system and a fonts folder, so a default run
    // copies both.
    std::vector<CSystemFilePass> passes = {{VXString(u"W:\\System32\\"), VXString(u"W:\\Fonts\\"), kImage64, false}};
    // Keyed by the source folder as journalled; the files are queued only when the call gets a
    // register list.
    std::map<std::string, std::vector<std::string>> filesToQueue;

private:
    // The step's outcome: failed when the test names it in |failIn|.
    CStepOutcome Call(const std::string& line) {
        journal_.Add(line);
        // throwIn is checked first, so a line named in both throws. The line is journalled before
        // either, so the failing step still shows as a call in the journal.
        if (line == throwIn) throw std::runtime_error("step failed");
        if (line == failIn) return CStepOutcome::Failed(VXString(u"test failure"));
        return CStepOutcome::Done();
    }
    Journal& journal_;
};

// The timers that fired on the test's window, in order.
std::vector<UINT_PTR>* g_firedTimers = nullptr;

// Records each timer id while a run records, then hands it to the sequence stored in the window's
// user data; with no sequence attached the message goes to DefWindowProcW.
LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_TIMER) {
        if (g_firedTimers) g_firedTimers->push_back(static_cast<UINT_PTR>(wp));
        if (auto* sequence = reinterpret_cast<CInstallSequence*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            sequence->OnTimer(static_cast<UINT_PTR>(wp));
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wp, lp);
}

// A message-only window (HWND_MESSAGE) of the creating thread, so its timers and posted messages
// arrive in this thread's queue, which Drive pumps.
class TimerWindow {
public:
    TimerWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TimerWindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VXSequenceTestWindow";
        ::RegisterClassW(&wc);
        window_ = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                    nullptr);
    }
    ~TimerWindow() {
        if (window_) ::DestroyWindow(window_);
    }
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Runs a sequence to its end (finished or stopped), at most 20 s.
struct SequenceRun {
    // Members are built in order, so the journal exists before the page and steps that keep
    // references to it.
    Journal journal;
    RecordingPage page{journal};
    RecordingSteps steps{journal};
    CEngineChoices options;
    bool silent = false;
    TimerWindow window;

    // The expected target paths in the tests start with this destination.
    SequenceRun() { options.destination = VXString(u"D:\\Dest\\"); }

    // |linger|: how long the window's messages are still pumped once the sequence ended, so a timer
    // left running would show in |fired|.
    bool Drive(CSlideShow slides = {}, int lingerMs = 0) {
        // Without a window nothing can deliver timers, and the false result fails the caller's
        // ASSERT_TRUE.
        if (!window.Get()) return false;
        // Fired timers are recorded only for the length of this call.
        g_firedTimers = &fired;
        // A silent install has no page to repaint between stages.
        CInstallSequence sequence(options, steps, page, window.Get(),
                                  silent ? CStageStart::kAtOnce : CStageStart::kOnTimer, slides);
        ::SetWindowLongPtrW(window.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&sequence));
        sequence.Start();
        // What the first stage waits in: a posted message, or a timer that has yet to expire.
        startQueue = HIWORD(::GetQueueStatus(QS_POSTMESSAGE | QS_TIMER));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Dispatches everything waiting, then sleeps up to 20 ms or until new input arrives, so
        // the loop neither spins nor leaves a timer waiting long.
        auto pump = [] {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        };
        while (!sequence.IsFinished() && !sequence.IsStopped() && std::chrono::steady_clock::now() < deadline) pump();
        // Pumping goes on for lingerMs after the end, zero by default, so a timer still set would
        // be dispatched and recorded.
        const auto lingerUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMs);
        while (std::chrono::steady_clock::now() < lingerUntil) pump();
        ::SetWindowLongPtrW(window.Get(), GWLP_USERDATA, 0);
        g_firedTimers = nullptr;
        // Outcome, state and stage are read while |sequence| still exists; it is destroyed when
        // Drive returns.
        exitCode = ExitCodeFor(sequence.Outcome());
        finished = sequence.IsFinished();
        stage = sequence.Stage();
        // False only when the 20 s deadline passed with the sequence still running.
        return finished || sequence.IsStopped();
    }
    int exitCode = -1;
    bool finished = false;
    int stage = -1;
    UINT startQueue = 0;
    std::vector<UINT_PTR> fired;
};

TEST(InstallSequence, RunsTheStepListInOrder) {
    SequenceRun run;
    // The first pass is native 64-bit with no fonts folder. Its folder lines carry " native", its
    // queued file registers with " 64", and it copies no fonts, with no error line for the missing
    // folder.
    run.steps.passes = {{VXString(u"W:\\Sys64\\"), VXString(), kImage32, true},
                        {VXString(u"W:\\Sys32\\"), VXString(u"W:\\Fonts\\"), kImage64, false}};
    // Queued for the check-version source, which both passes install, so a.dll is registered
    // twice, once per pass.
    run.steps.filesToQueue["S:\\Setup\\System\\Check Version\\"] = {"W:\\Sys\\a.dll"};
    // in_x.dll lies in the destination's Plugins folder and is also registered silently as a
    // plug-in after its component registration.
    run.steps.filesToQueue["S:\\Setup\\Playvane\\"] = {"D:\\Dest\\b.dll", "D:\\Dest\\Plugins\\in_x.dll"};
    ASSERT_TRUE(run.Drive());
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.steps.discarded, 0) << "a complete install keeps its kept copies for completion";
    // The whole journal is compared, so any page call or step added, dropped or moved fails this
    // test. The four queued entries give the range 0..4, and support modules and free libraries
    // run without a range of their own.
    const std::vector<std::string> expected = {
        "dependencies",
        "heading Copying Files / Please wait while Install Wizard copies and registers files.",
        "no cancel",
        "inspect",
        "range 0..1",
        "position 0",
        "status Cleaning installation directory...",
        "clean",
        "position 1",
        "prepare",
        "range 0..1",
        "position 0",
        "status Loading default library and settings...",
        "library",
        "position 1",
        "range 0..1",
        "position 0",
        "status Upgrading from previous version...",
        "migrate",
        "position 1",
        "support modules",
        "free libraries",
        "position 0",
        "status Installing system files...",
        "folder 0 S:\\Setup\\System\\Check Version\\ -> W:\\Sys64\\ list native",
        "folder 1 S:\\Setup\\System\\Always Overwrite\\ -> W:\\Sys64\\ list native",
        "folder 0 S:\\Setup\\System\\Check Version\\ -> W:\\Sys32\\ list",
        "folder 1 S:\\Setup\\System\\Always Overwrite\\ -> W:\\Sys32\\ list",
        "folder 2 S:\\Setup\\Fonts\\ -> W:\\Fonts\\",
        "media server",
        "range 0..1",
        "position 0",
        "status Installing Sonarel program files...",
        "folder 1 S:\\Setup\\Playvane\\ -> D:\\Dest\\ list",
        "license S:\\Setup\\License.txt -> D:\\Dest\\License.txt",
        "range 0..4",
        "position 0",
        "status Registering program files...",
        // Each entry's position is its index in the list.
        "register W:\\Sys\\a.dll 64",
        "position 0",
        "register W:\\Sys\\a.dll",
        "position 1",
        "register D:\\Dest\\b.dll",
        "position 2",
        "register D:\\Dest\\Plugins\\in_x.dll",
        "plug-in D:\\Dest\\Plugins\\in_x.dll",
        "position 3",
        "second path D:\\Dest\\",
        "range 0..1",
        "position 1",  // the registration's position, clamped into the new range
        "position 0",
        "status Creating registry settings...",
        "registry table",
        "position 1",
        "installations record",
        "uninstall entry",
        "placed-files record",
        "plug-ins",
        "position 1",  // stage 5: the bar is full
        "finished",
    };
    EXPECT_EQ(run.journal.lines, expected) << run.journal.Joined();
}

// Each stage is a one-shot timer named by its number, started by the stage before it; none fires again
// once the sequence ended.
TEST(InstallSequence, StagesAreOneShotTimersInOrder) {
    struct Case {
        const char* what;
        bool sameVersionInstalled;
        std::vector<UINT_PTR> timers;
    };
    // With the same version installed, stages 1 and 2 never start, so their timers are absent. The
    // 300 ms linger would catch any timer still set after stage 6.
    const Case cases[] = {
        {"install", false, {0, 1, 2, 3, 4, 5}},
        {"same version installed", true, {0, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (silent ? ", silent" : ", with pages"));
            SequenceRun run;
            run.options.allowDowngrade = false;
            run.options.existingInstall = c.sameVersionInstalled;
            run.silent = silent;
            // Equal versions, so only existingInstall decides whether stages are skipped.
            run.steps.installedVersion = run.steps.setupVersion = 7;
            ASSERT_TRUE(run.Drive(CSlideShow{}, 300));
            EXPECT_TRUE(run.finished);
            EXPECT_EQ(run.stage, 6);
            // The same timers are expected with and without pages.
            EXPECT_EQ(run.fired, c.timers);
            // With pages the stage waits for a timer, so the page repaints first; a silent install
            // has nothing to repaint and does not wait for the timer's tick.
            EXPECT_EQ((run.startQueue & QS_POSTMESSAGE) != 0, silent);
        }
    }
}

TEST(InstallSequence, SkipsCopyAndPlugInsWhenTheSameVersionIsInstalled) {
    struct Case {
        bool allowDowngrade;
        bool existingInstall;
        uint64_t installed;
        uint64_t setup;
        bool skipped;
    };
    // The copy is skipped only when downgrades are refused, an install exists and its version is
    // at least the setup's, compared unsigned. So 5 over 5 and 6 over 5 skip, and 4 below 5
    // installs. The high value, negative as int64_t, still counts as the newer one.
    const Case cases[] = {
        {false, true, 5, 5, true},  {false, true, 6, 5, true},   {false, true, 4, 5, false},
        {true, true, 5, 5, false},  {false, false, 5, 5, false},
        {false, true, 0xFFFF000000000000ull, 1, true},  // compared unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.allowDowngrade) + std::to_string(c.existingInstall) + " " +
                     std::to_string(c.installed) + " " + std::to_string(c.setup));
        SequenceRun run;
        run.options.allowDowngrade = c.allowDowngrade;
        run.options.existingInstall = c.existingInstall;
        run.steps.installedVersion = c.installed;
        run.steps.setupVersion = c.setup;
        ASSERT_TRUE(run.Drive());
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.journal.Has("clean"), !c.skipped);
        EXPECT_EQ(run.journal.Has("plug-ins"), !c.skipped);
        // Dependencies run in every case, skipped or not.
        EXPECT_TRUE(run.journal.Has("dependencies"));
    }
}

TEST(InstallSequence, PortableInstallLeavesSystemFoldersAlone) {
    SequenceRun run;
    run.options.portable = true;
    ASSERT_TRUE(run.Drive());
    EXPECT_TRUE(run.finished);
    // "System\\" matches the system source folders and the default system target but not
    // "Setup\\", and "Fonts" matches the fonts source and target, so these checks catch any system
    // or font copy.
    for (const auto& line : run.journal.lines) EXPECT_EQ(line.find("System\\"), std::string::npos) << line;
    for (const auto& line : run.journal.lines) EXPECT_EQ(line.find("Fonts"), std::string::npos) << line;
}

TEST(InstallSequence, MissingSystemAndFontsFoldersShowErrorsAndGoOn) {
    SequenceRun run;
    // Neither pass has a fonts folder and the first has no system folder either. The run still
    // finishes, and the second pass's system copy runs.
    run.steps.passes = {{VXString(), VXString(), kImage64, false}, {VXString(u"W:\\S\\"), VXString(), kImage64, false}};
    ASSERT_TRUE(run.Drive());
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.journal.Has("error Error: The install wizard can not obtain the Windows system path. System files "
                                "will not be installed."));
    EXPECT_TRUE(run.journal.Has("error Error: The install wizard can not obtain the system font path. Custom fonts "
                                "will not be installed."));
    EXPECT_TRUE(run.journal.Has("folder 1 S:\\Setup\\System\\Always Overwrite\\ -> W:\\S\\ list"));
}

struct StopCase {
    // Trace label for the case.
    const char* what;
    // Sets up the failure on a fresh step list.
    std::function<void(RecordingSteps&)> arrange;
    // Step name the page is told in the stop line.
    std::string step;
    std::string lastCall;  // the last step that ran
    // A later step that must not run once the sequence stopped.
    std::string notCalled;
};

TEST(InstallSequence, AFailingStepStopsWithFailureAndNamesIt) {
    // Every hard failure ends with exit code 1603 and a "stopped" line naming the step, with an
    // exception's message after ": ". The line before it is the failing call itself, since
    // DiscardIncompleteWork leaves no journal line.
    const StopCase cases[] = {
        {"support modules", [](RecordingSteps& s) { s.supportModulesCopied = false; }, "Copying support modules",
         "support modules", "installations record"},
        {"dependencies", [](RecordingSteps& s) { s.dependencies = CStepOutcome::Failed(); }, "Installing dependencies",
         "dependencies", "clean"},
        {"exception", [](RecordingSteps& s) { s.throwIn = "library"; },
         "Loading default library and settings: step failed", "library", "migrate"},
        {"program files",
         [](RecordingSteps& s) { s.failingFolder = "S:\\Setup\\Playvane\\"; }, "Installing program files",
         "folder 1 S:\\Setup\\Playvane\\ -> D:\\Dest\\ list", "uninstall entry"},
        {"system files",
         [](RecordingSteps& s) { s.failingFolder = "S:\\Setup\\System\\Check Version\\"; }, "Installing system files",
         "folder 0 S:\\Setup\\System\\Check Version\\ -> W:\\System32\\ list", "media server"},
        {"registry table", [](RecordingSteps& s) { s.registryTableWritten = false; }, "Creating registry settings",
         "registry table", "uninstall entry"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log capture and run per case, so log lines and journal lines never mix across
        // cases.
        LogCapture log;
        SequenceRun run;
        c.arrange(run.steps);
        ASSERT_TRUE(run.Drive());
        EXPECT_FALSE(run.finished);
        EXPECT_EQ(run.exitCode, 1603);
        ASSERT_FALSE(run.journal.lines.empty());
        EXPECT_EQ(run.journal.lines.back(), "stopped 1603 " + c.step) << run.journal.Joined();
        EXPECT_EQ(run.journal.lines[run.journal.lines.size() - 2], c.lastCall) << run.journal.Joined();
        EXPECT_FALSE(run.journal.Has(c.notCalled));
        EXPECT_FALSE(run.journal.Has("plug-ins"));
        EXPECT_TRUE(log.Contains(u"CInstallSequence", u"Stopped in the step"));
        EXPECT_TRUE(log.Contains(u"CInstallSequence", VXString::FromUtf8(c.step).View()));
        EXPECT_EQ(run.steps.discarded, 1) << "what the stopped install kept is removed once";
    }
}

// The product runs without the work of these steps: their failure is logged under the step's name
// and every later step still runs, the Uninstall entry's included.
TEST(InstallSequence, AFailingStepTheProductCanDoWithoutIsLoggedAndTheInstallGoesOn) {
    struct Case {
        std::string failIn;
        const char16_t* step;
    };
    // The licence step's journal line includes its source and target, so failIn has to name the
    // whole line.
    const Case cases[] = {
        {"clean", u"Cleaning installation directory"},
        {"migrate", u"Upgrading from previous version"},
        {"media server", u"Stopping the media server"},
        {"license S:\\Setup\\License.txt -> D:\\Dest\\License.txt", u"Copying the licence"},
        {"installations record", u"Writing the installations record"},
        {"uninstall entry", u"Writing the uninstall entry"},
        {"placed-files record", u"Writing the placed-files record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failIn);
        LogCapture log;
        SequenceRun run;
        run.steps.failIn = c.failIn;
        ASSERT_TRUE(run.Drive());
        EXPECT_TRUE(run.finished) << run.journal.Joined();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.journal.Has(c.failIn));
        EXPECT_TRUE(run.journal.Has("placed-files record"));
        EXPECT_TRUE(run.journal.Has("plug-ins"));
        EXPECT_EQ(run.steps.discarded, 0);
        // The logged line quotes the step's name and the failure text that Call returns.
        EXPECT_TRUE(log.Contains(u"CInstallSequence", (VXString(u"The step \"") + c.step + u"\" failed (test failure); "
                                                                                       u"the install goes on")
                                                          .View()));
    }
}

// The records describe a working install: a step that fails anywhere in the copy and install leaves
// them as the install before this one wrote them, so none of them is written.
TEST(InstallSequence, AFailedInstallWritesNoRecord) {
    // Failures at five points, from support modules to the registry table; the last two throw
    // instead of returning a failure.
    const std::function<void(RecordingSteps&)> failures[] = {
        [](RecordingSteps& s) { s.supportModulesCopied = false; },
        [](RecordingSteps& s) { s.failingFolder = "S:\\Setup\\System\\Always Overwrite\\"; },
        [](RecordingSteps& s) { s.failingFolder = "S:\\Setup\\Playvane\\"; },
        [](RecordingSteps& s) { s.throwIn = "media server"; },
        [](RecordingSteps& s) { s.throwIn = "registry table"; },
    };
    int index = 0;
    for (const auto& fail : failures) {
        SCOPED_TRACE(index++);
        LogCapture log;
        SequenceRun run;
        fail(run.steps);
        ASSERT_TRUE(run.Drive());
        EXPECT_EQ(run.exitCode, 1603);
        // Inspection ran in every case, so each failure came after it.
        EXPECT_TRUE(run.journal.Has("inspect"));
        for (const char* record : {"installations record", "uninstall entry", "placed-files record"}) {
            EXPECT_FALSE(run.journal.Has(record)) << record << "\n" << run.journal.Joined();
        }
    }
    // The destination is inspected once, before the first step that writes anything.
    SequenceRun run;
    ASSERT_TRUE(run.Drive());
    // "inspect" is directly followed by the first range line, the first page call of the cleaning
    // stage.
    EXPECT_EQ(run.journal.IndexOf("inspect") + 1, run.journal.IndexOf("range 0..1"));
    EXPECT_LT(run.journal.IndexOf("inspect"), run.journal.IndexOf("clean"));
    int inspections = 0;
    for (const auto& line : run.journal.lines) inspections += line == "inspect" ? 1 : 0;
    EXPECT_EQ(inspections, 1);
}

TEST(InstallSequence, RegistrationRangeAndMediaServerSkip) {
    {
        SequenceRun run;  // nothing to register: range 0..0
        ASSERT_TRUE(run.Drive());
        const int at = run.journal.IndexOf("status Registering program files...");
        // Keeps the two lines looked up before "at" inside the journal.
        ASSERT_GT(at, 1);
        EXPECT_EQ(run.journal.lines[at - 2], "range 0..0");
        EXPECT_EQ(run.journal.lines[at - 1], "position 0");
    }
    {
        SequenceRun run;
        // With the main program named as the media server, a queued file under the destination's
        // "server" folder is not registered, while one directly in the destination is.
        run.steps.mainProgram = VXString(u"TolvarServer.exe");
        run.steps.filesToQueue["S:\\Setup\\Playvane\\"] = {"D:\\Dest\\server\\x.dll", "D:\\Dest\\y.dll"};
        ASSERT_TRUE(run.Drive());
        EXPECT_FALSE(run.journal.Has("register D:\\Dest\\server\\x.dll"));
        EXPECT_TRUE(run.journal.Has("register D:\\Dest\\y.dll"));
    }
}

TEST(InstallSequence, WaitsForEverySlideBeforeMovingOn) {
    SequenceRun run;
    const auto start = std::chrono::steady_clock::now();
    // With these two slide-show values the run shows slides 1 and 2 only, and finishes after the
    // second one.
    ASSERT_TRUE(run.Drive(CSlideShow{900, 3}));
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.journal.Has("slide 1"));
    EXPECT_TRUE(run.journal.Has("slide 2"));
    EXPECT_FALSE(run.journal.Has("slide 3"));
    // The install itself takes no time here, so the wait for the slides shows.
    EXPECT_TRUE(run.journal.Has("status Finalizing installation..."));
    EXPECT_LT(run.journal.IndexOf("slide 2"), run.journal.IndexOf("finished"));
    ASSERT_EQ(run.page.slideTimes.size(), 2u);
    // The second slide appears at least 550 ms after |start|, which is taken before Drive creates
    // the sequence.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(run.page.slideTimes[1] - start).count(), 550);
}

}  // namespace
