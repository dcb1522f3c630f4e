// Which path of a program the shell registration writes when the installer is a 32-bit process on
// 64-bit Windows. Such a process names the system folder "system32", but its file calls land in the
// 32-bit system folder (SysWOW64) instead. The registry keys the registration writes are shared by
// both registry views and read by 64-bit Explorer, for which "system32" is the native folder: a
// 32-bit program the installer put "into system32" must be named by the 32-bit folder's own name, or
// every command that starts it points at a missing file for 64-bit readers.
//
// Platform-free: the caller says how the machine looks and how to see a file in either folder.
// Thread: any (pure apart from the caller's probes).
#pragma once

#include <functional>
#include <string_view>

#include "foundation/ProgramImage.h"
#include "foundation/VXString.h"

// What a system folder holds under one file name.
struct CSystemFolderFile {
    bool exists = false;
    CImageKind kind = kImageNone;  // kImageNone also for a file that is no program image
};

struct CSystemFolders {
    // True when this process is 32-bit on 64-bit Windows (its system folder is redirected).
    bool wow64 = false;
    // The system folder as this process names it (GetSystemDirectory), with a trailing backslash.
    VXString system;
    // The 32-bit system folder by its own name (GetSystemWow64Directory), with a trailing backslash;
    // empty when there is none.
    VXString system32Bit;
    // What the native system folder (for 64-bit programs) and the 32-bit one hold under |fileName|.
    // Unset: nothing.
    std::function<CSystemFolderFile(std::u16string_view fileName)> inNative;
    std::function<CSystemFolderFile(std::u16string_view fileName)> in32Bit;
};

// The path to write for |path|: unchanged unless this is a WoW64 process and |path| names a file
// directly in its system folder. Then the 32-bit folder's own path when that folder holds a 32-bit
// image of the name, or when only that folder holds the name; |path| itself (the native folder for
// every reader) when the native folder holds a 64-bit image of the name; otherwise unchanged.
VXString ShellProgramPath(const VXString& path, const CSystemFolders& folders);
