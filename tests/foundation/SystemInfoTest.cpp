// Run-time resolved system functions, the Windows version of this system, the 64-bit tests and file
// versions read from version resources.
#include <windows.h>

#include <gtest/gtest.h>

#include "FoundationTestSupport.h"
#include "foundation/win/VXDynamicLibrary.h"
#include "foundation/win/VXFileVersion.h"
#include "foundation/win/VXSystemFunctions.h"
#include "foundation/win/VXSystemInfo.h"
#include "support/TestPlatform.h"

namespace {

using vxtest::U16;

TEST(DynamicLibrary, AMissingLibraryIsAnAbsentFeature) {
    VXDynamicLibrary library;
    // The library does not exist, so loading fails and records ERROR_MOD_NOT_FOUND; Find on an
    // unloaded library returns null.
    EXPECT_FALSE(library.LoadFromSystemFolder(L"vx-no-such-library-4711.dll"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.LoadError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(library.Find<FARPROC>("GetVersion"), nullptr);
    EXPECT_FALSE(library.LoadFromSystemFolder(L""));
    // An empty name is refused with ERROR_INVALID_PARAMETER, which replaces the earlier error.
    EXPECT_EQ(library.LoadError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DynamicLibrary, AMissingFunctionIsNull) {
    VXDynamicLibrary library;
    ASSERT_TRUE(library.LoadFromSystemFolder(L"kernel32.dll"));
    EXPECT_EQ(library.LoadError(), static_cast<DWORD>(ERROR_SUCCESS));
    using GetTickCountFn = DWORD(WINAPI*)();
    auto tick = library.Find<GetTickCountFn>("GetTickCount");
    ASSERT_NE(tick, nullptr);
    EXPECT_GT(tick(), 0u);
    EXPECT_EQ(library.Find<GetTickCountFn>("VxNoSuchFunction"), nullptr);
    // A null function name yields null rather than a lookup.
    EXPECT_EQ(library.Find<GetTickCountFn>(nullptr), nullptr);
    GetTickCountFn slot = tick;
    // The slot starts holding a valid pointer; a failed Resolve returns false and writes null into
    // it.
    EXPECT_FALSE(library.Resolve(slot, "VxNoSuchFunction"));
    EXPECT_EQ(slot, nullptr) << "a failed lookup clears the slot";
    library.Unload();
    // After Unload, even a function that exists is no longer found.
    EXPECT_EQ(library.Find<GetTickCountFn>("GetTickCount"), nullptr);
}

TEST(SystemFunctionTables, ResolveWhatThisSystemOffers) {
    const VXKernel32Functions& kernel = VXKernel32Functions::Get();
    ASSERT_TRUE(kernel.IsLoaded());
    EXPECT_NE(kernel.IsWow64Process, nullptr);
    EXPECT_NE(kernel.CreateNamedPipeW, nullptr);
    EXPECT_NE(kernel.GetVolumeNameForVolumeMountPointW, nullptr);
    // Get hands out one shared table per process, so both calls give the same address.
    EXPECT_EQ(&VXKernel32Functions::Get(), &kernel) << "one table per process";

    const VXUser32Functions& user = VXUser32Functions::Get();
    ASSERT_TRUE(user.IsLoaded());
    EXPECT_NE(user.GetRawInputData, nullptr);
    EXPECT_NE(user.RegisterRawInputDevices, nullptr);
    EXPECT_NE(user.SetProcessDPIAware, nullptr);

    const VXSetupApiFunctions& setup = VXSetupApiFunctions::Get();
    ASSERT_TRUE(setup.IsLoaded());
    EXPECT_NE(setup.SetupDiGetClassDevsW, nullptr);
    EXPECT_NE(setup.SetupDiDestroyDeviceInfoList, nullptr);
    EXPECT_NE(setup.CM_Get_Parent, nullptr);

    const VXPowrProfFunctions& power = VXPowrProfFunctions::Get();
    ASSERT_TRUE(power.IsLoaded());
    EXPECT_NE(power.CallNtPowerInformation, nullptr);

    // The version table is only checked as a whole, through IsComplete.
    EXPECT_TRUE(VXVersionFunctions::Get().IsComplete());
}

TEST(SystemFunctionTables, ATableOfItsOwnWorksAndLetsGo) {
    // A table built directly rather than taken from Get must load and resolve on its own.
    VXSetupApiFunctions table;
    ASSERT_TRUE(table.IsLoaded());
    ASSERT_NE(table.SetupDiGetClassDevsW, nullptr);
    ASSERT_NE(table.SetupDiDestroyDeviceInfoList, nullptr);
    // A real call through the looked-up entries: every present device of every class.
    HDEVINFO devices = table.SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(table.SetupDiDestroyDeviceInfoList(devices));
}

// The version numbers straight from the kernel, to compare the record with.
OSVERSIONINFOEXW KernelVersion() {
    // RtlGetVersion is looked up at run time from ntdll. If it is missing, the structure stays
    // zeroed, and the test's assertion that the major version is nonzero then fails.
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (rtlGetVersion) rtlGetVersion(&info);
    return info;
}

TEST(WindowsVersionRecord, DescribesThisSystem) {
    const OSVERSIONINFOEXW kernel = KernelVersion();
    ASSERT_NE(kernel.dwMajorVersion, 0u);
    const VXWindowsVersion& version = VXGetWindowsVersion();
    EXPECT_EQ(version.major, static_cast<int>(kernel.dwMajorVersion));
    EXPECT_EQ(version.minor, static_cast<int>(kernel.dwMinorVersion));
    // The expected code comes from classifying the kernel's numbers as an NT platform with an
    // empty extra text. Only the code is compared, not the name.
    EXPECT_EQ(version.code, VXClassifyWindowsVersion(VXWindowsPlatform::kWindowsNT, kernel.dwMajorVersion,
                                                     kernel.dwMinorVersion, u"")
                                .code);
    EXPECT_GE(version.code, kWindows2000) << version.name.ToUtf8();
    EXPECT_NE(version.name, u"Unknown OS");
    // The record is taken once and cached, so a second call returns the same object.
    EXPECT_EQ(&VXGetWindowsVersion(), &version) << "taken once";
}

// What the platform is comes from outside the code under test (vxtest::Windows64), so each kind of
// Windows checks its own answer: a 32-bit process is a WOW64 process exactly on 64-bit Windows.
TEST(WindowsBitness, AnswersForThisBuild) {
    BOOL wow64 = FALSE;
    // The direct IsWow64Process call gives the reference answer for this process.
    ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
    EXPECT_EQ(VXIsWow64Process(), wow64 != FALSE);
    EXPECT_EQ(VXIsWindows64Bit(), vxtest::Windows64());
#if defined(_WIN64)
    EXPECT_FALSE(VXIsWow64Process()) << "a 64-bit process is never a WOW64 process";
#else
    EXPECT_EQ(VXIsWow64Process(), vxtest::Windows64());
#endif
}

// Each case has a label for the trace, a path, whether a version is expected, and the expected
// four-part and three-part texts.
struct VersionFileCase {
    const char* what;
    std::wstring path;
    bool found;
    const char16_t* fourParts;
    const char16_t* threeParts;
};

TEST(FileVersion, ReadsTheFixedVersionOfFiles) {
    vxtest::ScratchFolder scratch;
    scratch.MakeFile(L"plain.txt", "not a program");
    const VersionFileCase cases[] = {
        {"module with a version resource", vxtest::BesideThisTest(L"VersionedFixture.dll"), true, u"3.14.159.2653",
         u"3.14.159"},
        {"program without a version resource", vxtest::BesideThisTest(L"SharedBlockProbe.exe"), false, u"", u""},
        {"text file", scratch / L"plain.txt", false, u"", u""},
        {"missing file", scratch / L"missing.dll", false, u"", u""},
        {"folder", scratch.Path(), false, u"", u""},
        {"empty path", L"", false, u"", u""},
    };
    for (const VersionFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VXString path = U16(c.path);
        // Presetting "stale" shows that a failed read overwrites the text with an empty string.
        VXString text = u"stale";
        EXPECT_EQ(VXGetFileVersionText(path, text), c.found);
        EXPECT_EQ(text, c.fourParts) << text.ToUtf8();
        text = u"stale";
        // Passing false asks for only the first three parts.
        EXPECT_EQ(VXGetFileVersionText(path, text, false), c.found);
        EXPECT_EQ(text, c.threeParts) << text.ToUtf8();
        // Presetting 1 shows that a failed read resets the value to 0.
        VXVersionValue value = 1;
        EXPECT_EQ(VXGetFileVersion(path, value), c.found);
        EXPECT_EQ(value, c.found ? VXVersionFromText(c.fourParts) : 0u);
        EXPECT_EQ(VXFileVersionOrZero(path), value);
    }
}

TEST(FileVersion, IsTheFileVersionNotTheProductVersion) {
    VXVersionValue value = 0;
    ASSERT_TRUE(VXGetFileVersion(U16(vxtest::BesideThisTest(L"VersionedFixture.dll")), value));
    // The file must report exactly 3.14.159.2653 and no other four-part number.
    EXPECT_EQ(value, VXMakeVersion(3, 14, 159, 2653));
    EXPECT_NE(value, VXMakeVersion(9, 8, 7, 6));
}

}  // namespace
