// How a run of the install wizard ended. The installer turns it into the process's exit code.
//
// Platform-free.
#pragma once

enum class CWizardOutcome {
    kOpen,                    // the wizard has not closed (or never opened)
    kFinished,                // installed
    kFinishedRestartNeeded,   // installed; Windows must restart to finish it
    kFinishedRestartStarted,  // installed; the restart of Windows has been started
    kCancelled,               // the person cancelled
    kFailed,                  // the install failed (a step stopped it, or a silent install could not pass a page)
};
