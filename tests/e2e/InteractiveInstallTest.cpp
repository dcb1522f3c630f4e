// The wizard end to end, driven as a person would drive it (WizardDriver): the page on show is read
// from the header, Next, Back and Cancel are the wizard's own messages, message boxes are answered
// by their buttons. Each test runs in a Wine prefix and setup folder of its own (tools/run-e2e).
//
// Environment: VX_E2E_SETUP_FOLDER, the Windows path of the setup folder copy. Needs a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "E2ESupport.h"
#include "support/WizardDriver.h"
#include "foundation/win/ScopedHandle.h"

namespace {

using e2e::Environment;
using e2e::FileExists;
using e2e::SetupFolder;
using e2e::Utf8Of;

std::wstring ProgramFiles() {
    const std::wstring folder = Environment(L"ProgramFiles");
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
}

std::wstring DefaultDestination() { return ProgramFiles() + L"Quorvel\\Sonarel 22\\"; }

std::wstring WindowsFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonarel 22";
const std::wstring kInstallerGroup = L"Software\\Quorvel\\Sonarel 22\\Installer";

// The folder the destination page starts from ("Install Directory" of the product's Installer group).
void SetRememberedFolder(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kInstallerGroup.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    ScopedKey hold(key);
    ASSERT_EQ(::RegSetValueExW(key, L"Install Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

class Interactive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SetupFolder().empty());
        ASSERT_TRUE(driver.Start(SetupFolder() + L"Setup.exe", L"", SetupFolder()));
        ASSERT_NE(driver.Wizard(), nullptr) << "no wizard window";
        ASSERT_TRUE(driver.WaitForPage(L"Welcome Welcome to the Install Wizard.")) << Utf8Of(driver.LastHeader());
    }
    e2e::WizardDriver driver;
};

TEST_F(Interactive, CancelOnTheProgressPageIsUnavailableAndTheInstallGoesOn) {
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Setup Type")) << Utf8Of(driver.LastHeader());
    // Next (Express) and Cancel at once: Cancel arrives on the progress page, before its first stage.
    driver.Next();
    driver.Cancel();
    const vxtest::SeenDialog box = driver.Answer(L"OK");
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.caption, L"Cancel Unavailable");
    EXPECT_EQ(box.text, L"Sonarel 22 installation can no longer be canceled.\r\n\r\nOnce installation has completed, "
                        L"you can uninstall using Control Panel > Add or Remove Programs.");
    EXPECT_EQ(driver.WaitForExit(), 0u);
    EXPECT_TRUE(FileExists(DefaultDestination() + L"Sonarel.exe"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST_F(Interactive, ARefusedFolderShowsTheDestinationPageWhereCancelAsksFirst) {
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Setup Type")) << Utf8Of(driver.LastHeader());
    // This needs a fresh prefix whose start-up has already run; the remembered folder lies in Windows.
    const std::wstring refused = WindowsFolder() + L"\\Sonarel\\";
    SetRememberedFolder(refused);
    driver.Next();
    const vxtest::SeenDialog invalid = driver.Answer(L"OK");
    ASSERT_TRUE(invalid.found);
    EXPECT_EQ(invalid.caption, L"Invalid Destination Folder");
    EXPECT_EQ(invalid.text.rfind(L"Sonarel can not be installed in the Windows folder.", 0), 0u) << Utf8Of(invalid.text);
    ASSERT_TRUE(driver.WaitForPage(L"Destination Folder")) << Utf8Of(driver.LastHeader());

    driver.Cancel();
    const vxtest::SeenDialog no = driver.Answer(L"No");
    ASSERT_TRUE(no.found);
    EXPECT_EQ(no.caption, L"Confirm Cancellation");
    EXPECT_EQ(no.text, L"Are you sure you want to cancel Sonarel 22 installation?");
    ::Sleep(300);
    ASSERT_TRUE(driver.Running());
    EXPECT_TRUE(driver.WaitForPage(L"Destination Folder", 5000)) << Utf8Of(driver.LastHeader());

    driver.Cancel();
    const vxtest::SeenDialog yes = driver.Answer(L"Yes");
    ASSERT_TRUE(yes.found);
    EXPECT_EQ(yes.caption, L"Confirm Cancellation");
    EXPECT_EQ(driver.WaitForExit(), 1602u);
    // Nothing was installed.
    EXPECT_FALSE(FolderExists(refused));
    EXPECT_FALSE(FolderExists(DefaultDestination()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST_F(Interactive, ACustomInstallGoesIntoATypedFolderAfterBackAndNext) {
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Setup Type")) << Utf8Of(driver.LastHeader());
    ASSERT_TRUE(driver.WaitForChild(L"Custom"));
    ASSERT_TRUE(driver.DoDefaultAction(L"Custom"));
    driver.Next();
    ASSERT_TRUE(driver.WaitForChild(L"Portable install")) << "the custom setup type";
    driver.Back();
    ASSERT_TRUE(driver.WaitForChild(L"Express")) << "back on the setup type";
    driver.Next();
    ASSERT_TRUE(driver.WaitForChild(L"Portable install"));
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Destination Folder")) << Utf8Of(driver.LastHeader());
    const std::wstring typed = L"C:\\Media Apps\\Sonarel";
    ASSERT_TRUE(driver.TypeIntoPathField(typed));
    // Back and forth again: the typed folder stays in the field.
    driver.Back();
    ASSERT_TRUE(driver.WaitForChild(L"Portable install"));
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Destination Folder")) << Utf8Of(driver.LastHeader());
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Create Shortcuts", 120000)) << Utf8Of(driver.LastHeader());
    driver.Next();
    ASSERT_TRUE(driver.WaitForPage(L"Install Complete")) << Utf8Of(driver.LastHeader());
    // Finish without starting the product.
    ASSERT_TRUE(driver.DoDefaultAction(L"Run installed program now"));
    driver.Next();
    EXPECT_EQ(driver.WaitForExit(), 0u);
    const std::wstring folder = typed + L"\\";
    EXPECT_TRUE(FileExists(folder + L"Sonarel.exe"));
    EXPECT_FALSE(FolderExists(DefaultDestination()));
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    ScopedKey hold(key);
    wchar_t location[MAX_PATH] = {};
    DWORD size = sizeof location - sizeof(wchar_t);
    ASSERT_EQ(::RegQueryValueExW(key, L"InstallLocation", nullptr, nullptr, reinterpret_cast<BYTE*>(location), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(location), folder);
}

}  // namespace
