// CInstallationsRecord: the product line's record of its installations, and the placed-files record
// kept with it.
//
//   the installations record   HKLM "Software\Quorvel\Hubrell\Installations\<key name>"
//   saved installer choices    "Distributor ID" and "Install Directory" of the settings group "Installer"
//   the placed-files record    below the installation's key; for a portable install a file in the
//                              destination
//
// The installations record is written through the support modules' registry service, the placed-files
// record through the registry wrapper. Registry roots come from CInstallRoots, so tests run against
// scratch keys.
//
// Thread: the wizard's thread.
#pragma once

#include <string_view>

#include "engine/EngineChoices.h"
#include "engine/PlacedFiles.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"

// The placed-files record (see README): per machine, the subkey below the installation's key of the
// installations record (where only administrators can write); for a portable install, a file in the
// destination. The installations record's path is shared with the location service (VXLocationRules.h).
inline constexpr std::u16string_view kPlacedFilesKeyName = u"Installed Files";
inline constexpr std::u16string_view kPlacedFilesFileName = u"Installed Files.txt";

class CInstallationsRecord {
public:
    // |options| must outlive the record.
    CInstallationsRecord(CEngineChoices& options, CInstallRoots roots = {});

    // The installations record (not for a portable install) and, in every case, the saved installer
    // choices "Distributor ID" and "Install Directory". Failures are logged; they do not stop the install.
    void Write();

    // The placed-files records that describe the destination: every per-machine record of the product
    // line whose "Path" names the destination, read whole, and, when the destination is a portable
    // install (it holds "Portable.dat") or this install is portable, the record file in it. Entries
    // that are not acceptable (CPlacedFiles) are dropped; a per-machine record that was not written
    // whole is not used. True when at least one record was read.
    bool ReadPlacedFiles(CPlacedFiles& placed) const;
    // Writes the placed-files record of this install (replacing the earlier one): per machine below the
    // installation's key, for a portable install into the destination. False when it could not be
    // written whole.
    bool WritePlacedFiles(const CPlacedFiles& placed);

private:
    VXString Destination() const;

    CEngineChoices& options_;
    CInstallRoots roots_;
};
