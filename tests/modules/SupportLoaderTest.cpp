// The support-module loader against real modules copied into scratch folders, and against fixture
// modules that fail on purpose. Every "Critical Error" box is found by this process's id, read and
// dismissed by the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleTestSupport.h"
#include "foundation/VXStringArray.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

using vxtest::DialogDriver;
using vxtest::ScratchFolder;

namespace {

// The tools module's name is never written out here: the test checks that it is not in this program.
std::wstring ToolsFile() { return std::wstring(VXSupportModules::ToolsModuleName().wc_str()); }
// The six modules besides the tools module. Their order here does not matter: this list only feeds
// copying and the per-file checks, while the loader's own order is checked in
// KeepsTheToolsModuleNameScrambled.
const wchar_t* const kOtherModuleFiles[] = {L"VXReader.dll", L"VXDisc.dll",       L"VXPlayer.dll",
                                            L"VXImage.dll",  L"VXTelevision.dll", L"VXWMFactory.dll"};
// Seven files in all. The tools module's name is asked from the loader at run time and put first,
// followed by the six literal names.
std::vector<std::wstring> ModuleFiles() {
    std::vector<std::wstring> files{ToolsFile()};
    files.insert(files.end(), std::begin(kOtherModuleFiles), std::end(kOtherModuleFiles));
    return files;
}
// The product description and the two language files. They are copied next to the modules so that
// product information and translation can start from the module folder.
const wchar_t* const kDataFiles[] = {L"Product.xml", L"Language English.xml", L"Language German.xml"};

// Copies a file from the folder of this test program. The ASSERT only leaves this helper, so the
// caller keeps going, but the test is already marked failed, with the file name and the Windows
// error in the message.
void CopyFromBin(const std::wstring& name, const std::wstring& target) {
    ASSERT_TRUE(::CopyFileW((vxtest::BinFolder() + name).c_str(), target.c_str(), FALSE))
        << vxtest::Utf8(name) << " error " << ::GetLastError();
}

// The real modules and their data in |folder|.
void InstallModules(const ScratchFolder& folder) {
    for (const std::wstring& name : ModuleFiles()) CopyFromBin(name, folder / name);
    for (const wchar_t* name : kDataFiles) CopyFromBin(name, folder / name);
}

// Full path of this test program. The critical-error text names this path, and the name check
// scans this file's image; a path longer than MAX_PATH comes back cut.
std::wstring InstallerPath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The exact box text, CRLF pairs included. The error text is placed after "reported the following
// error", which is the second slot mentioned in FailureCase.
std::wstring ExpectedCriticalText(const std::wstring& error) {
    return L"The following module has failed to load:\r\n" + InstallerPath() +
           L"\r\n\r\nIt has reported the following error:\r\n\r\n" + error +
           L"\r\n\r\nPlease reinstall the latest version of the program.";
}

// instance is this program's own module handle. silent true makes the loader write to
// fallbackLogPath instead of showing a box, and an omitted log gives an empty path.
VXSupportLoadSettings Settings(const std::wstring& folder, bool silent, const std::wstring& log = {}) {
    VXSupportLoadSettings settings;
    settings.moduleFolder = VXString(folder.c_str());
    settings.instance = ::GetModuleHandleW(nullptr);
    settings.silent = silent;
    settings.fallbackLogPath = VXString(log.c_str());
    return settings;
}

// Turns a VXString into a std::wstring so EXPECT_EQ can compare it with wide literals and scratch
// paths.
std::wstring W(const VXString& s) { return std::wstring(s.wc_str()); }

// GetModuleHandleW given a full path answers only for that exact file mapped in this process. So
// this proves that Unload or a failed Load really unmapped a module rather than just forgetting
// it.
bool IsMapped(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

struct JoinCase {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* expected;
};
// A backslash is added only when the folder lacks one. A name with ":\" at index 1, or one
// starting with two backslashes, is already full and replaces the folder. "C:VXDisc.dll" has no
// ":\" at index 1, so it is joined like a plain name. An empty folder leaves the bare name.
const JoinCase kJoinCases[] = {
    {u"C:\\Setup\\Playvane\\", u"VXReader.dll", u"C:\\Setup\\Playvane\\VXReader.dll"},
    {u"C:\\Setup\\Playvane", u"VXReader.dll", u"C:\\Setup\\Playvane\\VXReader.dll"},
    {u"C:\\Setup\\Playvane\\", u"D:\\Other\\VXReader.dll", u"D:\\Other\\VXReader.dll"},
    {u"C:\\Setup\\Playvane\\", u"\\\\server\\share\\VXDisc.dll", u"\\\\server\\share\\VXDisc.dll"},
    {u"C:\\Setup\\Playvane\\", u"C:VXDisc.dll", u"C:\\Setup\\Playvane\\C:VXDisc.dll"},  // no ":\" at index 1
    {u"\\\\server\\setup\\Playvane\\", u"VXImage.dll", u"\\\\server\\setup\\Playvane\\VXImage.dll"},
    {u"", u"VXImage.dll", u"VXImage.dll"},  // joined, and then refused: not a full path
};

// ModulePath is called statically, with no modules loaded, so only the joining rule is tested
// here.
TEST(SupportModuleLoader, JoinsModuleNamesToTheModuleFolder) {
    for (const JoinCase& c : kJoinCases) {
        SCOPED_TRACE(VXString(c.name).ToUtf8());
        EXPECT_EQ(VXSupportModules::ModulePath(c.folder, c.name), VXString(c.expected));
    }
}

TEST(SupportModuleLoader, KeepsTheToolsModuleNameScrambled) {
    // The name is joined from two literals at run time, so this line does not store its full wide
    // form as one literal.
    const std::wstring plain = std::wstring(L"VXTools") + L".dll";
    EXPECT_EQ(W(VXSupportModules::ToolsModuleName()), plain);
    // 11 is the 7 characters of the stem plus the 4 of ".dll".
    EXPECT_EQ(VXSupportModules::ToolsModuleName().Length(), 11);
    // The plain name must not be readable in the program that carries the loader.
    const std::string image = vxtest::ReadBytes(InstallerPath());
    ASSERT_FALSE(image.empty());
    // The same characters as raw bytes, two per wchar_t on Windows (22 bytes here). That is how a
    // wide literal would lie in the image.
    const std::string wide(reinterpret_cast<const char*>(plain.c_str()), plain.size() * sizeof(wchar_t));
    EXPECT_EQ(image.find(wide), std::string::npos);
    // The copying order: the tools module first, then the six others.
    ASSERT_EQ(VXSupportModules::ModuleCount(), 7);
    const wchar_t* const order[] = {L"VXImage.dll", L"VXReader.dll", L"VXDisc.dll", L"VXPlayer.dll", L"VXWMFactory.dll",
                                    L"VXTelevision.dll"};
    EXPECT_EQ(W(VXSupportModules::ModuleName(0)), plain);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(W(VXSupportModules::ModuleName(i + 1)), order[i]);
    EXPECT_TRUE(VXSupportModules::ModuleName(7).IsEmpty());
}

TEST(SupportModuleLoader, LoadsEveryModuleAndFreesThemAtUnload) {
    ScratchFolder folder(L"loader-all");
    InstallModules(folder);
    VXSupportModules modules;
    // A successful load shows no box, so no DialogDriver is needed even with silent false.
    ASSERT_TRUE(modules.Load(Settings(folder.Path(), false)));
    ASSERT_NE(modules.Tools(), nullptr);
    ASSERT_NE(modules.ProductInfo(), nullptr);
    vxtest::DllText name;
    // The name comes from the real Product.xml copied by InstallModules, not from a fixture.
    EXPECT_TRUE(modules.ProductInfo()->GetName(kVXNameKey, &name));
    EXPECT_EQ(name.text, L"Sonarel 22");
    EXPECT_NE(modules.Settings(), nullptr);
    EXPECT_NE(modules.Log(), nullptr);
    EXPECT_NE(modules.Player(), nullptr);
    EXPECT_NE(modules.Image(), nullptr);
    EXPECT_NE(modules.Television(), nullptr);
    // A local path gives a file stream. Open succeeding and a size above zero show that it reads
    // the copied description; the stream is handed back with Release.
    IVXReaderStream* stream = modules.CreateGenericReader(VXString((folder / L"Product.xml").c_str()));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->Open());
    EXPECT_GT(stream->GetSize(), 0);
    stream->Release();
    // http and https have internet streams (nothing is requested until Open); other schemes and
    // local paths have none.
    IVXReaderStream* internet = modules.CreateInternetReader(VXString(u"https://www.vexton.com/"));
    // An https stream is made without contacting the host, so it is not closed before Open.
    ASSERT_NE(internet, nullptr);
    EXPECT_FALSE(internet->IsClosed());
    internet->Release();
    // An ftp URL and a local file path get no internet stream.
    EXPECT_EQ(modules.CreateInternetReader(VXString(u"ftp://www.vexton.com/")), nullptr);
    EXPECT_EQ(modules.CreateInternetReader(VXString((folder / L"Product.xml").c_str())), nullptr);
    // LoadedModulePath is keyed by the bare file name and must give the full path inside the
    // scratch folder. This shows that every module came from moduleFolder and nowhere else.
    for (const std::wstring& file : ModuleFiles()) {
        SCOPED_TRACE(vxtest::Utf8(file));
        EXPECT_EQ(W(modules.LoadedModulePath(AsU16(file.c_str()))), folder / file);
        EXPECT_TRUE(IsMapped(folder / file));
    }
    // After Unload, IsLoaded and the accessors go back to their empty state, and each file is
    // unmapped and has no recorded path.
    modules.Unload();
    EXPECT_FALSE(modules.IsLoaded());
    EXPECT_EQ(modules.Tools(), nullptr);
    for (const std::wstring& file : ModuleFiles()) {
        SCOPED_TRACE(vxtest::Utf8(file));
        EXPECT_FALSE(IsMapped(folder / file));
        EXPECT_TRUE(modules.LoadedModulePath(AsU16(file.c_str())).IsEmpty());
    }
}

TEST(SupportModuleLoader, FreesAnOptionalModuleWithoutItsGetEntryPoint) {
    ScratchFolder folder(L"loader-noentry");
    InstallModules(folder);
    // FixtureEmptyModule exports no entry point. Copied under the names of two optional modules,
    // it lets Load still succeed: those two accessors stay null and their files are unmapped
    // again, while Image, loaded normally, is kept.
    CopyFromBin(L"FixtureEmptyModule.dll", folder / L"VXPlayer.dll");
    CopyFromBin(L"FixtureEmptyModule.dll", folder / L"VXTelevision.dll");
    VXSupportModules modules;
    ASSERT_TRUE(modules.Load(Settings(folder.Path(), false)));
    EXPECT_EQ(modules.Player(), nullptr);
    EXPECT_EQ(modules.Television(), nullptr);
    EXPECT_FALSE(IsMapped(folder / L"VXPlayer.dll"));
    EXPECT_FALSE(IsMapped(folder / L"VXTelevision.dll"));
    EXPECT_TRUE(modules.LoadedModulePath(u"VXPlayer.dll").IsEmpty());
    EXPECT_NE(modules.Image(), nullptr);
    modules.Unload();
}

// One way the tools module can fail, with the text the critical box must show for it.
struct FailureCase {
    const char* title;
    const wchar_t* toolsFile;    // copied as the tools module; null: none at all
    const wchar_t* toolsMode;    // VX_FIXTURE_TOOLS
    const wchar_t* moduleError;  // VX_FIXTURE_ERROR; null: not set
    const wchar_t* shownError;   // the second %s of the message
};
// The first three cases never reach product information and all show the generic loading text. The
// last two reach it: the module's own error is shown when the fixture reports one, and otherwise
// the "Unknown error" text.
const FailureCase kFailureCases[] = {
    {"no tools module", nullptr, nullptr, nullptr, L"Failed to load VXTools"},
    {"tools module without its entry point", L"FixtureEmptyModule.dll", nullptr, nullptr, L"Failed to load VXTools"},
    {"entry point returns nothing", L"FixtureFailingTools.dll", L"null", nullptr, L"Failed to load VXTools"},
    {"product information reports an error", L"FixtureFailingTools.dll", nullptr,
     L"The product description is damaged (line 3).", L"The product description is damaged (line 3)."},
    {"product information fails silently", L"FixtureFailingTools.dll", nullptr, nullptr,
     L"Unknown error loading product information"},
};

// Sets an environment variable read by the fixture modules for as long as this object lives, and
// deletes it at the end. A null value deletes it at once, so that case runs with the variable
// unset. Only the name pointer is kept, so it must outlive the object, as the literals used here
// do.
class Environment {
public:
    Environment(const wchar_t* name, const wchar_t* value) : name_(name) { ::SetEnvironmentVariableW(name, value); }
    ~Environment() { ::SetEnvironmentVariableW(name_, nullptr); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const wchar_t* name_;
};

TEST(SupportModuleLoader, ShowsCriticalErrorWithTheReasonAndFreesTheModule) {
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.title);
        // Each case gets a fresh folder of the same name. The previous case's folder was deleted
        // when its iteration ended, and the constructor empties it again.
        ScratchFolder folder(L"loader-fail");
        const std::wstring toolsPath = folder / ToolsFile();
        // With no tools file given, the folder stays empty and the module is simply missing.
        if (c.toolsFile) CopyFromBin(c.toolsFile, toolsPath);
        Environment mode(L"VX_FIXTURE_TOOLS", c.toolsMode);
        Environment error(L"VX_FIXTURE_ERROR", c.moduleError);
        VXSupportModules modules;
        // The driver starts before Load because Load does not return until the modal "Critical
        // Error" box is closed. The driver presses OK.
        DialogDriver driver(L"OK");
        EXPECT_FALSE(modules.Load(Settings(folder.Path(), false)));
        // Seen waits for the driver thread, so the recorded caption, text and buttons are complete
        // before they are checked.
        const vxtest::SeenDialog& seen = driver.Seen();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.caption, L"Critical Error");
        EXPECT_EQ(seen.text, ExpectedCriticalText(c.shownError));
        EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_FALSE(modules.IsLoaded());
        EXPECT_EQ(modules.Tools(), nullptr);
        // Even after a failure the module file must be unmapped, not just forgotten by the loader.
        EXPECT_FALSE(IsMapped(toolsPath)) << "a module that failed must not stay loaded";
    }
}

TEST(SupportModuleLoader, SilentCriticalErrorIsLoggedAndNeverWaits) {
    // The folder stays empty, so the tools module is missing and the logged error is "Failed to
    // load VXTools".
    ScratchFolder folder(L"loader-silent");
    const std::wstring log = folder / L"setup.log";
    VXSupportModules modules;
    DialogDriver driver(L"OK");
    EXPECT_FALSE(modules.Load(Settings(folder.Path(), true, log)));
    // Stop ends the driver's polling once Load has returned. Without it, Seen would wait for the
    // 20-second deadline and then end the process.
    driver.Stop();
    EXPECT_FALSE(driver.Seen().found) << "a silent install showed a message box";
    const std::string written = vxtest::ReadBytes(log);
    EXPECT_NE(written.find("Critical Error"), std::string::npos) << written;
    EXPECT_NE(written.find("Failed to load VXTools"), std::string::npos) << written;
    EXPECT_NE(written.find("Please reinstall the latest version of the program."), std::string::npos) << written;
}

TEST(SupportModuleLoader, NeverLoadsThroughTheSearchPath) {
    // The modules lie in the current folder, but the module folder is relative: nothing may be loaded.
    ScratchFolder folder(L"loader-relative");
    InstallModules(folder);
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.Path().c_str()));
    VXSupportModules modules;
    // An empty module folder makes every module path relative, and the current directory holding
    // the modules must not be used. silent keeps a failure from waiting on a box.
    const bool loaded = modules.Load(Settings(L"", true, folder / L"setup.log"));
    ::SetCurrentDirectoryW(previous);
    // The current directory was restored before these checks, so a failing check does not leave it
    // pointing into the scratch folder.
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(IsMapped(folder / ToolsFile()));
}

TEST(SupportModuleLoader, InstallsTheCaseInsensitiveSearchWhileLoaded) {
    ScratchFolder folder(L"loader-search");
    InstallModules(folder);
    // One pattern and one replacement. Replace must match "world" against "WORLD", which needs the
    // case-insensitive search, and it reports 1 replacement.
    const std::u16string_view search[] = {u"world"};
    const std::u16string_view replacement[] = {u"X"};
    VXSupportModules modules;
    ASSERT_TRUE(modules.Load(Settings(folder.Path(), false)));
    VXString text(u"Hello WORLD");
    EXPECT_EQ(text.Replace(search, replacement, 1, false), 1);
    EXPECT_EQ(text, VXString(u"Hello X"));
    modules.Unload();
    VXString after(u"Hello WORLD");
    // Unloading hands the search back to the string library's own folding (the loader's hook, which would
    // ask the unloaded module and then search exactly, must be gone).
    EXPECT_EQ(after.Replace(search, replacement, 1, false), 1);
    EXPECT_EQ(after, VXString(u"Hello X"));
}

// Sorting for people: while the modules are loaded, VXStringArraySort asks the text service (which
// orders "éclair" with the e's); after Unload the built-in comparison, which orders by folded code
// units, answers again, and no pointer into the freed module is left behind.
TEST(SupportModuleLoader, InstallsTheTextServiceSortWhileLoaded) {
    ScratchFolder folder(L"loader-sort");
    InstallModules(folder);
    // The text service puts é among the e's, before zebra. The built-in comparison orders by
    // folded code units, so U+00E9 lands after every ASCII letter and éclair comes last. Apple
    // comes before apple in both orders.
    const VXStringArray unsorted{u"zebra", u"\u00e9clair", u"apple", u"Apple"};
    const VXStringArray linguistic{u"Apple", u"apple", u"\u00e9clair", u"zebra"};
    const VXStringArray builtIn{u"Apple", u"apple", u"zebra", u"\u00e9clair"};
    // No comparison is installed before Load, so the later check that Unload removes it means
    // something.
    ASSERT_EQ(VXGetStringSortCompare(), nullptr);
    {
        VXStringArray sorted = unsorted;
        sorted.SortStrings();
        EXPECT_EQ(sorted, builtIn) << "the built-in order, before anything is loaded";
    }
    VXSupportModules modules;
    ASSERT_TRUE(modules.Load(Settings(folder.Path(), false)));
    EXPECT_NE(VXGetStringSortCompare(), nullptr);
    VXStringArray sorted = unsorted;
    sorted.SortStrings();
    EXPECT_EQ(sorted, linguistic);
    VXStringArray descending = unsorted;
    // The descending order is the exact reverse of the linguistic one.
    descending.SortStrings(kVXSortDescending);
    EXPECT_EQ(descending, (VXStringArray{u"zebra", u"\u00e9clair", u"apple", u"Apple"}));

    modules.Unload();
    // Unload removes the hook and the tools module is unmapped, so no pointer into freed code
    // remains and the built-in order answers again.
    EXPECT_EQ(VXGetStringSortCompare(), nullptr);
    EXPECT_FALSE(IsMapped(folder / ToolsFile()));
    VXStringArray after = unsorted;
    after.SortStrings();
    EXPECT_EQ(after, builtIn);
}

}  // namespace
