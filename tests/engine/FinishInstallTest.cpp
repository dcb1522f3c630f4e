// The package installer's completion run over a scratch completion list and scratch files: replaced
// targets, kept copies deleted only after the replacement, entries removed as they are done, a target
// in use kept for the next run, a missing kept copy dropped, and a second run that changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/SequenceTestSupport.h"
#include "engine/win/CFinishInstall.h"
#include "engine/win/ProgramFiles.h"
#include "foundation/VXPathText.h"
#include "foundation/win/VXSystemInfo.h"
#include "support/LogCapture.h"
#include "support/TestLinks.h"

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

// The machine's copy of the completion list as the installer writes it: the 32-bit registry view,
// below the scratch key that stands in for HKEY_LOCAL_MACHINE.
const std::wstring kMachineListPath = L"Software\\Quorvel\\Hubrell\\Completion\\Sonarel 22";

struct FinishHarness {
    seqtest::LoadedModules modules{L"finish"};
    vxtest::ScratchFolder dest{L"finish-dest"};
    vxtest::ScratchKey user{L"finish-user"};
    vxtest::ScratchKey machine{L"finish-machine"};
    HKEY userRoot = nullptr;
    HKEY machineRoot = nullptr;
    RecordingRegistrar registrar;
    std::function<bool(bool)> switchRedirection;

    FinishHarness() {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, user.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &userRoot,
                          nullptr);
        ::RegCreateKeyExW(HKEY_CURRENT_USER, machine.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &machineRoot, nullptr);
        ::CreateDirectoryW((dest / L"Setup").c_str(), nullptr);
    }
    ~FinishHarness() {
        if (userRoot) ::RegCloseKey(userRoot);
        if (machineRoot) ::RegCloseKey(machineRoot);
    }
    VXSettingsKeyPtr List() { return VXOpenSettingsGroup(u"Installer\\Finalize", true); }
    // An entry as the installer writes it: in the user's list and in the machine's copy.
    void Put(const wchar_t* name, const std::wstring& value) {
        Plant(name, value);
        PutMachine(name, value);
    }
    // An entry only the user's list holds: what any program of the user can write.
    void Plant(const wchar_t* name, const std::wstring& value) { List()->WriteText(name, value.c_str(), 0); }
    void PutMachine(const wchar_t* name, const std::wstring& value) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(machineRoot, kMachineListPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    bool Has(const wchar_t* name) { return List()->HasValue(name); }
    bool MachineHas(const wchar_t* name) {
        return seqtest::ReadRegistryText(machineRoot, kMachineListPath, name) != L"<missing>";
    }
    CFinishInstallReport Finish() {
        CFinishInstallPlaces places;
        places.registry.Redirect(VXRegistryRoot::kCurrentUser, userRoot);
        places.registry.Redirect(VXRegistryRoot::kLocalMachine, machineRoot);
        places.ownFolder = VXString(dest.Path().c_str());
        places.registrar = &registrar;
        places.switchRedirection = switchRedirection;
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
        EXPECT_FALSE(h.MachineHas(name)) << vxtest::Utf8(name);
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
    // Out of the user's list, so they are not tried at every logon; the machine's copy is left for the
    // next install to clear; nothing asks for another run.
    for (const wchar_t* name : {L"Delete File (0)", L"Delete File (1)", L"Install File (0)", L"Install File (1)",
                                L"Install File (2)", L"Register File (0)"}) {
        EXPECT_FALSE(h.Has(name)) << vxtest::Utf8(name);
        EXPECT_TRUE(h.MachineHas(name)) << vxtest::Utf8(name);
    }
    EXPECT_EQ(h.RunOnce(), L"<missing>");
}

TEST(FinishInstall, DeletionsNeverPassThroughALinkInTheProductFolder) {
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    vxtest::ScratchFolder user(L"finish-linked-user");
    vxtest::WriteBytes(user / L"in_vxcd.dll", "user's plug-in");
    vxtest::WriteBytes(user / L"x.dll", "user's x");
    const auto original = vxlinks::Snapshot(user.Path());
    if (!vxlinks::MakeFolderLink(h.dest / L"Plugins", user.Path())) GTEST_SKIP() << "no folder links here";
    ASSERT_TRUE(vxlinks::MakeFileLink(h.dest / L"old.dll", user / L"x.dll"));
    vxtest::WriteBytes(h.dest / L"plain.dll", "the product's");
    h.Put(L"Delete File (0)", h.dest / L"Plugins\\in_vxcd.dll|_DELETEFILE");
    h.Put(L"Delete File (1)", h.dest / L"old.dll|_DELETEFILE");
    h.Put(L"Delete File (2)", h.dest / L"plain.dll|_DELETEFILE");

    const CFinishInstallReport report = h.Finish();
    EXPECT_EQ(vxlinks::Snapshot(user.Path()), original);
    EXPECT_EQ(report.refused, 2);
    EXPECT_EQ(report.done, 1);
    EXPECT_FALSE(vxlinks::Present(h.dest / L"plain.dll"));
    vxlinks::RemoveTree(h.dest / L"Plugins");
    vxlinks::RemoveTree(h.dest / L"old.dll");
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

// ---------------------------------------------------------------------------------------------------
// Only what the installer wrote

// The first bytes of a program image for |machine|: enough for the image-kind reader.
std::string ImageBytes(uint16_t machine) {
    std::string bytes(0x200, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = static_cast<char>(0x80);
    bytes[0x80] = 'P';
    bytes[0x81] = 'E';
    bytes[0x84] = static_cast<char>(machine & 0xFF);
    bytes[0x85] = static_cast<char>(machine >> 8);
    return bytes;
}

std::wstring Expand(std::wstring text, const std::wstring& dest, const std::wstring& user, const std::wstring& system) {
    for (const auto& [key, value] : {std::pair<std::wstring, std::wstring>{L"{D}", dest}, {L"{U}", user},
                                     {L"{S}", system}}) {
        for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// Every kind of entry, in both views, as the installer wrote it, planted beside it in the user's list
// only, or altered there after the installer wrote it. {D} is the product's folder, {U} a folder of
// the user's, {S} the stand-in for the native system folder.
TEST(FinishInstall, CarriesOutOnlyEntriesTheMachineListHoldsAsWritten) {
    struct Case {
        const char* what;
        const wchar_t* name;
        const wchar_t* user;     // the entry in the user's list
        const wchar_t* machine;  // the entry in the machine's copy; null: none
        bool done;               // else refused
        // After the run: a file and its content ("<missing>": gone).
        const wchar_t* file;
        const char* content;
        std::vector<std::wstring> calls;  // registrations, {D}/{S} expanded
    };
    const Case cases[] = {
        {"copy as written", L"Install File (0)", L"{D}Setup\\a.dll|{D}a.dll", L"{D}Setup\\a.dll|{D}a.dll", true,
         L"{D}a.dll", "new a", {}},
        {"copy planted", L"Install File (0)", L"{D}Setup\\a.dll|{D}a.dll", nullptr, false, L"{D}a.dll", "old a", {}},
        {"copy over a user's document planted", L"Install File (3)", L"{D}Setup\\thesis.doc|{U}thesis.doc", nullptr,
         false, L"{U}thesis.doc", "my thesis", {}},
        {"copy retargeted after writing", L"Install File (0)", L"{D}Setup\\thesis.doc|{U}thesis.doc",
         L"{D}Setup\\a.dll|{D}a.dll", false, L"{U}thesis.doc", "my thesis", {}},
        {"copy of the native view as written", L"Install File (0)", L"{D}Setup\\n.dll|{S}n.dll|_NATIVEVIEW",
         L"{D}Setup\\n.dll|{S}n.dll|_NATIVEVIEW", true, L"{S}n.dll", "new n", {}},
        {"copy moved to the other view after writing", L"Install File (0)", L"{D}Setup\\n.dll|{S}n.dll",
         L"{D}Setup\\n.dll|{S}n.dll|_NATIVEVIEW", false, L"{S}n.dll", "old n", {}},
        {"deletion as written", L"Delete File (0)", L"{D}old.dll|_DELETEFILE", L"{D}old.dll|_DELETEFILE", true,
         L"{D}old.dll", "<missing>", {}},
        {"deletion planted", L"Delete File (0)", L"{D}old.dll|_DELETEFILE", nullptr, false, L"{D}old.dll", "obsolete",
         {}},
        {"deletion of a user's document planted", L"Delete File (5)", L"{U}thesis.doc|_DELETEFILE", nullptr, false,
         L"{U}thesis.doc", "my thesis", {}},
        {"deletion retargeted after writing", L"Delete File (0)", L"{D}a.dll|_DELETEFILE", L"{D}old.dll|_DELETEFILE",
         false, L"{D}a.dll", "old a", {}},
        {"deletion in the native view as written", L"Delete File (0)", L"{D}old.dll|_DELETEFILE|_NATIVEVIEW",
         L"{D}old.dll|_DELETEFILE|_NATIVEVIEW", true, L"{D}old.dll", "<missing>", {}},
        {"registration as written", L"Register File (0)", L"{D}a.dll|_REGISTERFILE", L"{D}a.dll|_REGISTERFILE", true,
         L"{D}a.dll", "old a", {L"register {D}a.dll"}},
        {"registration of a user's library planted", L"Register File (0)", L"{U}evil.dll|_REGISTERFILE", nullptr, false,
         L"{U}evil.dll", "not from the installer", {}},
        {"registration of the native view as written", L"Register File (0)", L"{S}n64.dll|_REGISTERFILE|_NATIVEVIEW",
         L"{S}n64.dll|_REGISTERFILE|_NATIVEVIEW", true, L"{S}n64.dll", nullptr, {L"register64 {S}n64.dll"}},
        {"registration of the native view planted", L"Register File (0)", L"{S}n64.dll|_REGISTERFILE|_NATIVEVIEW",
         nullptr, false, L"{S}n64.dll", nullptr, {}},
        {"registration moved to the other view after writing", L"Register File (0)", L"{S}n64.dll|_REGISTERFILE",
         L"{S}n64.dll|_REGISTERFILE|_NATIVEVIEW", false, L"{S}n64.dll", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinishHarness h;
        ASSERT_TRUE(h.modules.Loaded());
        vxtest::ScratchFolder userFolder(L"finish-own-files");
        vxtest::ScratchFolder system(L"finish-native");
        const std::wstring dest = h.dest.Path();
        const std::wstring user = userFolder.Path();
        const std::wstring sys = system.Path();
        vxtest::WriteBytes(h.dest / L"Setup\\a.dll", "new a");
        vxtest::WriteBytes(h.dest / L"Setup\\n.dll", "new n");
        vxtest::WriteBytes(h.dest / L"Setup\\thesis.doc", "planted");
        vxtest::WriteBytes(h.dest / L"a.dll", "old a");
        vxtest::WriteBytes(h.dest / L"old.dll", "obsolete");
        vxtest::WriteBytes(userFolder / L"thesis.doc", "my thesis");
        vxtest::WriteBytes(userFolder / L"evil.dll", "not from the installer");
        vxtest::WriteBytes(system / L"n.dll", "old n");
        vxtest::WriteBytes(system / L"n64.dll", ImageBytes(0x8664));
        // The switching stands in for a 32-bit package installer on 64-bit Windows.
        int switches = 0;
        h.switchRedirection = [&](bool) { return ++switches, true; };
        h.Plant(c.name, Expand(c.user, dest, user, sys));
        if (c.machine) h.PutMachine(c.name, Expand(c.machine, dest, user, sys));

        LogCapture log;
        const CFinishInstallReport report = h.Finish();
        EXPECT_EQ(report.done, c.done ? 1 : 0);
        EXPECT_EQ(report.refused, c.done ? 0 : 1);
        EXPECT_EQ(report.remaining, 0);
        EXPECT_FALSE(h.Has(c.name));  // done or refused: out of the user's list either way
        if (c.done) {
            EXPECT_FALSE(h.MachineHas(c.name));
        } else {
            EXPECT_TRUE(log.Contains(u"FinishInstall", u"refused"));
            EXPECT_EQ(h.MachineHas(c.name), c.machine != nullptr);  // the machine's copy is never the user's to change
        }
        if (c.content && std::string(c.content) == "<missing>") {
            EXPECT_FALSE(vxtest::Exists(Expand(c.file, dest, user, sys)));
        } else if (c.content) {
            EXPECT_EQ(vxtest::ReadBytes(Expand(c.file, dest, user, sys)), c.content);
        }
        std::vector<std::wstring> calls;
        for (std::wstring call : c.calls) {
            // A 64-bit package installer registers a 64-bit component in its own process.
            if (sizeof(void*) == 8 && call.rfind(L"register64 ", 0) == 0) call.erase(8, 2);
            calls.push_back(Expand(call, dest, user, sys));
        }
        EXPECT_EQ(h.registrar.calls, calls);
        // Redirection was touched only for entries of the native view that were carried out, and only
        // by a 32-bit package installer, whose view differs.
        EXPECT_EQ(switches > 0,
                  sizeof(void*) == 4 && c.done && std::wstring(c.user).find(L"_NATIVEVIEW") != std::wstring::npos);
        EXPECT_EQ(h.RunOnce(), L"<missing>");
    }
}

// Records registrations with the redirection state they ran in.
class ViewAwareRegistrar final : public IComponentRegistrar {
public:
    ViewAwareRegistrar(const bool& off, std::vector<std::string>& journal) : off_(off), journal_(journal) {}
    bool RegisterInProcess(const VXString& path) override { return Note("register", path); }
    bool RegisterWith64BitRegistrar(const VXString& path) override { return Note("register64", path); }
    bool Unregister(const VXString& path) override { return Note("unregister", path); }

private:
    bool Note(const char* what, const VXString& path) {
        journal_.push_back(std::string(what) + " " + VXString(VXFileNameOf(path.View())).ToUtf8() +
                           (off_ ? " with redirection off" : ""));
        return true;
    }
    const bool& off_;
    std::vector<std::string>& journal_;
};

// A 32-bit package installer reaches the native system folder with redirection off, only around the
// single operations on a native target; the 64-bit registrar starts with redirection on, and it alone
// registers a 64-bit component of the native view.
TEST(FinishInstall, NativeViewEntriesSwitchRedirectionAroundEachOperationOnly) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit package installer has no other view to switch to";
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    vxtest::ScratchFolder system(L"finish-native-switch");
    vxtest::WriteBytes(h.dest / L"Setup\\n64.dll", ImageBytes(0x8664));
    vxtest::WriteBytes(system / L"n64.dll", "old");
    vxtest::WriteBytes(system / L"n32.dll", ImageBytes(0x014C));
    vxtest::WriteBytes(h.dest / L"own.dll", ImageBytes(0x014C));
    h.Put(L"Install File (0)", h.dest / L"Setup\\n64.dll|" + system / L"n64.dll|_NATIVEVIEW");
    h.Put(L"Register File (0)", system / L"n64.dll|_REGISTERFILE|_NATIVEVIEW");
    // A 32-bit image in the native folder can be loaded by no registrar: it is not registered.
    h.Put(L"Register File (1)", system / L"n32.dll|_REGISTERFILE|_NATIVEVIEW");
    h.Put(L"Register File (2)", h.dest / L"own.dll|_REGISTERFILE");

    bool off = false;
    int switches = 0;
    std::vector<std::string> journal;
    h.switchRedirection = [&](bool switchOff) {
        EXPECT_NE(switchOff, off) << "switched " << (switchOff ? "off" : "on") << " twice";
        off = switchOff;
        ++switches;
        return true;
    };
    ViewAwareRegistrar registrar(off, journal);
    CFinishInstallPlaces places;
    places.registry.Redirect(VXRegistryRoot::kCurrentUser, h.userRoot);
    places.registry.Redirect(VXRegistryRoot::kLocalMachine, h.machineRoot);
    places.ownFolder = VXString(h.dest.Path().c_str());
    places.registrar = &registrar;
    places.switchRedirection = h.switchRedirection;
    const CFinishInstallReport report = FinishInstall(*h.List(), places);
    EXPECT_EQ(report.done, 4);
    EXPECT_FALSE(off);
    // The link check and the replacement of the copy, and the lookups of the two native registrations,
    // each off and on again.
    EXPECT_EQ(switches, 8);
    EXPECT_EQ(vxtest::ReadBytes(system / L"n64.dll"), ImageBytes(0x8664));
    const std::vector<std::string> expected = {"register64 n64.dll", "register own.dll"};
    EXPECT_EQ(journal, expected);
}

// Under a 32-bit package installer on 64-bit Windows, for real: a file only the native system folder
// holds is replaced and registered there, and the 32-bit folder's file of the same name is left alone.
TEST(FinishInstall, NativeViewEntriesReachTheNativeSystemFolder) {
    if (sizeof(void*) != 4 || !VXIsWow64Process()) {
        GTEST_SKIP() << "needs a 32-bit process on 64-bit Windows: elsewhere the native view is the only one";
    }
    FinishHarness h;
    ASSERT_TRUE(h.modules.Loaded());
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(folder, MAX_PATH), 0u);
    const std::wstring system = std::wstring(folder) + L"\\";
    const std::wstring name = L"vx-finish-native-" + vxtest::Pid();
    const std::wstring component = system + name + L".dll";
    const std::wstring data = system + name + L".dat";
    const std::wstring wowData = [&] {
        wchar_t wow[MAX_PATH] = {};
        ::GetSystemWow64DirectoryW(wow, MAX_PATH);
        return std::wstring(wow) + L"\\" + name + L".dat";
    }();
    {
        CRedirectionOff native(true);
        ASSERT_TRUE(native.IsOff());
        ASSERT_TRUE(vxtest::WriteBytes(component, ImageBytes(0x8664)));
        ASSERT_TRUE(vxtest::WriteBytes(data, "old native"));
    }
    ASSERT_TRUE(vxtest::WriteBytes(wowData, "32-bit folder's own"));  // the redirected name
    vxtest::WriteBytes(h.dest / L"Setup\\" + name + L".dat", "new native");
    h.Put(L"Install File (0)", h.dest / L"Setup\\" + name + L".dat|" + data + L"|_NATIVEVIEW");
    h.Put(L"Register File (0)", component + L"|_REGISTERFILE|_NATIVEVIEW");

    const CFinishInstallReport report = h.Finish();
    std::string nativeData;
    {
        CRedirectionOff native(true);
        nativeData = vxtest::ReadBytes(data);
        ::DeleteFileW(component.c_str());
        ::DeleteFileW(data.c_str());
    }
    EXPECT_EQ(vxtest::ReadBytes(wowData), "32-bit folder's own");
    ::DeleteFileW(wowData.c_str());
    EXPECT_EQ(report.done, 2);
    EXPECT_EQ(nativeData, "new native");
    const std::vector<std::wstring> registered = {L"register64 " + component};
    EXPECT_EQ(h.registrar.calls, registered);
}

// ---------------------------------------------------------------------------------------------------
// Links

using UnixNameFn = char*(CDECL*)(LPCWSTR);

bool IsLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Under Wine: the Unix path of |path| (which must exist), or empty.
std::string UnixPath(std::wstring path) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto unixName =
        reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!unixName) return {};
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    char* name = unixName(path.c_str());
    std::string result = name ? name : "";
    if (name) ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Under Wine: runs the Unix program |program| ("Z:\bin\ln") with |arguments| and waits until |done|.
// Wine starts a Unix program detached, without a process to wait on, so the effect is polled for.
template <class Done>
bool RunUnix(const wchar_t* program, const std::string& arguments, Done done) {
    std::wstring command = std::wstring(program) + L" " + VXString::FromUtf8(arguments).wc_str();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (process.hProcess) {
        ::WaitForSingleObject(process.hProcess, 10000);
        ::CloseHandle(process.hProcess);
    }
    if (process.hThread) ::CloseHandle(process.hThread);
    for (int i = 0; i < 1000 && !done(); ++i) ::Sleep(10);
    return done();
}

// Makes |link| a folder link to |target| by the first means the system offers: a symbolic link, or,
// under Wine, a Unix symbolic link (which Windows code sees as a reparse point).
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged) &&
        IsLink(link)) {
        return true;
    }
    const size_t slash = link.find_last_of(L'\\');
    const std::string parent = UnixPath(link.substr(0, slash));
    const std::string to = UnixPath(target);
    if (parent.empty() || to.empty()) return false;
    const std::string leaf = VXString(link.substr(slash + 1).c_str()).ToUtf8();
    return RunUnix(L"Z:\\bin\\ln", "-s \"" + to + "\" \"" + parent + "/" + leaf + "\"", [&] { return IsLink(link); });
}

// Removes the folder link |link| itself, never what it points at.
void RemoveFolderLink(const std::wstring& link) {
    if (::RemoveDirectoryW(link.c_str()) && !IsLink(link)) return;
    const std::string path = UnixPath(link);
    if (!path.empty()) {
        RunUnix(L"Z:\\bin\\rm", "-f \"" + path + "\"", [&] { return ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
    }
}

// A deletion or replacement carried out through a link would reach whatever the link points at: an
// entry whose path has a link in any of its folders is refused, even one the installer wrote.
TEST(FinishInstall, NothingIsDeletedOrReplacedThroughALink) {
    struct Case {
        const char* what;
        const wchar_t* name;
        const wchar_t* entry;  // {D}: the product's folder
        const wchar_t* link;   // the folder below {D} made a link to the user's folder
        const wchar_t* userFile;  // in the user's folder, must survive as it is
    };
    const Case cases[] = {
        {"deletion, the file's folder a link", L"Delete File (0)", L"{D}Plugins\\in_vxcd.dll|_DELETEFILE",
         L"Plugins", L"in_vxcd.dll"},
        {"deletion, a folder further up a link", L"Delete File (0)", L"{D}Plugins\\Deep\\er\\x.dll|_DELETEFILE",
         L"Plugins", L"Deep\\er\\x.dll"},
        {"replacement, the target's folder a link", L"Install File (0)", L"{D}Setup\\a.dll|{D}Plugins\\a.dll",
         L"Plugins", L"a.dll"},
        {"replacement, the kept copy's folder a link", L"Install File (0)", L"{D}Setup\\Kept\\b.dll|{D}b.dll",
         L"Setup\\Kept", L"b.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::ScratchFolder userFolder(L"finish-linked-user");
        FinishHarness h;
        ASSERT_TRUE(h.modules.Loaded());
        ::CreateDirectoryW((userFolder / L"Deep").c_str(), nullptr);
        ::CreateDirectoryW((userFolder / L"Deep\\er").c_str(), nullptr);
        vxtest::WriteBytes(userFolder / c.userFile, "the user's own");
        vxtest::WriteBytes(h.dest / L"Setup\\a.dll", "new a");
        vxtest::WriteBytes(h.dest / L"b.dll", "old b");
        const std::wstring link = h.dest / c.link;
        if (!MakeFolderLink(link, userFolder.Path())) GTEST_SKIP() << "no folder links on this system";
        const std::wstring text = Expand(c.entry, h.dest.Path(), L"", L"");
        h.Put(c.name, text);

        LogCapture log;
        const CFinishInstallReport report = h.Finish();
        EXPECT_EQ(report.refused, 1);
        EXPECT_EQ(report.done, 0);
        EXPECT_TRUE(log.Contains(u"FinishInstall", u"a folder on its path is a link"));
        EXPECT_EQ(vxtest::ReadBytes(userFolder / c.userFile), "the user's own");
        EXPECT_FALSE(h.Has(c.name));
        // The link goes before the scratch folders, whose clean-up would follow it.
        RemoveFolderLink(link);
        EXPECT_FALSE(IsLink(link));
    }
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
