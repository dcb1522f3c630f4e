// The completion run of the installed package installer, end to end in a prefix of its own
// (tools/run-e2e): a completion list planted in the user's settings is refused and changes nothing on
// the drive or in the registry; and, on 64-bit Windows, a 64-bit system component held in use during
// an upgrade is registered in the native system folder by the completion run after the restart.
//
// Environment: VX_E2E_SETUP_FOLDER, the Windows path of the setup folder copy (with a trailing
// backslash). RecordingComponent.dll and RecordingComponent64.dll beside this program.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "E2ESupport.h"
#include "foundation/win/ScopedHandle.h"

namespace {

using e2e::Environment;
using e2e::FileExists;
using e2e::RunAndWait;
using e2e::ReadFile;
using e2e::SetupFolder;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring Destination() { return WithBackslash(Environment(L"ProgramFiles")) + L"Quorvel\\Sonarel 22\\"; }

std::wstring ThisFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text = path;
    return text.substr(0, text.find_last_of(L'\\') + 1);
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return WithBackslash(folder);
}

bool IsLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes |link| a folder link to |target|: a symbolic link, or, under Wine, a Unix symbolic link made
// by "ln" (Windows code sees it as a reparse point). Wine starts a Unix program detached, so the
// effect is waited for.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsLink(link)) return true;
    using UnixNameFn = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    auto unixPath = [&](const std::wstring& path) {
        char* name = unixName(path.c_str());
        std::string result = name ? name : "";
        if (name) ::HeapFree(::GetProcessHeap(), 0, name);
        return result;
    };
    const size_t slash = link.find_last_of(L'\\');
    const std::string parent = unixPath(link.substr(0, slash));
    const std::string to = unixPath(target);
    if (parent.empty() || to.empty()) return false;
    std::string leaf;
    for (wchar_t c : link.substr(slash + 1)) leaf.push_back(static_cast<char>(c));  // ASCII names only
    const std::string arguments = "-s \"" + to + "\" \"" + parent + "/" + leaf + "\"";
    std::wstring command = L"Z:\\bin\\ln " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return false;
    }
    if (process.hProcess) ::CloseHandle(process.hProcess);
    if (process.hThread) ::CloseHandle(process.hThread);
    for (int i = 0; i < 1000 && !IsLink(link); ++i) ::Sleep(10);
    return IsLink(link);
}

bool WriteText(const std::wstring& path, const std::string& bytes) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}


int RunSetup(const wchar_t* options) { return RunAndWait(L"\"" + SetupFolder() + L"Setup.exe\" " + options); }

std::wstring RegistryText(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return L"<no key>";
    ScopedKey hold(opened);
    wchar_t buffer[4096] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS) {
        return L"<no value>";
    }
    return (type == REG_SZ || type == REG_EXPAND_SZ) ? std::wstring(buffer) : L"<not text>";
}

bool SetRegistryText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    ScopedKey hold(opened);
    return ::RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

int ValueCount(HKEY root, const std::wstring& key, REGSAM view = 0) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return 0;
    ScopedKey hold(opened);
    DWORD values = 0;
    ::RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    return static_cast<int>(values);
}

// Everything below |key| (subkeys, values with their types and bytes), "<none>" when it is absent;
// the subkey |skip| (relative to |key|) is left out.
using Snapshot = std::map<std::wstring, std::string>;
void AddKey(HKEY root, const std::wstring& key, REGSAM view, const std::wstring& skip, Snapshot& out) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) {
        out[key] = "<none>";
        return;
    }
    ScopedKey hold(opened);
    out[key] = "<key>";
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        BYTE data[8192];
        DWORD size = sizeof data;
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(opened, index, name, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        out[key + L"|" + name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(opened, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring sub = key + L"\\" + name;
        if (_wcsicmp(sub.c_str(), skip.c_str()) == 0) continue;
        AddKey(root, sub, view, skip, out);
    }
}

// Every file and folder below |folder| with its content; links are noted, never followed.
void AddFolder(const std::wstring& folder, Snapshot& out) {
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            out[path] = "<link>";
        } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[path] = "<folder>";
            AddFolder(path + L"\\", out);
        } else {
            out[path] = ReadFile(path);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

void ExpectSame(const Snapshot& before, const Snapshot& after, const char* what) {
    for (const auto& [path, content] : before) {
        auto found = after.find(path);
        if (found == after.end()) {
            ADD_FAILURE() << what << ": " << Narrow(path) << " is gone";
        } else if (found->second != content) {
            ADD_FAILURE() << what << ": " << Narrow(path) << " changed";
        }
    }
    for (const auto& [path, content] : after) {
        if (!before.count(path)) ADD_FAILURE() << what << ": " << Narrow(path) << " is new";
    }
}

const std::wstring kSettingsKey = L"Software\\Quorvel\\Sonarel 22";
const std::wstring kFinalizeKey = kSettingsKey + L"\\Installer\\Finalize";
const std::wstring kMachineListKey = L"Software\\Quorvel\\Hubrell\\Completion\\Sonarel 22";
const std::wstring kRunOnceKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::wstring kRegisteredKey = L"Software\\VXE2E\\Registered";

// Any program of the user can write the user's completion list, while the completion run may run
// with an administrator's rights: an entry the installer did not write must never be carried out,
// however plausible it looks.
TEST(CompletionRun, APlantedListIsRefusedAndChangesNothing) {
    ASSERT_FALSE(SetupFolder().empty());
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring destination = Destination();

    wchar_t documentsPath[MAX_PATH] = {};
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documentsPath),
              S_OK);
    const std::wstring documents = WithBackslash(documentsPath);
    // Wine links the profile's folders to the Linux home; this test writes into Documents only when
    // it is a folder of this prefix (tools/run-e2e makes it one).
    ASSERT_FALSE(IsLink(documents.substr(0, documents.size() - 1))) << Narrow(documents) << " is a link";
    ASSERT_TRUE(WriteText(documents + L"thesis.doc", "my thesis"));
    ASSERT_TRUE(WriteText(documents + L"notes.txt", "my notes"));
    ASSERT_TRUE(::CopyFileW((ThisFolder() + L"RecordingComponent.dll").c_str(), (documents + L"helper.dll").c_str(),
                            FALSE));
    ::CreateDirectoryW((documents + L"My Plugins").c_str(), nullptr);
    ASSERT_TRUE(WriteText(documents + L"My Plugins\\in_vxcd.dll", "the user's plug-in"));
    const std::wstring hosts = SystemFolder() + L"drivers\\etc\\hosts";
    if (!FileExists(hosts)) {
        ASSERT_TRUE(WriteText(hosts, "127.0.0.1 localhost\n"));
    }
    // What an attacker places in the product's folder, and a link from it to the user's plug-ins.
    ::CreateDirectoryW((destination + L"Setup").c_str(), nullptr);
    for (const wchar_t* name : {L"thesis.doc", L"notes.txt", L"hosts"}) {
        ASSERT_TRUE(WriteText(destination + L"Setup\\" + name, "planted")) << Narrow(name);
    }
    ASSERT_TRUE(MakeFolderLink(destination + L"Plugins", documents + L"My Plugins"));

    const struct {
        const wchar_t* name;
        std::wstring text;
    } planted[] = {
        {L"Install File (0)", destination + L"Setup\\thesis.doc|" + documents + L"thesis.doc"},
        {L"Install File (1)", destination + L"Setup\\notes.txt|" + documents + L"notes.txt"},
        {L"Install File (2)", destination + L"Setup\\hosts|" + hosts},
        {L"Register File (0)", documents + L"helper.dll|_REGISTERFILE"},
        {L"Delete File (0)", destination + L"Plugins\\in_vxcd.dll|_DELETEFILE"},
    };
    for (const auto& entry : planted) ASSERT_TRUE(SetRegistryText(HKEY_CURRENT_USER, kFinalizeKey, entry.name, entry.text));

    Snapshot drive;
    AddFolder(documents, drive);
    AddFolder(destination, drive);
    drive[hosts] = ReadFile(hosts);
    Snapshot registry;
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\VXE2E", KEY_WOW64_32KEY, L"", registry);
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\VXE2E", KEY_WOW64_64KEY, L"", registry);
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\Quorvel", KEY_WOW64_32KEY, L"", registry);
    AddKey(HKEY_CURRENT_USER, kSettingsKey, 0, kFinalizeKey, registry);
    AddKey(HKEY_CURRENT_USER, kRunOnceKey, 0, L"", registry);

    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring logPath = std::wstring(temp) + L"Sonarel Setup.log";
    const size_t logBefore = ReadFile(logPath).size();

    // As the RunOnce entry would start it at the next logon.
    EXPECT_EQ(RunAndWait(L"\"" + destination + L"PackageInstaller.exe\" \"/FinishInstall\""), 13);

    Snapshot driveAfter;
    AddFolder(documents, driveAfter);
    AddFolder(destination, driveAfter);
    driveAfter[hosts] = ReadFile(hosts);
    ExpectSame(drive, driveAfter, "drive");
    Snapshot registryAfter;
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\VXE2E", KEY_WOW64_32KEY, L"", registryAfter);
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\VXE2E", KEY_WOW64_64KEY, L"", registryAfter);
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\Quorvel", KEY_WOW64_32KEY, L"", registryAfter);
    AddKey(HKEY_CURRENT_USER, kSettingsKey, 0, kFinalizeKey, registryAfter);
    AddKey(HKEY_CURRENT_USER, kRunOnceKey, 0, L"", registryAfter);
    ExpectSame(registry, registryAfter, "registry");
    EXPECT_EQ(ReadFile(documents + L"My Plugins\\in_vxcd.dll"), "the user's plug-in");
    // Refused entries leave the user's list, so they are not tried again at every logon.
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, kFinalizeKey), 0);
    const std::string log = ReadFile(logPath).substr(logBefore);
    EXPECT_NE(log.find("refused"), std::string::npos) << log;

    // A second run finds nothing left to refuse.
    EXPECT_EQ(RunAndWait(L"\"" + destination + L"PackageInstaller.exe\" \"/FinishInstall\""), 0);
    ::RemoveDirectoryW((destination + L"Plugins").c_str());
}

// The system-file pass of a 32-bit installer on 64-bit Windows puts 64-bit images into the native
// system folder. One held in use is replaced at the restart and registered afterwards by the
// completion run, which must look for it in that folder, not in the 32-bit one its own name leads to,
// and register it with the 64-bit registrar.
TEST(CompletionRun, ANative64BitComponentInUseIsRegisteredAfterTheRestart) {
    BOOL wow64 = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &wow64) || !wow64) {
        GTEST_SKIP() << "32-bit Windows: there is one system folder and no 64-bit component";
    }
    ASSERT_FALSE(SetupFolder().empty());
    const std::wstring name = L"Sonarel Native Codec.dll";
    ASSERT_TRUE(::CopyFileW((ThisFolder() + L"RecordingComponent64.dll").c_str(),
                            (SetupFolder() + L"System\\Always Overwrite\\" + name).c_str(), FALSE));
    ASSERT_EQ(RunSetup(L"/Silent"), 0);
    const std::wstring native = SystemFolder() + name;  // the name a 64-bit program knows it by
    auto registeredAs = [&] { return RegistryText(HKEY_LOCAL_MACHINE, kRegisteredKey, name, KEY_WOW64_64KEY); };
    {
        PVOID redirection = nullptr;
        ASSERT_TRUE(::Wow64DisableWow64FsRedirection(&redirection));
        const bool there = FileExists(native);
        ::Wow64RevertWow64FsRedirection(redirection);
        ASSERT_TRUE(there) << Narrow(native);
    }
    EXPECT_FALSE(FileExists(native)) << "a 64-bit image in the 32-bit system folder";
    EXPECT_EQ(_wcsicmp(registeredAs().c_str(), native.c_str()), 0) << Narrow(registeredAs());

    // Registered afresh only when the completion run does it.
    HKEY registered = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegisteredKey.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &registered),
              ERROR_SUCCESS);
    ::RegDeleteValueW(registered, name.c_str());
    ::RegCloseKey(registered);
    {
        // Held without sharing, as a running 64-bit program holds its library.
        PVOID redirection = nullptr;
        ASSERT_TRUE(::Wow64DisableWow64FsRedirection(&redirection));
        ScopedFile busy(::CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ::Wow64RevertWow64FsRedirection(redirection);
        ASSERT_TRUE(busy);
        EXPECT_EQ(RunSetup(L"/Silent"), 3010);
    }
    const std::wstring entry = native + L"|_REGISTERFILE|_NATIVEVIEW";
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kFinalizeKey, L"Register File (0)"), entry);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kMachineListKey, L"Register File (0)", KEY_WOW64_32KEY), entry);
    EXPECT_EQ(registeredAs(), L"<no value>");

    // The restart puts the new file in place; the next logon runs the RunOnce command, which wineboot
    // does not do, so the test runs it as the logon would.
    ASSERT_EQ(RunAndWait(L"wineboot.exe -r", 180000), 0);
    const std::wstring runOnce = RegistryText(HKEY_CURRENT_USER, kRunOnceKey, L"Install Wizard Completion");
    ASSERT_EQ(runOnce, L"\"" + Destination() + L"PackageInstaller.exe\" \"/FinishInstall\"");
    EXPECT_EQ(RunAndWait(runOnce), 0);
    EXPECT_EQ(_wcsicmp(registeredAs().c_str(), native.c_str()), 0) << Narrow(registeredAs());
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, kFinalizeKey), 0);
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, kMachineListKey, KEY_WOW64_32KEY), 0);
}

}  // namespace
