// InstallOptions: the one record of install choices for the whole process. Start-up fills it from
// the command line and Install.xml; the wizard pages read and change it. What the install engine is
// asked to do is its |choices| record, which the pages and the silent install hand to the engine; the
// rest is the installer's own (how the pages behave, where support files are looked up).
//
// Flags only ever move from their initial value to the other one, except |express| and
// |choices.portable|, which the setup-type pages set and clear while the user moves back and forth.
//
// Platform-free. Thread: the user-interface thread (start-up, wizard and install all run there).
#pragma once

#include <string_view>

#include "engine/EngineChoices.h"
#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"
#include "wizard/core/WizardOptions.h"

// The wizard's part (silent, express, the countdown's flags, /NoAssociations, /Destination= and the
// engine's choices) is CWizardOptions; the installer adds its own.
struct CInstallOptions : CWizardOptions {
    bool noDriver = false;            // /NoDriver: the WDM driver is not installed
    VXStringArray SupportFolders;     // folders searched for support files, in search order
    VXString setupMediaFolder;        // media installed with the product (Install.xml "BundledMedia")
    // /Log=<file>: where the log is written instead of the user's temporary folder; empty when not given.
    VXString logFile;
};

// The process's record, created at static initialisation.
extern CInstallOptions InstallOptions;

// Reads the installer's options from |text| (the joined argument list) into |options|. The text is
// taken apart into its arguments again and these into blank-separated words; every "/" in a word
// starts a piece, which is compared
// at its beginning, without regard to case, with the option words "DistributorID", "Silent",
// "Upgrade", "NoAssociations", "NoDependencies", "NoUpgrade", "NoDriver", "NoRun", "Destination" and
// "Log" in that order; the first word that matches whole sets its option. Text before the first "/"
// and pieces that match no word are ignored. Because the match is by prefix, trailing text is
// tolerated ("/SilentMode" sets |silent|) and options need no blanks between them ("/Silent/NoRun").
//
// "DistributorID", "Destination" and "Log" take a value that may hold blanks and "/": the rest of the
// piece's word and every following word up to the next one that begins with "/", joined with single
// blanks ("/Log=C:/Logs/x.log /Silent" gives C:/Logs/x.log). The distributor's value is trimmed
// of white space; the folder and file values also lose one leading "=" and every double quote (a quote
// is never part of a path). Returns true.
bool ParseInstallerOptions(std::u16string_view text, CInstallOptions& options);
// The same into the process's InstallOptions.
bool ParseInstallerOptions(std::u16string_view text);

// Whether |text| asks for a silent install, by the same rules, without touching InstallOptions.
// Start-up asks this before the options are parsed, so that even its earliest messages (the support
// modules failing to load) never wait for a person in a silent install.
bool HasSilentOption(std::u16string_view text);

// The record as "name: value" lines for the log, one per field, in field order (the installer's
// fields, then the engine's choices). Lists give their element count and then one indented line per
// element.
VXStringArray DescribeInstallOptions(const CInstallOptions& options);
