// Component registration against the RegProbe and PlainProbe fixtures, the registrar's command, the name
// test and the rights check in a scratch registry key.
#include "foundation/win/VXRegistration.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/win/ScopedHandle.h"
#include "support/ChildProcessJob.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "VXStringPrint.h"

namespace {

const bool kInJob = PutTestProcessIntoKillingJob();

VXString W(const std::wstring& s) { return VXString(s.c_str()); }

std::wstring ScratchKeyPath(const wchar_t* stem) {
    return std::wstring(L"Software\\Vexton Tests\\") + stem + L" " + std::to_wstring(::GetCurrentProcessId());
}

// Removes the scratch key when the test ends.
class ScratchKey {
public:
    explicit ScratchKey(const wchar_t* stem) : path_(ScratchKeyPath(stem)) { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    ~ScratchKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    const std::wstring& Path() const { return path_; }
    bool Exists(const std::wstring& below = {}) const {
        ScopedKey key;
        const std::wstring full = below.empty() ? path_ : path_ + L"\\" + below;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, key.receive()) == ERROR_SUCCESS;
    }
    std::wstring Text(const wchar_t* name) const {
        wchar_t buffer[MAX_PATH + 1] = {};
        DWORD size = sizeof buffer - sizeof(wchar_t);
        if (::RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
            ERROR_SUCCESS) {
            return {};
        }
        return buffer;
    }

private:
    std::wstring path_;
};

// Tells RegProbe.dll what its DllRegisterServer does ("<mode>|<key>") while it lives.
class ProbeMode {
public:
    ProbeMode(const wchar_t* mode, const ScratchKey& key) {
        const std::wstring value = std::wstring(mode) + L"|" + key.Path();
        ::SetEnvironmentVariableW(L"VX_REGPROBE", value.c_str());
    }
    ~ProbeMode() { ::SetEnvironmentVariableW(L"VX_REGPROBE", nullptr); }
};

std::wstring CurrentDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return buffer;
}

TEST(RegistrarCommand, QuotesThePathAndStaysSilent) {
    struct Case {
        const char16_t* path;
        bool unregister;
        bool component64;
        bool wow64;
        const char16_t* program;
        const char16_t* parameters;
    };
    const Case cases[] = {
        {u"C:\\a b\\x.dll", true, false, false, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s /u \"C:\\a b\\x.dll\""},
        {u"C:\\a b\\x.dll", false, false, false, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s \"C:\\a b\\x.dll\""},
        {u"C:\\x.ocx", false, false, true, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s \"C:\\x.ocx\""},
        {u"C:\\x64\\y.dll", false, true, true, u"C:\\Windows\\Sysnative\\RegSvr32.exe", u"/s \"C:\\x64\\y.dll\""},
        {u"C:\\x64\\y.dll", true, true, false, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s /u \"C:\\x64\\y.dll\""},
        {u"C:\\caf\u00E9\\z.dll", false, false, false, u"C:\\Windows\\system32\\RegSvr32.exe",
         u"/s \"C:\\caf\u00E9\\z.dll\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.path).ToUtf8());
        const VXRegistrarCommand command =
            VXBuildRegistrarCommand(u"C:\\Windows\\", c.path, c.unregister, c.component64, c.wow64);
        EXPECT_TRUE(command.ok);
        EXPECT_EQ(command.program, VXString(c.program));
        EXPECT_EQ(command.parameters, VXString(c.parameters));
    }
    EXPECT_FALSE(VXBuildRegistrarCommand(u"C:\\Windows\\", u"C:\\a\" /i \"b.dll", false, false, false).ok);
    EXPECT_FALSE(VXBuildRegistrarCommand(u"C:\\Windows\\", u"", false, false, false).ok);
}

TEST(Registerable, MatchesTheComponentExtensionsWithExactCase) {
    struct Case {
        const char16_t* name;
        bool registerable;
    };
    const Case cases[] = {
        {u"x.dll", true},     {u"C:\\dir\\player.ocx", true}, {u"filter.ax", true},  {u"x.dll.bak", true},
        {u"X.DLL", false},    {u"x.exe", false},              {u"readme.txt", false}, {u"", false},
        {u"dll", false},      {u"x.Dll", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.name).ToUtf8());
        EXPECT_EQ(IsRegisterable(c.name), c.registerable);
    }
}

TEST(RegisterInProcess, CallsDllRegisterServerInTheComponentsFolder) {
    ScratchKey key(L"InProcess ok");
    ProbeMode mode(L"ok", key);
    const std::wstring before = CurrentDirectory();
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    EXPECT_TRUE(RegisterInProcess(W(dll)));
    const std::wstring folder = TestProgramFolder();
    EXPECT_EQ(key.Text(L"Directory"), folder.substr(0, folder.size() - 1));
    EXPECT_EQ(CurrentDirectory(), before);
    EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr) << "the component was not unloaded";
}

TEST(RegisterInProcess, FailuresOfTheComponentAreFailures) {
    struct Case {
        const wchar_t* mode;
        const char16_t* logged;
    };
    const Case cases[] = {
        {L"fail", u"failed (0x80004005)"},
        {L"fault", u"Fault 0xC0000005"},
        {L"throw", u"failed (0x8000FFFF)"},
    };
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.mode).ToUtf8());
        ScratchKey key(L"InProcess failure");
        ProbeMode mode(c.mode, key);
        LogCapture log;
        const std::wstring before = CurrentDirectory();
        EXPECT_FALSE(RegisterInProcess(W(dll)));
        EXPECT_FALSE(key.Text(L"Directory").empty()) << "DllRegisterServer was called";
        EXPECT_TRUE(log.Contains(u"RegisterInProcess", c.logged));
        EXPECT_EQ(CurrentDirectory(), before);
        EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr);
    }
}

TEST(RegisterInProcess, MissingComponentsAndExportsAreFailures) {
    LogCapture log;
    EXPECT_FALSE(RegisterInProcess(W(BesideTestProgram(L"PlainProbe.dll"))));
    EXPECT_TRUE(log.Contains(u"RegisterInProcess", u"has no DllRegisterServer"));
    EXPECT_FALSE(RegisterInProcess(W(BesideTestProgram(L"NoSuchProbe.dll"))));
    EXPECT_TRUE(log.Contains(u"RegisterInProcess", u"Cannot load"));
    EXPECT_FALSE(RegisterInProcess(VXString()));
}

TEST(SystemRegistrar, RegistersThroughRegSvr32AndReportsItsResult) {
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    {
        ScratchKey key(L"Registrar ok");
        ProbeMode mode(L"ok", key);
        EXPECT_TRUE(RegisterWithSystemRegistrar(W(dll), false, false));
        EXPECT_FALSE(key.Text(L"Directory").empty()) << "the registrar called DllRegisterServer";
    }
    {
        ScratchKey key(L"Registrar fail");
        ProbeMode mode(L"fail", key);
        LogCapture log;
        EXPECT_FALSE(RegisterWithSystemRegistrar(W(dll), false, false));
        EXPECT_FALSE(key.Text(L"Directory").empty());
        EXPECT_TRUE(log.Contains(u"RegisterWithSystemRegistrar", u"Registering"));
    }
}

TEST(PackageInstallerRegistration, PassesTheSwitchAndThePathAsTwoArguments) {
    ScratchFolder folder(L"Package registration");
    ::CopyFileW(BesideTestProgram(L"RunProbe.exe").c_str(), (folder.Path() + L"PackageInstaller.exe").c_str(), FALSE);
    const std::wstring record = folder.Path() + L"arguments.txt";
    ::SetEnvironmentVariableW(L"VX_PROBE_OUT", record.c_str());
    EXPECT_TRUE(RegisterWithPackageInstaller(W(folder.Path()), u"C:\\Program Files\\x y.dll", false));
    EXPECT_TRUE(RegisterWithPackageInstaller(W(folder.Path()), u"Shell Extensions", true));
    ::SetEnvironmentVariableW(L"VX_PROBE_OUT", nullptr);
    EXPECT_EQ(ReadUtf8File(record), L"2\n/RegDLL\nC:\\Program Files\\x y.dll\n2\n/UnRegDLL\nShell Extensions\n");
}

// ------------------------------------------------------------------------------------------------

TEST(RightsCheck, SucceedsWhereKeysCanBeWrittenAndLeavesNothingBehind) {
    ScratchKey scratch(L"Rights");
    ScopedKey root;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, scratch.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                root.receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(HasMachineRegistryRights(root.get()));
    EXPECT_FALSE(scratch.Exists(L"Software\\Quorvel")) << "a vendor key the check created goes again";

    // A vendor key that was there before stays, with what it holds; only the probe key goes.
    ScopedKey records;
    ASSERT_EQ(::RegCreateKeyExW(root.get(), L"Software\\Quorvel\\Hubrell", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                records.receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(HasMachineRegistryRights(root.get()));
    EXPECT_TRUE(scratch.Exists(L"Software\\Quorvel\\Hubrell"));
    EXPECT_FALSE(scratch.Exists(L"Software\\Quorvel\\Rights Check"));
}

TEST(RightsCheck, FailsWhereKeysCannotBeCreated) {
    // Below a volatile key only volatile keys can be made; the check's lasting keys are refused there as
    // they are below a machine key the user may not write.
    ScratchKey scratch(L"Rights denied");
    ScopedKey root;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, scratch.Path().c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, root.receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_FALSE(HasMachineRegistryRights(root.get()));
    EXPECT_FALSE(scratch.Exists(L"Software"));
}

TEST(RegistrationSetup, TestProcessIsInAKillingJob) { EXPECT_TRUE(kInJob); }

}  // namespace
