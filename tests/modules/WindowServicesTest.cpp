// The tools module's window services: the handle table and subclassing of the window service, DPI
// scaling, the appearance service's skin and icon, and the language selection popup (driven by the
// test: read, chosen, confirmed or cancelled).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ModuleTestSupport.h"
#include "foundation/win/VXSupportModules.h"

using vxtest::DllText;
using vxtest::ScratchFolder;
using vxtest::ScratchKey;

namespace {

// Builds the text written as Product.xml, embedding the scratch key's path as the SettingsKey
// element; the path is converted to UTF-8 to match the declared encoding.
std::string Description(const std::wstring& settingsKey) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VXProduct version=\"1.0\"><Identity>"
           "<Name code=\"3\">Fixturon 7</Name><SettingsKey>" + vxtest::Utf8(settingsKey) + "</SettingsKey>"
           "</Identity></VXProduct>\n";
}

// One loaded set of modules is shared by every test in the suite, so services such as the message
// entry, focus listener, skin and language carry over between tests; the tests here set those back
// before they end.
class WindowServices : public ::testing::Test {
protected:
    // Runs once before the suite: copies the tools DLL and both language files into the scratch
    // folder, writes the product description, then loads the modules from that folder.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder(L"winsvc");
        key_ = new ScratchKey(L"winsvc");
        for (const wchar_t* name : {L"VXTools.dll", L"Language English.xml", L"Language German.xml"}) {
            ::CopyFileW((vxtest::BinFolder() + name).c_str(), (*folder_ / name).c_str(), FALSE);
        }
        vxtest::WriteBytes(*folder_ / L"Product.xml", Description(key_->Path()));
        modules_ = new VXSupportModules();
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(folder_->Path().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        // Loading runs silent, with problems going to the fallback log that SetUp prints; silence
        // is turned off only after a successful load, which the language test needs for its dialog
        // to appear.
        settings.silent = true;
        settings.fallbackLogPath = VXString((*folder_ / L"fallback.log").c_str());
        // The result is stored rather than asserted here; each test checks it in SetUp.
        loaded_ = modules_->Load(settings);
        if (loaded_) modules_->Messages()->SetSilent(false);
    }
    // Reverse of setup: the modules are unloaded before the scratch key and folder they were
    // loaded from are removed.
    static void TearDownTestSuite() {
        modules_->Unload();
        delete modules_;
        delete key_;
        delete folder_;
    }
    // If the suite's load failed, every test stops here with the fallback log's contents as its
    // failure message.
    void SetUp() override { ASSERT_TRUE(loaded_) << vxtest::ReadBytes(*folder_ / L"fallback.log"); }

    static IVXTools& Tools() { return *modules_->Tools(); }
    static ScratchFolder* folder_;
    static ScratchKey* key_;
    static VXSupportModules* modules_;
    static bool loaded_;
};
ScratchFolder* WindowServices::folder_ = nullptr;
ScratchKey* WindowServices::key_ = nullptr;
VXSupportModules* WindowServices::modules_ = nullptr;
bool WindowServices::loaded_ = false;

// Global so the plain callback below can reach it; each entry pairs the object the service passed
// with the message.
struct EntryLog {
    std::vector<std::pair<void*, UINT>> calls;
};
EntryLog g_entryLog;
// Message entry handed to the window service: it handles only WM_APP + 7, recording the object and
// setting *result to 77, which SendMessage then returns; FALSE means not handled.
BOOL VXCALL RecordingEntry(void*, void* object, HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message == WM_APP + 7) {
        g_entryLog.calls.emplace_back(object, message);
        *result = 77;
        return TRUE;
    }
    return FALSE;
}

TEST_F(WindowServices, HandleTableMapsBothWaysAndSubclassedWindowsReachTheEntry) {
    IVXWindowService* service = Tools().GetWindowService();
    ASSERT_NE(service, nullptr);
    HWND first = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND second = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    int objectA = 0, objectB = 0;
    // Attach refuses a null window and a null object alike.
    EXPECT_FALSE(service->Attach(nullptr, &objectA));
    EXPECT_FALSE(service->Attach(first, nullptr));
    ASSERT_TRUE(service->Attach(first, &objectA));
    EXPECT_EQ(service->ObjectFromHandle(first), &objectA);
    EXPECT_EQ(service->HandleFromObject(&objectA), first);
    // The object moves to another window: the first one is forgotten.
    ASSERT_TRUE(service->Attach(second, &objectA));
    EXPECT_EQ(service->ObjectFromHandle(first), nullptr);
    EXPECT_EQ(service->HandleFromObject(&objectA), second);
    // Another object takes the window.
    ASSERT_TRUE(service->Attach(second, &objectB));
    EXPECT_EQ(service->HandleFromObject(&objectA), nullptr);
    EXPECT_EQ(service->ObjectFromHandle(second), &objectB);

    // The log is global and outlives tests, so it is cleared before subclassing.
    g_entryLog = EntryLog{};
    service->SetMessageEntry(&RecordingEntry, nullptr);
    // The procedure is read before subclassing so Subclass's return value and the one restored by
    // Detach can both be compared with it.
    const auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(second, GWLP_WNDPROC));
    WNDPROC previous = service->Subclass(second);
    EXPECT_EQ(previous, original);
    EXPECT_EQ(::SendMessageW(second, WM_APP + 7, 0, 0), 77);
    // Messages the entry declines go to the window's own procedure.
    ::SendMessageW(second, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"kept"));
    wchar_t text[16] = {};
    ::GetWindowTextW(second, text, 16);
    EXPECT_STREQ(text, L"kept");
    ASSERT_EQ(g_entryLog.calls.size(), 1u);
    // The entry receives objectB, the object last attached to the window, so subclassed messages
    // are routed through the handle table.
    EXPECT_EQ(g_entryLog.calls[0].first, &objectB);
    // Detach both restores the window's own procedure and drops the window from the table.
    service->Detach(second);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(second, GWLP_WNDPROC)), original);
    EXPECT_EQ(service->ObjectFromHandle(second), nullptr);
    // Cleared so no later message reaches RecordingEntry.
    service->SetMessageEntry(nullptr, nullptr);
    ::DestroyWindow(first);
    ::DestroyWindow(second);
}

// The expected DPI comes from the screen's device context, matching what GetDpi gives for a null
// window.
TEST_F(WindowServices, UnitsScaleWithTheScreensDpi) {
    IVXWindowService* service = Tools().GetWindowService();
    ASSERT_NE(service, nullptr);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(service->GetDpi(nullptr), dpi);
    // ScaleUnits must round like MulDiv: at 144 dpi, 60 becomes 90 and -8 becomes -12; at 120 dpi,
    // 1 gives 1.25 and becomes 1.
    for (int units : {0, 1, 8, 60, 500, -8}) EXPECT_EQ(service->ScaleUnits(nullptr, units), ::MulDiv(units, dpi, 96)) << units;
}

std::vector<std::pair<HWND, BOOL>> g_heard;
// Records every focus notification in the order it arrives.
void VXCALL HearFocus(void*, HWND window, BOOL gained) { g_heard.emplace_back(window, gained); }

TEST_F(WindowServices, FocusListenerHearsEveryChange) {
    IVXWindowService* service = Tools().GetWindowService();
    g_heard.clear();
    service->SetFocusListener(&HearFocus, nullptr);
    // These are not real windows; the test only needs two distinct handle values.
    const HWND a = reinterpret_cast<HWND>(0x100), b = reinterpret_cast<HWND>(0x200);
    service->NotifyFocus(a, TRUE);
    EXPECT_EQ(service->GetFocusWindow(), a);
    service->NotifyFocus(b, FALSE);  // another window losing it changes nothing
    EXPECT_EQ(service->GetFocusWindow(), a);
    service->NotifyFocus(a, FALSE);
    EXPECT_EQ(service->GetFocusWindow(), nullptr);
    service->SetFocusListener(nullptr, nullptr);
    // The listener hears all three calls, including b's loss, although that one left the focus
    // window unchanged.
    const std::vector<std::pair<HWND, BOOL>> expected = {{a, TRUE}, {b, FALSE}, {a, FALSE}};
    EXPECT_EQ(g_heard, expected);
}

// A 16 by 16 icon file: one 32-bit image.
std::string IconFile() {
    // Written in icon file layout: a 6-byte header, one 16-byte directory entry, then the image at
    // offset 22.
    std::string bytes;
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    // 40-byte bitmap header, 16 × 16 pixels of 4 bytes (1024), and a 1-bit mask of 16 rows padded
    // to 4 bytes each (64): 1128 in all.
    const uint32_t imageSize = 40 + 16 * 16 * 4 + 16 * 4;
    // Reserved, type 1 for an icon, one image.
    put16(0); put16(1); put16(1);
    // Width and height 16, no palette, reserved byte.
    bytes += static_cast<char>(16); bytes += static_cast<char>(16); bytes += '\0'; bytes += '\0';
    // One plane, 32 bits per pixel, the image size, and its offset of 6 + 16.
    put16(1); put16(32); put32(imageSize); put32(6 + 16);
    // The height here is 32 because an icon's bitmap counts the colour rows and the mask rows
    // together; compression 0 means uncompressed.
    put32(40); put32(16); put32(32); put16(1); put16(32); put32(0); put32(16 * 16 * 4 + 16 * 4); put32(0); put32(0); put32(0); put32(0);
    for (int i = 0; i < 16 * 16; ++i) put32(0xFF3366CCu);
    // An all-zero mask leaves every pixel drawn from the colour data.
    for (int i = 0; i < 16; ++i) put32(0);
    return bytes;
}

// Skin folders are only accepted when their main.xml parses: Broken leaves MAINFRAME unclosed and
// Missing does not exist, and neither failed call changes the empty current skin.
TEST_F(WindowServices, AppearanceTakesOnlySkinFoldersAndFindsTheIconInTheSkin) {
    IVXAppearance* appearance = Tools().GetAppearance();
    ASSERT_NE(appearance, nullptr);
    const std::wstring skin = *folder_ / L"Skin";
    const std::wstring broken = *folder_ / L"Broken";
    ::CreateDirectoryW(skin.c_str(), nullptr);
    ::CreateDirectoryW(broken.c_str(), nullptr);
    vxtest::WriteBytes(skin + L"\\main.xml", "<PVMS version=\"3\"><MAINFRAME/></PVMS>");
    vxtest::WriteBytes(broken + L"\\main.xml", "<PVMS version=\"3\"><MAINFRAME></PVMS>");
    vxtest::WriteBytes(skin + L"\\Titlebar Icon.ico", IconFile());
    DllText current;
    EXPECT_FALSE(appearance->SetSkin((*folder_ / L"Missing").c_str()));
    EXPECT_FALSE(appearance->SetSkin(broken.c_str()));
    ASSERT_TRUE(appearance->GetSkin(&current));
    EXPECT_EQ(current.text, L"");
    // This call fails with no skin set, yet the name is still remembered, as the check after
    // SetSkin shows.
    EXPECT_FALSE(appearance->SetTitleBarIcon(L"Titlebar Icon"));  // no skin yet
    ASSERT_TRUE(appearance->SetSkin(skin.c_str()));
    ASSERT_TRUE(appearance->GetSkin(&current));
    // The stored skin path ends with a backslash.
    EXPECT_EQ(current.text, skin + L"\\");
    // A 32-pixel icon is asked for although the file holds only a 16-pixel image.
    EXPECT_NE(appearance->GetTitleBarIcon(32), nullptr);  // the name set before the skin is kept
    EXPECT_TRUE(appearance->SetTitleBarIcon(L"Titlebar Icon"));
    EXPECT_NE(appearance->GetTitleBarIcon(16), nullptr);
    // Names that climb out of the skin folder are refused.
    EXPECT_FALSE(appearance->SetTitleBarIcon(L"..\\Titlebar Icon"));
    // An empty path clears the skin, and with it the icon.
    EXPECT_TRUE(appearance->SetSkin(L""));
    EXPECT_EQ(appearance->GetTitleBarIcon(32), nullptr);
}

// Finds the language dialog of this process, reads its list, picks |pick| (empty: cancels).
struct LanguageDriver {
    std::vector<std::wstring> items;
    std::wstring caption;
    std::thread thread;

    // Runs on its own thread because ShowSelection blocks the test thread in a dialog until it is
    // closed.
    explicit LanguageDriver(std::wstring pick) {
        thread = std::thread([this, pick] {
            // Polls every 20 ms for up to 20 seconds; past that the process ends with code 3,
            // since the blocked call would otherwise never return.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            HWND dialog = nullptr;
            while (!(dialog = vxtest::FindOwnDialog())) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "no language dialog appeared; ending the test process\n");
                    std::fflush(stderr);
                    ::TerminateProcess(::GetCurrentProcess(), 3);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // A short pause lets the dialog finish starting before its caption and list are read.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            caption = vxtest::WindowText(dialog);
            // The list is the dialog's control with id 100; each entry is read into a 64-character
            // buffer.
            HWND list = ::GetDlgItem(dialog, 100);
            const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                wchar_t text[64] = {};
                ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                items.emplace_back(text);
                if (items.back() == pick) ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            }
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(pick.empty() ? IDCANCEL : IDOK, BN_CLICKED), 0);
        });
    }
    // Joins so the thread never outlives the members it writes; the first test block joins
    // explicitly before reading items.
    ~LanguageDriver() {
        if (thread.joinable()) thread.join();
    }
};

// Gives an empty string when the Installer group is missing or the Language value can't be read.
std::wstring StoredLanguage(IVXSettings* settings) {
    VXSettingsKeyPtr installer(settings->OpenGroup(L"Installer", false));
    DllText value;
    return installer && installer->ReadText(L"Language", L"", kVXTextPlain, &value) ? value.text : std::wstring();
}

TEST_F(WindowServices, LanguageSelectionSwitchesEveryLaterText) {
    IVXLanguageChooser* chooser = Tools().GetLanguageChooser();
    IVXTranslation* translation = Tools().GetTranslation();
    ASSERT_TRUE(chooser && translation);
    // Starting from English makes the switch to German visible.
    ASSERT_TRUE(translation->SetLanguage(L"English"));
    DllText chosen;
    {
        LanguageDriver driver(L"German");
        EXPECT_TRUE(chooser->ShowSelection(nullptr, &chosen));
        driver.thread.join();
        const std::vector<std::wstring> expected = {L"English", L"German"};
        EXPECT_EQ(driver.items, expected);
        EXPECT_EQ(driver.caption, L"Language");
    }
    EXPECT_EQ(chosen.text, L"German");
    DllText text;
    // A later lookup returns the German text, so the chosen language file took effect at once.
    ASSERT_TRUE(translation->Translate(L"Cancel", &text));
    EXPECT_EQ(text.text, L"Abbrechen");
    EXPECT_EQ(StoredLanguage(modules_->Settings()), L"German");
    // Cancelled: nothing changes.
    {
        // An empty pick makes the driver press Cancel.
        LanguageDriver driver(L"");
        EXPECT_FALSE(chooser->ShowSelection(nullptr, &chosen));
    }
    ASSERT_TRUE(translation->GetLanguageName(&text));
    EXPECT_EQ(text.text, L"German");
    // Silent: nothing is shown, the language stays.
    modules_->Messages()->SetSilent(true);
    // No driver is running here, so if a dialog did appear, this call would block.
    EXPECT_FALSE(chooser->ShowSelection(nullptr, &chosen));
    modules_->Messages()->SetSilent(false);
    EXPECT_EQ(vxtest::FindOwnDialog(), nullptr);
    // Sets English back for any later test that relies on it.
    translation->SetLanguage(L"English");
}

}  // namespace
