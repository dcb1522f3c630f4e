// CProductData: the product's data beside its programs: the destination made known to the location
// service (and, for a portable install, made portable), the default library and settings seeded into a
// new installation, and the install counters in the product's settings.
//
//   portable destinations    "Portable.dat" in the destination, "Clone.flg" in the library
//   the default library      seeded into a new installation from the setup's "Library\"
//   counters                 the product's settings groups "Installer" and "Properties"
//
// Settings are reached through the support modules' settings service. Every failure is logged and
// skipped (a missing value reads as its default); none stops the install.
//
// Thread: the wizard's thread.
#pragma once

#include "engine/EngineChoices.h"
#include "engine/win/CInstallEnvironment.h"
#include "foundation/VXString.h"

class CProductData {
public:
    // |options| must outlive the product data.
    CProductData(CEngineChoices& options, CInstallRoots roots = {});

    // The install path for the location service and, for a portable install, its portable state:
    // portable flag, application-data path, product information re-initialised, "Portable.dat".
    void PrepareDestination();
    // Whether the destination held "Portable.dat" before PrepareDestination wrote it.
    bool PortableMarkerExisted() const;
    // Seeds a new installation with the setup's default library and settings (see the .cpp).
    void LoadDefaultLibraryAndSettings();

    // The product's own application-data folder, with a trailing backslash: for a portable install the
    // location service's application-data path (inside the destination); otherwise that path (the
    // user's roaming folder) + "Quorvel\" + the product key name, so the library, its marker and the
    // shared TV settings never land loose in the roaming folder, where a "Library" folder may well be
    // another program's. Empty when the path or the key name is unknown or unusable as a folder name.
    VXString ApplicationDataFolder() const;

    // The install counters: first half before the product is registered, second half after.
    void WriteInstallCountersFirstHalf(bool overExisting);
    void WriteInstallCountersSecondHalf(bool upgrade);
    void WriteInstallCounters(bool overExisting, bool upgrade) {
        WriteInstallCountersFirstHalf(overExisting);
        WriteInstallCountersSecondHalf(upgrade);
    }

private:
    VXString Destination() const;

    CEngineChoices& options_;
    CInstallRoots roots_;
    int portableMarker_ = -1;  // -1 not looked at yet, else 0/1
};
