// CInstallWizard: the installer's main window. A wizard popup of the toolkit with the install's pages
// in this order: welcome and licence, setup type, custom setup type, destination, progress, file
// associations (only when the product's feature test 176 passes), shortcuts, finish. Pages pass by
// themselves when the install choices make them pointless (CWizardPropertyPage::OnActivate), so a
// silent or express install is this same wizard with its pages passing.
//
// Cancelling: the Cancel button, the close box and Escape meet the cancellation guard. Before the
// progress page it asks "Confirm Cancellation" (Yes cancels); from the progress page on it only says
// "Cancel Unavailable", whatever the button's state, because the install has started. Enter acts as
// Next. Neither key ends the wizard on its own.
//
// The outcome (Outcome) says how the run ended: finished (with or without a restart), cancelled by
// the person, or failed (a step of the install stopped it, or a silent install could not pass a page).
//
// Thread: the user-interface thread. The wizard owns its pages (members); IWizardWork and the options
// record must outlive it.
#pragma once

#include <windows.h>

#include <memory>

#include "foundation/VXString.h"
#include "toolkit/VXPopupWnd.h"
#include "wizard/core/WizardOptions.h"
#include "wizard/core/WizardOutcome.h"
#include "wizard/core/WizardPageRules.h"

class IWizardWork;
class CWizardPropertyPage;
class CLicensePpg;
class CSetupTypePpg;
class CSetupTypeCustomPpg;
class CSelectPathPpg;
class CCopyAndInstallPpg;
class CFileAssociationPpg;
class CShortcutsPpg;
class CFinishPpg;

// The timers of the pages (the welcome page's countdown). The wizard's own runs them as the page's
// control timers; tests record the requests and fire the timers themselves.
class IWizardTimers {
public:
    virtual bool StartTimer(CWizardPropertyPage& page, unsigned id, unsigned milliseconds) = 0;
    virtual void StopTimer(CWizardPropertyPage& page, unsigned id) = 0;

protected:
    ~IWizardTimers() = default;
};

class CInstallWizard : public VXWizardPopupWnd {
public:
    VX_DECLARE_WND_CLASS(CInstallWizard, VXWizardPopupWnd)
    // Builds the pages and the page list (the association page only when feature test 176 passes).
    CInstallWizard(CWizardOptions& options, IWizardWork& work);
    ~CInstallWizard() override;
    CInstallWizard(const CInstallWizard&) = delete;
    CInstallWizard& operator=(const CInstallWizard&) = delete;

    // Creates the window (500 by 300 units of page area), goes to the first page and runs modally
    // over |owner| until the wizard closes. Returns the outcome; kFailed when the window cannot be
    // created.
    CWizardOutcome Run(HWND owner);
    // Creates the window and makes the first page current, without running modally (tests drive the
    // wizard through its messages). False when the window cannot be created.
    bool Open(HWND owner);
    CWizardOutcome Outcome() const { return outcome_; }

    CWizardOptions& Options() const { return options_; }
    IWizardWork& Work() const { return work_; }
    // The window caption: display name, " - ", translated "Install Wizard".
    VXString Caption() const { return caption_; }

    // The cancellation guard (the Cancel command, the close command, Escape).
    void GuardCancellation();
    // Ends the install as failed: |why| is logged, the current page is told (OnCancel) and the wizard
    // closes. Nothing is asked.
    void FailInstall(const VXString& why);
    // The install sequence stopped in |step|: the install fails (FailInstall), and StoppedStep names it.
    void StopInstall(const VXString& step);
    VXString StoppedStep() const { return stoppedStep_; }
    bool FinishWizard() override;
    void CancelWizard() override;

    IWizardTimers& Timers() const { return *timers_; }
    // Replaces the page timers (null: the wizard's own). Tests only.
    void SetTimers(IWizardTimers* timers);

    CLicensePpg& LicensePage() const { return *license_; }
    CSetupTypePpg& SetupTypePage() const { return *setupType_; }
    CSetupTypeCustomPpg& SetupTypeCustomPage() const { return *setupTypeCustom_; }
    CSelectPathPpg& SelectPathPage() const { return *selectPath_; }
    CCopyAndInstallPpg& CopyAndInstallPage() const { return *copyAndInstall_; }
    CFileAssociationPpg& FileAssociationPage() const { return *fileAssociation_; }
    CShortcutsPpg& ShortcutsPage() const { return *shortcuts_; }
    CFinishPpg& FinishPage() const { return *finish_; }
    bool HasAssociationPage() const { return withAssociations_; }

protected:
    DWORD GetPopupStyle() const override { return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN; }
    bool OnCreate(CREATESTRUCTW* create) override;
    void PreparePage(VXWizardPageWnd* page) override;
    void OnCancelCommand() override { GuardCancellation(); }
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;
    void OnTimer(UINT_PTR id) override;

private:
    class CControlTimers;
    void ApplyIcons();

    CWizardOptions& options_;
    IWizardWork& work_;
    VXString caption_;
    bool withAssociations_ = false;
    CWizardOutcome outcome_ = CWizardOutcome::kOpen;
    bool failed_ = false;
    bool guarding_ = false;
    VXString stoppedStep_;
    std::unique_ptr<CControlTimers> ownTimers_;
    IWizardTimers* timers_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::unique_ptr<CLicensePpg> license_;
    std::unique_ptr<CSetupTypePpg> setupType_;
    std::unique_ptr<CSetupTypeCustomPpg> setupTypeCustom_;
    std::unique_ptr<CSelectPathPpg> selectPath_;
    std::unique_ptr<CCopyAndInstallPpg> copyAndInstall_;
    std::unique_ptr<CFileAssociationPpg> fileAssociation_;
    std::unique_ptr<CShortcutsPpg> shortcuts_;
    std::unique_ptr<CFinishPpg> finish_;
};
