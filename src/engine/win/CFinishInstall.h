// The package installer's side of completion: carrying out the completion list "Installer\Finalize"
// at the next logon ("PackageInstaller.exe /FinishInstall"), and registering or unregistering the
// components of a file or folder ("/RegDLL", "/UnRegDLL").
//
// The completion list is worked off so that no file is ever lost and a second run is harmless:
//   - "Install File (n)" = kept copy | target: the kept copy is copied beside the target and put in
//     place in one step; only after the target was replaced is the kept copy deleted and the entry
//     removed. A target still in use keeps its entry and its kept copy for the next run. An entry whose
//     kept copy is gone is logged and removed (there is nothing left to install, and retrying it at
//     every logon would never end).
//   - "Delete File (n)" = path | _DELETEFILE: deleted now, or at the next Windows start when it is still
//     in use; a path that is already gone just loses its entry.
//   - "Register File (n)" = target | _REGISTERFILE: registered once no copy to the same target is still
//     waiting; the entry is removed after one attempt (a failure is logged), and also when the target
//     is missing.
// Only entries the installer itself wrote are carried out: each must stand with the same name and
// exactly the same text in the machine's copy of the list (CMachineCompletionList), which only
// administrators can write, and must be of the form the installer writes (full paths without "..", a
// kept copy in the product's "Setup\" folder under its target's file name, a deletion inside the
// product's folder). Any other entry of the three kinds is refused: logged, removed from the user's
// list, never carried out, and counted in |refused|. A deletion or replacement whose path passes
// through a link (junction, symbolic link, mount point) in any of its folders is refused too
// (deletions through VXDeleteFileBelowRoot, rooted at the product's folder). An entry that is done is
// removed from both lists.
// An entry of the native view ("|_NATIVEVIEW") names the native system folder of 64-bit Windows: a
// 32-bit package installer switches file-system redirection off around each single operation on its
// target, and registers its 64-bit component through the 64-bit registrar.
// Copies run first, then deletions, then registrations. When entries remain, the RunOnce value is
// written again so the next logon tries once more.
//
// Thread: the package installer's main thread.
#pragma once

#include <windows.h>

#include <functional>

#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXSupportInterfaces.h"

struct CFinishInstallPlaces {
    // The RunOnce value is written again below HKEY_CURRENT_USER when entries remain; the machine's
    // copy of the completion list lives below HKEY_LOCAL_MACHINE; tests: scratch keys.
    VXRegistryRoots registry;
    // The product's key name (name code 3) that names the machine's copy; empty: the product
    // information's.
    VXString productKeyName;
    // The package installer's folder (with a trailing backslash): the RunOnce command names the
    // package installer in it.
    VXString ownFolder;
    // Registration of components; null: the system registrar.
    IComponentRegistrar* registrar = nullptr;
    // Switches file-system redirection of the calling thread off (|off| true) or on again, around each
    // single operation on a target of the native view; true when it switched. Unset: the system's, used
    // only by a 32-bit process on 64-bit Windows. Tests record the switching.
    std::function<bool(bool off)> switchRedirection;
};

struct CFinishInstallReport {
    int done = 0;       // entries carried out and removed
    int dropped = 0;    // entries removed without work (kept copy or target gone)
    int remaining = 0;  // entries left for the next run
    int refused = 0;    // entries refused and removed from the user's list: not the installer's own
};

// Works off the completion list in |list| (the settings group "Installer\Finalize").
CFinishInstallReport FinishInstall(IVXSettingsKey& list, const CFinishInstallPlaces& places);

// Registers (or unregisters) the component |path|, or every registerable file directly inside the
// folder |path|. A relative path is taken relative to |ownFolder|; the name "Shell Extensions" with
// no such folder means the product's shell extension ("VXShellExt.dll", and on 64-bit Windows
// "x64\VXShellExt.dll"). Components of this process's kind are registered in-process; others, and
// every unregistration, go through the system registrar. True when every component succeeded and
// at least one was found.
bool RegisterComponentsAt(const VXString& path, bool unregister, const VXString& ownFolder,
                          IComponentRegistrar* registrar = nullptr);
