#include "shell/ShellProgramPath.h"

VXString ShellProgramPath(const VXString& path, const CSystemFolders& folders) {
    if (!folders.wow64 || folders.system.IsEmpty() || folders.system32Bit.IsEmpty()) return path;
    if (!path.StartsWith(folders.system.View(), true)) return path;
    const VXString fileName = path.Mid(folders.system.Length());
    // Only a file directly in the folder: the redirection has exempt subfolders, and a name that walks
    // elsewhere ("..") is not a system-folder file at all.
    if (fileName.IsEmpty() || fileName.View().find_first_of(u"\\/") != std::u16string_view::npos ||
        fileName == u"." || fileName == u"..") {
        return path;
    }
    const CSystemFolderFile in32 = folders.in32Bit ? folders.in32Bit(fileName.View()) : CSystemFolderFile();
    const CSystemFolderFile native = folders.inNative ? folders.inNative(fileName.View()) : CSystemFolderFile();
    const VXString path32 = folders.system32Bit + fileName;
    if (in32.exists && in32.kind == kImage32) return path32;
    if (native.exists && native.kind == kImage64) return path;
    if (in32.exists && !native.exists) return path32;
    return path;
}
