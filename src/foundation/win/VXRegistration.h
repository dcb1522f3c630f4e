// Registering COM components and probing the rights to do so.
//
//   RegisterWithSystemRegistrar   Windows' "RegSvr32.exe", silent, waited for
//   RegisterWithPackageInstaller  the product's package installer with "/RegDLL" or "/UnRegDLL"
//   RegisterInProcess             the component's own DllRegisterServer, called in a registration host
//   RegisterInCurrentProcess      the same, called in this process under a fault guard
//   IsRegisterable                the name test that decides whether a copied file gets registered
//   HasMachineRegistryRights      whether machine-wide registry keys can be created, written, deleted
//
// Thread: the registrations run programs or load components and block the calling thread; in-process
// registration changes the process's current directory while it runs, so it belongs on the one thread
// that installs. The rights check may run on any thread.
#pragma once

#include <windows.h>

#include "foundation/VXString.h"

// The program and parameter text for the system registrar. |windowsFolder| ends with a backslash.
// |component64| with |wow64| (a 32-bit installer on 64-bit Windows) selects the 64-bit registrar
// through the "Sysnative" alias, which reaches the real system folder without switching file-system
// redirection off for the whole thread. The path is always quoted: "/s [/u ]\"<path>\"".
// |ok| is false (and the result empty) for a path that cannot be quoted (it contains a quote).
struct VXRegistrarCommand {
    VXString program;
    VXString parameters;
    bool ok = false;
};
VXRegistrarCommand VXBuildRegistrarCommand(const VXString& windowsFolder, const VXString& componentPath,
                                           bool unregister, bool component64, bool wow64);

// Runs the registrar hidden and silent, waits while pumping messages, without time limit or error
// message. True when the registrar ran and reported success (exit code 0); callers that do not mind
// (unregistering a file that may never have been registered) ignore the result.
bool RegisterWithSystemRegistrar(const VXString& componentPath, bool unregister, bool component64);

// Runs "PackageInstaller.exe" from |installFolder| with "/RegDLL" (or "/UnRegDLL") and |path| as
// separate arguments (the path quoted when it holds blanks), waiting for it. |path| may also be a
// folder name the package installer understands ("Shell Extensions").
bool RegisterWithPackageInstaller(const VXString& installFolder, const VXString& path, bool unregister);

// Loads the component |path| and calls its DllRegisterServer with the current directory set to the
// component's folder; the module is unloaded and the directory restored afterwards in every case.
// True when the export exists and returned a non-negative result. This happens in a registration host:
// this same program started again for the one component (by a hidden switch handled before the
// program's entry point), because no guard inside a process can survive every component: one with a
// C++ run time of its own aborts the process when an exception leaves it, and a component may end or
// corrupt its process in other ways. The caller waits for the host. Whatever ends the host (a fault,
// an exception, an abort, the component ending the process) counts as failure and is logged; the
// calling process, its current directory and its loaded modules are left as they were.
bool RegisterInProcess(const VXString& path);

// The same steps in the calling process itself, under a fault guard: a fault the component does not
// handle itself (access violation and the like, or an exception of another C++ run time) is caught,
// logged and counts as failure, and the thread's exception handling is restored as it was before the
// call. A C++ exception that a 32-bit MinGW-built component lets escape ends the process inside the
// component's own run time; only a process that may end that way (the registration host) calls this.
// Thread: the one installing thread (it changes the process's current directory while it runs).
bool RegisterInCurrentProcess(const VXString& path);

// True when |fileName| contains ".dll", ".ocx" or ".ax", compared with exact case ("X.DLL" is not,
// "x.dll.bak" is).
bool IsRegisterable(const VXString& fileName);

// True when keys below |root| (the machine-wide HKEY_LOCAL_MACHINE unless a test points it elsewhere)
// can be created, written, read back and deleted: "Software\\Quorvel\\Rights Check" gets a value
// "Rights Check (<tick count>)" holding "Rights OK". Everything the check created is deleted again.
bool HasMachineRegistryRights(HKEY root = HKEY_LOCAL_MACHINE);
