// CCompletion: finishes an install once every file is in place.
//
// PrepareCompletion (when the finish page is reached) hands what could not be done during the install
// to the product's package installer for the next logon: the completion list in the settings group
// "Installer\Finalize" ("Delete File (n)", "Install File (n)", "Register File (n)"), the same list in
// the machine's copy (CMachineCompletionList), without which the package installer refuses an entry,
// and the RunOnce value "Install Wizard Completion" that starts "PackageInstaller.exe /FinishInstall".
// It decides
// whether Windows must restart, writes the install counters and lets the installed main program and
// service register themselves ("/Register").
//
// CommitCompletion (when the finish page is left) marks the destination folder read-only (Explorer
// then reads its desktop.ini) and, outside silent mode, restarts Windows after confirmation or leaves
// the completion note "Finish.txt" in the setup folder, which asks the outer setup to start the
// installed program.
//
// Thread: the installer's thread. Failures to write the settings group, the RunOnce value or the note
// are logged and otherwise silent: the install itself is done.
#pragma once

#include <windows.h>

#include <functional>

#include "engine/CompletionRules.h"
#include "engine/win/CInstallRecords.h"
#include "foundation/VXString.h"
#include "installer/core/InstallOptions.h"

struct CCompletionPlaces {
    // HKEY_CURRENT_USER, where the RunOnce key lives; tests: a scratch key.
    HKEY user = HKEY_CURRENT_USER;
    // HKEY_LOCAL_MACHINE, where the machine's copy of the completion list lives; tests: a scratch key.
    HKEY machine = HKEY_LOCAL_MACHINE;
    // The folder of the running installer (with a trailing backslash), where "Finish.txt" goes.
    VXString setupFolder;
    // Starts |program| hidden with |argument| and waits up to |timeoutMs|; unset: RunProgram.
    std::function<void(const VXString& program, const VXString& argument, int timeoutMs)> runAndWait;
    // Asks Windows to restart; unset: CSystemShutdown. Tests record the request: the real one ends
    // every process of the session.
    std::function<bool()> restartWindows;
    // Sets a folder's attributes; unset: SetFileAttributesW. (Wine keeps no read-only flag on folders,
    // so tests record the request.)
    std::function<bool(const VXString& folder, DWORD attributes)> setFolderAttributes;
    // Owner window of the confirmation.
    HWND owner = nullptr;
};

class CCompletion {
public:
    CCompletion(CInstallOptions& options, CInstallRecords& records, CCompletionPlaces places);

    // Writes the completion list (the user's and the machine's copy; the machine's copy is emptied when
    // nothing is pending) and RunOnce value when operations are pending, decides the restart
    // and the finish action, empties PendingFileOperations, writes the install counters and runs the
    // "/Register" programs (not for the media-server product).
    void PrepareCompletion();
    // Marks the destination read-only; then, unless silent: finish action 1 asks "Confirm Restart" and
    // restarts on "Restart" (false when the user chose Cancel: the wizard stays on its finish page),
    // action 2 writes "Finish.txt" when the main program is installed. True otherwise.
    bool CommitCompletion();

    // Restart test over the current pending state (IsRestartRequired).
    bool RestartRequired() const;

    bool RestartNeeded() const { return restartNeeded_; }
    int FinishAction() const { return finishAction_; }
    // The finish page sets the action the user ticked before CommitCompletion.
    void SetFinishAction(int action) { finishAction_ = action; }
    // Whether CommitCompletion asked Windows to restart and Windows accepted.
    bool RestartStarted() const { return restartStarted_; }

private:
    void WriteCompletionList();
    void WriteRunOnce();

    CInstallOptions& options_;
    CInstallRecords& records_;
    CCompletionPlaces places_;
    bool restartNeeded_ = false;
    int finishAction_ = kFinishNothing;
    bool restartStarted_ = false;
};
