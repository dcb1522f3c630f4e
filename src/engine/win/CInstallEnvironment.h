// What the install engine works against: the places it writes (registry roots, Windows folders, the
// setup folder), the progress page it reports to (and through it, who answers its questions), and the
// component registrar.
//
// The product uses the machine's own places (a default CInstallRoots). Tests point every place at
// scratch keys and folders; the writes are real registry and file operations in every case, only the
// place changes. A few switches exist for situations a test machine cannot produce (32-bit Windows,
// a system that refuses to schedule replacements); the product never sets them.
//
// Thread: the wizard's thread (the whole install runs there).
#pragma once

#include <windows.h>

#include <functional>

#include "engine/InstallQuestions.h"
#include "foundation/VXString.h"
#include "foundation/win/VXRegistry.h"

class VXLocationService;

struct CInstallRoots {
    // The registry roots. Below HKEY_LOCAL_MACHINE: the Uninstall entries, the installations record,
    // the font table, the machine's copy of the completion list. Below HKEY_CURRENT_USER: the previous
    // version's settings. The product's own settings groups are reached through the support modules'
    // settings service, whose root must lie below the current-user root.
    VXRegistryRoots registry;
    // The setup folder (the running installer's folder); empty: the location service's answer.
    VXString setupFolder;
    // Windows' system and fonts folders; empty: the location service's answers.
    VXString systemFolder;
    VXString fontsFolder;
    // The location service (install path, application data, resources); null: the process-wide one.
    VXLocationService* location = nullptr;

    // 64-bit Windows: -1 asks the system, 0 and 1 answer for it.
    int windows64 = -1;
    // Schedules |kept| to replace |target| at the next Windows start; unset: MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT, looked up in kernel32 at run time.
    std::function<bool(const VXString& kept, const VXString& target)> replaceAtRestart;
    // Switches file-system redirection of the calling thread off (|off| true) or back on (false), so
    // that a 32-bit installer reaches the native system folder of 64-bit Windows; true when it switched.
    // Unset: Wow64DisableWow64FsRedirection and Wow64RevertWow64FsRedirection, looked up at run time.
    // Tests record the switching instead (a 64-bit test process has no redirection to switch).
    std::function<bool(bool off)> switchRedirection;
    // How long the media server's own "stop" run may take before the install goes on without it.
    int serverStopTimeoutMs = 120000;
    // How long the media-server product's "/Stop" run may take.
    int productStopTimeoutMs = 5000;

    // Resolved places (the defaults filled in).
    VXString SetupFolder() const;
    VXString SystemFolder() const;
    VXString FontsFolder() const;
    VXLocationService& Location() const;
    bool IsWindows64() const;
};

// The progress page as the engine sees it. Every change is followed by a message pump, so the window
// repaints while the install works on its thread.
class IInstallProgress {
public:
    virtual void SetStatusText(const VXString& text) = 0;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Dispatches the pending window messages of the calling thread.
    virtual void PumpMessages() = 0;
    // Owner window of the engine's message boxes; null for none.
    virtual HWND OwnerWindow() = 0;
    // Who answers the engine's questions while this page shows the install: a person through message
    // boxes (CMessageBoxQuestions), or nobody (CUnattendedQuestions). Lives as long as the page.
    virtual IInstallQuestions& Questions() = 0;

protected:
    ~IInstallProgress() = default;
};

// Registration of component files. The system implementation (CSystemRegistrar) uses the component's
// own DllRegisterServer and Windows' RegSvr32; tests record the requests instead.
class IComponentRegistrar {
public:
    // In-process registration (the component's DllRegisterServer).
    virtual bool RegisterInProcess(const VXString& path) = 0;
    // Registration of a 64-bit component through the 64-bit RegSvr32.
    virtual bool RegisterWith64BitRegistrar(const VXString& path) = 0;
    // Unregistration through the (32-bit) RegSvr32 "/u".
    virtual bool Unregister(const VXString& path) = 0;

protected:
    ~IComponentRegistrar() = default;
};

class CSystemRegistrar final : public IComponentRegistrar {
public:
    static CSystemRegistrar& Instance();
    bool RegisterInProcess(const VXString& path) override;
    bool RegisterWith64BitRegistrar(const VXString& path) override;
    bool Unregister(const VXString& path) override;
};

// Product information of the support modules; empty texts when they are not loaded.
VXString ProductMainProgram();   // file name of the main program
VXString ProductLauncherName();  // file name of the launcher
VXString ProductVersionText();
VXString ProductWebAddress();
