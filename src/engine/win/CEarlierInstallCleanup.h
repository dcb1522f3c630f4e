// CEarlierInstallCleanup: what earlier installs of the product left in the destination, and the
// media-server product's own stop. It decides once, before the install writes anything, whether the
// destination holds an earlier install and what that install's record says it placed; it removes the
// leftovers in the order of the clean-up table (CleanUpTable: the files and folders earlier releases
// installed, the obsolete settings, the data folders of feature 84, the kept copies of an earlier run)
// and then the product's own obsolete-file list; and it stops the media server of an earlier install
// before the file installer replaces its program.
//
// Files are deleted through the file installer (CFileInstaller::DeleteObsoleteFile): never through a
// link, never outside the destination, and left for completion when in use.
//
// Thread: the wizard's thread. Blocks on file I/O and on the media server's stop.
#pragma once

#include <windows.h>

#include "engine/EngineChoices.h"
#include "engine/PlacedFiles.h"
#include "engine/win/CFileInstaller.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"

// What the destination held before this install wrote anything (CEarlierInstallCleanup::InspectDestination).
struct CEarlierInstall {
    bool inspected = false;
    // An earlier install of the product is there: an Uninstall entry or installations record of the
    // product line names the folder, a placed-files record describes it, or it holds "Portable.dat".
    bool present = false;
    // Its placed-files record was read: |placed| is what installs of the product put there.
    bool recorded = false;
    CPlacedFiles placed;
};

class CEarlierInstallCleanup {
public:
    // |options| (only read here) and |installer| must outlive the clean-up. While it lives it is the
    // installer's before-replacing hook (CFileInstaller::SetBeforeReplacing): the media server of an
    // earlier install is asked to stop before its program is replaced.
    CEarlierInstallCleanup(CEngineChoices& options, CFileInstaller& installer, CInstallRoots roots = {});
    ~CEarlierInstallCleanup();
    CEarlierInstallCleanup(const CEarlierInstallCleanup&) = delete;
    CEarlierInstallCleanup& operator=(const CEarlierInstallCleanup&) = delete;

    // Decides, before the install writes anything, whether the destination holds an earlier install
    // of the product and reads its placed-files record (CInstallationsRecord::ReadPlacedFiles). Every later
    // step asks EarlierInstall(), never the disk or the registry again: by then this install's own
    // marker and records may be there. Inspecting again (a new destination) replaces the answer.
    void InspectDestination();
    // The answer of InspectDestination (which runs now when it has not run yet).
    const CEarlierInstall& EarlierInstall();

    // Removes what earlier installs left in the destination, in the order of CleanUpTable(), then the
    // product's "/*/Product/ObsoleteFiles"; the obsolete settings are edited and the completion list is
    // emptied in every case. Over no earlier install nothing is deleted. Over an earlier install with a
    // placed-files record only entries of that record are deleted (of a folder, the recorded files in
    // it, then the recorded folders that are empty). Over one without a record the files of the table
    // and of the product's list are deleted, and a folder of the table only when it holds no file
    // other than those (so a user's file in it keeps the whole folder).
    void CleanDestination();

    // The media-server product (main program named "...Tolvar..."): its installed program is asked to
    // stop ("/Stop", bounded wait) and the destination's "Server\" folder is cleaned like a folder of
    // the clean-up (only over an earlier install, see CleanDestination). Nothing for other products.
    void StopMediaServerProduct();

private:
    bool DestinationHoldsEarlierInstall() const;
    // The clean-up of one file or folder (relative to the destination), as CleanDestination describes.
    void CleanFile(const VXString& relative);
    void CleanFolder(const VXString& relative);
    // Asks the running media server |target| to stop ("stop"), waiting at most the roots' time-out.
    void StopMediaServer(const VXString& target);

    CEngineChoices& options_;
    CFileInstaller& installer_;
    CInstallRoots roots_;
    CEarlierInstall earlier_;
};
