// The installer's own command-line rules: how the text after the program name becomes the argument
// list, and how that list is joined again into the text the option parser reads.
//
// These are the installer's rules, not the C run-time's: a backslash before a quote is kept, and a
// quote after an odd number of backslashes is a literal quote. Options are read from the joined text
// (InstallOptions.h), so an argument with a blank or an apostrophe comes back in quotes there.
//
// Platform-free. Thread: any (pure functions).
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// Splits |text| (the command line without the program name) into arguments:
//  - a blank or tab outside quotes ends the current argument when it is not empty (runs of blanks
//    give no empty arguments);
//  - a double quote toggles quoting and is dropped, unless an odd number of backslashes stands
//    right before it: then it is kept as a literal quote (the backslashes stay as they are);
//  - a closing quote ends the current argument even when it is empty, so "" gives an empty argument;
//  - every other character is kept; an unfinished argument at the end is added when not empty.
VXStringArray TokenizeInstallerCommandLine(std::u16string_view text);

// Joins |arguments| with single blanks. In each argument every double quote becomes \" and then an
// argument that is empty or holds a blank, a tab or an apostrophe is enclosed in double quotes.
VXString JoinInstallerArguments(const VXStringArray& arguments);
