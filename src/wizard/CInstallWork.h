// CInstallWork: the wizard's work on the running machine (IWizardWork) through the support modules,
// the install engine and the shell: the product information and its "Installer" settings group,
// message boxes of the message service, "license.txt" of the setup folder, the destination lookup
// and validation, the install sequence on the wizard's window, the shortcuts and completion.
//
// In a silent install the engine's questions are logged with their default answers
// (CUnattendedQuestions); otherwise they are message boxes owned by the wizard's active window.
//
// Thread: the wizard's user-interface thread. |options| must outlive the object.
#pragma once

#include <functional>
#include <memory>

#include "engine/EngineResult.h"
#include "engine/StepOutcome.h"
#include "engine/win/CInstallQuestions.h"
#include "foundation/VXString.h"
#include "wizard/IWizardWork.h"
#include "wizard/core/WizardOptions.h"

class CCompletion;
class CEngineInstallSteps;
class CInstallSequence;

class CInstallWork final : public IWizardWork {
public:
    // |setupFolder|: the running installer's folder, with a trailing backslash.
    CInstallWork(CWizardOptions& options, const VXString& setupFolder);
    ~CInstallWork();
    CInstallWork(const CInstallWork&) = delete;
    CInstallWork& operator=(const CInstallWork&) = delete;

    // The install's steps, for the one who provides the dependency stage.
    CEngineInstallSteps& Steps() { return *steps_; }
    // Stage 0 of the install (the dependencies) and how a running one is cancelled, provided by the one
    // who runs the wizard. Unset: the engine's step logs that this build has none.
    void SetDependencyStage(std::function<CStepOutcome(ICopyAndInstallPage&)> run, std::function<void()> cancel);

    VXString ProductName(int code) override;
    bool FeatureTest(int number) override;
    VXString Translate(std::u16string_view text) override;
    int ReadInstallerInt(std::u16string_view name, int defaultValue) override;
    bool WriteInstallerInt(std::u16string_view name, int value) override;
    VXString ShowMessage(HWND owner, const VXString& caption, const VXString& text,
                         std::initializer_list<std::u16string_view> labels, std::u16string_view defaultLabel) override;
    IInstallQuestions& Questions() override;
    VXString LicenseText() override;
    void LookUpDestination() override;
    VXString DefaultDestination() override;
    int ValidateDestination() override;
    VXString ChooseFolder(HWND owner, const VXString& title, const VXString& initial) override;
    bool StartInstall(ICopyAndInstallPage& page, HWND timerWindow) override;
    bool OnInstallTimer(UINT_PTR id) override;
    void CancelInstall() override;
    CShortcutChoices ShortcutDefaults() override;
    bool OffersQuickLaunch() override;
    bool StoreStartMenuChoice(bool startMenu) override;
    void CreateShortcuts(const CShortcutChoices& choices) override;
    void PrepareCompletion() override;
    bool RestartNeeded() override;
    int FinishAction() override;
    bool CommitCompletion(int finishAction) override;
    CWizardOutcome FinishedOutcome() override;

private:
    class CWindowQuestions;

    CWizardOptions& options_;
    VXString setupFolder_;
    CUnattendedQuestions unattended_;
    std::unique_ptr<CWindowQuestions> boxes_;
    CEngineResult engineResult_;
    std::unique_ptr<CEngineInstallSteps> steps_;
    std::unique_ptr<CInstallSequence> sequence_;
    std::unique_ptr<CCompletion> completion_;
    std::function<CStepOutcome(ICopyAndInstallPage&)> dependencies_;
    std::function<void()> cancelDependencies_;
};
