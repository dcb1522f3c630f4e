/*
 * Fills the process-wide tables of system functions looked up at run time. Each constructor loads
 * its library from the system folder and resolves every member by its own name. Each Get() builds
 * one table on its first call and keeps it in a function-local static until the process ends. When
 * the library does not load, the constructor returns at once, so every entry keeps its null
 * initialiser and callers treat the feature as absent. Entries are written only during
 * construction, which is why Get() can hand the tables out as const.
 */
#include "foundation/win/VXSystemFunctions.h"

// Looks a function up under its own name into the member of the same name.
#define VX_RESOLVE(function) library_.Resolve(function, #function)

VXUser32Functions::VXUser32Functions() {
    // The early return skips every Resolve, so while the library is absent no entry is set and
    // IsLoaded() reports false.
    if (!library_.LoadFromSystemFolder(L"user32.dll")) return;
    // VX_RESOLVE passes the member together with its stringised name, so this looks up
    // "GetRawInputData". Each member's name must therefore match the exported name exactly,
    // including any W suffix.
    VX_RESOLVE(GetRawInputData);
    VX_RESOLVE(GetRawInputDeviceList);
    VX_RESOLVE(GetRawInputDeviceInfoW);
    VX_RESOLVE(RegisterRawInputDevices);
    VX_RESOLVE(ShutdownBlockReasonCreate);
    VX_RESOLVE(ChangeWindowMessageFilter);
    VX_RESOLVE(ChangeWindowMessageFilterEx);
    VX_RESOLVE(GetPhysicalCursorPos);
    VX_RESOLVE(RegisterTouchWindow);
    VX_RESOLVE(GetTouchInputInfo);
    VX_RESOLVE(CloseTouchInputHandle);
    VX_RESOLVE(GetGestureInfo);
    VX_RESOLVE(SetProcessDPIAware);
}

const VXUser32Functions& VXUser32Functions::Get() {
    // The first caller constructs the table under the language's initialisation guard; every later
    // caller, on any thread, gets the same object.
    static const VXUser32Functions table;
    return table;
}

VXKernel32Functions::VXKernel32Functions() {
    if (!library_.LoadFromSystemFolder(L"kernel32.dll")) return;
    VX_RESOLVE(GetVolumeNameForVolumeMountPointW);
    VX_RESOLVE(CreateNamedPipeW);
    VX_RESOLVE(Wow64EnableWow64FsRedirection);
    VX_RESOLVE(IsWow64Process);
    VX_RESOLVE(GetProcessHandleCount);
    VX_RESOLVE(GetLargePageMinimum);
    VX_RESOLVE(GetProcessDEPPolicy);
    VX_RESOLVE(SetProcessDEPPolicy);
    VX_RESOLVE(CancelSynchronousIo);
}

const VXKernel32Functions& VXKernel32Functions::Get() {
    static const VXKernel32Functions table;
    return table;
}

VXSetupApiFunctions::VXSetupApiFunctions() {
    if (!library_.LoadFromSystemFolder(L"setupapi.dll")) return;
    VX_RESOLVE(SetupDiGetClassDevsW);
    VX_RESOLVE(SetupDiDestroyDeviceInfoList);
    VX_RESOLVE(SetupDiEnumDeviceInfo);
    VX_RESOLVE(SetupDiEnumDeviceInterfaces);
    VX_RESOLVE(SetupDiGetDeviceInterfaceDetailW);
    VX_RESOLVE(SetupDiGetDeviceRegistryPropertyW);
    VX_RESOLVE(SetupDiGetDeviceInterfaceAlias);
    VX_RESOLVE(SetupDiOpenDeviceInterfaceRegKey);
    VX_RESOLVE(CM_Request_Device_EjectW);
    VX_RESOLVE(CM_Get_Parent);
    VX_RESOLVE(CM_Get_Parent_Ex);
    VX_RESOLVE(CM_Get_Device_ID_Size);
    VX_RESOLVE(CM_Get_Device_IDW);
    VX_RESOLVE(CM_Open_DevNode_Key);
}

const VXSetupApiFunctions& VXSetupApiFunctions::Get() {
    static const VXSetupApiFunctions table;
    return table;
}

VXPowrProfFunctions::VXPowrProfFunctions() {
    if (!library_.LoadFromSystemFolder(L"PowrProf.dll")) return;
    VX_RESOLVE(SetSuspendState);
    VX_RESOLVE(IsPwrSuspendAllowed);
    VX_RESOLVE(IsPwrHibernateAllowed);
    VX_RESOLVE(CallNtPowerInformation);
}

const VXPowrProfFunctions& VXPowrProfFunctions::Get() {
    static const VXPowrProfFunctions table;
    return table;
}

VXVersionFunctions::VXVersionFunctions() {
    if (!library_.LoadFromSystemFolder(L"Version.dll")) return;
    VX_RESOLVE(GetFileVersionInfoSizeW);
    VX_RESOLVE(GetFileVersionInfoW);
    VX_RESOLVE(VerQueryValueW);
}

const VXVersionFunctions& VXVersionFunctions::Get() {
    static const VXVersionFunctions table;
    return table;
}
