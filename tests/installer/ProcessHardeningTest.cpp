// The DLL search restriction Setup.exe applies at its entry point. A planted DLL cannot be shown to be
// ignored under Wine (it prefers its own system DLLs whatever lies beside a program), so the test
// checks the search path itself: a DLL beside the program is found by name before the restriction and
// not after it, while System32 and full paths still work. Runs in its own process: the restriction
// cannot be undone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "installer/ProcessHardening.h"

namespace {

std::wstring BesideThisTest(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1) + name;
}

TEST(DllSearchRestriction, LeavesOnlySystem32ForNamesAndKeepsFullPaths) {
    HMODULE before = ::LoadLibraryW(L"PlantedProbe.dll");
    ASSERT_NE(before, nullptr) << "the probe must be found beside the program before the restriction";
    ::FreeLibrary(before);
    ASSERT_EQ(::GetModuleHandleW(L"PlantedProbe.dll"), nullptr);

    EXPECT_EQ(RestrictDllSearchPath(), kDllSearchSystem32Only);

    ::SetLastError(0);
    HMODULE planted = ::LoadLibraryW(L"PlantedProbe.dll");
    EXPECT_EQ(planted, nullptr) << "a DLL beside the program was loaded by name";
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    if (planted) ::FreeLibrary(planted);

    HMODULE system = ::LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr) << "System32 must still be searched";
    if (system) ::FreeLibrary(system);

    HMODULE byPath = ::LoadLibraryExW(BesideThisTest(L"PlantedProbe.dll").c_str(), nullptr, 0);
    EXPECT_NE(byPath, nullptr) << "a full path must still load";
    if (byPath) ::FreeLibrary(byPath);
}

}  // namespace
