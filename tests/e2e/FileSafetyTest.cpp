// What the silent install does to files that are not its own, end to end in a prefix of its own
// (tools/run-e2e): an upgrade whose destination holds links to the user's folders deletes nothing
// behind them; the partial copies a killed run left are removed by the next run and nothing else is;
// a disk that fills up during the install ends it with 1603 and leaves no partial file, no kept copy
// and the space free again.
//
// Environment: VX_E2E_SETUP_FOLDER (tools/run-e2e). The full disk needs a small file system mounted
// for the test (as root: a tmpfs linked as drive T: in the prefix); where mounting is not permitted
// that scenario is skipped and says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "E2ESupport.h"
#include "foundation/win/ScopedHandle.h"
#include "support/TestLinks.h"

namespace {

using e2e::Environment;
using e2e::FileExists;
using e2e::SetupFolder;

std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring Destination() { return WithBackslash(Environment(L"ProgramFiles")) + L"Quorvel\\Sonarel 22\\"; }

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

int RunSetup(const wchar_t* options) {
    return e2e::RunAndWait(L"\"" + SetupFolder() + L"Setup.exe\" " + options, 240000);
}

bool WriteAt(const std::wstring& path, const std::string& bytes) {
    const size_t slash = path.find_last_of(L'\\');
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos && at <= slash; at = path.find(L'\\', at + 1)) {
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && (bytes.empty() || ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                 nullptr)) &&
           written == bytes.size();
}

// Every file below |folder| (links not entered), with its size.
void ListFiles(const std::wstring& folder, std::vector<std::pair<std::wstring, uint64_t>>& out) {
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((WithBackslash(folder) + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = WithBackslash(folder) + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(child, out);
        } else {
            out.emplace_back(child, (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}

// "<name>~vxcopy<8 hex digits>.tmp": the installer's staged copies.
bool IsStagedName(const std::wstring& path) {
    const size_t tail = 7 + 8 + 4;
    if (path.size() <= tail || path.compare(path.size() - 4, 4, L".tmp") != 0) return false;
    if (path.compare(path.size() - tail, 7, L"~vxcopy") != 0) return false;
    for (size_t i = path.size() - 12; i < path.size() - 4; ++i) {
        if (!iswxdigit(path[i])) return false;
    }
    return true;
}

TEST(FileSafety, AnUpgradeDeletesNothingBehindALink) {
    ASSERT_FALSE(SetupFolder().empty());
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring destination = Destination();
    // The user made the destination's "Plugins" a link to a folder of their own, which holds files of
    // the names an earlier release installed, and "Web" a link to their web pages.
    const std::wstring documents = WithBackslash(Environment(L"USERPROFILE")) + L"Documents\\";
    const std::wstring plugins = documents + L"My Plug-ins\\";
    const std::wstring pages = documents + L"My Pages\\";
    ASSERT_TRUE(WriteAt(plugins + L"in_vxcd.dll", "the user's plug-in"));
    ASSERT_TRUE(WriteAt(plugins + L"ffdshow\\ffdshow.ax", "the user's filter"));
    ASSERT_TRUE(WriteAt(pages + L"index.html", "the user's page"));
    const auto pluginsBefore = vxlinks::Snapshot(plugins);
    const auto pagesBefore = vxlinks::Snapshot(pages);
    vxlinks::RemoveTree(destination + L"Plugins");
    vxlinks::RemoveTree(destination + L"Web");
    if (!vxlinks::MakeFolderLink(destination + L"Plugins", plugins)) GTEST_SKIP() << "no folder links here";
    ASSERT_TRUE(vxlinks::MakeFolderLink(destination + L"Web", pages));

    EXPECT_EQ(RunSetup(L"/Silent"), 0);
    EXPECT_EQ(vxlinks::Snapshot(plugins), pluginsBefore);
    EXPECT_EQ(vxlinks::Snapshot(pages), pagesBefore);
    EXPECT_TRUE(FileExists(destination + L"Sonarel.exe"));
}

TEST(FileSafety, PartialCopiesOfAKilledRunAreRemovedByTheNextRun) {
    ASSERT_FALSE(SetupFolder().empty());
    const std::wstring destination = Destination();
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // What a run killed while copying leaves: the staged copies, beside an intact old file.
    const std::vector<std::wstring> leftovers = {
        destination + L"VXImage.dll~vxcopy00c0ffee.tmp",
        destination + L"Data\\Default Resources\\Startup Tips.txt~vxcopy0123abcd.tmp",
        WithBackslash(system) + L"Sonarel Audio Codec.dll~vxcopy89abcdef.tmp",
    };
    for (const std::wstring& file : leftovers) ASSERT_TRUE(WriteAt(file, std::string(26 * 1024, 'p'))) << Narrow(file);
    const std::vector<std::wstring> others = {destination + L"VXImage.dll.new", destination + L"notes~vxcopy.tmp"};
    for (const std::wstring& file : others) ASSERT_TRUE(WriteAt(file, "not the installer's"));

    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    for (const std::wstring& file : leftovers) EXPECT_FALSE(FileExists(file)) << Narrow(file);
    for (const std::wstring& file : others) EXPECT_EQ(e2e::ReadFile(file), "not the installer's") << Narrow(file);
    std::vector<std::pair<std::wstring, uint64_t>> files;
    ListFiles(destination, files);
    for (const auto& [path, size] : files) EXPECT_FALSE(IsStagedName(path)) << Narrow(path);
}

// A real install killed while it copies a large file: nothing stands under the file's name, and the
// next install removes what the killed one left and completes.
TEST(FileSafety, AnInstallKilledMidCopyLeavesNoPartialFileUnderItsName) {
    ASSERT_FALSE(SetupFolder().empty());
    const std::wstring big = L"Data\\Big Library.dat";
    const std::string content(192u << 20, 'k');
    ASSERT_TRUE(WriteAt(SetupFolder() + L"Playvane\\" + big, content));
    const std::wstring destination = Destination();
    const std::wstring folder = destination + L"Data\\";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + SetupFolder() + L"Setup.exe\" /Silent";
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    // Watch for the large file (under any name), then end the installer while it is being written.
    bool caught = false;
    for (int i = 0; i < 60000 && !caught; ++i) {
        if (::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        std::vector<std::pair<std::wstring, uint64_t>> files;
        ListFiles(folder, files);
        for (const auto& [path, size] : files) {
            if (path.find(L"Big Library.dat") != std::wstring::npos) caught = true;
        }
        if (!caught) ::Sleep(1);
    }
    ::TerminateProcess(process.hProcess, 9);
    ::WaitForSingleObject(process.hProcess, 30000);
    ASSERT_TRUE(caught) << "the installer ended before the large file was being copied";
    WIN32_FILE_ATTRIBUTE_DATA killed{};
    if (::GetFileAttributesExW((destination + big).c_str(), GetFileExInfoStandard, &killed)) {
        EXPECT_EQ(killed.nFileSizeLow, static_cast<DWORD>(content.size())) << "a partial copy stands under the real name";
    }

    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    std::vector<std::pair<std::wstring, uint64_t>> files;
    ListFiles(destination, files);
    for (const auto& [path, size] : files) EXPECT_FALSE(IsStagedName(path)) << "left over: " << Narrow(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW((destination + big).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, static_cast<DWORD>(content.size()));
}

TEST(FileSafety, AFullDiskFailsTheInstallAndLeavesNoPartialFile) {
    ASSERT_FALSE(SetupFolder().empty());
    // A 24 MiB file system: room enough for the destination check (20 MiB), too little for the
    // product with a 30 MiB file added to its program files.
    const std::wstring prefixText = Environment(L"WINEPREFIX");
    if (prefixText.empty()) GTEST_SKIP() << "not under Wine: no prefix to link a small drive into";
    const std::string prefix = Narrow(prefixText);
    const std::string mountPoint = prefix + "/small-disk";
    const std::string letter = prefix + "/dosdevices/t:";
    vxlinks::StartUnix(L"Z:\\bin\\mkdir", "-p \"" + mountPoint + "\"");
    vxlinks::StartUnix(L"Z:\\bin\\rm", "-f \"" + letter + "\"");
    vxlinks::StartUnix(L"Z:\\bin\\mount", "-t tmpfs -o size=24m tmpfs \"" + mountPoint + "\"");
    vxlinks::StartUnix(L"Z:\\bin\\ln", "-s \"" + mountPoint + "\" \"" + letter + "\"");
    ULARGE_INTEGER available{}, total{}, freeBytes{};
    const bool small = vxlinks::WaitFor([&] {
        return ::GetDiskFreeSpaceExW(L"T:\\", &available, &total, &freeBytes) && total.QuadPart <= 32ull * 1024 * 1024;
    });
    if (!small) GTEST_SKIP() << "a small file system cannot be mounted here (mounting needs root)";
    struct Unmount {
        std::string mountPoint, letter;
        ~Unmount() {
            vxlinks::StartUnix(L"Z:\\bin\\rm", "-f \"" + letter + "\"");
            vxlinks::StartUnix(L"Z:\\bin\\umount", "-l \"" + mountPoint + "\"");
        }
    } unmount{mountPoint, letter};

    ASSERT_TRUE(WriteAt(SetupFolder() + L"Playvane\\Data\\Big Library.dat", std::string(30u << 20, 'b')));
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Sonarel 22\\Installer", 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring target = L"T:\\Sonarel 22\\";
    ::RegSetValueExW(key, L"Install Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                     static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);

    EXPECT_EQ(RunSetup(L"/Silent"), 1603);
    std::vector<std::pair<std::wstring, uint64_t>> files;
    ListFiles(target, files);
    EXPECT_FALSE(files.empty()) << "the install did not even start on T:";
    for (const auto& [path, size] : files) {
        EXPECT_FALSE(IsStagedName(path)) << "partial copy left: " << Narrow(path);
        EXPECT_EQ(path.find(L"\\Setup\\"), std::wstring::npos) << "kept copy left: " << Narrow(path);
        // Every file that stands under a product name is complete.
        const std::wstring relative = path.substr(target.size());
        const std::wstring source = SetupFolder() + L"Playvane\\" + relative;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data)) {
            EXPECT_EQ(size, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) << Narrow(path);
        }
    }
    EXPECT_FALSE(FileExists(target + L"Data\\Big Library.dat"));
    ASSERT_TRUE(::GetDiskFreeSpaceExW(L"T:\\", &available, &total, &freeBytes));
    EXPECT_GT(freeBytes.QuadPart, 8ull << 20) << "the space of the failed copy is free again";
}

}  // namespace
