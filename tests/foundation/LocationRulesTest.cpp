// The platform-free rules of the location service: which registered installation is this program's,
// folder comparison, drive roots, the music folder fall-back and the resource folders.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/VXLocationRules.h"

namespace {

using namespace VXLocationRules;

// One row of the installation table: the registered entries in registry order as name and path
// pairs, the four query fields, and the path expected back, where an empty expected path means no
// installation is chosen.
struct InstallCase {
    const char* what;
    std::vector<VXInstallationEntry> entries;
    const char16_t* installationName;
    const char16_t* defaultName;
    const char16_t* programFolder;
    const char16_t* modulePath;
    const char16_t* expected;
};

const std::vector<InstallCase>& InstallCases() {
    static const std::vector<InstallCase> cases = {
        {"nothing registered", {}, u"", u"", u"C:\\Setup\\", u"C:\\Setup\\Setup.exe", u""},
        {"the default installation when none holds the program",
         {{u"Sonarel 21", u"C:\\Apps\\Sonarel 21\\"}, {u"Sonarel 22", u"C:\\Apps\\Sonarel 22\\"}},
         u"", u"Sonarel 22", u"D:\\Setup\\", u"D:\\Setup\\Setup.exe", u"C:\\Apps\\Sonarel 22\\"},
        {"the installation holding the program wins over an earlier default",
         {{u"Sonarel 21", u"C:\\Apps\\Sonarel 21\\"}, {u"Sonarel 22", u"C:\\Apps\\Sonarel 22\\"}},
         u"", u"Sonarel 21", u"c:\\apps\\sonarel 22\\bin\\", u"", u"C:\\Apps\\Sonarel 22\\"},
        {"the running module's path counts as well",
         {{u"A", u"C:\\A"}, {u"B", u"C:\\B"}}, u"", u"", u"D:\\Elsewhere\\", u"C:\\B\\Modules\\Tools.dll", u"C:\\B"},
        {"the program folder itself, registered without a backslash",
         {{u"A", u"C:\\Apps\\A"}}, u"", u"", u"C:\\Apps\\A\\", u"", u"C:\\Apps\\A"},
        {"a sibling folder with a longer name does not hold the program",
         {{u"Old", u"C:\\Apps\\Sonarel"}, {u"New", u"C:\\Apps\\Sonarel 22"}},
         u"", u"Old", u"C:\\Apps\\Sonarel 22\\", u"", u"C:\\Apps\\Sonarel 22"},
        {"a sibling folder alone falls back to the default",
         {{u"Old", u"C:\\Apps\\Sonarel"}}, u"", u"Old", u"C:\\Apps\\Sonarel 22\\", u"", u"C:\\Apps\\Sonarel"},
        {"entries without a path are skipped, even the default",
         {{u"Sonarel 22", u""}}, u"", u"Sonarel 22", u"C:\\Setup\\", u"", u""},
        {"the default name compares exactly",
         {{u"sonarel 22", u"C:\\S\\"}}, u"", u"Sonarel 22", u"D:\\Setup\\", u"", u""},
        {"an asked name compares exactly", {{u"beta", u"C:\\Beta\\"}}, u"Beta", u"", u"C:\\Beta\\", u"", u""},
        {"the first entry of an asked name, not the program's folder",
         {{u"Other", u"C:\\Setup\\"}, {u"Beta", u"C:\\Beta1\\"}, {u"Beta", u"C:\\Beta2\\"}},
         u"Beta", u"Other", u"C:\\Setup\\", u"", u"C:\\Beta1\\"},
        {"an asked name without a path is skipped",
         {{u"Beta", u""}, {u"Beta", u"C:\\B\\"}}, u"Beta", u"", u"", u"", u"C:\\B\\"},
    };
    return cases;
}

// Each row gets a fresh query. Results are compared as UTF-8 so a failure prints readable text,
// and SCOPED_TRACE tags it with the row's description.
TEST(InstallPathChoice, ChoosesTheProgramsInstallation) {
    for (const InstallCase& c : InstallCases()) {
        SCOPED_TRACE(c.what);
        VXInstallPathQuery query;
        query.installationName = c.installationName;
        query.defaultName = c.defaultName;
        query.programFolder = c.programFolder;
        query.modulePath = c.modulePath;
        EXPECT_EQ(ChooseInstallPath(c.entries, query).ToUtf8(), VXString(c.expected).ToUtf8());
    }
}

struct TextPair {
    const char16_t* input;
    const char16_t* expected;
};

// FolderOf keeps everything up to and including the last backslash or slash. "C:\Setup.exe" gives
// "C:\". A bare file name or an empty path gives an empty folder.
TEST(FolderRules, TakesTheFolderOfAPath) {
    const TextPair cases[] = {
        {u"C:\\Setup\\Setup.exe", u"C:\\Setup\\"},
        {u"C:\\Setup.exe", u"C:\\"},
        {u"\\\\srv\\share\\Setup.exe", u"\\\\srv\\share\\"},
        {u"C:/x/y.exe", u"C:/x/"},
        {u"Setup.exe", u""},
        {u"", u""},
    };
    for (const TextPair& c : cases) EXPECT_EQ(FolderOf(c.input), c.expected) << VXString(c.input).ToUtf8();
}

// A drive letter gets a separator added ("d:" gives "d:\"). A UNC root needs both a server and a
// share, so "\\server" or an empty server name gives nothing. A relative path also gives nothing.
// The input's own kind of separator is kept, so "//server/share/x" gives "//server/share/".
TEST(FolderRules, FindsTheRootOfADrive) {
    const TextPair cases[] = {
        {u"C:\\Apps\\Sonarel\\", u"C:\\"},
        {u"d:", u"d:\\"},
        {u"\\\\server\\share\\Apps\\", u"\\\\server\\share\\"},
        {u"\\\\server\\share", u"\\\\server\\share\\"},
        {u"//server/share/x", u"//server/share/"},
        {u"C:/x", u"C:/"},
        {u"\\\\server", u""},
        {u"\\\\\\share", u""},
        {u"Apps\\Sonarel", u""},
        {u"", u""},
    };
    for (const TextPair& c : cases) EXPECT_EQ(RootOf(c.input), c.expected) << VXString(c.input).ToUtf8();
}

// "My Music\" is appended, with a backslash added first when the input lacks one. A folder already
// named my music in any case is only given its trailing backslash. An empty input stays empty.
TEST(FolderRules, MakesTheMusicFolderFromAFallback) {
    const TextPair cases[] = {
        {u"C:\\Users\\Ann\\Documents\\", u"C:\\Users\\Ann\\Documents\\My Music\\"},
        {u"C:\\Users\\Ann\\Documents", u"C:\\Users\\Ann\\Documents\\My Music\\"},
        {u"C:\\", u"C:\\My Music\\"},
        {u"C:\\Users\\Ann\\my music", u"C:\\Users\\Ann\\my music\\"},   // already named so
        {u"", u""},
    };
    for (const TextPair& c : cases) EXPECT_EQ(MusicFolderFrom(c.input), c.expected) << VXString(c.input).ToUtf8();
}

// Kinds 0 to 5 cover resources and art, and the "any" kinds list the custom folder before the
// default one. Kinds 6, 7 and -1 list nothing. WebPagesFolder answers only kinds 7 and 8, and the
// extension list is checked in a fixed order.
TEST(ResourceRules, ListsTheFoldersOfEachKind) {
    struct KindCase {
        int kind;
        std::vector<std::u16string> folders;
    };
    const KindCase cases[] = {
        {0, {u"Custom Resources\\", u"Default Resources\\"}},
        {1, {u"Default Resources\\"}},
        {2, {u"Custom Resources\\"}},
        {3, {u"Custom Art\\", u"Default Art\\"}},
        {4, {u"Default Art\\"}},
        {5, {u"Custom Art\\"}},
        {6, {}},
        {7, {}},
        {-1, {}},
    };
    for (const KindCase& c : cases) {
        std::vector<std::u16string> folders;
        for (const char16_t* folder : ResourceFolders(c.kind)) folders.emplace_back(folder);
        EXPECT_EQ(folders, c.folders) << "kind " << c.kind;
    }
    EXPECT_EQ(WebPagesFolder(7), u"Default Webpages\\");
    EXPECT_EQ(WebPagesFolder(8), u"Custom Webpages\\");
    EXPECT_TRUE(WebPagesFolder(3).empty());
    std::vector<std::u16string> extensions;
    for (const char16_t* extension : ImageExtensions()) extensions.emplace_back(extension);
    EXPECT_EQ(extensions, (std::vector<std::u16string>{u".png", u".jpg", u".gif", u".bmp", u".tif"}));
}

}  // namespace
