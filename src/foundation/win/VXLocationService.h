// VXLocationService: where things are for this process.
//
// The service answers the product's paths (the running program, the install path found through the
// "Portable.dat" marker or the installations record, the program paths, the application-data path),
// the Windows folders and the product's own folders, and looks resource files up. The product's paths
// live in this process's process information block (VXProcessInfoBlock.h), named shared memory that
// the product's other modules and tools read by name ("Vexton Process v22 (<process id>)").
//
// The process that maps the block while it is still unfilled owns it and fills it; a process that
// finds it filled uses it as it is and is not its owner.
//
// Seams: everything the service reads from the machine (the registry root of the installations
// record, the running program's path, the Windows and shell folders, the block's name, the debugger
// output) comes from a VXLocationRoots, so tests point it at scratch keys and folders. The product
// uses the process-wide service, made with the machine's own roots.
//
// Ownership: Instance() lives until the process ends. A service made directly belongs to its maker.
// Thread: Instance() may be called from any thread (creation is serialised). The block is written only
// from the user-interface thread (start-up and the install run); readers in other processes take no
// lock. The folder functions compute their answer on every call.
// Failures: a Windows call that fails yields an empty path (or the documented default); nothing throws.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/VXLocationRules.h"
#include "foundation/VXProcessInfoBlock.h"
#include "foundation/VXString.h"
#include "foundation/win/VXRegistry.h"
#include "foundation/win/VXSharedMemory.h"

// What the support modules add to the location service. By default the service asks the loaded
// support modules (VXSupportModules) and does without them while they are not loaded; tests install
// their own hooks.
class IVXLocationModuleHooks {
public:
    // The product data folder the tools module keeps; empty when it gives none.
    virtual VXString ProductDataFolder() = 0;
    // Told after the install path changed to |path|.
    virtual void InstallPathChanged(const VXString& path) = 0;
    // Name of the current user-interface language ("English", "Deutsch"); empty when unknown.
    virtual VXString LanguageName() = 0;
    // Text value |name| of the product's "Properties" store; empty when it is not set.
    virtual VXString ReadProperty(const VXString& name) = 0;
    // Removes the value |name| from the "Properties" store.
    virtual void RemoveProperty(const VXString& name) = 0;

protected:
    ~IVXLocationModuleHooks() = default;
};

// A shell folder the roots answer instead of the shell: |path| empty means "the shell has none".
struct VXShellFolderOverride {
    int csidl = 0;
    VXString path;
};

// The places the location service reads. Defaults are the machine's own.
struct VXLocationRoots {
    VXRegistryRoots registry;           // installations record, "ProgramFilesDir"; tests: a scratch key
    VXString programPath;               // the running program's full path; empty: this process's executable
    VXString modulePath;                // the running module's full path; empty: the module of this code
    VXString blockName;                 // empty: "Vexton Process v22 (<process id>)"
    VXString windowsFolder;             // empty: GetWindowsDirectoryW
    VXString systemFolder;              // empty: GetSystemDirectoryW
    std::vector<VXShellFolderOverride> shellFolders;
    // Receives the debugger lines ("Vexton install path (process: %d): %s\r\n"); empty: the debugger.
    std::function<void(const VXString&)> debugOutput;
};

// Shell folder ids (CSIDL numbers) the product uses.
enum VXShellFolderId : int {
    kShellMyDocuments = 5,
    kShellMyMusic = 13,
    kShellCommonPrograms = 23,
    kShellCommonDesktop = 25,
    kShellApplicationData = 26,
    // Folders without a CSIDL number, answered by ShellFolder like the others (numbers beyond the
    // CSIDL range): the user's Downloads, the public profile, the folder of all profiles (known
    // folders, asked at run time), and the native Program Files folders a 32-bit process on 64-bit
    // Windows does not see as its own ("ProgramW6432", "CommonProgramW6432"; empty elsewhere).
    kShellDownloads = 0x10001,
    kShellPublic = 0x10002,
    kShellUserProfiles = 0x10003,
    kShellProgramFilesNative = 0x10004,
    kShellCommonFilesNative = 0x10005,
};

// Kinds of resource lookup (ResourceFile).
enum VXResourceKind : int {
    kResourceAny = 0,              // "Custom Resources\", then "Default Resources\"
    kResourceDefault = 1,
    kResourceCustom = 2,
    kArtAny = 3,                   // "Custom Art\", then "Default Art\"
    kArtDefault = 4,
    kArtCustom = 5,
    kWebPagesDefault = 7,          // "Default Webpages\<language>\" (or "English\")
    kWebPagesCustom = 8,           // "Custom Webpages\<language>\" (or "English\")
};

class VXLocationService {
public:
    // The process-wide service, created with the machine's roots on first use.
    static VXLocationService& Instance();
    // Replaces the process-wide service by one made with |roots|, for test programs that point the
    // whole process at scratch places. No other thread may hold the service meanwhile.
    static void ResetInstance(VXLocationRoots roots);

    // Maps the block named by |roots| and fills it if it is unfilled. When the block cannot be mapped
    // the service keeps its paths in private memory, so the installer still works but other processes
    // do not see them (IsShared() is false).
    explicit VXLocationService(VXLocationRoots roots = {});
    VXLocationService(const VXLocationService&) = delete;
    VXLocationService& operator=(const VXLocationService&) = delete;
    ~VXLocationService();

    // Replaces the support modules as the source of the module answers; null goes back to the support
    // modules. Not owned: |hooks| must outlive its use here.
    void SetModuleHooks(IVXLocationModuleHooks* hooks);

    // True when this service filled the block.
    bool IsBlockOwner() const { return owner_; }
    // True when the block is the named shared one.
    bool IsShared() const { return memory_.GetData() != nullptr; }
    const VXString& BlockName() const { return blockName_; }

    // The running program's full path (offset 2 of the block).
    VXString ProgramPath() const;
    // Drive and folder of the running program, with a trailing backslash.
    VXString InstallerFolder() const;

    // The installed product's program folder, with a trailing backslash; empty when unknown.
    VXString InstallPath() const;
    // Stores |path| (with a trailing backslash) as the install path; with |alsoProgramPaths| as the
    // second and the third program path too; tells the support modules and the debugger. With
    // |onlyIfOwner| in a process that did not fill the block nothing happens and false is returned.
    // False too when |path| is too long for the block (nothing is changed then).
    bool SetInstallPath(const VXString& path, bool alsoProgramPaths, bool onlyIfOwner);
    // Finds the install path (FindInstallPath) and sets it with the same flags. A "Portable.dat" found
    // beside the program also sets the portable flag, under the same owner rule.
    bool DetermineInstallPath(const VXString& installationName, bool alsoProgramPaths, bool onlyIfOwner);
    // The install path lookup alone: the running program's folder when it holds "Portable.dat"
    // (|portable| set), otherwise the registered installation chosen by VXLocationRules::
    // ChooseInstallPath; empty when there is none.
    VXString FindInstallPath(const VXString& installationName, bool* portable) const;

    VXString SecondProgramPath() const;
    bool SetSecondProgramPath(const VXString& path);
    VXString ThirdProgramPath() const;
    bool SetThirdProgramPath(const VXString& path);

    VXString ApplicationDataPath() const;
    // Portable: install path + "Application Data\"; otherwise the user's roaming application data.
    void SettleApplicationDataPath();

    bool StartupFlag() const;
    void SetStartupFlag(bool on);
    bool IsPortable() const;
    void SetPortable(bool on);
    // The block itself, for the values other modules share (read-only here).
    const VXProcessInfoBlock& Block() const { return *block_; }

    // Windows folders, with trailing backslashes; empty when Windows does not answer.
    VXString WindowsFolder() const;
    VXString SystemFolder() const;
    VXString FontsFolder() const;
    // "ProgramFilesDir" of the machine's "SOFTWARE\Microsoft\Windows\CurrentVersion"; "C:\Program Files\"
    // when absent. (A 32-bit process on 64-bit Windows reads its own view: the 32-bit program folder.)
    VXString ProgramFilesFolder() const;
    VXString ShellFolder(int csidl) const;

    // The support module's data folder, otherwise application data + "Quorvel\Generic\".
    VXString ProductDataFolder() const;
    // Second program path (or, when empty, the install path) + "Data\"; empty when both are empty.
    VXString DataFolder() const;
    // Install path + "Skins\" and its view folders; empty when the install path is.
    VXString SkinsFolder() const;
    VXString MiniViewSkinsFolder() const;
    VXString StandardViewSkinsFolder() const;
    VXString LoungescapeSkinsFolder() const;
    // My Music; else My Documents or the install path's drive root + "My Music\".
    VXString MusicFolder() const;
    // The product's temporary folder, created when missing: the "File Location - Temp Location"
    // setting + "Quorvel\" when set; when that folder cannot be made, the setting is removed and, as
    // without a setting, the product data folder + "Temp\" is the answer. Empty only when there is no
    // product data folder.
    VXString TemporaryFolder() const;
    // Full path of resource |name| of |kind| (VXResourceKind) under the data folder, or empty.
    VXString ResourceFile(int kind, const VXString& name) const;
    // The cloned-library marker: application data + "Library\Clone.flg".
    VXString ClonedLibraryMarker() const;

private:
    void Fill();
    VXString ReadSlot(const char16_t (&slot)[kPathSlotLength]) const;
    bool WriteFolderSlot(char16_t (&slot)[kPathSlotLength], const VXString& path);
    void Debug(const VXString& line) const;
    IVXLocationModuleHooks& Hooks() const { return *hooks_; }

    VXLocationRoots roots_;
    VXString blockName_;
    VXSharedMemory memory_;
    std::unique_ptr<VXProcessInfoBlock> privateBlock_;  // when the shared block cannot be mapped
    VXProcessInfoBlock* block_ = nullptr;
    bool owner_ = false;
    IVXLocationModuleHooks* hooks_ = nullptr;  // never null: the support modules by default
    bool filling_ = false;                      // the modules are never told about the first filling
};
