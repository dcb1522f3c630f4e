// The location service on real files and registry keys, pointed at scratch places through its roots,
// and its process information block as another process sees it.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/WinText.h"

namespace {

using vxtest::U16;

// Fake answers of the support modules (the interface is ours, not a Windows one).
class FakeModuleHooks final : public IVXLocationModuleHooks {
public:
    // Returned as the product data folder. The tests show that an empty value lets the service
    // fall back to its own folder.
    VXString dataFolder;
    VXString language;
    VXString tempSetting;
    bool tempSettingRemoved = false;
    // Records every install path the service reports, in order, including an empty one.
    std::vector<VXString> installPathsTold;

    VXString ProductDataFolder() override { return dataFolder; }
    void InstallPathChanged(const VXString& path) override { installPathsTold.push_back(path); }
    VXString LanguageName() override { return language; }
    // Only the temporary-location setting is answered; every other property reads as empty.
    VXString ReadProperty(const VXString& name) override {
        return name == u"File Location - Temp Location" ? tempSetting : VXString();
    }
    // Clearing the setting and flagging the removal lets the temporary-folder test see that the
    // service forgot a setting it could not turn into a folder.
    void RemoveProperty(const VXString& name) override {
        if (name == u"File Location - Temp Location") {
            tempSetting.Empty();
            tempSettingRemoved = true;
        }
    }
};

// One scratch world per test: folders, a machine registry root, a block of its own and the debugger
// lines the service writes.
struct Scratch {
    vxtest::ScratchFolder folder;
    vxtest::ScratchKey machine;
    std::vector<VXString> debugLines;

    // Setup and AppData must exist because the program path and the application-data shell folder
    // point into them.
    Scratch() { folder.MakeFolder(L"Setup"); folder.MakeFolder(L"AppData"); }

    // Each call uses a new block name unless one is passed, so two services share a block only
    // when a test asks for it. The machine registry root is redirected to the scratch key. The
    // debug lambda captures this, so the Scratch must outlive every service built from these
    // roots.
    VXLocationRoots Roots(const std::wstring& blockName = vxtest::UniqueName(L"Vexton Process Test")) {
        VXLocationRoots roots;
        roots.registry.Redirect(VXRegistryRoot::kLocalMachine, machine.Get());
        roots.programPath = U16(folder / L"Setup\\Setup.exe");
        roots.modulePath = roots.programPath;
        roots.blockName = U16(blockName);
        roots.shellFolders = {{kShellApplicationData, U16(folder / L"AppData")}};
        roots.debugOutput = [this](const VXString& line) { debugLines.push_back(line); };
        return roots;
    }
    // The scratch-relative folder with a trailing backslash, which is the form the service answers
    // with.
    VXString Folder(const std::wstring& relative) const { return U16(folder / relative + L"\\"); }
    VXString SetupFolder() const { return Folder(L"Setup"); }
    void RegisterInstallation(const std::wstring& name, const std::wstring& path) {
        machine.SetText(std::wstring(L"Software\\Quorvel\\Hubrell\\Installations\\") + name, L"Path", path);
    }
    // The default installation name is the unnamed value of the Installations key, which is why
    // the value name is nullptr.
    void SetDefaultInstallation(const std::wstring& name) {
        machine.SetText(L"Software\\Quorvel\\Hubrell\\Installations", nullptr, name);
    }
};

// The service's debugger line: the current process id and the path, ended by CR LF. An empty path
// leaves the text after the colon empty.
VXString ExpectedDebugLine(const VXString& path) {
    return VXString::Formatted(u"Vexton install path (process: %d): %s\r\n", ::GetCurrentProcessId(), path);
}

// A new block name means the block starts unfilled, so this service fills it and becomes its
// owner. The fixed field values are checked exactly as the block holds them.
TEST(LocationService, FillsItsBlockWhenItFindsItUnfilled) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    EXPECT_TRUE(service.IsShared());
    EXPECT_TRUE(service.IsBlockOwner());
    const VXProcessInfoBlock& block = service.Block();
    EXPECT_EQ(block.filled, 1);
    EXPECT_EQ(block.signature, 0x80000001u);
    EXPECT_EQ(block.fillingThreadId, ::GetCurrentThreadId());
    EXPECT_EQ(block.moduleValueA, -1);
    EXPECT_EQ(block.moduleValueB, -1);
    EXPECT_EQ(block.moduleValueC, 99);
    EXPECT_EQ(block.startupFlag, 0);
    EXPECT_EQ(block.portable, 0);
    EXPECT_EQ(service.ProgramPath(), U16(scratch.folder / L"Setup\\Setup.exe"));
    EXPECT_EQ(service.InstallerFolder(), scratch.SetupFolder());
    EXPECT_EQ(service.InstallPath(), u"") << "nothing registered, no marker";
    EXPECT_EQ(service.ApplicationDataPath(), scratch.Folder(L"AppData"));
    // The filling finds no install path, and an empty path never becomes "\".
    EXPECT_EQ(service.SecondProgramPath(), u"");
    EXPECT_EQ(service.ThirdProgramPath(), u"");
    ASSERT_EQ(scratch.debugLines.size(), 1u);
    EXPECT_EQ(scratch.debugLines[0], ExpectedDebugLine(VXString()));
}

// The service falls back to a block of its own, so it still owns one and still answers. The
// install path gains a trailing backslash, and DataFolder appends "Data\" to it.
TEST(LocationService, KeepsWorkingWhenTheBlockCannotBeShared) {
    Scratch scratch;
    // Not a valid object name: the mapping cannot be made, so the paths stay private to this process.
    VXLocationService service(scratch.Roots(L"No Such Namespace\\Vexton Process Test"));
    EXPECT_FALSE(service.IsShared());
    EXPECT_TRUE(service.IsBlockOwner());
    EXPECT_EQ(service.Block().signature, 0x80000001u);
    EXPECT_EQ(service.ProgramPath(), U16(scratch.folder / L"Setup\\Setup.exe"));
    EXPECT_TRUE(service.SetInstallPath(u"C:\\Sonarel", true, true));
    EXPECT_EQ(service.InstallPath(), u"C:\\Sonarel\\");
    EXPECT_EQ(service.DataFolder(), u"C:\\Sonarel\\Data\\");
}

// An empty program path makes the service use the running test program's own path, and the
// installer folder is that path's folder.
TEST(LocationService, UsesTheProgramsOwnPathByDefault) {
    Scratch scratch;
    VXLocationRoots roots = scratch.Roots();
    roots.programPath.Empty();
    VXLocationService service(roots);
    EXPECT_EQ(service.ProgramPath(), U16(vxtest::ThisProgramPath()));
    EXPECT_EQ(service.InstallerFolder(), U16(vxtest::BesideThisTest(L"")));
}

// The second service finds the block already filled under the same name. It takes the block as it
// is and ignores its own program path.
TEST(LocationService, ASecondServiceOnAFilledBlockIsNotItsOwner) {
    Scratch scratch;
    const std::wstring name = vxtest::UniqueName(L"Vexton Process Test");
    VXLocationService owner(scratch.Roots(name));
    ASSERT_TRUE(owner.IsBlockOwner());
    ASSERT_TRUE(owner.SetInstallPath(U16(L"C:\\Owner"), true, true));
    // Cleared so that only lines caused by the second service's calls are counted.
    scratch.debugLines.clear();

    VXLocationRoots otherRoots = scratch.Roots(name);
    otherRoots.programPath = u"C:\\Elsewhere\\Other.exe";
    VXLocationService other(otherRoots);
    EXPECT_FALSE(other.IsBlockOwner());
    EXPECT_EQ(other.ProgramPath(), owner.ProgramPath()) << "the filled block is used as it is";
    EXPECT_EQ(other.InstallPath(), u"C:\\Owner\\");

    // Only-if-owner: nothing changes and nothing is written to the debugger.
    EXPECT_FALSE(other.SetInstallPath(u"C:\\Intruder", true, true));
    // DetermineInstallPath is refused in the same way when the only-if-owner flag is set and this
    // service is not the owner.
    EXPECT_FALSE(other.DetermineInstallPath(u"Sonarel 22", true, true));
    EXPECT_EQ(owner.InstallPath(), u"C:\\Owner\\");
    EXPECT_EQ(owner.SecondProgramPath(), u"C:\\Owner\\");
    EXPECT_TRUE(scratch.debugLines.empty());

    // Without the flag the change is made, and both see it.
    EXPECT_TRUE(other.SetInstallPath(u"C:\\Shared", false, false));
    EXPECT_EQ(owner.InstallPath(), u"C:\\Shared\\");
    EXPECT_EQ(owner.SecondProgramPath(), u"C:\\Owner\\") << "program paths only on request";
    ASSERT_EQ(scratch.debugLines.size(), 1u);
    EXPECT_EQ(scratch.debugLines[0], ExpectedDebugLine(u"C:\\Shared\\"));
}

// The second argument of SetInstallPath also sets the two program paths, and the third allows the
// change only for the block owner. Each accepted change reaches the hooks and writes one debugger
// line.
TEST(LocationService, SetsTheInstallPathAndTellsTheModules) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    FakeModuleHooks hooks;
    service.SetModuleHooks(&hooks);
    scratch.debugLines.clear();

    EXPECT_TRUE(service.SetInstallPath(u"D:\\Sonarel 22", false, true));
    EXPECT_EQ(service.InstallPath(), u"D:\\Sonarel 22\\");
    EXPECT_EQ(service.SecondProgramPath(), u"");
    EXPECT_EQ(service.ThirdProgramPath(), u"");

    EXPECT_TRUE(service.SetInstallPath(u"E:\\Portable\\", true, true));
    EXPECT_EQ(service.InstallPath(), u"E:\\Portable\\");
    EXPECT_EQ(service.SecondProgramPath(), u"E:\\Portable\\");
    EXPECT_EQ(service.ThirdProgramPath(), u"E:\\Portable\\");

    // Accepted, and reported to the hooks as an empty path, which makes the third entry counted
    // below.
    EXPECT_TRUE(service.SetInstallPath(VXString(), false, true));
    EXPECT_EQ(service.InstallPath(), u"") << "empty stays empty";

    ASSERT_EQ(hooks.installPathsTold.size(), 3u);
    EXPECT_EQ(hooks.installPathsTold[0], u"D:\\Sonarel 22\\");
    EXPECT_EQ(hooks.installPathsTold[1], u"E:\\Portable\\");
    ASSERT_EQ(scratch.debugLines.size(), 3u);
    EXPECT_EQ(scratch.debugLines[1], ExpectedDebugLine(u"E:\\Portable\\"));

    // Too long for the block: refused, nothing changed, nobody told.
    const VXString tooLong = VXString(u"C:\\") + VXString(std::u16string(260, u'a'));
    // A known path is set first so the later refusal can be checked against it. That accepted
    // change is the fourth report to the hooks, and the refused one adds none.
    ASSERT_TRUE(service.SetInstallPath(u"C:\\Kept", false, true));
    EXPECT_FALSE(service.SetInstallPath(tooLong, true, true));
    EXPECT_EQ(service.InstallPath(), u"C:\\Kept\\");
    EXPECT_EQ(hooks.installPathsTold.size(), 4u);

    // The program-path setters add a trailing backslash when it is missing and refuse over-long
    // text the same way.
    EXPECT_TRUE(service.SetSecondProgramPath(u"F:\\Second"));
    EXPECT_TRUE(service.SetThirdProgramPath(u"F:\\Third\\"));
    EXPECT_EQ(service.SecondProgramPath(), u"F:\\Second\\");
    EXPECT_EQ(service.ThirdProgramPath(), u"F:\\Third\\");
    EXPECT_FALSE(service.SetThirdProgramPath(tooLong));
    EXPECT_EQ(service.ThirdProgramPath(), u"F:\\Third\\");
    // hooks is declared after service and is destroyed first, so the pointer is cleared to keep
    // the service from holding a dangling one.
    service.SetModuleHooks(nullptr);
}

// Install path lookup with marker files and registered installations, each case in a scratch world.
struct LookupCase {
    const char* what;
    // When set, Portable.dat is created beside the scratch program.
    bool portableMarker;
    std::vector<std::pair<std::wstring, std::wstring>> installations;  // name, path ("" = no Path value)
    std::wstring defaultName;                                          // "" = no default value
    std::wstring askedName;                                            // "" = lookup made by the filling
    std::wstring expected;  // "<setup>" = the scratch setup folder; "<scratch>" prefixes the scratch root
    // The portable flag expected both after the lookup and from FindInstallPath.
    bool portable;
};

// "<setup>" becomes the scratch setup folder with its backslash. rfind(marker, 0) == 0 is a
// starts-with test, so only a leading "<scratch>" is replaced by the scratch root.
std::wstring Expand(const std::wstring& text, const Scratch& scratch) {
    if (text == L"<setup>") return scratch.folder / L"Setup\\";
    const std::wstring marker = L"<scratch>";
    if (text.rfind(marker, 0) == 0) return scratch.folder.Path() + text.substr(marker.size());
    return text;
}

// The marker file beside the program wins before any registered installation. Otherwise the
// registered installations are chosen as in the rules table. For example, Mine's path
// <scratch>\Setup holds <scratch>\Setup\Setup.exe, so it beats the default First.
TEST(LocationService, FindsTheInstallPath) {
    const LookupCase cases[] = {
        {"nothing registered", false, {}, L"", L"", L"", false},
        {"marker beside the program wins over registered installations", true,
         {{L"Sonarel 22", L"<scratch>\\Installed"}}, L"Sonarel 22", L"", L"<setup>", true},
        {"marker wins when a name is asked for too", true, {{L"Sonarel 22", L"<scratch>\\Installed"}}, L"",
         L"Sonarel 22", L"<setup>", true},
        {"default installation, neither holds the program", false,
         {{L"First", L"<scratch>\\One"}, {L"Second", L"<scratch>\\Two"}}, L"Second", L"", L"<scratch>\\Two\\", false},
        {"the installation holding the program", false,
         {{L"First", L"<scratch>\\One"}, {L"Mine", L"<scratch>\\Setup"}}, L"First", L"", L"<scratch>\\Setup\\",
         false},
        {"asked name compares exactly", false, {{L"beta", L"<scratch>\\Beta"}}, L"", L"Beta", L"", false},
        {"asked name", false, {{L"Alpha", L"<scratch>\\A"}, {L"Beta", L"<scratch>\\B"}}, L"Alpha", L"Beta",
         L"<scratch>\\B\\", false},
        {"subkey without a path", false, {{L"Sonarel 22", L""}}, L"Sonarel 22", L"", L"", false},
        {"record without subkeys", false, {}, L"Sonarel 22", L"", L"", false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new scratch world so registry keys and files do not carry over between
        // cases.
        Scratch scratch;
        if (c.portableMarker) scratch.folder.MakeFile(L"Setup\\Portable.dat");
        for (const auto& [name, path] : c.installations) {
            const std::wstring key = L"Software\\Quorvel\\Hubrell\\Installations\\" + name;
            // An empty path makes the subkey alone, with no Path value.
            if (path.empty()) {
                scratch.machine.MakeKey(key);
            } else {
                scratch.machine.SetText(key, L"Path", Expand(path, scratch));
            }
        }
        if (!c.defaultName.empty()) scratch.SetDefaultInstallation(c.defaultName);

        VXLocationService service(scratch.Roots());
        // With no asked name, the lookup made while filling the block is the one checked.
        // Otherwise DetermineInstallPath replaces it after construction.
        if (!c.askedName.empty()) {
            EXPECT_TRUE(service.DetermineInstallPath(U16(c.askedName), false, true));
        }
        EXPECT_EQ(service.InstallPath().ToUtf8(), U16(Expand(c.expected, scratch)).ToUtf8());
        EXPECT_EQ(service.IsPortable(), c.portable);
        // The flag starts as the opposite of the expected value, which shows that FindInstallPath
        // writes it.
        bool portable = !c.portable;
        const VXString found = service.FindInstallPath(U16(c.askedName), &portable);
        // The found path may lack its trailing backslash, so one is added before comparing with
        // the stored install path.
        EXPECT_EQ(VXWithTrailingBackslash(found.View()), service.InstallPath());
        EXPECT_EQ(portable, c.portable);
        // The filling sets the program paths along with the install path.
        if (c.askedName.empty()) {
            EXPECT_EQ(service.SecondProgramPath(), service.InstallPath());
        }
    }
}

// A portable copy keeps application data in "Application Data\" under the install path. Otherwise
// the shell's application-data folder is used. The clone marker is always "Library\Clone.flg"
// under whichever folder is settled.
TEST(LocationService, SettlesTheApplicationDataPath) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    EXPECT_EQ(service.ApplicationDataPath(), scratch.Folder(L"AppData"));

    ASSERT_TRUE(service.SetInstallPath(u"E:\\Sonarel", false, true));
    service.SetPortable(true);
    service.SettleApplicationDataPath();
    EXPECT_EQ(service.ApplicationDataPath(), u"E:\\Sonarel\\Application Data\\");
    EXPECT_EQ(service.ClonedLibraryMarker(), u"E:\\Sonarel\\Application Data\\Library\\Clone.flg");

    service.SetPortable(false);
    service.SettleApplicationDataPath();
    EXPECT_EQ(service.ApplicationDataPath(), scratch.Folder(L"AppData"));
    EXPECT_EQ(service.ClonedLibraryMarker(), scratch.Folder(L"AppData") + u"Library\\Clone.flg");
}

// Here the marker is found while the block is filled, so the application-data path is already
// beside the program without any call to SettleApplicationDataPath.
TEST(LocationService, APortableCopyKeepsItsDataBesideItself) {
    Scratch scratch;
    scratch.folder.MakeFile(L"Setup\\Portable.dat");
    VXLocationService service(scratch.Roots());
    EXPECT_TRUE(service.IsPortable());
    EXPECT_EQ(service.InstallPath(), scratch.SetupFolder());
    EXPECT_EQ(service.ApplicationDataPath(), scratch.SetupFolder() + u"Application Data\\");
}

// Each flag is stored in the block as a single byte, 1 or 0.
TEST(LocationService, KeepsTheFlagsOtherModulesRead) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    service.SetStartupFlag(true);
    service.SetPortable(true);
    EXPECT_TRUE(service.StartupFlag());
    EXPECT_TRUE(service.IsPortable());
    EXPECT_EQ(service.Block().startupFlag, 1);
    EXPECT_EQ(service.Block().portable, 1);
    service.SetStartupFlag(false);
    EXPECT_EQ(service.Block().startupFlag, 0);
}

// The expected bytes of a block, built from the documented offsets alone.
class BlockImage {
public:
    // The image is 3176 zero bytes, and every byte not written stays zero.
    BlockImage() : bytes_(3176, 0) {}
    void Byte(size_t offset, uint8_t value) { bytes_.at(offset) = value; }
    // Written little-endian, lowest byte first.
    void Int32(size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    // Each character is stored as UTF-16LE with no terminator written. The zero bytes that follow
    // serve as the terminator.
    void Text(size_t offset, const std::wstring& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            bytes_.at(offset + 2 * i) = static_cast<uint8_t>(text[i] & 0xFF);
            bytes_.at(offset + 2 * i + 1) = static_cast<uint8_t>(text[i] >> 8);
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The block |name| as another process reads it, through the probe program.
std::string DumpFromAnotherProcess(const std::wstring& name, const vxtest::ScratchFolder& scratch) {
    // SharedBlockProbe.exe, beside the test program, is run with "dump", the block name, the size
    // and the output file. It must exit with 0, and the bytes it wrote are returned.
    const std::wstring file = scratch / L"block.bin";
    const int code = vxtest::RunChild(vxtest::Quoted(vxtest::BesideThisTest(L"SharedBlockProbe.exe")) + L" dump " +
                                      vxtest::Quoted(name) + L" 3176 " + vxtest::Quoted(file));
    EXPECT_EQ(code, 0) << "probe exit code";
    return vxtest::ReadFileBytes(file);
}

void ExpectSameBytes(const std::string& actual, const std::vector<uint8_t>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // ASSERT stops at the first differing byte so only one offset is reported.
        ASSERT_EQ(static_cast<uint8_t>(actual[i]), expected[i]) << "first difference at offset " << i;
    }
}

// Paths sit at byte 2 (program), 524 (install), 1046 and 1568 (the two program paths) and 2090
// (application data). Byte 0 and the bytes at 2612 and 2624 hold flags, and the 32-bit fields sit
// at 2616, 2620 and 3160 to 3168. Both program paths are given the same value, so their slots are
// checked with the same text.
TEST(ProcessInformationBlock, AnotherProcessReadsEveryFieldAtItsOffset) {
    Scratch scratch;
    const std::wstring name = vxtest::UniqueName(L"Vexton Process Test");
    VXLocationService service(scratch.Roots(name));
    service.SetStartupFlag(true);
    ASSERT_TRUE(service.SetThirdProgramPath(U16(scratch.folder / L"Setup\\Playvane")));
    ASSERT_TRUE(service.SetSecondProgramPath(U16(scratch.folder / L"Setup\\Playvane")));
    ASSERT_TRUE(service.SetInstallPath(u"C:\\Program Files\\Vexton\\Sonarel 22", false, true));
    service.SetPortable(true);

    BlockImage expected;
    expected.Byte(0, 1);
    expected.Text(2, scratch.folder / L"Setup\\Setup.exe");
    expected.Text(524, L"C:\\Program Files\\Vexton\\Sonarel 22\\");
    expected.Text(1046, scratch.folder / L"Setup\\Playvane\\");
    expected.Text(1568, scratch.folder / L"Setup\\Playvane\\");
    expected.Text(2090, scratch.folder / L"AppData\\");
    expected.Byte(2612, 1);
    expected.Int32(2616, ::GetCurrentThreadId());
    expected.Int32(2620, 0x80000001u);
    expected.Byte(2624, 1);
    expected.Int32(3160, 0xFFFFFFFFu);
    expected.Int32(3164, 0xFFFFFFFFu);
    expected.Int32(3168, 99);

    ExpectSameBytes(DumpFromAnotherProcess(name, scratch.folder), expected.Bytes());
}

TEST(ProcessInformationBlock, IsPublishedUnderTheProcessName) {
    // The process-wide service with the machine's own roots, as the product runs it.
    VXLocationService& service = VXLocationService::Instance();
    // Instance always answers the same object.
    EXPECT_EQ(&VXLocationService::Instance(), &service);
    const std::wstring name = L"Vexton Process v22 (" + std::to_wstring(::GetCurrentProcessId()) + L")";
    EXPECT_EQ(service.BlockName(), U16(name));
    ASSERT_TRUE(service.IsShared());

    vxtest::ScratchFolder scratch;
    const std::string bytes = DumpFromAnotherProcess(name, scratch);
    ASSERT_EQ(bytes.size(), 3176u);
    EXPECT_EQ(bytes[0], 1);
    uint32_t signature = 0;
    std::memcpy(&signature, bytes.data() + 2620, 4);
    EXPECT_EQ(signature, 0x80000001u);
    std::wstring program;
    // The program path is read as UTF-16LE from byte 2 up to the first zero pair.
    for (size_t at = 2; bytes[at] != 0 || bytes[at + 1] != 0; at += 2) {
        program.push_back(static_cast<wchar_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8)));
    }
    EXPECT_EQ(program, vxtest::ThisProgramPath());
}

// Every Windows folder is answered with a trailing backslash. For the application-data folder, the
// scratch roots answer before the shell.
TEST(WindowsFolders, AnswerWithTrailingBackslashes) {
    Scratch scratch;
    VXLocationRoots roots = scratch.Roots();
    VXLocationService service(roots);

    wchar_t buffer[MAX_PATH] = {};
    ASSERT_GT(::GetSystemWindowsDirectoryW(buffer, MAX_PATH), 0u);
    const VXString windows = VXString(AsU16(buffer)) + u"\\";
    EXPECT_EQ(service.WindowsFolder(), windows);
    EXPECT_EQ(service.FontsFolder(), windows + u"Fonts\\");
    ASSERT_GT(::GetSystemDirectoryW(buffer, MAX_PATH), 0u);
    EXPECT_EQ(service.SystemFolder(), VXString(AsU16(buffer)) + u"\\");

    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
    EXPECT_EQ(service.ShellFolder(kShellMyDocuments), VXString(AsU16(buffer)) + u"\\");
    EXPECT_EQ(service.ShellFolder(kShellApplicationData), scratch.Folder(L"AppData")) << "the roots answer first";

    // Scratch roots move the Windows folders too (engine tests install system files there).
    roots.windowsFolder = U16(scratch.folder / L"Windows");
    // The system folder is given already ending in a backslash and comes back with a single one.
    // The Windows folder, given without one, gains it.
    roots.systemFolder = U16(scratch.folder / L"Windows\\System32\\");
    VXLocationService moved(roots);
    EXPECT_EQ(moved.WindowsFolder(), scratch.Folder(L"Windows"));
    EXPECT_EQ(moved.FontsFolder(), scratch.Folder(L"Windows") + u"Fonts\\");
    EXPECT_EQ(moved.SystemFolder(), scratch.Folder(L"Windows\\System32"));
}

// The registry value is read on each call, so a change made after construction is seen. An absent
// or empty value gives "C:\Program Files\".
TEST(WindowsFolders, ProgramFilesFromTheRegistryOrTheDefault) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    EXPECT_EQ(service.ProgramFilesFolder(), u"C:\\Program Files\\") << "value absent";
    scratch.machine.SetText(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", L"D:\\Programs");
    EXPECT_EQ(service.ProgramFilesFolder(), u"D:\\Programs\\");
    scratch.machine.SetText(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", L"");
    EXPECT_EQ(service.ProgramFilesFolder(), u"C:\\Program Files\\") << "value empty";

    // The machine's own value, in this process's registry view.
    VXLocationRoots machineRoots = scratch.Roots();
    // Default registry roots redirect nothing, so the real machine registry is read.
    machineRoots.registry = VXRegistryRoots();
    VXLocationService machine(machineRoots);
    wchar_t value[MAX_PATH] = {};
    // RegGetValueW takes the buffer size in bytes, not characters.
    DWORD size = sizeof value;
    ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                             RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(machine.ProgramFilesFolder(), VXString(AsU16(value)) + u"\\");
}

// DataFolder prefers the second program path over the install path: first C:\Sonarel\Data\, then
// D:\Setup\Playvane\Data\. The skins folders keep following the install path. ProductDataFolder
// uses the hooks' folder when it is non-empty, and otherwise a fixed subfolder of the
// application-data folder.
TEST(ProductFolders, FollowTheProgramPathsAndTheModules) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    FakeModuleHooks hooks;
    service.SetModuleHooks(&hooks);

    EXPECT_EQ(service.DataFolder(), u"") << "no program path and no install path";
    EXPECT_EQ(service.SkinsFolder(), u"");
    ASSERT_TRUE(service.SetInstallPath(u"C:\\Sonarel", false, true));
    EXPECT_EQ(service.DataFolder(), u"C:\\Sonarel\\Data\\");
    ASSERT_TRUE(service.SetSecondProgramPath(u"D:\\Setup\\Playvane"));
    EXPECT_EQ(service.DataFolder(), u"D:\\Setup\\Playvane\\Data\\");
    EXPECT_EQ(service.SkinsFolder(), u"C:\\Sonarel\\Skins\\");
    EXPECT_EQ(service.MiniViewSkinsFolder(), u"C:\\Sonarel\\Skins\\Mini View\\");
    EXPECT_EQ(service.StandardViewSkinsFolder(), u"C:\\Sonarel\\Skins\\Standard View\\");
    EXPECT_EQ(service.LoungescapeSkinsFolder(), u"C:\\Sonarel\\Skins\\Loungescape\\");

    EXPECT_EQ(service.ProductDataFolder(), scratch.Folder(L"AppData") + u"Quorvel\\Generic\\");
    hooks.dataFolder = u"E:\\Data";
    EXPECT_EQ(service.ProductDataFolder(), u"E:\\Data\\");
    service.SetModuleHooks(nullptr);
    EXPECT_EQ(service.ProductDataFolder(), scratch.Folder(L"AppData") + u"Quorvel\\Generic\\")
        << "without loaded support modules";
}

TEST(ProductFolders, MusicFallsBackToDocumentsThenTheDriveRoot) {
    struct MusicCase {
        const char* what;
        const char16_t* music;      // "": the shell has none
        const char16_t* documents;
        const char16_t* install;
        const char16_t* expected;
    };
    const MusicCase cases[] = {
        {"the shell's music folder", u"M:\\Music", u"D:\\Docs", u"C:\\S\\", u"M:\\Music\\"},
        {"documents", u"", u"D:\\Docs", u"C:\\S\\", u"D:\\Docs\\My Music\\"},
        {"documents already holding it", u"", u"D:\\Docs\\my music", u"C:\\S\\", u"D:\\Docs\\my music\\"},
        {"the install path's drive", u"", u"", u"C:\\Program Files\\S\\", u"C:\\My Music\\"},
        {"nothing at all", u"", u"", u"", u""},
    };
    for (const MusicCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        VXLocationRoots roots = scratch.Roots();
        // Added after the application-data entry the roots already hold.
        roots.shellFolders.push_back({kShellMyMusic, c.music});
        roots.shellFolders.push_back({kShellMyDocuments, c.documents});
        VXLocationService service(roots);
        ASSERT_TRUE(service.SetInstallPath(c.install, false, true));
        EXPECT_EQ(service.MusicFolder().ToUtf8(), VXString(c.expected).ToUtf8());
    }
}

TEST(ProductFolders, TemporaryFolderFromTheSettingOrTheDataFolder) {
    Scratch scratch;
    VXLocationService service(scratch.Roots());
    FakeModuleHooks hooks;
    service.SetModuleHooks(&hooks);
    hooks.dataFolder = U16(scratch.folder / L"Data");

    // No setting: the product data folder's "Temp\", created.
    EXPECT_EQ(service.TemporaryFolder(), scratch.Folder(L"Data\\Temp"));
    EXPECT_NE(::GetFileAttributesW((scratch.folder / L"Data\\Temp").c_str()), INVALID_FILE_ATTRIBUTES);

    // A setting: its "Quorvel\" subfolder, created with its parents.
    hooks.tempSetting = U16(scratch.folder / L"Chosen\\Place");
    EXPECT_EQ(service.TemporaryFolder(), scratch.Folder(L"Chosen\\Place\\Quorvel"));
    EXPECT_NE(::GetFileAttributesW((scratch.folder / L"Chosen\\Place\\Quorvel").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(hooks.tempSettingRemoved);

    // A setting that cannot be made a folder (a file is in the way): forgotten, and the product's own
    // temporary folder answers at once, as it does for every later call.
    scratch.folder.MakeFile(L"Blocked", "a file");
    hooks.tempSetting = U16(scratch.folder / L"Blocked");
    // The failed setting is removed through the hooks, and the call falls back to the product
    // folder's "Temp\".
    EXPECT_EQ(service.TemporaryFolder(), scratch.Folder(L"Data\\Temp"));
    EXPECT_TRUE(hooks.tempSettingRemoved);
    EXPECT_EQ(service.TemporaryFolder(), scratch.Folder(L"Data\\Temp")) << "the next call uses the default";

    // Without a product data folder there is no temporary folder either.
    hooks.dataFolder.Empty();
    // Empty application data and an empty hooks folder leave no product data folder, and the
    // blocked setting cannot be made a folder either.
    VXLocationRoots bare = scratch.Roots();
    bare.shellFolders = {{kShellApplicationData, VXString()}};
    VXLocationService withoutData(bare);
    withoutData.SetModuleHooks(&hooks);
    hooks.tempSetting = U16(scratch.folder / L"Blocked");
    EXPECT_EQ(withoutData.TemporaryFolder(), u"");
    withoutData.SetModuleHooks(nullptr);
    service.SetModuleHooks(nullptr);
}

// Expected paths are relative to the second program path's "Data\". Within a folder the localized
// form "name - Language" comes before the generic one, and folders are tried custom before
// default. Web pages use a folder per language and fall back to English.
TEST(ProductFolders, FindsResourceFilesCustomBeforeDefaultLocalizedBeforeGeneric) {
    Scratch scratch;
    const std::wstring data = L"Program\\Data\\";
    scratch.folder.MakeFolder(data + L"Custom Resources");
    scratch.folder.MakeFolder(data + L"Default Resources");
    scratch.folder.MakeFolder(data + L"Custom Art");
    scratch.folder.MakeFolder(data + L"Default Art");
    scratch.folder.MakeFolder(data + L"Default Webpages\\English");
    scratch.folder.MakeFolder(data + L"Default Webpages\\Deutsch");
    scratch.folder.MakeFolder(data + L"Custom Webpages\\English");
    scratch.folder.MakeFile(data + L"Custom Resources\\both.xml");
    scratch.folder.MakeFile(data + L"Default Resources\\both.xml");
    scratch.folder.MakeFile(data + L"Default Resources\\default.xml");
    scratch.folder.MakeFile(data + L"Custom Art\\logo - Deutsch.png");
    scratch.folder.MakeFile(data + L"Custom Art\\logo.png");
    scratch.folder.MakeFile(data + L"Custom Art\\icon.gif");
    scratch.folder.MakeFile(data + L"Default Art\\icon - Deutsch.png");
    scratch.folder.MakeFile(data + L"Default Art\\banner.bmp");
    scratch.folder.MakeFile(data + L"Default Art\\application.ico");
    scratch.folder.MakeFile(data + L"Default Webpages\\Deutsch\\start.html");
    scratch.folder.MakeFile(data + L"Default Webpages\\English\\start.html");
    scratch.folder.MakeFile(data + L"Custom Webpages\\English\\start.html");

    VXLocationService service(scratch.Roots());
    FakeModuleHooks hooks;
    service.SetModuleHooks(&hooks);
    ASSERT_TRUE(service.SetSecondProgramPath(U16(scratch.folder / L"Program")));

    struct ResourceCase {
        const char16_t* language;
        int kind;
        const wchar_t* name;
        const wchar_t* expected;  // relative to the data folder; "" = not found
    };
    const ResourceCase cases[] = {
        {u"", kResourceAny, L"both.xml", L"Custom Resources\\both.xml"},
        {u"", kResourceDefault, L"both.xml", L"Default Resources\\both.xml"},
        {u"", kResourceCustom, L"both.xml", L"Custom Resources\\both.xml"},
        {u"", kResourceAny, L"default.xml", L"Default Resources\\default.xml"},
        {u"", kResourceCustom, L"default.xml", L""},
        {u"", kResourceAny, L"missing.xml", L""},
        {u"", kArtAny, L"application.ico", L"Default Art\\application.ico"},
        {u"", kArtCustom, L"application.ico", L""},
        {u"", 6, L"both.xml", L""},
        {u"Deutsch", kArtAny, L"image:logo", L"Custom Art\\logo - Deutsch.png"},
        {u"English", kArtAny, L"image:logo", L"Custom Art\\logo.png"},
        {u"", kArtAny, L"image:logo", L"Custom Art\\logo.png"},
        // The first folder holding any form of the image wins, even a generic one.
        {u"Deutsch", kArtAny, L"image:icon", L"Custom Art\\icon.gif"},
        {u"Deutsch", kArtDefault, L"image:icon", L"Default Art\\icon - Deutsch.png"},
        {u"", kArtAny, L"image:banner", L"Default Art\\banner.bmp"},
        {u"", kArtAny, L"image:", L""},
        {u"Deutsch", kWebPagesDefault, L"start.html", L"Default Webpages\\Deutsch\\start.html"},
        {u"Français", kWebPagesDefault, L"start.html", L"Default Webpages\\English\\start.html"},
        {u"", kWebPagesDefault, L"start.html", L"Default Webpages\\English\\start.html"},
        {u"Deutsch", kWebPagesCustom, L"start.html", L"Custom Webpages\\English\\start.html"},
    };
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(VXString(c.name).ToUtf8() + " kind " + std::to_string(c.kind) + " " +
                     VXString(c.language).ToUtf8());
        hooks.language = c.language;
        // An empty expected text means the lookup must answer an empty path.
        const std::wstring expected = *c.expected ? scratch.folder / (L"Program\\Data\\" + std::wstring(c.expected))
                                                  : std::wstring();
        EXPECT_EQ(service.ResourceFile(c.kind, U16(c.name)).ToUtf8(), U16(expected).ToUtf8());
    }
    service.SetModuleHooks(nullptr);
}

}  // namespace
