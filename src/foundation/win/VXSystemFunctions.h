// Tables of system functions looked up at run time.
//
// Functions that older Windows versions lack, and the libraries the installer must not import at load
// time, are reached through these tables. A table loads its library once, looks every function up by
// name, and unloads the library when the table goes. A function the system does not offer is a null
// entry: callers test it and treat the feature as not available.
//
// Each table can be made on its own (it then lives as long as its holder), or taken process-wide
// through Get(), which loads it on first use and keeps it until the process ends.
//
// Thread: Get() may be called from any thread (the first use is serialised by the language's
// initialisation guard); the entries are read-only afterwards.
// Failures: a library that does not load leaves every entry of its table null (IsLoaded() is false).
#pragma once

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <powrprof.h>
#include <winver.h>

#include "foundation/win/VXDynamicLibrary.h"

// "user32.dll": raw input, shutdown reasons, message filters, touch and gestures, DPI awareness.
class VXUser32Functions {
public:
    VXUser32Functions();
    static const VXUser32Functions& Get();
    bool IsLoaded() const { return library_.IsLoaded(); }

    decltype(&::GetRawInputData) GetRawInputData = nullptr;
    decltype(&::GetRawInputDeviceList) GetRawInputDeviceList = nullptr;
    decltype(&::GetRawInputDeviceInfoW) GetRawInputDeviceInfoW = nullptr;
    decltype(&::RegisterRawInputDevices) RegisterRawInputDevices = nullptr;
    decltype(&::ShutdownBlockReasonCreate) ShutdownBlockReasonCreate = nullptr;
    decltype(&::ChangeWindowMessageFilter) ChangeWindowMessageFilter = nullptr;
    decltype(&::ChangeWindowMessageFilterEx) ChangeWindowMessageFilterEx = nullptr;
    decltype(&::GetPhysicalCursorPos) GetPhysicalCursorPos = nullptr;
    decltype(&::RegisterTouchWindow) RegisterTouchWindow = nullptr;
    decltype(&::GetTouchInputInfo) GetTouchInputInfo = nullptr;
    decltype(&::CloseTouchInputHandle) CloseTouchInputHandle = nullptr;
    decltype(&::GetGestureInfo) GetGestureInfo = nullptr;
    decltype(&::SetProcessDPIAware) SetProcessDPIAware = nullptr;

private:
    VXDynamicLibrary library_;
};

// "kernel32.dll": volumes, pipes, WOW64 file-system redirection, process queries, DEP, I/O cancelling.
class VXKernel32Functions {
public:
    VXKernel32Functions();
    static const VXKernel32Functions& Get();
    bool IsLoaded() const { return library_.IsLoaded(); }

    decltype(&::GetVolumeNameForVolumeMountPointW) GetVolumeNameForVolumeMountPointW = nullptr;
    decltype(&::CreateNamedPipeW) CreateNamedPipeW = nullptr;
    decltype(&::Wow64EnableWow64FsRedirection) Wow64EnableWow64FsRedirection = nullptr;
    decltype(&::IsWow64Process) IsWow64Process = nullptr;
    decltype(&::GetProcessHandleCount) GetProcessHandleCount = nullptr;
    decltype(&::GetLargePageMinimum) GetLargePageMinimum = nullptr;
    decltype(&::GetProcessDEPPolicy) GetProcessDEPPolicy = nullptr;
    decltype(&::SetProcessDEPPolicy) SetProcessDEPPolicy = nullptr;
    decltype(&::CancelSynchronousIo) CancelSynchronousIo = nullptr;

private:
    VXDynamicLibrary library_;
};

// "setupapi.dll": device enumeration, device properties and configuration-manager calls.
class VXSetupApiFunctions {
public:
    VXSetupApiFunctions();
    static const VXSetupApiFunctions& Get();
    bool IsLoaded() const { return library_.IsLoaded(); }

    decltype(&::SetupDiGetClassDevsW) SetupDiGetClassDevsW = nullptr;
    decltype(&::SetupDiDestroyDeviceInfoList) SetupDiDestroyDeviceInfoList = nullptr;
    decltype(&::SetupDiEnumDeviceInfo) SetupDiEnumDeviceInfo = nullptr;
    decltype(&::SetupDiEnumDeviceInterfaces) SetupDiEnumDeviceInterfaces = nullptr;
    decltype(&::SetupDiGetDeviceInterfaceDetailW) SetupDiGetDeviceInterfaceDetailW = nullptr;
    decltype(&::SetupDiGetDeviceRegistryPropertyW) SetupDiGetDeviceRegistryPropertyW = nullptr;
    decltype(&::SetupDiGetDeviceInterfaceAlias) SetupDiGetDeviceInterfaceAlias = nullptr;
    decltype(&::SetupDiOpenDeviceInterfaceRegKey) SetupDiOpenDeviceInterfaceRegKey = nullptr;
    decltype(&::CM_Request_Device_EjectW) CM_Request_Device_EjectW = nullptr;
    decltype(&::CM_Get_Parent) CM_Get_Parent = nullptr;
    decltype(&::CM_Get_Parent_Ex) CM_Get_Parent_Ex = nullptr;
    decltype(&::CM_Get_Device_ID_Size) CM_Get_Device_ID_Size = nullptr;
    decltype(&::CM_Get_Device_IDW) CM_Get_Device_IDW = nullptr;
    decltype(&::CM_Open_DevNode_Key) CM_Open_DevNode_Key = nullptr;

private:
    VXDynamicLibrary library_;
};

// "PowrProf.dll": sleep and hibernation.
class VXPowrProfFunctions {
public:
    VXPowrProfFunctions();
    static const VXPowrProfFunctions& Get();
    bool IsLoaded() const { return library_.IsLoaded(); }

    decltype(&::SetSuspendState) SetSuspendState = nullptr;
    decltype(&::IsPwrSuspendAllowed) IsPwrSuspendAllowed = nullptr;
    decltype(&::IsPwrHibernateAllowed) IsPwrHibernateAllowed = nullptr;
    decltype(&::CallNtPowerInformation) CallNtPowerInformation = nullptr;

private:
    VXDynamicLibrary library_;
};

// "Version.dll": version resources of files (see VXFileVersion.h).
class VXVersionFunctions {
public:
    VXVersionFunctions();
    static const VXVersionFunctions& Get();
    bool IsLoaded() const { return library_.IsLoaded(); }
    // All three functions present: file versions can be read.
    bool IsComplete() const { return GetFileVersionInfoSizeW && GetFileVersionInfoW && VerQueryValueW; }

    decltype(&::GetFileVersionInfoSizeW) GetFileVersionInfoSizeW = nullptr;
    decltype(&::GetFileVersionInfoW) GetFileVersionInfoW = nullptr;
    decltype(&::VerQueryValueW) VerQueryValueW = nullptr;

private:
    VXDynamicLibrary library_;
};
