// The dependency stage of a silent install, end to end: the product asks for the DirectX runtime
// (feature 182) and Wine's own "d3dx9_43.dll" is removed from this test's prefix, so "d3dx943.exe" (the
// probe fixture, which records each run) must be run: from a support folder without a download; from
// the loopback server, downloaded, checked against its pin and run; and, with a wrong pin, deleted
// unrun while the install still completes. The bundled media are copied, name the start-up media and
// register nothing.
//
// Environment: VX_E2E_SETUP_FOLDER (tools/run-e2e); for the served cases also VX_FAULT_SERVER,
// VX_FAULT_SERVER_LOG and VX_FAULT_SERVER_ROOT (tools/with-fault-server).
#include <windows.h>

#include <bcrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "E2ESupport.h"
#include "foundation/win/ScopedHandle.h"
#include "support/TestFiles.h"

namespace {

using e2e::Environment;
using e2e::FileExists;
using e2e::ReadFile;
using e2e::RunAndWait;
using e2e::SetupFolder;

std::string Utf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::wstring Folder(std::wstring path) { return path.empty() || path.back() == L'\\' ? path : path + L'\\'; }

std::wstring Destination() { return Folder(Environment(L"ProgramFiles")) + L"Quorvel\\Sonarel 22\\"; }

std::wstring LogPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"Sonarel Setup.log";
}

std::wstring RecordPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"d3dx943 runs.txt";
}

std::string Sha256Hex(const std::string& bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(bytes.size()),
                     0);
    ::BCryptFinishHash(hash, digest, 32, 0);
    ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

// The product description asks for the DirectX runtime and, when |address| is given, names it as the
// download address of dependency setup programs.
void WantDirectX(const std::string& address) {
    const std::wstring path = SetupFolder() + L"Playvane\\Product.xml";
    std::string xml = ReadFile(path);
    const std::string features = "<Features>";
    const size_t at = xml.find(features);
    ASSERT_NE(at, std::string::npos);
    xml.insert(at + features.size(), "182;");
    const std::string open = "<TextItem number=\"15\">";
    const size_t start = xml.find(open);
    const size_t end = xml.find("</TextItem>", start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    xml.replace(start + open.size(), end - start - open.size(), address);
    ASSERT_TRUE(WriteBytes(path, xml));
}

// Wine's own copy of the library, in every system folder this process can reach.
void RemoveTheLibrary() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    ::DeleteFileW((std::wstring(folder) + L"\\d3dx9_43.dll").c_str());
    ASSERT_FALSE(FileExists(std::wstring(folder) + L"\\d3dx9_43.dll"));
    if (::GetSystemWow64DirectoryW(folder, MAX_PATH) > 0) {
        ::DeleteFileW((std::wstring(folder) + L"\\d3dx9_43.dll").c_str());
        ASSERT_FALSE(FileExists(std::wstring(folder) + L"\\d3dx9_43.dll"));
    }
}

std::string Probe() { return ReadFile(BesideTestProgram(L"DependencyProbe.exe")); }

struct SilentRun {
    int exitCode = -3;
    std::string runs;    // what the probe recorded
    std::string newLog;  // what the run added to the setup log
};

SilentRun RunSilent() {
    SilentRun run;
    const std::string before = ReadFile(LogPath());
    ::DeleteFileW(RecordPath().c_str());
    ::SetEnvironmentVariableW(L"VX_DEPENDENCY_PROBE_OUT", RecordPath().c_str());
    run.exitCode = RunAndWait(L"\"" + SetupFolder() + L"Setup.exe\" /Silent", 400000);
    run.runs = ReadFile(RecordPath());
    const std::string log = ReadFile(LogPath());
    if (log.size() >= before.size()) run.newLog = log.substr(before.size());
    return run;
}

std::string Served(const std::string& name, const std::string& digest) {
    const std::wstring root = Environment(L"VX_FAULT_SERVER_ROOT");
    EXPECT_FALSE(root.empty()) << "run through tools/with-fault-server";
    EXPECT_TRUE(WriteBytes(Folder(root) + std::wstring(name.begin(), name.end()), Probe()));
    return Utf8(Environment(L"VX_FAULT_SERVER")) + "/file/" + name + "#sha256=" + digest;
}

int Requests(const std::string& tag) {
    const std::string log = ReadFile(Environment(L"VX_FAULT_SERVER_LOG"));
    int count = 0;
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) ++count;
    return count;
}

// The product itself was installed.
void ExpectTheProduct(const SilentRun& run) {
    EXPECT_EQ(run.exitCode, 0) << run.newLog;
    EXPECT_TRUE(FileExists(Destination() + L"Sonarel.exe")) << run.newLog;
    EXPECT_NE(run.newLog.find("The install's stages are done"), std::string::npos) << run.newLog;
}

TEST(DependencyStage, TheSetupProgramInASupportFolderRunsWithoutADownload) {
    RemoveTheLibrary();
    // An address that would fail if it were used at all.
    WantDirectX("http://127.0.0.1:9/d3dx943.exe#sha256=" + std::string(64, '0'));
    ASSERT_TRUE(WriteBytes(SetupFolder() + L"Support\\d3dx943.exe", Probe()));
    const SilentRun run = RunSilent();
    ExpectTheProduct(run);
    EXPECT_EQ(Lower(run.runs), Lower(Utf8(SetupFolder()) + "Support\\d3dx943.exe\t\n")) << run.runs;
    EXPECT_NE(run.newLog.find("Status: Installing DirectX components..."), std::string::npos) << run.newLog;
    EXPECT_EQ(run.newLog.find("Downloading"), std::string::npos) << run.newLog;
}

TEST(DependencyStage, AServedSetupProgramIsDownloadedCheckedAndRun) {
    RemoveTheLibrary();
    const std::string probe = Probe();
    ASSERT_FALSE(probe.empty());
    WantDirectX(Served("good-d3dx943.exe", Sha256Hex(probe)));
    const SilentRun run = RunSilent();
    ExpectTheProduct(run);
    EXPECT_EQ(Requests("/file/good-d3dx943.exe"), 1);
    EXPECT_NE(run.newLog.find("Status: Downloading DirectX components from server..."), std::string::npos)
        << run.newLog;
    // Run once, from a folder of its own below the Windows folder's "Temp", which is gone afterwards.
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    const std::string expected = Lower(Utf8(Folder(windows)) + "temp\\vexton setup-");
    ASSERT_EQ(Lower(run.runs).find(expected), 0u) << run.runs;
    EXPECT_EQ(run.runs.find('\n'), run.runs.size() - 1) << run.runs;
    const std::string program = run.runs.substr(0, run.runs.find('\t'));
    EXPECT_NE(program.find("\\d3dx943-"), std::string::npos) << program;
    const std::wstring wide(program.begin(), program.end());
    EXPECT_FALSE(FileExists(wide));
    EXPECT_EQ(::GetFileAttributesW(wide.substr(0, wide.rfind(L'\\')).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DependencyStage, AWronglyPinnedDownloadIsDeletedAndTheInstallCompletes) {
    RemoveTheLibrary();
    WantDirectX(Served("bad-d3dx943.exe", std::string(64, 'a')));
    const SilentRun run = RunSilent();
    ExpectTheProduct(run);
    EXPECT_EQ(Requests("/file/bad-d3dx943.exe"), 1);
    EXPECT_TRUE(run.runs.empty()) << run.runs;
    EXPECT_NE(run.newLog.find("not the pinned"), std::string::npos) << run.newLog;
    // Nothing of the download is left in the Windows folder's "Temp".
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((Folder(windows) + L"Temp\\Vexton Setup-*").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
}

TEST(DependencyStage, BundledMediaAreCopiedNamedAndRegisterNothing) {
    // Not asked for DirectX here: only the media.
    const std::wstring media = SetupFolder() + L"Media\\";
    ASSERT_TRUE(WriteBytes(media + L"Playlist.mpl", "#playlist\r\nWelcome Chime.wav\r\n"));
    ASSERT_TRUE(::CopyFileW(BesideTestProgram(L"RecordingComponent.dll").c_str(),
                            (media + L"RecordingComponent.dll").c_str(), FALSE));
    const SilentRun run = RunSilent();
    ExpectTheProduct(run);
    EXPECT_NE(run.newLog.find("Status: Installing media..."), std::string::npos) << run.newLog;
    EXPECT_TRUE(FileExists(Destination() + L"Media\\Welcome Chime.wav"));
    EXPECT_TRUE(FileExists(Destination() + L"Media\\Playlist.mpl"));
    EXPECT_TRUE(FileExists(Destination() + L"Media\\RecordingComponent.dll"));
    // The playlist is the product's start-up media.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Sonarel 22\\Properties", 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    ScopedKey hold(key);
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    ASSERT_EQ(::RegQueryValueExW(key, L"Install - Startup Media", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Lower(Utf8(value)), Lower(Utf8(Destination() + L"Media\\Playlist.mpl")));
    // The component among the media was never loaded to register itself.
    HKEY registered = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\VXE2E\\Registered", 0, KEY_QUERY_VALUE, &registered) ==
        ERROR_SUCCESS) {
        ScopedKey holdRegistered(registered);
        EXPECT_NE(::RegQueryValueExW(registered, L"RecordingComponent.dll", nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
}

TEST(DependencyStage, MediaWithoutAPlaylistAreCopiedAndNameNoStartupMedia) {
    const SilentRun run = RunSilent();
    ExpectTheProduct(run);
    EXPECT_NE(run.newLog.find("Status: Installing media..."), std::string::npos) << run.newLog;
    EXPECT_TRUE(FileExists(Destination() + L"Media\\Welcome Chime.wav"));
    EXPECT_FALSE(FileExists(Destination() + L"Media\\Playlist.mpl"));
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Sonarel 22\\Properties", 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
        ScopedKey hold(key);
        EXPECT_NE(::RegQueryValueExW(key, L"Install - Startup Media", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    }
}

}  // namespace
