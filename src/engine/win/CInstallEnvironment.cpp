/*
 * Resolves the install engine's places, using the location service's answer wherever a field of
 * CInstallRoots is left empty. It also holds the system registrar, which hands each request to the
 * free registration functions, and reads product texts from the support modules' product
 * information.
 */
#include "engine/win/CInstallEnvironment.h"

#include "foundation/VXDllString.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXRegistration.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"

VXString CInstallRoots::SetupFolder() const {
    return setupFolder.IsEmpty() ? Location().InstallerFolder() : setupFolder;
}

VXString CInstallRoots::SystemFolder() const {
    return systemFolder.IsEmpty() ? Location().SystemFolder() : systemFolder;
}

VXString CInstallRoots::FontsFolder() const {
    return fontsFolder.IsEmpty() ? Location().FontsFolder() : fontsFolder;
}

VXLocationService& CInstallRoots::Location() const {
    return location ? *location : VXLocationService::Instance();
}

// -1 asks the system; 0 answers false and any other value answers true.
bool CInstallRoots::IsWindows64() const { return windows64 < 0 ? VXIsWindows64Bit() : windows64 != 0; }

CSystemRegistrar& CSystemRegistrar::Instance() {
    // A single instance, created on the first call and shared by every caller.
    static CSystemRegistrar registrar;
    return registrar;
}

bool CSystemRegistrar::RegisterInProcess(const VXString& path) { return ::RegisterInProcess(path); }

bool CSystemRegistrar::RegisterWith64BitRegistrar(const VXString& path) {
    return RegisterWithSystemRegistrar(path, false, true);
}

// Passes false for the 64-bit flag, so unregistration goes through the 32-bit registrar.
bool CSystemRegistrar::Unregister(const VXString& path) { return RegisterWithSystemRegistrar(path, true, false); }

namespace {

// |get| is one of IVXProductInfo's text getters. The text is empty when the support modules offer
// no product information or when the getter fails.
VXString ProductText(bool (VXCALL IVXProductInfo::*get)(IVXDllString*)) {
    VXString text;
    if (IVXProductInfo* product = VXSupportModules::Get().ProductInfo()) {
        VXDllString out(text);
        // Clears whatever the failing getter may already have written, so a failure always yields
        // an empty text.
        if (!(product->*get)(&out)) text.Empty();
    }
    return text;
}

}  // namespace

VXString ProductMainProgram() { return ProductText(&IVXProductInfo::GetMainProgram); }
VXString ProductLauncherName() { return ProductText(&IVXProductInfo::GetLauncherName); }
VXString ProductVersionText() { return ProductText(&IVXProductInfo::GetVersion); }
VXString ProductWebAddress() { return ProductText(&IVXProductInfo::GetWebAddress); }
