// CShellEnvironment: what the shell registration knows about the product and the machine, gathered
// in one record before any registry work starts.
//
// FromInstall() reads it from the running install: the product information of the support modules,
// the location service (install folder, resource and art lookups), the Windows version, the machine's
// registry roots and the process-wide file-type catalogue. Tests build one by hand and point its
// registry at scratch keys; every member has a usable empty state.
//
// Thread: a record is read by the thread that owns the helper using it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

#include "foundation/VXString.h"
#include "shell/CFileAssociationCatalog.h"
#include "shell/ShellProgramPath.h"
#include "shell/win/CShellRegistry.h"

// The product information the shell registration uses.
struct CShellProduct {
    VXString name;                   // short name (code 0)
    VXString version;                // version text
    VXString mainProgram;            // file name of the main program
    VXString launcherName;           // file name of the launcher
    VXString launcherPath;           // full path of the launcher; empty when the product has none
    VXString documentExtension;      // the product's own document extension, with or without the dot
    VXString mimeTypes;              // MIME types, separated by ";"
    VXString urlProtocols;           // URL protocols, separated by ";"
    VXString defaultProgramsClient;  // Default Programs client name (code 5)
};

// The Default Programs record exists from Windows Vista (VXWindowsVersionCode kWindowsVista) up to,
// not including, this code.
constexpr int kShellDefaultProgramsEnd = 2000;

struct CShellEnvironment {
    CShellProduct product;
    VXString installFolder;    // the product's install folder, with a trailing backslash
    VXString systemFolder;     // the Windows system folder, with a trailing backslash
    VXString installerFolder;  // the folder of the running installer, with a trailing backslash
    int windowsVersion = 0;    // VXWindowsVersionCode; 0 unknown
    bool windows64 = false;    // 64-bit Windows (the AutoPlay entries then go to both registry views)

    // Where the registry writes go; null: the machine's own roots.
    std::shared_ptr<CShellRegistry> registry;
    // The file-type catalogue; null: an empty one.
    const CFileAssociationCatalog* catalogue = nullptr;
    // Full path of an art file ("Custom Art" first, then "Default Art"); empty when none. Unset: none.
    std::function<VXString(std::u16string_view fileName)> findArt;
    // User-interface form of a text; unset: the text itself.
    std::function<VXString(std::u16string_view text)> translate;
    // Tells the shell that associations changed; unset: SHChangeNotify(SHCNE_ASSOCCHANGED).
    std::function<void()> notifyShell;

    // The running install's environment (see above). Needs the support modules loaded.
    static CShellEnvironment FromInstall();
};

// The process-wide file-type catalogue of the running install: "FileAssociations.xml" found among the
// product's resource folders, with the product's input plug-ins and default-type settings. Created on
// first use; a catalogue that cannot be read is empty and the reason is in the log.
const CFileAssociationCatalog& ProductFileAssociationCatalog();
// What the running install gives a catalogue (the catalogue above is loaded from these once): the
// catalogue file found by the location service's resource lookup ("Custom Resources" first, then
// "Default Resources"), the product's input plug-ins and default-type settings, its feature tests and
// the log.
CFileAssociationCatalogSources ProductFileAssociationCatalogSources();

// The install cannot do without the file-type catalogue: without it the registration would associate
// no type and empty the product's Default Programs list. True when |catalogue| loaded. Otherwise the
// reason goes to the log and, unless |silent|, the critical "Install Error" message (the message
// service's, owned by |owner|) says so with the file's path and version; the caller then stops before
// anything is installed (exit code 1603). Thread: the installer's thread; blocks while the message is up.
bool RequireFileAssociationCatalog(const CFileAssociationCatalog& catalogue, HWND owner, bool silent);
// The same for the process-wide catalogue (loaded here when it was not yet).
bool RequireFileAssociationCatalog(HWND owner, bool silent);
// The message's text: each piece translated, then joined; |path| empty: the place the file was looked
// for first in vain ("Default Resources" of the data folder).
VXString FileAssociationFailureText(const VXString& path, const VXString& version);

// This machine's system folders for ShellProgramPath: a 32-bit process on 64-bit Windows sees the
// native folder through "Sysnative" and the 32-bit one by its own name, so no redirection is switched.
// A file that cannot be opened counts as absent.
CSystemFolders ShellSystemFolders();
