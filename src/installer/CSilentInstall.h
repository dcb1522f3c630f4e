// The install without pages: what "Setup.exe /Silent" does after start-up until the wizard's pages
// take this place. It makes the choices the passing pages would make (express, not portable, the
// destination from the lookup and the destination page's default and validation), runs the install
// sequence on a hidden window of this thread with a progress sink that writes every status line to
// the log, and finishes with completion. No step of the sequence is repeated here: the sequence, the
// steps and completion are the engine's, exactly as the progress and finish pages will run them.
//
// Thread: the installer's main thread (the sequence's timers need its message loop).
#pragma once

#include <windows.h>

#include "foundation/VXString.h"
#include "installer/core/InstallOptions.h"

struct CSilentInstallResult {
    int exitCode = 0;            // InstallerExitCode
    VXString failedStep;         // the step that stopped the install; empty otherwise
    int filesToRegister = 0;     // components registered after the program files
    bool restartNeeded = false;  // files wait for the next Windows start
};

// Runs the whole install with |options| (silent already set by the command line). |setupFolder| is
// the running installer's folder with a trailing backslash.
CSilentInstallResult RunSilentInstall(CInstallOptions& options, const VXString& setupFolder);
