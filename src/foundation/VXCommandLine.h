// Command lines by the Windows rules.
//
// A Windows program receives one command-line text and splits it into arguments itself (the C
// run-time's parser, CommandLineToArgvW). For a started program to receive exactly the arguments its
// caller meant, every argument is quoted by the rules those parsers undo:
//   - an argument without blanks, tabs, line breaks or quotes, and not empty, is written as it is;
//   - otherwise it is enclosed in quotes, each quote inside is written as \" and backslashes are
//     doubled where they precede a quote (inside the text or the closing quote), and only there.
// A path or name read from a file or the registry therefore can never add arguments of its own.
//
// Thread: any (pure functions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// |argument| quoted as one argument. With |alwaysQuote| the quotes are written even when the
// argument needs none (for programs that expect a quoted path).
std::u16string VXQuoteArgument(std::u16string_view argument, bool alwaysQuote = false);

// The arguments quoted one by one and joined with single blanks.
std::u16string VXJoinArguments(const std::vector<std::u16string>& arguments);

// The program part of a command line: the path in quotes. The program name is split by simpler rules
// (everything up to the next quote), so a path that contains a quote cannot be written; the result
// is then empty.
std::u16string VXQuoteProgramPath(std::u16string_view path);

// Splits the arguments part of a command line (everything after the program) by the run-time
// parser's rules: blanks and tabs separate; quotes group; 2n backslashes before a quote give n
// backslashes and the quote toggles grouping; 2n+1 give n backslashes and a literal quote; a doubled
// quote inside a group gives a literal quote. The inverse of VXJoinArguments.
std::vector<std::u16string> VXSplitArguments(std::u16string_view text);

// True when |argument| can be passed to a batch file (.bat, .cmd) without the command interpreter
// reading part of it as its own syntax: no quotes, no %, !, ^, &, |, <, >, parentheses and no line
// breaks. The interpreter re-reads a batch file's command line by rules that no quoting makes safe.
bool VXIsSafeBatchArgument(std::u16string_view argument);
