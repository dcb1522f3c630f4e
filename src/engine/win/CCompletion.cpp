/*
 * Finishes an install in two calls made in order. PrepareCompletion writes the completion list for
 * the next logon: the machine's copy first, then the user's settings group, with the RunOnce value
 * placed among the entries. It also records whether a restart is needed and which finish action
 * applies, clears the result's pending file operations and runs the installed programs with
 * "/Register". CommitCompletion later acts on the restartNeeded_ and finishAction_ kept in the
 * object, so it relies on PrepareCompletion, or SetFinishAction, having run first. The restart,
 * the folder attributes, the register runs and the questions go through the hooks of
 * CCompletionPlaces when they are set, and otherwise through the Windows or foundation call.
 */
#include "engine/win/CCompletion.h"

#include "engine/win/CInstallEnvironment.h"
#include "engine/win/CInstallQuestions.h"
#include "engine/win/CMachineCompletionList.h"
#include "foundation/win/CSystemShutdown.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"

namespace {

constexpr std::u16string_view kLogSource = u"CCompletion";
// Each "/Register" run is given up to 15000 ms, whether it goes to the runAndWait hook or to
// RunProgram; the outcome of neither run is checked.
constexpr int kRegisterTimeoutMs = 15000;

void Log(const VXString& line, int level = kVXLogInfo) { VXLog(kLogSource, line.View(), level); }

}  // namespace

CCompletion::CCompletion(const CEngineChoices& options, CEngineResult& result, CProductData& productData,
                         CCompletionPlaces places)
    : options_(options), result_(result), productData_(productData), places_(std::move(places)) {}

bool CCompletion::RestartRequired() const {
    // Computed afresh from result_ on each call, so after PrepareCompletion clears fileOperations
    // it may answer differently from RestartNeeded(), which keeps the value taken before the
    // clearing.
    return IsRestartRequired(result_.restartNeeded, result_.fileOperations);
}

void CCompletion::WriteRunOnce() {
    const VXString command = RunOnceCommand(options_.GetDestination().View());
    // Opened with create-subkey rights so the key is made when the user has none yet; when Create
    // fails the key tests false and its Error() is the code that gets logged.
    VXRegistryKey runOnce = places_.registry.Create(VXRegistryRoot::kCurrentUser, kRunOnceKey,
                                                    KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    // A failure is only logged: the completion entries are still written and the install stays
    // done, but the RunOnce value that would start the package installer is missing.
    if (!runOnce || !runOnce.WriteText(kRunOnceValue, command.View())) {
        Log(VXString::Formatted(u"RunOnce value \"Install Wizard Completion\" not written (error %d)",
                                static_cast<int>(runOnce.Error())),
            kVXLogError);
        return;
    }
    Log(VXString(u"RunOnce \"Install Wizard Completion\" = ") + command);
}

void CCompletion::WriteCompletionList() {
    const std::vector<CCompletionValue> values =
        CompletionListValues(result_.fileOperations, result_.registrations);
    // The machine's copy first: an entry that reaches the user's list without it would only be refused.
    const CMachineCompletionList machineList(places_.registry, VXProductName(kVXNameKey));
    if (!machineList.Replace(values)) {
        Log(u"The machine's completion list is incomplete: the package installer will refuse what it lacks",
            kVXLogError);
    }
    // With nothing pending, Replace above has already emptied the machine's copy, and neither the
    // user's list nor RunOnce is written.
    if (values.empty()) return;
    VXSettingsKeyPtr group = VXOpenSettingsGroup(kCompletionGroup, true);
    // A missing group is logged here, but the loop still runs, so each entry is logged as not
    // written and RunOnce is still placed.
    if (!group) {
        Log(u"The completion list \"Installer\\Finalize\" cannot be opened; pending operations are not recorded",
            kVXLogError);
    }
    bool runOnceWritten = false;
    for (const CCompletionValue& value : values) {
        // File operations first, then the RunOnce value, then the registrations.
        if (!runOnceWritten && CompletionValueKind(value.name.View()) == kPendingRegister) {
            WriteRunOnce();
            runOnceWritten = true;
        }
        if (!group || !group->WriteText(value.name.wc_str(), value.value.wc_str(), kVXTextPlain)) {
            Log(VXString::Formatted(u"Completion entry \"%s\" = \"%s\" not written", value.name, value.value),
                kVXLogError);
        } else {
            Log(VXString::Formatted(u"Completion entry \"%s\" = \"%s\"", value.name, value.value));
        }
    }
    if (!runOnceWritten) WriteRunOnce();
}

void CCompletion::PrepareCompletion() {
    Log(u"PrepareCompletion: Start");
    // Also with nothing pending: the machine's copy of an earlier install's list must not outlive it.
    WriteCompletionList();
    // Taken before fileOperations is cleared below, since IsRestartRequired looks at those pending
    // operations.
    restartNeeded_ = RestartRequired();
    // SetFinishAction can still replace this choice before CommitCompletion runs.
    finishAction_ = ChooseFinishAction(restartNeeded_, options_.noRun);
    Log(VXString::Formatted(u"Restart needed: %d, finish action: %d", restartNeeded_ ? 1 : 0, finishAction_));
    // Cleared only after being written to the list; from here on RestartRequired() no longer
    // counts them.
    result_.fileOperations.clear();

    // The counters are written in two calls around the register runs: the first is told whether
    // this install replaces an existing non-portable one, the second whether it is an upgrade.
    productData_.WriteInstallCountersFirstHalf(options_.existingInstall && !options_.portable);

    const VXString mainProgram = ProductMainProgram();
    // The media-server product skips both register runs.
    if (!IsMediaServerProduct(mainProgram.View())) {
        const VXString destination = options_.GetDestination();
        auto run = [this](const VXString& program) {
            // A program the install did not place is skipped without a log line.
            if (!VXFileSystem::FileExists(program)) return;
            if (places_.runAndWait) {
                places_.runAndWait(program, u"/Register", kRegisterTimeoutMs);
                return;
            }
            VXRunRequest request;
            request.target = program;
            request.arguments.Add(u"/Register");
            request.showWindow = false;
            request.wait = true;
            request.pumpMessages = true;
            request.timeout = kRegisterTimeoutMs;
            RunProgram(request);
        };
        // The main program is checked for an empty name, since destination alone would otherwise
        // become the target; it runs before the service.
        if (!mainProgram.IsEmpty()) run(destination + mainProgram);
        run(destination + u"VXService.exe");
    }

    productData_.WriteInstallCountersSecondHalf(options_.upgrade);
    Log(u"PrepareCompletion: Finish");
}

bool CCompletion::CommitCompletion() {
    const VXString destination = options_.GetDestination();
    if (!destination.IsEmpty()) {
        const DWORD attributes = ::GetFileAttributesW(destination.wc_str());
        // On a folder the read-only flag makes Explorer read the folder's desktop.ini (its icon and name).
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // The existing attributes are kept and only the read-only bit is added; a failure is a
            // warning, and the finish action still goes ahead.
            const DWORD wanted = attributes | FILE_ATTRIBUTE_READONLY;
            const bool set = places_.setFolderAttributes ? places_.setFolderAttributes(destination, wanted)
                                                         : ::SetFileAttributesW(destination.wc_str(), wanted) != FALSE;
            if (!set) Log(VXString(u"The read-only attribute could not be set on ") + destination, kVXLogWarning);
        }
    }
    // Without a questions object, message boxes with no owner window ask.
    IInstallQuestions& questions = places_.questions ? *places_.questions : OwnerlessMessageBoxQuestions();

    if (finishAction_ == kFinishRestart) {
        const CRestartAnswer answer = questions.ConfirmRestart();
        // Nobody to ask is a successful finish without a restart, unlike an explicit decline,
        // which returns false and keeps the wizard on its page.
        if (answer == CRestartAnswer::kNotAsked) {
            Log(u"Restart not confirmed by anybody; Windows is not restarted");
            return true;
        }
        if (answer != CRestartAnswer::kRestart) {
            Log(u"Restart declined; the wizard stays on its last page");
            return false;
        }
        // restartStarted_ records whether the request was accepted; true is returned either way.
        restartStarted_ = places_.restartWindows ? places_.restartWindows() : CSystemShutdown().Shutdown();
        Log(VXString::Formatted(u"Restart requested: %d", restartStarted_ ? 1 : 0));
        return true;
    }
    if (finishAction_ == kFinishRunProgram) {
        // Declining the start is still a successful finish, and no note is written.
        if (!questions.StartProductWhenDone()) return true;
        const VXString program = destination + ProductMainProgram();
        // The note is left only when the main program exists in the destination; otherwise true is
        // returned without one.
        if (!ProductMainProgram().IsEmpty() && VXFileSystem::FileExists(program)) {
            const VXString note = VXWithTrailingBackslash(places_.setupFolder.View()) + kFinishNoteName;
            // Saved as UTF-16 into the setup folder, not the destination, for the outer setup to
            // find; a failure is only a warning.
            if (!VXFileSystem::SaveTextFile(FinishNoteText(destination.View(), ProductMainProgram().View()), note,
                                            VXFileSystem::kEncodingUtf16)) {
                Log(VXString(u"Completion note not written: ") + note, kVXLogWarning);
            }
        }
    }
    return true;
}
