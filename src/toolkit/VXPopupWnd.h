// Top-level popups: the only real windows of the toolkit's dialogs.
//
//   VXPopupWnd                   frame and caption, modal running, closing, the icon, the modal-popup rule
//   VXOkCancelPopupWnd           a popup with a bottom button bar (OK, Cancel, Apply, Help, Left)
//   VXFixedSizeOkCancelPopupWnd  the same with a size that cannot change
//   VXWizardPopupWnd             a popup that shows one of several pages with a header and Back, Next and
//                                Cancel buttons
//
// Modal run: DoModal creates the popup when needed, disables an enabled owner (and only then enables it
// again when the popup closes) and runs messages until the popup's window is gone; its result is what
// the closing operation set (-1 when the window could not be created or nothing set it).
// Thread: the user-interface thread; DoModal nests (each run ends with its own popup).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/VXButtonBar.h"
#include "toolkit/VXControlWnd.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXWndPtr.h"

// How the modal-popup rule signals; tests replace it to observe the beep and the flash.
struct VXPopupFeedback {
    BOOL(WINAPI* beep)(UINT type) = &::MessageBeep;
    BOOL(WINAPI* flash)(PFLASHWINFO info) = &::FlashWindowEx;
};
// Replaces the feedback functions; returns the previous ones.
VXPopupFeedback VXSetPopupFeedback(const VXPopupFeedback& feedback);

class VXPopupWnd : public VXControlsWnd {
public:
    VX_DECLARE_WND_CLASS(VXPopupWnd, VXControlsWnd)
    VXPopupWnd();
    ~VXPopupWnd() override;

    // Creates the popup window owned by |owner| (may be null) with the outer size of |clientWidth| by
    // |clientHeight| units (see VXOuterSize), centred on the owner or the screen. Hidden until shown.
    virtual bool CreatePopup(HWND owner);
    // Runs the popup modally over |owner| (see above).
    int DoModal(HWND owner);
    bool IsRunningModally() const { return modal_; }
    // Closes the popup with |result|: the owner is enabled again when this popup disabled it, then the
    // window is destroyed (which ends a modal run).
    void EndPopup(int result);
    int GetResult() const { return result_; }
    HWND GetOwner() const { return owner_; }
    // Whether the modal run disabled the owner (and so will enable it again).
    bool DisabledOwner() const { return disabledOwner_; }

    // Client size in units asked for by CreatePopup.
    void SetClientSizeUnits(int width, int height) {
        clientWidthUnits_ = width;
        clientHeightUnits_ = height;
    }
    // The window styles of the popup.
    virtual DWORD GetPopupStyle() const { return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN; }
    virtual DWORD GetPopupExStyle() const { return WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT; }
    // The popup open modally over this one, when there is one.
    VXPopupWnd* GetModalChild() const { return modalChild_.Get(); }

protected:
    bool OnCreate(CREATESTRUCTW* create) override;
    bool OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool ApplyModalPopupRule() override;
    void OnClose() override { EndPopup(IDCANCEL); }
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;
    // Escape: what closing by the keyboard does (default: the close operation).
    virtual void OnEscape() { OnClose(); }
    // The icon: "Application.ico" from the product's art (custom before default), 32 by 32 pixels, as
    // the big icon; the small icon is cleared.
    void ApplyIcon();
    bool OnDrawClipboard() override;
    bool OnChangeClipboardChain(HWND removed, HWND next) override;
    // The skin's window colour ("MAINFRAME", "BackColor").
    void DrawBackground(HDC dc, const RECT& client) override;
    // The band of a bottom button bar: from |top| to the bottom of |client| in the skin's "BottomBar"
    // colour, with its "BottomBar::Separator" along the top.
    void DrawBottomBand(HDC dc, const RECT& client, int top);

    int result_ = -1;

private:
    HWND owner_ = nullptr;
    bool modal_ = false;
    bool disabledOwner_ = false;
    int clientWidthUnits_ = 400;
    int clientHeightUnits_ = 200;
    HICON icon_ = nullptr;
    HWND nextClipboardViewer_ = nullptr;
    VXTypedWndPtr<VXPopupWnd> modalChild_;
};

// Buttons a VXOkCancelPopupWnd is asked for.
enum VXPopupButtons : unsigned {
    kVXButtonOk = 1u << 0,      // id 1, "OK" ("Done" in done mode)
    kVXButtonCancel = 1u << 1,  // id 2, "Cancel"
    kVXButtonApply = 1u << 2,   // id 101, "Apply"
    kVXButtonHelp = 1u << 3,    // id 9, "Help"
    kVXButtonLeft = 1u << 4,    // id 100, "Left", in the left group
};
constexpr int kVXIdOk = 1;
constexpr int kVXIdCancel = 2;
constexpr int kVXIdApply = 101;
constexpr int kVXIdHelp = 9;
constexpr int kVXIdLeft = 100;

class VXOkCancelPopupWnd : public VXPopupWnd {
public:
    VX_DECLARE_WND_CLASS(VXOkCancelPopupWnd, VXPopupWnd)
    explicit VXOkCancelPopupWnd(unsigned buttons = kVXButtonOk | kVXButtonCancel);

    // OK: result 1; Cancel: result 2. Each enables the owner again and closes the popup.
    virtual void Ok();
    virtual void Cancel();
    void SetDoneMode(bool done);
    bool IsDoneMode() const { return done_; }
    IVXButtonBar* GetButtonBar() const { return bar_.get(); }

protected:
    bool OnCreate(CREATESTRUCTW* create) override;
    bool OnCommand(int id, int code) override;
    bool OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The caption's close box: OK in done mode, Cancel otherwise.
    void OnClose() override;
    void Layout() override;
    void DrawBackground(HDC dc, const RECT& client) override;
    // Places the popup's own controls in |area| (client pixels above the bar).
    virtual void LayoutContent(const RECT&) {}
    // A bar button other than OK and Cancel.
    virtual void OnBarButton(int) {}

private:
    unsigned buttons_;
    bool done_ = false;
    std::unique_ptr<IVXButtonBar> bar_;
};

class VXFixedSizeOkCancelPopupWnd : public VXOkCancelPopupWnd {
public:
    VX_DECLARE_WND_CLASS(VXFixedSizeOkCancelPopupWnd, VXOkCancelPopupWnd)
    using VXOkCancelPopupWnd::VXOkCancelPopupWnd;
    DWORD GetPopupStyle() const override { return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN; }

protected:
    bool OnCreate(CREATESTRUCTW* create) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;

private:
    SIZE fixed_{};
};

// Command ids of the wizard's buttons.
constexpr int kVXIdWizardBack = 0x3023;
constexpr int kVXIdWizardNext = 0x3024;
constexpr int kVXIdWizardCancel = IDCANCEL;
// Back and Next are ignored for this long after a page became current, so a double click does not
// pass a page unseen.
constexpr DWORD kVXWizardClickGuardMs = 300;

class VXWizardPopupWnd : public VXPopupWnd {
public:
    VX_DECLARE_WND_CLASS(VXWizardPopupWnd, VXPopupWnd)
    struct VXWizardPageInfo {
        VXWizardPageWnd* page = nullptr;
        bool owned = true;
    };
    VXWizardPopupWnd();
    ~VXWizardPopupWnd() override;

    // Appends |page| (owned when |owned|). False for null or a page that is already in a wizard.
    bool AddPage(VXWizardPageWnd* page, bool owned = true);
    // Destroys the owned pages and clears the array.
    void RemoveAllPages();
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    VXWizardPageWnd* GetPage(int index) const;
    int GetPageIndex(const VXWizardPageWnd* page) const;
    int GetCurrentIndex() const { return current_; }
    VXWizardPageWnd* GetCurrentPage() const { return GetPage(current_); }
    // Hides the current page, shows page |index| and refreshes the frame from it (button texts and
    // states, caption, header, layout); restarts the click guard. Asks the pages nothing (GoToPage does).
    // False for an index out of range.
    bool SetCurrentPage(int index);
    // The page change: nothing for a negative |target| or the current index. The current page is left
    // (OnLeaveNext forwards, OnLeaveBack backwards; false keeps it) and deactivated, and dropped from
    // the list when it asks for that. Then from |target| on, in the direction of the move, each page is
    // prepared (PreparePage) and asked OnActivate; the first that agrees becomes current. Running past
    // either end of the list calls FinishWizard; when the wizard stays open the page that was current
    // is current again. True when a page became current or the wizard closed.
    virtual bool GoToPage(int target);
    // Back and Next as the buttons do them; |guarded|: ignored within kVXWizardClickGuardMs of the last
    // page change. True when the page changed (or the wizard finished).
    bool Back(bool guarded);
    bool Next(bool guarded);
    // Finishing: default closes with result 1 (IDOK). True when the wizard closed.
    virtual bool FinishWizard();
    // Cancelling, asking nothing: the current page's OnCancel and OnDeactivate run, then the wizard
    // closes with result 2 (IDCANCEL).
    virtual void CancelWizard();
    // Refreshes the frame from the current page (see SetCurrentPage).
    void RefreshFrame();

    // The header's text: "<b>" + title + "</b>", then "\r\n\t" + subtitle when there is one.
    static VXString HeaderText(const VXString& title, const VXString& subtitle);
    VXString GetHeaderText() const { return headerText_; }
    // Null until the window exists or a page became current.
    VXControlWnd* GetHeader() const { return header_; }
    IVXButtonBar* GetButtonBar() const { return bar_.get(); }
    // Outer window size in pixels for a page area of |width| by |height| units (see VXWizardPopupWnd.cpp).
    SIZE GetOuterSizeForPage(HWND reference, int width, int height) const;
    void SetPageSizeUnits(int width, int height);

    // The clock of the click guard (milliseconds); tests step it. Null: GetTickCount.
    using Clock = DWORD (*)();
    void SetClock(Clock clock) { clock_ = clock; }

protected:
    bool OnCreate(CREATESTRUCTW* create) override;
    bool OnCommand(int id, int code) override;
    bool OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override { OnCancelCommand(); }
    void Layout() override;
    void DrawBackground(HDC dc, const RECT& client) override;
    // The Cancel button, the close box and Escape: default cancels when the current page allows it.
    virtual void OnCancelCommand();
    // Called for each page GoToPage reaches, before its OnActivate (a page made on first arrival).
    virtual void PreparePage(VXWizardPageWnd*) {}
    // Makes the header control (default: a VXDialogHeaderCtrl), once, when the window is created or a page
    // first becomes current. The wizard sets its text; the popup owns it.
    virtual VXControlWnd* CreateHeader();
    void EnsureHeader();

private:
    DWORD Now() const { return clock_ ? clock_() : ::GetTickCount(); }
    std::vector<VXWizardPageInfo> pages_;
    // Pages dropped from the list after leaving; destroyed with the wizard.
    std::vector<VXWizardPageInfo> dropped_;
    int current_ = -1;
    DWORD pageChangedAt_ = 0;
    Clock clock_ = nullptr;
    VXString headerText_;
    VXString title_;
    VXString subtitle_;
    VXControlWnd* header_ = nullptr;  // owned by the popup's control list
    bool headerMade_ = false;
    std::unique_ptr<IVXButtonBar> bar_;
    int pageWidthUnits_ = 500;
    int pageHeightUnits_ = 300;
};
