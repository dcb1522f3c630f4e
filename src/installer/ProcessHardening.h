// Protection the installer applies to its own process at the entry point, before anything loads a DLL.
//
// An installer is started from download folders, where a stranger's DLL may lie beside it under the
// name of a system DLL ("DLL planting"). Restricting the search path makes every DLL loaded by name
// come from System32 only; the support modules are loaded by full path and take their own
// dependencies from their own folder.
//
// Thread: the main thread, before other threads exist.
#pragma once

enum DllSearchRestriction : int {
    kDllSearchUnchanged = 0,          // nothing could be restricted
    kDllSearchNoCurrentFolder = 1,    // the current folder is out of the search path (older Windows)
    kDllSearchSystem32Only = 2,       // only System32 is searched for DLLs loaded by name
};

// Removes the current folder from the DLL search path and, where Windows offers it
// (SetDefaultDllDirectories, looked up at run time because older systems lack it), limits the default
// search to System32. Returns what was achieved.
DllSearchRestriction RestrictDllSearchPath();
