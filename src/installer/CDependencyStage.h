// The install sequence's stage 0 as the installer runs it: the dependency runner
// (dependencies/win/CInstallDependencies.h) with the choices of InstallOptions, the progress page of
// the sequence, the installer's support folders and the engine's file installer.
//
// Thread: the installer's user-interface thread; Cancel may be called from any thread.
#pragma once

#include <functional>
#include <memory>

#include "dependencies/win/CInstallDependencies.h"
#include "engine/StepOutcome.h"
#include "installer/core/InstallOptions.h"

class CEngineInstallSteps;
class ICopyAndInstallPage;

class CDependencyStage final : private IDependencyHost {
public:
    // |options| and |steps| must outlive the stage. |cancelWizard| is the wizard's Cancel action (may
    // be empty: an install without a wizard has nothing to cancel but the stage). |cancelAllowedChanged|
    // is told when the stage offers or withdraws Cancel, so the wizard can refresh its frame (may be
    // empty). |choices| fills in what the machine and the product information would otherwise answer
    // (tests); InstallOptions' flags, destination and media folder are always taken at Run.
    CDependencyStage(const CInstallOptions& options, CEngineInstallSteps& steps, std::function<void()> cancelWizard = {},
                     std::function<void(bool allowed)> cancelAllowedChanged = {}, CDependencyChoices choices = {});

    // Runs the dependencies on |page|. Done when the install may go on (also when a dependency failed:
    // the reason is in the log), failed when the stage was cancelled.
    CStepOutcome Run(ICopyAndInstallPage& page);
    // The page's cancel handling.
    void Cancel() { runner_.Cancel(); }
    bool IsCancelAllowed() override { return cancelAllowed_; }
    const VXString& LastError() const { return runner_.LastError(); }

private:
    void SetHeading(const VXString& title, const VXString& subtitle) override;
    void SetStatusText(const VXString& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void PumpMessages() override;
    void SetCancelAllowed(bool allowed) override;
    void CancelWizard() override;
    VXString FindSupportFile(const VXString& name, bool mustExist) override;
    bool InstallFolderUnregistered(const VXString& source, const VXString& target) override;

    const CInstallOptions& options_;
    CEngineInstallSteps& steps_;
    std::function<void()> cancelWizard_;
    std::function<void(bool)> cancelAllowedChanged_;
    CDependencyChoices choices_;
    CInstallDependencies runner_;
    ICopyAndInstallPage* page_ = nullptr;  // during Run
    bool cancelAllowed_ = false;
};
