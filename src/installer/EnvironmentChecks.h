// The checks that run before the wizard opens: whether this installer may and can install here.
//
// Thread: the user-interface thread (the checks may ask the user).
#pragma once

// Runs the environment checks. True lets start-up go on; false ends the installer with |exitCode|
// (InstallerExitCode) after the check has told the user why.
//
// The individual checks (administrator rights, a running copy of the product, its service, the
// browser component, the processor and the Windows version) are not part of this build yet: until
// they are, every installer start passes, and the log says so.
bool CheckEnvironment(int* exitCode);

// True while Ctrl, Shift and F are all held down: support staff start the installer this way to skip
// the environment checks on a machine where one of them is known to answer wrongly.
bool EnvironmentCheckSkipRequested();
