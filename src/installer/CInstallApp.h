// CInstallApp: Setup.exe's application object. Its start-up reads the command line, the setup folder
// and the product information, refuses a second installer, runs the environment checks and then the
// install wizard; its exit code tells deployment tools how the install ended (InstallerExitCode).
//
// Thread: the process's main thread.
#pragma once

#include <windows.h>

#include <memory>

#include "foundation/VXString.h"
#include "foundation/win/VXApp.h"
#include "installer/InstanceMutex.h"

class CInstallApp final : public VXGraphicalApp {
public:
    CInstallApp();
    // Releases the instance mutex: it is held until the process ends, so a second installer started
    // at any time during this one is refused.
    ~CInstallApp() override;

    // The start-up sequence, in this order: OLE; the user's locale for the string library; the instance
    // mutex; clean-up of write-redirection leftovers; the location service (start-up flag, the setup's
    // "Playvane\" folder as the module folder); the support modules and the product information; the
    // install path; Install.xml; the options; appearance and language; the refusal of a second
    // installer; the environment checks (skipped while Ctrl+Shift+F are held); the launcher rename;
    // the wizard. Sets the exit code and returns false, so that Run goes straight to ExitInstance.
    bool InitInstance() override;
    // The toolkit's window classes go before the support modules whose window procedure they name.
    void ExitInstance() override;

    // The window message remote-control plug-ins use ("RC Command Code"), registered at static
    // initialisation; 0 if registering failed.
    static UINT RcCommandCodeMessage();

    // The setup folder: the running program's folder, with a trailing backslash.
    const VXString& SetupFolder() const { return setupFolder_; }

private:
    // Moves the log to |file| (/Log=): a relative name is resolved against the current folder. False,
    // after a line in the log's usual place and (unless |silent|) a message, when it cannot be opened.
    bool MoveLog(const VXString& file, bool silent);
    bool RefuseSecondInstaller();
    void ApplyAppearanceAndLanguage();
    void RenameLauncher();
    void RunWizard();

    std::unique_ptr<InstanceMutex> instanceMutex_;
    VXString setupFolder_;
};

// Texts of the second-installer refusal.
#define VX_SECOND_INSTALLER_CAPTION u"Vexton Installer"
#define VX_SECOND_INSTALLER_TEXT                                                      \
    u"Another instance of the Vexton installer is already running on this system.\r\n\r\n" \
    u"Please finish any other Vexton installations and try again."
