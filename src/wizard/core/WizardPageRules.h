// The rules of the wizard's pages that need no window: the page list with its texts, when each page
// passes by itself, what the setup-type pages choose, the auto-install countdown and the cancellation
// guard's texts. The pages (CInstallWizard and the *Ppg classes) follow these rules; tests check them
// directly.
//
// Platform-free. Thread: any (pure functions, except that the setup-type rule under /Upgrade sets
// |express|, as passing that page does).
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "wizard/core/WizardOptions.h"

// The pages in list order. The association page is in the list only when its feature test passes;
// then every later page's index is one higher than without it.
enum CWizardPageKind : int {
    kPageLicense = 0,
    kPageSetupType,
    kPageSetupTypeCustom,
    kPageSelectPath,
    kPageCopyAndInstall,
    kPageFileAssociation,
    kPageShortcuts,
    kPageFinish,
    kPageKindCount,
};

// The feature tests of the product information that switch pages.
inline constexpr int kFeatureCustomSetupType = 173;  // the custom-type page (normal or portable)
inline constexpr int kFeatureFileAssociations = 176;  // the association page

// Title and subtitle of a page before translation. The finish page's subtitle is followed by the
// product's display name.
struct CWizardPageText {
    std::u16string_view title;
    std::u16string_view subtitle;
};
CWizardPageText WizardPageText(CWizardPageKind kind);

// The page kinds of the list, in order, with or without the association page.
int WizardPageCount(bool withAssociations);
CWizardPageKind WizardPageAt(int index, bool withAssociations);

// The index from which Cancel no longer cancels ("Cancel Unavailable"): the progress page's.
inline constexpr int kFirstPageWithoutCancel = 4;

// ---- Skip rules: true when the page passes by itself.
// The setup-type page: after the countdown ran out; under /Upgrade (which also sets |express|); else
// exactly when silent.
bool SetupTypeShouldSkip(CWizardOptions& options);
// The custom-type page: shown only when its feature test passes and neither silent nor express.
bool SetupTypeCustomShouldSkip(const CWizardOptions& options, bool customFeature);
// The destination page: silent; a reinstall of this version that is not portable keeps its folder;
// else exactly when express.
bool SelectPathShouldSkip(const CWizardOptions& options);
// The association page: silent, or express over this very version; else exactly when portable.
bool FileAssociationShouldSkip(const CWizardOptions& options);
// The shortcuts page: silent, express or portable.
bool ShortcutsShouldSkip(const CWizardOptions& options);
// The finish page: silent, or express with finish action 2 (start the product).
bool FinishShouldSkip(const CWizardOptions& options, int finishAction);

// ---- The setup-type pages' choices when they are left forward.
// The setup-type page: |portable| is cleared; a shown page sets |express| from its choice (0 Express,
// 1 Custom, -1 none, which counts as Custom); a passed page sets |express|.
void LeaveSetupType(CWizardOptions& options, bool shown, int choice);
// The custom-type page: a shown page sets |portable| exactly when the second choice (1) is chosen.
void LeaveSetupTypeCustom(CWizardOptions& options, bool shown, int choice);

// ---- The auto-install countdown.
inline constexpr int kAutoInstallSeconds = 30;
inline constexpr unsigned kTimerLookUp = 1;      // 10 ms after the welcome page was made, once
inline constexpr unsigned kTimerAutoInstall = 2;  // 30 s: the install starts in express mode
inline constexpr unsigned kTimerCountdown = 3;    // every second: the caption counts down
inline constexpr unsigned kLookUpDelayMs = 10;
inline constexpr unsigned kAutoInstallDelayMs = 30000;
inline constexpr unsigned kCountdownPeriodMs = 1000;
// What the first timer of the welcome page does after the destination lookup.
enum class CAutoInstallStart {
    kGoNext,         // silent or upgrade: the welcome page moves on at once
    kSwitchOff,      // the countdown is not allowed: "Run Auto Install" is written as 0
    kStartCountdown, // "Run Auto Install" is set: timers 2 and 3 start
    kWait,           // nothing: the person reads the licence
};
CAutoInstallStart ChooseAutoInstallStart(const CWizardOptions& options, int runAutoInstall);
// The caption's format during the countdown (translated before formatting): display name and seconds.
inline constexpr std::u16string_view kCountdownCaption = u"%s - Install Wizard (Auto Install in %d seconds)";

// ---- Texts of the cancellation guard (each translated on its own before formatting; %s is the
// display name).
inline constexpr std::u16string_view kConfirmCancelCaption = u"Confirm Cancellation";
inline constexpr std::u16string_view kConfirmCancelText = u"Are you sure you want to cancel %s installation?";
inline constexpr std::u16string_view kCancelUnavailableCaption = u"Cancel Unavailable";
inline constexpr std::u16string_view kCancelUnavailableText = u"%s installation can no longer be canceled.\r\n\r\n";
inline constexpr std::u16string_view kCancelUnavailableHint =
    u"Once installation has completed, you can uninstall using Control Panel > Add or Remove Programs.";
