#include "installer/CSilentInstall.h"

#include <exception>

#include "engine/win/CCompletion.h"
#include "engine/win/CDestination.h"
#include "engine/win/CEngineInstallSteps.h"
#include "engine/win/CInstallQuestions.h"
#include "engine/win/CInstallSequence.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXTimer.h"
#include "installer/CDependencyStage.h"
#include "installer/core/InstallerExitCodes.h"
#include "shell/win/CFileAssociationHelper.h"

namespace {

constexpr std::u16string_view kLogSource = u"Silent Install";
constexpr wchar_t kWindowClass[] = L"VXSilentInstallWindow";

// The progress sink of an install without pages: the status lines go to the log, the bar's position
// only as a percentage at each status line. Its questions are answered by |questions|.
class CLogProgressPage final : public ICopyAndInstallPage {
public:
    explicit CLogProgressPage(IInstallQuestions& questions) : questions_(questions) {}
    void SetStatusText(const VXString& text) override {
        if (text.IsEmpty() || text == lastStatus_) return;
        lastStatus_ = text;
        VXLog(kLogSource, (VXString(u"Status: ") + text).View());
    }
    void SetProgressRange(int minimum, int maximum) override {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void SetProgressPosition(int position) override { position_ = position; }
    // Called after every file of a large install. Nobody looks at this window: the queue is emptied
    // often enough that broadcasts sent to the process never wait, without asking the system after
    // each of thousands of small files.
    void PumpMessages() override {
        if (sincePump_.GetElapsed() < kPumpIntervalMs) return;
        sincePump_.Restart();
        VXPumpMessages();
    }
    HWND OwnerWindow() override { return nullptr; }
    IInstallQuestions& Questions() override { return questions_; }
    void SetHeading(const VXString& title, const VXString& subtitle) override {
        VXLog(kLogSource, VXString::Formatted(u"%s: %s", title, subtitle).View());
    }
    void DisallowCancel() override {}
    void ShowSlide(int) override {}
    void OnSequenceFinished() override { VXLog(kLogSource, u"All stages done"); }
    // The line that scripts and support staff look for in the log of a failed install.
    void OnSequenceStopped(const CStepOutcome& outcome, const VXString& step) override {
        VXLog(kLogSource,
              VXString::Formatted(u"The install stopped in the step \"%s\" (exit code %d)", step, ExitCodeFor(outcome))
                  .View(),
              kVXLogError);
        stoppedStep = step;
    }

    VXString stoppedStep;

private:
    static constexpr uint32_t kPumpIntervalMs = 15;
    IInstallQuestions& questions_;
    VXTimerLowPrecision sincePump_;
    VXString lastStatus_;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
};

LRESULT CALLBACK SequenceWindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_TIMER) {
        if (auto* sequence = reinterpret_cast<CInstallSequence*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            sequence->OnTimer(static_cast<UINT_PTR>(wp));  // catches everything itself
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wp, lp);
}

// A message-only window that owns the sequence's timers.
class CSequenceWindow {
public:
    CSequenceWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = SequenceWindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                                    nullptr);
    }
    ~CSequenceWindow() {
        if (window_) ::DestroyWindow(window_);
        ::UnregisterClassW(kWindowClass, ::GetModuleHandleW(nullptr));
    }
    CSequenceWindow(const CSequenceWindow&) = delete;
    CSequenceWindow& operator=(const CSequenceWindow&) = delete;
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
};

void ApplyRegistryTable() {
    // The helper writes the table when it is released, so the shell sees the change right here.
    CFileAssociationHelper helper;
    helper.RequestApply();
    helper.RequestNotify();
}

}  // namespace

CSilentInstallResult RunSilentInstall(CInstallOptions& options, const VXString& setupFolder) {
    CSilentInstallResult result;
    VXLog(kLogSource, u"Start");
    VXLocationService& location = VXLocationService::Instance();

    // The choices of the passing pages: the setup-type page passes with express choices and a normal
    // (not portable) install; the destination page passes with its default, validated.
    options.express = true;
    CEngineChoices& choices = options.choices;
    choices.portable = false;
    // Nobody waits at a silent install: every question is logged with its default answer.
    CUnattendedQuestions unattended;
    CMessageBoxQuestions boxes;
    IInstallQuestions& questions = options.silent ? static_cast<IInstallQuestions&>(unattended) : boxes;
    CEngineResult engineResult;
    CInstallRoots roots;
    roots.setupFolder = setupFolder;
    CEngineStepHooks hooks;
    hooks.applyRegistryTable = &ApplyRegistryTable;
    // Stage 0 needs the steps' file installer for the bundled media: it is made right after them.
    CDependencyStage* dependencies = nullptr;
    hooks.installDependencies = [&dependencies](ICopyAndInstallPage& page) { return dependencies->Run(page); };
    CEngineInstallSteps steps(choices, engineResult, roots, CSystemFileFolders(), hooks);
    CDependencyStage dependencyStage(options, steps);
    dependencies = &dependencyStage;
    LookUpDestination(choices, steps.UninstallEntry());
    const CStartingDestination start =
        StartingDestination(choices.existingInstall, options.destinationOption.View(), DefaultDestination(choices, location));
    choices.destination = start.folder;
    if (start.givenIgnored) {
        VXLog(kLogSource,
              VXString::Formatted(u"/Destination=%s is not used: this version is installed in %s and is updated there",
                                  options.destinationOption, start.folder)
                  .View(),
              kVXLogWarning);
    }
    if (ValidateDestination(choices, location, questions) != kDestinationAccepted) {
        if (!options.destinationOption.IsEmpty() && !start.givenIgnored) {
            VXLog(kLogSource,
                  (VXString(u"The folder given with /Destination= is refused: ") + options.destinationOption).View(),
                  kVXLogError);
        }
        result.exitCode = kExitInstallFailed;
        result.failedStep = u"Validating the destination";
        return result;
    }
    VXLog(kLogSource, (VXString(u"Destination: ") + choices.destination).View());

    CSequenceWindow window;
    if (!window.Get()) {
        VXLog(kLogSource, VXString::Formatted(u"The install window cannot be created (error %d)",
                                              static_cast<int>(::GetLastError()))
                              .View(),
              kVXLogError);
        result.exitCode = kExitInstallFailed;
        result.failedStep = u"Creating the install window";
        return result;
    }
    CLogProgressPage page(questions);
    {
        // Nothing on screen waits for a repaint between stages.
        CInstallSequence sequence(choices, steps, page, window.Get(),
                                  options.silent ? CStageStart::kAtOnce : CStageStart::kOnTimer);
        ::SetWindowLongPtrW(window.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&sequence));
        sequence.Start();
        // Every stage ends by starting the next one's timer, or by finishing or stopping the sequence,
        // so this loop always ends.
        MSG message;
        while (!sequence.IsFinished() && !sequence.IsStopped()) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got == 0 || got == -1) {
                VXLog(kLogSource, u"The message loop ended before the install did", kVXLogError);
                break;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::SetWindowLongPtrW(window.Get(), GWLP_USERDATA, 0);
        result.filesToRegister = sequence.FilesToRegister().Count();
        if (!sequence.IsFinished()) {
            result.exitCode = sequence.IsStopped() ? ExitCodeFor(sequence.Outcome()) : kExitInstallFailed;
            result.failedStep = page.stoppedStep.IsEmpty() ? VXString(u"Copy and install") : page.stoppedStep;
            return result;
        }
    }

    // The finish page's part: completion list, restart decision, counters, registrations.
    CCompletionPlaces places;
    places.setupFolder = setupFolder;
    places.questions = &questions;
    CCompletion completion(choices, engineResult, steps.ProductData(), places);
    completion.PrepareCompletion();
    completion.CommitCompletion();
    result.restartNeeded = completion.RestartNeeded();
    result.exitCode = completion.RestartStarted() ? kExitRestartStarted
                                                   : (completion.RestartNeeded() ? kExitRestartRequired : kExitSuccess);
    const CInstalledFileCounts& files = engineResult.files;
    VXLog(kLogSource, VXString::Formatted(u"Files: %d written, %d up to date, %d scheduled for the next start, %d kept "
                                          u"for completion, %d registrations at completion",
                                          files.written, files.upToDate, files.scheduled, files.kept,
                                          static_cast<int>(engineResult.registrations.size()))
                          .View());
    VXLog(kLogSource, VXString::Formatted(u"Finish (exit code %d)", result.exitCode).View());
    return result;
}
