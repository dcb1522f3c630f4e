// Starting other programs and waiting for them.
//
// RunProgram is the one way the installer starts another program: dependency installers, the
// product's package installer, the component registrar, the product itself at the end. Its waiting,
// cancelling and error behaviour is therefore shared by all of them:
//   - every step is written to the log as a timed block named "RunProgram";
//   - a start failure is logged and, when asked for, shown to the user in a message;
//   - a wait ends when the program ends by itself (success), when the cancel event is signalled or the
//     time limit has passed (the program is terminated; failure), or on a wait error (terminated;
//     failure).
//
// Arguments. Each element of |arguments| reaches the started program as exactly one argument: it is
// quoted by the Windows command-line rules (foundation/VXCommandLine.h), so blanks, quotes, trailing
// backslashes and non-ASCII characters arrive as they were, and a path read from a file or the
// registry can never add arguments of its own. |parameters| is raw command-line text that follows the
// arguments as it is, for targets with a command syntax of their own; callers build it only from
// fixed text and VXQuoteArgument'ed values. Batch files (.bat, .cmd) are refused arguments that the
// command interpreter would read as its own syntax.
//
// Thread: any. RunProgram blocks its calling thread while it waits; with |pumpMessages| it keeps the
// calling thread's windows responsive and may then be called on a window thread. The cancel event
// lets another thread end a wait.
#pragma once

#include <windows.h>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

struct VXRunRequest {
    // Program or document to start; empty: nothing is started and the result is false.
    VXString target;
    // Arguments, each passed as exactly one argument (quoted as needed).
    VXStringArray arguments;
    // Raw command-line text after the arguments, passed unchanged.
    VXString parameters;
    // Shown normally; when false the program's window is hidden and the system shows no error
    // interface of its own.
    bool showWindow = true;
    // Wait until the program ends.
    bool wait = false;
    // Dispatch the calling thread's window messages while waiting (checks every 10 ms instead of 500).
    bool pumpMessages = false;
    // Receives the program's exit code when it ended by itself; set to -1 first.
    int* exitCode = nullptr;
    // Windows priority class of the new process; 0 and NORMAL_PRIORITY_CLASS leave it unchanged.
    int priorityClass = 0;
    // Tell the user in a message when the program cannot be started.
    bool showErrorMessage = false;
    // Milliseconds: 1 or more ends the wait after that long and terminates the program; 0 or less
    // waits without limit.
    int timeout = 0;
    // When signalled, the wait ends and the program is terminated. Not owned.
    HANDLE cancelEvent = nullptr;
    // Shell verb ("open", "runas"); empty for the default.
    VXString verb;
    // When given, the program's standard output is collected and appended here (decoded from UTF-8,
    // line breaks as "\n"). The program is then started directly (no shell, no window, no verb) and
    // always waited for; the result is true only when it ended by itself with exit code 0 and all of
    // its output was kept.
    VXString* capturedOutput = nullptr;
};

// Starts |request.target|. True when it was started and, when waiting, ended by itself (with captured
// output: also with exit code 0).
bool RunProgram(const VXRunRequest& request);

// The one-argument form: |parameters| is the raw parameter text (see VXRunRequest::parameters).
bool RunProgram(const VXString& target, const VXString& parameters, bool showWindow, bool wait,
                bool pumpMessages = false, int* exitCode = nullptr, int priorityClass = 0,
                bool showErrorMessage = false, int timeout = 0, HANDLE cancelEvent = nullptr,
                const VXString& verb = VXString(), VXString* capturedOutput = nullptr);

// The command line a directly started program receives: the quoted target, then the quoted arguments,
// then the raw parameters. Empty when the target cannot be written (it contains a quote).
VXString VXBuildCommandLine(const VXRunRequest& request);
// The parameter text after the target: the quoted arguments, then the raw parameters.
VXString VXBuildParameterText(const VXRunRequest& request);

// The message RunProgram shows (before translation of the format) for a shell start error |error|
// (2 file not found, 3 path not found, 11 invalid file, any other code).
VXString VXStartFailureMessage(const VXString& target, int error);

// Replaces the message pump RunProgram uses while waiting (the window toolkit installs its own).
// |pump| dispatches every queued message of the calling thread without waiting; on WM_QUIT it posts the
// quit message again and returns false. Null restores the plain PeekMessageW loop.
using VXMessagePumpFn = bool (*)();
VXMessagePumpFn VXSetMessagePump(VXMessagePumpFn pump);
// Dispatches the queued messages of the calling thread through the installed pump. False when the
// thread is quitting (WM_QUIT was met and posted again); a caller that waits should stop pumping.
bool VXPumpMessages();

// The product's package installer, "PackageInstaller.exe" in |installFolder| (the product's install
// path), started shown, waiting, without pumping messages, at normal priority, without time limit or
// error message. |parameters| is its raw parameter text; the list form quotes each argument.
bool RunPackageInstaller(const VXString& installFolder, const VXString& parameters);
bool RunPackageInstaller(const VXString& installFolder, const VXStringArray& arguments);

// The executable file name (without folder) of the process that owns |window|; empty when the window
// or its process cannot be found.
VXString VXWindowProgramName(HWND window);
