// Checks the built Setup.exe as Windows sees it: version resource, manifest and icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring BesideThisTest(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1) + name;
}

std::vector<char> VersionBlock(const std::wstring& file) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) block.clear();
    return block;
}

std::wstring StringValue(std::vector<char>& block, const wchar_t* name) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value) return {};
    return static_cast<const wchar_t*>(value);
}

TEST(SetupProgram, CarriesTheProductVersion) {
    auto block = VersionBlock(BesideThisTest(L"Setup.exe"));
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 22u);
    EXPECT_EQ(StringValue(block, L"ProductName"), L"Sonarel 22");
    EXPECT_EQ(StringValue(block, L"CompanyName"), L"Vexton");
    EXPECT_EQ(StringValue(block, L"LegalCopyright"), L"\u00A9 Vexton");
}

TEST(SetupProgram, DemandsAdministratorRightsAndCommonControls6) {
    HMODULE image = ::LoadLibraryExW(BesideThisTest(L"Setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
    std::string manifest(text, ::SizeofResource(image, found));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr) << "icon group";
    ::FreeLibrary(image);
}

TEST(SetupProgram, WithoutItsSupportModulesFailsWithoutWaiting) {
    // The build folder has no "Playvane" folder, so the support modules cannot load. A silent start
    // must not show the "Critical Error" box, and must say with its exit code that it failed.
    std::wstring command = L"\"" + BesideThisTest(L"Setup.exe") + L"\" /Silent";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process));
    const DWORD waited = ::WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 999);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, 1603u);
}

struct HostRun {
    std::string answer;
    DWORD exitCode = 0;
    bool ended = false;
};

// Starts |program| as the registration host for |component| and collects its answer; a host that does
// not end within a minute (a box waiting for a person) is terminated.
HostRun RunHost(const wchar_t* program, const std::wstring& component) {
    HostRun run;
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inheritable, 0)) return run;
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"\"" + BesideThisTest(program) + L"\" /VXRegistrationHost " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(write)) + L" \"" + component + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // what the component's run time prints goes nowhere
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &process);
    ::CloseHandle(write);
    if (started) {
        run.ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
        if (!run.ended) ::TerminateProcess(process.hProcess, 999);
        char answer[64] = {};
        DWORD got = 0;
        if (::ReadFile(read, answer, sizeof answer - 1, &got, nullptr)) run.answer.assign(answer, got);
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(read);
    return run;
}

TEST(SetupProgram, BothRegisteringProgramsAnswerAsRegistrationHosts) {
    // Every program that registers components starts itself again as the registration host; the host
    // is handled before the program's own entry point, so it never starts an installer of its own.
    // Both are window programs, whose run time would show an abort in a message box: the host must
    // not, when a component's C++ exception aborts it.
    const std::wstring key = L"Software\\Vexton Tests\\Registration host " + std::to_wstring(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"VX_REGPROBE", (L"throw|" + key).c_str());
    for (const wchar_t* program : {L"Setup.exe", L"PackageInstaller.exe"}) {
        SCOPED_TRACE(std::string(program, program + std::wcslen(program)));
        const HostRun missing = RunHost(program, BesideThisTest(L"NoSuchComponent.dll"));
        EXPECT_TRUE(missing.ended);
        EXPECT_EQ(missing.answer, "1 126 0\n") << "cannot load: module not found";
        EXPECT_EQ(missing.exitCode, 1u);
        const HostRun throwing = RunHost(program, BesideThisTest(L"RegProbe.dll"));
        EXPECT_TRUE(throwing.ended) << "nothing waits for a person";
        EXPECT_EQ(throwing.answer, "5 0 0\n") << "an exception the component did not catch";
    }
    ::SetEnvironmentVariableW(L"VX_REGPROBE", nullptr);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
