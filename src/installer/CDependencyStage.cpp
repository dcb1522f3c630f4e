/*
 * Adapts the dependency runner to the installer by acting as its host. The runner's heading,
 * status, progress and message-pump calls reach the progress page only while Run holds it. Its
 * Cancel offers and wizard cancellation go out through the callbacks given at construction. Run
 * copies the install options' choices in before each run and turns the runner's answer into a step
 * outcome.
 */
#include "installer/CDependencyStage.h"

#include <utility>

#include "engine/InstallRules.h"
#include "engine/win/CEngineInstallSteps.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"
#include "installer/core/InstallerConfiguration.h"

namespace {
constexpr std::u16string_view kLogSource = u"Dependencies";
}  // namespace

// runner_ is handed choices_ by reference, so choices_ must stay declared before runner_ in the
// class, or the runner would keep a member not yet constructed.
CDependencyStage::CDependencyStage(const CInstallOptions& options, CEngineInstallSteps& steps,
                                   std::function<void()> cancelWizard, std::function<void(bool)> cancelAllowedChanged,
                                   CDependencyChoices choices)
    : options_(options),
      steps_(steps),
      cancelWizard_(std::move(cancelWizard)),
      cancelAllowedChanged_(std::move(cancelAllowedChanged)),
      choices_(std::move(choices)),
      runner_(*this, choices_) {}

CStepOutcome CDependencyStage::Run(ICopyAndInstallPage& page) {
    // Taken afresh on every Run, so options changed after construction still count; the other
    // fields of |choices| stay as given.
    choices_.noDependencies = options_.choices.noDependencies;
    choices_.portable = options_.choices.portable;
    choices_.destination = options_.choices.destination;
    choices_.setupMediaFolder = options_.setupMediaFolder;
    page_ = &page;
    const bool goesOn = runner_.InstallDependencies();
    page_ = nullptr;
    // A runner that ended while offering Cancel must not leave Cancel offered on the page after
    // the stage.
    if (cancelAllowed_) SetCancelAllowed(false);
    if (!goesOn) return CStepOutcome::Failed(VXString(runner_.IsCancelled() ? u"cancelled" : u"a dependency failed"));
    // Checked in this order: with both flags set, the reason is "/NoDependencies".
    if (choices_.noDependencies) return CStepOutcome::NothingToDo(VXString(u"/NoDependencies"));
    if (choices_.portable) return CStepOutcome::NothingToDo(VXString(u"portable install"));
    return CStepOutcome::Done();
}

// Outside Run page_ is null, and the runner's page calls are dropped.
void CDependencyStage::SetHeading(const VXString& title, const VXString& subtitle) {
    if (page_) page_->SetHeading(title, subtitle);
}

void CDependencyStage::SetStatusText(const VXString& text) {
    if (page_) page_->SetStatusText(text);
}

void CDependencyStage::SetProgressRange(int minimum, int maximum) {
    if (page_) page_->SetProgressRange(minimum, maximum);
}

void CDependencyStage::SetProgressPosition(int position) {
    if (page_) page_->SetProgressPosition(position);
}

void CDependencyStage::PumpMessages() {
    if (page_) page_->PumpMessages();
}

void CDependencyStage::SetCancelAllowed(bool allowed) {
    cancelAllowed_ = allowed;
    if (cancelAllowedChanged_) cancelAllowedChanged_(allowed);
}

// The runner is cancelled before the wizard, so it stops its own work even when the wizard
// callback is empty.
void CDependencyStage::CancelWizard() {
    VXLog(kLogSource, u"The wizard is cancelled", kVXLogWarning);
    runner_.Cancel();
    if (cancelWizard_) cancelWizard_();
}

// The global helper needs :: because this member hides it; candidates are probed for existence on
// disk.
VXString CDependencyStage::FindSupportFile(const VXString& name, bool mustExist) {
    return ::FindSupportFile(options_, name.View(), mustExist,
                             [](const VXString& path) { return VXFileSystem::FileExists(path); });
}

bool CDependencyStage::InstallFolderUnregistered(const VXString& source, const VXString& target) {
    return steps_.FileInstaller().InstallFolderUnregistered(kInstallCheckVersion, page_, source, target);
}
