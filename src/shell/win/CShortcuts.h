// CShortcuts: the installer's Windows shortcuts to the installed product, in three places: a folder
// of the common Start menu (the Start-menu set), the desktop of all users, and the current user's
// Quick Launch folder (the shortcuts page offers that choice only before Vista).
//
// The wizard's shortcuts page uses this: ShortcutDefaults() gives its starting choices,
// StoreStartMenuChoice() remembers the choice of a shown page, and CreateShortcuts() makes the chosen
// shortcuts when the page is left forward or passed (after the files are installed).
//
// What the shortcuts never do:
//   - anything for a portable install (no link, no settings value);
//   - delete a link they do not make: a refill of the Start-menu folder deletes only the links of the
//     set's own names (in the user's language and in English); a user's own link there stays, and the
//     folder is removed only when nothing else is left in it;
//   - follow a link: a junction, symbolic link or other reparse point below the three roots (the
//     Start-menu folder itself, a folder on the way, or a file in place of one of our links) makes
//     that shortcut be left alone, neither deleted through nor written through;
//   - use a Start-menu folder name that could reach beyond its own folder (StartMenuFolderPath).
// A missing target skips its shortcut; link names come from ShortcutLinkName, so a display name with
// ":" or "?" still gets its shortcut.
//
// Settings: "Start Menu Version" (integer, the product's Start-menu version number) is written to the
// product's "Installer" settings group each time the Start-menu set is made; "Create Start Menu"
// (0 or 1) by StoreStartMenuChoice.
//
// Thread: the installer's user-interface thread (COM is entered as a single-threaded apartment for
// the work and left again; it nests inside the installer's own OLE start). Failures are not
// reported to the caller, as the install goes on without shortcuts; each one is written to the log.
#pragma once

#include <functional>
#include <string_view>

#include "foundation/VXString.h"
#include "shell/ShortcutRules.h"

// What the install tells the shortcuts: plain values, so the shell needs nothing of the engine.
struct CShortcutInstall {
    VXString destination;          // the install folder (a full path; a trailing backslash is optional)
    bool portable = false;
    bool existingInstall = false;  // this very version was installed before
    bool express = false;
};

// Where the shortcuts go and what the product says about them.
struct CShortcutEnvironment {
    CShortcutProduct product;
    VXString commonPrograms;   // the all-users Start menu's Programs folder (CSIDL 23)
    VXString commonDesktop;    // the all-users desktop (CSIDL 25)
    VXString applicationData;  // the current user's roaming application data (CSIDL 26)
    int windowsVersion = 0;    // VXWindowsVersionCode; 0 unknown (counts as older than Vista)
    // Full path of an art file ("Custom Art" first, then "Default Art"); empty when none. Unset: none.
    std::function<VXString(std::u16string_view fileName)> findArt;
    // User-interface form of a text; unset: the text itself.
    CShortcutTranslate translate;

    // The running install's: the product information and translation of the support modules, the
    // location service's shell folders and art lookup, the Windows version. The launcher is named by
    // the system folder that really holds it (ShellProgramPath), so 64-bit Explorer finds it too.
    static CShortcutEnvironment FromInstall();
};

// The shortcuts page's starting choices (DefaultShortcutChoices), with the "Installer" group's
// "Start Menu Version" (-1 when absent or unreadable).
CShortcutChoices ShortcutDefaults(const CShortcutInstall& install, const CShortcutEnvironment& environment);

// Writes "Create Start Menu" (1 or 0) to the "Installer" group: what a shown shortcuts page does when
// it is left forward. False when the group cannot be written.
bool StoreStartMenuChoice(bool startMenu);

// Creates the chosen shortcuts, in this order: the Start-menu set, the Quick Launch shortcut, the
// desktop shortcut. Nothing for a portable install, or when the
// destination is not a full path.
void CreateShortcuts(const CShortcutChoices& choices, const CShortcutInstall& install,
                     const CShortcutEnvironment& environment);
// The same in the running install's environment.
void CreateShortcuts(const CShortcutChoices& choices, const CShortcutInstall& install);

// Which shell-link interface writes the link: the wide one, or the ANSI one with every text in the
// system code page (where the wide one is missing; tests ask for it directly).
enum class CShellLinkInterface { kWide, kAnsi };

// One link file at |linkPath| that starts |target| with |arguments| and shows |icon| (index 0; an
// empty icon text is set as given). Nothing when the target file does not exist, or, through the ANSI
// interface, when a text cannot be written in the system code page. An existing file at |linkPath| is
// replaced; the caller has made sure it is not a link. True when the link file was saved.
bool CreateShortcutFile(const VXString& linkPath, const VXString& target, const VXString& arguments,
                        const VXString& icon, CShellLinkInterface how = CShellLinkInterface::kWide);
