// Install.xml and the support folders on a real disk: scratch folders named with the process id.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/win/ScopedHandle.h"
#include "installer/InstallerSetupFolder.h"

namespace {

// Each test process gets its own scratch folder under the temp path, so parallel runs never share
// files. The trailing backslash is required, because callers append names directly and RemoveTree
// appends "*".
std::wstring ScratchRoot() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"vx-setup-folder-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
}

// Creates every ancestor folder in turn by calling CreateDirectoryW on each prefix that ends
// before a backslash. It starts at index 3 to skip a drive root such as "C:\", and the error for a
// folder that already exists is ignored. Only a path ending in a backslash gets its last folder
// created: "C:\T\a\b\" creates C:\T, C:\T\a and C:\T\a\b.
void MakeFolder(const std::wstring& path) {
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == L'\\') ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

void WriteFile(const std::wstring& path, const std::string& content) {
    // The parent folder is the path up to and including the last backslash, and CREATE_ALWAYS then
    // replaces any file already there.
    MakeFolder(path.substr(0, path.find_last_of(L'\\') + 1));
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

// Deletes depth first, so each subfolder is emptied before its own RemoveDirectoryW. The folder
// must end in a backslash. If the folder is missing, FindFirstFileW fails and only the ignored
// RemoveDirectoryW call is made.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry = {};
    ScopedFind search(::FindFirstFileW((folder + L"*").c_str(), &entry));
    if (search) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(folder + name + L"\\");
            } else {
                ::DeleteFileW((folder + name).c_str());
            }
        } while (::FindNextFileW(search.get(), &entry));
    }
    // Closes the find handle first, so no handle to the folder is still open when it is removed.
    search.reset();
    ::RemoveDirectoryW(folder.c_str());
}

class SetupFolderOnDisk : public ::testing::Test {
protected:
    // Clears leftovers from an earlier run with the same process id and builds root\Dist\Setup\.
    // It saves the global InstallOptions and resets it, because ReadInstallerConfiguration writes
    // into that global. TearDown restores it so later tests start from the saved state.
    void SetUp() override {
        root_ = ScratchRoot();
        RemoveTree(root_);
        setup_ = root_ + L"Dist\\Setup\\";
        MakeFolder(setup_);
        saved_ = InstallOptions;
        InstallOptions = CInstallOptions();
    }
    void TearDown() override {
        InstallOptions = saved_;
        RemoveTree(root_);
    }
    VXString Setup() const { return VXString(setup_.c_str()); }

    std::wstring root_;
    std::wstring setup_;
    CInstallOptions saved_;
};

// Copies the array into a std::vector so EXPECT_EQ can compare whole lists in order and print them
// on failure.
std::vector<std::wstring> Items(const VXStringArray& array) {
    std::vector<std::wstring> items;
    for (const VXString& item : array) items.emplace_back(item.wc_str());
    return items;
}

// The Setup folder has no Install.xml, so the parent's is read. That file starts with a UTF-8 byte
// order mark, and its media folder name must arrive as the same wide path. The setup's own Support
// folder stays first and the configured folder is added after it, while the library folder keeps
// its default under the setup folder.
TEST_F(SetupFolderOnDisk, ReadsTheParentsInstallXmlWhenTheSetupHasNone) {
    WriteFile(root_ + L"Dist\\Install.xml",
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VXIC version=\"1.0\"><Settings>"
              "<SupportFiles>Shared</SupportFiles><AllowDowngrade>0</AllowDowngrade>"
              "<BundledMedia>M\xC3\xBAsica</BundledMedia></Settings></VXIC>");
    // Both named folders exist on disk, since a configured folder that is missing is skipped.
    MakeFolder(root_ + L"Dist\\Shared\\");
    MakeFolder(root_ + L"Dist\\M\u00FAsica\\");
    InstallerConfigurationReport report;
    EXPECT_TRUE(ReadInstallerConfiguration(Setup(), &report));
    EXPECT_EQ(std::wstring(report.path.wc_str()), root_ + L"Dist\\Install.xml");
    EXPECT_EQ(Items(InstallOptions.SupportFolders),
              (std::vector<std::wstring>{setup_ + L"Support\\", root_ + L"Dist\\Shared\\"}));
    EXPECT_FALSE(InstallOptions.choices.allowDowngrade);
    EXPECT_EQ(std::wstring(InstallOptions.setupMediaFolder.wc_str()), root_ + L"Dist\\M\u00FAsica\\");
    EXPECT_EQ(std::wstring(InstallOptions.choices.libraryFolder.wc_str()), setup_ + L"Library\\");
}

// When both files exist, only the setup's own file is applied. The parent's AllowDowngrade 0 is
// therefore ignored and the default true remains. The setup's SupportFiles names a folder that
// does not exist, so supportFolderUsed is false and only the default Support folder is listed.
TEST_F(SetupFolderOnDisk, TheSetupsOwnInstallXmlWinsAndMissingFoldersAreSkipped) {
    WriteFile(root_ + L"Dist\\Install.xml",
              "<VXIC version=\"1.0\"><Settings><AllowDowngrade>0</AllowDowngrade></Settings></VXIC>");
    WriteFile(setup_ + L"Install.xml",
              "<VXIC version=\"2.5\"><Settings><SupportFiles>Nowhere</SupportFiles></Settings></VXIC>");
    InstallerConfigurationReport report;
    ReadInstallerConfiguration(Setup(), &report);
    EXPECT_EQ(std::wstring(report.path.wc_str()), setup_ + L"Install.xml");
    EXPECT_FALSE(report.supportFolderUsed);
    EXPECT_EQ(Items(InstallOptions.SupportFolders), std::vector<std::wstring>{setup_ + L"Support\\"});
    EXPECT_TRUE(InstallOptions.choices.allowDowngrade);
}

// With no Install.xml anywhere, report.loaded is false and every default holds: the own Support
// folder, downgrades allowed, and no media folder.
TEST_F(SetupFolderOnDisk, UnreadableOrMissingConfigurationKeepsTheDefaults) {
    InstallerConfigurationReport report;
    ReadInstallerConfiguration(Setup(), &report);
    EXPECT_FALSE(report.loaded);
    EXPECT_EQ(Items(InstallOptions.SupportFolders), std::vector<std::wstring>{setup_ + L"Support\\"});
    EXPECT_TRUE(InstallOptions.choices.allowDowngrade);
    EXPECT_TRUE(InstallOptions.setupMediaFolder.IsEmpty());
}

// "..\Shared" is resolved against the setup folder, which gives Dist\Shared\.
TEST_F(SetupFolderOnDisk, FindsSupportFilesAndPackagesInSearchOrder) {
    WriteFile(setup_ + L"Install.xml",
              "<VXIC version=\"1.0\"><Settings><SupportFiles>..\\Shared</SupportFiles></Settings></VXIC>");
    WriteFile(setup_ + L"Support\\Both.pvp", "own");
    WriteFile(setup_ + L"Support\\Tool.exe", "not a package");
    WriteFile(root_ + L"Dist\\Shared\\Both.pvp", "shared");
    WriteFile(root_ + L"Dist\\Shared\\Extra.PVP", "shared");
    WriteFile(root_ + L"Dist\\Shared\\Extra.pvpx", "not a package");
    ReadInstallerConfiguration(Setup());
    ASSERT_EQ(InstallOptions.SupportFolders.GetCount(), 2);

    // Folders are searched in SupportFolders order and the first hit wins, so Both.pvp comes from
    // the setup's Support folder. Extra.PVP is found with its name as stored. With false as the
    // second argument and no hit, the path in the first folder is returned anyway.
    EXPECT_EQ(std::wstring(FindSupportFile(u"Both.pvp", true).wc_str()), setup_ + L"Support\\Both.pvp");
    EXPECT_EQ(std::wstring(FindSupportFile(u"Extra.PVP", true).wc_str()), root_ + L"Dist\\Shared\\Extra.PVP");
    EXPECT_TRUE(FindSupportFile(u"None.pvp", true).IsEmpty());
    EXPECT_EQ(std::wstring(FindSupportFile(u"None.pvp", false).wc_str()), setup_ + L"Support\\None.pvp");

    // The stale entry must be gone afterwards, so the array is replaced rather than appended to.
    // Listing goes folder by folder, keeps Both.pvp from each folder, and takes .PVP in any case
    // while leaving out .pvpx and .exe.
    VXStringArray packages;
    packages.Add(VXString(u"stale entry"));
    EXPECT_TRUE(ListSupportPackages(packages));
    EXPECT_EQ(Items(packages), (std::vector<std::wstring>{setup_ + L"Support\\Both.pvp", root_ + L"Dist\\Shared\\Both.pvp",
                                                          root_ + L"Dist\\Shared\\Extra.PVP"}));
}

}  // namespace
