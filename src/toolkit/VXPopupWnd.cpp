/*
 * Implements the toolkit's top-level popups and their modal run. CreatePopup centres the window
 * over a visible owner or the work area. DoModal disables an enabled owner, links itself as the
 * modal child of an owner popup, and pumps messages until the window is gone. EndPopup stores
 * result_ and re-enables the owner before destroying the window; DoModal then returns that result.
 * The OK/Cancel popups route bar clicks and popup messages into Ok, Cancel or OnBarButton. The
 * wizard moves between pages through GoToPage, then SetCurrentPage and RefreshFrame update the
 * bar, caption and header, and Layout stacks the header, page area and bar.
 */
#include "toolkit/VXPopupWnd.h"

#include <algorithm>

#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXStatics.h"
#include "toolkit/VXToolkit.h"

namespace {

// Shared by every popup's ApplyModalPopupRule; its members start as MessageBeep and FlashWindowEx
// until VXSetPopupFeedback replaces them.
VXPopupFeedback g_feedback;

}  // namespace

// The previous pair is returned by value, so a caller can put it back afterwards with a second
// call.
VXPopupFeedback VXSetPopupFeedback(const VXPopupFeedback& feedback) {
    VXPopupFeedback previous = g_feedback;
    g_feedback = feedback;
    return previous;
}

// ---------------------------------------------------------------------------------------------------
// VXPopupWnd

VXPopupWnd::VXPopupWnd() = default;

VXPopupWnd::~VXPopupWnd() {
    // Done first, so a DoModal still on the stack sees through its probe that the object is gone
    // and returns without touching members.
    NotifyProbesDeleted();
    // The owner must not stay disabled because this popup went away without closing.
    if (disabledOwner_ && owner_ && ::IsWindow(owner_)) ::EnableWindow(owner_, TRUE);
    disabledOwner_ = false;
    // The owner is enabled before the window is destroyed, in the same order EndPopup uses.
    Destroy();
    // The icon is freed only after the window that was given it through WM_SETICON no longer
    // exists.
    if (icon_) ::DestroyIcon(icon_);
}

bool VXPopupWnd::CreatePopup(HWND owner) {
    owner_ = owner;
    const DWORD style = GetPopupStyle();
    const DWORD exStyle = GetPopupExStyle();
    const HWND reference = owner;
    // The outer size includes the frame for the given styles, computed against the owner window as
    // reference.
    const SIZE outer = VXOuterSize(reference, clientWidthUnits_, clientHeightUnits_, style, exStyle, false);
    RECT area{};
    if (owner && ::IsWindowVisible(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    // The offset is clamped at zero, so a popup larger than the area aligns to its left or top
    // edge. Example: an area 1000 wide and an outer width of 400 give left = 300; an outer width
    // of 1200 gives left = area.left, not -100.
    const int left = area.left + std::max(0L, (area.right - area.left - outer.cx) / 2);
    const int top = area.top + std::max(0L, (area.bottom - area.top - outer.cy) / 2);
    return CreateWithParentHandle(exStyle, VX_CLASS_POPUP, text_, style, RECT{left, top, left + outer.cx, top + outer.cy},
                                  owner, 0, nullptr, true);
}

// The window handle exists here, so ApplyIcon can send WM_SETICON; creation always continues, even
// without an icon.
bool VXPopupWnd::OnCreate(CREATESTRUCTW*) {
    ApplyIcon();
    return true;
}

void VXPopupWnd::ApplyIcon() {
    const VXString path = VXLocationService::Instance().ResourceFile(kArtAny, VXString(u"Application.ico"));
    // A missing resource or an absent window leaves the current icon unchanged.
    if (path.IsEmpty() || !hwnd_) return;
    HICON icon = static_cast<HICON>(::LoadImageW(nullptr, path.wc_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
    if (!icon) return;
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, 0);
    // The old icon is destroyed only after the window holds the new one, so the window never
    // refers to a freed icon.
    if (icon_) ::DestroyIcon(icon_);
    icon_ = icon;
}

int VXPopupWnd::DoModal(HWND owner) {
    // 1. The window, created over the owner when it does not exist yet.
    if (!Exists()) {
        // Creation failure returns -1 before anything is disabled or linked.
        if (!CreatePopup(owner)) return -1;
    } else {
        // An existing window is reused as it is; only the owner used by EndPopup and the
        // destructor changes.
        owner_ = owner;
    }
    // The probe detects whether this object was deleted while the message loop ran.
    VXWndDeleteProbe probe(this);
    // 2. Running modally; the result stays -1 unless a closing operation sets it.
    const bool wasModal = modal_;
    modal_ = true;
    result_ = -1;
    // 3. Only an enabled owner is disabled, and only that one is enabled again at the end.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        // Remembered so that only the window this run disabled is enabled again, by EndPopup, the
        // end of this method, or the destructor.
        disabledOwner_ = true;
    }
    VXTypedWndPtr<VXPopupWnd> ownerPopup;
    ownerPopup.SetHandle(owner);
    // An owner that is a toolkit popup records this one, so its ApplyModalPopupRule can bring this
    // popup forward.
    if (ownerPopup) ownerPopup->modalChild_.Set(this);
    if (!::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    // 4. Until the window is gone.
    RunMessages(nullptr, hwnd_, -1);
    // After deletion no member may be read; the destructor has already enabled the owner if this
    // run had disabled it.
    if (probe.IsDeleted()) return -1;
    // The link is cleared only while it still points here, so a later modal child recorded
    // meanwhile is kept.
    if (ownerPopup && ownerPopup->modalChild_.Get() == this) ownerPopup->modalChild_.Reset();
    // A window destroyed by other means than EndPopup still gives its owner back.
    if (disabledOwner_) {
        if (::IsWindow(owner)) ::EnableWindow(owner, TRUE);
        disabledOwner_ = false;
    }
    modal_ = wasModal;
    // 5. What the closing operation set.
    return result_;
}

void VXPopupWnd::EndPopup(int result) {
    // Set before Destroy, because destroying the window ends the DoModal loop, which then returns
    // result_.
    result_ = result;
    if (disabledOwner_) {
        // Before the window goes, so that Windows activates the owner and not some other program.
        if (owner_ && ::IsWindow(owner_)) ::EnableWindow(owner_, TRUE);
        // Cleared so that DoModal and the destructor do not enable the owner a second time.
        disabledOwner_ = false;
    }
    Destroy();
}

bool VXPopupWnd::OnPopupMessage(UINT message, WPARAM wParam, LPARAM) {
    // Other messages return false, so derived popups can chain to this handler after checking
    // their own messages.
    if (message != kVXMsgPopupEnd) return false;
    EndPopup(static_cast<int>(wParam));
    return true;
}

bool VXPopupWnd::ApplyModalPopupRule() {
    // The target is the toolkit's modal child first; only without one does the system's last
    // active popup count.
    VXPopupWnd* popup = modalChild_.Get();
    HWND target = popup ? popup->GetHandle() : nullptr;
    if (!target) {
        // A modal popup the toolkit did not open (a system dialog) is the owner's last active popup.
        HWND last = hwnd_ ? ::GetLastActivePopup(hwnd_) : nullptr;
        if (last && last != hwnd_) target = last;
    }
    // False leaves the caller to handle the input normally; true only when a visible target was
    // raised, activated and signalled.
    if (!target || !::IsWindowVisible(target)) return false;
    if (!::BringWindowToTop(target)) return false;
    ::SetForegroundWindow(target);
    ::SetActiveWindow(target);
    g_feedback.beep(MB_ICONEXCLAMATION);
    FLASHWINFO flash{};
    flash.cbSize = sizeof(flash);
    flash.hwnd = target;
    flash.dwFlags = FLASHW_CAPTION | FLASHW_TRAY;
    // Three flashes of the caption and taskbar button, 150 ms apart, after one exclamation beep.
    flash.uCount = 3;
    flash.dwTimeout = 150;
    g_feedback.flash(&flash);
    return true;
}

bool VXPopupWnd::OnKeyDown(UINT key, int repeat, UINT flags) {
    // The base class sees the key first; only an unhandled Escape reaches OnEscape.
    if (VXControlsWnd::OnKeyDown(key, repeat, flags)) return true;
    if (key == VK_ESCAPE) {
        OnEscape();
        return true;
    }
    return false;
}

void VXPopupWnd::DrawBackground(HDC dc, const RECT& client) {
    // A new brush is made for each paint and deleted after the fill; the system button-face colour
    // is used when the skin has none.
    HBRUSH brush = ::CreateSolidBrush(VXSkinColor(L"MAINFRAME", L"BackColor", ::GetSysColor(COLOR_BTNFACE)));
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
}

void VXPopupWnd::DrawBottomBand(HDC dc, const RECT& client, int top) {
    // A top above the client is clamped to it, and an empty or inverted band draws nothing.
    RECT band{client.left, std::max<LONG>(client.top, top), client.right, client.bottom};
    if (band.bottom <= band.top) return;
    HBRUSH brush = ::CreateSolidBrush(VXSkinColor(L"BottomBar", L"BackColor", ::GetSysColor(COLOR_BTNFACE)));
    ::FillRect(dc, &band, brush);
    ::DeleteObject(brush);
    const int dpi = VXGetDpi(hwnd_);
    // The separator's height comes from the skin, with a one-pixel line when the skin gives no
    // size.
    const SIZE line = VXSkinElementSize(L"BottomBar::Separator", dpi, SIZE{0, 1});
    VXDrawSkinElement(dc, RECT{band.left, band.top, band.right, band.top + line.cy}, L"BottomBar::Separator",
                      kVXStateNormal, dpi);
}

bool VXPopupWnd::OnDrawClipboard() {
    // Forwards the notification to the next viewer in the clipboard chain when one is known.
    if (nextClipboardViewer_) ::SendMessageW(nextClipboardViewer_, WM_DRAWCLIPBOARD, 0, 0);
    return true;
}

bool VXPopupWnd::OnChangeClipboardChain(HWND removed, HWND next) {
    // When the next viewer leaves the chain, its successor becomes the next viewer; any other
    // removal is passed down the chain.
    if (removed == nextClipboardViewer_) {
        nextClipboardViewer_ = next;
    } else if (nextClipboardViewer_) {
        ::SendMessageW(nextClipboardViewer_, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(removed), reinterpret_cast<LPARAM>(next));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// VXOkCancelPopupWnd

VXOkCancelPopupWnd::VXOkCancelPopupWnd(unsigned buttons) : buttons_(buttons), bar_(VXCreateButtonBar()) {
    AddControl(bar_->GetControl(), false, 1000);
    // Help, OK, Cancel and Apply go in the right group, whose last-added button is rightmost. So
    // the set flags appear left to right in that order, and Left goes alone in the left group.
    if (buttons_ & kVXButtonLeft) bar_->AddButton(kVXIdLeft, VXTranslate(u"Left"), true);
    if (buttons_ & kVXButtonHelp) bar_->AddButton(kVXIdHelp, VXTranslate(u"Help"), false);
    if (buttons_ & kVXButtonOk) bar_->AddButton(kVXIdOk, VXTranslate(u"OK"), false);
    if (buttons_ & kVXButtonCancel) bar_->AddButton(kVXIdCancel, VXTranslate(u"Cancel"), false);
    if (buttons_ & kVXButtonApply) bar_->AddButton(kVXIdApply, VXTranslate(u"Apply"), false);
}

bool VXOkCancelPopupWnd::OnCreate(CREATESTRUCTW* create) {
    if (!VXPopupWnd::OnCreate(create)) return false;
    // Layout returns early without a window, so the first real layout happens here.
    Layout();
    return true;
}

void VXOkCancelPopupWnd::SetDoneMode(bool done) {
    done_ = done;
    // Done mode also makes the close box take the Ok path.
    bar_->SetButtonText(kVXIdOk, VXTranslate(done ? u"Done" : u"OK"));
}

void VXOkCancelPopupWnd::Ok() { EndPopup(kVXIdOk); }

void VXOkCancelPopupWnd::Cancel() { EndPopup(kVXIdCancel); }

void VXOkCancelPopupWnd::OnClose() {
    if (done_) {
        Ok();
    } else {
        Cancel();
    }
}

bool VXOkCancelPopupWnd::OnCommand(int id, int code) {
    // Only a click is a button's command: another control's notification may carry the same id.
    if (code != BN_CLICKED) return false;
    switch (id) {
        case kVXIdOk: Ok(); return true;
        case kVXIdCancel: Cancel(); return true;
        case kVXIdApply:
        case kVXIdHelp:
        // These go to OnBarButton, which by default does nothing but still counts as handled.
        case kVXIdLeft: OnBarButton(id); return true;
        default: return false;
    }
}

bool VXOkCancelPopupWnd::OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kVXMsgPopupOk) {
        Ok();
        return true;
    }
    if (message == kVXMsgPopupCancel) {
        Cancel();
        return true;
    }
    // Unmatched messages fall through to the base, so kVXMsgPopupEnd still closes the popup.
    return VXPopupWnd::OnPopupMessage(message, wParam, lParam);
}

void VXOkCancelPopupWnd::Layout() {
    if (!hwnd_) return;
    RECT client = GetClientRect();
    const int margin = Scale(8);
    ::InflateRect(&client, -margin, -margin);
    const int barHeight = bar_->GetButtonHeight(hwnd_);
    bar_->GetControl()->SetRect(RECT{client.left, client.bottom - barHeight, client.right, client.bottom});
    // The content keeps one margin above the bar, and its bottom is clamped to its top. Example: a
    // client 300 high, an 8-pixel margin and a 23-pixel bar give an inset of 8..292, the bar at
    // 269..292 and the content at 8..261.
    LayoutContent(RECT{client.left, client.top, client.right, std::max(client.top, client.bottom - barHeight - margin)});
}

void VXOkCancelPopupWnd::DrawBackground(HDC dc, const RECT& client) {
    VXPopupWnd::DrawBackground(dc, client);
    const RECT bar = bar_->GetControl()->GetRect();
    // The band starts one margin above the bar, so its separator sits in the gap. Before the first
    // Layout the bar's rect is empty and no band is drawn.
    if (!::IsRectEmpty(&bar)) DrawBottomBand(dc, client, bar.top - Scale(8));
}

bool VXFixedSizeOkCancelPopupWnd::OnCreate(CREATESTRUCTW* create) {
    // The size at creation is the outer size CreatePopup computed.
    fixed_ = SIZE{create->cx, create->cy};
    return VXOkCancelPopupWnd::OnCreate(create);
}

void VXFixedSizeOkCancelPopupWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    // Messages that arrive before OnCreate has recorded a size leave the limits alone.
    if (fixed_.cx <= 0 || fixed_.cy <= 0) return;
    info->ptMinTrackSize = POINT{fixed_.cx, fixed_.cy};
    // Equal minimum and maximum tracking sizes keep the window from being resized.
    info->ptMaxTrackSize = POINT{fixed_.cx, fixed_.cy};
}

// ---------------------------------------------------------------------------------------------------
// VXWizardPopupWnd

VXWizardPopupWnd::VXWizardPopupWnd() : bar_(VXCreateButtonBar()) {
    AddControl(bar_->GetControl(), false, 1000);
    // All three go in the right group, so they read Back, Next, Cancel from left to right.
    bar_->AddButton(kVXIdWizardBack, VXTranslate(u"< Back"), false);
    bar_->AddButton(kVXIdWizardNext, VXTranslate(u"Next >"), false);
    bar_->AddButton(kVXIdWizardCancel, VXTranslate(u"Cancel"), false);
}

VXWizardPopupWnd::~VXWizardPopupWnd() {
    NotifyProbesDeleted();
    // The window goes before the pages, so the pages are no longer drawn when the owned ones are
    // deleted.
    Destroy();
    RemoveAllPages();
    // The bar leaves the control list before the bar_ member releases it after this body.
    RemoveControl(bar_->GetControl());
}

VXControlWnd* VXWizardPopupWnd::CreateHeader() { return new VXDialogHeaderCtrl(); }

void VXWizardPopupWnd::EnsureHeader() {
    // Not in the constructor: there a derived wizard's CreateHeader would not be called yet.
    if (header_ || headerMade_) return;
    // Set before the call, so CreateHeader runs at most once even when it returns null.
    headerMade_ = true;
    header_ = CreateHeader();
    if (header_) AddControl(header_, true, 0);
}

bool VXWizardPopupWnd::AddPage(VXWizardPageWnd* page, bool owned) {
    // A page with a parent window is refused as well as one already in a wizard.
    if (!page || page->GetWizard() || page->GetParentWnd()) return false;
    page->SetWizard(this);
    page->Show(false);
    // Each page gets the order value 100 plus its index, and starts hidden until SetCurrentPage
    // shows it.
    AddControl(page, false, 100 + static_cast<int>(pages_.size()));
    pages_.push_back(VXWizardPageInfo{page, owned});
    return true;
}

void VXWizardPopupWnd::RemoveAllPages() {
    std::vector<VXWizardPageInfo> pages;
    // Swapped out first, so pages_ is already empty while the pages are detached and deleted.
    pages.swap(pages_);
    pages.insert(pages.end(), dropped_.begin(), dropped_.end());
    dropped_.clear();
    current_ = -1;
    for (const VXWizardPageInfo& info : pages) {
        RemoveControl(info.page);
        info.page->SetWizard(nullptr);
        // Pages added as not owned are only detached, never deleted.
        if (info.owned) delete info.page;
    }
}

VXWizardPageWnd* VXWizardPopupWnd::GetPage(int index) const {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<size_t>(index)].page;
}

int VXWizardPopupWnd::GetPageIndex(const VXWizardPageWnd* page) const {
    for (size_t i = 0; i < pages_.size(); ++i) {
        // Pages moved to dropped_ are not found and give -1.
        if (pages_[i].page == page) return static_cast<int>(i);
    }
    return -1;
}

bool VXWizardPopupWnd::SetCurrentPage(int index) {
    VXWizardPageWnd* next = GetPage(index);
    if (!next) return false;
    VXWizardPageWnd* previous = GetCurrentPage();
    // Making the current page current again only shows it and refreshes the frame again.
    if (previous && previous != next) previous->Show(false);
    current_ = index;
    next->Show(true);
    RefreshFrame();
    // Restarts the click guard that Back and Next check.
    pageChangedAt_ = Now();
    return true;
}

VXString VXWizardPopupWnd::HeaderText(const VXString& title, const VXString& subtitle) {
    VXString text = VXString(u"<b>") + title + u"</b>";
    // Example: the title "A" and the subtitle "B" give "<b>A</b>\r\n\tB"; an empty subtitle leaves
    // "<b>A</b>".
    if (!subtitle.IsEmpty()) text += VXString(u"\r\n\t") + subtitle;
    return text;
}

void VXWizardPopupWnd::RefreshFrame() {
    VXWizardPageWnd* page = GetCurrentPage();
    if (!page) return;
    // 1. Back; shown only when there is a page to go back to at all.
    bar_->SetButtonText(kVXIdWizardBack, page->GetBackText());
    bar_->EnableButton(kVXIdWizardBack, page->CanGoBack());
    // With a single page, Back is hidden whatever CanGoBack says.
    bar_->ShowButton(kVXIdWizardBack, GetPageCount() >= 2);
    // 2. Next and Cancel.
    bar_->SetButtonText(kVXIdWizardNext, page->GetNextText());
    bar_->EnableButton(kVXIdWizardNext, page->CanGoNext());
    bar_->EnableButton(kVXIdWizardCancel, page->CanCancel());
    // 3. Caption (at once), title and subtitle.
    SetText(page->GetCaption());
    title_ = page->GetTitle();
    subtitle_ = page->GetSubtitle();
    // 4. The header.
    headerText_ = HeaderText(title_, subtitle_);
    EnsureHeader();
    if (header_) header_->SetText(headerText_);
    // 5. Layout.
    Layout();
    // Passing FALSE repaints the whole client without erasing it first.
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

bool VXWizardPopupWnd::GoToPage(int target) {
    if (target < 0 || target == current_) return false;
    // Forwards when no page is current or the target lies ahead. Example: current 2 and target 1
    // give -1, so pages 1 and 0 are tried, and then FinishWizard.
    const int direction = (current_ < 0 || target > current_) ? 1 : -1;
    int restore = current_;
    if (VXWizardPageWnd* page = GetCurrentPage()) {
        if (!(direction > 0 ? page->OnLeaveNext() : page->OnLeaveBack())) return false;
        page->OnDeactivate();
        if (page->RemoveAfterLeaving()) {
            // Hidden and kept until the wizard goes: the page may still be on the call stack.
            const size_t at = static_cast<size_t>(current_);
            page->Show(false);
            dropped_.push_back(pages_[at]);
            pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(at));
            // Example: current 1, target 2, and page 1 removes itself. The old page 2 is now index
            // 1, so target becomes 1, and restore is clamped to the last index left.
            if (target > current_) --target;
            current_ = -1;
            restore = std::min(restore, GetPageCount() - 1);
        }
    }
    // A page's preparation or activation may close the wizard (a pass whose work cancels the install).
    const bool open = hwnd_ != nullptr;
    // Counts as closed only when the window existed at the start and is gone now.
    const auto closed = [this, open] { return open && !hwnd_; };
    for (int index = target; index >= 0 && index < GetPageCount(); index += direction) {
        VXWizardPageWnd* page = GetPage(index);
        PreparePage(page);
        if (closed()) return true;
        const bool shown = page->OnActivate();
        if (closed()) return true;
        // Pages that refuse activation are skipped in the direction of the move.
        if (shown) return SetCurrentPage(index);
    }
    // An override returning false keeps the wizard open; the page that was left is then shown
    // again, but only through SetCurrentPage, without a new OnActivate.
    if (FinishWizard()) return true;
    // With no page current before the move, nothing is shown again.
    if (restore >= 0) SetCurrentPage(restore);
    return false;
}

bool VXWizardPopupWnd::FinishWizard() {
    EndPopup(IDOK);
    return true;
}

void VXWizardPopupWnd::CancelWizard() {
    if (VXWizardPageWnd* page = GetCurrentPage()) {
        // The current page's OnCancel and OnDeactivate run before the popup closes with IDCANCEL.
        page->OnCancel();
        page->OnDeactivate();
    }
    EndPopup(IDCANCEL);
}

void VXWizardPopupWnd::OnCancelCommand() {
    VXWizardPageWnd* page = GetCurrentPage();
    // The Cancel button, the close box and Escape do nothing while the current page forbids
    // cancelling.
    if (page && !page->CanCancel()) return;
    CancelWizard();
}

bool VXWizardPopupWnd::Back(bool guarded) {
    // The unsigned subtraction still gives the elapsed time across a wrap of the tick counter.
    if (guarded && Now() - pageChangedAt_ < kVXWizardClickGuardMs) return false;
    VXWizardPageWnd* page = GetCurrentPage();
    // No page current, a page that forbids going back, or the first page gives false without
    // asking any page.
    if (!page || !page->CanGoBack() || current_ == 0) return false;
    return GoToPage(current_ - 1);
}

bool VXWizardPopupWnd::Next(bool guarded) {
    if (guarded && Now() - pageChangedAt_ < kVXWizardClickGuardMs) return false;
    VXWizardPageWnd* page = GetCurrentPage();
    if (!page || !page->CanGoNext()) return false;
    // On the last page, current_ + 1 equals the page count, so GoToPage tries no page and calls
    // FinishWizard.
    return GoToPage(current_ + 1);
}

bool VXWizardPopupWnd::OnCreate(CREATESTRUCTW* create) {
    if (!VXPopupWnd::OnCreate(create)) return false;
    // The header is made here, so the first Layout already places it.
    EnsureHeader();
    Layout();
    return true;
}

bool VXWizardPopupWnd::OnCommand(int id, int code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
        // Button clicks are guarded against double clicks; the wizard messages below are not.
        case kVXIdWizardBack: Back(true); return true;
        case kVXIdWizardNext: Next(true); return true;
        case kVXIdWizardCancel: OnCancelCommand(); return true;
        default: return false;
    }
}

bool VXWizardPopupWnd::OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kVXMsgWizardBack) {
        Back(false);
        return true;
    }
    if (message == kVXMsgWizardNext) {
        Next(false);
        return true;
    }
    return VXPopupWnd::OnPopupMessage(message, wParam, lParam);
}

void VXWizardPopupWnd::SetPageSizeUnits(int width, int height) {
    // Only stored.
    pageWidthUnits_ = width;
    pageHeightUnits_ = height;
}

SIZE VXWizardPopupWnd::GetOuterSizeForPage(HWND reference, int width, int height) const {
    const SIZE frame = VXFrameInsets(GetPopupStyle(), GetPopupExStyle(), VXGetDpi(reference));
    const int scaledWidth = VXScaleUnits(reference, width) + frame.cx;
    // Height = page + frame + margins above and below + bar + 60 for the header + the page-to-bar
    // gap + 2 pixels. Example: at 1:1 scaling, a page height of 300 and a 23-pixel bar give 409
    // plus the frame height.
    const int scaledHeight = VXScaleUnits(reference, height) + frame.cy + VXScaleUnits(reference, 8) +
                             VXScaleUnits(reference, 8) + bar_->GetButtonHeight(reference) + VXScaleUnits(reference, 60) +
                             VXScaleUnits(reference, 8) + 2;
    return SIZE{scaledWidth, scaledHeight};
}

void VXWizardPopupWnd::DrawBackground(HDC dc, const RECT& client) {
    VXPopupWnd::DrawBackground(dc, client);
    const RECT bar = bar_->GetControl()->GetRect();
    // Same band as the OK/Cancel popup: from one margin above the bar down to the client bottom.
    if (!::IsRectEmpty(&bar)) DrawBottomBand(dc, client, bar.top - Scale(8));
}

void VXWizardPopupWnd::Layout() {
    if (!hwnd_) return;
    RECT client = GetClientRect();
    const int margin = Scale(8);
    ::InflateRect(&client, -margin, -margin);
    const int headerHeight = Scale(60);
    const int barHeight = bar_->GetButtonHeight(hwnd_);
    if (header_) header_->SetRect(RECT{client.left, client.top, client.right, client.top + headerHeight});
    bar_->GetControl()->SetRect(RECT{client.left, client.bottom - barHeight, client.right, client.bottom});
    // The header's 60 units include its own spacing: the page follows it directly, and one gap
    // separates the page from the bar (the outer size for a page area counts exactly this).
    const RECT pageArea{client.left, client.top + headerHeight, client.right,
                        std::max(client.top + headerHeight, client.bottom - barHeight - margin)};
    // Every page, hidden ones included, gets the same rect, so a page made current is already in
    // place. Example: an inset client of 8..400 with a 23-pixel bar gives the header 8..68, the
    // bar 377..400 and the page 68..369.
    for (const VXWizardPageInfo& info : pages_) info.page->SetRect(pageArea);
}
