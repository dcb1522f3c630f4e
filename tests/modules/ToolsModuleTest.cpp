// The tools module's services, through the loader, from a scratch copy of the modules with a fixture
// product description whose settings live in a scratch registry key.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModuleTestSupport.h"
#include "foundation/win/VXSupportModules.h"

using vxtest::DialogDriver;
using vxtest::ScratchFolder;
using vxtest::ScratchKey;
using vxtest::DllText;

namespace {

// All seven modules by name, copied once for the whole suite from the test program's folder.
const wchar_t* const kModuleFiles[] = {L"VXTools.dll",  L"VXReader.dll",     L"VXDisc.dll",     L"VXPlayer.dll",
                                       L"VXImage.dll",  L"VXTelevision.dll", L"VXWMFactory.dll"};

// The process id keeps two test runs from finding each other's window. The description names this
// class as MainWindowClass, so IsRunning and GetMainWindow look for exactly the window that
// FindsAndClosesTheRunningProduct makes.
std::wstring WindowClassName() { return L"VXTest Main Window " + vxtest::Pid(); }

// The fixture is written as UTF-8 and built to hit edge cases. It has no Name with code 4 and
// TextItem numbers out of order. It has a feature list with irregular spaces and a LauncherPath
// whose bracketed prefix becomes the system folder. It also has an escaped ampersand, a two-byte
// UTF-8 letter, an empty element, a number with a leading space and one that is not a number.
// settingsKey points the settings at the scratch registry key.
std::string FixtureDescription(const std::wstring& settingsKey) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<VXProduct version=\"1.0\">\n"
           "  <Identity>\n"
           "    <Name code=\"0\">Fixturon</Name>\n"
           "    <Name code=\"1\">Fixturon Media 7</Name>\n"
           "    <Name code=\"2\">Fixturon Media</Name>\n"
           "    <Name code=\"3\">Fixturon 7</Name>\n"
           "    <Name code=\"5\">Fixturon Client</Name>\n"
           "    <Version>7.1.2.3</Version>\n"
           "    <WebAddress>https://fixture.example/</WebAddress>\n"
           "    <MainProgram>Fixturon.exe</MainProgram>\n"
           "    <LauncherName>Fixturon Launcher.exe</LauncherName>\n"
           "    <LauncherPath>[System]Fixturon Launcher.exe</LauncherPath>\n"
           "    <DocumentExtension>fxt</DocumentExtension>\n"
           "    <MimeTypes>audio/x-one;audio/x-two</MimeTypes>\n"
           "    <UrlProtocols>fixturon;fxt</UrlProtocols>\n"
           "    <StartMenuFolder>Fixturon 7</StartMenuFolder>\n"
           "    <StartMenuVersion>7</StartMenuVersion>\n"
           "    <TextItem number=\"15\">https://fixture.example/deps/</TextItem>\n"
           "    <TextItem number=\"4\">four</TextItem>\n"
           "    <Features>2; 19 ;176</Features>\n"
           "    <MainWindowClass>" + vxtest::Utf8(WindowClassName()) + "</MainWindowClass>\n"
           "    <SettingsKey>" + vxtest::Utf8(settingsKey) + "</SettingsKey>\n"
           "  </Identity>\n"
           "  <General><MegaSkin>Night &amp; Day \xC3\xBC</MegaSkin><Empty></Empty></General>\n"
           "  <Installer><ShowLanguageSelection>1</ShowLanguageSelection><PromoCount> 3</PromoCount>"
           "<Bad>x12</Bad></Installer>\n"
           "</VXProduct>\n";
}

// Loads the modules once for every test in the suite. The scratch folder, key and loader are kept
// in static pointers so that TearDownTestSuite decides the order in which they go away.
class ToolsModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder(L"tools");
        key_ = new ScratchKey(L"tools");
        for (const wchar_t* name : kModuleFiles) {
            ::CopyFileW((vxtest::BinFolder() + name).c_str(), (*folder_ / name).c_str(), FALSE);
        }
        for (const wchar_t* name : {L"Language English.xml", L"Language German.xml"}) {
            ::CopyFileW((vxtest::BinFolder() + name).c_str(), (*folder_ / name).c_str(), FALSE);
        }
        vxtest::WriteBytes(*folder_ / L"Product.xml", FixtureDescription(key_->Path()));
        modules_ = new VXSupportModules();
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(folder_->Path().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;  // a failure here must not wait for anyone
        settings.fallbackLogPath = VXString((*folder_ / L"fallback.log").c_str());
        // The result is stored rather than asserted, and SetUp reports it for each test together
        // with the fallback log.
        loaded_ = modules_->Load(settings);
        if (loaded_) {
            // Messages are unsilenced after the silent load so the message tests show real
            // dialogs. The log goes to tools.log, which SilentMessagesAreLoggedAndAnswerTheDefault
            // reads.
            modules_->Messages()->SetSilent(false);
            modules_->Log()->SetLogPath((*folder_ / L"tools.log").c_str());
        }
    }
    static void TearDownTestSuite() {
        // Unload comes first so that no module file is still mapped when the folder is deleted.
        modules_->Unload();
        delete modules_;
        delete key_;
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << vxtest::ReadBytes(*folder_ / L"fallback.log"); }

    // These dereference the loader's pointers without checks, so they are only valid in tests
    // whose SetUp passed.
    static IVXTools& Tools() { return *modules_->Tools(); }
    static IVXProductInfo& Product() { return *modules_->ProductInfo(); }
    static std::wstring Folder() { return folder_->Path(); }
    static const std::wstring& KeyPath() { return key_->Path(); }

    static ScratchFolder* folder_;
    static ScratchKey* key_;
    static VXSupportModules* modules_;
    static bool loaded_;
};
ScratchFolder* ToolsModule::folder_ = nullptr;
ScratchKey* ToolsModule::key_ = nullptr;
VXSupportModules* ToolsModule::modules_ = nullptr;
bool ToolsModule::loaded_ = false;

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    // Ends in a backslash so it can be joined straight to the launcher's file name.
    return std::wstring(folder) + L"\\";
}

// ---------------------------------------------------------------------------------------------------
// Product information

TEST_F(ToolsModule, AnswersTheProductInformationFromTheDescription) {
    // A table of getters as lambdas lets one loop check every out-parameter getter under its own
    // trace label.
    struct Case {
        const char* what;
        std::function<bool(IVXProductInfo&, IVXDllString*)> get;
        std::wstring expected;
    };
    const Case cases[] = {
        {"name 0", [](IVXProductInfo& p, IVXDllString* o) { return p.GetName(0, o); }, L"Fixturon"},
        {"name 1", [](IVXProductInfo& p, IVXDllString* o) { return p.GetName(1, o); }, L"Fixturon Media 7"},
        {"name 2", [](IVXProductInfo& p, IVXDllString* o) { return p.GetName(2, o); }, L"Fixturon Media"},
        {"name 3", [](IVXProductInfo& p, IVXDllString* o) { return p.GetName(3, o); }, L"Fixturon 7"},
        {"name 5", [](IVXProductInfo& p, IVXDllString* o) { return p.GetName(5, o); }, L"Fixturon Client"},
        {"version", [](IVXProductInfo& p, IVXDllString* o) { return p.GetVersion(o); }, L"7.1.2.3"},
        {"web", [](IVXProductInfo& p, IVXDllString* o) { return p.GetWebAddress(o); }, L"https://fixture.example/"},
        {"program", [](IVXProductInfo& p, IVXDllString* o) { return p.GetMainProgram(o); }, L"Fixturon.exe"},
        {"launcher", [](IVXProductInfo& p, IVXDllString* o) { return p.GetLauncherName(o); }, L"Fixturon Launcher.exe"},
        {"launcher path", [](IVXProductInfo& p, IVXDllString* o) { return p.GetLauncherPath(o); },
         SystemFolder() + L"Fixturon Launcher.exe"},
        {"extension", [](IVXProductInfo& p, IVXDllString* o) { return p.GetDocumentExtension(o); }, L"fxt"},
        {"mime", [](IVXProductInfo& p, IVXDllString* o) { return p.GetMimeTypes(o); }, L"audio/x-one;audio/x-two"},
        {"urls", [](IVXProductInfo& p, IVXDllString* o) { return p.GetUrlProtocols(o); }, L"fixturon;fxt"},
        {"start menu", [](IVXProductInfo& p, IVXDllString* o) { return p.GetStartMenuFolder(o); }, L"Fixturon 7"},
        {"start menu version", [](IVXProductInfo& p, IVXDllString* o) { return p.GetStartMenuVersion(o); }, L"7"},
        {"item 15", [](IVXProductInfo& p, IVXDllString* o) { return p.GetTextItem(15, o); }, L"https://fixture.example/deps/"},
        {"item 4", [](IVXProductInfo& p, IVXDllString* o) { return p.GetTextItem(4, o); }, L"four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DllText out;
        EXPECT_TRUE(c.get(Product(), &out));
        EXPECT_EQ(out.text, c.expected);
    }
    // The out-text starts as "stale" to show that a failing getter clears it rather than leaving
    // old text.
    DllText none;
    none.text = L"stale";
    // The description has no Name with code 4 and no TextItem 16.
    EXPECT_FALSE(Product().GetName(4, &none));
    EXPECT_EQ(none.text, L"");
    EXPECT_FALSE(Product().GetTextItem(16, &none));
    EXPECT_EQ(none.text, L"");
}

TEST_F(ToolsModule, ReadsSettingsByPathWithDefaults) {
    struct TextCase {
        const wchar_t* path;
        const wchar_t* fallback;
        const wchar_t* expected;
    };
    // Paths start with "/", and the first step is "*" or the root element's name; element names
    // ignore case. A missing element gives the fallback, while a present empty element gives empty
    // text. Every call returns true, found or not.
    const TextCase texts[] = {
        {L"/*/General/MegaSkin", L"", L"Night & Day \u00FC"},
        {L"/*/general/MEGASKIN", L"", L"Night & Day \u00FC"},   // names ignore case
        {L"/VXProduct/General/MegaSkin", L"", L"Night & Day \u00FC"},
        {L"/Other/General/MegaSkin", L"d", L"d"},               // first step must be * or the root
        {L"/*/General/Missing", L"d", L"d"},
        {L"/*/Missing/MegaSkin", L"d", L"d"},
        {L"/*/General/Empty", L"d", L""},                        // present, empty
        {L"General/MegaSkin", L"d", L"d"},                       // not a path
        {L"", L"d", L"d"},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(vxtest::Utf8(c.path));
        DllText out;
        EXPECT_TRUE(Product().GetSettingText(c.path, c.fallback, &out));
        EXPECT_EQ(out.text, c.expected);
    }
    struct IntCase {
        const wchar_t* path;
        int fallback;
        int expected;
    };
    // Present values are parsed with leading spaces skipped. An empty element counts as missing
    // and gives the fallback, but "x12" gives 0, not the fallback.
    const IntCase ints[] = {
        {L"/*/Installer/ShowLanguageSelection", 0, 1},
        {L"/*/Installer/PromoCount", 0, 3},
        {L"/*/Installer/Missing", 42, 42},
        {L"/*/General/Empty", 7, 7},
        {L"/*/Installer/Bad", 5, 0},  // present but not a number
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(vxtest::Utf8(c.path));
        EXPECT_EQ(Product().GetSettingInt(c.path, c.fallback), c.expected);
    }
}

TEST_F(ToolsModule, TestsFeaturesByNumber) {
    // Only the exact listed numbers count. 17 and 18 are neighbours of 19, 1760 contains the
    // digits of 176, and 0 and -2 lie outside the list.
    const std::pair<int, bool> cases[] = {{2, true}, {19, true}, {176, true}, {18, false},
                                          {0, false}, {1760, false}, {-2, false}, {17, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(Product().HasFeature(c.first), c.second);
    }
}

TEST_F(ToolsModule, FindsAndClosesTheRunningProduct) {
    // No window of the fixture's class exists yet.
    EXPECT_FALSE(Product().IsRunning());
    EXPECT_EQ(Product().GetMainWindow(), nullptr);
    const std::wstring className = WindowClassName();
    std::atomic<HWND> window{nullptr};
    // The product window lives on its own thread with its own message loop, so it keeps answering
    // messages while the test thread calls into the tools module.
    std::thread product([&] {
        WNDCLASSW wc = {};
        // A lambda that captures nothing converts to a window procedure. On WM_DESTROY it posts
        // quit, which ends the loop below so that product.join can return.
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) WINAPI -> LRESULT {
            if (m == WM_DESTROY) ::PostQuitMessage(0);
            return ::DefWindowProcW(h, m, w, l);
        };
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = className.c_str();
        ::RegisterClassW(&wc);
        // window is atomic because the test thread polls it while this thread sets it.
        window = ::CreateWindowExW(0, className.c_str(), L"Fixturon", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                   wc.hInstance, nullptr);
        // If creation fails the thread ends at once, and the assertion after the wait reports it.
        if (!window) return;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    });
    // Waits up to 250 times 20 ms, that is five seconds, for the window to exist.
    for (int i = 0; i < 250 && !window; ++i) ::Sleep(20);
    ASSERT_NE(window.load(), nullptr);
    EXPECT_TRUE(Product().IsRunning());
    EXPECT_EQ(Product().GetMainWindow(), window.load());
    Product().CloseRunning();
    // After CloseRunning the product must no longer count as running, and the window thread's loop
    // must have ended for the join.
    EXPECT_FALSE(Product().IsRunning());
    product.join();
    ::UnregisterClassW(className.c_str(), ::GetModuleHandleW(nullptr));
}

TEST_F(ToolsModule, ReportsWhyAProductDescriptionCannotBeUsed) {
    // The cases overwrite the shared Product.xml. The good description is written back afterwards
    // so later tests still see the fixture.
    const std::wstring path = Folder() + L"Product.xml";
    const std::string good = FixtureDescription(KeyPath());
    struct Case {
        const char* what;
        const char* content;  // null: no file
        const wchar_t* product;
        const wchar_t* reason;
    };
    // Each case must leave Initialize false with an error that contains the reason. The last case
    // uses the good file but asks for a product name it does not hold.
    const Case cases[] = {
        {"missing", nullptr, L"", L"is missing"},
        {"truncated", "<VXProduct version=\"1.0\"><Identity>", L"", L"cannot be read"},
        {"old version", "<VXProduct version=\"0.9\"><Identity><Name code=\"3\">A</Name></Identity></VXProduct>", L"",
         L"no supported version"},
        {"no identity", "<VXProduct version=\"1\"><General/></VXProduct>", L"", L"no Identity"},
        {"no key name", "<VXProduct version=\"1\"><Identity><Name code=\"0\">A</Name></Identity></VXProduct>", L"",
         L"code 3"},
        {"another product", good.c_str(), L"Sonarel 22", L"does not describe Sonarel 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(path.c_str());
        // A null content leaves the file deleted, for the missing case.
        if (c.content) {
            ASSERT_TRUE(vxtest::WriteBytes(path, c.content));
        }
        DllText error;
        EXPECT_FALSE(Product().Initialize(c.product, &error));
        EXPECT_NE(error.text.find(c.reason), std::wstring::npos) << vxtest::Utf8(error.text);
    }
    ASSERT_TRUE(vxtest::WriteBytes(path, good));
    // For the good file, an empty name, the code-3 name and the code-0 name in lower case are all
    // accepted.
    for (const wchar_t* name : {L"", L"Fixturon 7", L"fixturon"}) {
        DllText error;
        EXPECT_TRUE(Product().Initialize(name, &error)) << vxtest::Utf8(error.text);
    }
    // Reloads the product information held by the loader so its shared state matches the restored
    // file.
    EXPECT_TRUE(modules_->ReinitializeProductInfo());
}

// ---------------------------------------------------------------------------------------------------
// Settings and registry

DWORD RawType(const std::wstring& key, const wchar_t* value) {
    // Reads a value's registry type directly, without the tools module; 0 means the key could not
    // be opened.
    DWORD type = 0;
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
    ::RegQueryValueExW(handle, value, nullptr, &type, nullptr, nullptr);
    ::RegCloseKey(handle);
    return type;
}

std::vector<std::wstring> ValueNames(IVXSettingsKey& key) {
    std::vector<std::wstring> names;
    DllText name;
    // Counts up from 0 until GetValueName fails. The one DllText is reused, and each success
    // overwrites it.
    for (int i = 0; key.GetValueName(i, &name); ++i) names.push_back(name.text);
    return names;
}

std::vector<std::wstring> SubgroupNames(IVXSettingsKey& key) {
    std::vector<std::wstring> names;
    DllText name;
    for (int i = 0; key.GetSubgroupName(i, &name); ++i) names.push_back(name.text);
    return names;
}

TEST_F(ToolsModule, SettingsGroupsRoundTripThroughTheRegistry) {
    DllText root;
    ASSERT_TRUE(Tools().GetSettings()->GetRootPath(&root));
    // The settings root is the SettingsKey from the fixture description, which is the scratch key.
    EXPECT_EQ(root.text, KeyPath());
    // Opening with create false must not make the group.
    EXPECT_EQ(Tools().GetSettings()->OpenGroup(L"Installer", false), nullptr) << "absent and not created";
    VXSettingsKeyPtr group(Tools().GetSettings()->OpenGroup(L"Installer", true));
    ASSERT_TRUE(group);
    DllText path;
    EXPECT_TRUE(group->GetPath(&path));
    EXPECT_EQ(path.text, KeyPath() + L"\\Installer");

    EXPECT_TRUE(group->WriteText(L"Install Directory", L"C:\\Program Files\\Fixturon\\", kVXTextExpand));
    EXPECT_TRUE(group->WriteText(L"Distributor ID", L"X7 \u00E9", kVXTextPlain));
    EXPECT_TRUE(group->WriteInt(L"Install - Install Count", 41));
    EXPECT_TRUE(group->WriteText(L"Number As Text", L" 17abc", kVXTextPlain));
    // The raw types show how each kind is written: expandable text as REG_EXPAND_SZ, plain text as
    // REG_SZ and integers as REG_DWORD.
    EXPECT_EQ(RawType(KeyPath() + L"\\Installer", L"Install Directory"), static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(RawType(KeyPath() + L"\\Installer", L"Distributor ID"), static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(RawType(KeyPath() + L"\\Installer", L"Install - Install Count"), static_cast<DWORD>(REG_DWORD));

    struct TextCase {
        const wchar_t* name;
        bool found;
        const wchar_t* expected;
    };
    // Reading with the expand kind still gives the stored text unexpanded, and names ignore case.
    // An integer reads back as decimal text, and a missing value returns false with the fallback.
    const TextCase texts[] = {
        {L"Install Directory", true, L"C:\\Program Files\\Fixturon\\"},  // kind 2 reads back unexpanded
        {L"distributor id", true, L"X7 \u00E9"},                         // value names ignore case
        {L"Install - Install Count", true, L"41"},
        {L"Missing", false, L"fallback"},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(vxtest::Utf8(c.name));
        DllText out;
        EXPECT_EQ(group->ReadText(c.name, L"fallback", kVXTextExpand, &out), c.found);
        EXPECT_EQ(out.text, c.expected);
    }
    EXPECT_EQ(group->ReadInt(L"Install - Install Count", 0), 41);
    // " 17abc" reads as 17: the leading space is skipped and digits are read up to the first
    // non-digit.
    EXPECT_EQ(group->ReadInt(L"Number As Text", 0), 17);
    EXPECT_EQ(group->ReadInt(L"Missing", -5), -5);
    EXPECT_TRUE(group->HasValue(L"Distributor ID"));
    EXPECT_TRUE(group->DeleteValue(L"Distributor ID"));
    EXPECT_FALSE(group->HasValue(L"Distributor ID"));
    // A second delete of the same value fails.
    EXPECT_FALSE(group->DeleteValue(L"Distributor ID"));

    // Subgroups: nested creation, listing, recursive deletion.
    VXSettingsKeyPtr finalize(group->OpenSubgroup(L"Finalize\\Deep", true));
    // "Finalize\\Deep" creates both levels in one call.
    ASSERT_TRUE(finalize);
    EXPECT_TRUE(finalize->WriteText(L"Item", L"a|_DELETEFILE", kVXTextPlain));
    VXSettingsKeyPtr other(group->OpenSubgroup(L"Other", true));
    ASSERT_TRUE(other);
    other.reset();
    finalize.reset();
    std::vector<std::wstring> groups = SubgroupNames(*group);
    // Only the set of names is checked, so the listing is sorted before comparing.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::wstring>{L"Finalize", L"Other"}));
    EXPECT_EQ(Tools().GetSettings()->OpenGroup(L"Installer\\Finalize\\Deep", false) != nullptr, true);
    // Deleting Finalize removes Deep with it. An empty name is refused rather than taken as the
    // group itself.
    EXPECT_TRUE(group->DeleteSubgroup(L"Finalize"));
    EXPECT_FALSE(group->DeleteSubgroup(L""));
    EXPECT_EQ(SubgroupNames(*group), std::vector<std::wstring>{L"Other"});
    EXPECT_TRUE(group->DeleteAllSubgroups());
    EXPECT_TRUE(SubgroupNames(*group).empty());
    // Three values remain: Install Directory, Install - Install Count and Number As Text, since
    // Distributor ID was deleted above.
    EXPECT_EQ(ValueNames(*group).size(), 3u);
    EXPECT_TRUE(group->DeleteAllValues());
    EXPECT_TRUE(ValueNames(*group).empty());
}

TEST_F(ToolsModule, CopiesNonTextValuesUnchanged) {
    VXSettingsKeyPtr source(Tools().GetSettings()->OpenGroup(L"Copy Source", true));
    VXSettingsKeyPtr target(Tools().GetSettings()->OpenGroup(L"Copy Target", true));
    ASSERT_TRUE(source && target);
    const uint8_t binary[] = {'S', 0, 'o', 0, 'n', 0, 0xFF, 0x00, 0x21};  // holds an old name's bytes
    const DWORD number = 0xDEADBEEF;
    const unsigned long long big = 0x0102030405060708ull;
    // With the literal's own terminator this is 9 wide characters, 18 bytes, ending in the two
    // nulls a REG_MULTI_SZ needs.
    const wchar_t list[] = L"one\0two\0";
    ASSERT_TRUE(source->WriteRaw(L"Binary", REG_BINARY, binary, sizeof binary));
    ASSERT_TRUE(source->WriteRaw(L"Number", REG_DWORD, reinterpret_cast<const uint8_t*>(&number), sizeof number));
    ASSERT_TRUE(source->WriteRaw(L"Big", REG_QWORD, reinterpret_cast<const uint8_t*>(&big), sizeof big));
    ASSERT_TRUE(source->WriteRaw(L"List", REG_MULTI_SZ, reinterpret_cast<const uint8_t*>(list), sizeof list));
    ASSERT_TRUE(source->WriteText(L"Text", L"Sonarel 21", kVXTextPlain));
    ASSERT_TRUE(source->WriteText(L"Expand", L"%TEMP%", kVXTextExpand));

    // Binary, DWORD, QWORD and multi-string values count as non-text. Plain and expandable text do
    // not, and a missing value gives false.
    const std::pair<const wchar_t*, bool> nonText[] = {{L"Binary", true}, {L"Number", true}, {L"Big", true},
                                                       {L"List", true},   {L"Text", false},  {L"Expand", false},
                                                       {L"Missing", false}};
    for (const auto& c : nonText) {
        SCOPED_TRACE(vxtest::Utf8(c.first));
        EXPECT_EQ(source->IsNonTextValue(c.first), c.second);
    }

    for (const wchar_t* name : {L"Binary", L"Number", L"Big", L"List", L"Text", L"Expand"}) {
        SCOPED_TRACE(vxtest::Utf8(name));
        // Overwrite is true and removal false. The copy must match the source in type and bytes,
        // read back through ReadRaw into vectors wrapped by VXDllBuffer.
        EXPECT_TRUE(source->CopyValue(name, target.get(), true, false));
        std::vector<uint8_t> a, b;
        VXDllBuffer bufferA(a), bufferB(b);
        DWORD typeA = 0, typeB = 0;
        ASSERT_TRUE(source->ReadRaw(name, &typeA, &bufferA));
        ASSERT_TRUE(target->ReadRaw(name, &typeB, &bufferB));
        EXPECT_EQ(typeA, typeB);
        EXPECT_EQ(a, b);
    }
    // Without overwrite an existing target value stays; with removal the source value goes.
    ASSERT_TRUE(target->WriteInt(L"Number", 5));
    // With overwrite false, the target's 5 stays, yet the call still returns true.
    EXPECT_TRUE(source->CopyValue(L"Number", target.get(), false, false));
    EXPECT_EQ(target->ReadInt(L"Number", 0), 5);
    // With overwrite and removal the value moves. The target gets 0xDEADBEEF, read through an int
    // and cast back, and the source loses it.
    EXPECT_TRUE(source->CopyValue(L"Number", target.get(), true, true));
    EXPECT_EQ(static_cast<DWORD>(target->ReadInt(L"Number", 0)), number);
    EXPECT_FALSE(source->HasValue(L"Number"));
    // A missing source value fails, and so does a null target.
    EXPECT_FALSE(source->CopyValue(L"Missing", target.get(), true, false));
    EXPECT_FALSE(source->CopyValue(L"Binary", nullptr, true, false));

    VXSettingsKeyPtr all(Tools().GetSettings()->OpenGroup(L"Copy All", true));
    ASSERT_TRUE(all);
    // Five values move, the six written minus Number, which was already moved away, and the source
    // is left empty.
    EXPECT_TRUE(source->CopyAllValues(all.get(), true, true));
    EXPECT_EQ(ValueNames(*all).size(), 5u);
    EXPECT_TRUE(ValueNames(*source).empty());
}

TEST_F(ToolsModule, ImportsAFolderOfSettingsFiles) {
    ScratchFolder settings(L"tools-import");
    // The file covers each value type and a nested group. A value outside any group lands at the
    // settings root.
    ASSERT_TRUE(vxtest::WriteBytes(
        settings / L"Library.xml",
        "<VXSettings version=\"1.0\">\n"
        "  <Value name=\"Root Value\">root</Value>\n"
        "  <Group name=\"Imported\">\n"
        "    <Value name=\"Text\">caf\xC3\xA9</Value>\n"
        "    <Value name=\"Path\" type=\"expand\">%APPDATA%\\x</Value>\n"
        "    <Value name=\"Count\" type=\"int\">12</Value>\n"
        "    <Value name=\"Mask\" type=\"int\">0x80000001</Value>\n"
        "    <Value name=\"Blob\" type=\"binary\">00 ff 10</Value>\n"
        "    <Value name=\"Lines\" type=\"multi\"><Item>a</Item><Item>b</Item></Value>\n"
        "    <Group name=\"Sub\"><Value name=\"Deep\">yes</Value></Group>\n"
        "  </Group>\n"
        "</VXSettings>\n"));
    // A file whose root is not VXSettings is skipped without failing the import.
    ASSERT_TRUE(vxtest::WriteBytes(settings / L"Unrelated.xml", "<Something/>"));
    EXPECT_TRUE(Tools().GetSettings()->ImportFolder(settings.Path().c_str()));
    VXSettingsKeyPtr group(Tools().GetSettings()->OpenGroup(L"Imported", false));
    ASSERT_TRUE(group);
    EXPECT_EQ(VXReadText(group.get(), u"Text"), VXString(u"caf\u00E9"));
    EXPECT_EQ(RawType(KeyPath() + L"\\Imported", L"Path"), static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(group->ReadInt(L"Count", 0), 12);
    // 0x80000001 is above INT_MAX, so ReadInt gives a negative int; cast back to DWORD it must
    // equal the written mask.
    EXPECT_EQ(static_cast<DWORD>(group->ReadInt(L"Mask", 0)), 0x80000001u);
    std::vector<uint8_t> blob;
    VXDllBuffer blobBuffer(blob);
    DWORD type = 0;
    ASSERT_TRUE(group->ReadRaw(L"Blob", &type, &blobBuffer));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(blob, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(RawType(KeyPath() + L"\\Imported", L"Lines"), static_cast<DWORD>(REG_MULTI_SZ));
    // An empty group name opens the settings root itself.
    VXSettingsKeyPtr root(Tools().GetSettings()->OpenGroup(L"", false));
    EXPECT_EQ(VXReadText(root.get(), u"Root Value"), VXString(u"root"));
    VXSettingsKeyPtr sub(Tools().GetSettings()->OpenGroup(L"Imported\\Sub", false));
    EXPECT_EQ(VXReadText(sub.get(), u"Deep"), VXString(u"yes"));

    // One unreadable settings file makes the whole import fail, and so does a folder that does not
    // exist.
    ASSERT_TRUE(vxtest::WriteBytes(settings / L"Broken.xml", "<VXSettings><Group name=\"X\">"));
    EXPECT_FALSE(Tools().GetSettings()->ImportFolder(settings.Path().c_str()));
    EXPECT_FALSE(Tools().GetSettings()->ImportFolder((settings / L"missing\\").c_str()));
}

TEST_F(ToolsModule, OpensRegistryKeysByRootAndPath) {
    const std::wstring path = KeyPath() + L"\\Registry";
    // The key does not exist yet, so opening it without create gives null.
    EXPECT_EQ(Tools().GetRegistry()->OpenKey(HKEY_CURRENT_USER, path.c_str(), false, kVXViewDefault), nullptr);
    VXSettingsKeyPtr key(Tools().GetRegistry()->OpenKey(HKEY_CURRENT_USER, path.c_str(), true, kVXView64));
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->WriteInt(L"Value", 3));
    // The key was written through the 64-bit view; read back through the default view it has the
    // same value and an unchanged path.
    VXSettingsKeyPtr again(Tools().GetRegistry()->OpenKey(HKEY_CURRENT_USER, path.c_str(), false, kVXViewDefault));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ReadInt(L"Value", 0), 3);
    DllText keyPath;
    EXPECT_TRUE(again->GetPath(&keyPath));
    EXPECT_EQ(keyPath.text, path);
    // A null root is refused.
    EXPECT_EQ(Tools().GetRegistry()->OpenKey(nullptr, path.c_str(), false, kVXViewDefault), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Text, folders, dates

TEST_F(ToolsModule, FindsTextIgnoringCase) {
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        int start;
        int flags;
        int expected;
    };
    // Flag 3 ignores case and 0 does not: "WIZARD" is found at 8 only with 3. Start 1 skips the
    // "abc" at 0 and finds "ABC" at 3. A start past the end gives -1, an empty pattern matches at
    // the start, and a negative start counts as 0. Case folding also covers non-ASCII letters.
    const Case cases[] = {
        {L"Install Wizard", L"WIZARD", 0, 3, 8},  {L"Install Wizard", L"WIZARD", 0, 0, -1},
        {L"Install Wizard", L"Wizard", 0, 0, 8},  {L"abcABC", L"abc", 1, 3, 3},
        {L"abc", L"abc", 4, 3, -1},               {L"abc", L"", 1, 3, 1},
        {L"", L"a", 0, 3, -1},                    {L"Tolvar Server", L"tolvar", 0, 3, 0},
        {L"\u00C4rger \u0394", L"\u00E4RGER \u03B4", 0, 3, 0},  {L"TREEPATH=x", L"treepath=", -4, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.text) + " / " + vxtest::Utf8(c.pattern));
        EXPECT_EQ(Tools().GetTextService()->Find(c.text, c.pattern, c.start, c.flags), c.expected);
    }
    // With 1 the comparison folds case. In raw code units 'a' lies above 'B', so a negative result
    // shows that folding happened.
    EXPECT_LT(Tools().GetTextService()->Compare(L"apple", L"Banana", 1), 0);
    EXPECT_EQ(Tools().GetTextService()->Compare(L"Apple", L"aPPLE", 1), 0);
}

TEST_F(ToolsModule, TellsWhetherAFolderExists) {
    const std::wstring file = Folder() + L"Product.xml";
    // The trailing backslash is optional and extra ones are tolerated. A file, a missing folder
    // and an empty path are not folders, while a drive root is.
    const std::pair<std::wstring, bool> cases[] = {
        {Folder(), true},
        {Folder().substr(0, Folder().size() - 1), true},
        {Folder() + L"\\\\", true},
        {file, false},
        {Folder() + L"missing\\", false},
        {L"", false},
        {L"C:\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.first));
        EXPECT_EQ(Tools().GetFileSystem()->FolderExists(c.first.c_str()), c.second);
    }
    const std::wstring deep = Folder() + L"a\\b\\c\\";
    // CreateFolderTree makes all three missing levels in one call.
    EXPECT_TRUE(Tools().GetFileSystem()->CreateFolderTree(deep.c_str()));
    EXPECT_TRUE(Tools().GetFileSystem()->FolderExists(deep.c_str()));
    // It fails when the path runs through an existing file.
    EXPECT_FALSE(Tools().GetFileSystem()->CreateFolderTree((file + L"\\sub\\").c_str()));
}

TEST_F(ToolsModule, GivesTheCurrentDateAsText) {
    wchar_t expected[128] = {};
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, expected, 128);
    DllText date;
    ASSERT_TRUE(Tools().GetDateService()->GetCurrentDate(&date));
    EXPECT_FALSE(date.text.empty());
    // The service must give the user's short date format, the same text GetDateFormatW gives for
    // today.
    EXPECT_EQ(date.text, expected);
}

TEST_F(ToolsModule, ParsesHttpDatesInAllThreeForms) {
    struct Case {
        const wchar_t* text;
        bool ok;
        WORD year, month, day, hour, minute, second, weekday;
    };
    // The first three rows are one instant in the three HTTP forms. Surrounding spaces and a
    // one-digit day are allowed, and years 94 and 20 become 1994 and 2020. wDayOfWeek counts from
    // 0 for Sunday, so Thursday is 4. Rejected rows include a leap day in 2023, 31 November, hour
    // 24, a zone other than GMT, missing seconds, a bad month, a malformed or missing year,
    // trailing text, ISO form and empty text.
    const Case cases[] = {
        {L"Sun, 06 Nov 1994 08:49:37 GMT", true, 1994, 11, 6, 8, 49, 37, 0},
        {L"Sunday, 06-Nov-94 08:49:37 GMT", true, 1994, 11, 6, 8, 49, 37, 0},
        {L"Sun Nov  6 08:49:37 1994", true, 1994, 11, 6, 8, 49, 37, 0},
        {L"  Thu, 29 Feb 2024 23:59:59 GMT ", true, 2024, 2, 29, 23, 59, 59, 4},
        {L"Thu, 1 Jan 2015 08:05:03 GMT", true, 2015, 1, 1, 8, 5, 3, 4},
        {L"Wednesday, 01-Jan-20 00:00:00 GMT", true, 2020, 1, 1, 0, 0, 0, 3},
        {L"Thu, 29 Feb 2023 12:00:00 GMT", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun, 31 Nov 1994 08:49:37 GMT", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun, 06 Nov 1994 24:00:00 GMT", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun, 06 Nov 1994 08:49:37 PST", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun, 06 Nov 1994 08:49 GMT", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun, 06 Foo 1994 08:49:37 GMT", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sunday, 06-Nov-1994x 08:49:37 GMT", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun Nov  6 08:49:37", false, 0, 0, 0, 0, 0, 0, 0},
        {L"Sun, 06 Nov 1994 08:49:37 GMT trailing", false, 0, 0, 0, 0, 0, 0, 0},
        {L"1994-11-06T08:49:37Z", false, 0, 0, 0, 0, 0, 0, 0},
        {L"", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.text));
        SYSTEMTIME t = {};
        // ASSERT stops at the first row whose success differs, so fields are never compared after
        // an unexpected result.
        ASSERT_EQ(Tools().GetDateService()->ParseHttpDate(c.text, &t), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(t.wYear, c.year);
        EXPECT_EQ(t.wMonth, c.month);
        EXPECT_EQ(t.wDay, c.day);
        EXPECT_EQ(t.wHour, c.hour);
        EXPECT_EQ(t.wMinute, c.minute);
        EXPECT_EQ(t.wSecond, c.second);
        EXPECT_EQ(t.wDayOfWeek, c.weekday);
    }
    // A null output fails even for a valid date.
    EXPECT_FALSE(Tools().GetDateService()->ParseHttpDate(L"Sun, 06 Nov 1994 08:49:37 GMT", nullptr));
    DllText name;
    // Day numbers count from 0 for Sunday and stop at 6. Month numbers count from 1, so 0 is
    // refused and 12 is "Dec".
    EXPECT_TRUE(Tools().GetDateService()->GetDayName(4, &name));
    EXPECT_EQ(name.text, L"Thu");
    EXPECT_TRUE(Tools().GetDateService()->GetMonthName(12, &name));
    EXPECT_EQ(name.text, L"Dec");
    EXPECT_FALSE(Tools().GetDateService()->GetDayName(7, &name));
    EXPECT_FALSE(Tools().GetDateService()->GetMonthName(0, &name));
}

// ---------------------------------------------------------------------------------------------------
// Translation and messages

TEST_F(ToolsModule, TranslatesFromTheLanguageFiles) {
    IVXTranslation& translation = *Tools().GetTranslation();
    struct Case {
        const wchar_t* language;
        const wchar_t* source;
        const wchar_t* expected;
    };
    // Sources match exactly, so "cancel" in lower case is not translated, and unknown or empty
    // text comes back unchanged. Format markers and line breaks are carried into the translation.
    const Case cases[] = {
        {L"English", L"Cancel", L"Cancel"},
        {L"German", L"Cancel", L"Abbrechen"},
        {L"German", L"Next >", L"Weiter >"},
        {L"German", L"Are you sure you want to cancel %s installation?",
         L"M\u00F6chten Sie die Installation von %s wirklich abbrechen?"},
        {L"German", L"%s installation can no longer be canceled.\r\n\r\n",
         L"Die Installation von %s kann nicht mehr abgebrochen werden.\r\n\r\n"},
        {L"German", L"cancel", L"cancel"},  // sources are exact
        {L"German", L"No such text", L"No such text"},
        {L"German", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.language) + ": " + vxtest::Utf8(c.source));
        ASSERT_TRUE(translation.SetLanguage(c.language));
        DllText out;
        EXPECT_TRUE(translation.Translate(c.source, &out));
        EXPECT_EQ(out.text, c.expected);
        DllText name;
        EXPECT_TRUE(translation.GetLanguageName(&name));
        EXPECT_EQ(name.text, c.language);
    }
    // An unknown language fails and leaves German in place.
    EXPECT_FALSE(translation.SetLanguage(L"Klingon"));
    DllText name;
    translation.GetLanguageName(&name);
    EXPECT_EQ(name.text, L"German") << "a failed switch keeps the language";
    std::vector<std::wstring> available;
    // The available languages are the two language files copied into the module folder. The list
    // is sorted because only the set is checked.
    for (int i = 0; translation.GetAvailableLanguage(i, &name); ++i) available.push_back(name.text);
    std::sort(available.begin(), available.end());
    EXPECT_EQ(available, (std::vector<std::wstring>{L"English", L"German"}));
    // Language names ignore case, and VXTranslate goes through the loaded tools module.
    EXPECT_TRUE(translation.SetLanguage(L"english"));
    EXPECT_EQ(VXTranslate(u"Cancel"), VXString(u"Cancel"));
}

// One message box. labels are the source texts and shown is what the buttons read after
// translation. The answer is the index and source label of the pressed button.
struct MessageCase {
    const char* what;
    const wchar_t* language;
    std::vector<std::wstring> labels;
    const wchar_t* defaultLabel;
    const wchar_t* cancelLabel;
    const wchar_t* click;          // shown label to press; empty: Escape
    std::vector<std::wstring> shown;
    int expectedIndex;
    const wchar_t* expectedLabel;
};

TEST_F(ToolsModule, ShowsMessagesAsDialogsAndAnswersTheChosenLabel) {
    // Escape gives the cancel label. With one button and no cancel label, Escape gives the only
    // button. In German the buttons are translated, but the returned label is still the English
    // source.
    const MessageCase cases[] = {
        {"yes/no, No pressed", L"English", {L"Yes", L"No"}, L"Yes", L"No", L"No", {L"Yes", L"No"}, 1, L"No"},
        {"named buttons", L"English", {L"Download", L"Quit Setup"}, L"Download", L"Quit Setup", L"Download",
         {L"Download", L"Quit Setup"}, 0, L"Download"},
        {"Escape gives the cancel label", L"English", {L"Retry", L"Cancel"}, L"Retry", L"Cancel", L"",
         {L"Retry", L"Cancel"}, 1, L"Cancel"},
        {"one button, Escape", L"English", {L"OK"}, L"OK", nullptr, L"", {L"OK"}, 0, L"OK"},
        {"German labels, English answer", L"German", {L"Yes", L"No"}, L"Yes", L"No", L"Ja", {L"Ja", L"Nein"}, 0,
         L"Yes"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Tools().GetTranslation()->SetLanguage(c.language));
        std::vector<const wchar_t*> labels;
        for (const std::wstring& label : c.labels) labels.push_back(label.c_str());
        const std::wstring caption = L"Fixturon Open \u00E9";
        const std::wstring text = L"Install Wizard has detected a running copy of Fixturon.\r\n\r\nClose it?";
        // The driver must exist before Show, which blocks until the dialog is answered; an empty
        // click presses Escape.
        DialogDriver driver(c.click);
        DllText chosen;
        const int index = Tools().GetMessageService()->Show(nullptr, caption.c_str(), text.c_str(), labels.data(),
                                                            static_cast<int>(labels.size()), c.defaultLabel,
                                                            c.cancelLabel, &chosen);
        const vxtest::SeenDialog& seen = driver.Seen();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.caption, caption);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.buttons, c.shown);
        EXPECT_EQ(index, c.expectedIndex);
        EXPECT_EQ(chosen.text, c.expectedLabel);
    }
    // Back to English so later tests see untranslated texts.
    Tools().GetTranslation()->SetLanguage(L"English");
}

TEST_F(ToolsModule, SilentMessagesAreLoggedAndAnswerTheDefault) {
    IVXMessageService& messages = *Tools().GetMessageService();
    // While silent, Show picks the default label without a dialog and writes "caption: text ->
    // label" to tools.log.
    messages.SetSilent(true);
    DialogDriver driver(L"No");
    const wchar_t* labels[] = {L"Yes", L"No"};
    DllText chosen;
    const int index = messages.Show(nullptr, L"Silent Caption", L"Silent text", labels, 2, L"No", L"No", &chosen);
    // Stop comes after Show has returned, so the driver does not wait for its deadline.
    driver.Stop();
    messages.SetSilent(false);
    EXPECT_FALSE(driver.Seen().found) << "a silent message was shown";
    EXPECT_EQ(index, 1);
    EXPECT_EQ(chosen.text, L"No");
    const std::string log = vxtest::ReadBytes(Folder() + L"tools.log");
    EXPECT_NE(log.find("Silent Caption: Silent text -> No"), std::string::npos) << log;
    // Bad requests are refused, not shown.
    EXPECT_EQ(messages.Show(nullptr, L"c", L"t", labels, 0, L"Yes", nullptr, &chosen), -1);
    // A label count of 0 or a null label array gives -1 and no dialog.
    EXPECT_EQ(messages.Show(nullptr, L"c", L"t", nullptr, 2, L"Yes", nullptr, &chosen), -1);
}

// ---------------------------------------------------------------------------------------------------
// Log and locks

TEST_F(ToolsModule, WritesTheLogFile) {
    IVXLog& log = *Tools().GetLog();
    const std::wstring path = Folder() + L"second.log";
    ASSERT_TRUE(log.SetLogPath(path.c_str()));
    DllText where;
    EXPECT_TRUE(log.GetLogPath(&where));
    EXPECT_EQ(where.text, path);
    // The ü is written to the file as its two UTF-8 bytes.
    log.Write(L"RunProgram", L"Failed to start (error 2) \u00FC", kVXLogError);
    log.Write(L"Two", L"line one\r\nline two", kVXLogInfo);
    // Registering names the thread, and the name appears as "[Wizard " in its lines. Unregistering
    // twice fails the second time.
    EXPECT_TRUE(log.RegisterThread(::GetCurrentThreadId(), L"Wizard"));
    log.Write(L"Named", L"on the wizard thread", kVXLogWarning);
    EXPECT_TRUE(log.UnregisterThread(::GetCurrentThreadId()));
    EXPECT_FALSE(log.UnregisterThread(::GetCurrentThreadId()));
    // A path in a missing folder fails. The log then goes back to tools.log so later writes in the
    // suite land there again.
    EXPECT_FALSE(log.SetLogPath((Folder() + L"no\\such\\folder\\x.log").c_str()));
    ASSERT_TRUE(log.SetLogPath((Folder() + L"tools.log").c_str()));

    const std::string text = vxtest::ReadBytes(path);
    ASSERT_GE(text.size(), 3u);
    // The file starts with the UTF-8 byte order mark.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find("ERROR RunProgram: Failed to start (error 2) \xC3\xBC\r\n"), std::string::npos) << text;
    // Levels are written as padded tags, for example WARN followed by two spaces. The CRLF inside
    // a message becomes two spaces, so each entry stays on one line.
    EXPECT_NE(text.find("Two: line one  line two\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Wizard "), std::string::npos) << text;
    EXPECT_NE(text.find("WARN  Named: on the wizard thread"), std::string::npos) << text;
}

TEST_F(ToolsModule, NamedLocksExcludeOtherHolders) {
    IVXLocks& locks = *Tools().GetLocks();
    const std::wstring name = L"VXTest Lock " + vxtest::Pid();
    // A wait of 0 does not block. The holder may take the lock again, but must Give it as often as
    // it took it.
    ASSERT_TRUE(locks.Take(name.c_str(), 0));
    EXPECT_TRUE(locks.Take(name.c_str(), 0)) << "the holder may take it again";
    // phase hands control between the threads: 1 once the other thread has tried while the lock
    // was held, 2 once the main thread has released both holds.
    std::atomic<int> phase{0};
    bool whileHeld = true;
    bool afterRelease = false;
    bool foreignGive = true;
    std::thread other([&] {
        // Waits 100 ms and fails, since the main thread holds the lock. A Give from a thread that
        // does not hold it fails too.
        whileHeld = locks.Take(name.c_str(), 100);
        foreignGive = locks.Give(name.c_str());
        phase = 1;
        while (phase != 2) ::Sleep(5);
        // Allows up to ten seconds to take the lock, which is free by now.
        afterRelease = locks.Take(name.c_str(), 10000);
        if (afterRelease) locks.Give(name.c_str());
    });
    while (phase != 1) ::Sleep(5);
    EXPECT_TRUE(locks.Give(name.c_str()));
    EXPECT_TRUE(locks.Give(name.c_str()));
    EXPECT_FALSE(locks.Give(name.c_str())) << "released as often as taken";
    phase = 2;
    other.join();
    EXPECT_FALSE(whileHeld);
    EXPECT_FALSE(foreignGive);
    EXPECT_TRUE(afterRelease);
    // An empty lock name is refused.
    EXPECT_FALSE(locks.Take(L"", 0));
}

// ---------------------------------------------------------------------------------------------------
// Reader module

TEST_F(ToolsModule, ReaderStreamsReadAndContinueLocalFiles) {
    const std::wstring source = Folder() + L"reader-source.bin";
    ASSERT_TRUE(vxtest::WriteBytes(source, "0123456789"));
    IVXReaderStream* reader = modules_->CreateGenericReader(VXString(source.c_str()));
    ASSERT_NE(reader, nullptr);
    // The size is known before Open.
    EXPECT_EQ(reader->GetSize(), 10);
    ASSERT_TRUE(reader->Open());
    uint8_t buffer[16] = {};
    EXPECT_EQ(reader->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
    // Origin 2 counts from the end: -2 in a 10-byte file gives position 8, leaving 2 bytes to read
    // and then 0.
    EXPECT_TRUE(reader->Seek(-2, -1, 2));
    EXPECT_EQ(reader->GetPosition(), 8);
    EXPECT_EQ(reader->Read(buffer, 16), 2);
    EXPECT_EQ(reader->Read(buffer, 16), 0);
    DllText status;
    reader->GetInfo(L"StatusCode", &status);
    // A local file reports status code 200 as well.
    EXPECT_EQ(status.text, L"200");
    reader->Close();
    EXPECT_TRUE(reader->IsClosed());
    // After Close, reads give 0.
    EXPECT_EQ(reader->Read(buffer, 4), 0);
    reader->Release();

    // A stream is still made for a missing file; only Open fails.
    IVXReaderStream* missing = modules_->CreateGenericReader(VXString((Folder() + L"none.bin").c_str()));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->Open());
    missing->Release();

    // A download target: written, then continued after CanAppend.
    const std::wstring target = Folder() + L"reader-target.bin";
    IVXReaderStream* writer = modules_->CreateGenericReader(VXString(target.c_str()));
    ASSERT_NE(writer, nullptr);
    // CanAppend is false while the target does not exist. After three bytes are written, a new
    // stream on the file can append; seeking to the end gives 3, and "def" follows "abc".
    EXPECT_FALSE(writer->CanAppend()) << "nothing to continue yet";
    EXPECT_EQ(writer->Write(reinterpret_cast<const uint8_t*>("abc"), 3), 3);
    writer->Close();
    writer->Release();
    IVXReaderStream* resume = modules_->CreateGenericReader(VXString(target.c_str()));
    ASSERT_NE(resume, nullptr);
    ASSERT_TRUE(resume->CanAppend());
    EXPECT_TRUE(resume->Seek(0, 0, 2));
    EXPECT_EQ(resume->GetPosition(), 3);
    EXPECT_EQ(resume->Write(reinterpret_cast<const uint8_t*>("def"), 3), 3);
    resume->Close();
    resume->Release();
    EXPECT_EQ(vxtest::ReadBytes(target), "abcdef");

    // A URL given to the generic reader gets an internet stream, which is never a download target;
    // an ftp URL gets none.
    IVXReaderStream* internet = modules_->CreateGenericReader(VXString(u"http://127.0.0.1/x"));
    ASSERT_NE(internet, nullptr) << "a URL gets the internet stream";
    EXPECT_FALSE(internet->CanAppend()) << "never a download target";
    internet->Release();
    EXPECT_EQ(modules_->CreateGenericReader(VXString(u"ftp://127.0.0.1/x")), nullptr);
}

}  // namespace
