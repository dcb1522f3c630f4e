// The install folder of an install without pages: the lookup that the welcome page runs (the Uninstall
// search, the other versions' folders) and the default and validation of the destination page, so the
// silent install reaches the same folder by the same rules as the wizard.
//
// Thread: the installer's thread. The validation shows its messages through the support modules'
// message service (in silent mode they are logged and answered with their default button).
#pragma once

#include <windows.h>

#include "engine/DestinationRules.h"
#include "engine/win/CInstallRecords.h"
#include "installer/core/InstallOptions.h"

class VXLocationService;

// The welcome page's lookup: for a non-portable install the Uninstall search (uninstallKeyName,
// existingInstall, existingInstallPaths); for a portable one the key name is emptied.
void LookUpDestination(CInstallOptions& options, CInstallRecords& records);

// The destination page's default (ChooseDefaultDestination) from the location service's install path,
// the "Installer" group's "Install Directory", "/*/Product/InstallToPath", Program Files and the
// display name.
VXString DefaultDestination(const CInstallOptions& options, VXLocationService& location);

// The destination page's validation of options.destination, in order: the text checks, the folder
// created with its parents, 20 MiB free on its drive. The first failing check shows its message and
// is returned; kDestinationAccepted when the folder exists and may be used.
CDestinationCheck ValidateDestination(const CInstallOptions& options, VXLocationService& location, HWND owner);
