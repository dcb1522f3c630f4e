#include "wizard/CInstallWizard.h"

#include <algorithm>

#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "wizard/CInstallPages.h"
#include "wizard/CSetupPages.h"
#include "wizard/IWizardWork.h"

namespace {

constexpr std::u16string_view kLogSource = u"CInstallWizard";

// The page area the wizard is made for, in units.
constexpr int kPageWidthUnits = 500;
constexpr int kPageHeightUnits = 300;
// The margin the wizard popup keeps around its header, page and buttons.
constexpr int kFrameMarginUnits = 8;

const char16_t* OutcomeName(CWizardOutcome outcome) {
    switch (outcome) {
        case CWizardOutcome::kOpen: return u"open";
        case CWizardOutcome::kFinished: return u"finished";
        case CWizardOutcome::kFinishedRestartNeeded: return u"finished, Windows must restart";
        case CWizardOutcome::kFinishedRestartStarted: return u"finished, Windows is restarting";
        case CWizardOutcome::kCancelled: return u"cancelled";
        case CWizardOutcome::kFailed: return u"failed";
    }
    return u"unknown";
}

}  // namespace

// The wizard's own page timers: control timers of the page, run by the wizard's window.
class CInstallWizard::CControlTimers final : public IWizardTimers {
public:
    bool StartTimer(CWizardPropertyPage& page, unsigned id, unsigned milliseconds) override {
        return page.SetTimer(id, milliseconds);
    }
    void StopTimer(CWizardPropertyPage& page, unsigned id) override { page.KillTimer(id); }
};

CInstallWizard::CInstallWizard(CWizardOptions& options, IWizardWork& work)
    : options_(options), work_(work), ownTimers_(std::make_unique<CControlTimers>()) {
    timers_ = ownTimers_.get();
    caption_ = work_.ProductName(1) + u" - " + work_.Translate(u"Install Wizard");
    SetPageSizeUnits(kPageWidthUnits, kPageHeightUnits);
    license_ = std::make_unique<CLicensePpg>(*this);
    setupType_ = std::make_unique<CSetupTypePpg>(*this);
    setupTypeCustom_ = std::make_unique<CSetupTypeCustomPpg>(*this);
    selectPath_ = std::make_unique<CSelectPathPpg>(*this);
    copyAndInstall_ = std::make_unique<CCopyAndInstallPpg>(*this);
    fileAssociation_ = std::make_unique<CFileAssociationPpg>(*this);
    shortcuts_ = std::make_unique<CShortcutsPpg>(*this);
    finish_ = std::make_unique<CFinishPpg>(*this);
    withAssociations_ = work_.FeatureTest(kFeatureFileAssociations);
    CWizardPropertyPage* const pages[] = {license_.get(), setupType_.get(), setupTypeCustom_.get(),
                                          selectPath_.get(), copyAndInstall_.get(), fileAssociation_.get(),
                                          shortcuts_.get(), finish_.get()};
    for (int index = 0; index < kPageKindCount; ++index) {
        if (index == kPageFileAssociation && !withAssociations_) continue;
        AddPage(pages[index], false);
    }
}

CInstallWizard::~CInstallWizard() {
    // The pages are members: the window and the page list go before them.
    NotifyProbesDeleted();
    Destroy();
    RemoveAllPages();
    if (smallIcon_) ::DestroyIcon(smallIcon_);
}

void CInstallWizard::SetTimers(IWizardTimers* timers) { timers_ = timers ? timers : ownTimers_.get(); }

bool CInstallWizard::Open(HWND owner) {
    if (!Exists()) {
        SetClientSizeUnits(kPageWidthUnits, kPageHeightUnits);
        if (!CreatePopup(owner)) {
            VXLog(kLogSource,
                  VXString::Formatted(u"The wizard window cannot be created (error %d)", static_cast<int>(::GetLastError()))
                      .View(),
                  kVXLogError);
            return false;
        }
        // The page area is what the size is made for; the header and the button row come on top. The
        // frame's layout keeps a margin on either side of the page, which the toolkit's outer width
        // leaves out: it is added here, so the page itself gets its full width.
        const SIZE outer = GetOuterSizeForPage(hwnd_, kPageWidthUnits + 2 * kFrameMarginUnits, kPageHeightUnits);
        RECT area{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        const int left = area.left + std::max(0L, (area.right - area.left - outer.cx) / 2);
        const int top = area.top + std::max(0L, (area.bottom - area.top - outer.cy) / 2);
        ::SetWindowPos(hwnd_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        SetText(caption_);
    }
    if (GetCurrentIndex() < 0) GoToPage(0);
    return Exists();
}

CWizardOutcome CInstallWizard::Run(HWND owner) {
    VXLog(kLogSource, u"Start");
    if (!Open(owner)) {
        if (outcome_ == CWizardOutcome::kOpen) outcome_ = CWizardOutcome::kFailed;
        return outcome_;
    }
    DoModal(owner);
    // Closed by other means than finishing or cancelling (the popups' own closing message).
    if (outcome_ == CWizardOutcome::kOpen) outcome_ = CWizardOutcome::kCancelled;
    VXLog(kLogSource, VXString::Formatted(u"Finish (%s)", OutcomeName(outcome_)).View());
    return outcome_;
}

bool CInstallWizard::OnCreate(CREATESTRUCTW* create) {
    if (!VXWizardPopupWnd::OnCreate(create)) return false;
    ApplyIcons();
    return true;
}

void CInstallWizard::ApplyIcons() {
    // The toolkit sets the big icon; the title bar and the task switcher's small one is the same file's
    // 16 by 16 picture.
    const VXString path = VXLocationService::Instance().ResourceFile(kArtAny, VXString(u"Application.ico"));
    if (path.IsEmpty() || !hwnd_) return;
    HICON icon = static_cast<HICON>(::LoadImageW(nullptr, path.wc_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    if (!icon) return;
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    if (smallIcon_) ::DestroyIcon(smallIcon_);
    smallIcon_ = icon;
}

void CInstallWizard::PreparePage(VXWizardPageWnd* page) {
    if (page && page->IsKindOf(u"CWizardPropertyPage")) static_cast<CWizardPropertyPage*>(page)->CreatePage();
}

bool CInstallWizard::FinishWizard() {
    outcome_ = work_.FinishedOutcome();
    VXLog(kLogSource, VXString::Formatted(u"The last page was left: %s", OutcomeName(outcome_)).View());
    EndPopup(IDOK);
    return true;
}

void CInstallWizard::CancelWizard() {
    if (outcome_ != CWizardOutcome::kOpen) return;
    outcome_ = failed_ ? CWizardOutcome::kFailed : CWizardOutcome::kCancelled;
    if (!failed_) VXLog(kLogSource, u"Cancelled");
    VXWizardPopupWnd::CancelWizard();
}

void CInstallWizard::FailInstall(const VXString& why) {
    VXLog(kLogSource, why.View(), kVXLogError);
    failed_ = true;
    CancelWizard();
}

void CInstallWizard::StopInstall(const VXString& step) {
    stoppedStep_ = step;
    FailInstall(VXString::Formatted(u"The install stopped in the step \"%s\"", step));
}

void CInstallWizard::GuardCancellation() {
    // One question at a time: a second Cancel while the box is open is the same request.
    if (guarding_ || outcome_ != CWizardOutcome::kOpen) return;
    guarding_ = true;
    const VXString name = work_.ProductName(1);
    if (GetCurrentIndex() < kFirstPageWithoutCancel) {
        const VXString text = VXString::Formatted(work_.Translate(kConfirmCancelText).View(), name);
        const VXString answer =
            work_.ShowMessage(hwnd_, work_.Translate(kConfirmCancelCaption), text, {u"Yes", u"No"}, u"No");
        VXLog(kLogSource, VXString::Formatted(u"Confirm Cancellation answered \"%s\"", answer).View());
        guarding_ = false;
        if (answer == u"Yes") CancelWizard();
        return;
    }
    const VXString text = VXString::Formatted(
        (work_.Translate(kCancelUnavailableText) + work_.Translate(kCancelUnavailableHint)).View(), name);
    VXLog(kLogSource, u"Cancel asked for after the install started: Cancel Unavailable");
    work_.ShowMessage(hwnd_, work_.Translate(kCancelUnavailableCaption), text, {u"OK"}, u"OK");
    guarding_ = false;
}

bool CInstallWizard::OnKeyDown(UINT key, int repeat, UINT flags) {
    if (key == VK_RETURN) {
        // A focused control (a button) takes Enter first; otherwise Enter is Next.
        if (VXControlsWnd::OnKeyDown(key, repeat, flags)) return true;
        Next(true);
        return true;
    }
    return VXWizardPopupWnd::OnKeyDown(key, repeat, flags);
}

void CInstallWizard::OnTimer(UINT_PTR id) {
    if (RunControlTimer(id)) return;
    work_.OnInstallTimer(id);
}
