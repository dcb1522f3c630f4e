#include "wizard/CWizardPropertyPage.h"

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

void CWizardPropertyPage::CreatePage() {
    if (created_) return;
    created_ = true;
    CreateControls();
    InitializePage();
    OnPageCreated();
}

bool CWizardPropertyPage::OnActivate() {
    if (!ShouldSkip()) return true;
    failure_.Empty();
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
