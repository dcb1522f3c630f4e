// The first real install, end to end: Setup.exe /Silent from the assembled sample setup (a private copy
// in a private Wine prefix, prepared by tools/run-e2e), then the machine is inspected: the destination
// files, the Uninstall entry, the installations record, the registry entry table, the exit code; a
// file held open during the install, the completion list and the restart; an upgrade over the first
// install that keeps what the user changed.
//
// Environment: VX_E2E_SETUP_FOLDER, the Windows path of the setup folder copy (with a trailing
// backslash). Needs a display only for message boxes, which a silent install never shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "E2ESupport.h"
#include "foundation/win/ScopedHandle.h"
#include "support/TestPlatform.h"

namespace {

using e2e::Environment;
using e2e::FileExists;
using e2e::RunAndWait;
using e2e::ReadFile;
using e2e::SetupFolder;

std::wstring ProgramFiles() {
    const std::wstring folder = Environment(L"ProgramFiles");
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
}

std::wstring Destination() { return ProgramFiles() + L"Quorvel\\Sonarel 22\\"; }

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return L"<no key>";
    ScopedKey hold(opened);
    wchar_t buffer[4096] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
        return L"<no value>";
    }
    return (type == REG_SZ || type == REG_EXPAND_SZ) ? std::wstring(buffer) : L"<not text>";
}

int ValueCount(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return 0;
    ScopedKey hold(opened);
    DWORD values = 0;
    ::RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    return static_cast<int>(values);
}


int RunSetup(const wchar_t* options) {
    return RunAndWait(L"\"" + SetupFolder() + L"Setup.exe\" " + options);
}

const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonarel 22";
const std::wstring kSettingsKey = L"Software\\Quorvel\\Sonarel 22";
const std::wstring kFinalizeKey = kSettingsKey + L"\\Installer\\Finalize";
const std::wstring kRunOnceKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

TEST(SilentInstall, PutsTheProductInPlace) {
    ASSERT_FALSE(SetupFolder().empty());
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring destination = Destination();
    for (const wchar_t* file : {L"Sonarel.exe", L"PackageInstaller.exe", L"VXTools.dll", L"VXReader.dll",
                                L"Product.xml"}) {
        EXPECT_TRUE(FileExists(destination + file)) << Narrow(destination + file);
    }
    EXPECT_EQ(FileExists(destination + L"License.txt"), FileExists(SetupFolder() + L"License.txt"));
    // The system file is a program image of this build's kind: it goes into the system folder of its
    // own kind only, never into the other one.
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    wchar_t wow[MAX_PATH] = {};
    const bool windows64 = ::GetSystemWow64DirectoryW(wow, MAX_PATH) > 0;
    const std::wstring codec = L"\\Sonarel Audio Codec.dll";
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(FileExists(system + codec));
        if (windows64) {
            EXPECT_FALSE(FileExists(wow + codec));
        }
    }
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString").find(destination) != std::wstring::npos,
              true);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName"), L"Sonarel 22");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher"), L"Vexton, Inc.");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), destination);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22", L"Path"),
              destination);
    const std::wstring record = L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22";
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, record, L"Uninstall Key"), L"Sonarel 22");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, record, L"Launcher Name"), L"Sonarel Launcher.exe");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, record, L"GUID").size(), 38u);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kSettingsKey + L"\\Installer", L"Install Directory"), destination);
    // The registry entry table, its macros expanded for this install: the product's package type opens
    // with the installed package installer.
    const std::wstring packageClass = RegistryText(HKEY_CLASSES_ROOT, L".pvp", L"");
    ASSERT_NE(packageClass.front(), L'<') << Narrow(packageClass);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, packageClass + L"\\shell\\open\\command", L""),
              L"\"" + destination + L"PackageInstaller.exe\" /Install \"%L\"");
    // The product's own document type is associated with the launcher, which the system-file pass put
    // into the system folder of its kind: the command names a file that is there for every reader. The
    // key is shared by both registry views, so a 32-bit build on 64-bit Windows names the 32-bit
    // folder by its own name ("SysWOW64"); 64-bit Explorer would find no launcher in system32.
    const std::wstring documentClass = RegistryText(HKEY_CLASSES_ROOT, L".snl", L"");
    ASSERT_NE(documentClass.front(), L'<') << Narrow(documentClass);
    const std::wstring open = RegistryText(HKEY_CLASSES_ROOT, documentClass + L"\\shell\\open\\command", L"");
    ASSERT_GT(open.size(), 2u) << Narrow(open);
    ASSERT_EQ(open.front(), L'"') << Narrow(open);
    const std::wstring program = open.substr(1, open.find(L'"', 1) - 1);
    EXPECT_TRUE(FileExists(program)) << Narrow(open);
    const std::wstring launcherFolder = sizeof(void*) == 4 && windows64 ? wow : system;
    EXPECT_EQ(_wcsicmp(program.c_str(), (launcherFolder + L"\\Sonarel Launcher.exe").c_str()), 0)
        << Narrow(program);
    // Nothing was in use: no completion list, no RunOnce entry, no note (silent).
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, kFinalizeKey), 0);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kRunOnceKey, L"Install Wizard Completion").front(), L'<');
    EXPECT_FALSE(FileExists(SetupFolder() + L"Finish.txt"));

    // The installed package installer answers its command lines: nothing to register at a missing path
    // (1), an unknown command (87), and a completion run with no list (0).
    const std::wstring packageInstaller = L"\"" + destination + L"PackageInstaller.exe\" ";
    EXPECT_EQ(RunAndWait(packageInstaller + L"/RegDLL \"" + destination + L"No Such.dll\""), 1);
    EXPECT_EQ(RunAndWait(packageInstaller + L"/UnRegDLL \"" + destination + L"No Such Folder\""), 1);
    EXPECT_EQ(RunAndWait(packageInstaller + L"/Bogus"), 87);
    EXPECT_EQ(RunAndWait(packageInstaller + L"\"/FinishInstall\""), 0);
}

TEST(SilentInstall, AFileInUseIsFinishedAfterTheRestart) {
    // A component among the program files, so its replacement also waits to be registered.
    const std::wstring setupCopy = SetupFolder() + L"Playvane\\Plugins\\Sample Codec.dll";
    ::CreateDirectoryW((SetupFolder() + L"Playvane\\Plugins").c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW((SetupFolder() + L"System\\Check Version\\Sonarel Audio Codec.dll").c_str(),
                            setupCopy.c_str(), FALSE));
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring held = Destination() + L"Plugins\\Sample Codec.dll";
    // An older copy stands there, so the replacement can be seen.
    {
        ScopedFile old(::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(old);
        DWORD written = 0;
        ::WriteFile(old.get(), "older component", 15, &written, nullptr);
    }
    {
        // Held open without sharing, as a running program holds its libraries.
        ScopedFile busy(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(busy);
        EXPECT_EQ(RunSetup(L"/Silent"), 3010);
    }
    EXPECT_EQ(ReadFile(held), "older component");  // nothing lost or half-written meanwhile
    // The completion list: the component is registered once it was replaced.
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kFinalizeKey, L"Register File (0)"), held + L"|_REGISTERFILE");
    const std::wstring runOnce = RegistryText(HKEY_CURRENT_USER, kRunOnceKey, L"Install Wizard Completion");
    EXPECT_EQ(runOnce, L"\"" + Destination() + L"PackageInstaller.exe\" \"/FinishInstall\"");

    // The restart carries out the delayed replacement; the next logon runs the RunOnce command, which
    // wineboot does not do, so the test runs it as the logon would.
    ASSERT_EQ(RunAndWait(L"wineboot.exe -r", 180000), 0);
    EXPECT_EQ(ReadFile(held), ReadFile(setupCopy));
    EXPECT_EQ(RunAndWait(runOnce), 0);
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, kFinalizeKey), 0);
    // A second run of the completion finds nothing to do.
    EXPECT_EQ(RunAndWait(runOnce), 0);
    EXPECT_EQ(RunSetup(L"/Silent"), 0);  // nothing left in use
}

TEST(SilentInstall, ASupportModuleInUseFailsTheInstallAndNamesTheStep) {
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring logPath = std::wstring(temp) + L"Sonarel Setup.log";
    const size_t logBefore = ReadFile(logPath).size();
    {
        // Without its support modules the product cannot start: the install must fail, not succeed.
        ScopedFile busy(::CreateFileW((Destination() + L"VXTools.dll").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(busy);
        EXPECT_EQ(RunSetup(L"/Silent"), 1603);
    }
    const std::string log = ReadFile(logPath).substr(logBefore);
    EXPECT_NE(log.find("The install stopped in the step \"Copying support modules\" (exit code 1603)"),
              std::string::npos)
        << log;
}

TEST(SilentInstall, UpgradeKeepsWhatTheUserChanged) {
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    HKEY properties = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (kSettingsKey + L"\\Properties").c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &properties, nullptr),
              ERROR_SUCCESS);
    {
        ScopedKey hold(properties);
        const wchar_t choice[] = L"Night mode";
        ::RegSetValueExW(properties, L"User Theme", 0, REG_SZ, reinterpret_cast<const BYTE*>(choice), sizeof choice);
    }
    const std::wstring userFile = Destination() + L"My Notes.txt";
    {
        ScopedFile file(::CreateFileW(userFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ::WriteFile(file.get(), "mine", 4, &written, nullptr);
    }
    EXPECT_EQ(RunSetup(L"/Silent /Upgrade"), 0);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kSettingsKey + L"\\Properties", L"User Theme"), L"Night mode");
    EXPECT_EQ(ReadFile(userFile), "mine");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), Destination());
}

// Whether the registry tool finds the value in the given view ("/reg:32" or "/reg:64"): what a person
// inspecting the machine sees, independent of the view this test program reads by default.
bool RegistryToolFinds(const std::wstring& key, const wchar_t* value, const wchar_t* view) {
    return RunAndWait(L"reg.exe query \"" + key + L"\" /v \"" + value + L"\" " + view) == 0;
}

std::wstring ThisProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Every system file lands in the system folder of its own kind of image and nowhere else, and every
// registry record in the view it belongs to: on 64-bit Windows the 32-bit installer's own records in
// the 32-bit view, the AutoPlay handlers in both; 32-bit Windows has one folder and one view.
TEST(SilentInstall, SystemFoldersAndRegistryViewsOfItsWindows) {
    ASSERT_FALSE(SetupFolder().empty());
    const bool windows64 = vxtest::Windows64();
    const bool program64 = sizeof(void*) == 8;
    // A 64-bit image beside the build's own ones (the 32-bit build's are 32-bit images).
    const std::wstring image64 = L"Sonarel Native Probe.dll";
    ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"RecordingComponent64.dll").c_str(),
                            (SetupFolder() + L"System\\Check Version\\" + image64).c_str(), FALSE));
    ASSERT_EQ(RunSetup(L"/Silent"), 0);

    const std::wstring native = vxtest::NativeSystemFolder() + L"\\";
    const std::wstring folder32 = vxtest::SystemFolder32() + L"\\";
    struct Image {
        std::wstring name;
        bool is64;
    };
    const Image images[] = {
        {L"Sonarel Audio Codec.dll", program64},
        {L"Sonarel Launcher.exe", program64},
        {image64, true},
    };
    for (const Image& image : images) {
        SCOPED_TRACE(Narrow(image.name));
        if (!windows64) {
            // One folder, which cannot load a 64-bit image.
            EXPECT_EQ(FileExists(native + image.name), !image.is64) << Narrow(native);
            continue;
        }
        EXPECT_EQ(FileExists(native + image.name), image.is64) << Narrow(native);
        EXPECT_EQ(FileExists(folder32 + image.name), !image.is64) << Narrow(folder32);
    }

    const std::wstring machine = L"HKLM\\";
    const std::wstring autoPlay =
        machine + L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers\\"
                  L"VXPlayMediaOnArrival";
    struct Record {
        std::wstring key;
        const wchar_t* value;
        bool bothViews;
    };
    const Record records[] = {
        {machine + kUninstallKey, L"DisplayName", false},
        {machine + L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22", L"Path", false},
        {autoPlay, L"Provider", true},
    };
    const wchar_t* ownView = program64 ? L"/reg:64" : L"/reg:32";
    const wchar_t* otherView = program64 ? L"/reg:32" : L"/reg:64";
    for (const Record& record : records) {
        SCOPED_TRACE(Narrow(record.key));
        EXPECT_TRUE(RegistryToolFinds(record.key, record.value, ownView));
        EXPECT_EQ(RegistryToolFinds(record.key, record.value, otherView), record.bothViews || !windows64);
    }
}

// ---------------------------------------------------------------------------------------------------
// What an install placed, and the clean-up of the next one

const std::wstring kInstallationKey = L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22";
const std::wstring kPlacedFilesKey = kInstallationKey + L"\\Installed Files";

bool ReadNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD& number) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    ScopedKey hold(opened);
    DWORD type = 0;
    DWORD size = sizeof number;
    return ::RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// Every entry of the per-machine placed-files record, in order.
std::vector<std::wstring> PlacedEntries() {
    std::vector<std::wstring> entries;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlacedFilesKey.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return entries;
    }
    ScopedKey hold(opened);
    for (int index = 0;; ++index) {
        const std::wstring name = L"Entries (" + std::to_wstring(index) + L")";
        DWORD size = 0;
        DWORD type = 0;
        if (::RegQueryValueExW(opened, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
        ::RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(block.data()), &size);
        for (size_t start = 0; start < block.size();) {
            const size_t end = block.find(L'\0', start);
            if (end == start || end == std::wstring::npos) break;
            entries.push_back(block.substr(start, end - start));
            start = end + 1;
        }
    }
    return entries;
}

bool Has(const std::vector<std::wstring>& list, const std::wstring& item) {
    for (const std::wstring& entry : list) {
        if (_wcsicmp(entry.c_str(), item.c_str()) == 0) return true;
    }
    return false;
}

// The files below |folder| (relative paths) with their content: a snapshot of the drive to compare.
void Snapshot(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, std::string>& files) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + relative + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            files[relative + name + L"\\"] = "";
            Snapshot(folder, relative + name + L"\\", files);
        } else {
            files[relative + name] = ReadFile(folder + relative + name);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool WriteText(const std::wstring& path, const std::string& text) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Files of the user's own under the names the clean-up knows (folders of earlier releases, a file of
// the fixed list among them).
const wchar_t* const kUserFiles[] = {L"Web\\index.html",          L"Setup\\notes.txt",
                                     L"Plugins\\ffdshow\\mine.ax", L"Plugins\\LAVFilters\\mine.ax",
                                     L"Data\\Saved Views\\v.xml",  L"Skins\\Loungescape\\Theme\\t.xml",
                                     L"Skins\\Loungescape\\Themes\\Default\\d.xml", L"Stores\\shop.xml"};

TEST(SilentInstall, TheNextInstallDeletesOnlyWhatTheFirstPlaced) {
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring destination = Destination();
    // The record of the first install: every file it put there, the folders above them, nothing else.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kPlacedFilesKey, L"Path"), destination);
    const std::vector<std::wstring> placed = PlacedEntries();
    DWORD count = 0;
    ASSERT_TRUE(ReadNumber(HKEY_LOCAL_MACHINE, kPlacedFilesKey, L"Count", count));
    EXPECT_EQ(count, placed.size());
    for (const wchar_t* entry : {L"Sonarel.exe", L"VXTools.dll", L"PackageInstaller.exe", L"Data\\",
                                 L"Data\\Default Resources\\FileAssociations.xml"}) {
        EXPECT_TRUE(Has(placed, entry)) << Narrow(entry);
    }
    std::map<std::wstring, std::string> installed;
    Snapshot(destination, L"", installed);
    for (const auto& [relative, content] : installed) EXPECT_TRUE(Has(placed, relative)) << Narrow(relative);
    for (const std::wstring& entry : placed) EXPECT_TRUE(installed.count(entry) > 0) << Narrow(entry);

    // The user keeps files of their own in the product's folder, some under names earlier releases used.
    for (const wchar_t* file : kUserFiles) ASSERT_TRUE(WriteText(destination + file, "the user's"));
    std::map<std::wstring, std::string> before;
    Snapshot(destination, L"", before);
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    std::map<std::wstring, std::string> after;
    Snapshot(destination, L"", after);
    for (const auto& [relative, content] : before) {
        const auto found = after.find(relative);
        EXPECT_TRUE(found != after.end() && found->second == content) << Narrow(relative);
    }
    for (const auto& [relative, content] : after) EXPECT_TRUE(before.count(relative) > 0) << Narrow(relative);
    // The record still lists only what the product placed.
    const std::vector<std::wstring> again = PlacedEntries();
    for (const wchar_t* file : kUserFiles) EXPECT_FALSE(Has(again, file)) << Narrow(file);
    EXPECT_EQ(again.size(), placed.size());
}

// An earlier install without a record (an Uninstall entry names a folder of the user's): only the
// files the installer's fixed list names go; every folder holding anything else stays whole.
TEST(SilentInstall, AnEarlierInstallWithoutARecordLosesOnlyTheListedFiles) {
    const std::wstring folder = L"C:\\Media\\Sonarel 22\\";
    for (const wchar_t* file : kUserFiles) ASSERT_TRUE(WriteText(folder + file, "the user's"));
    // Files of the fixed list: deleted, as earlier releases installed them there.
    for (const wchar_t* file : {L"Plugins\\in_vxcd.dll", L"TV\\VXTVControl.dll", L"Data\\Default Art\\Album.png"}) {
        ASSERT_TRUE(WriteText(folder + file, "old release"));
    }
    // The Uninstall entry and the installations record of an install of the product name the folder.
    const std::pair<std::wstring, std::pair<const wchar_t*, std::wstring>> values[] = {
        {kUninstallKey, {L"Publisher", L"Vexton, Inc."}},
        {kUninstallKey, {L"InstallLocation", folder}},
        {kInstallationKey, {L"Path", folder}},
    };
    for (const auto& [path, value] : values) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ScopedKey hold(key);
        ::RegSetValueExW(key, value.first, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                         static_cast<DWORD>((value.second.size() + 1) * sizeof(wchar_t)));
    }
    std::map<std::wstring, std::string> before;
    Snapshot(folder, L"", before);
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), folder);
    std::map<std::wstring, std::string> after;
    Snapshot(folder, L"", after);
    for (const auto& [relative, content] : before) {
        const bool listed = relative == L"Plugins\\in_vxcd.dll" || relative == L"TV\\VXTVControl.dll" ||
                            relative == L"Data\\Default Art\\Album.png";
        const auto found = after.find(relative);
        if (listed) {
            EXPECT_TRUE(found == after.end()) << Narrow(relative);
        } else {
            EXPECT_TRUE(found != after.end() && found->second == content) << Narrow(relative);
        }
    }
    // The install's own record now describes what it placed there, none of the user's files.
    const std::vector<std::wstring> placed = PlacedEntries();
    EXPECT_TRUE(Has(placed, L"Sonarel.exe"));
    for (const wchar_t* file : kUserFiles) EXPECT_FALSE(Has(placed, file)) << Narrow(file);
}

// An upgrade that fails on the way leaves the records of the working install exactly as they were.
TEST(SilentInstall, AFailedUpgradeKeepsTheRecordsOfTheWorkingInstall) {
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring destination = Destination();
    // The working install is of an earlier build: its records say so.
    HKEY key = nullptr;
    const wchar_t older[] = L"22.0.0.1";
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallationKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(older), sizeof older);
    ::RegCloseKey(key);
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ::RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(older), sizeof older);
    ::RegCloseKey(key);
    const std::vector<std::wstring> placedBefore = PlacedEntries();
    ASSERT_FALSE(placedBefore.empty());

    // A program file is in use and can be neither scheduled nor kept (a file stands where the kept
    // copies' folder would go): the upgrade fails.
    ASSERT_TRUE(WriteText(destination + L"Setup", "not a folder"));
    {
        ScopedFile busy(::CreateFileW((destination + L"Sonarel.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(busy);
        EXPECT_EQ(RunSetup(L"/Silent"), 1603);
    }
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstallationKey, L"Version"), older);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstallationKey, L"Path"), destination);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"), older);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), destination);
    EXPECT_EQ(PlacedEntries(), placedBefore);
    EXPECT_FALSE(Has(PlacedEntries(), L"Setup")) << "the blocking file is not the product's";
}

}  // namespace
