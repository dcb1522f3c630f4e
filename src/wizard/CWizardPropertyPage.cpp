/*
 * Implements the page contract: the constructor takes the wizard's caption and translated title
 * and subtitle; CreatePage builds a page once by running CreateControls, InitializePage, Layout
 * and OnPageCreated in that order; Layout stacks the controls recorded by Place from the top down;
 * and OnActivate decides whether a page is shown or passed by running its Apply.
 */
#include "wizard/CWizardPropertyPage.h"

#include <algorithm>

#include "toolkit/CLayoutHelper.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXToolkit.h"
#include "wizard/CInstallWizard.h"
#include "wizard/IWizardWork.h"

CWizardPropertyPage::CWizardPropertyPage(CInstallWizard& wizard, std::u16string_view title,
                                         std::u16string_view subtitle)
    : wizard_(wizard),
      caption_(wizard.Caption()),
      title_(wizard.Work().Translate(title)),
      subtitle_(wizard.Work().Translate(subtitle)) {}

CWizardPropertyPage::~CWizardPropertyPage() = default;

CWizardOptions& CWizardPropertyPage::Options() const { return wizard_.Options(); }

IWizardWork& CWizardPropertyPage::Work() const { return wizard_.Work(); }

VXString CWizardPropertyPage::Translate(std::u16string_view text) const { return wizard_.Work().Translate(text); }

void CWizardPropertyPage::Layout() {
    VXControlsWnd* host = GetHost();
    const HWND window = host ? host->GetHandle() : nullptr;
    CLayoutHelper layout = CLayoutHelper::ForWindow(window, rect_);
    for (const CPlaced& placed : placements_) {
        const CPlacement& how = placed.placement;
        VXControlWnd* control = placed.control;
        if (!control->IsVisible()) {
            // A control that is not offered takes no room.
            control->SetRect(RECT{rect_.left, rect_.top, rect_.left, rect_.top});
            if (how.beside) how.beside->SetRect(RECT{rect_.left, rect_.top, rect_.left, rect_.top});
            continue;
        }
        const int indent = VXScaleUnits(window, how.indentUnits);
        // A gap of -1 stays -1 so the layout helper uses its own gap instead of a scaled one.
        const int gap = how.gapBelowUnits < 0 ? -1 : VXScaleUnits(window, how.gapBelowUnits);
        layout.Indent(indent);
        if (how.fill) {
            control->SetRect(layout.GetRect());
        } else if (how.beside) {
            // One row: the control, then the button at its preferred width on the right.
            const int buttonWidth = std::max(how.beside->GetPreferredWidth(), VXScaleUnits(window, 90));
            const int rowWidth = std::max(0, static_cast<int>(layout.GetRect().right - layout.GetRect().left));
            // For example, a 400-pixel row with a 90-pixel button and an 8-pixel gap leaves 302
            // pixels for the field; the clamp keeps it from going negative on a narrow page.
            const int fieldWidth = std::max(0, rowWidth - buttonWidth - layout.GetGap());
            // The row takes the taller of the two preferred heights, so neither the field nor the
            // button is clipped.
            const int height = std::max(control->GetPreferredHeight(fieldWidth), how.beside->GetPreferredHeight(buttonWidth));
            const RECT row = layout.TakeTop(height);
            control->SetRect(RECT{row.left, row.top, row.left + fieldWidth, row.bottom});
            how.beside->SetRect(RECT{row.right - buttonWidth, row.top, row.right, row.bottom});
        } else {
            layout.AddControl(control, gap, how.preferredWidth ? CLayoutHelper::kPreferredLeft : CLayoutHelper::kFullWidth);
        }
        // Undoing the indent after each control keeps it from carrying over to the controls below.
        layout.Outdent(indent);
    }
}

void CWizardPropertyPage::CreatePage() {
    if (created_) return;
    // The flag is set before the steps run, so a call made during them returns at once.
    created_ = true;
    CreateControls();
    InitializePage();
    // Layout runs after InitializePage, so any control hidden there takes no room.
    Layout();
    OnPageCreated();
}

bool CWizardPropertyPage::OnActivate() {
    if (!ShouldSkip()) return true;
    // Cleared first so a message left by an earlier Apply is not logged for this one.
    failure_.Empty();
    // Returning false means the page is passed without being shown.
    if (Apply()) return false;
    if (Options().silent) {
        // Nobody is there to correct the choice: the install ends, and the log says where and why.
        wizard_.FailInstall(VXString::Formatted(u"The page \"%s\" could not pass by itself in a silent install: %s",
                                                      title_, failure_.IsEmpty() ? VXString(u"(no message)") : failure_));
        return false;
    }
    Options().express = false;
    return true;
}
