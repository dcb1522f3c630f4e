// CWizardOptions: the install choices the wizard's pages read and change. The installer's record of
// choices (InstallOptions) is one of these with the installer's own fields added, so the pages work on
// the process's one record without knowing the installer; tests hand the wizard a record of their own.
//
// Flags only ever move from their initial value to the other one, except |express| and
// |choices.portable|, which the setup-type pages set and clear while the user moves back and forth.
//
// Platform-free. Thread: the user-interface thread. A plain value.
#pragma once

#include "engine/EngineChoices.h"
#include "foundation/VXString.h"

struct CWizardOptions {
    bool silent = false;              // /Silent: pages pass by themselves, nothing waits for a person
    bool express = false;             // default choices: custom, destination and shortcut pages pass
    bool autoInstallStarted = false;  // the auto-install countdown ran out
    bool noAssociations = false;      // /NoAssociations: no default media types pre-selected
    bool autoInstallAllowed = true;   // the auto-install countdown may be offered
    // /Destination=<folder>: the folder the destination page starts from, as given (it is judged by the
    // page's checks like a typed folder); empty when not given. An installed copy of this very version
    // keeps its own folder (StartingDestination).
    VXString destinationOption;
    // The engine's part: /Upgrade, /NoDependencies, /NoUpgrade, /NoRun, /DistributorID, Install.xml's
    // downgrade rule and library folder, the destination and the lookup's answers.
    CEngineChoices choices;
};
