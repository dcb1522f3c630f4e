// The pages from the install on:
//
//   CCopyAndInstallPpg   the progress page: made when the wizard first reaches it, it starts the
//                        install sequence and shows its status line and bar; never passed, no way
//                        back, Next only once the sequence has finished (it then moves on by itself),
//                        Cancel only while a step allows it. A sequence that stops fails the install.
//   CFileAssociationPpg  the file-association page: it passes by itself (the install sequence has
//                        registered the product's file types); no way back, no Cancel.
//   CFinishPpg           the finish page: PrepareCompletion when it is made, CommitCompletion when it
//                        is left (false, a declined restart, keeps it); no way back, no Cancel.
//
// Thread: the wizard's user-interface thread.
#pragma once

#include "engine/win/CInstallSequence.h"
#include "foundation/win/VXTimer.h"
#include "toolkit/VXButtons.h"
#include "toolkit/VXStatics.h"
#include "wizard/CWizardPropertyPage.h"
#include "wizard/core/WizardPageRules.h"

class CCopyAndInstallPpg : public CWizardPropertyPage, public ICopyAndInstallPage {
public:
    VX_DECLARE_WND_CLASS(CCopyAndInstallPpg, CWizardPropertyPage)
    explicit CCopyAndInstallPpg(CInstallWizard& wizard);

    // Sets the cancel-requested flag and stops a running step (only CancelWizard reaches it: the
    // guard refuses Cancel here).
    void OnCancel() override;
    bool CanGoBack() const override { return false; }
    bool CanGoNext() const override { return nextAllowed_; }
    bool CanCancel() const override { return cancelAllowed_; }
    bool ShouldSkip() override { return false; }

    // ICopyAndInstallPage.
    void SetStatusText(const VXString& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void PumpMessages() override;
    HWND OwnerWindow() override;
    IInstallQuestions& Questions() override;
    void SetHeading(const VXString& title, const VXString& subtitle) override;
    void DisallowCancel() override;
    // A step (a download) offers Cancel, or withdraws it: the Cancel button's state.
    void SetCancelAllowed(bool allowed);
    void ShowSlide(int) override {}
    void OnSequenceFinished() override;
    void OnSequenceStopped(const CStepOutcome& outcome, const VXString& step) override;

    void CreateControls() override;

    VXString StatusText() const { return status_; }
    int ProgressMinimum() const { return minimum_; }
    int ProgressMaximum() const { return maximum_; }
    int ProgressPosition() const { return position_; }
    bool CancelRequested() const { return cancelRequested_; }
    bool SequenceFinished() const { return nextAllowed_; }

protected:
    // Starts the install.
    void OnPageCreated() override;

private:
    VXString status_;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
    bool nextAllowed_ = false;
    bool cancelAllowed_ = false;
    bool cancelRequested_ = false;
    VXTimerLowPrecision sincePump_;
    VXStatic* statusLine_ = nullptr;
    VXProgressCtrl* bar_ = nullptr;
};

class CFileAssociationPpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CFileAssociationPpg, CWizardPropertyPage)
    explicit CFileAssociationPpg(CInstallWizard& wizard);
    bool CanGoBack() const override { return false; }
    bool CanCancel() const override { return false; }
    bool ShouldSkip() override { return true; }
};

class CFinishPpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CFinishPpg, CWizardPropertyPage)
    explicit CFinishPpg(CInstallWizard& wizard);
    bool CanGoBack() const override { return false; }
    bool CanCancel() const override { return false; }
    bool ShouldSkip() override { return FinishShouldSkip(Options(), finishAction_); }
    // A shown page takes the finish action from its check box; then Apply.
    bool OnLeaveNext() override;
    // PrepareCompletion: the restart need and the finish action.
    void InitializePage() override;
    // CommitCompletion; false keeps the page.
    bool Apply() override;

    bool RestartNeeded() const { return restartNeeded_; }
    int FinishAction() const { return finishAction_; }
    // The check box: "Restart Windows now" when a restart is needed, else "Run installed program now"
    // (none with /NoRun).
    bool HasCheckBox() const { return restartNeeded_ || !Options().choices.noRun; }
    bool Checked() const { return box_ ? box_->IsChecked() : checked_; }
    void SetChecked(bool checked);
    void CreateControls() override;

private:
    VXStatic* label_ = nullptr;
    VXCheckbox* box_ = nullptr;
    bool restartNeeded_ = false;
    int finishAction_ = 0;
    bool checked_ = false;
};
