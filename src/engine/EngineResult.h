// CEngineResult: what an install did and what it leaves for completion. The file installer and the
// clean-up of earlier installs write it while the install runs; completion reads it, turns the pending
// operations into the completion list's text (CompletionListValues) and decides the restart from it.
//
// Platform-free. Thread: the user-interface thread. A plain value: the caller owns it and hands it
// to the engine's objects by reference, for their lifetime.
#pragma once

#include <string_view>
#include <vector>

#include "engine/CompletionRules.h"

// How many files the install put in place, by what happened to each (CFileInstaller::InstallFile).
struct CInstalledFileCounts {
    int written = 0;         // copied into place now
    int upToDate = 0;        // the installed component was as new
    int scheduled = 0;       // in use: replaced at the next Windows start
    int kept = 0;            // in use and not schedulable: kept in "Setup\" for completion
    int supportModules = 0;  // left to the support-module copy
    int skipped64Bit = 0;    // 64-bit files on 32-bit Windows
};

struct CEngineResult {
    // Work left for completion, in the order it arose: kept copies to put over their targets
    // (kPendingCopy), kept packages without a target (kPendingKeptOnly) and files to delete
    // (kPendingDelete).
    std::vector<CPendingEntry> fileOperations;
    // Components to register once completion has replaced them (kPendingRegister).
    std::vector<CPendingEntry> registrations;
    bool restartNeeded = false;          // a file waits for replacement at the next Windows start
    bool shellExtensionCurrent = true;   // cleared when the shell extension waits for the next start
    CInstalledFileCounts files;
};

// The pending operations the engine records. |nativeView|: the target lies in the native system
// folder of 64-bit Windows (see kPendingNativeViewMarker). An empty |target| keeps a package for the
// plug-in step (kPendingKeptOnly).
CPendingEntry PendingCopy(std::u16string_view kept, std::u16string_view target, bool nativeView = false);
CPendingEntry PendingDeletion(std::u16string_view path);
CPendingEntry PendingRegistration(std::u16string_view target, bool nativeView = false);
