// The rules of the installer's shortcuts, without touching the disk: which shortcuts are offered by
// default, which Start-menu links the product gets, what their link files are called, and which
// Start-menu folder names may be used at all. The Windows layer (shell/win/CShortcuts.h) creates the
// link files by these rules.
//
// Platform-free. Thread: any (pure functions). Failures: a name that cannot be used gives an empty
// text or false; nothing throws but allocation.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// The three shortcut choices the shortcuts page holds.
struct CShortcutChoices {
    bool startMenu = true;
    bool desktop = true;
    bool quickLaunch = true;
};

// What the starting choices depend on.
struct CShortcutDefaultsInput {
    bool existingInstall = false;     // this very version is installed already
    bool portable = false;
    bool express = false;
    int storedStartMenuVersion = -1;  // "Start Menu Version" of the "Installer" settings group; -1 when absent
    int startMenuVersion = 0;         // the product's Start-menu version number (StartMenuVersionNumber)
};

// All three on, except: a reinstall of this version that is neither portable nor express leaves the
// Start menu off; otherwise a Start menu made for this Start-menu version already leaves it off; and a
// reinstall that is not portable leaves the desktop and Quick Launch off.
CShortcutChoices DefaultShortcutChoices(const CShortcutDefaultsInput& input);

// The product's Start-menu version text read as a decimal integer (0 when it holds no number).
int StartMenuVersionNumber(std::u16string_view text);

// Windows versions (VXWindowsVersionCode) from Vista (1008) up to, not including, 2000 have no Quick
// Launch bar, so the shortcuts page offers no check box for it there (its choice is then 0 when the page
// is shown); every other code, the unknown system (0) included, counts as older and has one.
inline constexpr int kShortcutVistaCode = 1008;
inline constexpr int kShortcutVistaFamilyEnd = 2000;
bool HasQuickLaunch(int windowsVersionCode);

// The longest link name, so that the name with ".lnk" still fits one path component (255 characters).
inline constexpr int kShortcutLongestName = 251;

// The link file name (without ".lnk") for a shortcut named |text|, usable as one file name: every
// character no file name may hold (":" "/" "*" "?" '"' "<" ">" "|" and the backslash) becomes "_",
// control characters become blanks, surrounding blanks and trailing dots are dropped (Windows would
// drop them when it creates the file), a name longer than kShortcutLongestName is cut, and a name
// Windows reserves for a device gets "_" before its first dot ("CON_", "nul_.txt"). Empty when
// nothing usable is left.
VXString ShortcutLinkName(std::u16string_view text);

// The Start-menu folder name of the product as a path below the common Programs folder, with one
// trailing backslash ("Sonarel 22\", "Vexton\Sonarel 22\"). False, and |relative| emptied, for a name
// that could reach beyond its own folder or that Windows would change: empty, rooted ("\x", "C:x",
// "\\server"), a step that is "." or "..", only dots and blanks, or ends in a dot or a blank, a
// character no file name may hold ("/" included), or a device name.
bool StartMenuFolderPath(std::u16string_view name, VXString* relative);

// Feature tests that decide the optional Start-menu links.
enum CShortcutFeature : int {
    kShortcutFeatureTagStudio = 22,
    kShortcutFeatureCoverPrinter = 24,
    kShortcutFeatureStreamServer = 104,
};

// What the product information says about the shortcuts.
struct CShortcutProduct {
    VXString displayName;       // name code 1
    VXString startMenuFolder;   // Start-menu folder name
    VXString startMenuVersion;  // Start-menu version text
    VXString mainProgram;       // file name of the main program, in the install folder
    VXString launcherPath;      // full path of the launcher; empty when the product has none
    bool streamServer = false;  // feature test 104
    bool coverPrinter = false;  // feature test 24
    bool tagStudio = false;     // feature test 22
};

// One shortcut: its link file name, what it starts and the icon it shows.
struct CShortcutLink {
    VXString name;       // link file name without ".lnk" (ShortcutLinkName); empty: the link cannot be made
    VXString target;     // full path of the program
    VXString arguments;
    VXString iconArt;    // file name of the icon among the art folders; empty: no icon
    bool wanted = true;  // the product offers it (its feature test passes)
};

// User-interface form of a text; null: the text itself.
using CShortcutTranslate = std::function<VXString(std::u16string_view text)>;

// The Start-menu set in the order it is created: the program (display name), "Stream Server" (the
// launcher with "/StreamServer"), "Uninstall " + display name, "Cover Printer", "Tag Studio"; each
// with |wanted| from its feature test. |installFolder| is the product's install folder (a trailing
// backslash is added when missing). Whether each target exists is for the caller to see.
std::vector<CShortcutLink> StartMenuSet(const CShortcutProduct& product, std::u16string_view installFolder,
                                        const CShortcutTranslate& translate);

// Every link file name (without ".lnk") the Start-menu set can have, in the user's language and in
// English, each once (compared without regard to case): the only links a refill may delete, since a
// link of another name is someone else's.
VXStringArray StartMenuSetLinkNames(const CShortcutProduct& product, const CShortcutTranslate& translate);

// The one shortcut to the program that the desktop and Quick Launch get: named by the display name,
// starting the install folder + the main program, with "application.ico" from the art folders.
CShortcutLink ProgramShortcut(const CShortcutProduct& product, std::u16string_view installFolder);

// The Quick Launch folder below the user's roaming application-data folder.
inline constexpr std::u16string_view kQuickLaunchFolder = u"Microsoft\\Internet Explorer\\Quick Launch\\";
