// The shell integration with the real support modules: the settings helper's three layers and the
// environment a running install gives the registration (product information, locations, the
// file-type catalogue found among the resource folders). The modules run from a scratch folder with a
// fixture product whose settings live in a scratch registry key; registry writes go to scratch roots.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ShellRegistryTestSupport.h"
#include "support/DialogWindows.h"
#include "support/LogCapture.h"
#include "support/TestPlatform.h"
#include "foundation/VXStringPrint.h"
#include "foundation/VXWholeFile.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"
#include "shell/win/CFileAssociationHelper.h"
#include "shell/win/CSettingsHelper.h"

using vxtest::ScratchShellRoots;

namespace {

// These are copied from beside the test binary into the scratch module folder that the support
// modules load from.
const wchar_t* const kModuleFiles[] = {L"VXTools.dll",  L"VXReader.dll",     L"VXDisc.dll",     L"VXPlayer.dll",
                                       L"VXImage.dll",  L"VXTelevision.dll", L"VXWMFactory.dll",
                                       L"Language English.xml", L"Language German.xml"};

// The process id makes folder, registry key and location block names unique, so concurrent test
// processes do not share state.
std::wstring Pid() { return std::to_wstring(::GetCurrentProcessId()); }
VXString Text(const std::wstring& text) { return VXString(text.c_str()); }

// The search starts at index 3 to skip the drive root ("C:\"). Each ancestor is created in turn,
// and failures for folders that already exist are ignored.
void MakeFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    ::CreateDirectoryW(path.c_str(), nullptr);
}

// Removes a folder tree depth first, skipping the "." and ".." entries. RemoveDirectoryW removes
// only empty folders.
void DeleteFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    ScopedFind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteFolder(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    // The find handle on the folder is closed before the folder itself is removed.
    search.reset();
    ::RemoveDirectoryW(folder.c_str());
}

// Everything the suite shares: module folder, product description, settings key, location service.
class InstallWorld {
public:
    // Any leftover tree from an earlier run with the same process id is deleted first. Art exists
    // in both Default Art and Custom Art as Application.ico with different content, so the lookup
    // order can be seen.
    InstallWorld() {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        root_ = std::wstring(temp) + L"vx-shell-install-" + Pid();
        DeleteFolder(root_);
        MakeFolders(root_ + L"\\Setup\\Playvane\\Data\\Default Resources");
        MakeFolders(root_ + L"\\Setup\\Playvane\\Data\\Default Art");
        MakeFolders(root_ + L"\\Setup\\Playvane\\Data\\Custom Art");
        MakeFolders(root_ + L"\\Program Files\\Fixturon 7");
        for (const wchar_t* name : kModuleFiles) {
            ::CopyFileW(vxtest::BesideThisTest(name).c_str(), (ModuleFolder() + name).c_str(), FALSE);
        }
        ::CopyFileW(vxtest::BesideThisTest(L"FileAssociations.xml").c_str(),
                    (DataFolder() + L"Default Resources\\FileAssociations.xml").c_str(), FALSE);
        // Only the file names matter to the art lookup, so short placeholder content is enough.
        VXWriteWholeFile(Text(DataFolder() + L"Default Art\\fileimage.ico"), "icon");
        VXWriteWholeFile(Text(DataFolder() + L"Default Art\\Application.ico"), "icon");
        VXWriteWholeFile(Text(DataFolder() + L"Custom Art\\Application.ico"), "custom icon");

        settingsKey_ = L"Software\\VXTests\\shell-settings-" + Pid();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey_.c_str());
        pluginKey_ = L"SOFTWARE\\Quorvel\\Playvane\\Plugins\\Input\\Mach" + Pid();
        // Input plug-ins: one in the product's settings, one only in the machine's record, one too old.
        SetPluginVersion(HKEY_CURRENT_USER, settingsKey_ + L"\\Plugins\\Input\\TTA", 4);
        // The same plug-in is version 3 in the product's settings but version 4 in the machine's
        // record; the catalogue test expects it to be playable.
        SetPluginVersion(HKEY_CURRENT_USER, settingsKey_ + L"\\Plugins\\Input\\Mach" + Pid(), 3);
        SetPluginVersion(HKEY_LOCAL_MACHINE, pluginKey_, 4);
        SetPluginVersion(HKEY_CURRENT_USER, settingsKey_ + L"\\Plugins\\Input\\Old", 3);
        // loaded_ is still false here, so this only writes Product.xml for the coming Load to
        // read.
        WriteDescription(L"");

        VXLocationRoots roots;
        roots.blockName = Text(L"Vexton Process Shell Test " + Pid());
        // A fresh location service with its own block name. The second program path makes the
        // setup folder, with its Data subfolders, the module folder.
        VXLocationService::ResetInstance(roots);
        VXLocationService& locations = VXLocationService::Instance();
        locations.SetSecondProgramPath(Text(root_ + L"\\Setup\\Playvane\\"));
        locations.SetInstallPath(Text(InstallFolder()), false, false);

        VXSupportLoadSettings settings;
        settings.moduleFolder = Text(ModuleFolder());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;
        settings.fallbackLogPath = Text(root_ + L"\\fallback.log");
        // Loaded silently so no dialog can block the suite, with a fallback log inside the scratch
        // tree.
        loaded_ = VXSupportModules::Get().Load(settings);
    }
    // Modules are unloaded before their folder is deleted, since Windows does not delete a DLL
    // file while it is loaded.
    ~InstallWorld() {
        VXSupportModules::Get().Unload();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey_.c_str());
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, pluginKey_.c_str());
        // The parents go too when nothing else is in them (deleting a key with sub-keys fails).
        for (const wchar_t* parent : {L"SOFTWARE\\Quorvel\\Playvane\\Plugins\\Input", L"SOFTWARE\\Quorvel\\Playvane\\Plugins",
                                      L"SOFTWARE\\Quorvel\\Playvane", L"SOFTWARE\\Quorvel"}) {
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, parent);
        }
        DeleteFolder(root_);
    }
    InstallWorld(const InstallWorld&) = delete;
    InstallWorld& operator=(const InstallWorld&) = delete;

    bool Loaded() const { return loaded_; }
    // Each folder ends in a backslash so callers append file names directly.
    std::wstring ModuleFolder() const { return root_ + L"\\Setup\\Playvane\\"; }
    std::wstring DataFolder() const { return root_ + L"\\Setup\\Playvane\\Data\\"; }
    std::wstring InstallFolder() const { return root_ + L"\\Program Files\\Fixturon 7\\"; }
    const std::wstring& SettingsKey() const { return settingsKey_; }

    // Rewrites the product description with |defaultSettings| inside "DefaultSettings" and reads it.
    bool WriteDescription(const std::wstring& defaultSettings) {
        // The SettingsKey element points the product at the scratch registry key. Features 18;19
        // turn on the image and video lists but not data (20). DefaultFileTypes mp3;tta replaces
        // the catalogue document's list. defaultSettings is inserted unescaped because callers
        // pass XML elements.
        const std::string description =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VXProduct version=\"1.0\">\n<Identity>\n"
            "<Name code=\"0\">Fixturon</Name><Name code=\"1\">Fixturon Media 7</Name>"
            "<Name code=\"3\">Fixturon 7</Name><Name code=\"5\">Fixturon Client</Name>\n"
            "<Version>7.1.2.3</Version><MainProgram>Fixturon.exe</MainProgram>\n"
            "<LauncherName>Fixturon Launcher.exe</LauncherName>"
            "<LauncherPath>[System]Fixturon Launcher.exe</LauncherPath>\n"
            "<DocumentExtension>fxt</DocumentExtension><MimeTypes>audio/x-one; audio/x-two</MimeTypes>"
            "<UrlProtocols>fixturon</UrlProtocols><Features>18;19</Features>\n"
            "<SettingsKey>" + Text(settingsKey_).ToUtf8() + "</SettingsKey>\n</Identity>\n"
            "<Product><DefaultFileTypes>mp3;tta</DefaultFileTypes></Product>\n"
            "<DefaultSettings>" + Text(defaultSettings).ToUtf8() + "</DefaultSettings>\n</VXProduct>\n";
        if (!VXWriteWholeFile(Text(ModuleFolder() + L"Product.xml"), description)) return false;
        // Once the modules are loaded, product information must be read again for the new text to
        // take effect.
        return !loaded_ || VXSupportModules::Get().ReinitializeProductInfo();
    }

private:
    // Creates the key with any missing parents and stores IVersion as a DWORD; results are not
    // checked.
    static void SetPluginVersion(HKEY root, const std::wstring& path, DWORD version) {
        ScopedKey key;
        ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr);
        ::RegSetValueExW(key.get(), L"IVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version), sizeof version);
    }

    std::wstring root_;
    std::wstring settingsKey_;
    std::wstring pluginKey_;
    bool loaded_ = false;
};

// One world serves the whole suite: made in SetUpTestSuite and deleted in TearDownTestSuite.
InstallWorld* g_world = nullptr;

class InstallEnvironment : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_world = new InstallWorld(); }
    static void TearDownTestSuite() {
        delete g_world;
        g_world = nullptr;
    }
    // Each test stops at once when the shared modules failed to load.
    void SetUp() override { ASSERT_TRUE(g_world->Loaded()) << "the support modules did not load"; }
};

// ---------------------------------------------------------------------------------------------------
// Settings.

TEST_F(InstallEnvironment, ShellIntegrationSettingThroughItsThreeLayers) {
    struct Case {
        const char* name;
        bool handlerKey;
        const wchar_t* configured;  // nullptr: none
        int stored;                 // -1: none
        int expected;
    };
    // Precedence: a stored Properties value beats a configured DefaultSettings value, which beats
    // the presence of the context-menu handler key.
    const Case cases[] = {
        {"handler registered", true, nullptr, -1, 1},
        {"no handler", false, nullptr, -1, 0},
        {"configured off", true, L"0", -1, 0},
        {"configured on", false, L"1", -1, 1},
        {"stored wins over configured", true, L"0", 1, 1},
        {"stored off wins over handler", true, nullptr, 0, 0},
        {"stored on without handler", false, nullptr, 1, 1},
    };
    const std::wstring properties = g_world->SettingsKey() + L"\\Properties";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh scratch roots per case, so a handler key from one case never reaches the next.
        ScratchShellRoots roots(L"shell-settings");
        if (c.handlerKey) roots.SetText(CShellRoot::kClassesRoot, L"*\\shellex\\ContextMenuHandlers\\Fixturon", L"", L"{0}");
        ASSERT_TRUE(g_world->WriteDescription(c.configured ? L"<ENABLESHELLINTEGRATION>" + std::wstring(c.configured) +
                                                                 L"</ENABLESHELLINTEGRATION>"
                                                           : L""));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, properties.c_str());
        if (c.stored >= 0) {
            ScopedKey key;
            ::RegCreateKeyExW(HKEY_CURRENT_USER, properties.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.receive(), nullptr);
            const DWORD value = static_cast<DWORD>(c.stored);
            ::RegSetValueExW(key.get(), L"General - Enable Shell Integration", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
        CSettingsHelper settings(roots.Registry());
        EXPECT_EQ(settings.HasProperties(), c.stored >= 0);
        EXPECT_EQ(settings.GetInteger(kSettingEnableShellIntegration, 0), c.expected);
        EXPECT_EQ(settings.IsShellIntegrationEnabled(), c.expected != 0);
        // GetText renders the integer result as decimal text.
        EXPECT_EQ(settings.GetText(kSettingEnableShellIntegration), VXString::FromInt(c.expected));
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, properties.c_str());
    ASSERT_TRUE(g_world->WriteDescription(L""));
}

TEST_F(InstallEnvironment, UnknownSettingsReadTheirBuiltInDefault) {
    ScratchShellRoots roots(L"shell-settings-unknown");
    CSettingsHelper settings(roots.Registry());
    // Ids without a property name read 0 or empty text, and writes to them fail.
    for (int setting : {0, 4, 6, 1000, -5}) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(settings.PropertyName(setting), u"");
        EXPECT_EQ(settings.DefaultSettingsKey(setting), u"");
        EXPECT_EQ(settings.GetInteger(setting), 0);
        EXPECT_EQ(settings.GetText(setting), u"");
        EXPECT_FALSE(settings.SetInteger(setting, 1));
    }
    EXPECT_EQ(settings.PropertyName(kSettingEnableShellIntegration), u"General - Enable Shell Integration");
    EXPECT_EQ(settings.DefaultSettingsKey(kSettingEnableShellIntegration), u"ENABLESHELLINTEGRATION");
}

// SetInteger creates the Properties group on first store. A stored 0 then beats the handler key
// added afterwards, and SetText accepts "1" as the integer 1.
TEST_F(InstallEnvironment, StoredSettingsAreWrittenToTheProductsProperties) {
    const std::wstring properties = g_world->SettingsKey() + L"\\Properties";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, properties.c_str());
    ScratchShellRoots roots(L"shell-settings-set");
    {
        CSettingsHelper settings(roots.Registry());
        EXPECT_FALSE(settings.HasProperties());
        EXPECT_TRUE(settings.SetInteger(kSettingEnableShellIntegration, 0));
        // The first helper is scoped so the second one, made after the handler key is added,
        // starts from the stored value alone.
        EXPECT_TRUE(settings.HasProperties()) << "the group is made when a value is stored";
    }
    roots.SetText(CShellRoot::kClassesRoot, L"*\\shellex\\ContextMenuHandlers\\Fixturon", L"", L"{0}");
    CSettingsHelper settings(roots.Registry());
    EXPECT_EQ(settings.GetInteger(kSettingEnableShellIntegration), 0);
    EXPECT_TRUE(settings.SetText(kSettingEnableShellIntegration, u"1"));
    EXPECT_EQ(settings.GetInteger(kSettingEnableShellIntegration), 1);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, properties.c_str());
}

// ---------------------------------------------------------------------------------------------------
// The running install's environment.

TEST_F(InstallEnvironment, GathersTheProductAndTheMachine) {
    const CShellEnvironment environment = CShellEnvironment::FromInstall();
    EXPECT_EQ(environment.product.name, u"Fixturon");
    EXPECT_EQ(environment.product.version, u"7.1.2.3");
    EXPECT_EQ(environment.product.mainProgram, u"Fixturon.exe");
    EXPECT_EQ(environment.product.launcherName, u"Fixturon Launcher.exe");
    EXPECT_TRUE(environment.product.launcherPath.EndsWith(u"\\Fixturon Launcher.exe"));
    EXPECT_EQ(environment.product.documentExtension, u"fxt");
    EXPECT_EQ(environment.product.defaultProgramsClient, u"Fixturon Client");
    EXPECT_EQ(environment.installFolder, Text(g_world->InstallFolder()));
    EXPECT_EQ(environment.systemFolder, VXLocationService::Instance().SystemFolder());
    EXPECT_EQ(environment.installerFolder, VXLocationService::Instance().InstallerFolder());
    EXPECT_EQ(environment.windowsVersion, VXGetWindowsVersion().code);
    EXPECT_EQ(environment.windows64, vxtest::Windows64());
    ASSERT_TRUE(environment.findArt);
    EXPECT_EQ(environment.findArt(u"fileimage.ico"), Text(g_world->DataFolder() + L"Default Art\\fileimage.ico"));
    EXPECT_EQ(environment.findArt(u"Application.ico"), Text(g_world->DataFolder() + L"Custom Art\\Application.ico"))
        << "custom art comes first";
    EXPECT_EQ(environment.findArt(u"missing.ico"), u"");

    CFileAssociationHelper helper;  // the installer's own way: no flags, so nothing is written
    // The product name and version joined by a dot.
    EXPECT_EQ(helper.ProductWithVersion(), u"Fixturon.7.1.2.3");
    EXPECT_EQ(helper.ProgramPath(), Text(g_world->InstallFolder() + L"Fixturon.exe"));
    EXPECT_EQ(helper.OwnExtension(), u".fxt");
}

// The product's catalogue is one object per process and is shared with the install environment.
// The tta and machine plug-ins are added and the version-3 one is not. Features 18;19 show the
// video list but hide the data list.
TEST_F(InstallEnvironment, CatalogueComesFromTheResourceFoldersWithTheProductsAdditions) {
    const CFileAssociationCatalog& catalogue = ProductFileAssociationCatalog();
    ASSERT_TRUE(catalogue.IsLoaded()) << catalogue.LoadError().ToUtf8();
    EXPECT_EQ(&catalogue, CShellEnvironment::FromInstall().catalogue) << "one catalogue per process";
    EXPECT_TRUE(catalogue.IsPlayable(u"tta")) << "input plug-in of the product's settings";
    const VXString machinePlugin = Text(L"mach" + Pid());
    EXPECT_TRUE(catalogue.IsPlayable(machinePlugin.View())) << "input plug-in known only to the machine's record";
    EXPECT_FALSE(catalogue.IsPlayable(u"old")) << "a plug-in of another interface version";
    const VXStringArray defaults = catalogue.DefaultAssociations();
    ASSERT_EQ(defaults.Count(), 2) << "the product's DefaultFileTypes setting replaces the file's list";
    EXPECT_EQ(defaults[0], u"mp3");
    EXPECT_EQ(defaults[1], u"tta");
    EXPECT_TRUE(catalogue.List(kTypesVideo, true).Count() > 0) << "feature 19";
    EXPECT_TRUE(catalogue.List(kTypesData, true).IsEmpty()) << "no feature 20";
}

// A Custom Resources catalogue is preferred over Default Resources. With the standard file moved
// away the load fails and logs, and the file is moved back at once so later tests see the world
// unchanged.
TEST_F(InstallEnvironment, CustomCatalogueFirstAndAMissingOneLeavesAnEmptyCatalogue) {
    const std::wstring customFolder = g_world->DataFolder() + L"Custom Resources";
    const std::wstring standard = g_world->DataFolder() + L"Default Resources\\FileAssociations.xml";
    const std::wstring moved = g_world->DataFolder() + L"Default Resources\\FileAssociations.away";
    MakeFolders(customFolder);
    ASSERT_TRUE(VXWriteWholeFile(Text(customFolder + L"\\FileAssociations.xml"),
                                 "<PVFA version=\"1.0\"><PVTypes>custom1</PVTypes></PVFA>"));
    CFileAssociationCatalog custom;
    EXPECT_TRUE(custom.Load(ProductFileAssociationCatalogSources()));
    EXPECT_TRUE(custom.IsPlayable(u"custom1"));
    EXPECT_FALSE(custom.IsPlayable(u"mp3"));
    // Deleted before the second part, so the following load can only fall back to the moved-away
    // standard file.
    DeleteFolder(customFolder);

    ASSERT_TRUE(::MoveFileW(standard.c_str(), moved.c_str()));
    LogCapture log;
    CFileAssociationCatalog missing;
    EXPECT_FALSE(missing.Load(ProductFileAssociationCatalogSources()));
    ::MoveFileW(moved.c_str(), standard.c_str());
    EXPECT_TRUE(missing.AllTypes().IsEmpty());
    EXPECT_TRUE(missing.AssociableExtensions().IsEmpty());
    EXPECT_TRUE(log.Contains(u"CFileAssociationCatalog::Load", u"Failed to load file associations file: "));

    // The registration goes on over the empty catalogue: the table is written, the Default Programs
    // record lists no types.
    ScratchShellRoots roots(L"shell-nocatalogue");
    {
        CShellEnvironment environment = CShellEnvironment::FromInstall();
        environment.registry = roots.Registry();
        environment.catalogue = &missing;
        // A no-op, so the registration does not call the real shell notification.
        environment.notifyShell = [] {};
        CFileAssociationHelper helper(std::move(environment));
        helper.RequestApply();
    }
    // The product's own document extension is registered even over an empty catalogue.
    EXPECT_EQ(roots.Text(CShellRoot::kClassesRoot, L".fxt", L""), "Fixturon.7.1.2.3.Mime");
    if (VXGetWindowsVersion().code >= kWindowsVista) {
        EXPECT_TRUE(roots.KeyExists(CShellRoot::kLocalMachine,
                                    L"Software\\Clients\\Media\\Fixturon Client\\Capabilities\\FileAssociations"));
        EXPECT_EQ(roots.Text(CShellRoot::kLocalMachine,
                             L"Software\\Clients\\Media\\Fixturon Client\\Capabilities\\FileAssociations", L".mp3"),
                  "<absent>");
    }
}

// The install stops before anything is installed when the catalogue cannot be read: silent, the reason
// is logged and nothing is shown; otherwise the critical message says so (a watcher thread reads and
// answers it), and the caller gets false either way.
TEST_F(InstallEnvironment, AnUnreadableCatalogueStopsTheInstallWithACriticalMessage) {
    struct Case {
        const char* what;
        const char* content;  // null: no file at all
        const wchar_t* version;
    };
    // The absent case sets no path, and the message then names the Default Resources file, as the
    // shown path below reflects.
    const Case cases[] = {
        {"absent", nullptr, L"Unknown"},
        {"not XML", "FileAssociations <PVFA", L"Unknown"},
        {"another root", "<FAPV version=\"1.0\"><PVTypes>mp3</PVTypes></FAPV>", L"Unknown"},
        {"below version 1.0", "<PVFA version=\"0.9\"><PVTypes>mp3</PVTypes></PVFA>", L"0.9"},
    };
    const std::wstring file = g_world->DataFolder() + L"Broken FileAssociations.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(file.c_str());
        CFileAssociationCatalogSources sources;
        if (c.content) {
            ASSERT_TRUE(VXWriteWholeFile(Text(file), c.content));
            sources.path = Text(file);
        }
        CFileAssociationCatalog catalogue;
        ASSERT_FALSE(catalogue.Load(sources));
        const std::wstring shownPath =
            c.content ? file : g_world->DataFolder() + L"Default Resources\\FileAssociations.xml";
        const std::wstring expected =
            L"Failed to load file associations file.  This is a fatal error, so the program must close.\r\n\r\n"
            L"Please reinstall the latest version of the program to fix this problem.\r\n\r\nPath: " +
            shownPath + L"\r\nVersion: " + c.version;
        {
            LogCapture log;
            EXPECT_FALSE(RequireFileAssociationCatalog(catalogue, nullptr, true));
            EXPECT_TRUE(log.Contains(u"RequireFileAssociationCatalog", Text(expected).View()));
            EXPECT_EQ(vxtest::FindOwnDialog(), nullptr) << "a silent install shows nothing";
        }

        // With silence off the critical message is a dialog that the call waits on. A watcher
        // thread polls for it every 20 ms for up to 20 s, waits 50 ms more, records its caption,
        // text and buttons, then presses OK.
        VXSupportModules::Get().SetSilent(false);
        vxtest::SeenDialog seen;
        std::thread watcher([&seen] {
            const DWORD start = ::GetTickCount();
            // Unsigned DWORD subtraction keeps the elapsed time right across a GetTickCount wrap.
            while (::GetTickCount() - start < 20000) {
                if (HWND dialog = vxtest::FindOwnDialog()) {
                    ::Sleep(50);
                    vxtest::PressButton(dialog, vxtest::ReadDialog(dialog, L"OK", &seen));
                    return;
                }
                ::Sleep(20);
            }
        });
        const bool passed = RequireFileAssociationCatalog(catalogue, nullptr, false);
        watcher.join();
        // Silence is restored before the assertions, because a failing ASSERT would return early
        // and leave later tests showing dialogs.
        VXSupportModules::Get().SetSilent(true);
        EXPECT_FALSE(passed);
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.caption, L"Install Error");
        EXPECT_EQ(seen.text, expected);
        EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
    }
    ::DeleteFileW(file.c_str());

    CFileAssociationCatalog good;
    ASSERT_TRUE(good.Load(ProductFileAssociationCatalogSources()));
    EXPECT_TRUE(RequireFileAssociationCatalog(good, nullptr, false)) << "a readable catalogue asks nothing";
}

// The full registration goes into scratch roots. The notify callback has run once by the time the
// helper leaves its scope.
TEST_F(InstallEnvironment, RegistersTheInstalledProductInScratchRoots) {
    ScratchShellRoots roots(L"shell-install");
    int notified = 0;
    {
        CShellEnvironment environment = CShellEnvironment::FromInstall();
        environment.registry = roots.Registry();
        environment.notifyShell = [&notified] { ++notified; };
        CFileAssociationHelper helper(std::move(environment));
        helper.RequestApply();
        helper.RequestNotify();
    }
    EXPECT_EQ(notified, 1);
    const std::string quotedProgram = Text(L"\"" + g_world->InstallFolder() + L"Fixturon.exe\"").ToUtf8();
    const std::string quotedIcon = Text(L"\"" + g_world->DataFolder() + L"Default Art\\fileimage.ico\"").ToUtf8();
    EXPECT_EQ(roots.Text(CShellRoot::kClassesRoot, L".fxt", L""), "Fixturon.7.1.2.3.Mime");
    // The second description MIME type, trimmed of its leading space, maps back to the document
    // extension.
    EXPECT_EQ(roots.Text(CShellRoot::kClassesRoot, L"Mime\\Database\\Content Type\\audio/x-two", L"Extension"), ".fxt");
    EXPECT_EQ(roots.Text(CShellRoot::kClassesRoot, L"Fixturon.7.1.2.3.File\\DefaultIcon", L""),
              quotedIcon);
    // The Default Programs client command is written only on Vista and later.
    EXPECT_EQ(roots.Text(CShellRoot::kLocalMachine, L"Software\\Clients\\Media\\Fixturon Client\\shell\\open\\command", L""),
              VXGetWindowsVersion().code >= kWindowsVista ? quotedProgram : std::string("<absent>"));
    // tta comes from the product's DefaultFileTypes and its input plug-in, and is mapped to the
    // product's File class.
    EXPECT_EQ(roots.Text(CShellRoot::kLocalMachine, L"Software\\Clients\\Media\\Fixturon Client\\Capabilities\\FileAssociations",
                         L".tta"),
              "Fixturon.7.1.2.3.File");
}

}  // namespace
