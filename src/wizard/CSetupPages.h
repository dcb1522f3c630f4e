// The pages that collect the install choices before anything is installed, and the shortcuts page
// that follows the install:
//
//   CLicensePpg          welcome: the licence text; never passed; Next reads "Accept". Its first timer
//                        runs the destination lookup and, for a silent or upgrade install, goes on at
//                        once; it also runs the auto-install countdown ("Run Auto Install").
//   CSetupTypePpg        Express or Custom, and the auto-install check box.
//   CSetupTypeCustomPpg  a normal or a portable install (only with feature test 173).
//   CSelectPathPpg       the destination folder and its validation (the engine's checks, on the
//                        folder's normalised form; the folder is created).
//   CShortcutsPpg        the Start-menu, desktop and Quick Launch shortcuts (the shell's rules).
//
// The choices go into the wizard's options record and the product's "Installer" settings group.
// Thread: the wizard's user-interface thread.
#pragma once

#include "shell/ShortcutRules.h"
#include "toolkit/VXButtons.h"
#include "toolkit/VXEditCtrl.h"
#include "toolkit/VXStatics.h"
#include "wizard/CWizardPropertyPage.h"
#include "wizard/core/WizardPageRules.h"

// Texts of the pages, before translation.
inline constexpr std::u16string_view kLicenseLabel = u"Please read the following license agreement carefully.";
inline constexpr std::u16string_view kSetupTypeLabel = u"Please select a setup type.";
inline constexpr std::u16string_view kExpressChoice = u"Express";
inline constexpr std::u16string_view kExpressDescription = u"Most common set of program features will be installed.";
inline constexpr std::u16string_view kCustomChoice = u"Custom";
inline constexpr std::u16string_view kCustomDescription =
    u"Choose program installation location and file associations. Recommended for advanced users.";
inline constexpr std::u16string_view kAutoInstallCheck = u"Next time use Auto Install after 30 second timeout.";
inline constexpr std::u16string_view kCustomTypeLabel = u"Please select custom setup type.";
inline constexpr std::u16string_view kNormalChoice = u"Normal install to a computer";
inline constexpr std::u16string_view kNormalDescription =
    u"This will let you install the program to any location on your computer.  You can choose the drive and path.";
inline constexpr std::u16string_view kPortableChoice = u"Portable install";
inline constexpr std::u16string_view kPortableDescription =
    u"This lets you put a complete copy of the program on a removable drive, so you can take it to another "
    u"compatible computer and run it.  This will also ask for a drive and path.";
inline constexpr std::u16string_view kInstallToLabel = u"Install to:";
inline constexpr std::u16string_view kChangeButton = u"Change...";
inline constexpr std::u16string_view kChooseFolderTitle = u"Choose the destination folder";
// The command of the destination page's Change button.
inline constexpr int kChangeFolderCommand = 1001;
inline constexpr std::u16string_view kShortcutsLabel =
    u"Install Wizard is now ready to install shortcuts. Please select from the following options";
inline constexpr std::u16string_view kStartMenuCheck = u"Create Start Menu shortcuts";
inline constexpr std::u16string_view kDesktopCheck = u"Create a desktop shortcut";
inline constexpr std::u16string_view kQuickLaunchCheck = u"Create a Quick Launch shortcut";
// The "Installer" group's value that switches the countdown on for the next install.
inline constexpr std::u16string_view kRunAutoInstall = u"Run Auto Install";

class CLicensePpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CLicensePpg, CWizardPropertyPage)
    explicit CLicensePpg(CInstallWizard& wizard);
    // Stops the countdown first.
    bool OnLeaveNext() override;
    VXString GetNextText() const override { return Translate(u"Accept"); }
    bool ShouldSkip() override { return false; }
    // Reads "license.txt" (empty when missing).
    void InitializePage() override;
    // Timer 1: the lookup and the start of the countdown; 3: the caption counts down; 2: the install
    // starts in express mode.
    void OnTimer(UINT_PTR id) override;
    void CreateControls() override;

    VXString LicenseText() const { return licenseText_; }
    // The seconds the caption shows at the next tick of timer 3.
    int Countdown() const { return countdown_; }

protected:
    // Starts timer 1 (10 ms).
    void OnPageCreated() override;

private:
    void StopCountdown();
    VXEditCtrl* view_ = nullptr;
    VXString licenseText_;
    int countdown_ = kAutoInstallSeconds;
};

class CSetupTypePpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CSetupTypePpg, CWizardPropertyPage)
    explicit CSetupTypePpg(CInstallWizard& wizard);
    bool OnLeaveNext() override;
    bool ShouldSkip() override { return SetupTypeShouldSkip(Options()); }
    // The auto-install check box is ticked when "Run Auto Install" is set.
    void InitializePage() override;

    void CreateControls() override;

    // The choice: 0 Express, 1 Custom, -1 none (counts as Custom).
    int Choice() const;
    void SetChoice(int choice);
    bool AutoInstallChecked() const;
    void SetAutoInstallChecked(bool checked);

private:
    int choice_ = 0;
    bool autoInstall_ = false;
    VXRadioArray radios_;
    VXCheckbox* autoInstallBox_ = nullptr;
};

class CSetupTypeCustomPpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CSetupTypeCustomPpg, CWizardPropertyPage)
    explicit CSetupTypeCustomPpg(CInstallWizard& wizard);
    bool OnLeaveNext() override;
    bool ShouldSkip() override;

    void CreateControls() override;

    // The choice: 0 normal install, 1 portable install.
    int Choice() const;
    void SetChoice(int choice);

private:
    int choice_ = 0;
    VXRadioArray radios_;
};

class CSelectPathPpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CSelectPathPpg, CWizardPropertyPage)
    explicit CSelectPathPpg(CInstallWizard& wizard);
    // A shown page takes the field's text (with one trailing backslash) as the destination; then Apply.
    bool OnLeaveNext() override;
    bool ShouldSkip() override { return SelectPathShouldSkip(Options()); }
    // The folder given with /Destination= (unless this very version is installed: it keeps its own),
    // else the default destination (empty for a portable install); also into the field.
    void InitializePage() override;
    // The validation: the first failing check shows its message and keeps the page; the accepted
    // folder exists afterwards and the destination holds its normalised form.
    bool Apply() override;

    void CreateControls() override;
    // The Change button: the folder dialog.
    bool OnCommand(int id, int code) override;

    VXString PathText() const;
    void SetPathText(const VXString& text);

private:
    VXString path_;
    VXEditCtrl* field_ = nullptr;
    VXString givenFolder_;  // the /Destination= folder the page started from; empty when none
};

class CShortcutsPpg : public CWizardPropertyPage {
public:
    VX_DECLARE_WND_CLASS(CShortcutsPpg, CWizardPropertyPage)
    explicit CShortcutsPpg(CInstallWizard& wizard);
    // A shown page takes its check boxes' choices and remembers the Start-menu choice; then Apply.
    bool OnLeaveNext() override;
    bool CanCancel() const override { return false; }
    bool ShouldSkip() override { return ShortcutsShouldSkip(Options()); }
    // The starting choices (the shell's defaults) and whether Quick Launch is offered.
    void InitializePage() override;
    // Makes the chosen shortcuts (nothing for a portable install).
    bool Apply() override;

    void CreateControls() override;

    CShortcutChoices Choices() const;
    void SetChoices(const CShortcutChoices& choices);
    bool OffersQuickLaunch() const { return offersQuickLaunch_; }

private:
    CShortcutChoices choices_;
    bool offersQuickLaunch_ = true;
    VXCheckbox* startMenuBox_ = nullptr;
    VXCheckbox* desktopBox_ = nullptr;
    VXCheckbox* quickLaunchBox_ = nullptr;
};
