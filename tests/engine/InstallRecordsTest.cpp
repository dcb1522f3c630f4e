// Install records under Wine, against scratch registry roots: the Uninstall entry and the search of
// the product line, the installations record and saved choices, portable destinations, the default
// library and settings, the carrying over of "Sonarel 21", obsolete settings and the counters.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/win/CInstallationsRecord.h"
#include "engine/win/CProductData.h"
#include "engine/win/CSettingsMigration.h"
#include "engine/win/CUninstallEntry.h"
#include "foundation/VXDllString.h"
#include "foundation/win/VXSystemInfo.h"

using namespace vxtest;

namespace {

const std::wstring kUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kInstallations = L"Software\\Quorvel\\Hubrell\\Installations";

// Fixture shared by the tests below. Each test starts from a reset engine world, its own scratch
// folder, a destination inside that folder and registry roots derived from the folder path, so no
// test sees keys or files left by another.
class Records : public ::testing::Test {
protected:
    // The order matters. The load check runs first so nothing else runs against an engine that
    // failed to load. Reset then clears state left by the last test. The destination keeps its
    // trailing backslash, and many expectations below compare stored paths with that exact
    // spelling.
    void SetUp() override {
        ASSERT_TRUE(EngineWorld::Get().Loaded()) << Utf8(EngineWorld::Get().LoadFailure());
        EngineWorld::Get().Reset();
        folder_ = std::make_unique<ScratchFolder>(L"engine-records");
        destination_ = folder_->Path() + L"Program Files\\Sonarel 22\\";
        options_.destination = V(destination_);
        // The roots are taken only after the scratch folder exists, because they are derived from
        // its path; the setup folder used by later tests lives in them.
        roots_ = EngineWorld::Get().Roots(folder_->Path());
    }

    // These four helpers build a new object from the current options_ and roots_ on every call, so
    // a test can change options_ between calls and the next object sees the change.
    CUninstallEntry Uninstall() { return CUninstallEntry(options_, roots_); }
    CInstallationsRecord Installations() { return CInstallationsRecord(options_, roots_); }
    CProductData Data() { return CProductData(options_, roots_); }
    CSettingsMigration Migrations() { return CSettingsMigration(options_, roots_); }
    // Machine() and User() return the scratch roots of the engine world. The settings groups from
    // Settings() are read from HKEY_CURRENT_USER itself, not through these roots.
    static HKEY Machine() { return EngineWorld::Get().Machine(); }
    static HKEY User() { return EngineWorld::Get().User(); }
    // Always writes Publisher. InstallLocation is written only when a location is given, so a key
    // added without one has no such value.
    static void AddUninstallKey(const std::wstring& name, const std::wstring& publisher, const std::wstring& location = {}) {
        WriteStoredText(Machine(), kUninstall + L"\\" + name, L"Publisher", publisher);
        if (!location.empty()) WriteStoredText(Machine(), kUninstall + L"\\" + name, L"InstallLocation", location);
    }
    // Maps a settings group name to its full key path; an empty group name gives the root of the
    // settings tree.
    static std::wstring Settings(const std::wstring& group) { return SettingsPath(group); }

    // The scratch folder is owned here and is destroyed with the fixture.
    std::unique_ptr<ScratchFolder> folder_;
    std::wstring destination_;
    CEngineChoices options_;
    CInstallRoots roots_;
};

// ---------------------------------------------------------------------------------------------------
// Uninstall entry and search

TEST_F(Records, TheUninstallEntryReadsBack) {
    // A key name must be set before Write; the next test shows that an empty name means no entry
    // is written.
    options_.uninstallKeyName = V(L"Sonarel 22");
    EXPECT_TRUE(Uninstall().Write());
    const std::wstring key = kUninstall + L"\\Sonarel 22";
    const std::wstring web = L"https://www.vexton.example/sonarel/";
    // Every value here is expected as REG_SZ. UninstallString is the quoted path of the
    // uninstaller inside the destination, and InstallLocation is the destination with its trailing
    // backslash.
    const std::map<std::wstring, std::wstring> expected = {
        {L"DisplayName", L"Sonarel 22 Media Center"},
        {L"HelpLink", web},
        {L"URLUpdateInfo", web},
        {L"URLInfoAbout", web},
        {L"InstallLocation", destination_},
        {L"Publisher", L"Vexton, Inc."},
        {L"DisplayVersion", L"22.1.2.3"},
        {L"DisplayIcon", W(EngineWorld::Get().Location().ResourceFile(kArtAny, VXString(u"application.ico")))},
        {L"UninstallString", L"\"" + destination_ + L"VXMediaUninstall.exe\""},
    };
    for (const auto& [name, text] : expected) {
        SCOPED_TRACE(Utf8(name));
        // For each expected value the loop checks three things in turn: that it exists, that its
        // type is REG_SZ, and that its text matches.
        const StoredValue value = ReadStored(Machine(), key, name);
        EXPECT_TRUE(value.exists);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(value.Text(), text);
    }
}

// Write returns false in both cases: for a portable install even with a name set, and for a normal
// install with an empty name.
TEST_F(Records, NoUninstallEntryForAPortableInstallOrWithoutAName) {
    options_.portable = true;
    options_.uninstallKeyName = V(L"Sonarel 22");
    EXPECT_FALSE(Uninstall().Write());
    EXPECT_FALSE(KeyExists(Machine(), kUninstall + L"\\Sonarel 22"));
    options_.portable = false;
    options_.uninstallKeyName.Empty();
    EXPECT_FALSE(Uninstall().Write());
    EXPECT_FALSE(ReadStored(Machine(), kUninstall, L"DisplayName").exists) << "never into the Uninstall key itself";
}

// Table-driven: each case seeds Uninstall keys and then checks FindKey directly and ApplySearch
// through a fresh set of choices.
TEST_F(Records, TheUninstallSearchFindsTheProductLine) {
    // One Uninstall subkey to seed, by name, publisher and optional install location.
    struct Key {
        std::wstring name;
        std::wstring publisher;
        std::wstring location;
    };
    // keyName is the key name expected back. otherKeys lists the other keys of the product line,
    // and found tells whether our own key already exists. otherPaths lists the install locations
    // expected in existingInstallPaths, in the same order as otherKeys.
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::wstring keyName;
        std::vector<std::wstring> otherKeys;
        bool found;
        std::vector<std::wstring> otherPaths;
    };
    // Expectations from these cases: the returned name keeps the stored spelling ("SONAREL 22").
    // Publishers match whatever their case ("quorvel, inc."). A key from another publisher is
    // neither ours nor of the line. If our exact name belongs to another publisher, " (1)" is
    // appended and found stays false.
    const Case cases[] = {
        {"fresh machine", {}, L"Sonarel 22", {}, false, {}},
        {"same version installed", {{L"Sonarel 22", L"Vexton, Inc.", L"C:\\S22\\"}}, L"Sonarel 22", {}, true, {}},
        {"own key in another case", {{L"SONAREL 22", L"Vexton, Inc.", L"C:\\S22\\"}}, L"SONAREL 22", {}, true, {}},
        {"two of the line by Quorvel, one of another publisher",
         {{L"Sonarel 20", L"Quorvel, Inc.", L"C:\\S20\\"}, {L"Sonarel 21", L"quorvel, inc.", L"C:\\S21\\"},
          {L"Sonarel Toolbar", L"Toolbar Corp", L"C:\\T\\"}},
         L"Sonarel 22", {L"Sonarel 20", L"Sonarel 21"}, false, {L"C:\\S20\\", L"C:\\S21\\"}},
        {"the exact name taken by another publisher", {{L"Sonarel 22", L"Toolbar Corp", L"C:\\T\\"}}, L"Sonarel 22 (1)", {},
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case so the keys seeded by the last case do not leak into this one.
        EngineWorld::Get().Reset();
        for (const Key& key : c.keys) AddUninstallKey(key.name, key.publisher, key.location);
        VXString keyName;
        VXStringArray otherKeys;
        bool found = false;
        Uninstall().FindKey(keyName, otherKeys, found);
        EXPECT_EQ(keyName, V(c.keyName));
        EXPECT_EQ(found, c.found);
        ASSERT_EQ(otherKeys.GetCount(), static_cast<int>(c.otherKeys.size()));
        for (size_t i = 0; i < c.otherKeys.size(); ++i) EXPECT_EQ(otherKeys[static_cast<int>(i)], V(c.otherKeys[i]));

        // A fresh set of choices holding only the destination. ApplySearch must fill in the key
        // name, the existing-install flag and the other install paths by itself, not copy them
        // from options_.
        CEngineChoices options;
        options.destination = options_.destination;
        CUninstallEntry(options, roots_).ApplySearch();
        EXPECT_EQ(options.uninstallKeyName, V(c.keyName));
        EXPECT_EQ(options.existingInstall, c.found);
        ASSERT_EQ(options.existingInstallPaths.GetCount(), static_cast<int>(c.otherPaths.size()));
        for (size_t i = 0; i < c.otherPaths.size(); ++i) {
            EXPECT_EQ(options.existingInstallPaths[static_cast<int>(i)], V(c.otherPaths[i]));
        }
    }
    // A portable install makes no search and has no key name.
    AddUninstallKey(L"Sonarel 22", L"Vexton, Inc.");
    // The stale key name and a matching "Sonarel 22" key are both present. ApplySearch still
    // clears the name and leaves existingInstall false, so a portable install ignores what the
    // machine holds.
    CEngineChoices portable;
    portable.portable = true;
    portable.uninstallKeyName = V(L"stale");
    CUninstallEntry(portable, roots_).ApplySearch();
    EXPECT_TRUE(portable.uninstallKeyName.IsEmpty());
    EXPECT_FALSE(portable.existingInstall);
}

// ---------------------------------------------------------------------------------------------------
// Installations record and saved choices

TEST_F(Records, TheInstallationsRecordReadsBackAndKeepsItsGuid) {
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", W(roots_.setupFolder) + L"Playvane\\Sonarel.exe"));
    options_.uninstallKeyName = V(L"Sonarel 22");
    Installations().Write();
    const std::wstring record = kInstallations + L"\\Sonarel 22";
    // The default value of the Installations key names the record that was just written.
    EXPECT_EQ(ReadStored(Machine(), kInstallations, L"").Text(), L"Sonarel 22");
    const StoredValue path = ReadStored(Machine(), record, L"Path");
    // Path is stored as REG_EXPAND_SZ and equals the destination including its trailing backslash.
    EXPECT_EQ(path.type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(path.Text(), destination_);
    EXPECT_EQ(ReadStored(Machine(), record, L"Version").Text(), L"2.0.0.0");
    const StoredValue os = ReadStored(Machine(), record, L"OS Version");
    EXPECT_EQ(os.type, static_cast<DWORD>(REG_DWORD));
    // OS Version is a DWORD holding the running Windows version code.
    EXPECT_EQ(os.Number(), static_cast<DWORD>(VXGetWindowsVersion().code));
    EXPECT_EQ(ReadStored(Machine(), record, L"Launcher Name").Text(), L"Sonarel Launcher.exe");
    EXPECT_EQ(ReadStored(Machine(), record, L"Uninstall Key").Text(), L"Sonarel 22");
    // 38 characters is the braced GUID form: 36 characters plus the two braces. Only the length
    // and the braces are checked.
    const std::wstring guid = ReadStored(Machine(), record, L"GUID").Text();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), L'{');
    EXPECT_EQ(guid.back(), L'}');

    // The destination is also stored per user, in the Installer settings group. Distributor ID is
    // absent while no distributor is set.
    const StoredValue directory = ReadStored(HKEY_CURRENT_USER, Settings(L"Installer"), L"Install Directory");
    EXPECT_EQ(directory.type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(directory.Text(), destination_);
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, Settings(L"Installer"), L"Distributor ID").exists);

    // A reinstall keeps the GUID; a distributor is remembered; a main program without version.
    ASSERT_TRUE(CopyFixture(L"EngineComponentPlain.dll", W(roots_.setupFolder) + L"Playvane\\Sonarel.exe"));
    // The plain fixture has no version resource, so the second Write stores an empty Version. The
    // GUID read back must equal the first one.
    options_.DistributorId = V(L"Partner-7");
    Installations().Write();
    EXPECT_EQ(ReadStored(Machine(), record, L"GUID").Text(), guid);
    EXPECT_EQ(ReadStored(Machine(), record, L"Version").Text(), L"");
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"Installer"), L"Distributor ID").Text(), L"Partner-7");
}

// For a portable install, PrepareDestination creates an empty Portable.dat in the destination and
// switches the location service to portable. From then on the install path and the application
// data both point inside the destination.
TEST_F(Records, APortableDestinationIsSelfContained) {
    options_.portable = true;
    CProductData records = Data();
    records.PrepareDestination();
    // PortableMarkerExisted reports whether the marker was already there before
    // PrepareDestination. On this first run it was not.
    EXPECT_FALSE(records.PortableMarkerExisted());
    VXLocationService& location = EngineWorld::Get().Location();
    EXPECT_TRUE(Exists(destination_ + L"Portable.dat"));
    EXPECT_EQ(FileBytes(destination_ + L"Portable.dat"), "");
    EXPECT_TRUE(location.IsPortable());
    EXPECT_EQ(W(location.InstallPath()), destination_);
    EXPECT_EQ(W(location.ApplicationDataPath()), destination_ + L"Application Data\\");
    EXPECT_EQ(W(records.ApplicationDataFolder()), destination_ + L"Application Data\\");

    // In portable mode nothing is written under the machine Installations key, but the per-user
    // Install Directory is still written. The Uninstall entry is refused as well.
    Installations().Write();
    EXPECT_FALSE(KeyExists(Machine(), kInstallations));
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"Installer"), L"Install Directory").Text(), destination_);
    EXPECT_FALSE(Uninstall().Write());
    EXPECT_FALSE(KeyExists(Machine(), kUninstall));

    // A second install into the same folder finds the marker of the first.
    CProductData again = Data();
    again.PrepareDestination();
    EXPECT_TRUE(again.PortableMarkerExisted());
}

// ---------------------------------------------------------------------------------------------------
// Placed-files record

std::vector<std::wstring> Entries(const CPlacedFiles& placed) {
    std::vector<std::wstring> entries;
    for (const VXString& entry : placed.Entries()) entries.push_back(W(entry));
    return entries;
}

// The record lives under the installation's key as a Path, a Count and numbered multi-string
// blocks "Entries (n)". Reading it back must give the same entries in the same order.
TEST_F(Records, ThePlacedFilesRecordReadsBackForItsOwnDestinationOnly) {
    const std::wstring record = kInstallations + L"\\Sonarel 22\\Installed Files";
    CPlacedFiles placed;
    // 1234 entries spread over folders 0 to 12 (i / 100); for example i = 1234 gives "Folder
    // 12\\File 1234.dll".
    for (int i = 0; i < 1234; ++i) ASSERT_TRUE(placed.Add(VXString::Formatted(u"Folder %d\\File %d.dll", i / 100, i).View()));
    ASSERT_TRUE(Installations().WritePlacedFiles(placed));
    EXPECT_EQ(ReadStored(Machine(), record, L"Path").Text(), destination_);
    // Count is compared with placed.Count() and not with the loop bound, so the test follows
    // whatever CPlacedFiles counts.
    EXPECT_EQ(ReadStored(Machine(), record, L"Count").Number(), static_cast<DWORD>(placed.Count()));
    EXPECT_EQ(ReadStored(Machine(), record, L"Entries (0)").type, static_cast<DWORD>(REG_MULTI_SZ));

    CPlacedFiles read;
    EXPECT_TRUE(Installations().ReadPlacedFiles(read));
    EXPECT_EQ(Entries(read), Entries(placed));

    // Another folder (a prefix of the recorded one included) has no record.
    for (const std::wstring& other : {folder_->Path() + L"Program Files\\Sonarel 2\\", folder_->Path() + L"Program Files\\"}) {
        SCOPED_TRACE(Utf8(other));
        CEngineChoices elsewhere = options_;
        elsewhere.destination = V(other);
        CPlacedFiles none;
        EXPECT_FALSE(CInstallationsRecord(elsewhere, roots_).ReadPlacedFiles(none));
        EXPECT_TRUE(none.IsEmpty());
    }
    // The same folder spelled in another case and without its backslash is the same folder.
    {
        CEngineChoices spelled = options_;
        // The destination is lowercased and its final backslash dropped, and it still matches: the
        // comparison ignores case and the trailing backslash.
        spelled.destination = V(Lower(destination_.substr(0, destination_.size() - 1)));
        CPlacedFiles same;
        EXPECT_TRUE(CInstallationsRecord(spelled, roots_).ReadPlacedFiles(same));
        EXPECT_EQ(same.Count(), placed.Count());
    }

    // A shorter record replaces the longer one whole: no block of the old one is left to be read.
    CPlacedFiles shorter;
    shorter.Add(u"Sonarel.exe");
    ASSERT_TRUE(Installations().WritePlacedFiles(shorter));
    EXPECT_FALSE(ReadStored(Machine(), record, L"Entries (1)").exists);
    CPlacedFiles again;
    EXPECT_TRUE(Installations().ReadPlacedFiles(again));
    EXPECT_EQ(Entries(again), std::vector<std::wstring>{L"Sonarel.exe"});
}

TEST_F(Records, APlacedFilesRecordThatIsNotWholeOrNamesOutsideIsNotTrusted) {
    const std::wstring record = kInstallations + L"\\Sonarel 22\\Installed Files";
    CPlacedFiles placed;
    // 700 entries are enough to need a second block, which the next step deletes.
    for (int i = 0; i < 700; ++i) placed.Add(VXString::Formatted(u"f%d.txt", i).View());
    ASSERT_TRUE(Installations().WritePlacedFiles(placed));

    // A block gone: the count does not match.
    HKEY key = nullptr;
    // The record key is opened with the raw registry API so the test can tamper with the stored
    // blocks.
    ASSERT_EQ(::RegOpenKeyExW(Machine(), record.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ::RegDeleteValueW(key, L"Entries (1)");
    // The read is all or nothing: with a block missing it returns false and adds no entries.
    CPlacedFiles read;
    EXPECT_FALSE(Installations().ReadPlacedFiles(read));
    EXPECT_TRUE(read.IsEmpty());
    // A write that did not finish (no count yet).
    ::RegDeleteValueW(key, L"Count");
    EXPECT_FALSE(Installations().ReadPlacedFiles(read));

    // Entries that would leave the destination are dropped; the rest is used.
    const wchar_t hostile[] = L"..\\..\\Windows\\win.ini\0C:\\boot.ini\0Web\\a.html\0\\\\server\\share\\x\0Web\\..\\..\\y\0";
    ::RegSetValueExW(key, L"Entries (0)", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(hostile), sizeof hostile);
    // Count is set to 5, the number of raw entries written, so the completeness check passes and
    // only the filtering of entries decides the result.
    const DWORD five = 5;
    ::RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five);
    ::RegCloseKey(key);
    CPlacedFiles partly;
    EXPECT_TRUE(Installations().ReadPlacedFiles(partly));
    EXPECT_EQ(Entries(partly), (std::vector<std::wstring>{L"Web\\", L"Web\\a.html"}));
}

// A portable install keeps its placed-files record as a text file in the destination: a header
// line, then one entry per CRLF-terminated line. The file names itself last.
TEST_F(Records, APortableInstallKeepsItsRecordInTheDestination) {
    options_.portable = true;
    CProductData records = Data();
    records.PrepareDestination();
    CPlacedFiles placed;
    placed.Add(u"Sonarel.exe");
    placed.Add(u"Portable.dat");
    ASSERT_TRUE(Installations().WritePlacedFiles(placed));
    EXPECT_FALSE(KeyExists(Machine(), kInstallations)) << "nothing per machine for a portable install";
    EXPECT_EQ(FileBytes(destination_ + L"Installed Files.txt"),
              "VXPF0001\r\nSonarel.exe\r\nPortable.dat\r\nInstalled Files.txt\r\n");

    // Read back by a later install of either kind into the portable folder.
    for (bool portable : {true, false}) {
        CEngineChoices later = options_;
        later.portable = portable;
        CPlacedFiles read;
        EXPECT_TRUE(CInstallationsRecord(later, roots_).ReadPlacedFiles(read));
        EXPECT_TRUE(read.Contains(u"Sonarel.exe"));
    }
    // Without the portable marker the file is anybody's text, not a record.
    ASSERT_TRUE(::DeleteFileW((destination_ + L"Portable.dat").c_str()));
    CEngineChoices normal = options_;
    normal.portable = false;
    CPlacedFiles none;
    EXPECT_FALSE(CInstallationsRecord(normal, roots_).ReadPlacedFiles(none));
}

// ---------------------------------------------------------------------------------------------------
// Default library and settings

class DefaultLibrary : public Records {
protected:
    // A template library in the setup folder, with a Settings subfolder that holds a shared ini
    // and Template.xml. The app data Library and Settings folders are cleared both here and in
    // TearDown, so no test starts with another test's files.
    void SetUp() override {
        Records::SetUp();
        library_ = folder_->Path() + L"Setup Folder\\Library\\";
        options_.libraryFolder = V(library_);
        ASSERT_TRUE(WriteFileAt(library_ + L"Main.vxl", "template library"));
        ASSERT_TRUE(WriteFileAt(library_ + L"Art\\a.jpg", "art"));
        ASSERT_TRUE(WriteFileAt(library_ + L"Settings\\TV Shared Settings.ini", "[TV]"));
        // Template.xml groups that ANewInstallationIsSeeded checks: Properties (Library, Skin, a
        // first-install flag), Installer, CD Writer, DLNA (with a Servers subgroup and Enabled)
        // and Library Server (UUID and Port).
        ASSERT_TRUE(WriteFileAt(library_ + L"Settings\\Template.xml",
                                "<VXSettings>"
                                "<Group name=\"Properties\"><Value name=\"Library\">lib</Value><Value name=\"Skin\">Night</Value>"
                                "<Value name=\"Install - First Install\" type=\"int\">1</Value></Group>"
                                "<Group name=\"Installer\"><Value name=\"X\">1</Value></Group>"
                                "<Group name=\"CD Writer\"><Value name=\"Drive\">E</Value></Group>"
                                "<Group name=\"DLNA\"><Group name=\"Servers\"><Value name=\"A\">1</Value></Group>"
                                "<Value name=\"Enabled\" type=\"int\">1</Value></Group>"
                                "<Group name=\"Library Server\"><Value name=\"UUID\">u</Value>"
                                "<Value name=\"Port\" type=\"int\">8080</Value></Group>"
                                "</VXSettings>"));
        data_ = EngineWorld::Get().AppData();
        DeleteTree(data_ + L"Library\\");
        DeleteTree(data_ + L"Settings\\");
    }
    void TearDown() override {
        DeleteTree(data_ + L"Library\\");
        DeleteTree(data_ + L"Settings\\");
    }

    std::wstring library_;
    std::wstring data_;
};

TEST_F(DefaultLibrary, ANewInstallationIsSeeded) {
    // For a normal install the application data folder is the roaming folder plus
    // "Quorvel\\Sonarel 22\\".
    EXPECT_EQ(W(Data().ApplicationDataFolder()), EngineWorld::Get().Roaming() + L"Quorvel\\Sonarel 22\\");
    Data().LoadDefaultLibraryAndSettings();
    // The user's roaming folder itself gets nothing: a "Library" there may be another program's.
    EXPECT_FALSE(Exists(EngineWorld::Get().Roaming() + L"Library\\"));
    EXPECT_FALSE(Exists(EngineWorld::Get().Roaming() + L"Settings\\"));
    // The library is copied without its Settings subfolder. Those files go to the app data
    // Settings folder instead, and a Clone.flg file is left in the copied library.
    EXPECT_EQ(FileBytes(data_ + L"Library\\Main.vxl"), "template library");
    EXPECT_EQ(FileBytes(data_ + L"Library\\Art\\a.jpg"), "art");
    EXPECT_FALSE(Exists(data_ + L"Library\\Settings\\"));
    EXPECT_TRUE(Exists(data_ + L"Library\\Clone.flg"));
    EXPECT_EQ(FileBytes(data_ + L"Settings\\TV Shared Settings.ini"), "[TV]");

    // Import rules seen here: Skin is kept, while Library and Install - First Install are dropped.
    // The Installer and CD Writer groups are never created. In DLNA the Servers subgroup is
    // dropped but Enabled is kept. In Library Server the UUID is dropped and Port is stored as the
    // number 8080 (type "int").
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"Properties"), L"Skin").Text(), L"Night");
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, Settings(L"Properties"), L"Library").exists);
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, Settings(L"Properties"), L"Install - First Install").exists);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Settings(L"Installer")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Settings(L"CD Writer")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Settings(L"DLNA\\Servers")));
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"DLNA"), L"Enabled").Number(), 1u);
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, Settings(L"Library Server"), L"UUID").exists);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"Library Server"), L"Port").Number(), 8080u);
}

TEST_F(DefaultLibrary, TheUsersOwnLibraryIsNeverOverwritten) {
    ASSERT_TRUE(WriteFileAt(data_ + L"Library\\Main.vxl", "the user's library"));
    ASSERT_TRUE(WriteFileAt(data_ + L"Library\\Settings\\mine.ini", "the user's"));
    ASSERT_TRUE(WriteFileAt(data_ + L"Settings\\TV Shared Settings.ini", "[mine]"));
    // The user's Library files and Settings ini exist beforehand. Seeding adds only the files that
    // are missing and leaves every existing one as it is.
    Data().LoadDefaultLibraryAndSettings();
    EXPECT_EQ(FileBytes(data_ + L"Library\\Main.vxl"), "the user's library");
    EXPECT_EQ(FileBytes(data_ + L"Library\\Settings\\mine.ini"), "the user's");
    EXPECT_EQ(FileBytes(data_ + L"Library\\Art\\a.jpg"), "art") << "missing files are still seeded";
    EXPECT_EQ(FileBytes(data_ + L"Settings\\TV Shared Settings.ini"), "[mine]");
}

TEST_F(DefaultLibrary, SkippedOverAnExistingInstall) {
    // librarySeeded and settingsImported are the outcomes expected from PrepareDestination
    // followed by LoadDefaultLibraryAndSettings.
    struct Case {
        const char* what;
        bool existingInstall;
        bool portable;
        bool markerBefore;
        bool installedBefore;  // "Install - Install Count" in this version's settings
        bool librarySeeded;
        bool settingsImported;
    };
    // A normal existing install skips both. A portable reinstall, where the marker was already
    // there, skips both. A portable install with a fresh marker seeds and imports even when
    // existingInstall is set. Earlier settings of this version, shown by an Install Count, still
    // get the library but no settings import, and the count is left at 3.
    const Case cases[] = {
        {"existing install", true, false, false, false, false, false},
        {"portable reinstall", false, true, true, false, false, false},
        {"portable over an existing install", true, true, false, false, true, true},
        {"earlier settings of this version", false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Per case: reset the registry and delete the destination and the app data library, so the
        // marker and the seeded files start absent.
        EngineWorld::Get().Reset();
        DeleteTree(destination_);
        DeleteTree(data_ + L"Library\\");
        options_.existingInstall = c.existingInstall;
        options_.portable = c.portable;
        if (c.markerBefore) {
            ASSERT_TRUE(WriteFileAt(destination_ + L"Portable.dat", ""));
        }
        if (c.installedBefore) {
            ASSERT_TRUE(WriteStoredNumber(HKEY_CURRENT_USER, Settings(L"Installer"), L"Install - Install Count", 3));
        }
        CProductData records = Data();
        records.PrepareDestination();
        records.LoadDefaultLibraryAndSettings();
        // The folder is taken from the records object because portable cases move application data
        // into the destination.
        const std::wstring data = W(records.ApplicationDataFolder());
        EXPECT_EQ(Exists(data + L"Library\\Main.vxl"), c.librarySeeded) << Utf8(data);
        EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"Properties"), L"Skin").exists, c.settingsImported);
        if (c.installedBefore) {
            EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, Settings(L"Installer"), L"Install - Install Count").Number(), 3u);
        }
        // PrepareDestination switched the shared location service to portable in some cases. It is
        // switched back and its application data path recomputed so the next case starts from
        // normal paths.
        EngineWorld::Get().Location().SetPortable(false);
        EngineWorld::Get().Location().SettleApplicationDataPath();
    }
}

// ---------------------------------------------------------------------------------------------------
// Carrying over the previous version

class Migration : public Records {
protected:
    // Both keys are relative to the scratch user root returned by User().
    const std::wstring oldKey_ = L"Software\\Quorvel\\Sonarel 21";
    const std::wstring newKey_ = L"Software\\Quorvel\\Sonarel 22";

    // Builds the previous version's app data path by replacing the first "Sonarel 22" (10
    // characters) with "Sonarel 21". The current app data path must contain that text, or find
    // returns npos and replace throws.
    std::wstring OldData() const {
        std::wstring data = EngineWorld::Get().AppData();
        data.replace(data.find(L"Sonarel 22"), 10, L"Sonarel 21");
        return data;
    }

    // A settings tree of the previous version with text, number, binary and list values.
    void WriteOldTree() {
        HKEY user = User();
        // The uppercase version name inside the old install path is used to show that both the
        // path and the name are rewritten.
        WriteStoredText(user, oldKey_, L"Skin Folder", L"C:\\Old Place\\Skins\\SONAREL 21 Night");
        // Written as REG_EXPAND_SZ. The migrated copy is expected as REG_SZ with the version
        // renamed.
        WriteStoredText(user, oldKey_, L"Expand", L"%APPDATA%\\Quorvel\\Sonarel 21", REG_EXPAND_SZ);
        WriteStoredNumber(user, oldKey_, L"Count", 0x12345678);
        // The binary value holds the UTF-16 bytes of the version name followed by 0xFF 0x00.
        // Binary values are copied unchanged, so the name inside is not renamed.
        const std::wstring blobText = L"Sonarel 21";
        std::vector<uint8_t> blob(reinterpret_cast<const uint8_t*>(blobText.data()),
                                  reinterpret_cast<const uint8_t*>(blobText.data() + blobText.size()));
        blob.push_back(0xFF);
        blob.push_back(0x00);
        WriteStored(user, oldKey_, L"Blob", REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
        // The multi-string holds the old name and the old path, yet it too is expected to arrive
        // byte for byte.
        const wchar_t list[] = L"Sonarel 21\0C:\\Old Place\\\0";
        WriteStored(user, oldKey_, L"List", REG_MULTI_SZ, list, sizeof list);
        const unsigned long long big = 0x0123456789ABCDEFull;
        WriteStored(user, oldKey_, L"Big", REG_QWORD, &big, sizeof big);
        // A value three groups deep holds the old install path in lowercase. The replacement must
        // reach nested groups and ignore case.
        WriteStoredText(user, oldKey_ + L"\\Plugins\\Deep\\Deeper", L"Path", L"c:\\old place\\plugins");
        // This is the old install directory that every old path is matched against.
        WriteStoredText(user, oldKey_ + L"\\Installer", L"Install Directory", L"C:\\Old Place\\", REG_EXPAND_SZ);
        // The Dependencies group, the Properties Library value and the Libraries subgroup are
        // written so the test can show that none of them are carried over.
        WriteStoredText(user, oldKey_ + L"\\Dependencies", L"Done", L"yes");
        WriteStoredText(user, oldKey_ + L"\\Properties", L"Library",
                        L"<XMLPH version=\"1.0\">\r\n<Item Name=\"LibraryPath\">[App Data Path]Library\\</Item>\r\n</XMLPH>");
        WriteStoredText(user, oldKey_ + L"\\Properties", L"Other", L"Sonarel 21 rocks");
        WriteStoredText(user, oldKey_ + L"\\Properties\\Libraries\\Main", L"Path", L"x");
    }

    // Raw bytes of a value under the scratch user root.
    std::vector<uint8_t> Bytes(const std::wstring& key, const std::wstring& name) { return ReadStored(User(), key, name).bytes; }
};

TEST_F(Migration, CarriesThePreviousVersionOver) {
    WriteOldTree();
    // Left from this run: a value at the top (replaced by the copy) and this version's own installer group.
    WriteStoredText(User(), newKey_, L"Stray", L"x");
    WriteStoredText(User(), newKey_ + L"\\Stray Group", L"A", L"x");
    WriteStoredText(User(), newKey_ + L"\\Installer", L"Auto Install", L"1");
    // Files of the previous version's app data that are expected to be copied into this version's
    // app data.
    ASSERT_TRUE(WriteFileAt(OldData() + L"Library\\Old.vxl", "old library"));
    ASSERT_TRUE(WriteFileAt(OldData() + L"Settings\\TV Shared Settings.ini", "[old tv]"));
    const std::wstring data = EngineWorld::Get().AppData();

    Migrations().MigratePreviousVersion();

    // Worked example: "C:\\Old Place\\Skins\\SONAREL 21 Night". The old directory "C:\\Old
    // Place\\" becomes destination_, and "SONAREL 21" becomes "Sonarel 22" whatever its case,
    // giving destination_ + "Skins\\Sonarel 22 Night".
    EXPECT_EQ(ReadStored(User(), newKey_, L"Skin Folder").Text(), destination_ + L"Skins\\Sonarel 22 Night");
    const StoredValue expand = ReadStored(User(), newKey_, L"Expand");
    EXPECT_EQ(expand.Text(), L"%APPDATA%\\Quorvel\\Sonarel 22");
    EXPECT_EQ(expand.type, static_cast<DWORD>(REG_SZ));
    // For number, binary, list and 64-bit values, both the type and the raw bytes must equal the
    // old ones.
    for (const wchar_t* name : {L"Count", L"Blob", L"List", L"Big"}) {
        SCOPED_TRACE(Utf8(name));
        const StoredValue before = ReadStored(User(), oldKey_, name);
        const StoredValue after = ReadStored(User(), newKey_, name);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.bytes, before.bytes) << "byte for byte";
    }
    // The lowercase "c:\\old place\\plugins" becomes destination_ + "plugins": the old directory
    // is matched without regard to case.
    EXPECT_EQ(ReadStored(User(), newKey_ + L"\\Plugins\\Deep\\Deeper", L"Path").Text(), destination_ + L"plugins");
    EXPECT_EQ(ReadStored(User(), newKey_ + L"\\Properties", L"Other").Text(), L"Sonarel 22 rocks");
    EXPECT_FALSE(ReadStored(User(), newKey_ + L"\\Properties", L"Library").exists);
    EXPECT_FALSE(KeyExists(User(), newKey_ + L"\\Properties\\Libraries"));
    EXPECT_FALSE(KeyExists(User(), newKey_ + L"\\Dependencies"));
    EXPECT_FALSE(ReadStored(User(), newKey_ + L"\\Installer", L"Install Directory").exists);
    EXPECT_EQ(ReadStored(User(), newKey_ + L"\\Installer", L"Auto Install").Text(), L"1");
    EXPECT_FALSE(ReadStored(User(), newKey_, L"Stray").exists);
    EXPECT_FALSE(KeyExists(User(), newKey_ + L"\\Stray Group"));
    EXPECT_TRUE(KeyExists(User(), oldKey_)) << "the previous version keeps its settings";

    EXPECT_EQ(FileBytes(data + L"Library\\Old.vxl"), "old library");
    EXPECT_EQ(FileBytes(data + L"Settings\\TV Shared Settings.ini"), "[old tv]");
    // The copied and source files are removed so later tests do not find them in app data.
    DeleteTree(OldData());
    DeleteTree(data + L"Library\\");
    DeleteTree(data + L"Settings\\");
}

TEST_F(Migration, RunsOnlyForAUserWhoNeverHadThisVersion) {
    struct Case {
        const char* what;
        bool existingInstall;
        bool noUpgrade;
        bool portable;
        bool installedBefore;
        bool oldVersion;
        const wchar_t* keyName;
        bool migrates;
    };
    const Case cases[] = {
        {"first install over the previous version", false, false, false, false, true, L"Sonarel 22", true},
        {"this version installed", true, false, false, false, true, L"Sonarel 22", false},
        {"/NoUpgrade", false, true, false, false, true, L"Sonarel 22", false},
        {"portable", false, false, true, false, true, L"Sonarel 22", false},
        {"installed before for this user", false, false, false, true, true, L"Sonarel 22", false},
        {"no previous version", false, false, false, false, false, L"Sonarel 22", false},
        {"another product", false, false, false, false, true, L"Sonarel 23", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld::Get().Reset();
        ProductFixture product;
        product.keyName = c.keyName;
        ASSERT_TRUE(EngineWorld::Get().SetProduct(product));
        if (c.oldVersion) WriteStoredText(User(), oldKey_ + L"\\Properties", L"Other", L"Sonarel 21 rocks");
        // "Mine" in this version's Properties is gone when the migration replaces the tree and
        // kept when it does not, so it is always expected opposite to "Other".
        WriteStoredText(User(), newKey_ + L"\\Properties", L"Mine", L"keep");
        if (c.installedBefore) WriteStoredNumber(User(), newKey_ + L"\\Installer", L"Install - Install Count", 1);
        options_.existingInstall = c.existingInstall;
        options_.noUpgrade = c.noUpgrade;
        options_.portable = c.portable;
        Migrations().MigratePreviousVersion();
        EXPECT_EQ(ReadStored(User(), newKey_ + L"\\Properties", L"Other").exists, c.migrates);
        EXPECT_EQ(ReadStored(User(), newKey_ + L"\\Properties", L"Mine").exists, !c.migrates);
    }
}

TEST_F(Migration, TheOldInstallDirectoryIsReplacedWithoutDoublingBackslashes) {
    struct Case {
        const char* what;
        std::wstring stored;  // the previous version's "Install Directory"
    };
    // Traces: "C:\\Old Place\\Skins" becomes destination_ + "Skins" in both cases. When the stored
    // directory ends in a backslash, "C:\\Old Place" does not contain it and stays as it is. When
    // it does not, the value becomes the destination without its final backslash, so no backslash
    // is doubled or lost.
    const Case cases[] = {{"stored with its backslash", L"C:\\Old Place\\"}, {"stored without it", L"C:\\Old Place"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld::Get().Reset();
        WriteStoredText(User(), oldKey_ + L"\\Installer", L"Install Directory", c.stored, REG_EXPAND_SZ);
        WriteStoredText(User(), oldKey_, L"Skins", L"C:\\Old Place\\Skins");
        WriteStoredText(User(), oldKey_, L"Home", L"C:\\Old Place");
        Migrations().MigratePreviousVersion();
        EXPECT_EQ(ReadStored(User(), newKey_, L"Skins").Text(), destination_ + L"Skins");
        EXPECT_EQ(ReadStored(User(), newKey_, L"Home").Text(),
                  c.stored.back() == L'\\' ? L"C:\\Old Place" : destination_.substr(0, destination_.size() - 1));
    }
}

TEST_F(Migration, AnUnchangedInstallDirectoryOnlyRenamesTheVersion) {
    // The stored old directory is this destination in lowercase, so the path part stays the same.
    // Only "Sonarel 21" in the value becomes "Sonarel 22".
    WriteStoredText(User(), oldKey_ + L"\\Installer", L"Install Directory", Lower(destination_), REG_EXPAND_SZ);
    WriteStoredText(User(), oldKey_, L"Where", destination_ + L"Sonarel 21\\");
    Migrations().MigratePreviousVersion();
    EXPECT_EQ(ReadStored(User(), newKey_, L"Where").Text(), destination_ + L"Sonarel 22\\");
}

// ---------------------------------------------------------------------------------------------------
// Obsolete settings

TEST_F(Records, ObsoleteSettingsAreRemovedAndMoved) {
    // Settings of the old layout that RemoveObsoleteSettings moves or deletes, next to near
    // neighbours that must survive.
    const std::wstring root = Settings(L"");
    HKEY hkcu = HKEY_CURRENT_USER;
    // PluginsRemoteControl is merged into the existing Plugins\\RemoteControl group, including its
    // nested Device\\Keys subgroup, and the value already there stays.
    WriteStoredText(hkcu, root + L"\\PluginsRemoteControl", L"Port", L"9");
    WriteStoredNumber(hkcu, root + L"\\PluginsRemoteControl\\Device\\Keys", L"Power", 5);
    WriteStoredText(hkcu, root + L"\\Plugins\\RemoteControl", L"Existing", L"stays");
    // Handheld is moved to Portable Devices\\Conversion.
    WriteStoredText(hkcu, root + L"\\Handheld", L"Format", L"mp3");
    // Each listed group is expected gone afterwards except "Keep Me", which shows that deletion
    // goes by name and not by the Plugins\\Interface parent.
    for (const wchar_t* group : {L"Plugins\\LoungescapeNews", L"Plugins\\LoungescapeWeather", L"Plugins\\Interface\\UPnP Server",
                                 L"Plugins\\Interface\\Library Server", L"Plugins\\Interface\\last.fm", L"UPnP Server",
                                 L"upnp server 2", L"Plugins\\Interface\\Keep Me"}) {
        WriteStoredText(hkcu, root + L"\\" + group, L"A", L"1");
    }
    const std::wstring specific = root + L"\\Library Specific";
    // The empty subgroup is created with the raw API because the write helpers always create a
    // value.
    HKEY empty = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(hkcu, (specific + L"\\Empty").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &empty, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(empty);
    // Under Library Specific, a group that is empty or holds only "Stack Updated" is deleted. A
    // group with other values, or one holding subgroups, is kept.
    WriteStoredText(hkcu, specific + L"\\Stacked", L"Stack Updated", L"1");
    WriteStoredText(hkcu, specific + L"\\Used", L"Stack Updated", L"1");
    WriteStoredText(hkcu, specific + L"\\Used", L"Columns", L"3");
    WriteStoredText(hkcu, specific + L"\\Nested\\Views", L"Columns", L"3");
    // Only "Install - Start Version" and "Rename From Info - Use Find & Replace" are checked as
    // removed; "Keep" must stay.
    for (const wchar_t* value : {L"Install - Start Version", L"Rename From Info - Find", L"Rename From Info - Use Find & Replace",
                                 L"Keep"}) {
        WriteStoredText(hkcu, root + L"\\Properties", value, L"x");
    }
    // Of the plugin list values checked, Encoders and DSPs are removed and Visualizers is kept.
    WriteStoredText(hkcu, root + L"\\Plugins", L"Quorvel Main Encoders", L"x");
    for (const wchar_t* value : {L"Quorvel Main DSPs", L"Quorvel Main Outputs", L"Quorvel Main Visualizers"}) {
        WriteStoredText(hkcu, root + L"\\Plugins\\System", value, L"x");
    }

    Migrations().RemoveObsoleteSettings();

    EXPECT_FALSE(KeyExists(hkcu, root + L"\\PluginsRemoteControl"));
    EXPECT_EQ(ReadStored(hkcu, root + L"\\Plugins\\RemoteControl", L"Port").Text(), L"9");
    EXPECT_EQ(ReadStored(hkcu, root + L"\\Plugins\\RemoteControl", L"Existing").Text(), L"stays");
    EXPECT_EQ(ReadStored(hkcu, root + L"\\Plugins\\RemoteControl\\Device\\Keys", L"Power").Number(), 5u);
    EXPECT_FALSE(KeyExists(hkcu, root + L"\\Handheld"));
    EXPECT_EQ(ReadStored(hkcu, root + L"\\Portable Devices\\Conversion", L"Format").Text(), L"mp3");
    for (const wchar_t* group : {L"Plugins\\LoungescapeNews", L"Plugins\\LoungescapeWeather", L"Plugins\\Interface\\UPnP Server",
                                 L"Plugins\\Interface\\Library Server", L"Plugins\\Interface\\last.fm", L"UPnP Server",
                                 L"upnp server 2", L"Library Specific\\Empty", L"Library Specific\\Stacked"}) {
        EXPECT_FALSE(KeyExists(hkcu, root + L"\\" + group)) << Utf8(group);
    }
    EXPECT_TRUE(KeyExists(hkcu, root + L"\\Plugins\\Interface\\Keep Me"));
    EXPECT_TRUE(KeyExists(hkcu, specific + L"\\Used"));
    EXPECT_TRUE(KeyExists(hkcu, specific + L"\\Nested\\Views")) << "a group holding groups holds data";
    EXPECT_FALSE(ReadStored(hkcu, root + L"\\Properties", L"Install - Start Version").exists);
    EXPECT_FALSE(ReadStored(hkcu, root + L"\\Properties", L"Rename From Info - Use Find & Replace").exists);
    EXPECT_TRUE(ReadStored(hkcu, root + L"\\Properties", L"Keep").exists);
    EXPECT_FALSE(ReadStored(hkcu, root + L"\\Plugins", L"Quorvel Main Encoders").exists);
    EXPECT_FALSE(ReadStored(hkcu, root + L"\\Plugins\\System", L"Quorvel Main DSPs").exists);
    EXPECT_TRUE(ReadStored(hkcu, root + L"\\Plugins\\System", L"Quorvel Main Visualizers").exists);
}

// A key object that passes everything to a real one, except that copying the values of one named
// group fails (as a full registry or a denied value would make it).
class RefusingKey final : public IVXSettingsKey {
public:
    // path_ is this key's path relative to the wrapped root ("" for the root itself), and refused_
    // is the one group whose values cannot be copied.
    RefusingKey(IVXSettingsKey* inner, std::wstring path, std::wstring refused)
        : inner_(inner), path_(std::move(path)), refused_(std::move(refused)) {}
    // Releases the wrapped key and then deletes this wrapper, so the wrapper owns the inner key it
    // was given.
    void VXCALL Release() override {
        inner_->Release();
        delete this;
    }
    bool VXCALL GetPath(IVXDllString* out) override { return inner_->GetPath(out); }
    bool VXCALL HasValue(const wchar_t* name) override { return inner_->HasValue(name); }
    bool VXCALL ReadText(const wchar_t* n, const wchar_t* d, int k, IVXDllString* o) override { return inner_->ReadText(n, d, k, o); }
    int VXCALL ReadInt(const wchar_t* name, int defaultValue) override { return inner_->ReadInt(name, defaultValue); }
    bool VXCALL WriteText(const wchar_t* n, const wchar_t* v, int k) override { return inner_->WriteText(n, v, k); }
    bool VXCALL WriteInt(const wchar_t* name, int value) override { return inner_->WriteInt(name, value); }
    bool VXCALL ReadRaw(const wchar_t* n, DWORD* t, IVXDllBuffer* d) override { return inner_->ReadRaw(n, t, d); }
    bool VXCALL WriteRaw(const wchar_t* n, DWORD t, const uint8_t* d, DWORD s) override { return inner_->WriteRaw(n, t, d, s); }
    bool VXCALL DeleteValue(const wchar_t* name) override { return inner_->DeleteValue(name); }
    bool VXCALL DeleteSubgroup(const wchar_t* name) override { return inner_->DeleteSubgroup(name); }
    bool VXCALL DeleteAllValues() override { return inner_->DeleteAllValues(); }
    bool VXCALL DeleteAllSubgroups() override { return inner_->DeleteAllSubgroups(); }
    bool VXCALL GetValueName(int i, IVXDllString* o) override { return inner_->GetValueName(i, o); }
    bool VXCALL GetSubgroupName(int i, IVXDllString* o) override { return inner_->GetSubgroupName(i, o); }
    bool VXCALL IsNonTextValue(const wchar_t* name) override { return inner_->IsNonTextValue(name); }
    // Unwrap gives the inner key the real key it wrapped, never a RefusingKey, as the target.
    bool VXCALL CopyValue(const wchar_t* n, IVXSettingsKey* t, bool o, bool r) override {
        return inner_->CopyValue(n, Unwrap(t), o, r);
    }
    // Fails only for the refused group, compared to this key's path without regard to case. Every
    // other group is copied by the inner key.
    bool VXCALL CopyAllValues(IVXSettingsKey* target, bool overwrite, bool removeSource) override {
        if (_wcsicmp(path_.c_str(), refused_.c_str()) == 0) return false;
        return inner_->CopyAllValues(Unwrap(target), overwrite, removeSource);
    }
    // Subgroups are wrapped as well, with paths built from the parent's path. Opening "Handheld"
    // from the root gives path "Handheld", and "Profiles" inside it gives "Handheld\\Profiles", so
    // the refusal applies at any depth.
    IVXSettingsKey* VXCALL OpenSubgroup(const wchar_t* name, bool create) override {
        IVXSettingsKey* inner = inner_->OpenSubgroup(name, create);
        if (!inner) return nullptr;
        return new RefusingKey(inner, path_.empty() ? name : path_ + L"\\" + name, refused_);
    }

private:
    // Returns the inner key of a RefusingKey and any other key as it is.
    static IVXSettingsKey* Unwrap(IVXSettingsKey* key) {
        auto* wrapped = dynamic_cast<RefusingKey*>(key);
        return wrapped ? wrapped->inner_ : key;
    }
    IVXSettingsKey* inner_;
    std::wstring path_;
    std::wstring refused_;
};

TEST_F(Records, AGroupIsDeletedOnlyAfterItWasMovedWhole) {
    const std::wstring root = Settings(L"");
    // A group with its own value and one subgroup, moved into a group that does not exist yet.
    WriteStoredText(HKEY_CURRENT_USER, root + L"\\Handheld", L"Format", L"mp3");
    WriteStoredText(HKEY_CURRENT_USER, root + L"\\Handheld\\Profiles", L"Phone", L"aac");
    VXSettingsKeyPtr settings = VXOpenSettingsGroup(u"", false);
    ASSERT_TRUE(settings);
    // The group's own values cannot be copied: the group stays, with everything it still holds.
    RefusingKey* refusing = new RefusingKey(settings.release(), L"", L"Handheld");
    VXSettingsKeyPtr guard(refusing);
    // The move reports failure because the group's own values could not be copied, so the source
    // group is not deleted.
    EXPECT_FALSE(CSettingsMigration::MoveSettingsGroup(*refusing, VXString(u"Handheld"), VXString(u"Portable Devices\\Conversion")));
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, root + L"\\Handheld", L"Format").Text(), L"mp3");
    // Its subgroup was moved whole, so that part is done.
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, root + L"\\Portable Devices\\Conversion\\Profiles", L"Phone").Text(), L"aac");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, root + L"\\Handheld\\Profiles"));
}

// ---------------------------------------------------------------------------------------------------
// Counters

TEST_F(Records, InstallCountersTellFreshFromRepeatedInstalls) {
    const std::wstring properties = Settings(L"Properties");
    const std::wstring installer = Settings(L"Installer");
    // The current date is fetched through the support modules. out writes into today, which the
    // first-install date is compared with.
    VXString today;
    VXDllString out(today);
    ASSERT_TRUE(VXSupportModules::Get().Dates()->GetCurrentDate(&out));

    // A pending release channel and its run count are set so the test can see which call clears
    // them.
    WriteStoredText(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install", L"beta");
    WriteStoredNumber(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install Run Count", 4);
    // First call, with both flags false. First Install becomes 1 and its date today, and a total
    // run count is written. File Associations - Set is not written and Install Count becomes 1.
    // The pending channel is cleared to empty text, a pending version is written and the run count
    // is deleted.
    Data().WriteInstallCounters(false, false);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, properties, L"Install - First Install").Number(), 1u);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, properties, L"Install - First Install Date").Text(), W(today));
    EXPECT_TRUE(ReadStored(HKEY_CURRENT_USER, properties, L"Install - Number Runs Total").exists);
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, properties, L"File Associations - Set").exists);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, installer, L"Install - Install Count").Number(), 1u);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install").Text(), L"");
    EXPECT_TRUE(ReadStored(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install Version").exists);
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install Run Count").exists);

    // Over an existing installation, as an upgrade: the release channel is left alone.
    WriteStoredText(HKEY_CURRENT_USER, properties, L"Install - First Install Date", L"long ago");
    WriteStoredText(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install", L"beta");
    WriteStoredNumber(HKEY_CURRENT_USER, properties, L"Install - Number Runs After Last Install", 12);
    // Second call, with both flags true. First Install becomes 0 and the old first-install date
    // stays. File Associations - Set becomes 1, the runs after the last install reset to 0, and
    // Install Count rises from 1 to 2.
    Data().WriteInstallCounters(true, true);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, properties, L"Install - First Install").Number(), 0u);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, properties, L"Install - First Install Date").Text(), L"long ago");
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, properties, L"File Associations - Set").Number(), 1u);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, properties, L"Install - Number Runs After Last Install").Number(), 0u);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, installer, L"Install - Install Count").Number(), 2u);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, installer, L"Release Channel - Pending Install").Text(), L"beta");
}

}  // namespace
