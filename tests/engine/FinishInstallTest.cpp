// The package installer's completion run over a scratch completion list and scratch files: replaced
// targets, kept copies deleted only after the replacement, entries removed as they are done, a target
// in use kept for the next run, a missing kept copy dropped, and a second run that changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/SequenceTestSupport.h"
#include "engine/win/CFinishInstall.h"
#include "support/LogCapture.h"

namespace {

class RecordingRegistrar final : public IComponentRegistrar {
public:
    bool RegisterInProcess(const VXString& path) override {
        calls.push_back(L"register " + std::wstring(path.wc_str()));
        return true;
    }
    bool RegisterWith64BitRegistrar(const VXString& path) override {
        calls.push_back(L"register64 " + std::wstring(path.wc_str()));
        return true;
    }
    bool Unregister(const VXString& path) override {
        calls.push_back(L"unregister " + std::wstring(path.wc_str()));
        return true;
    }
    std::vector<std::wstring> calls;
};

struct FinishHarness {
    seqtest::LoadedModules modules{L"finish"};
    vxtest::ScratchFolder dest{L"finish-dest"};
    vxtest::ScratchKey user{L"finish-user"};
    HKEY userRoot = nullptr;
    RecordingRegistrar registrar;

    FinishHarness() {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, user.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &userRoot,
                          nullptr);
        ::CreateDirectoryW((dest / L"Setup").c_str(), nullptr);
    }
    ~FinishHarness() {
        if (userRoot) ::RegCloseKey(userRoot);
    }
    VXSettingsKeyPtr List() { return VXOpenSettingsGroup(u"Installer\\Finalize", true); }
    void Put(const wchar_t* name, const std::wstring& value) { List()->WriteText(name, value.c_str(), 0); }
    bool Has(const wchar_t* name) { return List()->HasValue(name); }
    CFinishInstallReport Finish() {
        CFinishInstallPlaces places;
        places.user = userRoot;
        places.ownFolder = VXString(dest.Path().c_str());
        places.registrar = &registrar;
        VXSettingsKeyPtr list = List();
        return FinishInstall(*list, places);
    }
    std::wstring RunOnce() {
        return seqtest::ReadRegistryText(userRoot, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                            L"Install Wizard Completion");
    }
};

TEST(FinishInstall, CarriesOutEveryKindAndEmptiesTheList) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    vxtest::WriteBytes(h.dest / L"Setup\\a.dll", "new a");
    vxtest::WriteBytes(h.dest / L"a.dll", "old a");
    vxtest::WriteBytes(h.dest / L"old.dll", "obsolete");
    h.Put(L"Install File (0)", h.dest / L"Setup\\a.dll|" + h.dest / L"a.dll");
    h.Put(L"Install File (1)", h.dest / L"Setup\\b.dat|" + h.dest / L"sub\\b.dat");  // kept copy missing
    h.Put(L"Delete File (0)", h.dest / L"old.dll|_DELETEFILE");
    h.Put(L"Delete File (1)", h.dest / L"gone.dll|_DELETEFILE");
    h.Put(L"Register File (0)", h.dest / L"a.dll|_REGISTERFILE");
    h.Put(L"Register File (1)", h.dest / L"missing.dll|_REGISTERFILE");

    LogCapture log;
    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(report.done, 3);
    EXPECT_EQ(report.dropped, 3);
    // The entry whose kept copy is gone is named in the log before it goes.
    EXPECT_TRUE(log.Contains(u"FinishInstall", u"\"Install File (1)\": kept copy"));
    EXPECT_TRUE(log.Contains(u"FinishInstall", u"is missing"));
    EXPECT_EQ(report.remaining, 0);
    EXPECT_EQ(vxtest::ReadBytes(h.dest / L"a.dll"), "new a");
    EXPECT_FALSE(vxtest::Exists(h.dest / L"Setup\\a.dll"));
    EXPECT_FALSE(vxtest::Exists(h.dest / L"sub\\b.dat"));
    EXPECT_FALSE(vxtest::Exists(h.dest / L"old.dll"));
    const std::vector<std::wstring> registered = {L"register " + h.dest / L"a.dll"};
    EXPECT_EQ(h.registrar.calls, registered);
    for (const wchar_t* name : {L"Install File (0)", L"Install File (1)", L"Delete File (0)", L"Delete File (1)",
                                L"Register File (0)", L"Register File (1)"}) {
        EXPECT_FALSE(h.Has(name)) << vxtest::Utf8(name);
    }
    EXPECT_EQ(h.RunOnce(), L"<missing>");

    // A second run finds nothing to do and changes nothing.
    const CFinishInstallReport again = h.Finish();
    EXPECT_EQ(again.done + again.dropped + again.remaining, 0);
    EXPECT_EQ(vxtest::ReadBytes(h.dest / L"a.dll"), "new a");
}

TEST(FinishInstall, TargetInUseKeepsItsEntryAndItsKeptCopy) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    vxtest::WriteBytes(h.dest / L"Setup\\busy.dll", "new busy");
    vxtest::WriteBytes(h.dest / L"busy.dll", "old busy");
    h.Put(L"Install File (0)", h.dest / L"Setup\\busy.dll|" + h.dest / L"busy.dll");
    h.Put(L"Register File (0)", h.dest / L"busy.dll|_REGISTERFILE");
    {
        // Held open without any sharing: it can be neither written, renamed nor deleted.
        HANDLE busy = ::CreateFileW((h.dest / L"busy.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(busy, INVALID_HANDLE_VALUE);
        const CFinishInstallReport report = h.Finish();
        ::CloseHandle(busy);
        EXPECT_EQ(report.remaining, 2);
        EXPECT_EQ(report.done, 0);
        EXPECT_TRUE(h.Has(L"Install File (0)"));
        EXPECT_TRUE(h.Has(L"Register File (0)"));  // registered only once its new file is in place
        EXPECT_EQ(vxtest::ReadBytes(h.dest / L"Setup\\busy.dll"), "new busy");
        EXPECT_EQ(vxtest::ReadBytes(h.dest / L"busy.dll"), "old busy");
        EXPECT_TRUE(h.registrar.calls.empty());
        EXPECT_EQ(h.RunOnce(), L"\"" + h.dest.Path() + L"PackageInstaller.exe\" \"/FinishInstall\"");
    }
    // The next logon: the file is free now.
    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(report.done, 2);
    EXPECT_EQ(report.remaining, 0);
    EXPECT_EQ(vxtest::ReadBytes(h.dest / L"busy.dll"), "new busy");
    EXPECT_FALSE(vxtest::Exists(h.dest / L"Setup\\busy.dll"));
    EXPECT_FALSE(h.Has(L"Install File (0)"));
    EXPECT_FALSE(h.Has(L"Register File (0)"));
}

TEST(FinishInstall, AReadOnlyTargetThatCannotBeReplacedStaysReadOnly) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    const std::wstring target = h.dest / L"locked.dll";
    vxtest::WriteBytes(h.dest / L"Setup\\locked.dll", "new locked");
    vxtest::WriteBytes(target, "old locked");
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    h.Put(L"Install File (0)", h.dest / L"Setup\\locked.dll|" + target);
    {
        HANDLE busy = ::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(busy, INVALID_HANDLE_VALUE);
        const CFinishInstallReport report = h.Finish();
        ::CloseHandle(busy);
        EXPECT_EQ(report.remaining, 1);
        EXPECT_EQ(vxtest::ReadBytes(target), "old locked");
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    }
    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(vxtest::ReadBytes(target), "new locked");
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FinishInstall, KeptPackagesAndUnknownValuesAreLeftAlone) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    vxtest::WriteBytes(h.dest / L"Setup\\pack.pvp", "package");
    h.Put(L"Install File (0)", h.dest / L"Setup\\pack.pvp|");
    h.Put(L"Someone Else's Value", L"x|y");
    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(report.done + report.dropped + report.remaining, 0);
    EXPECT_TRUE(h.Has(L"Install File (0)"));
    EXPECT_TRUE(h.Has(L"Someone Else's Value"));
    EXPECT_TRUE(vxtest::Exists(h.dest / L"Setup\\pack.pvp"));
}

// A completion list edited by someone else, or cut short, must not reach the user's own files: an
// entry that the installer would never write is refused, and what it names stays as it is.
TEST(FinishInstall, EntriesOutsideWhatTheInstallerLeftAreRefused) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    vxtest::ScratchFolder user(L"finish-user-files");
    vxtest::WriteBytes(user / L"thesis.doc", "my thesis");
    vxtest::WriteBytes(user / L"evil.dll", "not from the installer");
    vxtest::WriteBytes(h.dest / L"a.dll", "old a");
    vxtest::WriteBytes(h.dest / L"Setup\\b.dll", "new b");
    // The user's folder reached through "..": beside the destination, both in %TEMP%.
    const std::wstring userName = user.Path().substr(user.Path().find_last_of(L'\\', user.Path().size() - 2) + 1);
    const std::wstring up = h.dest / L"..\\" + userName;
    h.Put(L"Delete File (0)", user / L"thesis.doc|_DELETEFILE");
    h.Put(L"Delete File (1)", up + L"thesis.doc|_DELETEFILE");
    h.Put(L"Install File (0)", user / L"evil.dll|" + h.dest / L"a.dll");
    h.Put(L"Install File (1)", h.dest / L"Setup\\b.dll|" + user / L"thesis.doc");
    h.Put(L"Install File (2)", h.dest / L"Setup\\b.dll|b.dll");
    h.Put(L"Register File (0)", L"evil.dll|_REGISTERFILE");

    LogCapture log;
    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(report.done + report.dropped + report.remaining, 0);
    EXPECT_EQ(report.refused, 6);
    EXPECT_TRUE(log.Contains(u"FinishInstall", u"names a file outside what the installer left"));
    EXPECT_EQ(vxtest::ReadBytes(user / L"thesis.doc"), "my thesis");
    EXPECT_EQ(vxtest::ReadBytes(user / L"evil.dll"), "not from the installer");
    EXPECT_EQ(vxtest::ReadBytes(h.dest / L"a.dll"), "old a");
    EXPECT_EQ(vxtest::ReadBytes(h.dest / L"Setup\\b.dll"), "new b");
    EXPECT_TRUE(h.registrar.calls.empty());
    // Left for the next install to clear; nothing asks for another run.
    for (const wchar_t* name : {L"Delete File (0)", L"Delete File (1)", L"Install File (0)", L"Install File (1)",
                                L"Install File (2)", L"Register File (0)"}) {
        EXPECT_TRUE(h.Has(name)) << vxtest::Utf8(name);
    }
    EXPECT_EQ(h.RunOnce(), L"<missing>");
}

// A kept copy lies deeper than its target ("Setup\Program\" in front): beyond MAX_PATH the plain
// file calls of Windows refuse it, and the entry would wait at every logon for good.
TEST(FinishInstall, PathsBeyondMaxPathAreCarriedOut) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    const std::wstring raw = L"\\\\?\\";
    std::wstring relative;
    std::vector<std::wstring> folders = {h.dest / L"Setup\\Program\\"};
    while (h.dest.Path().size() + relative.size() < 300) {
        relative += L"A Rather Long Folder Name\\";
        folders.push_back(h.dest.Path() + relative);
        folders.push_back(h.dest / L"Setup\\Program\\" + relative);
    }
    // Parents first.
    std::sort(folders.begin(), folders.end(),
              [](const std::wstring& a, const std::wstring& b) { return a.size() < b.size(); });
    for (const std::wstring& folder : folders) ::CreateDirectoryW((raw + folder).c_str(), nullptr);
    const std::wstring target = h.dest.Path() + relative + L"deep.dll";
    const std::wstring kept = h.dest / L"Setup\\Program\\" + relative + L"deep.dll";
    const std::wstring old = h.dest.Path() + relative + L"old.dll";
    ASSERT_GT(target.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_TRUE(vxtest::WriteBytes(raw + target, "old deep"));
    ASSERT_TRUE(vxtest::WriteBytes(raw + kept, "new deep"));
    ASSERT_TRUE(vxtest::WriteBytes(raw + old, "obsolete"));
    h.Put(L"Install File (0)", kept + L"|" + target);
    h.Put(L"Delete File (0)", old + L"|_DELETEFILE");

    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(report.done, 2);
    EXPECT_EQ(report.remaining, 0);
    EXPECT_EQ(vxtest::ReadBytes(raw + target), "new deep");
    EXPECT_FALSE(vxtest::Exists(raw + kept));
    EXPECT_FALSE(vxtest::Exists(raw + old));
}

TEST(FinishInstall, RegistersAFileOrTheComponentsOfAFolder) {
    vxtest::ScratchFolder folder(L"finish-register");
    ::CreateDirectoryW((folder / L"Plugins").c_str(), nullptr);
    for (const wchar_t* name : {L"Plugins\\a.dll", L"Plugins\\b.ocx", L"Plugins\\readme.txt", L"Plugins\\C.DLL"}) {
        vxtest::WriteBytes(folder / name, "x");
    }
    vxtest::WriteBytes(folder / L"VXShellExt.dll", "x");
    struct Case {
        std::wstring path;
        bool unregister;
        bool result;
        std::vector<std::wstring> calls;
    };
    const std::wstring own = folder.Path();
    const Case cases[] = {
        {L"Plugins", false, true, {L"register " + own + L"Plugins\\a.dll", L"register " + own + L"Plugins\\b.ocx"}},
        {own + L"Plugins\\a.dll", false, true, {L"register " + own + L"Plugins\\a.dll"}},
        {L"Shell Extensions", false, true, {L"register " + own + L"VXShellExt.dll"}},
        {L"Nothing Here", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.path));
        RecordingRegistrar registrar;
        EXPECT_EQ(RegisterComponentsAt(VXString(c.path.c_str()), c.unregister, VXString(own.c_str()), &registrar),
                  c.result);
        std::vector<std::wstring> calls = registrar.calls;  // folder listing order is the file system's
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, c.calls);
    }
}

}  // namespace
