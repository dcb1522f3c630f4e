// What completion leaves behind for the next logon, and how the package installer reads it back:
// the value names and texts of the completion list, the restart test, the RunOnce command and the
// completion note for the outer setup. No registry and no files here: the Win32 side (win/Completion,
// win/FinishInstall) writes and reads them, so the texts and rules are tested on their own.
//
// Platform-free. Thread: any (pure functions).
#pragma once

#include <string_view>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// Settings group that holds the completion list, below the product's settings root.
inline constexpr std::u16string_view kCompletionGroup = u"Installer\\Finalize";
// The RunOnce value under HKEY_CURRENT_USER that starts the package installer at the next logon.
inline constexpr std::u16string_view kRunOnceKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr std::u16string_view kRunOnceValue = u"Install Wizard Completion";
inline constexpr std::u16string_view kPackageInstallerName = u"PackageInstaller.exe";
inline constexpr std::u16string_view kFinishInstallSwitch = u"/FinishInstall";
// The completion note: file name in the setup folder and its first line.
inline constexpr std::u16string_view kFinishNoteName = u"Finish.txt";
inline constexpr std::u16string_view kFinishNoteMarker = u"VXFI0001";

// Finish action of the finish page.
enum CFinishAction : int {
    kFinishNothing = 0,
    kFinishRestart = 1,
    kFinishRunProgram = 2,
};

// One pending operation: as the engine records it (CEngineResult) and as the package installer reads
// it back from the completion list.
enum CPendingKind : int {
    kPendingInvalid = 0,   // not "first|second", or an empty first field
    kPendingCopy = 1,      // kept copy | target: copy the kept copy over the target
    kPendingDelete = 2,    // path | "_DELETEFILE"
    kPendingRegister = 3,  // target | "_REGISTERFILE"
    kPendingKeptOnly = 4,  // kept copy | (empty): a package kept for the package step, no target
};
struct CPendingEntry {
    CPendingKind kind = kPendingInvalid;
    VXString first;   // kept copy, path to delete, or file to register
    VXString second;  // target of a copy; empty otherwise
    // The target (the path to delete, the file to register) lies in the native view of 64-bit Windows
    // ("|_NATIVEVIEW" after the two fields); a kept copy is always in the product's folder, which
    // looks the same in both views.
    bool nativeView = false;
};

struct CCompletionValue {
    VXString name;
    VXString value;
};

// The text of |entry| as the completion list stores it, which the package installer (and every
// earlier release of it) reads: the two fields joined by "|", the second being the target of a copy,
// empty for a kept package, "_DELETEFILE" or "_REGISTERFILE"; "|_NATIVEVIEW" after them for an entry
// of the native view. ParsePendingEntry reads it back.
VXString PendingEntryText(const CPendingEntry& entry);

// The completion list for |fileOperations| and |registrations|, in the order it is written: every
// file operation in list order, deletions as "Delete File (%d)" and all others as "Install File (%d)",
// each kind counted from 0; then "Register File (%d)" for each registration with its index. The values
// are the entries' texts (PendingEntryText).
std::vector<CCompletionValue> CompletionListValues(const std::vector<CPendingEntry>& fileOperations,
                                                   const std::vector<CPendingEntry>& registrations);

// Whether Windows must restart to finish the install: |restartNeeded| (a file waits for replacement
// at the next start), or any pending file operation, the last one included, unless it names the
// shell extension ("shellext.dll", ignoring case, in either field), which is taken over at the next
// logon without a restart.
bool IsRestartRequired(bool restartNeeded, const std::vector<CPendingEntry>& fileOperations);

int ChooseFinishAction(bool restartRequired, bool noRun);

// The RunOnce command: the quoted package installer in |destination| (which ends with a backslash)
// followed by the quoted "/FinishInstall".
VXString RunOnceCommand(std::u16string_view destination);

// The completion note's text (without the byte-order mark, which the writer adds): the marker, a line
// break and the installed main program's full path, with no line end after it.
VXString FinishNoteText(std::u16string_view destination, std::u16string_view mainProgram);

// Whether |mainProgram| is the media-server product's program ("Tolvar" anywhere, ignoring case).
bool IsMediaServerProduct(std::u16string_view mainProgram);

// Splits an entry at its first "|" (Windows paths cannot hold one). A third field may only be the
// native-view marker; anything else there makes the entry invalid. The markers are compared without
// regard to case.
CPendingEntry ParsePendingEntry(std::u16string_view text);

// The kind of completion-list value by its name ("Install File (3)" and the like); kPendingInvalid
// for a name that is none of the three. Names compare without regard to case, as registry names do.
CPendingKind CompletionValueKind(std::u16string_view name);

// Whether the package installer may carry out |entry| (read from the completion list, which anyone
// with access to the user's settings can edit, and which a failed write may have cut short). The
// installer only ever writes full paths ("X:\..." or "\\server\share\...") without empty, "." or
// ".." parts; a kept copy lies in |ownFolder| + "Setup\" and has its target's file name, and a file
// to delete lies in |ownFolder| (the installed product's folder, where the package installer runs).
// Anything else is refused, so a tampered or truncated entry cannot delete or overwrite files the
// installer did not put there.
bool IsCompletionEntryAllowed(const CPendingEntry& entry, std::u16string_view ownFolder);

// The machine's copy of the completion list. The user's list lives in the user's settings, which any
// program the user runs can write, while the completion run may run with an administrator's rights: so
// the installer writes every entry a second time below HKEY_LOCAL_MACHINE, which only administrators
// can write, and the package installer carries out only entries found there with the same name and
// exactly the same text. One key per product (name code 3), beside the installations record
// "Software\Quorvel\Hubrell\Installations"; always in the 32-bit registry view, on both sides.
inline constexpr std::u16string_view kMachineCompletionKey = u"Software\\Quorvel\\Hubrell\\Completion";
// The key path for |productKeyName|; empty when the name cannot be a single key name (empty, blank,
// holding a backslash).
VXString MachineCompletionKeyPath(std::u16string_view productKeyName);

// Whether the user's entry |name| = |text| is one the installer wrote: |machineList| holds a value of
// that name (names compare without regard to case, as registry names do) whose text is exactly |text|.
bool IsInMachineCompletionList(std::u16string_view name, std::u16string_view text,
                               const std::vector<CCompletionValue>& machineList);
