// The installer's shortcuts with real COM and real files: links are read back through the shell-link
// interface. The support modules run from a scratch folder with a fixture product (its settings below
// a scratch key), and the location service answers scratch folders for the common Programs folder,
// the all-users desktop and the roaming application data, so the prefix's own Start menu and desktop
// are never touched.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ShellRegistryTestSupport.h"
#include "foundation/VXStringPrint.h"
#include "foundation/VXWholeFile.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "shell/win/CShortcuts.h"
#include "support/LogCapture.h"
#include "support/TestLinks.h"
#include "support/TestPlatform.h"

namespace {

// Files copied by the world's constructor from beside the test executable into ModuleFolder()
// before the support modules load. The result of each copy is not checked.
const wchar_t* const kModuleFiles[] = {L"VXTools.dll",  L"VXReader.dll",     L"VXDisc.dll",     L"VXPlayer.dll",
                                       L"VXImage.dll",  L"VXTelevision.dll", L"VXWMFactory.dll",
                                       L"Language English.xml", L"Language German.xml"};

// The process id keeps the scratch folder, the settings key and the location block name of one run
// apart from those of any other run.
std::wstring Pid() { return std::to_wstring(::GetCurrentProcessId()); }
// Converts through the C string, so the text ends at the first embedded null character.
VXString Text(const std::wstring& text) { return VXString(text.c_str()); }

// Creates every missing folder on the way. The result is ignored, so a folder that already exists
// is no error.
void MakeFolders(const std::wstring& path) { ::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr); }
// The read's result is not checked. Callers compare the returned bytes to earlier bytes to prove
// that a file was left alone.
std::string ReadBytesOf(const std::wstring& path) {
    std::string bytes;
    VXReadWholeFile(Text(path), bytes);
    return bytes;
}
// True for folders as well as files, whatever their attributes.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
// Creates the parent folders from the part before the last backslash, then writes the bytes. The
// write's result is not checked.
void Put(const std::wstring& path, const std::string& bytes) {
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    VXWriteWholeFile(Text(path), bytes);
}

// What a link file holds, read through the shell-link interface.
struct LinkContent {
    // Set only once IPersistFile::Load succeeded. The other fields mean something only when this
    // is true.
    bool loaded = false;
    // Read with SLGP_RAWPATH, so environment strings in the stored path stay unexpanded.
    std::wstring target;
    std::wstring itemTarget;  // the target from the link's item list (Wine keeps only the ANSI form of the raw path)
    std::wstring arguments;
    std::wstring icon;
    // Stays -1 unless GetIconLocation succeeds and fills it.
    int iconIndex = -1;
};

// Requires COM to be initialised on the calling thread, which the world's constructor does. Each
// getter runs on its own, so one failure leaves only its own field empty.
LinkContent ReadLink(const std::wstring& path) {
    LinkContent content;
    IShellLinkW* link = nullptr;
    // Without a shell-link object the result comes back with loaded false and every field empty.
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link)))) {
        return content;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            // One buffer of twice MAX_PATH characters serves every getter. It is cleared before
            // each getter so that a failing getter cannot leave the previous getter's text behind.
            wchar_t buffer[MAX_PATH * 2] = {};
            content.loaded = true;
            if (SUCCEEDED(link->GetPath(buffer, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) content.target = buffer;
            PIDLIST_ABSOLUTE item = nullptr;
            // GetIDList can succeed and still hand back no list, so the pointer is checked as
            // well.
            if (SUCCEEDED(link->GetIDList(&item)) && item) {
                buffer[0] = 0;
                // Converts the item list back to a file-system path. The ANSI test compares this
                // form for a target whose characters no code page holds.
                if (::SHGetPathFromIDListW(item, buffer)) content.itemTarget = buffer;
                ::CoTaskMemFree(item);
            }
            buffer[0] = 0;
            if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH * 2))) content.arguments = buffer;
            buffer[0] = 0;
            if (SUCCEEDED(link->GetIconLocation(buffer, MAX_PATH * 2, &content.iconIndex))) content.icon = buffer;
        }
        // The interfaces are released in the reverse order of their acquisition.
        file->Release();
    }
    link->Release();
    return content;
}

// The names of the files in |folder| (no subfolders), sorted.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    // |folder| must end with a backslash, because the wildcard is appended directly to it.
    ScopedFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
    // A missing folder gives an empty list, so "empty" means both "no files" and "no folder".
    if (!search) return names;
    do {
        // Skips every directory entry, "." and ".." among them.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(search.get(), &found));
    // Sorts by ordinal wide-character order, so upper case sorts before lower case. For example,
    // "readme.txt" sorts after "Uninstall Fixturon Media 7.lnk" in the refill test.
    std::sort(names.begin(), names.end());
    return names;
}

// The fixture product written into Product.xml. By the feature test, 22 adds Tag Studio, 24 adds
// Cover Printer and 104 adds Stream Server, so the default features give every optional link.
struct Product {
    std::wstring features = L"22;24;104";
    std::wstring displayName = L"Fixturon Media 7";
    std::wstring startMenuFolder = L"Fixturon 7";
    // When empty, WriteProduct uses Launcher() under the scratch root.
    std::wstring launcher;  // empty: the world's launcher
};

// Escapes only &, < and >, which is enough because the result is used only as element text, never
// inside an attribute.
std::string Escaped(const std::wstring& text) {
    std::string out;
    // Works on UTF-8 bytes. Bytes of multi-byte sequences are never these ASCII characters, so no
    // character is split.
    for (char c : Text(text).ToUtf8()) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The scratch world of the suite.
class ShortcutWorld {
public:
    // The order matters. COM comes first, then the scratch tree and the module files, then the
    // settings key and Product.xml, then the location overrides, and only then the module load, so
    // the modules start with the fixture product and the scratch shell folders.
    ShortcutWorld() {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // GetTempPathW may write up to MAX_PATH + 1 characters, and its result already ends with a
        // backslash.
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        // The root ends in a backslash, and every path helper below appends to it directly.
        root_ = std::wstring(temp) + L"vx-shortcuts-" + Pid() + L"\\";
        // Clears whatever an earlier run with the same process id left behind.
        vxlinks::RemoveTree(root_);
        MakeFolders(ModuleFolder());
        for (const wchar_t* name : kModuleFiles) {
            ::CopyFileW(vxtest::BesideThisTest(name).c_str(), (ModuleFolder() + name).c_str(), FALSE);
        }
        settingsKey_ = L"Software\\VXTests\\shortcuts-" + Pid();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey_.c_str());
        // loaded_ is still false here, so only the file is written and no reinitialisation is
        // asked for.
        WriteProduct(Product());

        VXLocationRoots roots;
        roots.blockName = Text(L"Vexton Process Shortcut Test " + Pid());
        // Common Programs, the all-users desktop and roaming application data are answered with
        // scratch folders below the root.
        roots.shellFolders.push_back(VXShellFolderOverride{kShellCommonPrograms, Text(Programs())});
        roots.shellFolders.push_back(VXShellFolderOverride{kShellCommonDesktop, Text(Desktop())});
        roots.shellFolders.push_back(VXShellFolderOverride{kShellApplicationData, Text(Roaming())});
        // Drops the service's debug output.
        roots.debugOutput = [](const VXString&) {};
        VXLocationService::ResetInstance(roots);
        // Points the service's second program path at the scratch module folder.
        VXLocationService::Instance().SetSecondProgramPath(Text(ModuleFolder()));

        VXSupportLoadSettings settings;
        settings.moduleFolder = Text(ModuleFolder());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;
        settings.fallbackLogPath = Text(root_ + L"fallback.log");
        // Every test's SetUp asserts this result before it does anything else.
        loaded_ = VXSupportModules::Get().Load(settings);
    }
    // Unloads the modules first, because Windows keeps a loaded DLL's file locked and the tree
    // holding the modules could not be removed otherwise.
    ~ShortcutWorld() {
        VXSupportModules::Get().Unload();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey_.c_str());
        vxlinks::RemoveTree(root_);
        ::CoUninitialize();
    }
    // A copy would run the destructor twice over the same folders, key and modules.
    ShortcutWorld(const ShortcutWorld&) = delete;
    ShortcutWorld& operator=(const ShortcutWorld&) = delete;

    bool Loaded() const { return loaded_; }
    const std::wstring& Root() const { return root_; }
    std::wstring ModuleFolder() const { return root_ + L"Setup\\Playvane\\"; }
    // For example, ArtFolder(L"Custom") gives "<root>Setup\Playvane\Data\Custom Art\".
    std::wstring ArtFolder(const wchar_t* kind) const { return ModuleFolder() + L"Data\\" + kind + L" Art\\"; }
    std::wstring InstallFolder() const { return root_ + L"Program Files\\Fixturon 7\\"; }
    std::wstring Launcher() const { return root_ + L"System\\Fixturon Launcher.exe"; }
    std::wstring StartMenu() const { return root_ + L"Start Menu\\"; }
    std::wstring Programs() const { return StartMenu() + L"Programs\\"; }
    // Matches the default startMenuFolder "Fixturon 7" under the overridden Programs folder.
    std::wstring ProductFolder() const { return Programs() + L"Fixturon 7\\"; }
    std::wstring Desktop() const { return root_ + L"Public\\Desktop\\"; }
    std::wstring Roaming() const { return root_ + L"Roaming\\"; }
    // Lies below the Roaming override, so creating it never reaches the real profile.
    std::wstring QuickLaunch() const { return Roaming() + L"Microsoft\\Internet Explorer\\Quick Launch\\"; }
    // The registry subkey below HKEY_CURRENT_USER where "Start Menu Version" and "Create Start
    // Menu" are kept.
    std::wstring InstallerGroup() const { return settingsKey_ + L"\\Installer"; }

    // Returns false if the file cannot be written, or if the loaded modules fail to read the
    // product again. A product written before the modules load is read by the load itself.
    bool WriteProduct(const Product& product) {
        const std::string description =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VXProduct version=\"1.0\">\n<Identity>\n"
            "<Name code=\"0\">Fixturon</Name><Name code=\"1\">" + Escaped(product.displayName) + "</Name>"
            "<Name code=\"3\">Fixturon 7</Name>\n"
            "<Version>7.1.2.3</Version><MainProgram>Fixturon.exe</MainProgram>\n"
            "<LauncherPath>" + Escaped(product.launcher.empty() ? Launcher() : product.launcher) + "</LauncherPath>\n"
            "<StartMenuFolder>" + Escaped(product.startMenuFolder) + "</StartMenuFolder>"
            "<StartMenuVersion>7</StartMenuVersion>\n"
            "<Features>" + Escaped(product.features) + "</Features>\n"
            "<SettingsKey>" + Escaped(settingsKey_) + "</SettingsKey>\n</Identity>\n</VXProduct>\n";
        if (!VXWriteWholeFile(Text(ModuleFolder() + L"Product.xml"), description)) return false;
        // Reinitialisation is asked for only once the modules are loaded, so the constructor's
        // first write skips it.
        return !loaded_ || VXSupportModules::Get().ReinitializeProductInfo();
    }

    // A fresh machine: the installed program files and art, empty shell folders, no settings.
    void Reset(const Product& product = Product()) {
        // The module folder's Data folder goes too, but the module files themselves stay, so the
        // loaded modules are unaffected.
        for (const std::wstring& folder : {InstallFolder(), root_ + L"System\\", StartMenu(), Desktop(), Roaming(),
                                           ModuleFolder() + L"Data\\", root_ + L"Elsewhere\\"}) {
            vxlinks::RemoveTree(folder);
        }
        // Placeholder program files, so every default link has a target that exists.
        for (const wchar_t* name : {L"Fixturon.exe", L"VXMediaUninstall.exe", L"CoverPrinter.exe", L"Tag Studio.exe"}) {
            Put(InstallFolder() + name, "program");
        }
        Put(Launcher(), "launcher");
        // Both art folders hold Application.ico. The first test expects the custom one on the main
        // link.
        Put(ArtFolder(L"Default") + L"Application.ico", "default icon");
        Put(ArtFolder(L"Custom") + L"Application.ico", "custom icon");
        Put(ArtFolder(L"Default") + L"Server.ico", "server icon");
        // The shell folders are recreated empty, but the Quick Launch path below Roaming is not,
        // so tests can check whether it was created.
        MakeFolders(Programs());
        MakeFolders(Desktop());
        MakeFolders(Roaming());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey_.c_str());
        WriteProduct(product);
    }

    // False when either the key or the value is missing. Any value type counts as present.
    bool HasInstallerValue(const wchar_t* name) const {
        ScopedKey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, InstallerGroup().c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
            return false;
        }
        return ::RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    DWORD InstallerNumber(const wchar_t* name) const {
        // The RegGetValueW result is ignored, so a missing or non-DWORD value reads as 0xFFFFFFFF,
        // which no test expects.
        DWORD value = 0xFFFFFFFF, size = sizeof value;
        ::RegGetValueW(HKEY_CURRENT_USER, InstallerGroup().c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    }
    // Creates the Installer key when it does not exist yet. Neither call's result is checked.
    void SetInstallerNumber(const wchar_t* name, DWORD value) const {
        ScopedKey key;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, InstallerGroup().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(),
                          nullptr);
        ::RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

private:
    std::wstring root_;
    std::wstring settingsKey_;
    bool loaded_ = false;
};

// One world serves the whole suite. SetUp puts it back to a fresh machine before each test.
ShortcutWorld* g_world = nullptr;

class Shortcuts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_world = new ShortcutWorld(); }
    static void TearDownTestSuite() {
        delete g_world;
        g_world = nullptr;
    }
    void SetUp() override {
        // Stops the test, because nothing below makes sense without the modules.
        ASSERT_TRUE(g_world->Loaded()) << "the support modules did not load";
        g_world->Reset();
    }
    // The language chosen in the modules outlives the test, so every test ends in English again
    // after the translation test's switch to German.
    void TearDown() override { VXSupportModules::Get().Translation()->SetLanguage(L"English"); }

    // The destination ends with a backslash. Every other install field keeps its default.
    static CShortcutInstall Install() {
        CShortcutInstall install;
        install.destination = Text(g_world->InstallFolder());
        return install;
    }
    // Only windowsVersion is overridden on top of what FromInstall gives. Tests pass other values
    // to show that a value changes nothing.
    static CShortcutEnvironment Environment(int windowsVersion = 1012) {
        CShortcutEnvironment environment = CShortcutEnvironment::FromInstall();
        environment.windowsVersion = windowsVersion;
        return environment;
    }
    static CShortcutChoices Only(bool startMenu, bool desktop, bool quickLaunch) {
        CShortcutChoices choices;
        choices.startMenu = startMenu;
        choices.desktop = desktop;
        choices.quickLaunch = quickLaunch;
        return choices;
    }
};

// All five links are expected, because the default features enable each optional link.
TEST_F(Shortcuts, StartMenuSetReadsBackThroughTheShellLink) {
    CreateShortcuts(Only(true, false, false), Install(), Environment());

    const std::wstring install = g_world->InstallFolder();
    const std::wstring customIcon = g_world->ArtFolder(L"Custom") + L"Application.ico";
    const std::wstring serverIcon = g_world->ArtFolder(L"Default") + L"Server.ico";
    struct Expected {
        std::wstring name, target, arguments, icon;
    };
    // Listed in the sorted order of FilesIn, so the comparison also proves there is no extra file.
    // Stream Server is the only link that targets the launcher, with an argument.
    const Expected expected[] = {
        {L"Cover Printer.lnk", install + L"CoverPrinter.exe", L"", L""},
        {L"Fixturon Media 7.lnk", install + L"Fixturon.exe", L"", customIcon},
        {L"Stream Server.lnk", g_world->Launcher(), L"/StreamServer", serverIcon},
        {L"Tag Studio.lnk", install + L"Tag Studio.exe", L"", L""},
        {L"Uninstall Fixturon Media 7.lnk", install + L"VXMediaUninstall.exe", L"", L""},
    };
    std::vector<std::wstring> names;
    for (const Expected& e : expected) names.push_back(e.name);
    EXPECT_EQ(FilesIn(g_world->ProductFolder()), names);
    for (const Expected& e : expected) {
        SCOPED_TRACE(Text(e.name).ToUtf8());
        const LinkContent link = ReadLink(g_world->ProductFolder() + e.name);
        ASSERT_TRUE(link.loaded);
        // Paths are compared without case, since the shell may return them in another case.
        EXPECT_TRUE(VXString(link.target.c_str()).EqualsNoCase(Text(e.target).View())) << Text(link.target).ToUtf8();
        EXPECT_EQ(link.arguments, e.arguments);
        EXPECT_TRUE(VXString(link.icon.c_str()).EqualsNoCase(Text(e.icon).View())) << Text(link.icon).ToUtf8();
        // The index is checked only where an icon is expected, because a link without an icon
        // carries no index.
        if (!e.icon.empty()) {
            EXPECT_EQ(link.iconIndex, 0);
        }
    }
    // The stored value 7 is the product's StartMenuVersion. The defaults test shows it clearing
    // the Start-menu default on the next install.
    EXPECT_EQ(g_world->InstallerNumber(L"Start Menu Version"), 7u);
    // Making links does not store the choice; only StoreStartMenuChoice writes this value.
    EXPECT_FALSE(g_world->HasInstallerValue(L"Create Start Menu"));
    // Only the Start menu was chosen.
    EXPECT_TRUE(FilesIn(g_world->Desktop()).empty());
    EXPECT_FALSE(Exists(g_world->QuickLaunch()));
}

TEST_F(Shortcuts, DesktopAndQuickLaunchWheneverChosen) {
    const std::wstring link = L"Fixturon Media 7.lnk";
    const std::wstring customIcon = g_world->ArtFolder(L"Custom") + L"Application.ico";
    const struct {
        int windowsVersion;
        bool quickLaunch;
    } cases[] = {{1006, true}, {0, true}, {1008, true}, {1012, true}, {1012, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowsVersion);
        g_world->Reset();
        CreateShortcuts(Only(false, true, c.quickLaunch), Install(), Environment(c.windowsVersion));
        const LinkContent desktop = ReadLink(g_world->Desktop() + link);
        ASSERT_TRUE(desktop.loaded);
        EXPECT_TRUE(VXString(desktop.target.c_str()).EqualsNoCase(Text(g_world->InstallFolder() + L"Fixturon.exe").View()));
        EXPECT_TRUE(VXString(desktop.icon.c_str()).EqualsNoCase(Text(customIcon).View()));
        EXPECT_EQ(Exists(g_world->QuickLaunch() + link), c.quickLaunch);
        if (c.quickLaunch) {
            const LinkContent quick = ReadLink(g_world->QuickLaunch() + link);
            EXPECT_TRUE(VXString(quick.target.c_str()).EqualsNoCase(Text(g_world->InstallFolder() + L"Fixturon.exe").View()));
        } else {
            // When Quick Launch is not chosen, not even the first folder of its path below Roaming
            // is created.
            EXPECT_FALSE(Exists(g_world->Roaming() + L"Microsoft"));
        }
        // Without the Start-menu choice, no product folder is made and no version is stored.
        EXPECT_FALSE(Exists(g_world->ProductFolder()));
        EXPECT_FALSE(g_world->HasInstallerValue(L"Start Menu Version"));
    }
}

// A 32-bit installer on 64-bit Windows sees its system folder redirected: the launcher is looked for,
// and named, in the folder that really holds it.
TEST_F(Shortcuts, LauncherInTheSystemFolderIsFoundWhereItReallyLies) {
    // The process id in the name keeps this file in the real system folders apart from those of
    // other runs. Placed removes it again.
    const std::wstring name = L"VXTest Shortcut Launcher " + Pid() + L".exe";
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // A 64-bit process's system folder is the native one, so a launcher only in the 32-bit folder is
    // not its launcher and gets no link.
    const bool process32 = sizeof(void*) == 4;
    const struct {
        std::wstring placedIn;
        std::wstring namedIn;
        bool linked;
    } cases[] = {
        {vxtest::NativeSystemFolder(), system, true},
        {vxtest::SystemFolder32(), vxtest::SystemFolder32(), process32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.placedIn).ToUtf8());
        // The destructor deletes the launcher even when an ASSERT leaves the loop early.
        struct Placed {
            std::wstring path;
            ~Placed() { ::DeleteFileW(path.c_str()); }
        } placed{c.placedIn + L"\\" + name};
        ASSERT_TRUE(VXWriteWholeFile(Text(placed.path), "launcher"));
        Product product;
        // "[System]" makes the launcher path start in the system folder. The cases show which
        // physical folder that reaches.
        product.launcher = L"[System]" + name;
        g_world->Reset(product);
        CreateShortcuts(Only(true, false, false), Install(), Environment());
        const LinkContent link = ReadLink(g_world->ProductFolder() + L"Stream Server.lnk");
        // Without a launcher of its own, the Stream Server link is not written, so loading it
        // fails.
        if (!c.linked) {
            EXPECT_FALSE(link.loaded);
            continue;
        }
        ASSERT_TRUE(link.loaded);
        EXPECT_TRUE(VXString(link.target.c_str()).EqualsNoCase(Text(c.namedIn + L"\\" + name).View()))
            << Text(link.target).ToUtf8();
        EXPECT_EQ(link.arguments, L"/StreamServer");
    }
}

// The main program, Cover Printer and the launcher are gone. Only Tag Studio and the uninstaller
// still have targets.
TEST_F(Shortcuts, MissingTargetsSkipTheirLinks) {
    ::DeleteFileW((g_world->InstallFolder() + L"CoverPrinter.exe").c_str());
    ::DeleteFileW(g_world->Launcher().c_str());
    ::DeleteFileW((g_world->InstallFolder() + L"Fixturon.exe").c_str());
    CreateShortcuts(Only(true, true, true), Install(), Environment(1006));
    // The Stream Server link goes with the launcher, although feature 104 is enabled.
    EXPECT_EQ(FilesIn(g_world->ProductFolder()),
              (std::vector<std::wstring>{L"Tag Studio.lnk", L"Uninstall Fixturon Media 7.lnk"}));
    // The program itself is missing: no desktop or Quick Launch link either.
    EXPECT_TRUE(FilesIn(g_world->Desktop()).empty());
    EXPECT_FALSE(Exists(g_world->QuickLaunch() + L"Fixturon Media 7.lnk"));
}

// Features are separated by semicolons. Codes with no link, as in the last case, add nothing, and
// the main and uninstall links never depend on features.
TEST_F(Shortcuts, FeatureTestsDecideTheOptionalLinks) {
    const struct {
        const wchar_t* features;
        std::vector<std::wstring> links;
    } cases[] = {
        {L"", {L"Fixturon Media 7.lnk", L"Uninstall Fixturon Media 7.lnk"}},
        {L"22", {L"Fixturon Media 7.lnk", L"Tag Studio.lnk", L"Uninstall Fixturon Media 7.lnk"}},
        {L"24", {L"Cover Printer.lnk", L"Fixturon Media 7.lnk", L"Uninstall Fixturon Media 7.lnk"}},
        {L"104", {L"Fixturon Media 7.lnk", L"Stream Server.lnk", L"Uninstall Fixturon Media 7.lnk"}},
        {L"2;19;173", {L"Fixturon Media 7.lnk", L"Uninstall Fixturon Media 7.lnk"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.features).ToUtf8());
        Product product;
        product.features = c.features;
        g_world->Reset(product);
        CreateShortcuts(Only(true, false, false), Install(), Environment());
        EXPECT_EQ(FilesIn(g_world->ProductFolder()), c.links);
    }
}

TEST_F(Shortcuts, PortableInstallCreatesNothingAndWritesNoValue) {
    // The snapshot covers the whole scratch root, so any file or folder made anywhere below it
    // would show up.
    const std::vector<std::string> before = vxlinks::Snapshot(g_world->Root());
    CShortcutInstall install = Install();
    install.portable = true;
    CreateShortcuts(Only(true, true, true), install, Environment(1006));
    EXPECT_EQ(vxlinks::Snapshot(g_world->Root()), before);
    EXPECT_FALSE(g_world->HasInstallerValue(L"Start Menu Version"));
    EXPECT_FALSE(g_world->HasInstallerValue(L"Create Start Menu"));
}

// Tag Studio still exists but points elsewhere, so it must be rewritten. Cover Printer is no
// longer offered once only feature 22 is left, so it must go.
TEST_F(Shortcuts, RefillKeepsTheUsersOwnLinksAndReplacesOurs) {
    const std::wstring folder = g_world->ProductFolder();
    MakeFolders(folder);
    // The user's own link and file, and links of ours from an earlier install: one that points
    // elsewhere, one the product no longer offers.
    const std::wstring other = g_world->Root() + L"Elsewhere\\Other.exe";
    Put(other, "other");
    ASSERT_TRUE(CreateShortcutFile(Text(folder + L"My Notes.lnk"), Text(other), VXString(), VXString()));
    Put(folder + L"readme.txt", "mine");
    ASSERT_TRUE(CreateShortcutFile(Text(folder + L"Tag Studio.lnk"), Text(other), Text(L"/old"), VXString()));
    ASSERT_TRUE(CreateShortcutFile(Text(folder + L"Cover Printer.lnk"), Text(other), VXString(), VXString()));
    const std::string ownLink = ReadBytesOf(folder + L"My Notes.lnk");
    Product product;
    product.features = L"22";
    // Only the product file is rewritten, without Reset, so the prepared folder stays as it is.
    g_world->WriteProduct(product);

    CreateShortcuts(Only(true, false, false), Install(), Environment());

    // Stream Server and Cover Printer are absent, and the user's two files stay. In ordinal order,
    // "readme.txt" comes last.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"Fixturon Media 7.lnk", L"My Notes.lnk", L"Tag Studio.lnk",
                                                           L"Uninstall Fixturon Media 7.lnk", L"readme.txt"}));
    // Byte equality shows that the user's link was neither rewritten nor touched.
    EXPECT_EQ(ReadBytesOf(folder + L"My Notes.lnk"), ownLink);
    EXPECT_EQ(ReadBytesOf(folder + L"readme.txt"), "mine");
    const LinkContent tags = ReadLink(folder + L"Tag Studio.lnk");
    EXPECT_TRUE(VXString(tags.target.c_str()).EqualsNoCase(Text(g_world->InstallFolder() + L"Tag Studio.exe").View()));
    // The old "/old" argument does not survive the rewrite.
    EXPECT_EQ(tags.arguments, L"");
}

TEST_F(Shortcuts, FolderIsRemovedOnlyWhenNothingElseIsLeft) {
    const std::wstring folder = g_world->ProductFolder();
    const std::wstring other = g_world->Root() + L"Elsewhere\\Other.exe";
    // Reset removes the Elsewhere folder, so the target is put back inside the loop as well.
    Put(other, "other");
    for (bool userFile : {false, true}) {
        SCOPED_TRACE(userFile);
        g_world->Reset();
        Put(other, "other");
        MakeFolders(folder);
        ASSERT_TRUE(CreateShortcutFile(Text(folder + L"Fixturon Media 7.lnk"), Text(other), VXString(), VXString()));
        ASSERT_TRUE(CreateShortcutFile(Text(folder + L"Stream Server.lnk"), Text(other), VXString(), VXString()));
        if (userFile) Put(folder + L"notes.txt", "mine");
        // Nothing of the product is installed any more: every link of ours goes and none is made.
        vxlinks::RemoveTree(g_world->InstallFolder());
        ::DeleteFileW(g_world->Launcher().c_str());
        CreateShortcuts(Only(true, false, false), Install(), Environment());
        if (userFile) {
            EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"notes.txt"});
        } else {
            EXPECT_FALSE(Exists(folder));
        }
        // Only the product's own folder may go; the Programs folder above it always stays.
        EXPECT_TRUE(Exists(g_world->Programs()));
    }
}

TEST_F(Shortcuts, FolderNamesThatReachOutsideAreRefused) {
    const std::wstring outside = g_world->Root() + L"Elsewhere\\";
    // Covers an empty name, dot names, a rooted name, the absolute outside folder and a name that
    // climbs up after going down. Each must be refused.
    const std::wstring names[] = {L"", L"..", L"..\\..\\Elsewhere", L"\\Fixturon", outside, L"Fixturon\\..\\..",
                                  L"."};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(Text(name).ToUtf8());
        Product product;
        product.startMenuFolder = name;
        g_world->Reset(product);
        // Links of the set's names where a refused name would have led.
        const std::wstring other = outside + L"Other.exe";
        Put(other, "other");
        // Places a link of the set's name in every folder that a refused name could resolve to, so
        // deleting or rewriting through such a name would change the snapshot.
        for (const std::wstring& folder : {g_world->StartMenu(), g_world->Programs(), outside, g_world->Root()}) {
            ASSERT_TRUE(CreateShortcutFile(Text(folder + L"Fixturon Media 7.lnk"), Text(other), VXString(), VXString()));
        }
        const std::vector<std::string> before = vxlinks::Snapshot(g_world->Root());
        LogCapture log;
        CreateShortcuts(Only(true, false, false), Install(), Environment());
        // Nothing anywhere below the root may change, not even the decoy links.
        EXPECT_EQ(vxlinks::Snapshot(g_world->Root()), before);
        EXPECT_FALSE(g_world->HasInstallerValue(L"Start Menu Version"));
        EXPECT_TRUE(log.Contains(u"CShortcuts::CreateStartMenu", u"is not a folder name below the Start menu"));
        // Reset does not clear the Programs folder's parent or the root, so the decoys are removed
        // here before the next case.
        for (const std::wstring& folder : {g_world->StartMenu(), g_world->Programs(), outside, g_world->Root()}) {
            ::DeleteFileW((folder + L"Fixturon Media 7.lnk").c_str());
        }
    }
}

TEST_F(Shortcuts, NamesWithForbiddenCharactersStillGetTheirLinks) {
    Product product;
    product.displayName = L"Fixturon: Media 7?";
    g_world->Reset(product);
    CreateShortcuts(Only(true, true, false), Install(), Environment());
    const std::vector<std::wstring> links = FilesIn(g_world->ProductFolder());
    // ':' and '?' in the display name become '_' in both names that carry it, and the names
    // without those characters stay as they are.
    EXPECT_EQ(links, (std::vector<std::wstring>{L"Cover Printer.lnk", L"Fixturon_ Media 7_.lnk", L"Stream Server.lnk",
                                                 L"Tag Studio.lnk", L"Uninstall Fixturon_ Media 7_.lnk"}));
    const LinkContent desktop = ReadLink(g_world->Desktop() + L"Fixturon_ Media 7_.lnk");
    ASSERT_TRUE(desktop.loaded);
    EXPECT_TRUE(VXString(desktop.target.c_str()).EqualsNoCase(Text(g_world->InstallFolder() + L"Fixturon.exe").View()));
}

// The English Stream Server link from before is replaced by its German name, while the display
// name and Tag Studio stay untranslated.
TEST_F(Shortcuts, TranslatedNamesReplaceTheEnglishLinksOfAnEarlierInstall) {
    const std::wstring folder = g_world->ProductFolder();
    const std::wstring other = g_world->Root() + L"Elsewhere\\Other.exe";
    Put(other, "other");
    MakeFolders(folder);
    ASSERT_TRUE(CreateShortcutFile(Text(folder + L"Stream Server.lnk"), Text(other), VXString(), VXString()));
    ASSERT_TRUE(VXSupportModules::Get().Translation()->SetLanguage(L"German"));
    CreateShortcuts(Only(true, false, false), Install(), Environment());
    EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"Cover-Druck.lnk", L"Deinstallation von Fixturon Media 7.lnk",
                                                           L"Fixturon Media 7.lnk", L"Stream-Server.lnk",
                                                           L"Tag Studio.lnk"}));
}

TEST_F(Shortcuts, LinksOnTheWayAreNeitherFollowedNorWrittenThrough) {
    const std::wstring outside = g_world->Root() + L"Elsewhere\\";
    const std::wstring other = outside + L"Other.exe";
    Put(other, "other");
    ASSERT_TRUE(CreateShortcutFile(Text(outside + L"Fixturon Media 7.lnk"), Text(other), VXString(), VXString()));
    const std::string victim = ReadBytesOf(outside + L"Fixturon Media 7.lnk");

    // A file link in place of one of ours: neither deleted nor written through.
    MakeFolders(g_world->ProductFolder());
    // Making a file link may not be permitted in every environment. Failing the test here keeps
    // that from passing silently.
    if (vxlinks::MakeFileLink(g_world->ProductFolder() + L"Fixturon Media 7.lnk", outside + L"Fixturon Media 7.lnk")) {
        CreateShortcuts(Only(true, false, false), Install(), Environment());
        // The link's target file keeps its bytes, so nothing was written through the link. The
        // other links are still made beside it.
        EXPECT_EQ(ReadBytesOf(outside + L"Fixturon Media 7.lnk"), victim);
        EXPECT_TRUE(Exists(g_world->ProductFolder() + L"Tag Studio.lnk"));  // the others are made
    } else {
        ADD_FAILURE() << "no file link could be made";
    }

    // The product's Start-menu folder itself is a link: nothing is deleted or written behind it.
    g_world->Reset();
    Put(other, "other");
    ASSERT_TRUE(CreateShortcutFile(Text(outside + L"Fixturon Media 7.lnk"), Text(other), VXString(), VXString()));
    // Only the outside folder is compared, because the link's own place below Programs belongs to
    // the test.
    const std::vector<std::string> before = vxlinks::Snapshot(outside);
    ASSERT_TRUE(vxlinks::MakeFolderLink(g_world->Programs() + L"Fixturon 7", outside));
    CreateShortcuts(Only(true, false, false), Install(), Environment());
    EXPECT_EQ(vxlinks::Snapshot(outside), before);
}

TEST_F(Shortcuts, AnsiInterfaceWritesTheSameLink) {
    const std::wstring link = g_world->Desktop() + L"Ansi.lnk";
    const std::wstring target = g_world->InstallFolder() + L"Fixturon.exe";
    const std::wstring icon = g_world->ArtFolder(L"Default") + L"Server.ico";
    // Written through the ANSI shell-link interface, then read back through the wide one.
    ASSERT_TRUE(CreateShortcutFile(Text(link), Text(target), Text(L"/StreamServer"), Text(icon), CShellLinkInterface::kAnsi));
    const LinkContent read = ReadLink(link);
    ASSERT_TRUE(read.loaded);
    EXPECT_TRUE(VXString(read.target.c_str()).EqualsNoCase(Text(target).View()));
    EXPECT_EQ(read.arguments, L"/StreamServer");
    EXPECT_TRUE(VXString(read.icon.c_str()).EqualsNoCase(Text(icon).View()));

    // A text the code page cannot hold is not written as "?".
    const std::wstring unusual = g_world->InstallFolder() + L"\u0416\u4E2D.exe";
    Put(unusual, "program");
    // Characters outside the code page make the ANSI write fail rather than store '?'. The wide
    // interface writes the same target.
    EXPECT_FALSE(CreateShortcutFile(Text(g_world->Desktop() + L"Unusual.lnk"), Text(unusual), VXString(), VXString(),
                                    CShellLinkInterface::kAnsi));
    EXPECT_TRUE(CreateShortcutFile(Text(g_world->Desktop() + L"Unusual.lnk"), Text(unusual), VXString(), VXString()));
    const LinkContent unusualLink = ReadLink(g_world->Desktop() + L"Unusual.lnk");
    // The item list's path is compared, because the raw path field may hold only the ANSI form.
    EXPECT_TRUE(VXString(unusualLink.itemTarget.c_str()).EqualsNoCase(Text(unusual).View()))
        << VXString(unusualLink.itemTarget.c_str()).ToUtf8();
    // No target, no link.
    EXPECT_FALSE(CreateShortcutFile(Text(g_world->Desktop() + L"None.lnk"), Text(g_world->InstallFolder() + L"None.exe"),
                                    VXString(), VXString()));
    // A missing target makes the call fail and leaves no file.
    EXPECT_FALSE(Exists(g_world->Desktop() + L"None.lnk"));
}

TEST_F(Shortcuts, DefaultsReadTheStoredStartMenuVersion) {
    const CShortcutEnvironment environment = Environment();
    const struct {
        bool existingInstall, express;
        int stored;  // -1: none
        bool startMenu, desktop;
    } cases[] = {
        {false, false, -1, true, true},
        {false, false, 7, false, true},
        {false, false, 6, true, true},
        {true, false, -1, false, false},
        {true, true, -1, true, false},
        {true, true, 7, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.existingInstall << c.express << c.stored);
        g_world->Reset();
        if (c.stored >= 0) g_world->SetInstallerNumber(L"Start Menu Version", static_cast<DWORD>(c.stored));
        CShortcutInstall install = Install();
        install.existingInstall = c.existingInstall;
        install.express = c.express;
        const CShortcutChoices choices = ShortcutDefaults(install, environment);
        EXPECT_EQ(choices.startMenu, c.startMenu);
        EXPECT_EQ(choices.desktop, c.desktop);
        // Quick Launch follows the desktop choice in every case.
        EXPECT_EQ(choices.quickLaunch, c.desktop);
    }
    // After the set was made once, the next install's page starts with the Start menu cleared.
    g_world->Reset();
    CreateShortcuts(Only(true, false, false), Install(), environment);
    EXPECT_FALSE(ShortcutDefaults(Install(), environment).startMenu);

    // The choice is stored as a DWORD 0 or 1 under the Installer key.
    ASSERT_TRUE(StoreStartMenuChoice(false));
    EXPECT_EQ(g_world->InstallerNumber(L"Create Start Menu"), 0u);
    ASSERT_TRUE(StoreStartMenuChoice(true));
    EXPECT_EQ(g_world->InstallerNumber(L"Create Start Menu"), 1u);
}

TEST_F(Shortcuts, RelativeDestinationMakesNoShortcut) {
    CShortcutInstall install;
    install.destination = Text(L"Program Files\\Fixturon 7\\");
    // A relative destination must change nothing below the root, whatever is chosen.
    const std::vector<std::string> before = vxlinks::Snapshot(g_world->Root());
    CreateShortcuts(Only(true, true, true), install, Environment(1006));
    EXPECT_EQ(vxlinks::Snapshot(g_world->Root()), before);
}

}  // namespace
