// Exit codes of Setup.exe. Deployment tools (software distribution systems, scripted installs, the
// product's own updater) read the process exit code to learn how an install ended, so every ending
// has its own code, with the values Windows Installer uses for the same endings.
//
// Platform-free.
#pragma once

#include "engine/StepOutcome.h"
#include "wizard/core/WizardOutcome.h"

enum InstallerExitCode : int {
    kExitSuccess = 0,               // installed (or nothing to do)
    kExitUserCancelled = 1602,      // the user cancelled or declined to go on
    kExitInstallFailed = 1603,      // the install failed, or the support modules could not be loaded
    kExitAnotherInstaller = 1618,   // another installer of the product is running
    kExitLogFileFailed = 1622,      // the log file given with /Log= cannot be opened
    kExitRestartStarted = 1641,     // installed; the installer has started the restart of Windows
    kExitRestartRequired = 3010,    // installed; Windows must restart to finish it
};

// The exit code of an install whose sequence ended with |outcome|: success for done or nothing to do,
// kExitInstallFailed for a failure.
constexpr int ExitCodeFor(CStepResult result) {
    return result == CStepResult::kFailed ? kExitInstallFailed : kExitSuccess;
}
inline int ExitCodeFor(const CStepOutcome& outcome) { return ExitCodeFor(outcome.result); }

// The exit code of a wizard run that ended with |outcome|. A wizard that never closed counts as failed.
constexpr int ExitCodeForWizard(CWizardOutcome outcome) {
    switch (outcome) {
        case CWizardOutcome::kFinished: return kExitSuccess;
        case CWizardOutcome::kFinishedRestartNeeded: return kExitRestartRequired;
        case CWizardOutcome::kFinishedRestartStarted: return kExitRestartStarted;
        case CWizardOutcome::kCancelled: return kExitUserCancelled;
        case CWizardOutcome::kOpen:
        case CWizardOutcome::kFailed: return kExitInstallFailed;
    }
    return kExitInstallFailed;
}
