// Entry point of Setup.exe, the Sonarel install wizard.
#include <windows.h>

#include "foundation/win/VXApp.h"
#include "foundation/win/WinText.h"
#include "installer/CInstallApp.h"
#include "installer/ProcessHardening.h"
#include "installer/core/InstallerCommandLine.h"
#include "installer/core/InstallerExitCodes.h"

// The process's application object, created at static initialisation (with InstallOptions).
CInstallApp theInstallApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, PWSTR commandLine, int showCommand) {
    // First of all, before anything loads a DLL by name.
    RestrictDllSearchPath();
    VXApp* app = VXApp::Current();
    if (!app) return kExitInstallFailed;
    app->Arguments() = TokenizeInstallerCommandLine(commandLine ? std::u16string_view(AsU16(commandLine)) : std::u16string_view());
    return app->Run(instance, previousInstance, showCommand);
}
