// The install folder of an install without pages: the lookup that the welcome page runs (the Uninstall
// search, the other versions' folders) and the default and validation of the destination page, so the
// unattended install reaches the same folder by the same rules as the wizard.
//
// Thread: the installer's thread. The validation reports a refused folder through the install's
// questions (IInstallQuestions: a message box, or the log in an unattended install).
#pragma once

#include <windows.h>

#include "engine/DestinationRules.h"
#include "engine/win/CUninstallEntry.h"
#include "engine/EngineChoices.h"
#include "engine/InstallQuestions.h"

class VXLocationService;

// The welcome page's lookup: for a non-portable install the Uninstall search (uninstallKeyName,
// existingInstall, existingInstallPaths); for a portable one the key name is emptied.
void LookUpDestination(CEngineChoices& choices, CUninstallEntry& uninstallEntry);

// The destination page's default (ChooseDefaultDestination) from the location service's install path,
// the "Installer" group's "Install Directory", "/*/Product/InstallToPath", Program Files and the
// display name; in its real form (VXResolveFolderPath) when it has one, else as chosen (the
// validation then refuses it).
VXString DefaultDestination(const CEngineChoices& choices, VXLocationService& location);

// The places a destination is judged against on this machine: the Windows folder (both, on a terminal
// server) and the system folders; the shell folders of the user and of all users (profile, Documents,
// Desktop, Downloads, Music, Pictures, Videos, application data, Start menu, Program Files of both
// kinds, the public and all-users folders, the folder of all profiles, ...); the other versions'
// folders of choices.existingInstallPaths; and the longest path below the destination of the files
// the install puts there (the setup's "Playvane\" tree). Every folder in its real form.
CDestinationPlaces DestinationPlaces(const CEngineChoices& choices, VXLocationService& location);

// The destination page's validation of choices.destination. The destination is first brought into its
// real form (VXResolveFolderPath: full, long, one trailing backslash), and choices.destination holds
// that form from here on whenever it has one, so everything later (records, commands, completion)
// uses the folder that was checked. Then, in order: the text checks of JudgeDestination against
// DestinationPlaces, no link among the existing folders of the path (VXFirstLinkInFolderPath), the
// folder created with its parents, 20 MiB free on its drive. The first failing check is logged (with
// the folder that refused it), reported to |questions| and returned; kDestinationAccepted when the
// folder exists and may be used.
CDestinationCheck ValidateDestination(CEngineChoices& choices, VXLocationService& location,
                                      IInstallQuestions& questions);
