/*
 * Gives the install wizard its access to the machine: product data, the "Installer" settings
 * group, message boxes, the licence file, folder dialogs, the destination rules, the timed install
 * sequence, shortcuts and completion. The constructor builds the engine's steps once, with hooks
 * that reach back into this object, and the dependency stage can be attached afterwards. An
 * install runs in order: StartInstall creates the sequence, the wizard's timer messages drive it
 * through OnInstallTimer, then PrepareCompletion builds the completion that RestartNeeded,
 * FinishAction, CommitCompletion and FinishedOutcome read. The engine's questions go to message
 * boxes or to the unattended answers, depending on the silent option.
 */
#include "wizard/CInstallWork.h"

#include "dependencies/win/CFileLoader.h"
#include "engine/win/CCompletion.h"
#include "engine/win/CDestination.h"
#include "engine/win/CEngineInstallSteps.h"
#include "engine/win/CInstallSequence.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "shell/win/CFileAssociationHelper.h"
#include "shell/win/CShortcuts.h"

namespace {

constexpr std::u16string_view kLogSource = u"CInstallWork";
// "license.txt" is UTF-16 little-endian (a byte-order mark is honoured).
constexpr int kLicenseEncoding = 3;

// Used as the engine's registry-table hook; it asks for the apply and the shell notification, and
// the helper does both as it goes out of scope at the end of this function.
void ApplyRegistryTable() {
    // The helper writes the table when it is released, so the shell sees the change right here.
    CFileAssociationHelper helper;
    helper.RequestApply();
    helper.RequestNotify();
}

// Copies the four option fields the shortcut code needs, so the shortcut defaults and the shortcut
// creation both see the same install.
CShortcutInstall ShortcutInstallOf(const CWizardOptions& options) {
    CShortcutInstall install;
    install.destination = options.choices.destination;
    install.portable = options.choices.portable;
    install.existingInstall = options.choices.existingInstall;
    install.express = options.express;
    return install;
}

}  // namespace

// Message boxes owned by the window that is active on this thread when a box opens: the wizard, or a
// box of its own.
class CInstallWork::CWindowQuestions final : public IInstallQuestions {
public:
    // Each question builds a fresh box helper, so the owner is whatever window is active at the
    // moment the question is asked, not when this object was made.
    bool RetryFile(const VXString& file) override { return Boxes().RetryFile(file); }
    void ReportCriticalError() override { Boxes().ReportCriticalError(); }
    void ReportError(const VXString& caption, const VXString& text) override { Boxes().ReportError(caption, text); }
    CRestartAnswer ConfirmRestart() override { return Boxes().ConfirmRestart(); }
    // The interactive answer here is always yes; no box is shown for it.
    bool StartProductWhenDone() override { return true; }

private:
    static CMessageBoxQuestions Boxes() { return CMessageBoxQuestions(::GetActiveWindow()); }
};

CInstallWork::CInstallWork(CWizardOptions& options, const VXString& setupFolder)
    : options_(options), setupFolder_(setupFolder), boxes_(std::make_unique<CWindowQuestions>()) {
    CInstallRoots roots;
    roots.setupFolder = setupFolder_;
    CEngineStepHooks hooks;
    // A plain function pointer; it holds no state of this object.
    hooks.applyRegistryTable = &ApplyRegistryTable;
    // The stage is provided after the steps exist (it needs their file installer).
    hooks.installDependencies = [this](ICopyAndInstallPage& page) {
        if (!dependencies_) {
            VXLog(kLogSource, u"No dependency stage in this run: no dependencies installed");
            return CStepOutcome::NothingToDo();
        }
        return dependencies_(page);
    };
    // Built after the hooks are filled in; the steps are handed options_.choices and
    // engineResult_, so both members must outlive steps_.
    steps_ = std::make_unique<CEngineInstallSteps>(options_.choices, engineResult_, roots, CSystemFileFolders(), hooks);
}

CInstallWork::~CInstallWork() = default;

void CInstallWork::SetDependencyStage(std::function<CStepOutcome(ICopyAndInstallPage&)> run,
                                      std::function<void()> cancel) {
    dependencies_ = std::move(run);
    cancelDependencies_ = std::move(cancel);
}

void CInstallWork::CancelInstall() {
    // Without a cancel function from SetDependencyStage, cancelling does nothing here.
    if (cancelDependencies_) cancelDependencies_();
}

VXString CInstallWork::ProductName(int code) { return VXProductName(code); }

bool CInstallWork::FeatureTest(int number) { return VXProductFeature(number); }

VXString CInstallWork::Translate(std::u16string_view text) { return VXTranslate(text); }

int CInstallWork::ReadInstallerInt(std::u16string_view name, int defaultValue) {
    // Opened without creation: when the group does not exist, the default is returned and nothing
    // is written.
    VXSettingsKeyPtr group = VXOpenSettingsGroup(u"Installer", false);
    if (!group) return defaultValue;
    const VXString key(name);
    return group->ReadInt(key.wc_str(), defaultValue);
}

bool CInstallWork::WriteInstallerInt(std::u16string_view name, int value) {
    // Opened with creation, so a first write makes the group; a missing group or a failed write
    // both come back false with a warning.
    VXSettingsKeyPtr group = VXOpenSettingsGroup(u"Installer", true);
    const VXString key(name);
    const bool written = group && group->WriteInt(key.wc_str(), value);
    if (!written) {
        VXLog(kLogSource, VXString::Formatted(u"The Installer settings group could not take %s = %d", key, value).View(),
              kVXLogWarning);
    }
    return written;
}

VXString CInstallWork::ShowMessage(HWND owner, const VXString& caption, const VXString& text,
                                   std::initializer_list<std::u16string_view> labels, std::u16string_view defaultLabel) {
    // In a silent install the message service logs the message and answers with the default at once.
    VXString answer = VXShowMessage(owner, caption.View(), text.View(), labels, defaultLabel);
    // A silent install must never be left without an answer: an empty answer becomes the default
    // label, for example "No" for the cancel confirmation.
    if (answer.IsEmpty() && options_.silent) answer = VXString(defaultLabel);
    return answer;
}

IInstallQuestions& CInstallWork::Questions() {
    // The choice is made on each call, so a caller that keeps the returned reference keeps the
    // choice that held at that time.
    if (options_.silent) return unattended_;
    return *boxes_;
}

VXString CInstallWork::LicenseText() {
    VXString text;
    const VXString path = setupFolder_ + u"license.txt";
    if (!LoadTextFile(path, text, kLicenseEncoding)) {
        VXLog(kLogSource, (VXString(u"No licence text: ") + path + u" cannot be read").View(), kVXLogWarning);
        // On a failed read the text is emptied, so a partly read file is never shown.
        text.Empty();
    }
    return text;
}

void CInstallWork::LookUpDestination() { ::LookUpDestination(options_.choices, steps_->UninstallEntry()); }

VXString CInstallWork::DefaultDestination() {
    return ::DefaultDestination(options_.choices, VXLocationService::Instance());
}

int CInstallWork::ValidateDestination() {
    return ::ValidateDestination(options_.choices, VXLocationService::Instance(), Questions());
}

VXString CInstallWork::ChooseFolder(HWND owner, const VXString& title, const VXString& initial) {
    IVXTools* tools = VXSupportModules::Get().Tools();
    IVXDialogs* dialogs = tools ? tools->GetDialogs() : nullptr;
    VXString chosen;
    // An empty result means no folder was chosen: no tools, no dialogs, or the dialog returned
    // false; chosen is filled through out.
    if (!dialogs) return chosen;
    VXDllString out(chosen);
    if (!dialogs->ChooseFolder(owner, title.wc_str(), initial.wc_str(), &out)) chosen.Empty();
    return chosen;
}

bool CInstallWork::StartInstall(ICopyAndInstallPage& page, HWND timerWindow) {
    // Only one sequence per object: a second call, or a call without a window for the timers,
    // starts nothing and returns false.
    if (sequence_ || !timerWindow) return false;
    VXLog(kLogSource, (VXString(u"Destination: ") + options_.choices.destination).View());
    // A stage starts from a timer, so the page repaints between stages.
    sequence_ = std::make_unique<CInstallSequence>(options_.choices, *steps_, page, timerWindow, CStageStart::kOnTimer);
    sequence_->Start();
    return true;
}

// False when no install was started, so the timer can be handled elsewhere.
bool CInstallWork::OnInstallTimer(UINT_PTR id) { return sequence_ && sequence_->OnTimer(id); }

CShortcutChoices CInstallWork::ShortcutDefaults() {
    return ::ShortcutDefaults(ShortcutInstallOf(options_), CShortcutEnvironment::FromInstall());
}

bool CInstallWork::OffersQuickLaunch() { return HasQuickLaunch(CShortcutEnvironment::FromInstall().windowsVersion); }

bool CInstallWork::StoreStartMenuChoice(bool startMenu) { return ::StoreStartMenuChoice(startMenu); }

void CInstallWork::CreateShortcuts(const CShortcutChoices& choices) {
    ::CreateShortcuts(choices, ShortcutInstallOf(options_));
}

void CInstallWork::PrepareCompletion() {
    // Only the first call builds the completion; its questions are the ones Questions() picks at
    // that moment.
    if (completion_) return;
    CCompletionPlaces places;
    places.setupFolder = setupFolder_;
    places.questions = &Questions();
    completion_ = std::make_unique<CCompletion>(options_.choices, engineResult_, steps_->ProductData(), places);
    completion_->PrepareCompletion();
    const CInstalledFileCounts& files = engineResult_.files;
    VXLog(kLogSource, VXString::Formatted(u"Files: %d written, %d up to date, %d scheduled for the next start, %d kept "
                                          u"for completion, %d registrations at completion",
                                          files.written, files.upToDate, files.scheduled, files.kept,
                                          static_cast<int>(engineResult_.registrations.size()))
                          .View());
}

// Without a completion there is no restart, the finish action is 0 and committing succeeds.
bool CInstallWork::RestartNeeded() { return completion_ && completion_->RestartNeeded(); }

int CInstallWork::FinishAction() { return completion_ ? completion_->FinishAction() : 0; }

bool CInstallWork::CommitCompletion(int finishAction) {
    if (!completion_) return true;
    completion_->SetFinishAction(finishAction);
    return completion_->CommitCompletion();
}

CWizardOutcome CInstallWork::FinishedOutcome() {
    // The started restart is checked first, so a restart that is both needed and started reports
    // kFinishedRestartStarted.
    if (completion_ && completion_->RestartStarted()) return CWizardOutcome::kFinishedRestartStarted;
    if (completion_ && completion_->RestartNeeded()) return CWizardOutcome::kFinishedRestartNeeded;
    return CWizardOutcome::kFinished;
}
