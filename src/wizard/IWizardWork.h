// IWizardWork: everything the wizard's pages have done outside the wizard itself: the product's names
// and feature tests, the product's "Installer" settings group, message boxes, the licence text, the
// destination lookup and validation, the install run, the shortcuts and completion. CInstallWork does
// it for the running installer through the engine and the shell; tests record the requests and answer
// as the case needs, so the wizard's navigation is tested with its real pages.
//
// Thread: the wizard's user-interface thread. Failures are results; nothing throws.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string_view>

#include "engine/InstallQuestions.h"
#include "foundation/VXString.h"
#include "shell/ShortcutRules.h"
#include "wizard/core/WizardOutcome.h"

class ICopyAndInstallPage;

class IWizardWork {
public:
    // The product information: name by code (0 short, 1 display; empty when unknown) and feature
    // tests (false when unknown).
    virtual VXString ProductName(int code) = 0;
    virtual bool FeatureTest(int number) = 0;
    // The text in the user's language.
    virtual VXString Translate(std::u16string_view text) = 0;

    // An integer of the product's "Installer" settings group (|defaultValue| when absent) and writing
    // one (false when the group cannot be written).
    virtual int ReadInstallerInt(std::u16string_view name, int defaultValue) = 0;
    virtual bool WriteInstallerInt(std::u16string_view name, int value) = 0;

    // A message box owned by |owner| with translated |caption| and |text| and the buttons |labels|
    // (untranslated); answers the chosen label, |defaultLabel| when nobody can answer (silent), empty
    // when nothing could be shown.
    virtual VXString ShowMessage(HWND owner, const VXString& caption, const VXString& text,
                                 std::initializer_list<std::u16string_view> labels, std::u16string_view defaultLabel) = 0;
    // Who answers the engine's questions: message boxes, or the log in a silent install.
    virtual IInstallQuestions& Questions() = 0;

    // The welcome page: "license.txt" of the setup folder (empty when missing) and the destination
    // lookup (Uninstall search, the other versions' folders) into the choices.
    virtual VXString LicenseText() = 0;
    virtual void LookUpDestination() = 0;

    // The destination page: the default folder, and the validation of the choices' destination (the
    // folder is created; a refusal is reported through Questions and the check returned, 0 when
    // accepted).
    virtual VXString DefaultDestination() = 0;
    virtual int ValidateDestination() = 0;
    // The folder dialog owned by |owner|, starting at |initial|; the chosen folder, empty when cancelled.
    virtual VXString ChooseFolder(HWND owner, const VXString& title, const VXString& initial) = 0;

    // The progress page: starts the install sequence with |page| showing it and |timerWindow| owning
    // its timers; OnInstallTimer forwards that window's timers (false: not the sequence's). False when
    // the install cannot start.
    virtual bool StartInstall(ICopyAndInstallPage& page, HWND timerWindow) = 0;
    virtual bool OnInstallTimer(UINT_PTR id) = 0;
    // The wizard is being cancelled while the install runs: a running step (a download) stops as soon
    // as it can.
    virtual void CancelInstall() = 0;

    // The shortcuts page: its starting choices, whether Quick Launch is offered on this Windows, the
    // remembered Start-menu choice, and making the chosen shortcuts.
    virtual CShortcutChoices ShortcutDefaults() = 0;
    virtual bool OffersQuickLaunch() = 0;
    virtual bool StoreStartMenuChoice(bool startMenu) = 0;
    virtual void CreateShortcuts(const CShortcutChoices& choices) = 0;

    // The finish page: PrepareCompletion when it is made (then whether a restart is needed and the
    // finish action it chose, 0 none, 1 restart, 2 run), CommitCompletion with the action the page
    // ends with (false: the person declined the restart and the page stays). How the finished install
    // ended (restart started, restart needed, or installed).
    virtual void PrepareCompletion() = 0;
    virtual bool RestartNeeded() = 0;
    virtual int FinishAction() = 0;
    virtual bool CommitCompletion(int finishAction) = 0;
    virtual CWizardOutcome FinishedOutcome() = 0;

protected:
    ~IWizardWork() = default;
};
