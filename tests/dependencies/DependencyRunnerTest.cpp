// The dependency runner against the loopback fault server (tools/with-fault-server): where a setup
// program comes from, what is downloaded, checked, run and left behind, what the page is told, and the
// cancel of a running download. "DependencyProbe.exe" stands in for the setup program and records each
// run in a file.
#include <windows.h>

#include <bcrypt.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dependencies/win/CInstallDependencies.h"
#include "foundation/win/VXSupportModules.h"
#include "support/TestFiles.h"

namespace {

// An unset variable reads as an empty string, which Environment::SetUp takes to mean the run is
// not under the fault server.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Paths are turned into UTF-8 so they can be compared with the probe's record and the server log,
// which are read as bytes.
std::string Narrow(const std::wstring& text) { return VXString(text.c_str()).ToUtf8(); }

// A file that cannot be opened yields an empty string, so Runs() returns empty when the probe has
// not recorded anything.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The server's log lines whose path contains |tag|.
std::vector<std::string> Requests(const std::string& tag) {
    std::vector<std::string> lines;
    // The server appends every request to one shared log, so each case puts its own tag in the URL
    // and matches on that substring.
    std::ifstream in(std::filesystem::path(VXString::FromUtf8(Env("VX_FAULT_SERVER_LOG")).wc_str()));
    std::string line;
    while (std::getline(in, line))
        if (line.find(tag) != std::string::npos) lines.push_back(line);
    return lines;
}

// Computed here on its own, so that the runner's digest is checked against an independent one.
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
    // Each byte becomes two lowercase hex digits, high nibble first; for example 0xa3 gives 'a'
    // (0xa3 >> 4 = 10) then '3' (0xa3 & 15). The 32 bytes give 64 characters, the form the
    // #sha256= pins below use.
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

// Every file and folder below |folder| (relative names).
std::vector<std::string> Contents(const std::wstring& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list instead of throwing; the
    // names collected are full paths under |folder|.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(folder), error)) {
        names.push_back(Narrow(entry.path().wstring()));
    }
    return names;
}

class Environment : public ::testing::Environment {
public:
    // Every test needs the server's address. The support modules are loaded once for the whole
    // program, with silent set, and are unloaded in TearDown.
    void SetUp() override {
        ASSERT_FALSE(Env("VX_FAULT_SERVER").empty()) << "run through tools/with-fault-server";
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(TestProgramFolder().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;
        ASSERT_TRUE(VXSupportModules::Get().Load(settings));
    }
    void TearDown() override { VXSupportModules::Get().Unload(); }
};
// Registered during static initialisation, before gtest runs any test; gtest takes ownership of
// the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// The progress page and the installer as the runner sees them, recording what it is told.
class RecordingHost final : public IDependencyHost {
public:
    void SetHeading(const VXString& title, const VXString& subtitle) override {
        headings.push_back(title.ToUtf8() + " / " + subtitle.ToUtf8());
    }
    void SetStatusText(const VXString& text) override { statuses.push_back(text.ToUtf8()); }
    void SetProgressRange(int minimum, int maximum) override {
        rangeMinimum = minimum;
        rangeMaximum = maximum;
    }
    void SetProgressPosition(int position) override {
        positions.push_back(position);
        // When |runner| is set and cancelAtPosition is positive, the first progress report at or
        // above the threshold calls Cancel from inside the runner's own callback. This is how a
        // download is interrupted on a single thread.
        if (runner && cancelAtPosition > 0 && position >= cancelAtPosition) runner->Cancel();
    }
    void PumpMessages() override { ++pumps; }
    bool IsCancelAllowed() override { return cancelAllowed; }
    void SetCancelAllowed(bool allowed) override {
        cancelAllowed = allowed;
        cancelAllowedChanges.push_back(allowed);
    }
    void CancelWizard() override { ++wizardCancels; }
    // The path is a plain concatenation, so supportFolder must end in a backslash; with mustExist,
    // an empty folder or a missing file yields an empty VXString.
    VXString FindSupportFile(const VXString& name, bool mustExist) override {
        const std::wstring path = supportFolder + name.wc_str();
        if (mustExist && (supportFolder.empty() || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)) {
            return VXString();
        }
        return VXString(path.c_str());
    }
    // Records the request and reports success without copying anything.
    bool InstallFolderUnregistered(const VXString& source, const VXString& target) override {
        folderInstalls.push_back(source.ToUtf8() + " -> " + target.ToUtf8());
        return true;
    }

    CInstallDependencies* runner = nullptr;
    std::wstring supportFolder;  // empty: no support folder holds anything
    int cancelAtPosition = 0;
    bool cancelAllowed = false;
    std::vector<std::string> headings;
    std::vector<std::string> statuses;
    std::vector<int> positions;
    std::vector<bool> cancelAllowedChanges;
    std::vector<std::string> folderInstalls;
    int rangeMinimum = -1;
    int rangeMaximum = -1;
    int pumps = 0;
    int wizardCancels = 0;
};

class DependencyRunnerTest : public ::testing::Test {
protected:
    // Each test gets fresh Support and Downloads folders. The probe learns where to write its runs
    // from VX_DEPENDENCY_PROBE_OUT, which the destructor clears again.
    DependencyRunnerTest() : scratch_(L"vx-deps") {
        support_ = scratch_.Path() + L"Support\\";
        downloads_ = scratch_.Path() + L"Downloads\\";
        ::CreateDirectoryW(support_.c_str(), nullptr);
        ::CreateDirectoryW(downloads_.c_str(), nullptr);
        record_ = scratch_.Path() + L"runs.txt";
        ::SetEnvironmentVariableW(L"VX_DEPENDENCY_PROBE_OUT", record_.c_str());
        probe_ = ReadBytes(BesideTestProgram(L"DependencyProbe.exe"));
        choices_.downloadParent = VXString(downloads_.c_str());
        choices_.downloadAddressKnown = true;
        // A 60-second limit for a setup program's run, as the field's name says; the probe run
        // here must finish within it.
        choices_.setupTimeoutMs = 60000;
    }
    ~DependencyRunnerTest() override { ::SetEnvironmentVariableW(L"VX_DEPENDENCY_PROBE_OUT", nullptr); }

    // Puts the probe on the server as |name| and answers its address pinned with |digest| (the
    // probe's own when empty).
    VXString Served(const std::string& name, std::string digest = {}) {
        // Writes the probe into the server's file folder under |name| and returns its /file/
        // address with a #sha256= fragment. The default pin is the probe's real digest, so
        // "served" matches; passing |zero| gives the "served-wrong" pin.
        const std::wstring root = VXString::FromUtf8(Env("VX_FAULT_SERVER_ROOT")).wc_str();
        std::ofstream(std::filesystem::path(root + L"\\" + VXString::FromUtf8(name).wc_str()), std::ios::binary)
            << probe_;
        if (digest.empty()) digest = Sha256Hex(probe_);
        return VXString::FromUtf8(Env("VX_FAULT_SERVER") + "/file/" + name + "#sha256=" + digest);
    }
    std::string Runs() const { return ReadBytes(record_); }

    ScratchFolder scratch_;
    std::wstring support_;
    std::wstring downloads_;
    std::wstring record_;
    std::string probe_;
    CDependencyChoices choices_;
};

struct SourceCase {
    const char* name;
    bool inSupportFolder;
    std::string address;     // "served", "served-wrong", or a server path (pinned with a zero digest); "" none
    bool result;             // InstallSetupFile's answer
    bool ran;                // the probe recorded a run
    bool downloaded;         // a request reached the server
    const char* error;       // part of the last error text; "" none
};

TEST_F(DependencyRunnerTest, WhereTheSetupProgramComesFromAndWhatIsLeft) {
    ASSERT_FALSE(probe_.empty());
    // A 64-character pin, the length of a hex SHA-256, used for "served-wrong" and for the fault
    // addresses.
    const std::string zero(64, '0');
    // The first case also gives a wrong pin, but the copy in the support folder is used and no
    // request is made, so the pin is never checked. "address without a pin" serves the file but
    // leaves the URL without a fragment, and no request is made.
    const SourceCase cases[] = {
        {"in a support folder", true, "served-wrong", true, true, false, ""},
        {"served and pinned", false, "served", true, true, true, ""},
        {"served with a wrong pin", false, "served-wrong", false, false, true, "not the pinned"},
        {"address without a pin", false, "unpinned", false, false, false, "no SHA-256 pin"},
        {"no address", false, "", false, false, false, "no download address"},
        {"not found", false, "/notfound", false, false, true, "Server returned: 404"},
        {"no length", false, "/nolength/30000", false, false, true, "Internet error."},
        {"dropped mid-body", false, "/drop/200000", false, false, true, "Internet error."},
        {"chunked", false, "/chunked/30000", false, false, true, "Internet error."},
    };
    int index = 0;
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tags are "case1" to "case9"; each one goes into the served name or the query, so
        // Requests(tag) counts only this case's requests.
        const std::string tag = "case" + std::to_string(++index);
        ::DeleteFileW(record_.c_str());
        ::DeleteFileW((support_ + L"d3dx943.exe").c_str());
        if (c.inSupportFolder) {
            std::ofstream(std::filesystem::path(support_ + L"d3dx943.exe"), std::ios::binary) << probe_;
        }
        const std::string served = tag + "-d3dx943.exe";
        if (c.address == "served") {
            choices_.downloadAddress = Served(served);
        } else if (c.address == "served-wrong") {
            choices_.downloadAddress = Served(served, zero);
        } else if (c.address == "unpinned") {
            choices_.downloadAddress = VXString::FromUtf8(Env("VX_FAULT_SERVER") + "/file/" + served);
            // Called only to put the file on the server; the pinned address it returns is dropped.
            Served(served);
        } else if (c.address.empty()) {
            choices_.downloadAddress = VXString();
        } else {
            // The fault paths carry the tag in the query and a pin that is never reached unless
            // the body arrives whole.
            choices_.downloadAddress = VXString::FromUtf8(Env("VX_FAULT_SERVER") + c.address + "?" + tag + "#sha256=" + zero);
        }
        RecordingHost host;
        host.supportFolder = support_;
        // |runner| is set after construction; cancelAtPosition stays 0 here, so
        // SetProgressPosition never cancels.
        CInstallDependencies runner(host, choices_);
        host.runner = &runner;

        EXPECT_EQ(runner.InstallSetupFile(VXString(u"d3dx943.exe"), VXString(u"/Q /Silent"),
                                          VXString(u"DirectX components")),
                  c.result);
        const std::string runs = Runs();
        EXPECT_EQ(!runs.empty(), c.ran) << runs;
        if (c.ran) {
            // The probe records its arguments between a tab and a newline, so this checks that "/Q
            // /Silent" was passed through unchanged.
            EXPECT_NE(runs.find("\t/Q /Silent\n"), std::string::npos) << runs;
            if (c.inSupportFolder) {
                // The record line must begin with the program's path; find returning 0 checks
                // that.
                EXPECT_EQ(runs.find(Narrow(support_ + L"d3dx943.exe")), 0u) << runs;
            } else {
                // Run from its own folder below the download parent, under a name of its own.
                EXPECT_EQ(runs.find(Narrow(downloads_)), 0u) << runs;
                EXPECT_NE(runs.find("\\d3dx943-"), std::string::npos) << runs;
            }
        }
        const bool requested = !Requests(tag).empty();
        EXPECT_EQ(requested, c.downloaded);
        if (*c.error) {
            EXPECT_NE(runner.LastError().ToUtf8().find(c.error), std::string::npos) << runner.LastError().ToUtf8();
        } else {
            EXPECT_TRUE(runner.LastError().IsEmpty()) << runner.LastError().ToUtf8();
        }
        // Nothing downloaded stays behind: no file, no folder.
        EXPECT_TRUE(Contents(downloads_).empty()) << (Contents(downloads_).empty() ? "" : Contents(downloads_)[0]);
        // Cancel was offered only while downloading, and withdrawn again.
        EXPECT_FALSE(host.cancelAllowed);
        if (c.downloaded) {
            // Cancel is switched on once before the download and off once after it; a case with no
            // request never touches it.
            EXPECT_EQ(host.cancelAllowedChanges, (std::vector<bool>{true, false}));
            ASSERT_FALSE(host.statuses.empty());
            EXPECT_EQ(host.statuses[0], "Downloading DirectX components from server...");
        } else {
            EXPECT_TRUE(host.cancelAllowedChanges.empty());
        }
        if (c.result) {
            EXPECT_EQ(host.statuses.back(), "Installing DirectX components...");
            ASSERT_GE(host.positions.size(), 2u);
            // Every successful case ends its progress with 30 then 100, whether the program came
            // from the support folder or the server.
            EXPECT_EQ(host.positions[host.positions.size() - 2], 30);
            EXPECT_EQ(host.positions.back(), 100);
        }
        EXPECT_EQ(host.wizardCancels, 0);
    }
}

TEST_F(DependencyRunnerTest, ACancelledDownloadLeavesNoPartialFile) {
    // Pinned with anything: the cancel comes long before the check.
    choices_.downloadAddress = VXString::FromUtf8(Env("VX_FAULT_SERVER") + "/plain/4000000?cancel#sha256=" +
                                                  std::string(64, '1'));
    RecordingHost host;
    CInstallDependencies runner(host, choices_);
    host.runner = &runner;
    // The body is 4,000,000 bytes, so the first progress report of 5 or more cancels long before
    // the end of the body.
    host.cancelAtPosition = 5;
    EXPECT_FALSE(runner.InstallSetupFile(VXString(u"d3dx943.exe"), VXString(), VXString(u"DirectX components")));
    EXPECT_EQ(runner.LastError().ToUtf8(), "Downloading of setup file was canceled.");
    EXPECT_TRUE(runner.IsCancelled());
    EXPECT_TRUE(Contents(downloads_).empty()) << (Contents(downloads_).empty() ? "" : Contents(downloads_)[0]);
    EXPECT_TRUE(Runs().empty());
    // It stopped at the cancel, well before the end of the body.
    ASSERT_FALSE(host.positions.empty());
    EXPECT_LT(host.positions.back(), 50);
    // Exactly one request: the cancelled download is not retried.
    EXPECT_EQ(Requests("?cancel").size(), 1u);

    // The stage then ends: RunDependency answers false whatever the dependency said.
    struct Succeeds final : IInstallDependency {
        bool Install() override { return true; }
        bool CanContinueOnFailure() override { return true; }
    };
    // After a cancel, RunDependency returns false even though this dependency installs and may
    // continue. The wizard is not cancelled, because the stop came from the runner.
    EXPECT_FALSE(runner.RunDependency(std::make_unique<Succeeds>()));
    EXPECT_EQ(host.wizardCancels, 0);
}

struct DependencyCase {
    const char* name;
    bool installs;
    bool continues;
    bool cancelled;
    bool result;
    int wizardCancels;
};

TEST_F(DependencyRunnerTest, RunDependencyDecidesWhetherTheInstallGoesOn) {
    // Traces: "failed, may not continue" returns false and cancels the wizard once; both cancelled
    // cases return false without a wizard cancel, even when the dependency failed and may not
    // continue.
    const DependencyCase cases[] = {
        {"installed", true, false, false, true, 0},
        {"failed, may continue", false, true, false, true, 0},
        {"failed, may not continue", false, false, false, false, 1},
        {"installed but cancelled", true, true, true, false, 0},
        {"failed and cancelled", false, false, true, false, 0},
    };
    for (const DependencyCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct Fixed final : IInstallDependency {
            Fixed(const DependencyCase& c, bool* destroyed) : c_(c), destroyed_(destroyed) {}
            ~Fixed() override { *destroyed_ = true; }
            bool Install() override { return c_.installs; }
            bool CanContinueOnFailure() override { return c_.continues; }
            // Holding the case by reference is sufficient, because |destroyed| shows that the
            // object is gone before the loop iteration ends.
            const DependencyCase& c_;
            bool* destroyed_;
        };
        RecordingHost host;
        CInstallDependencies runner(host, choices_);
        if (c.cancelled) runner.Cancel();
        bool destroyed = false;
        EXPECT_EQ(runner.RunDependency(std::make_unique<Fixed>(c, &destroyed)), c.result);
        // RunDependency takes ownership and destroys the dependency before it returns, whatever
        // the result.
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(host.wizardCancels, c.wizardCancels);
    }
}

struct StageCase {
    const char* name;
    bool noDependencies;
    bool portable;
    int wantsDirectX;
    bool libraryPresent;
    bool media;
    int windowsVersion;
    bool ran;
    int mediaInstalls;
};

TEST_F(DependencyRunnerTest, TheStageRunsTheDependenciesItsChoicesAskFor) {
    const std::wstring system = scratch_.Path() + L"System\\";
    const std::wstring media = scratch_.Path() + L"Media\\";
    ::CreateDirectoryW(system.c_str(), nullptr);
    ::CreateDirectoryW(media.c_str(), nullptr);
    // Written once for all cases, so every DirectX run takes the program from the support folder
    // and never downloads.
    std::ofstream(std::filesystem::path(support_ + L"d3dx943.exe"), std::ios::binary) << probe_;
    // Only the two windowsVersion cases leave out the media folder and differ in 1005 against
    // 1006; of these, only 1006 runs the setup. /NoDependencies and portable skip both the setup
    // and the media.
    const StageCase cases[] = {
        {"DirectX wanted and missing", false, false, 1, false, true, 0, true, 1},
        {"DirectX present", false, false, 1, true, true, 0, false, 1},
        {"DirectX not wanted", false, false, 0, false, true, 0, false, 1},
        {"Windows 2000", false, false, 1, false, false, 1005, false, 0},
        {"Windows XP", false, false, 1, false, false, 1006, true, 0},
        {"no media", false, false, 0, false, false, 0, false, 0},
        {"/NoDependencies", true, false, 1, false, true, 0, false, 0},
        {"portable", false, true, 1, false, true, 0, false, 0},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(record_.c_str());
        ::DeleteFileW((system + L"d3dx9_43.dll").c_str());
        // Whether d3dx9_43.dll exists in the fake system folder is what "DirectX present" depends
        // on.
        if (c.libraryPresent) std::ofstream(std::filesystem::path(system + L"d3dx9_43.dll")) << "library";
        CDependencyChoices choices = choices_;
        choices.noDependencies = c.noDependencies;
        choices.portable = c.portable;
        choices.wantsDirectX = c.wantsDirectX;
        choices.windowsVersion = c.windowsVersion;
        choices.systemFolder = VXString(system.c_str());
        choices.destination = VXString((scratch_.Path() + L"Product").c_str());
        choices.setupMediaFolder = c.media ? VXString(media.c_str()) : VXString();
        RecordingHost host;
        host.supportFolder = support_;
        CInstallDependencies runner(host, choices);
        // The stage answers true in every case, including those it skips, and sets its heading
        // exactly once even under /NoDependencies and portable.
        EXPECT_TRUE(runner.InstallDependencies());
        EXPECT_EQ(host.headings, (std::vector<std::string>{
                                     "Installing Dependencies / Please wait while Install Wizard installs dependencies."}));
        EXPECT_EQ(!Runs().empty(), c.ran) << Runs();
        ASSERT_EQ(static_cast<int>(host.folderInstalls.size()), c.mediaInstalls);
        if (c.mediaInstalls) {
            // The media folder is installed to a Media folder inside the destination, shown as
            // "Installing media...".
            EXPECT_EQ(host.folderInstalls[0], Narrow(media) + " -> " + Narrow(scratch_.Path() + L"Product\\Media"));
            EXPECT_EQ(host.statuses.back(), "Installing media...");
        }
        EXPECT_EQ(host.wizardCancels, 0);
    }
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    // Builds the SID for |type| in a local buffer of the largest SID size and compares it with
    // |sid|.
    return ::CreateWellKnownSid(type, nullptr, buffer, &size) && ::EqualSid(sid, buffer);
}

TEST_F(DependencyRunnerTest, DownloadFoldersAreNewAndForAdministratorsOnly) {
    const VXString parent(downloads_.c_str());
    const VXString first = CreateAdministratorsOnlyFolder(parent);
    const VXString second = CreateAdministratorsOnlyFolder(parent);
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.StartsWith(parent.View(), true));
    EXPECT_TRUE(first.EndsWith(u"\\"));
    // The first backslash after the parent is the final one, so the new folder is a direct child.
    // For example, with a 4-character remainder "abc\", Find gives 3 = 4 - 1.
    EXPECT_EQ(first.Mid(parent.Length()).Find(u'\\'), first.Length() - parent.Length() - 1);
    EXPECT_TRUE(::RemoveDirectoryW(first.wc_str()));
    EXPECT_TRUE(::RemoveDirectoryW(second.wc_str()));
    // A parent on a drive that does not exist yields an empty VXString.
    EXPECT_TRUE(CreateAdministratorsOnlyFolder(VXString(u"Q:\\no such drive\\")).IsEmpty());

    // Wine keeps no access list of its own on files (it derives one from the Unix mode), so the list
    // is checked as it is handed to Windows: protected, and nobody but administrators and the system.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlyFolderAccess,
                                                                       SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    // Exactly two entries. The loop requires each one to be an access-allowed entry for
    // Administrators or LocalSystem, and the two flags require that both appear.
    ASSERT_EQ(dacl->AceCount, 2);
    bool administrators = false;
    bool system = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        PSID sid = &allowed->SidStart;
        administrators = administrators || IsWellKnown(sid, WinBuiltinAdministratorsSid);
        system = system || IsWellKnown(sid, WinLocalSystemSid);
        EXPECT_TRUE(IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid));
    }
    EXPECT_TRUE(administrators);
    EXPECT_TRUE(system);
    ::LocalFree(descriptor);
}

TEST_F(DependencyRunnerTest, TheDigestIsTheFilesWholeSha256) {
    const std::wstring path = scratch_.Path() + L"digest.bin";
    std::string bytes(200000, '\0');
    // Fills the bytes with a fixed pattern, so the runner's digest and Sha256Hex hash the same
    // non-trivial bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    // From the start, wherever the handle stood.
    char skip[10];
    DWORD got = 0;
    // Moves the handle 10 bytes in, so a hash that started from the current position would not
    // match the whole-file digest.
    ASSERT_TRUE(::ReadFile(file.get(), skip, sizeof skip, &got, nullptr));
    CSha256 digest{};
    ASSERT_TRUE(Sha256OfFile(file.get(), digest));
    EXPECT_EQ(Sha256Text(digest).ToUtf8(), Sha256Hex(bytes));
}

}  // namespace
