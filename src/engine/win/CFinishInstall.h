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
// A copy kept from the native system-file pass of 64-bit Windows is put in place with file-system
// redirection off for that one replacement, so it reaches the 64-bit system folder.
// An entry the installer would not have written (a relative path, "..", a kept copy outside the
// product's "Setup\" folder, a deletion outside the product's folder) is refused and left as it is.
// Copies run first, then deletions, then registrations. When entries remain, the RunOnce value is
// written again so the next logon tries once more.
//
// Thread: the package installer's main thread.
#pragma once

#include <windows.h>

#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"
#include "foundation/win/VXSupportInterfaces.h"

struct CFinishInstallPlaces {
    // Where the RunOnce value is written again when entries remain; tests: a scratch key.
    HKEY user = HKEY_CURRENT_USER;
    // The package installer's folder (with a trailing backslash): the RunOnce command names the
    // package installer in it.
    VXString ownFolder;
    // Registration of components; null: the system registrar.
    IComponentRegistrar* registrar = nullptr;
};

struct CFinishInstallReport {
    int done = 0;       // entries carried out and removed
    int dropped = 0;    // entries removed without work (kept copy or target gone)
    int remaining = 0;  // entries left for the next run
    int refused = 0;    // entries left alone: they name files outside what the installer left there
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
