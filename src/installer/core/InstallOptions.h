// InstallOptions: the one record of install choices for the whole process. Start-up fills it from
// the command line and Install.xml; the wizard pages and the install engine read and change it.
//
// Flags only ever move from their initial value to the other one, except |express| and |portable|,
// which the setup-type pages set and clear while the user moves back and forth.
//
// Platform-free. Thread: the user-interface thread (start-up, wizard and install all run there).
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

struct CInstallOptions {
    bool silent = false;              // /Silent: pages pass by themselves, nothing waits for a person
    bool upgrade = false;             // /Upgrade: welcome and setup-type pages pass, express choices
    bool express = false;             // default choices: custom, destination and shortcut pages pass
    bool portable = false;            // self-contained copy in the destination
    bool autoInstallStarted = false;  // the auto-install countdown ran out
    bool existingInstall = false;     // an Uninstall entry of this very version exists
    bool allowDowngrade = true;       // Install.xml; cleared: never install over the same or a newer version
    bool noAssociations = false;      // /NoAssociations: no default media types pre-selected
    bool autoInstallAllowed = true;   // the auto-install countdown may be offered
    bool noDependencies = false;      // /NoDependencies
    bool noUpgrade = false;           // /NoUpgrade: previous major version's settings are not carried over
    bool noRun = false;               // /NoRun: the finish page does not offer to start the product
    bool noDriver = false;            // /NoDriver: the WDM driver is not installed
    bool restartNeeded = false;       // a file had to be scheduled for replacement at the next start
    VXString destination;             // install folder, with a trailing backslash
    VXString uninstallKeyName;        // the product's Uninstall entry (empty for a portable install)
    VXStringArray SupportFolders;     // folders searched for support files, in search order
    VXString libraryFolder;           // setup folder + "Library\"
    VXString setupMediaFolder;        // media installed with the product (Install.xml "BundledMedia")
    VXString DistributorId;           // /DistributorID, written to the installations record
    VXStringArray PendingFileOperations;  // "source|target", "path|_DELETEFILE" finished at completion
    VXStringArray existingInstallPaths;   // install folders of other versions found in the Uninstall records
    VXStringArray PendingRegistrations;   // "path|_REGISTERFILE" finished at completion
    bool shellExtensionCurrent = true;    // cleared when the shell extension waits for the next start

    // Copies, so a caller never holds a reference into the record while a page changes it.
    VXString GetDestination() const { return destination; }
    VXString GetUninstallKeyName() const { return uninstallKeyName; }
    VXString GetDistributorId() const { return DistributorId; }
};

// The process's record, created at static initialisation.
extern CInstallOptions InstallOptions;

// Reads the installer's options from |text| (the joined argument list) into |options|:
// the text is split at every "/" (empty pieces kept) and the piece before the first "/" is dropped;
// each remaining piece is compared at its beginning, without regard to case, with the option words
// "DistributorID", "Silent", "Upgrade", "NoAssociations", "NoDependencies", "NoUpgrade", "NoDriver"
// and "NoRun" in that order, and the first word that matches whole sets its option. Because the
// match is by prefix, trailing text is tolerated ("/SilentMode" sets |silent|) and options need no
// blanks between them ("/Silent/NoRun"). "DistributorID" takes the rest of its piece, with white space
// removed at both ends, as DistributorId. Pieces that match no word are ignored. Returns true.
bool ParseInstallerOptions(std::u16string_view text, CInstallOptions& options);
// The same into the process's InstallOptions.
bool ParseInstallerOptions(std::u16string_view text);

// Whether |text| asks for a silent install, by the same rules, without touching InstallOptions.
// Start-up asks this before the options are parsed, so that even its earliest messages (the support
// modules failing to load) never wait for a person in a silent install.
bool HasSilentOption(std::u16string_view text);

// The record as "name: value" lines for the log, one per field, in field order. Lists give their
// element count and then one indented line per element.
VXStringArray DescribeInstallOptions(const CInstallOptions& options);
