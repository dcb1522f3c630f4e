/*
 * Implements the progress, file-association and finish pages. The install work, started when the
 * progress page is created, calls back through its interface to set the status, range, position,
 * heading and Cancel state. Each change repaints the page, and a status or position change also
 * pumps messages at a limited rate. Finishing posts the wizard's next message; stopping passes the
 * step to the wizard. The finish page reads what completion decided on entry and commits the
 * chosen action on leaving.
 */
#include "wizard/CInstallPages.h"

#include "engine/CompletionRules.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/VXSystemWnd.h"
#include "wizard/CInstallWizard.h"
#include "wizard/IWizardWork.h"

namespace {

constexpr std::u16string_view kLogSource = u"CInstallWizard";
constexpr std::u16string_view kProgressSource = u"CCopyAndInstallPpg";
// While files are copied the page pumps at most this often: often enough to repaint and to keep
// broadcasts sent to the process from waiting, without asking the system after each small file.
constexpr uint32_t kPumpIntervalMs = 15;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CCopyAndInstallPpg

CCopyAndInstallPpg::CCopyAndInstallPpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageCopyAndInstall).title,
                          WizardPageText(kPageCopyAndInstall).subtitle),
      status_(wizard.Work().Translate(u"Preparing...")) {}

void CCopyAndInstallPpg::CreateControls() {
    // The controls start from the stored state, so a status, range or position set before they
    // exist still shows.
    statusLine_ = Place(new VXStatic(status_));
    bar_ = Place(new VXProgressCtrl());
    bar_->SetRange(minimum_, maximum_);
    bar_->SetPosition(position_);
}

void CCopyAndInstallPpg::OnPageCreated() {
    // A refused start fails the whole install at once.
    if (!Work().StartInstall(*this, Wizard().GetHandle())) {
        Wizard().FailInstall(VXString(u"The install could not be started"));
    }
}

void CCopyAndInstallPpg::SetStatusText(const VXString& text) {
    // Repeated text returns early: no log line, repaint or pump.
    if (text == status_) return;
    status_ = text;
    // The status lines are what support staff read first in the log of a failed install.
    if (!text.IsEmpty()) VXLog(kProgressSource, (VXString(u"Status: ") + text).View());
    if (statusLine_) {
        statusLine_->SetText(text);
        Layout();
    }
    Invalidate();
    PumpMessages();
}

void CCopyAndInstallPpg::SetProgressRange(int minimum, int maximum) {
    minimum_ = minimum;
    // A reversed range collapses. Example: (10, 5) becomes 10..10, and a position of 3 is clamped
    // to 10.
    maximum_ = maximum < minimum ? minimum : maximum;
    if (position_ < minimum_) position_ = minimum_;
    if (position_ > maximum_) position_ = maximum_;
    // Unlike status and position, a range change does not pump messages.
    if (bar_) bar_->SetRange(minimum_, maximum_);
    Invalidate();
}

void CCopyAndInstallPpg::SetProgressPosition(int position) {
    // The position is not clamped to the range here; the bar gets it as given.
    if (position == position_) return;
    position_ = position;
    if (bar_) bar_->SetPosition(position);
    Invalidate();
    PumpMessages();
}

void CCopyAndInstallPpg::PumpMessages() {
    // Example: calls 5 ms after a pump return early until 15 ms have passed. The timer restarts
    // before pumping, so the next interval counts from the pump's start.
    if (sincePump_.GetElapsed() < kPumpIntervalMs) return;
    sincePump_.Restart();
    VXPumpMessages();
}

HWND CCopyAndInstallPpg::OwnerWindow() { return Wizard().GetHandle(); }

IInstallQuestions& CCopyAndInstallPpg::Questions() { return Work().Questions(); }

void CCopyAndInstallPpg::SetHeading(const VXString& title, const VXString& subtitle) {
    VXLog(kProgressSource, VXString::Formatted(u"%s: %s", title, subtitle).View());
    SetTitle(title);
    SetSubtitle(subtitle);
    // The wizard frame is refreshed only while this page is the current one.
    if (Wizard().GetCurrentPage() == this) Wizard().RefreshFrame();
}

void CCopyAndInstallPpg::DisallowCancel() { SetCancelAllowed(false); }

void CCopyAndInstallPpg::SetCancelAllowed(bool allowed) {
    cancelAllowed_ = allowed;
    if (Wizard().GetCurrentPage() == this) Wizard().RefreshFrame();
}

void CCopyAndInstallPpg::OnCancel() {
    // The flag is set first, so CancelRequested is already true while CancelInstall runs.
    cancelRequested_ = true;
    Work().CancelInstall();
}

void CCopyAndInstallPpg::OnSequenceFinished() {
    VXLog(kLogSource, u"The install's stages are done");
    // Next becomes allowed before the refresh, so the refreshed frame reflects it.
    nextAllowed_ = true;
    if (Wizard().GetCurrentPage() == this) Wizard().RefreshFrame();
    // Posted: the wizard moves on once the sequence's timer has returned.
    if (HWND window = Wizard().GetHandle()) ::PostMessageW(window, kVXMsgWizardNext, 0, 0);
}

void CCopyAndInstallPpg::OnSequenceStopped(const CStepOutcome&, const VXString& step) {
    // Only the step's name reaches the wizard; the outcome is not read here.
    Wizard().StopInstall(step);
}

// ---------------------------------------------------------------------------------------------------
// CFileAssociationPpg

CFileAssociationPpg::CFileAssociationPpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageFileAssociation).title,
                          WizardPageText(kPageFileAssociation).subtitle) {}

// ---------------------------------------------------------------------------------------------------
// CFinishPpg

CFinishPpg::CFinishPpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageFinish).title, WizardPageText(kPageFinish).subtitle) {
    // The product name is appended to the subtitle as given, with no separator added.
    SetSubtitle(GetSubtitle() + wizard.Work().ProductName(1));
}

void CFinishPpg::CreateControls() {
    label_ = Place(new VXStatic(Translate(u"Installation successfully completed.")));
    CPlacement box;
    box.preferredWidth = true;
    box_ = Place(new VXCheckbox(), box);
}

void CFinishPpg::SetChecked(bool checked) {
    checked_ = checked;
    if (box_) box_->SetChecked(checked);
}

void CFinishPpg::InitializePage() {
    // PrepareCompletion runs first because the restart need and the finish action read next come
    // from it.
    Work().PrepareCompletion();
    restartNeeded_ = Work().RestartNeeded();
    finishAction_ = Work().FinishAction();
    // The controls follow what completion decided: a restart to offer, the product to start, or nothing.
    if (label_ && restartNeeded_) {
        label_->SetText(Translate(u"Install Wizard could not copy all files.  Windows must be restarted to complete setup."));
    }
    if (box_) {
        box_->SetText(Translate(restartNeeded_ ? u"Restart Windows now" : u"Run installed program now"));
        // The text is set even when the box is hidden: with /NoRun and no restart needed.
        box_->Show(HasCheckBox());
    }
    // Example: a restart needed with kFinishRestart checks the box; no restart needed with
    // kFinishRunProgram checks it; any other action leaves it unchecked.
    SetChecked(restartNeeded_ ? finishAction_ == kFinishRestart : finishAction_ == kFinishRunProgram);
}

bool CFinishPpg::OnLeaveNext() {
    // A skipped page keeps the prepared action; a shown one takes it from the box.
    if (!ShouldSkip()) {
        if (restartNeeded_) {
            finishAction_ = Checked() ? kFinishRestart : kFinishNothing;
        } else if (!Options().choices.noRun) {
            finishAction_ = Checked() ? kFinishRunProgram : kFinishNothing;
        } else {
            // With /NoRun and no restart the box is hidden, so its state is ignored.
            finishAction_ = kFinishNothing;
        }
    }
    // Apply runs in every case, also for a skipped page; false keeps the page.
    return Apply();
}

bool CFinishPpg::Apply() { return Work().CommitCompletion(finishAction_); }
