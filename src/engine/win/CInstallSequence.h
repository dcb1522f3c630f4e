// CInstallSequence: the order in which the product is put on the machine once the choices are made.
//
// The install is cut into stages, each started by a one-shot window timer on the installer's thread
// whose identifier is the stage number, so the window that owns the timers keeps painting between
// stages and no step ever runs on another thread:
//
//   0  dependencies                       3  start the wait for the promotional slides
//   1  copy and install (RunCopyAndInstall)  4  wait for the slides, one tick every 333 ms
//   2  plug-ins and packages              5  fill the progress bar and hand over to the next page
//
// Timer 100 is the slide timer. The owner of the timer window forwards WM_TIMER to OnTimer.
//
// The work of each step is done through IInstallSteps (the engine's file installer, install records
// and shell registration in the product; a recording implementation in tests), and everything the
// user sees goes to ICopyAndInstallPage (the wizard's progress page, or the unattended install's log).
//
// A step that stops the install (the support modules cannot be copied, a file the user gave up on, an
// unexpected error) ends the sequence through ICopyAndInstallPage::OnSequenceStopped with the failed
// outcome and the name of the step, which is also written to the log; the stages after it do not run.
// What the stop means to the process (its exit code) is the installer's to decide.
// The install's records (installations record, Uninstall entry, placed-files record) are written last
// in stage 1, so a stopped install leaves those of the install that was there before untouched.
//
// Thread: the thread that owns the timer window.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "engine/StepOutcome.h"
#include "foundation/ProgramImage.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "engine/EngineChoices.h"

// The stages in the order they run. Each value is also the identifier of the stage's one-shot timer.
enum CInstallStage : int {
    kStageDependencies = 0,
    kStageCopyAndInstall,
    kStagePluginsAndPackages,
    kStageStartSlideWait,
    kStageSlideWait,
    kStageFinish,
    kStagesDone,  // Stage() once the last stage ran; no timer has this identifier
};

// How a stage starts once the one before it ended.
enum class CStageStart {
    // A one-shot timer: its message comes only once nothing else (painting included) waits, so a
    // page on screen repaints between stages.
    kOnTimer,
    // A posted timer message: nothing is on screen to repaint, and a timer would wait a tick of the
    // system clock (10 to 16 ms) for every stage.
    kAtOnce,
};

// Timer identifiers: the stages use their numbers, the slides this one.
inline constexpr UINT_PTR kSlideTimerId = 100;
inline constexpr int kSlideWaitTickMs = 333;
// A stage's timer waits this long (the system rounds it up to its clock tick) so the message loop
// paints before the stage runs.
inline constexpr UINT kStageTimerDelayMs = 1;

// What the sequence shows: the progress page in the wizard, the log in an unattended install.
class ICopyAndInstallPage : public IInstallProgress {
public:
    // Step 1: the page's title and subtitle.
    virtual void SetHeading(const VXString& title, const VXString& subtitle) = 0;
    // Step 1: from here on Cancel is no longer offered (the wizard frame is refreshed).
    virtual void DisallowCancel() = 0;
    // A tick of the slide timer: show slide |index| (0 is the one on show when the page opened).
    virtual void ShowSlide(int index) = 0;
    // Stage 5: the bar is full; the page allows Next and moves the wizard on.
    virtual void OnSequenceFinished() = 0;
    // The sequence stopped in |step| (its log name, with the fault's text after an unexpected error);
    // |outcome| is the failure that stopped it. The wizard is cancelled.
    virtual void OnSequenceStopped(const CStepOutcome& outcome, const VXString& step) = 0;

protected:
    ~ICopyAndInstallPage() = default;
};

// One pass of system files and fonts.
struct CSystemFilePass {
    VXString systemFolder;         // target of "System\Check Version\" and "System\Always Overwrite\"
    VXString fontsFolder;          // target of "Fonts\"; empty: fonts are not offered in this pass
    CImageKind skippedImages = kImageNone;  // program images of this kind stay out of this pass
    bool native64 = false;         // the native system folder of 64-bit Windows
};

// The work behind each step. Implementations report their own details to the log. Every step returns
// how it ended; whether a failure stops the install is the sequence's per-step policy (see
// CInstallSequence.cpp): the dependencies, the support modules, the system files, the program files,
// the registry table and the plug-ins stop it; a failure of any other step is logged and the install
// goes on. An exception out of a step is an unexpected fault and stops the install.
class IInstallSteps {
public:
    // Stage 0 and stage 2.
    virtual CStepOutcome InstallDependencies(ICopyAndInstallPage& page) = 0;
    virtual CStepOutcome InstallPluginsAndPackages(ICopyAndInstallPage& page) = 0;

    // The setup folder (with a trailing backslash), the product's short name (code 0) and the main
    // program's file name.
    virtual VXString SetupFolder() = 0;
    virtual VXString ProductName() = 0;
    virtual VXString MainProgram() = 0;
    // File versions (64-bit, 0 when missing or without version) of the installed main program in the
    // location service's install path and of the setup's "Playvane\" copy.
    virtual uint64_t InstalledMainProgramVersion() = 0;
    virtual uint64_t SetupMainProgramVersion() = 0;

    // Stage 1, in the order the sequence calls them.
    // Before anything is written: whether the destination holds an earlier install and what its record
    // says it placed. Asked once; every later step works from this answer.
    virtual CStepOutcome InspectDestination() = 0;
    virtual CStepOutcome CleanDestination() = 0;
    virtual CStepOutcome PrepareDestination() = 0;
    virtual CStepOutcome LoadDefaultLibraryAndSettings() = 0;
    virtual CStepOutcome MigratePreviousVersion() = 0;
    virtual CStepOutcome CopySupportModules(ICopyAndInstallPage& page) = 0;
    virtual CStepOutcome FreeUnusedLibraries() = 0;
    // The system-file passes of this machine (one on 32-bit Windows; native and 32-bit on 64-bit
    // Windows). A pass with an empty system folder could not learn it.
    virtual std::vector<CSystemFilePass> SystemFilePasses() = 0;
    // Installs every file below |source| into |target| in |mode| (CInstallMode). |pass| is the
    // system-file pass the folder belongs to, null for program files. Registerable files are appended
    // to |registerList|. Failed when a file failed and the user gave up.
    virtual CStepOutcome InstallFolder(int mode, ICopyAndInstallPage& page, const VXString& source,
                                       const VXString& target, VXStringArray* registerList,
                                       const CSystemFilePass* pass) = 0;
    virtual CStepOutcome StopMediaServerProduct(ICopyAndInstallPage& page) = 0;
    virtual CStepOutcome CopyLicense(const VXString& source, const VXString& target) = 0;
    // Registration of one component: in-process, or with the 64-bit registrar for files of the native
    // 64-bit system folder.
    virtual CStepOutcome RegisterComponent(const VXString& path, bool component64) = 0;
    virtual CStepOutcome RegisterPluginSilently(const VXString& path) = 0;
    virtual CStepOutcome SetSecondProgramPath(const VXString& folder) = 0;
    // Failed when the table could not be written for this destination.
    virtual CStepOutcome ApplyRegistryTable() = 0;
    // The records of the install, written only once every step they describe has succeeded, so that a
    // failed install leaves the records of the working one as they were. Nothing to do for an Uninstall
    // entry of a portable install.
    virtual CStepOutcome WriteInstallationsRecord() = 0;
    virtual CStepOutcome WriteUninstallEntry() = 0;
    virtual CStepOutcome WritePlacedFilesRecord() = 0;
    // An OK message (the "Error" boxes of the system-file pass).
    virtual void ShowError(ICopyAndInstallPage& page, const VXString& caption, const VXString& text) = 0;
    // The install stopped before its end (a failed step or a fault): what this run prepared only for a
    // complete install (copies kept for completion) is removed. Called once, before the page hears of
    // the stop.
    virtual void DiscardIncompleteWork() {}

protected:
    ~IInstallSteps() = default;
};

// The promotional slides shown while the install runs.
struct CSlideShow {
    int periodTotalMs = 0;  // how long all slides together are shown at least
    int count = 0;          // 0: no slides, nothing to wait for
};

class CInstallSequence {
public:
    // |timerWindow| receives the stage and slide timers; its owner forwards WM_TIMER to OnTimer.
    // |start|: how each stage after the first starts (and the first, from Start).
    CInstallSequence(const CEngineChoices& choices, IInstallSteps& steps, ICopyAndInstallPage& page, HWND timerWindow,
                     CStageStart start, CSlideShow slides = {});
    CInstallSequence(const CInstallSequence&) = delete;
    CInstallSequence& operator=(const CInstallSequence&) = delete;
    ~CInstallSequence();

    // Page activation: starts the slide timer and stage 0.
    void Start();
    // Handles a timer of the sequence (kills it, runs its stage); false for a timer that is not one.
    // Never throws.
    bool OnTimer(UINT_PTR id);

    // The next stage to start; kStagesDone once kStageFinish ran.
    int Stage() const { return stage_; }
    bool IsFinished() const { return finished_; }
    bool IsStopped() const { return stopped_; }
    // Done while running or finished; the failure that stopped the sequence once stopped.
    const CStepOutcome& Outcome() const { return outcome_; }
    // Files registered after the program files (in copy order).
    const VXStringArray& FilesToRegister() const { return filesToRegister_; }

    // Stages 1 and 2 are skipped when downgrades are not allowed, this very version is installed and
    // the installed main program is as new as the setup's or newer.
    bool IsSameOrNewerInstalled();

    // Stage 1, run directly by the stage timer. Public so the wizard's tests can drive it.
    void RunCopyAndInstall();

private:
    void AdvanceStage();
    void RunStage(int stage);
    void StartSlideWait();
    void SlideWaitTick();
    void FinishStages();
    void OnSlideTimer();
    void Stop(const CStepOutcome& outcome, const VXString& step);
    // False when |outcome| of |step| stops the install (the sequence is then stopped); a failure of a
    // step that does not stop it is logged.
    bool GoesOn(const CStepOutcome& outcome, std::u16string_view step);
    CStepOutcome RunSystemFilePasses();
    void RegisterFiles();

    void Status(std::u16string_view text);
    void Range(int minimum, int maximum);
    void Position(int position);

    const CEngineChoices& choices_;
    IInstallSteps& steps_;
    ICopyAndInstallPage& page_;
    HWND timerWindow_;
    CStageStart start_;
    CSlideShow slides_;
    int slidesShown_ = 1;
    bool allSlidesShown_ = false;
    int stage_ = kStageDependencies;
    bool finished_ = false;
    bool stopped_ = false;
    CStepOutcome outcome_;
    int rangeMinimum_ = 0;
    int rangeMaximum_ = 0;
    int position_ = 0;
    VXString step_;                    // the step under way, for the log
    VXStringArray filesToRegister_;    // in-process registration
    VXStringArray filesToRegister64_;  // native 64-bit system files: the 64-bit registrar
};
