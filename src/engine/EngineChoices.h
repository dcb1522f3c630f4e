// CEngineChoices: what the install engine is asked to do. The installer fills it from the command
// line, Install.xml and the wizard's pages (or, unattended, the choices of the pages that pass by
// themselves); the engine reads it and, in the destination lookup, answers into it (the Uninstall key
// name, whether this very version is installed, the folders of other versions). What the engine did
// is CEngineResult's.
//
// Flags only ever move from their initial value to the other one, except |portable|, which the
// setup-type pages set and clear while the user moves back and forth.
//
// Platform-free. Thread: the user-interface thread (the wizard and the install run there). A plain
// value: the caller owns it and hands it to the engine's objects by reference, for their lifetime.
#pragma once

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

struct CEngineChoices {
    bool upgrade = false;             // run as an upgrade: the pending release-channel install is kept
    bool portable = false;            // self-contained copy in the destination
    bool existingInstall = false;     // an Uninstall entry of this very version exists
    bool allowDowngrade = true;       // cleared: never install over the same or a newer version
    bool noDependencies = false;      // the dependency stage installs nothing
    bool noUpgrade = false;           // the previous major version's settings are not carried over
    bool noRun = false;               // the finish does not offer to start the product
    VXString destination;             // install folder, with a trailing backslash
    VXString uninstallKeyName;        // the product's Uninstall entry (empty for a portable install)
    VXString libraryFolder;           // setup folder + "Library\": the default library and settings
    VXString DistributorId;           // written to the installations record
    VXStringArray existingInstallPaths;  // install folders of other versions found in the Uninstall records

    // Copies, so a caller never holds a reference into the record while a page changes it.
    VXString GetDestination() const { return destination; }
    VXString GetUninstallKeyName() const { return uninstallKeyName; }
    VXString GetDistributorId() const { return DistributorId; }
};
