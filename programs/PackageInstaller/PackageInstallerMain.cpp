// PackageInstaller.exe: the product's package installer. The installer and the product start it for
// work that belongs to the installed copy:
//
//   /FinishInstall          carries out the completion list "Installer\Finalize" (started through the
//                           RunOnce value the installer leaves when files were in use)
//   /RegDLL <file|folder>   registers the component, or every component directly in the folder
//   /UnRegDLL <file|folder> unregisters them
//
// Exit codes: 0 done; 1 work remains (the completion list keeps it for the next logon) or a component
// failed; 13 the completion list held entries the installer did not write (refused, logged and removed
// from the list; whatever else was done is done); 87 an unknown or incomplete command line; 1603 the
// support modules could not be loaded.
#include <windows.h>
#include <shellapi.h>

#include <exception>

#include "engine/CompletionRules.h"
#include "engine/win/CFinishInstall.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitWorkRemains = 1;
constexpr int kExitEntriesRefused = ERROR_INVALID_DATA;
constexpr int kExitBadCommandLine = ERROR_INVALID_PARAMETER;
constexpr int kExitNoModules = 1603;

VXString OwnFolder() {
    const VXString program = VXFileSystem::RunningProgramPath();
    return program.IsEmpty() ? VXString() : VXString(VXFolderOf(program.View()));
}

// The support modules installed beside this program: settings (the completion list) and the log.
bool LoadModules(HINSTANCE instance, const VXString& folder) {
    VXSupportLoadSettings settings;
    settings.moduleFolder = folder;
    settings.instance = instance;
    settings.silent = true;  // started at logon: nobody is waiting for a message
    return VXSupportModules::Get().Load(settings);
}

int FinishInstallCommand(HINSTANCE instance, const VXString& folder) {
    if (!LoadModules(instance, folder)) return kExitNoModules;
    int code = kExitDone;
    {
        VXSettingsKeyPtr list = VXOpenSettingsGroup(kCompletionGroup, false);
        if (!list) {
            VXLog(u"FinishInstall", u"No completion list: nothing to do");
        } else {
            CFinishInstallPlaces places;
            places.ownFolder = folder;
            const CFinishInstallReport report = FinishInstall(*list, places);
            // Refused entries come first: someone wrote to the list who should not have.
            code = report.refused > 0 ? kExitEntriesRefused : (report.remaining > 0 ? kExitWorkRemains : kExitDone);
        }
    }
    VXSupportModules::Get().Unload();
    return code;
}

int RegisterCommand(HINSTANCE instance, const VXString& folder, const VXString& path, bool unregister) {
    // The log is welcome but not needed for registering.
    const bool loaded = LoadModules(instance, folder);
    const bool ok = RegisterComponentsAt(path, unregister, folder);
    if (loaded) VXSupportModules::Get().Unload();
    return ok ? kExitDone : kExitWorkRemains;
}

int Run(HINSTANCE instance) {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments) return kExitBadCommandLine;
    VXStringArray words;
    for (int index = 1; index < count; ++index) words.Add(VXString(AsU16(arguments[index])));
    ::LocalFree(arguments);

    const VXString folder = OwnFolder();
    if (words.IsEmpty()) return kExitBadCommandLine;
    const VXString& command = words.GetAt(0);
    if (command.EqualsNoCase(kFinishInstallSwitch)) return FinishInstallCommand(instance, folder);
    if (command.EqualsNoCase(u"/RegDLL") || command.EqualsNoCase(u"/UnRegDLL")) {
        // The path is the rest of the command line: callers pass it quoted or, with blanks, unquoted.
        VXStringArray rest;
        for (int index = 1; index < words.Count(); ++index) rest.Add(words.GetAt(index));
        const VXString path = rest.Join(u" ");
        if (path.IsEmpty()) return kExitBadCommandLine;
        return RegisterCommand(instance, folder, path, command.EqualsNoCase(u"/UnRegDLL"));
    }
    return kExitBadCommandLine;
}

// Components are loaded by full path only; nothing from the current folder or the search path.
// SetDefaultDllDirectories is looked up: Windows 7 has it only with a later update, and a static import
// would keep the program from starting there. Without it the current folder at least leaves the order.
void RestrictLibrarySearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    ::SetDllDirectoryW(L"");
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(kernel ? ::GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    RestrictLibrarySearch();
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    try {
        return Run(instance);
    } catch (...) {
        return kExitNoModules;
    }
}
