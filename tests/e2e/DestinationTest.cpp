// The destination of Setup.exe /Silent, end to end in a scratch prefix of its own (tools/run-e2e): every
// source of the destination (the saved "Install Directory", the product's Uninstall entry with its
// installations record, the product setting "InstallToPath") spelled as a hostile or unlucky user would.
// The Windows folder, the drive's root and the user's folders are compared before and after: a refused
// install leaves them exactly as they were.
//
// Environment: VX_E2E_SETUP_FOLDER, the Windows path of the setup folder copy (with a trailing
// backslash). A silent install shows no window.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "E2ESupport.h"
#include "foundation/win/ScopedHandle.h"
#include "support/TestLinks.h"

namespace {

using e2e::FileExists;
using e2e::RunAndWait;
using e2e::ReadFile;
using e2e::SetupFolder;

const std::wstring kSettingsKey = L"Software\\Quorvel\\Sonarel 22";
const std::wstring kInstallerKey = kSettingsKey + L"\\Installer";
const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonarel 22";
const std::wstring kRecordKey = L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22";

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}


int RunSilentSetup() { return RunAndWait(L"\"" + SetupFolder() + L"Setup.exe\" /Silent", 240000); }

std::wstring LogPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"Sonarel Setup.log";
}

std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return L"<no key>";
    ScopedKey hold(opened);
    wchar_t buffer[4096] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
        return L"<no value>";
    }
    return (type == REG_SZ || type == REG_EXPAND_SZ) ? std::wstring(buffer) : L"<not text>";
}

void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ScopedKey hold(opened);
    ASSERT_EQ(::RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Every source of the destination emptied, so the one a case sets is the one used.
void ForgetDestinationSources() {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kInstallerKey.c_str(), L"Install Directory");
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRecordKey.c_str());
}

bool WriteText(const std::wstring& path, const std::string& bytes) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The product setting "/*/Product/InstallToPath" of the setup's product description.
void SetProductInstallPath(const std::string& value) {
    const std::wstring path = SetupFolder() + L"Playvane\\Product.xml";
    std::string xml = ReadFile(path);
    const std::string open = "<InstallToPath>";
    const std::string close = "</InstallToPath>";
    const size_t start = xml.find(open);
    const size_t end = xml.find(close);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    xml.replace(start + open.size(), end - start - open.size(), value);
    ASSERT_TRUE(WriteText(path, xml));
}

// Every file and folder below |folder| with its size and last-write time; folders by name only (Wine
// touches their times while it reads them).
using Snapshot = std::map<std::wstring, std::wstring>;
void AddTree(const std::wstring& folder, const std::wstring& relative, Snapshot& snapshot, int depth) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            snapshot[relative + name + L"\\"] = L"folder";
            if (depth > 0 && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                AddTree(folder, relative + name + L"\\", snapshot, depth - 1);
            }
        } else {
            snapshot[relative + name] = std::to_wstring(data.nFileSizeLow) + L" " +
                                        std::to_wstring(data.ftLastWriteTime.dwLowDateTime) + L" " +
                                        std::to_wstring(data.ftLastWriteTime.dwHighDateTime);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

// The tree as the native system sees it: on 64-bit Windows with the 32-bit process's redirection off,
// so the native system folder and the 32-bit one are both in it under their own names.
Snapshot TakeSnapshot(const std::wstring& folder, int depth) {
    PVOID redirection = nullptr;
    BOOL wow64 = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow64);
    const bool off = wow64 && ::Wow64DisableWow64FsRedirection(&redirection);
    Snapshot snapshot;
    AddTree(folder, L"", snapshot, depth);
    if (off) ::Wow64RevertWow64FsRedirection(redirection);
    return snapshot;
}

// The differences, one line each, for the failure message.
std::string Differences(const Snapshot& before, const Snapshot& after) {
    std::string out;
    for (const auto& [name, value] : before) {
        auto found = after.find(name);
        if (found == after.end()) {
            out += "removed " + Narrow(name) + "\n";
        } else if (found->second != value) {
            out += "changed " + Narrow(name) + "\n";
        }
    }
    for (const auto& [name, value] : after) {
        if (!before.count(name)) out += "added " + Narrow(name) + "\n";
    }
    return out;
}

std::wstring WindowsFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    return std::wstring(buffer, length) + L"\\";
}

std::wstring ShellFolder(int csidl) {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return std::wstring();
    std::wstring folder = buffer;
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
}

std::wstring ShortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : path;
}

enum class Source { kSavedDirectory, kRecords, kProductSetting };

// Sets |value| as the only destination source of the kind |source|.
void UseSource(Source source, const std::wstring& value) {
    ForgetDestinationSources();
    SetProductInstallPath("");
    switch (source) {
        case Source::kSavedDirectory:
            SetText(HKEY_CURRENT_USER, kInstallerKey, L"Install Directory", value);
            break;
        case Source::kRecords:
            // An installed copy of this version: its folder is kept.
            SetText(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher", L"Vexton, Inc.");
            SetText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", value);
            SetText(HKEY_LOCAL_MACHINE, kRecordKey, L"Path", value);
            SetText(HKEY_LOCAL_MACHINE, L"Software\\Quorvel\\Hubrell\\Installations", L"", L"Sonarel 22");
            break;
        case Source::kProductSetting: {
            std::string narrow;
            for (wchar_t c : value) narrow.push_back(static_cast<char>(c));
            SetProductInstallPath(narrow);
            break;
        }
    }
}

const char* SourceName(Source source) {
    switch (source) {
        case Source::kSavedDirectory: return "Install Directory";
        case Source::kRecords: return "Uninstall entry and installations record";
        case Source::kProductSetting: return "InstallToPath";
    }
    return "";
}

struct RefusedCase {
    Source source;
    std::wstring destination;
    std::string logged;  // a part of the refusal's log line
};

void ExpectRefusedLeavingEverythingAlone(const std::vector<RefusedCase>& cases, const std::vector<std::wstring>& watched) {
    std::vector<Snapshot> before;
    for (const std::wstring& folder : watched) before.push_back(TakeSnapshot(folder, folder.size() <= 3 ? 0 : 12));
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(SourceName(c.source)) + ": " + Narrow(c.destination));
        UseSource(c.source, c.destination);
        const size_t logBefore = ReadFile(LogPath()).size();
        EXPECT_EQ(RunSilentSetup(), 1603);
        const std::string log = ReadFile(LogPath()).substr(logBefore);
        EXPECT_NE(log.find("refused: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("Destination accepted"), std::string::npos) << log;
    }
    for (size_t i = 0; i < watched.size(); ++i) {
        const Snapshot after = TakeSnapshot(watched[i], watched[i].size() <= 3 ? 0 : 12);
        EXPECT_EQ(Differences(before[i], after), "") << Narrow(watched[i]);
    }
    ForgetDestinationSources();
    SetProductInstallPath("");
}

TEST(Destination, HostileSpellingsOfTheWindowsFolderAreRefused) {
    ASSERT_FALSE(SetupFolder().empty());
    const std::wstring windows = WindowsFolder();
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    ASSERT_FALSE(programFiles.empty());
    const std::string inWindows = "can not be installed in the Windows folder";
    // A folder of the user's that is a link to the Windows folder.
    ::CreateDirectoryW(L"C:\\Apps", nullptr);
    const bool linked = vxlinks::MakeFolderLink(L"C:\\Apps\\Into Windows", windows);
    std::vector<RefusedCase> cases = {
        {Source::kSavedDirectory, L"C:\\Program Files\\..\\windows\\", inWindows},
        {Source::kSavedDirectory, L"C:/windows/", inWindows},
        {Source::kSavedDirectory, L"\\\\?\\C:\\windows\\", inWindows},
        {Source::kSavedDirectory, L"\\??\\C:\\windows\\", inWindows},
        {Source::kSavedDirectory, L"C:\\windows.\\", inWindows},
        {Source::kSavedDirectory, L"c:\\WINDOWS\\system32\\..\\.\\Web\\", inWindows},
        {Source::kSavedDirectory, ShortForm(programFiles) + L"..\\windows", inWindows},
        {Source::kSavedDirectory, L"C:\\Program Files\\..\\windows\\system32\\", inWindows},
        {Source::kSavedDirectory, L"C:\\Program Files\\..", "can not be installed to the root of a drive"},
        {Source::kSavedDirectory, L"windows", "must be the full path of a folder"},
        {Source::kSavedDirectory, L"C:windows", "must be the full path of a folder"},
        {Source::kSavedDirectory, L"\\windows\\", "must be the full path of a folder"},
        {Source::kProductSetting, L"C:\\Program Files\\..\\windows\\system32\\", inWindows},
        {Source::kProductSetting, L"C:/windows/", inWindows},
        {Source::kRecords, L"C:\\Program Files\\..\\windows\\", inWindows},
        {Source::kRecords, L"\\\\?\\C:\\windows\\", inWindows},
    };
    if (linked) {
        cases.push_back({Source::kSavedDirectory, L"C:\\Apps\\Into Windows\\", "reached through a link"});
        cases.push_back({Source::kSavedDirectory, L"C:\\Apps\\Into Windows\\Sonarel 22", "reached through a link"});
    }
    ExpectRefusedLeavingEverythingAlone(cases, {windows, L"C:\\"});
}

// Moves the user's |valueName| shell folder (a "User Shell Folders" value) to a real folder of the
// prefix: Wine links Documents, Desktop and the like to the Linux home, which a test must not touch.
std::wstring MoveShellFolder(const wchar_t* valueName, const std::wstring& folder) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    SetText(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
            valueName, folder);
    SetText(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
            valueName, folder);
    return folder + L"\\";
}

TEST(Destination, UserFoldersAreRefusedAndASubfolderIsUsed) {
    ASSERT_FALSE(SetupFolder().empty());
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    ASSERT_FALSE(profile.empty());
    const std::wstring documents = MoveShellFolder(L"Personal", profile + L"Moved Documents");
    const std::wstring desktop = MoveShellFolder(L"Desktop", profile + L"Moved Desktop");
    ASSERT_EQ(ShellFolder(CSIDL_PERSONAL), documents);
    ASSERT_EQ(ShellFolder(CSIDL_DESKTOPDIRECTORY), desktop);
    // The user's own files, named like what the clean-up of an earlier install removes.
    for (const wchar_t* folder : {L"Web", L"Setup", L"Plugins", L"Plugins\\ffdshow", L"Skins"}) {
        ::CreateDirectoryW((documents + folder).c_str(), nullptr);
    }
    for (const wchar_t* file : {L"My Notes.txt", L"Web\\index.html", L"Setup\\list.txt",
                                L"Plugins\\ffdshow\\filter.dll", L"Skins\\mine.skn"}) {
        ASSERT_TRUE(WriteText(documents + file, "the user's own"));
    }
    const std::string userFolder = "can not be installed in a folder of Windows or of a user";
    const std::vector<RefusedCase> cases = {
        {Source::kSavedDirectory, documents, userFolder},
        {Source::kSavedDirectory, documents.substr(0, documents.size() - 1) + L"./", userFolder},
        {Source::kRecords, documents, userFolder},
        {Source::kProductSetting, documents, userFolder},
        {Source::kSavedDirectory, profile, userFolder},
        {Source::kSavedDirectory, desktop, userFolder},
        {Source::kSavedDirectory, ShellFolder(CSIDL_APPDATA), userFolder},
        {Source::kSavedDirectory, ShellFolder(CSIDL_PROGRAM_FILES), userFolder},
        {Source::kSavedDirectory, ShellFolder(CSIDL_COMMON_APPDATA), userFolder},
        {Source::kSavedDirectory, profile + L"..", userFolder},  // the folder holding every profile
    };
    // (The profile holds the log and the temporary folder, which every run writes: its own folders are
    // watched instead.)
    ExpectRefusedLeavingEverythingAlone(cases, {documents, L"C:\\", desktop});

    // A new folder inside the user's Documents is the product's own.
    const std::wstring inside = documents + L"Sonarel 22\\";
    UseSource(Source::kSavedDirectory, documents + L"Sonarel 22");
    const Snapshot before = TakeSnapshot(documents, 12);
    ASSERT_EQ(RunSilentSetup(), 0);
    EXPECT_TRUE(FileExists(inside + L"Sonarel.exe"));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), inside);
    Snapshot after = TakeSnapshot(documents, 12);
    for (auto it = after.begin(); it != after.end();) {
        it = it->first.rfind(L"Sonarel 22\\", 0) == 0 ? after.erase(it) : std::next(it);
    }
    EXPECT_EQ(Differences(before, after), "");
}

TEST(Destination, TrailingBackslashesAndStepsAreFoldedOnce) {
    ASSERT_FALSE(SetupFolder().empty());
    const std::wstring folder = L"C:\\Apps\\Sonarel 22\\";
    for (const std::wstring& given : {std::wstring(L"C:\\Apps\\Sonarel 22"), folder, folder + L"\\",
                                      std::wstring(L"C:/Apps/x/../Sonarel 22.//")}) {
        SCOPED_TRACE(Narrow(given));
        UseSource(Source::kSavedDirectory, given);
        ASSERT_EQ(RunSilentSetup(), 0);
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), folder);
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString"),
                  L"\"" + folder + L"VXMediaUninstall.exe\"");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kRecordKey, L"Path"), folder);
        EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kInstallerKey, L"Install Directory"), folder);
        const std::wstring packageClass = RegistryText(HKEY_CLASSES_ROOT, L".pvp", L"");
        EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, packageClass + L"\\shell\\open\\command", L""),
                  L"\"" + folder + L"PackageInstaller.exe\" /Install \"%L\"");
        EXPECT_EQ(FileExists(folder + L"License.txt"), FileExists(SetupFolder() + L"License.txt"));
    }
}

TEST(Destination, AFolderTooDeepForTheProductIsRefusedBeforeAnythingIsWritten) {
    ASSERT_FALSE(SetupFolder().empty());
    std::wstring deep = L"C:\\Deep";
    while (deep.size() < 245) deep += L"\\a deeper folder";
    std::wstring deeper = deep;
    while (deeper.size() < 300) deeper += L"\\a deeper folder";
    const std::string tooDeep = "can not be installed in a folder this deep";
    const std::vector<RefusedCase> cases = {
        {Source::kSavedDirectory, deep, tooDeep},
        {Source::kSavedDirectory, deeper, tooDeep},
        {Source::kProductSetting, deeper, tooDeep},
    };
    ExpectRefusedLeavingEverythingAlone(cases, {L"C:\\"});
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L".pvp", L""), L"<no key>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), L"<no key>");
}

// /Destination= is judged like a typed folder: refused spellings end the install with 1603 and a log
// line, a quoted folder with blanks and a trailing backslash is used, and an installed copy of this
// version keeps its folder (the other one is logged). /Log= puts the log where it says.
TEST(Destination, AFolderGivenOnTheCommandLineIsJudgedAndAnInstalledCopyKeepsItsFolder) {
    ASSERT_FALSE(SetupFolder().empty());
    ForgetDestinationSources();
    SetProductInstallPath("");
    const std::wstring setup = L"\"" + SetupFolder() + L"Setup.exe\"";

    size_t logBefore = ReadFile(LogPath()).size();
    EXPECT_EQ(RunAndWait(setup + L" /Silent /Destination=C:\\Program Files\\..\\windows\\ /NoRun", 240000), 1603);
    std::string log = ReadFile(LogPath()).substr(logBefore);
    EXPECT_NE(log.find("can not be installed in the Windows folder"), std::string::npos) << log;
    EXPECT_NE(log.find("The folder given with /Destination= is refused: C:\\Program Files\\..\\windows\\"),
              std::string::npos)
        << log;
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), L"<no key>");

    const std::wstring folder = L"C:\\Apps\\Given Folder\\";
    ASSERT_TRUE(::CreateDirectoryW(L"C:\\Logs of Setup", nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring ownLog = L"C:\\Logs of Setup\\setup.log";
    ::DeleteFileW(ownLog.c_str());
    logBefore = ReadFile(LogPath()).size();
    ASSERT_EQ(RunAndWait(setup + L" /Silent \"/Destination=C:\\Apps\\Given Folder\\\" /Log=\"C:/Logs of Setup/setup.log\"",
                         240000),
              0);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), folder);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kInstallerKey, L"Install Directory"), folder);
    EXPECT_TRUE(FileExists(folder + L"PackageInstaller.exe"));
    const std::string own = ReadFile(ownLog);
    EXPECT_NE(own.find("Destination accepted: C:\\Apps\\Given Folder\\"), std::string::npos) << own;
    // Everything after the move goes to the given file; the usual one gets nothing of this run.
    EXPECT_EQ(ReadFile(LogPath()).substr(logBefore).find("Destination accepted"), std::string::npos);

    logBefore = ReadFile(LogPath()).size();
    ASSERT_EQ(RunAndWait(setup + L" /Silent /Destination=D:\\Elsewhere", 240000), 0);
    log = ReadFile(LogPath()).substr(logBefore);
    EXPECT_NE(log.find("/Destination=D:\\Elsewhere is not used: this version is installed in C:\\Apps\\Given Folder\\"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Destination accepted: C:\\Apps\\Given Folder\\"), std::string::npos) << log;
    EXPECT_EQ(::GetFileAttributesW(L"D:\\Elsewhere"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), folder);
}

// A log file that cannot be opened ends the installer at once with 1622, before anything is installed,
// and says so in the usual log.
TEST(Destination, ALogFileThatCannotBeOpenedEndsTheInstallerAtOnce) {
    ASSERT_FALSE(SetupFolder().empty());
    ForgetDestinationSources();
    const std::wstring setup = L"\"" + SetupFolder() + L"Setup.exe\"";
    for (const std::wstring& given : {std::wstring(L"C:\\No Such Folder\\setup.log"), std::wstring(L"C:\\windows")}) {
        SCOPED_TRACE(Narrow(given));
        const size_t logBefore = ReadFile(LogPath()).size();
        EXPECT_EQ(RunAndWait(setup + L" /Silent \"/Log=" + given + L"\"", 120000), 1622);
        const std::string log = ReadFile(LogPath()).substr(logBefore);
        EXPECT_NE(log.find("The log file " + Narrow(given) + " given with /Log cannot be opened"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("Install options after start-up"), std::string::npos) << log;
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), L"<no key>");
    }
}

}  // namespace
