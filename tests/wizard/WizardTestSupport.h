// The wizard tests' stand-in for the machine (IWizardWork): the product's names and feature tests as
// the case sets them, an "Installer" group in memory, message boxes answered from a script and
// recorded, destination checks answered from a script, an install that finishes (or stops) at once,
// and a journal of the work asked for. Timers (IWizardTimers) are recorded and fired by the test.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/InstallQuestions.h"
#include "engine/win/CInstallSequence.h"
#include "wizard/CInstallWizard.h"
#include "wizard/CWizardPropertyPage.h"
#include "wizard/IWizardWork.h"

namespace vxtest {

// Copies each UTF-16 unit below 128 as a char and turns any other unit into '?'. This lets tests
// compare ASCII strings: "Café" becomes "Caf?".
inline std::string Narrow(const VXString& text) {
    std::string out;
    for (char16_t c : text.View()) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Answers every install question with no, false or kNotAsked, and keeps each reported error as
// "caption: text". ReportCriticalError records nothing.
class RecordingQuestions final : public IInstallQuestions {
public:
    bool RetryFile(const VXString&) override { return false; }
    void ReportCriticalError() override {}
    void ReportError(const VXString& caption, const VXString& text) override {
        errors.push_back(Narrow(caption) + ": " + Narrow(text));
    }
    CRestartAnswer ConfirmRestart() override { return CRestartAnswer::kNotAsked; }
    bool StartProductWhenDone() override { return false; }
    std::vector<std::string> errors;
};

// One message box as it was asked for, with caption, text and button labels narrowed to ASCII.
struct ShownMessage {
    std::string caption;
    std::string text;
    std::vector<std::string> labels;
};

// Fields above "What happened" are inputs the case sets before driving the wizard. Those below are
// filled in as the wizard asks for work.
class RecordingWork final : public IWizardWork {
public:
    // ---- What the case sets.
    bool feature173 = true;
    bool feature176 = true;
    bool lookUpFindsThisVersion = false;      // the lookup sets existingInstall
    VXString defaultFolder = VXString(u"C:\\Program Files\\Quorvel\\Sonarel 22\\");
    std::deque<int> checks;                   // answers of ValidateDestination in turn; then 0 (accepted)
    std::deque<std::string> answers;          // message box answers in turn; then the default label
    bool installStops = false;                // the install sequence stops instead of finishing
    int finishAction = 2;                     // what PrepareCompletion chooses
    // Drives both RestartNeeded and FinishedOutcome, so the outcome is kFinishedRestartNeeded
    // exactly when this is set.
    bool restartNeeded = false;
    // The Installer group in memory: reads of an absent name return the caller's default, and
    // writes overwrite and are journaled.
    std::map<std::u16string, int> installerGroup;
    // The record the lookup, the default destination and the validation read and write. While it
    // is null, the lookup changes nothing, the default is always defaultFolder and validation uses
    // only the script.
    CWizardOptions* options = nullptr;

    // ---- What happened.
    std::vector<std::string> journal;
    std::vector<ShownMessage> messages;
    RecordingQuestions questions;
    // The timer window last passed to StartInstall, and null until an install starts.
    HWND installWindow = nullptr;

    // Code 0 gives the short name, and any other code gives the name with its version.
    VXString ProductName(int code) override { return VXString(code == 0 ? u"Sonarel" : u"Sonarel 22"); }
    // Only feature tests 173 and 176 can be set by the case, and every other number fails.
    bool FeatureTest(int number) override {
        if (number == 173) return feature173;
        if (number == 176) return feature176;
        return false;
    }
    // Returns the text unchanged, so tests match the English strings.
    VXString Translate(std::u16string_view text) override { return VXString(text); }
    int ReadInstallerInt(std::u16string_view name, int defaultValue) override {
        const auto it = installerGroup.find(std::u16string(name));
        return it == installerGroup.end() ? defaultValue : it->second;
    }
    bool WriteInstallerInt(std::u16string_view name, int value) override {
        installerGroup[std::u16string(name)] = value;
        journal.push_back("write " + Narrow(VXString(name)) + " = " + std::to_string(value));
        return true;
    }
    // Records the box, then returns the next scripted answer, or defaultLabel once the script runs
    // out. The answer is widened byte by byte, so only ASCII answers come back as written.
    VXString ShowMessage(HWND, const VXString& caption, const VXString& text,
                         std::initializer_list<std::u16string_view> labels, std::u16string_view defaultLabel) override {
        ShownMessage shown{Narrow(caption), Narrow(text), {}};
        for (std::u16string_view label : labels) shown.labels.push_back(Narrow(VXString(label)));
        messages.push_back(shown);
        if (answers.empty()) return VXString(defaultLabel);
        const std::string answer = answers.front();
        answers.pop_front();
        return VXString(std::u16string(answer.begin(), answer.end()));
    }
    IInstallQuestions& Questions() override { return questions; }
    VXString LicenseText() override { return VXString(u"The licence"); }
    // Stands in for finding an earlier install: when options is set, existingInstall becomes
    // lookUpFindsThisVersion.
    void LookUpDestination() override {
        journal.push_back("lookup");
        if (options) options->choices.existingInstall = lookUpFindsThisVersion;
    }
    // A portable choice gets an empty folder, and everything else gets defaultFolder.
    VXString DefaultDestination() override {
        journal.push_back("default destination");
        return options && options->choices.portable ? VXString() : defaultFolder;
    }
    // An empty destination is rejected with 1 before the script is read, so it does not use up a
    // scripted answer.
    int ValidateDestination() override {
        journal.push_back("validate " + (options ? Narrow(options->choices.destination) : std::string()));
        if (options && options->choices.destination.IsEmpty()) return 1;
        if (checks.empty()) return 0;
        const int check = checks.front();
        checks.pop_front();
        return check;
    }
    // Journals the starting folder and returns chosenFolder, whatever the caption.
    VXString ChooseFolder(HWND, const VXString&, const VXString& initial) override {
        journal.push_back("choose folder from " + Narrow(initial));
        return chosenFolder;
    }
    VXString chosenFolder;  // what the folder dialog answers (empty: cancelled)
    // Runs the whole install inside the call: it sets the status, fills the progress to 10 of 10,
    // and calls the page's stop or finish handler before returning true. The page therefore sees
    // the end while its own start call is still on the stack.
    bool StartInstall(ICopyAndInstallPage& page, HWND timerWindow) override {
        journal.push_back("install");
        installWindow = timerWindow;
        page.SetStatusText(VXString(u"Copying"));
        page.SetProgressRange(0, 10);
        page.SetProgressPosition(10);
        if (installStops) {
            page.OnSequenceStopped(CStepOutcome::Failed(), VXString(u"Copying the program files"));
        } else {
            page.OnSequenceFinished();
        }
        return true;
    }
    // Claims no timer, since the install never sets one.
    bool OnInstallTimer(UINT_PTR) override { return false; }
    void CancelInstall() override { journal.push_back("cancel install"); }
    CShortcutChoices ShortcutDefaults() override { return CShortcutChoices{}; }
    bool OffersQuickLaunch() override { return false; }
    bool StoreStartMenuChoice(bool startMenu) override {
        journal.push_back(std::string("store start menu ") + (startMenu ? "1" : "0"));
        return true;
    }
    void CreateShortcuts(const CShortcutChoices& choices) override {
        // Writes start menu, desktop and quick launch as S, D and Q, or '-' when off. Only the
        // start menu gives "shortcuts S--".
        journal.push_back(std::string("shortcuts ") + (choices.startMenu ? "S" : "-") + (choices.desktop ? "D" : "-") +
                          (choices.quickLaunch ? "Q" : "-"));
    }
    void PrepareCompletion() override { journal.push_back("prepare completion"); }
    bool RestartNeeded() override { return restartNeeded; }
    int FinishAction() override { return finishAction; }
    bool CommitCompletion(int action) override {
        journal.push_back("commit completion " + std::to_string(action));
        return true;
    }
    CWizardOutcome FinishedOutcome() override {
        return restartNeeded ? CWizardOutcome::kFinishedRestartNeeded : CWizardOutcome::kFinished;
    }
};

// Page timers as requests; the test fires them through the page's OnTimer.
class RecordingTimers final : public IWizardTimers {
public:
    // Keeps the period under the id, replacing any earlier one, and appends the id to started
    // every time, repeats included. StopTimer removes the id only from running.
    bool StartTimer(CWizardPropertyPage&, unsigned id, unsigned milliseconds) override {
        running[id] = milliseconds;
        started.push_back(id);
        return true;
    }
    void StopTimer(CWizardPropertyPage&, unsigned id) override { running.erase(id); }
    std::map<unsigned, unsigned> running;
    std::vector<unsigned> started;
};

// Dispatches what is queued for this thread (posted Next messages, for one).
inline void PumpQueued() {
    // Drains only what is already queued, returning as soon as PeekMessageW finds nothing, so
    // messages posted later need another pump.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace vxtest
