/*
 * Builds the install wizard's choice pages: licence with its auto-install countdown, setup type,
 * custom setup type, destination and shortcuts. Each page keeps its value in a member and in its
 * controls once CreateControls has made them; the getters read the controls when they exist and
 * the member before, and the setters write both, so a page that is never shown still has a value.
 * InitializePage fills the values from the work object, and OnLeaveNext writes the page's choices
 * into the wizard options and then calls Apply, whose result decides whether the page may be left.
 * A skipped page still goes through OnLeaveNext, with its choices left as initialized.
 */
#include "wizard/CSetupPages.h"

#include "engine/DestinationRules.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXSupportModules.h"
#include "wizard/CInstallWizard.h"
#include "wizard/IWizardWork.h"

namespace {

constexpr std::u16string_view kLogSource = u"CInstallWizard";

void Log(const VXString& line) { VXLog(kLogSource, line.View()); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CLicensePpg

CLicensePpg::CLicensePpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageLicense).title, WizardPageText(kPageLicense).subtitle) {}

// The read-only text box takes the remaining height of the page.
void CLicensePpg::CreateControls() {
    Place(new VXStatic(Translate(kLicenseLabel)));
    CPlacement fill;
    fill.fill = true;
    view_ = Place(new VXEditCtrl(VXEditCtrl::Kind::kReadOnlyText), fill);
}

void CLicensePpg::InitializePage() {
    licenseText_ = Work().LicenseText();
    // The text is kept in licenseText_ whether or not the box exists yet.
    if (view_) view_->SetText(licenseText_);
}

void CLicensePpg::OnPageCreated() {
    // The countdown runs at most once a run: only the first creation starts its timer.
    Wizard().Timers().StartTimer(*this, kTimerLookUp, kLookUpDelayMs);
}

void CLicensePpg::StopCountdown() {
    // Stopping both timers keeps the start and the caption from firing after the person has moved
    // on.
    Wizard().Timers().StopTimer(*this, kTimerAutoInstall);
    Wizard().Timers().StopTimer(*this, kTimerCountdown);
}

bool CLicensePpg::OnLeaveNext() {
    // Leaving by Next stops the countdown first, so the automatic start cannot run a second Next
    // from a later page.
    StopCountdown();
    return CWizardPropertyPage::OnLeaveNext();
}

void CLicensePpg::OnTimer(UINT_PTR id) {
    switch (id) {
        // A one-shot timer: it is stopped at once, then the destination is looked up and the
        // stored auto-install setting (0 when absent) decides how the wizard starts.
        case kTimerLookUp: {
            Wizard().Timers().StopTimer(*this, kTimerLookUp);
            Work().LookUpDestination();
            const int runAutoInstall = Work().ReadInstallerInt(kRunAutoInstall, 0);
            switch (ChooseAutoInstallStart(Options(), runAutoInstall)) {
                case CAutoInstallStart::kGoNext:
                    Wizard().Next(false);
                    break;
                case CAutoInstallStart::kSwitchOff:
                    // The stored setting is reset to 0, so a later run does not count down again.
                    Work().WriteInstallerInt(kRunAutoInstall, 0);
                    break;
                case CAutoInstallStart::kStartCountdown:
                    Log(u"Run Auto Install is set: the install starts by itself in 30 seconds");
                    // Two timers: the single auto-install timer starts the install, the periodic
                    // one refreshes the caption.
                    Wizard().Timers().StartTimer(*this, kTimerAutoInstall, kAutoInstallDelayMs);
                    Wizard().Timers().StartTimer(*this, kTimerCountdown, kCountdownPeriodMs);
                    break;
                case CAutoInstallStart::kWait:
                    break;
            }
            break;
        }
        case kTimerCountdown:
            // The caption shows the current value, then the counter goes down by one, stopping at
            // 0 so a late tick never shows a negative number.
            SetCaption(VXString::Formatted(Translate(kCountdownCaption).View(), Work().ProductName(1), countdown_));
            if (countdown_ > 0) --countdown_;
            Wizard().RefreshFrame();
            break;
        case kTimerAutoInstall:
            StopCountdown();
            Log(u"Auto Install: the install starts in express mode");
            // The install then runs in express mode, and the options remember that it started by
            // itself.
            Options().express = true;
            Options().autoInstallStarted = true;
            Wizard().Next(false);
            break;
        default:
            CWizardPropertyPage::OnTimer(id);
            break;
    }
}

// ---------------------------------------------------------------------------------------------------
// CSetupTypePpg

CSetupTypePpg::CSetupTypePpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageSetupType).title, WizardPageText(kPageSetupType).subtitle) {}

void CSetupTypePpg::CreateControls() {
    Place(new VXStatic(Translate(kSetupTypeLabel)));
    CPlacement choice;
    choice.indentUnits = 16;
    choice.gapBelowUnits = 2;
    choice.preferredWidth = true;
    CPlacement description;
    description.indentUnits = 38;
    description.gapBelowUnits = 12;
    // The radio index follows this list: 0 is express, 1 is custom, the numbers Choice and
    // SetChoice use.
    for (auto [label, text] : {std::pair{kExpressChoice, kExpressDescription}, {kCustomChoice, kCustomDescription}}) {
        radios_.Add(Place(new VXRadio(Translate(label)), choice));
        Place(new VXStatic(Translate(text)), description);
    }
    // Shows a choice set through SetChoice before the controls existed.
    radios_.Select(choice_);
    CPlacement box;
    box.preferredWidth = true;
    autoInstallBox_ = Place(new VXCheckbox(Translate(kAutoInstallCheck), autoInstall_), box);
}

int CSetupTypePpg::Choice() const { return radios_.GetCount() ? radios_.GetSelectedIndex() : choice_; }

void CSetupTypePpg::SetChoice(int choice) {
    choice_ = choice;
    if (radios_.GetCount()) radios_.Select(choice);
}

bool CSetupTypePpg::AutoInstallChecked() const { return autoInstallBox_ ? autoInstallBox_->IsChecked() : autoInstall_; }

void CSetupTypePpg::SetAutoInstallChecked(bool checked) {
    autoInstall_ = checked;
    if (autoInstallBox_) autoInstallBox_->SetChecked(checked);
}

void CSetupTypePpg::InitializePage() { SetAutoInstallChecked(Work().ReadInstallerInt(kRunAutoInstall, 0) != 0); }

bool CSetupTypePpg::OnLeaveNext() {
    // A skipped page still reports its leave, with shown false; the stored auto-install setting is
    // written only from a shown page and only when auto install is allowed, as 1 or 0.
    const bool shown = !ShouldSkip();
    LeaveSetupType(Options(), shown, Choice());
    if (shown && Options().autoInstallAllowed) Work().WriteInstallerInt(kRunAutoInstall, AutoInstallChecked() ? 1 : 0);
    return Apply();
}

// ---------------------------------------------------------------------------------------------------
// CSetupTypeCustomPpg

CSetupTypeCustomPpg::CSetupTypeCustomPpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageSetupTypeCustom).title,
                          WizardPageText(kPageSetupTypeCustom).subtitle) {}

void CSetupTypeCustomPpg::CreateControls() {
    Place(new VXStatic(Translate(kCustomTypeLabel)));
    CPlacement choice;
    choice.indentUnits = 16;
    choice.gapBelowUnits = 2;
    choice.preferredWidth = true;
    CPlacement description;
    description.indentUnits = 38;
    description.gapBelowUnits = 12;
    // Index 0 is the normal install, 1 the portable one.
    for (auto [label, text] : {std::pair{kNormalChoice, kNormalDescription}, {kPortableChoice, kPortableDescription}}) {
        radios_.Add(Place(new VXRadio(Translate(label)), choice));
        Place(new VXStatic(Translate(text)), description);
    }
    radios_.Select(choice_);
}

int CSetupTypeCustomPpg::Choice() const { return radios_.GetCount() ? radios_.GetSelectedIndex() : choice_; }

void CSetupTypeCustomPpg::SetChoice(int choice) {
    choice_ = choice;
    if (radios_.GetCount()) radios_.Select(choice);
}

bool CSetupTypeCustomPpg::ShouldSkip() {
    return SetupTypeCustomShouldSkip(Options(), Work().FeatureTest(kFeatureCustomSetupType));
}

bool CSetupTypeCustomPpg::OnLeaveNext() {
    // The choice is recorded as shown only when the page was not skipped.
    LeaveSetupTypeCustom(Options(), !ShouldSkip(), Choice());
    return Apply();
}

// ---------------------------------------------------------------------------------------------------
// CSelectPathPpg

CSelectPathPpg::CSelectPathPpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageSelectPath).title, WizardPageText(kPageSelectPath).subtitle) {}

void CSelectPathPpg::CreateControls() {
    VXStatic* label = Place(new VXStatic(Translate(kInstallToLabel)));
    CPlacement row;
    // The Change button sits in the same row as the field, to its right.
    row.beside = new VXButton(kChangeFolderCommand, Translate(kChangeButton));
    field_ = Place(new VXEditCtrl(VXEditCtrl::Kind::kField), row);
    // The field is named by its label for screen readers and test drivers.
    AttachLabel(field_, label);
}

VXString CSelectPathPpg::PathText() const { return field_ ? field_->GetText() : path_; }

void CSelectPathPpg::SetPathText(const VXString& text) {
    path_ = text;
    if (field_) field_->SetText(text);
}

bool CSelectPathPpg::OnCommand(int id, int code) {
    if (id != kChangeFolderCommand) return CWizardPropertyPage::OnCommand(id, code);
    const VXString chosen = Work().ChooseFolder(Wizard().GetHandle(), Translate(kChooseFolderTitle), PathText());
    // A cancelled dialog returns an empty folder and leaves the field as it was; a chosen one is
    // given one trailing backslash.
    if (!chosen.IsEmpty()) SetPathText(VXWithTrailingBackslash(chosen.View(), VXBackslashRun::kFold));
    return true;
}

void CSelectPathPpg::InitializePage() {
    // A folder given on the command line fills the field; an installed copy of this very version keeps
    // its own folder, and the given one is then only logged.
    const CStartingDestination start = StartingDestination(
        Options().choices.existingInstall, Options().destinationOption.View(), Work().DefaultDestination());
    // givenFolder_ is set only when a /Destination= folder was given and used, so Apply can tell
    // when that very folder is refused.
    if (start.givenIgnored) {
        VXLog(kLogSource,
              VXString::Formatted(u"/Destination=%s is not used: this version is installed in %s and is updated there",
                                  Options().destinationOption, start.folder)
                  .View(),
              kVXLogWarning);
    } else if (!Options().destinationOption.IsEmpty()) {
        givenFolder_ = start.folder;
    }
    // The options and the field both start from the folder that was decided.
    Options().choices.destination = start.folder;
    SetPathText(start.folder);
}

bool CSelectPathPpg::OnLeaveNext() {
    if (!ShouldSkip()) {
        VXString typed = PathText();
        // Spaces around the typed path are removed, and one trailing backslash is kept.
        typed.Trim();
        Options().choices.destination = VXWithTrailingBackslash(typed.View(), VXBackslashRun::kFold);
    }
    return Apply();
}

bool CSelectPathPpg::Apply() {
    // Kept before validation, because the check can rewrite the destination into its full form;
    // the comparison with the given folder uses the folder as it was before.
    const VXString judged = Options().choices.destination;
    const int check = Work().ValidateDestination();
    // The field shows the folder as it was judged (full, long names, one trailing backslash).
    SetPathText(Options().choices.destination);
    if (check == kDestinationAccepted) return true;
    // Refusing the command-line folder is logged as an error, since in a silent install it cannot
    // be corrected.
    if (!givenFolder_.IsEmpty() && judged == givenFolder_) {
        VXLog(kLogSource, (VXString(u"The folder given with /Destination= is refused: ") + givenFolder_).View(),
              kVXLogError);
    }
    const CDestinationMessage message = DestinationCheckMessage(static_cast<CDestinationCheck>(check));
    VXString text;
    // The message is made of translated pieces joined in order.
    for (std::u16string_view piece : message.pieces) text += Translate(piece);
    // The no-space text takes the product name of code 1 twice; every other refusal takes the name
    // of code 0 once.
    text = check == kDestinationNoSpace
               ? VXString::Formatted(text.View(), Work().ProductName(1), Work().ProductName(1))
               : VXString::Formatted(text.View(), Work().ProductName(0));
    // The failure text joins the translated caption, the message and the destination, for example
    // "caption: message (destination "C:\Folder\")".
    SetFailureText(VXString::Formatted(u"%s: %s (destination \"%s\")", Translate(message.caption), text,
                                       Options().choices.destination));
    return false;
}

// ---------------------------------------------------------------------------------------------------
// CShortcutsPpg

CShortcutsPpg::CShortcutsPpg(CInstallWizard& wizard)
    : CWizardPropertyPage(wizard, WizardPageText(kPageShortcuts).title, WizardPageText(kPageShortcuts).subtitle) {}

void CShortcutsPpg::CreateControls() {
    Place(new VXStatic(Translate(kShortcutsLabel)));
    CPlacement box;
    box.indentUnits = 16;
    box.preferredWidth = true;
    startMenuBox_ = Place(new VXCheckbox(Translate(kStartMenuCheck)), box);
    desktopBox_ = Place(new VXCheckbox(Translate(kDesktopCheck)), box);
    quickLaunchBox_ = Place(new VXCheckbox(Translate(kQuickLaunchCheck)), box);
}

CShortcutChoices CShortcutsPpg::Choices() const {
    // All three boxes are made together, so the first one stands for them all.
    if (!startMenuBox_) return choices_;
    CShortcutChoices choices;
    choices.startMenu = startMenuBox_->IsChecked();
    choices.desktop = desktopBox_->IsChecked();
    choices.quickLaunch = quickLaunchBox_->IsChecked();
    return choices;
}

void CShortcutsPpg::SetChoices(const CShortcutChoices& choices) {
    choices_ = choices;
    if (!startMenuBox_) return;
    startMenuBox_->SetChecked(choices.startMenu);
    desktopBox_->SetChecked(choices.desktop);
    quickLaunchBox_->SetChecked(choices.quickLaunch);
}

void CShortcutsPpg::InitializePage() {
    offersQuickLaunch_ = Work().OffersQuickLaunch();
    // Only systems older than Vista have a Quick Launch bar to offer.
    if (quickLaunchBox_) quickLaunchBox_->Show(offersQuickLaunch_);
    SetChoices(Work().ShortcutDefaults());
}

bool CShortcutsPpg::OnLeaveNext() {
    if (!ShouldSkip()) {
        // On a skipped page choices_ keeps the defaults from InitializePage, and the Start Menu
        // choice is not stored.
        choices_ = Choices();
        // Without its check box the Quick Launch choice is off.
        if (!offersQuickLaunch_) choices_.quickLaunch = false;
        Work().StoreStartMenuChoice(choices_.startMenu);
    }
    return Apply();
}

bool CShortcutsPpg::Apply() {
    // Shortcuts are created whenever the page is left, even when it was skipped, and leaving is
    // never refused.
    Work().CreateShortcuts(choices_);
    return true;
}
