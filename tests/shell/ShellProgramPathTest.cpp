// The path the shell registration writes for a program in the system folder, by how the machine looks.
#include <gtest/gtest.h>

#include <map>

#include "shell/ShellProgramPath.h"

namespace {

// Converts through VXString to UTF-8 so that EXPECT_EQ compares and prints plain byte strings
// instead of char16_t text.
std::string U8(std::u16string_view text) { return VXString(text).ToUtf8(); }

using FolderContents = std::map<std::u16string, CSystemFolderFile>;

// Builds a folder probe from a name-to-file map. The lambda holds its own copy of the map. A name
// the map lacks yields a default CSystemFolderFile, so an empty map stands for a folder that holds
// nothing.
std::function<CSystemFolderFile(std::u16string_view)> Holding(FolderContents contents) {
    return [contents](std::u16string_view name) {
        const auto found = contents.find(std::u16string(name));
        return found == contents.end() ? CSystemFolderFile() : found->second;
    };
}

// Each case gives the WoW64 state, what each folder holds (keyed by the name after the system
// folder), the input path and the expected path. Together they show that the path moves to
// SysWOW64 only under WoW64, and only for a direct child of the system folder that the 32-bit
// folder holds. That child may even be a non-image. When both folders hold the name, the 32-bit
// one wins.
TEST(ShellProgramPath, NamesTheFolderThatHoldsTheFile) {
    const CSystemFolderFile image32{true, kImage32};
    const CSystemFolderFile image64{true, kImage64};
    // A file that exists but is no program image (kImageNone).
    const CSystemFolderFile data{true, kImageNone};
    const std::u16string_view launcher = u"C:\\windows\\system32\\Sonarel Launcher.exe";
    struct Case {
        const char* what;
        bool wow64;
        FolderContents native;
        FolderContents folder32;
        std::u16string_view path;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {"32-bit Windows: one system folder", false, {{u"Sonarel Launcher.exe", image32}}, {}, launcher, launcher},
        {"WoW64, 32-bit image in the 32-bit folder", true, {}, {{u"Sonarel Launcher.exe", image32}}, launcher,
         u"C:\\windows\\SysWOW64\\Sonarel Launcher.exe"},
        {"WoW64, any case of the folder name", true, {}, {{u"Sonarel Launcher.exe", image32}},
         u"c:\\WINDOWS\\System32\\Sonarel Launcher.exe", u"C:\\windows\\SysWOW64\\Sonarel Launcher.exe"},
        {"WoW64, 64-bit image in the native folder", true, {{u"Sonarel Launcher.exe", image64}}, {}, launcher,
         launcher},
        {"WoW64, both: the 32-bit image the installer put there", true, {{u"Sonarel Launcher.exe", image64}},
         {{u"Sonarel Launcher.exe", image32}}, launcher, u"C:\\windows\\SysWOW64\\Sonarel Launcher.exe"},
        {"WoW64, only the 32-bit folder holds the name", true, {}, {{u"Sonarel Launcher.exe", data}}, launcher,
         u"C:\\windows\\SysWOW64\\Sonarel Launcher.exe"},
        {"WoW64, only the native folder holds the name", true, {{u"Sonarel Launcher.exe", data}}, {}, launcher,
         launcher},
        {"WoW64, neither folder holds it", true, {}, {}, launcher, launcher},
        {"WoW64, outside the system folder", true, {}, {{u"Sonarel Launcher.exe", image32}},
         u"C:\\Program Files\\Sonarel\\Sonarel Launcher.exe", u"C:\\Program Files\\Sonarel\\Sonarel Launcher.exe"},
        {"WoW64, a folder only sharing the stem", true, {}, {{u"Sonarel Launcher.exe", image32}},
         u"C:\\windows\\system32x\\Sonarel Launcher.exe", u"C:\\windows\\system32x\\Sonarel Launcher.exe"},
        {"WoW64, a subfolder of the system folder", true, {}, {{u"sub\\Sonarel Launcher.exe", image32}},
         u"C:\\windows\\system32\\sub\\Sonarel Launcher.exe", u"C:\\windows\\system32\\sub\\Sonarel Launcher.exe"},
        {"WoW64, a name that leaves the folder", true, {}, {{u"..", image32}}, u"C:\\windows\\system32\\..",
         u"C:\\windows\\system32\\.."},
        {"WoW64, the folder itself", true, {}, {{u"", image32}}, u"C:\\windows\\system32\\",
         u"C:\\windows\\system32\\"},
    };
    // A fresh CSystemFolders for each case, so no probe or folder leaks from one case into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSystemFolders folders;
        folders.wow64 = c.wow64;
        folders.system = u"C:\\windows\\system32\\";
        // Only WoW64 cases get a 32-bit folder; on 32-bit Windows there is one system folder.
        if (c.wow64) folders.system32Bit = u"C:\\windows\\SysWOW64\\";
        folders.inNative = Holding(c.native);
        folders.in32Bit = Holding(c.folder32);
        // Both sides go through U8, so a mismatch prints as readable text.
        EXPECT_EQ(U8(ShellProgramPath(VXString(c.path), folders).View()), U8(c.expected));
    }
}

// The rewrite needs both a probe and a named 32-bit folder; without either, the path is returned
// as given.
TEST(ShellProgramPath, WithoutProbesOrA32BitFolderThePathStays) {
    CSystemFolders folders;
    folders.wow64 = true;
    folders.system = u"C:\\windows\\system32\\";
    folders.system32Bit = u"C:\\windows\\SysWOW64\\";
    const VXString launcher(u"C:\\windows\\system32\\Sonarel Launcher.exe");
    // inNative and in32Bit are still unset here.
    EXPECT_EQ(ShellProgramPath(launcher, folders), launcher) << "no probes: nothing is known to be anywhere";
    folders.in32Bit = Holding({{u"Sonarel Launcher.exe", {true, kImage32}}});
    // Now the probe reports a 32-bit image, but the empty system32Bit leaves nothing to rewrite
    // to.
    folders.system32Bit = VXString();
    EXPECT_EQ(ShellProgramPath(launcher, folders), launcher) << "no 32-bit folder to name";
    // An empty path comes back empty.
    EXPECT_EQ(ShellProgramPath(VXString(), folders), VXString()) << "no launcher";
}

}  // namespace
