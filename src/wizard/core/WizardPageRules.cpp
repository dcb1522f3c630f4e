/*
 * Implements the page rules that need no window: a text table indexed by page kind, a mapping from
 * list position to page kind that drops the association page when its feature is off, one skip
 * test per page, the setup-type pages' leave handlers, and the choice made by the welcome page's
 * first timer. All of them share one CWizardOptions. Only SetupTypeShouldSkip and the two Leave
 * functions write to it. The |express| and |portable| values they set are read by the later pages'
 * skip tests, so those tests give the intended answer only after the setup-type pages have been
 * left.
 */
#include "wizard/core/WizardPageRules.h"

namespace {

// Indexed directly by CWizardPageKind, so the entries must stay in enum order; kPageSetupType and
// kPageSetupTypeCustom deliberately share one heading.
constexpr CWizardPageText kTexts[kPageKindCount] = {
    {u"Welcome", u"Welcome to the Install Wizard."},
    {u"Setup Type", u"Choose the setup type that best suits your needs."},
    {u"Setup Type", u"Choose the setup type that best suits your needs."},
    {u"Destination Folder", u"Click Next to install to this folder, or click Change to install to a different folder."},
    {u"Installing Dependencies", u"Please wait while Install Wizard installs dependencies."},
    {u"File Associations", u"Please select the file associations."},
    {u"Create Shortcuts", u"Please select which shortcuts you would like to create."},
    {u"Install Complete", u"Thank you for installing "},
};

}  // namespace

CWizardPageText WizardPageText(CWizardPageKind kind) {
    // An out-of-range kind, including kPageKindCount itself, yields two empty views rather than
    // reading past the table.
    if (kind < 0 || kind >= kPageKindCount) return {};
    return kTexts[kind];
}

// With the association page the list has 8 pages; without it there are 7, because exactly one kind
// is dropped.
int WizardPageCount(bool withAssociations) { return withAssociations ? kPageKindCount : kPageKindCount - 1; }

CWizardPageKind WizardPageAt(int index, bool withAssociations) {
    if (index < 0 || index >= WizardPageCount(withAssociations)) return kPageKindCount;
    // Without associations every index from kPageFileAssociation on shifts up by one: index 5
    // gives kPageShortcuts (6) and index 6 gives kPageFinish (7).
    if (!withAssociations && index >= kPageFileAssociation) return static_cast<CWizardPageKind>(index + 1);
    return static_cast<CWizardPageKind>(index);
}

bool SetupTypeShouldSkip(CWizardOptions& options) {
    // This is tested before /Upgrade, so an upgrade whose countdown already ran out passes here
    // without this function setting |express|.
    if (options.autoInstallStarted) return true;
    if (options.choices.upgrade) {
        options.express = true;
        return true;
    }
    return options.silent;
}

bool SetupTypeCustomShouldSkip(const CWizardOptions& options, bool customFeature) {
    // Shown only if all three hold: the feature is on, the run is not silent and it is not
    // express.
    return !(customFeature && !options.silent && !options.express);
}

bool SelectPathShouldSkip(const CWizardOptions& options) {
    if (options.silent) return true;
    if (options.choices.existingInstall && !options.choices.portable) return true;
    return options.express;
}

bool FileAssociationShouldSkip(const CWizardOptions& options) {
    if (options.silent) return true;
    if (options.express && options.choices.existingInstall) return true;
    return options.choices.portable;
}

bool ShortcutsShouldSkip(const CWizardOptions& options) {
    return options.silent || options.express || options.choices.portable;
}

bool FinishShouldSkip(const CWizardOptions& options, int finishAction) {
    return options.silent || (options.express && finishAction == 2);
}

void LeaveSetupType(CWizardOptions& options, bool shown, int choice) {
    options.choices.portable = false;
    // A passed page always means express; a shown page with choice -1 gives express false, the
    // same result as Custom (1).
    options.express = shown ? choice == 0 : true;
}

void LeaveSetupTypeCustom(CWizardOptions& options, bool shown, int choice) {
    if (shown) options.choices.portable = choice == 1;
}

CAutoInstallStart ChooseAutoInstallStart(const CWizardOptions& options, int runAutoInstall) {
    // The order matters: silent or upgrade moves on even when the countdown is not allowed, and
    // kSwitchOff wins over a set "Run Auto Install".
    if (options.silent || options.choices.upgrade) return CAutoInstallStart::kGoNext;
    if (!options.autoInstallAllowed) return CAutoInstallStart::kSwitchOff;
    if (runAutoInstall != 0) return CAutoInstallStart::kStartCountdown;
    return CAutoInstallStart::kWait;
}
