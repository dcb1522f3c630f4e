/*
 * Runs the install as a chain of stages driven by timer messages to the wizard's window. Each
 * stage is started by a posted WM_TIMER or a one-shot timer whose id is the stage number; OnTimer
 * hands it to RunStage, and a stage that succeeds calls AdvanceStage to queue the next. The
 * copy-and-install stage runs the file and record steps through IInstallSteps in a fixed order.
 * Each step's outcome passes GoesOn, which looks the step up in the policy table and either logs
 * the failure or calls Stop. A separate slide timer shows the slides meanwhile, and the slide-wait
 * stages hold back the finish until every slide is shown.
 */
#include "engine/win/CInstallSequence.h"

#include <exception>

#include "engine/CompletionRules.h"
#include "engine/InstallRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXSupportModules.h"

namespace {

// Source tag that every log line of this sequence carries.
constexpr std::u16string_view kLogSource = u"CInstallSequence";

// Translates text meant for the page: statuses, headings and error texts go through it, log texts
// do not.
VXString Tr(std::u16string_view text) { return VXTranslate(text); }

// The steps by their log names.
constexpr std::u16string_view kStepDependencies = u"Installing dependencies";
constexpr std::u16string_view kStepInspect = u"Inspecting the destination";
constexpr std::u16string_view kStepClean = u"Cleaning installation directory";
constexpr std::u16string_view kStepPrepare = u"Preparing the destination";
constexpr std::u16string_view kStepLibrary = u"Loading default library and settings";
constexpr std::u16string_view kStepMigrate = u"Upgrading from previous version";
constexpr std::u16string_view kStepSupportModules = u"Copying support modules";
constexpr std::u16string_view kStepFreeLibraries = u"Freeing unused libraries";
constexpr std::u16string_view kStepSystemFiles = u"Installing system files";
constexpr std::u16string_view kStepMediaServer = u"Stopping the media server";
constexpr std::u16string_view kStepProgramFiles = u"Installing program files";
constexpr std::u16string_view kStepLicense = u"Copying the licence";
constexpr std::u16string_view kStepRegisterFiles = u"Registering program files";
constexpr std::u16string_view kStepSecondPath = u"Setting the second program path";
constexpr std::u16string_view kStepRegistryTable = u"Creating registry settings";
constexpr std::u16string_view kStepInstallationsRecord = u"Writing the installations record";
constexpr std::u16string_view kStepUninstallEntry = u"Writing the uninstall entry";
constexpr std::u16string_view kStepPlacedFilesRecord = u"Writing the placed-files record";
constexpr std::u16string_view kStepPluginsAndPackages = u"Installing plug-ins and packages";

// What a failure of each step means. A step stops the install when the product cannot run without its
// work; the others are logged and the install goes on (the Uninstall entry too: the product works
// without it, and an install stopped at this point would keep the records of the one before).
struct StepPolicy {
    // Log name of the step, compared by content with the name GoesOn is given.
    std::u16string_view step;
    // True when a failure of the step ends the install through Stop.
    bool failureStops;
};
// Every step name passed to GoesOn in this file appears here exactly once, so this table alone
// decides what each failed outcome does.
constexpr StepPolicy kStepPolicies[] = {
    {kStepDependencies, true},
    {kStepInspect, false},
    {kStepClean, false},
    {kStepPrepare, false},
    {kStepLibrary, false},
    {kStepMigrate, false},
    {kStepSupportModules, true},
    {kStepFreeLibraries, false},
    {kStepSystemFiles, true},
    {kStepMediaServer, false},
    {kStepProgramFiles, true},
    {kStepLicense, false},
    {kStepRegisterFiles, false},
    {kStepSecondPath, false},
    {kStepRegistryTable, true},
    {kStepInstallationsRecord, false},
    {kStepUninstallEntry, false},
    {kStepPlacedFilesRecord, false},
    {kStepPluginsAndPackages, true},
};

// Linear search by step name. For example, kStepLicense gives false, so a licence copy that fails
// is only logged.
bool FailureStops(std::u16string_view step) {
    for (const StepPolicy& policy : kStepPolicies) {
        if (policy.step == step) return policy.failureStops;
    }
    return true;  // a step without a policy is not known to be harmless
}

}  // namespace

CInstallSequence::CInstallSequence(const CEngineChoices& choices, IInstallSteps& steps, ICopyAndInstallPage& page,
                                   HWND timerWindow, CStageStart start, CSlideShow slides)
    : choices_(choices), steps_(steps), page_(page), timerWindow_(timerWindow), start_(start), slides_(slides) {
    // Without slides there is nothing to wait for.
    allSlidesShown_ = slides_.count <= 0;
}

CInstallSequence::~CInstallSequence() {
    // KillTimer on an id that has no timer only fails, so every stage id can be killed whether or
    // not its timer is still pending.
    if (!timerWindow_) return;
    ::KillTimer(timerWindow_, kSlideTimerId);
    for (UINT_PTR id = kStageDependencies; id < kStagesDone; ++id) ::KillTimer(timerWindow_, id);
}

void CInstallSequence::Start() {
    VXLog(kLogSource, u"Start");
    // The slide timer gets one slide's share of the total time. For example, 30000 ms over 10
    // slides gives 3000 ms; a share that rounds to 0, or no total, becomes 1 ms.
    if (!allSlidesShown_) {
        const int period = slides_.periodTotalMs > 0 ? slides_.periodTotalMs / slides_.count : 0;
        ::SetTimer(timerWindow_, kSlideTimerId, static_cast<UINT>(period > 0 ? period : 1), nullptr);
    }
    // Queues the first stage; everything after that runs from the message loop.
    AdvanceStage();
}

bool CInstallSequence::OnTimer(UINT_PTR id) {
    // Ids below kStagesDone are stage numbers. Any other id except the slide timer is left to the
    // caller by returning false.
    if (id != kSlideTimerId && id >= kStagesDone) return false;
    ::KillTimer(timerWindow_, id);
    // The timer proc is called by Windows: nothing may escape it.
    try {
        if (id == kSlideTimerId) {
            OnSlideTimer();
        } else if (!stopped_ && !finished_) {
            RunStage(static_cast<int>(id));
        }
    } catch (const std::exception& e) {
        // The stage number stands in for the step name, since the failure is not tied to one step.
        Stop(CStepOutcome::Failed(VXString::FromUtf8(e.what())),
             VXString(u"stage ") + VXString::FromInt(static_cast<int64_t>(id)) + u": " + VXString::FromUtf8(e.what()));
    } catch (...) {
        Stop(CStepOutcome::Failed(VXString(u"unexpected error")),
             VXString(u"stage ") + VXString::FromInt(static_cast<int64_t>(id)));
    }
    return true;
}

void CInstallSequence::OnSlideTimer() {
    // Shows the next slide, if one is left, and counts it.
    if (slidesShown_ < slides_.count) {
        page_.ShowSlide(slidesShown_);
        ++slidesShown_;
    }
    // Once the last slide is shown, the slide-wait stages stop waiting.
    if (slidesShown_ >= slides_.count) {
        allSlidesShown_ = true;
        return;  // the one-shot handling already killed the timer
    }
    // Re-arms with the same per-slide period, because OnTimer killed the timer before this call.
    const int period = slides_.periodTotalMs > 0 ? slides_.periodTotalMs / slides_.count : 0;
    ::SetTimer(timerWindow_, kSlideTimerId, static_cast<UINT>(period > 0 ? period : 1), nullptr);
}

bool CInstallSequence::IsSameOrNewerInstalled() {
    // When downgrades are allowed or nothing is installed yet, the copy always goes ahead.
    if (choices_.allowDowngrade || !choices_.existingInstall) return false;
    const uint64_t installed = steps_.InstalledMainProgramVersion();
    const uint64_t setup = steps_.SetupMainProgramVersion();
    // Equal versions count too. For example, an installed main program of the same version as the
    // setup's gives true, and nothing is copied.
    return installed >= setup;
}

void CInstallSequence::AdvanceStage() {
    if (stage_ == kStageCopyAndInstall && IsSameOrNewerInstalled()) {
        VXLog(kLogSource, u"The same or a newer version is installed and downgrades are not allowed: "
                          u"nothing is copied");
        // Jumping straight to the slide wait also passes over the plug-ins and packages stage.
        stage_ = kStageStartSlideWait;
    }
    // The stage starts from the message loop either way (see CStageStart); posting falls back to the
    // timer when the queue refuses the message.
    if (start_ == CStageStart::kAtOnce && ::PostMessageW(timerWindow_, WM_TIMER, static_cast<WPARAM>(stage_), 0)) {
        // stage_ names the next stage to queue, so it is raised only after this one has been
        // queued.
        ++stage_;
        return;
    }
    ::SetTimer(timerWindow_, static_cast<UINT_PTR>(stage_), kStageTimerDelayMs, nullptr);
    ++stage_;
}

void CInstallSequence::RunStage(int stage) {
    switch (stage) {
        case kStageDependencies: {
            step_ = kStepDependencies;
            // A false result means Stop has already run; returning without AdvanceStage ends the
            // chain.
            if (!GoesOn(steps_.InstallDependencies(page_), kStepDependencies)) return;
            AdvanceStage();
            return;
        }
        case kStageCopyAndInstall:
            // Advances by itself at its end, because its many steps each can return early.
            RunCopyAndInstall();
            return;
        case kStagePluginsAndPackages: {
            step_ = kStepPluginsAndPackages;
            if (!GoesOn(steps_.InstallPluginsAndPackages(page_), kStepPluginsAndPackages)) return;
            AdvanceStage();
            return;
        }
        case kStageStartSlideWait:
            StartSlideWait();
            return;
        case kStageSlideWait:
            SlideWaitTick();
            return;
        case kStageFinish:
            FinishStages();
            return;
        default:
            return;
    }
}

void CInstallSequence::StartSlideWait() {
    if (!allSlidesShown_) {
        // The wait covers the slides not yet shown plus the current one. For example, 30000 ms, 10
        // slides and 7 shown give remaining 4 and MulDiv 12000 ms, split into kSlideWaitTickMs
        // ticks plus one.
        const int remaining = slides_.count - slidesShown_ + 1;
        const int ticks = ::MulDiv(slides_.periodTotalMs, remaining, slides_.count) / kSlideWaitTickMs + 1;
        Range(0, ticks);
        Position(0);
        Status(u"Finalizing installation...");
    }
    AdvanceStage();
}

void CInstallSequence::SlideWaitTick() {
    if (!allSlidesShown_) {
        ::SetTimer(timerWindow_, kStageSlideWait, kSlideWaitTickMs, nullptr);
        Position(position_ + 1);
        return;
    }
    AdvanceStage();
}

void CInstallSequence::FinishStages() {
    // Fills the bar to whatever range the last Range call set.
    Position(rangeMaximum_);
    stage_ = kStagesDone;
    // From now on OnTimer ignores stage messages and Stop does nothing.
    finished_ = true;
    VXLog(kLogSource, u"Finish");
    page_.OnSequenceFinished();
}

void CInstallSequence::Stop(const CStepOutcome& outcome, const VXString& step) {
    // Only the first stop counts, and none after the finish.
    if (stopped_ || finished_) return;
    stopped_ = true;
    // Keeps the reason but forces the failed state, so the page always receives a failure.
    outcome_ = outcome.IsFailed() ? outcome : CStepOutcome::Failed(outcome.reason);
    VXLog(kLogSource,
          VXString::Formatted(u"Stopped in the step \"%s\" (%s)", step,
                              outcome_.reason.IsEmpty() ? VXString(u"no reason given") : outcome_.reason)
              .View(),
          kVXLogError);
    ::KillTimer(timerWindow_, kSlideTimerId);
    // Stop runs inside the catch handlers of OnTimer and RunCopyAndInstall, so nothing the discard
    // throws may leave it.
    try {
        steps_.DiscardIncompleteWork();
    } catch (...) {
        VXLog(kLogSource, u"Removing the kept copies of the stopped install failed", kVXLogError);
    }
    page_.OnSequenceStopped(outcome_, step);
}

// Outcomes that are not failed pass, whatever else they report.
bool CInstallSequence::GoesOn(const CStepOutcome& outcome, std::u16string_view step) {
    if (!outcome.IsFailed()) return true;
    if (FailureStops(step)) {
        Stop(outcome, VXString(step));
        return false;
    }
    VXLog(kLogSource,
          VXString::Formatted(u"The step \"%s\" failed (%s); the install goes on", VXString(step),
                              outcome.reason.IsEmpty() ? VXString(u"no reason given") : outcome.reason)
              .View(),
          kVXLogWarning);
    return true;
}

void CInstallSequence::Status(std::u16string_view text) {
    page_.SetStatusText(Tr(text));
    page_.PumpMessages();
}

void CInstallSequence::Range(int minimum, int maximum) {
    // Kept because FinishStages reads rangeMaximum_ and SlideWaitTick reads position_.
    rangeMinimum_ = minimum;
    rangeMaximum_ = maximum;
    page_.SetProgressRange(minimum, maximum);
    // Pumping lets the page repaint while the steps run synchronously on this thread.
    page_.PumpMessages();
}

void CInstallSequence::Position(int position) {
    position_ = position;
    page_.SetProgressPosition(position);
    page_.PumpMessages();
}

void CInstallSequence::RunCopyAndInstall() {
    // 1. The page no longer offers Cancel: from here on the machine changes.
    step_ = u"Copying Files";
    page_.SetHeading(Tr(u"Copying Files"), Tr(u"Please wait while Install Wizard copies and registers files."));
    page_.DisallowCancel();
    page_.PumpMessages();
    try {
        // Read once; every step below and the licence path use this copy.
        const VXString destination = choices_.GetDestination();

        // Decided once, before this install writes its own marker and records.
        step_ = kStepInspect;
        if (!GoesOn(steps_.InspectDestination(), kStepInspect)) return;

        // 2. What earlier versions left behind.
        step_ = kStepClean;
        Range(0, 1);
        Position(0);
        Status(u"Cleaning installation directory...");
        if (!GoesOn(steps_.CleanDestination(), kStepClean)) return;
        Position(1);

        // 3.
        step_ = kStepPrepare;
        if (!GoesOn(steps_.PrepareDestination(), kStepPrepare)) return;

        // 4.
        step_ = kStepLibrary;
        Range(0, 1);
        Position(0);
        Status(u"Loading default library and settings...");
        if (!GoesOn(steps_.LoadDefaultLibraryAndSettings(), kStepLibrary)) return;
        Position(1);

        // 5.
        step_ = kStepMigrate;
        Range(0, 1);
        Position(0);
        Status(u"Upgrading from previous version...");
        if (!GoesOn(steps_.MigratePreviousVersion(), kStepMigrate)) return;
        Position(1);

        // 6. Without the support modules the product cannot start: the install stops. The
        // installations record follows at the end, with the other records.
        step_ = kStepSupportModules;
        if (!GoesOn(steps_.CopySupportModules(page_), kStepSupportModules)) return;

        // 7. An exception here is still reported under the step before: this one has no log name of its
        // own there.
        if (!GoesOn(steps_.FreeUnusedLibraries(), kStepFreeLibraries)) return;

        // 8, 9.
        step_ = kStepSystemFiles;
        Position(0);
        Status(u"Installing system files...");
        if (!GoesOn(RunSystemFilePasses(), kStepSystemFiles)) return;

        // 10.
        step_ = kStepMediaServer;
        if (!GoesOn(steps_.StopMediaServerProduct(page_), kStepMediaServer)) return;

        // 11.
        step_ = kStepProgramFiles;
        const VXString setup = steps_.SetupFolder();
        Range(0, 1);
        Position(0);
        page_.SetStatusText(VXString::Formatted(Tr(u"Installing %s program files...").View(), steps_.ProductName()));
        page_.PumpMessages();
        // filesToRegister_ collects the program files to register later, in RegisterFiles.
        if (!GoesOn(steps_.InstallFolder(kInstallAlwaysOverwrite, page_, setup + u"Playvane\\", destination,
                                         &filesToRegister_, nullptr),
                    kStepProgramFiles)) {
            return;
        }

        // 12.
        if (!GoesOn(steps_.CopyLicense(setup + u"License.txt", destination + u"License.txt"), kStepLicense)) return;

        // 13. Every program file is in place now, so components that load each other register.
        step_ = kStepRegisterFiles;
        // Returns nothing: its failures go through GoesOn under a step whose policy never stops
        // the install.
        RegisterFiles();

        // 14. Resources come from the installed copy from here on.
        if (!GoesOn(steps_.SetSecondProgramPath(destination), kStepSecondPath)) return;

        // 15.
        step_ = kStepRegistryTable;
        Range(0, 1);
        // Keeps the last position within 0..1 before the bar is reset.
        Position(position_ < 0 ? 0 : (position_ > 1 ? 1 : position_));
        Position(0);
        Status(u"Creating registry settings...");
        if (!GoesOn(steps_.ApplyRegistryTable(), kStepRegistryTable)) return;
        Position(1);

        // 16. The records, now that everything they describe is in place: a failure before this point
        // leaves the records of the install that was there before as they were.
        step_ = kStepInstallationsRecord;
        if (!GoesOn(steps_.WriteInstallationsRecord(), kStepInstallationsRecord)) return;
        step_ = kStepUninstallEntry;
        if (!GoesOn(steps_.WriteUninstallEntry(), kStepUninstallEntry)) return;
        step_ = kStepPlacedFilesRecord;
        if (!GoesOn(steps_.WritePlacedFilesRecord(), kStepPlacedFilesRecord)) return;
    } catch (const std::exception& e) {
        // step_ names the step that was running, so the log shows where the exception came from.
        Stop(CStepOutcome::Failed(VXString::FromUtf8(e.what())), step_ + u": " + VXString::FromUtf8(e.what()));
        return;
    } catch (...) {
        Stop(CStepOutcome::Failed(VXString(u"unexpected error")), step_);
        return;
    }
    // 17.
    AdvanceStage();
}

CStepOutcome CInstallSequence::RunSystemFilePasses() {
    // A portable copy leaves the Windows folders alone.
    if (choices_.portable) return CStepOutcome::NothingToDo(VXString(u"portable install"));
    const VXString setup = steps_.SetupFolder();
    for (const CSystemFilePass& pass : steps_.SystemFilePasses()) {
        // A pass without a system folder is skipped after a message; it does not fail the step.
        if (pass.systemFolder.IsEmpty()) {
            steps_.ShowError(page_, Tr(u"Error"),
                             Tr(u"The install wizard can not obtain the Windows system path. "
                                u"System files will not be installed."));
            continue;
        }
        // Components placed by a 64-bit pass are registered as 64-bit later.
        VXStringArray* registerList = pass.native64 ? &filesToRegister64_ : &filesToRegister_;
        // Check-version files go first, then always-overwrite files; the first failure ends every
        // pass with that outcome.
        for (const auto& [mode, folder] : {std::pair{kInstallCheckVersion, u"System\\Check Version\\"},
                                           std::pair{kInstallAlwaysOverwrite, u"System\\Always Overwrite\\"}}) {
            CStepOutcome outcome = steps_.InstallFolder(mode, page_, setup + folder, pass.systemFolder, registerList, &pass);
            if (outcome.IsFailed()) return outcome;
        }
        if (pass.native64) continue;  // the fonts folder is one folder for both: fonts go in once
        // A missing fonts folder, like a missing system folder, only skips the fonts after a
        // message.
        if (pass.fontsFolder.IsEmpty()) {
            steps_.ShowError(page_, Tr(u"Error"),
                             Tr(u"The install wizard can not obtain the system font path. "
                                u"Custom fonts will not be installed."));
            continue;
        }
        CStepOutcome fonts = steps_.InstallFolder(kInstallFontFile, page_, setup + u"Fonts\\", pass.fontsFolder, nullptr,
                                                  &pass);
        if (fonts.IsFailed()) return fonts;
    }
    return CStepOutcome::Done();
}

void CInstallSequence::RegisterFiles() {
    // The bar counts every file in both lists, including any that end up skipped below.
    const int total = filesToRegister_.Count() + filesToRegister64_.Count();
    Range(0, total);
    Position(0);
    Status(u"Registering program files...");
    const bool mediaServer = IsMediaServerProduct(steps_.MainProgram().View());
    int index = 0;
    // 64-bit components register first; component64 tells RegisterComponent which list the path
    // came from.
    for (const VXStringArray* list : {&filesToRegister64_, &filesToRegister_}) {
        const bool component64 = list == &filesToRegister64_;
        for (const VXString& path : *list) {
            page_.PumpMessages();
            // The media server registers its own components when it starts.
            if (!(mediaServer && path.FindNoCase(u"\\Server\\") >= 0)) {
                GoesOn(steps_.RegisterComponent(path, component64), kStepRegisterFiles);
                // A file whose name begins with "in_", in any case, is also registered as a
                // plug-in.
                if (VXString(VXFileNameOf(path.View())).StartsWith(u"in_", true)) {
                    GoesOn(steps_.RegisterPluginSilently(path), kStepRegisterFiles);
                }
            }
            // Sets the bar to the number of files handled before this one, then counts this one.
            Position(index++);
        }
    }
}
