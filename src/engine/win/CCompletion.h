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
// then reads its desktop.ini) and restarts Windows once a person confirmed it, or leaves the
// completion note "Finish.txt" in the setup folder, which asks the outer setup to start the installed
// program for a person who is there (IInstallQuestions answers both; unattended, neither happens).
//
// Thread: the installer's thread. Failures to write the settings group, the RunOnce value or the note
// are logged and change nothing else: the install itself is done.
#pragma once

#include <windows.h>

#include <functional>

#include "engine/CompletionRules.h"
#include "engine/EngineChoices.h"
#include "engine/EngineResult.h"
#include "engine/InstallQuestions.h"
#include "engine/win/CProductData.h"
#include "foundation/VXString.h"
#include "foundation/win/VXRegistry.h"

struct CCompletionPlaces {
    // The RunOnce key lives below HKEY_CURRENT_USER, the machine's copy of the completion list below
    // HKEY_LOCAL_MACHINE; tests: scratch keys.
    VXRegistryRoots registry;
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
    // Who confirms the restart and whether the product is started afterwards; null: message boxes
    // without an owner. Must outlive the completion.
    IInstallQuestions* questions = nullptr;
};

class CCompletion {
public:
    // |options|, |result| and |productData| must outlive the completion; |result| is what the install did
    // and left for completion.
    CCompletion(const CEngineChoices& options, CEngineResult& result, CProductData& productData,
                CCompletionPlaces places);

    // Writes the completion list (the user's and the machine's copy; the machine's copy is emptied when
    // nothing is pending) and RunOnce value when operations are pending, decides the restart
    // and the finish action, empties the result's pending file operations, writes the install counters and runs the
    // "/Register" programs (not for the media-server product).
    void PrepareCompletion();
    // Marks the destination read-only; then finish action 1 asks to confirm the restart and restarts
    // when confirmed (false when the person declined: the wizard stays on its finish page; nobody to
    // ask: no restart), action 2 writes "Finish.txt" when the main program is installed and the
    // product is to be started. True otherwise.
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

    const CEngineChoices& options_;
    CEngineResult& result_;
    CProductData& productData_;
    CCompletionPlaces places_;
    bool restartNeeded_ = false;
    int finishAction_ = kFinishNothing;
    bool restartStarted_ = false;
};
