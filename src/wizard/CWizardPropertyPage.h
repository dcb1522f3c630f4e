// CWizardPropertyPage: the base of every page of the install wizard and the page contract through
// which CInstallWizard drives them.
//
// A page is made (CreatePage: its controls, then InitializePage once) when the wizard first reaches it,
// whether it is then shown or passed. OnActivate is the pass rule: a page whose ShouldSkip is true runs
// its Apply as if the person had pressed Next and is passed when that succeeds; when it fails the page
// is shown instead, with express mode switched off, so the person takes over from there. In a silent
// install nobody can take over: the failure is logged with the page and its message and the wizard
// ends the install as failed (CInstallWizard::FailInstall), never showing the page.
//
// Thread: the wizard's user-interface thread. Owned by the wizard (a member of CInstallWizard).
#pragma once

#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "toolkit/VXControlWnd.h"
#include "wizard/core/WizardOptions.h"

class CInstallWizard;
class IWizardWork;

class CWizardPropertyPage : public VXWizardPageWnd {
public:
    VX_DECLARE_WND_CLASS(CWizardPropertyPage, VXWizardPageWnd)
    // |title| and |subtitle| are translated here; the caption is the display name, " - " and the
    // translated "Install Wizard".
    CWizardPropertyPage(CInstallWizard& wizard, std::u16string_view title, std::u16string_view subtitle);
    ~CWizardPropertyPage() override;

    // ---- The toolkit page's operations, in slot order.
    // ShouldSkip false: shown. True: Apply; passed when it succeeds, else shown with express cleared
    // (or, in a silent install, the install fails).
    bool OnActivate() override;
    bool OnDeactivate() override { return true; }
    bool OnLeaveBack() override { return true; }
    // Default: Apply.
    bool OnLeaveNext() override { return Apply(); }
    void OnCancel() override {}
    VXString GetCaption() const override { return caption_; }
    VXString GetTitle() const override { return title_; }
    VXString GetSubtitle() const override { return subtitle_; }

    // ---- Added by the install wizard's pages, in slot order.
    // Whether the install choices make the page pointless.
    virtual bool ShouldSkip() = 0;
    // The page's starting values; runs once, when the page is made.
    virtual void InitializePage() {}
    // Carries out the page's choice; false when it could not (FailureText then says why).
    virtual bool Apply() { return true; }

    // Makes the page once: its controls, then InitializePage. Later calls do nothing.
    void CreatePage();
    bool IsCreated() const { return created_; }
    // What the last failed Apply told the person (caption and text), for the log of a silent install.
    VXString FailureText() const { return failure_; }

    void SetCaption(const VXString& caption) { caption_ = caption; }
    void SetTitle(const VXString& title) { title_ = title; }
    void SetSubtitle(const VXString& subtitle) { subtitle_ = subtitle; }
    CInstallWizard& Wizard() const { return wizard_; }

    // Places the page's controls from the top down (see Place).
    void Layout() override;

protected:
    // Adds the page's controls (called once, by CreatePage, before InitializePage).
    virtual void CreateControls() {}
    // How a control is placed on the page, top to bottom in the order of Place.
    struct CPlacement {
        int indentUnits = 0;        // left edge moved inward (a group of choices)
        int gapBelowUnits = -1;     // space below it; -1 the layout's gap
        bool preferredWidth = false;  // its own width, left-aligned, instead of the page's
        bool fill = false;          // takes the height that is left (the licence text)
        VXControlWnd* beside = nullptr;  // a button on the right of the same row (Change...)
    };
    // Adds |control| to the page (the page owns it) below the controls placed before.
    template <class T>
    T* Place(T* control, const CPlacement& placement = {}) {
        AddControl(control, true);
        placements_.push_back({control, placement});
        if (placement.beside) AddControl(placement.beside, true);
        return control;
    }
    // After InitializePage, on the first creation (the welcome page starts its timer here).
    virtual void OnPageCreated() {}
    CWizardOptions& Options() const;
    IWizardWork& Work() const;
    VXString Translate(std::u16string_view text) const;
    void SetFailureText(const VXString& text) { failure_ = text; }

private:
    struct CPlaced {
        VXControlWnd* control;
        CPlacement placement;
    };
    std::vector<CPlaced> placements_;
    CInstallWizard& wizard_;
    bool created_ = false;
    VXString caption_;
    VXString title_;
    VXString subtitle_;
    VXString failure_;
};
