// File installation under Wine: the version rule with real component files, registration paths,
// 64-bit skips, folder progress, files held open by a second process (scheduled for the next start,
// kept for completion, or the Retry/Cancel message), the media server's stop, the support-module copy,
// obsolete files and the clean-up of an earlier install, and fonts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "TestFontBuilder.h"
#include "engine/win/CEarlierInstallCleanup.h"
#include "engine/win/CFileInstaller.h"
#include "engine/win/CFontTable.h"
#include "engine/win/CInstallationsRecord.h"
#include "engine/win/CProductData.h"
#include "foundation/win/VXDirectoryLister.h"
#include "foundation/win/VXFile.h"
#include "support/TestLinks.h"
#include "engine/ScriptedQuestions.h"

using namespace vxtest;

namespace {

class FileInstall : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test at once and prints the loader's log.
    void SetUp() override {
        ASSERT_TRUE(EngineWorld::Get().Loaded()) << Utf8(EngineWorld::Get().LoadFailure());
        // Every test starts from empty registry roots and the default product.
        EngineWorld::Get().Reset();
        const std::wstring name = Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A scratch folder named after the test, so each test's files are kept apart.
        folder_ = std::make_unique<ScratchFolder>(L"engine-" + name);
        destination_ = folder_->Path() + L"Program Files\\Sonarel 22\\";
        ::SHCreateDirectoryExW(nullptr, destination_.c_str(), nullptr);
        options_.destination = V(destination_);
        // Unattended unless a test clears it before calling Installer().
        unattended_ = true;
        // The setup folder is not created here; CopyFixture and WriteFileAt create it as they copy
        // into it.
        roots_ = EngineWorld::Get().Roots(folder_->Path());
        ::SHCreateDirectoryExW(nullptr, W(roots_.systemFolder).c_str(), nullptr);
        ::SHCreateDirectoryExW(nullptr, W(roots_.fontsFolder).c_str(), nullptr);
    }
    void TearDown() override {
        // Scheduled replacements that point into this test's folder are taken out of the system's
        // list again.
        if (folder_) RemovePendingRenamesUnder(folder_->Path());
    }

    static std::wstring Utf8ToWide(const char* text) {
        // The first call returns the length including the terminator; the string is sized one
        // less, and a failure (0) gives an empty string.
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
        if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
        return wide;
    }

    // Nobody answers the questions unless a test says a person is there (message boxes, answered by
    // a dialog driver).
    CFileInstaller Installer() {
        // A new installer on each call, but all of them share options_, result_, roots_ and
        // registrar_, so results and recorded calls build up across installers within one test.
        CFileInstaller installer(options_, result_, roots_, &registrar_);
        // With unattended_ false nothing is set here, and the installer keeps the questions it
        // already has.
        if (unattended_) installer.SetQuestions(&unattendedQuestions_);
        return installer;
    }
    // The clean-up of earlier installs working through |installer|.
    CEarlierInstallCleanup Cleanup(CFileInstaller& installer) { return CEarlierInstallCleanup(options_, installer, roots_); }
    // A fresh installer for each clean-up, so earlier installers in the test do not take part.
    void CleanDestination() {
        CFileInstaller installer = Installer();
        Cleanup(installer).CleanDestination();
    }
    // The pending operations as the completion list will store them.
    VXStringArray FileOperations() const { return PendingTexts(result_.fileOperations); }
    VXStringArray Registrations() const { return PendingTexts(result_.registrations); }
    std::wstring Setup() const { return W(roots_.setupFolder); }
    std::wstring System() const { return W(roots_.systemFolder); }
    std::wstring Fonts() const { return W(roots_.fontsFolder); }
    // Copies kept for completion live below the destination's "Setup\\":
    // Kept(L"Program\\VXCodec.dll") is the destination followed by "Setup\\Program\\VXCodec.dll".
    std::wstring Kept(const std::wstring& relative) const { return destination_ + L"Setup\\" + relative; }

    std::unique_ptr<ScratchFolder> folder_;
    std::wstring destination_;
    CEngineChoices options_;
    CEngineResult result_;
    bool unattended_ = true;
    CUnattendedQuestions unattendedQuestions_;
    CInstallRoots roots_;
    RecordingRegistrar registrar_;
};

// Compares every item with the text as engine strings; the first equal item ends the search.
bool Contains(const VXStringArray& list, const std::wstring& text) {
    for (const VXString& item : list) {
        if (item == V(text)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Version rule

TEST_F(FileInstall, ComponentsFollowTheVersionRule) {
    struct Case {
        const char* what;
        const wchar_t* source;  // fixture file
        // Null means the target does not exist before the install.
        const wchar_t* target;  // fixture file already installed, or null
        const wchar_t* name;
        int mode;
        // True when the source is expected to be written; false when the installed file is
        // expected to stay.
        bool copied;
    };
    // The same fixture pair checked under several target names: upper-case ".DLL", mixed-case
    // ".Ocx" and ".EXE" keep the version check, while ".txt" is copied whatever the versions;
    // always-overwrite ignores the versions altogether.
    const Case cases[] = {
        {"newer over older", L"EngineComponentV2.dll", L"EngineComponentV1.dll", L"VXCodec.dll", kInstallCheckVersion, true},
        {"older over newer", L"EngineComponentV1.dll", L"EngineComponentV2.dll", L"VXCodec.dll", kInstallCheckVersion, false},
        {"same version", L"EngineComponentV2b.dll", L"EngineComponentV2.dll", L"VXCodec.dll", kInstallCheckVersion, false},
        {"target missing", L"EngineComponentV1.dll", nullptr, L"VXCodec.dll", kInstallCheckVersion, true},
        {"no version information, target missing", L"EngineComponentPlain.dll", nullptr, L"VXCodec.dll",
         kInstallCheckVersion, true},
        {"no version information over a versioned file", L"EngineComponentPlain.dll", L"EngineComponentV1.dll",
         L"VXCodec.dll", kInstallCheckVersion, false},
        {"upper-case extension keeps the newer file", L"EngineComponentV1.dll", L"EngineComponentV2.dll", L"VXCODEC.DLL",
         kInstallCheckVersion, false},
        {"upper-case extension, newer source", L"EngineComponentV2.dll", L"EngineComponentV1.dll", L"VXCodec.Ocx",
         kInstallCheckVersion, true},
        {"older program file", L"EngineComponentV1.dll", L"EngineComponentV2.dll", L"Player.EXE", kInstallCheckVersion, false},
        {"a text file is always copied", L"EngineComponentV1.dll", L"EngineComponentV2.dll", L"notes.txt",
         kInstallCheckVersion, true},
        {"always overwrite", L"EngineComponentV1.dll", L"EngineComponentV2.dll", L"VXCodec.dll", kInstallAlwaysOverwrite,
         true},
    };
    // All cases reuse one source path and one target path, hence the deletions at both ends of the
    // loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring source = Setup() + L"System\\Check Version\\" + c.name;
        const std::wstring target = System() + c.name;
        ::DeleteFileW(target.c_str());
        ASSERT_TRUE(CopyFixture(c.source, source));
        if (c.target) {
            ASSERT_TRUE(CopyFixture(c.target, target));
        }
        VXStringArray list;
        const CFileResult result = Installer().InstallFile(V(source), V(target), &list, c.mode);
        // kUpToDate is expected whenever the source is not written, including the same-version
        // case with different bytes.
        EXPECT_EQ(result, c.copied ? CFileResult::kWritten : CFileResult::kUpToDate);
        // The target holds the source fixture when copied and the earlier one otherwise, which
        // shows the rule and not only the returned code.
        EXPECT_TRUE(HoldsFixture(target, c.copied ? c.source : c.target));
        ::DeleteFileW(source.c_str());
    }
}

TEST_F(FileInstall, ReplacingLeavesNoTemporaryFileAndTouchesNoOtherFile) {
    // Both files are made read-only, so the replacement has to clear attributes on the target and
    // still read the source.
    const std::wstring source = Setup() + L"Playvane\\VXCodec.dll";
    const std::wstring target = destination_ + L"VXCodec.dll";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", target));
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY);
    // The ".new" name next to the target is already taken by an unrelated file.
    ASSERT_TRUE(WriteFileAt(target + L".new", "left by someone"));  // the natural temporary name is taken
    EXPECT_EQ(Installer().InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite), CFileResult::kWritten);
    EXPECT_TRUE(HoldsFixture(target, L"EngineComponentV2.dll"));
    // The installed file ends up with no read-only attribute.
    EXPECT_EQ(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "attributes are cleared";
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW((destination_ + L"*").c_str(), &entry);
    std::vector<std::wstring> names;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Skips "." and "..", together with any name that starts with a dot.
            if (entry.cFileName[0] != L'.') names.push_back(entry.cFileName);
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    std::sort(names.begin(), names.end());
    // Exactly the two names remain, so whatever temporary name the installer used has been removed
    // and the stranger's ".new" is left alone.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"VXCodec.dll", L"VXCodec.dll.new"}));
    // The stranger's ".new" file still holds its own bytes.
    EXPECT_EQ(FileBytes(target + L".new"), "left by someone");
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---------------------------------------------------------------------------------------------------
// Registration

TEST_F(FileInstall, RegisterableFilesAreQueuedOrRegistered) {
    struct Case {
        const char* what;
        const wchar_t* relative;  // below the destination
        const wchar_t* installed; // fixture already there, or null
        bool withList;
        // Value put into roots_.windows64 for the case.
        int windows64;
        // An empty string means no registrar call at all is expected.
        const char* call;   // registrar call expected, or ""
        bool listed;        // target appended to the list
    };
    // With a list, registerable targets are appended to it instead of registered; without a list
    // they are registered in process now; 64-bit files go to the 64-bit registrar and are not
    // listed.
    const Case cases[] = {
        {"copied with a list", L"VXCodec.dll", nullptr, true, 1, "", true},
        {"copied without a list", L"VXCodec.dll", nullptr, false, 1, "inproc", false},
        {"older source still registers the installed file", L"VXCodec.dll", L"EngineComponentV2.dll", true, 1, "", true},
        {"filter", L"Filters\\Splitter.ax", nullptr, true, 1, "", true},
        {"control", L"Player.ocx", nullptr, true, 1, "", true},
        {"programs are not registered", L"Sonarel.exe", nullptr, true, 1, "", false},
        {"the shell extension is never registered here", L"VXShellExt.dll", nullptr, true, 1, "", false},
        {"upper case is not registerable", L"CODEC.DLL", nullptr, true, 1, "", false},
        {"64-bit file through the 64-bit registrar", L"x64\\VXCodec.dll", nullptr, true, 1, "regsvr64", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls are recorded on the fixture's registrar, so they are cleared for every case.
        registrar_.calls.clear();
        roots_.windows64 = c.windows64;
        const std::wstring name = c.relative;
        const std::wstring source = Setup() + L"Playvane\\" + name;
        const std::wstring target = destination_ + name;
        ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", source));
        if (c.installed) {
            ASSERT_TRUE(CopyFixture(c.installed, target));
        }
        VXStringArray list;
        // The returned code is not checked here; only registration is.
        Installer().InstallFile(V(source), V(target), c.withList ? &list : nullptr, kInstallCheckVersion);
        // A non-empty call name means exactly one call, to the target path.
        if (*c.call) {
            ASSERT_EQ(registrar_.calls.size(), 1u);
            EXPECT_EQ(registrar_.calls[0].kind, c.call);
            EXPECT_EQ(registrar_.calls[0].path, V(target));
        } else {
            EXPECT_TRUE(registrar_.calls.empty());
        }
        EXPECT_EQ(Contains(list, target), c.listed);
        // Nothing goes to the completion list's registrations in any of these cases, since none of
        // the targets is in use.
        EXPECT_TRUE(Registrations().IsEmpty());
    }
}

// ---------------------------------------------------------------------------------------------------
// 64-bit files and support modules

TEST_F(FileInstall, SixtyFourBitFilesInstallOnlyOnSixtyFourBitWindows) {
    struct Case {
        const char* what;
        std::wstring target;
        int windows64;
        CFileResult result;
    };
    // Names under an "x64" folder, whatever the case of its letters and however deep, are skipped
    // on 32-bit Windows; so is the 64-bit ASIO driver, wherever it goes.
    const Case cases[] = {
        {"x64 folder on 32-bit Windows", destination_ + L"x64\\VXCodec.dll", 0, CFileResult::kSkipped64Bit},
        {"x64 subfolder on 32-bit Windows", destination_ + L"X64\\Plugins\\notes.txt", 0, CFileResult::kSkipped64Bit},
        {"ASIO driver in the program folder", destination_ + L"Plugins\\VextonASIODriver64.dll", 0,
         CFileResult::kSkipped64Bit},
        {"ASIO driver in the system folder", System() + L"VextonASIODriver64.dll", 0, CFileResult::kSkipped64Bit},
        {"32-bit file on 32-bit Windows", destination_ + L"VXCodec.dll", 0, CFileResult::kWritten},
        {"x64 folder on 64-bit Windows", destination_ + L"x64\\VXCodec.dll", 1, CFileResult::kWritten},
        {"ASIO driver on 64-bit Windows", System() + L"VextonASIODriver64.dll", 1, CFileResult::kWritten},
    };
    const std::wstring source = Setup() + L"Playvane\\file.bin";
    // One source file serves every case; only the target name decides.
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", source));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roots_.windows64 = c.windows64;
        ::DeleteFileW(c.target.c_str());
        EXPECT_EQ(Installer().InstallFile(V(source), V(c.target), nullptr, kInstallAlwaysOverwrite), c.result);
        // A file appears exactly when the result is kWritten; skipped cases leave nothing behind.
        EXPECT_EQ(Exists(c.target), c.result == CFileResult::kWritten);
    }
}

TEST_F(FileInstall, SupportModulesAreLeftToTheirOwnCopy) {
    struct Case {
        const wchar_t* path;
        bool module;
    };
    // Module names match in any letter case and under an "x64" folder, a ".sig" companion of a
    // module counts, and a longer name that merely begins with a module's name does not.
    const Case cases[] = {
        {L"C:\\Setup\\Playvane\\VXTools.dll", true}, {L"C:\\Setup\\Playvane\\vximage.DLL", true},
        {L"C:\\Setup\\Playvane\\x64\\VXWMFactory.dll", true}, {L"C:\\Setup\\Playvane\\VXImageTools.dll", false},
        {L"C:\\Setup\\Playvane\\VXTelevision.dll.sig", true}, {L"C:\\Setup\\Playvane\\Sonarel.exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CFileInstaller::IsSupportModule(V(c.path)), c.module) << Utf8(c.path);

    const std::wstring source = Setup() + L"Playvane\\VXReader.dll";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", source));
    // Installing a support module by itself writes nothing and reports kSupportModule.
    EXPECT_EQ(Installer().InstallFile(V(source), V(destination_ + L"VXReader.dll"), nullptr, kInstallAlwaysOverwrite),
              CFileResult::kSupportModule);
    // Such files are copied only by CopySupportModules.
    EXPECT_FALSE(Exists(destination_ + L"VXReader.dll"));
}

// ---------------------------------------------------------------------------------------------------
// Folders and progress

TEST_F(FileInstall, FoldersInstallWholeAndReportProgressByBytes) {
    const std::wstring source = Setup() + L"Playvane\\";
    // 10010 bytes in all, including an empty file, nested folders and a name outside ASCII.
    const std::vector<std::pair<std::wstring, size_t>> files = {
        {L"Sonarel.exe", 4000}, {L"Skins\\Standard View\\main.xml", 1000}, {L"Data\\Empty.txt", 0},
        {L"Plugins\\Input\\in_vxcd.dll", 5000}, {L"Caf\u00E9 \u00DCber.txt", 10}};
    for (const auto& [name, size] : files) ASSERT_TRUE(WriteFileAt(source + name, std::string(size, 'x')));
    RecordingPage page;
    VXStringArray list;
    EXPECT_TRUE(Installer().InstallFolder(kInstallAlwaysOverwrite, &page, V(source), V(destination_), &list));
    for (const auto& [name, size] : files) {
        EXPECT_EQ(FileBytes(destination_ + name), std::string(size, 'x')) << Utf8(name);
    }
    ASSERT_FALSE(page.ranges.empty());
    // The range is set to 0 to 100 first, so positions are percentages of bytes.
    EXPECT_EQ(page.ranges.front(), std::make_pair(0, 100));
    ASSERT_FALSE(page.positions.empty());
    EXPECT_EQ(page.positions.front(), 0);
    EXPECT_EQ(page.positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(page.positions.begin(), page.positions.end()));
    // One pump for each of the 5 files plus one more, 6 in all.
    EXPECT_EQ(page.pumps, static_cast<int>(files.size()) + 1);
    // A registerable file installed through a folder is appended to the list as well.
    EXPECT_TRUE(Contains(list, destination_ + L"Plugins\\Input\\in_vxcd.dll"));

    // A folder of empty files stays at 0 %.
    const std::wstring empty = Setup() + L"Empty Folder\\";
    // Both files are empty, so the total is 0 bytes.
    ASSERT_TRUE(WriteFileAt(empty + L"a.txt", ""));
    ASSERT_TRUE(WriteFileAt(empty + L"b\\c.txt", ""));
    RecordingPage quiet;
    EXPECT_TRUE(Installer().InstallFolder(kInstallAlwaysOverwrite, &quiet, V(empty), V(destination_ + L"Empty\\"), nullptr));
    // With 0 bytes in all only the starting position 0 is reported and it never reaches 100.
    EXPECT_EQ(quiet.positions, std::vector<int>{0});
    // Empty files in nested folders are still installed.
    EXPECT_TRUE(Exists(destination_ + L"Empty\\b\\c.txt"));
}

// A large folder with a file in use, an installed file to replace, a support module and registerable
// files throughout: the file in use is scheduled in its place and everything else is installed, with
// the registration list in the order the folder lists its files.
TEST_F(FileInstall, ALargeFolderInstallsAsIfFileByFile) {
    const std::wstring source = Setup() + L"Playvane\\";
    std::vector<std::pair<std::wstring, std::string>> files;
    // 300 files in "Folder 0" to "Folder 6"; when i % 3 is not 0 a "Sub n" level is added. For
    // example i = 154 gives "Folder 0\\Sub 4\\file 154.dll", and i = 200 gives "Folder 4\\Sub
    // 0\\file 200.dat".
    for (int i = 0; i < 300; ++i) {
        const std::wstring folder = L"Folder " + std::to_wstring(i % 7) + (i % 3 ? L"\\Sub " + std::to_wstring(i % 5) : L"") + L"\\";
        // Multiples of 11 become ".dll" (28 names from 0 to 297) and other multiples of 13 become
        // ".ocx" (20 names); everything else is ".dat".
        const wchar_t* extension = i % 11 == 0 ? L".dll" : (i % 13 == 0 ? L".ocx" : L".dat");
        files.push_back({folder + L"file " + std::to_wstring(i) + extension,
                         std::string(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26))});
    }
    for (const auto& [name, bytes] : files) ASSERT_TRUE(WriteFileAt(source + name, bytes));
    // A support module in the folder's root, which the folder install has to leave for
    // CopySupportModules.
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", source + L"VXReader.dll"));
    // Index 154 is a ".dll"; an earlier copy is put in place and held open while the folder
    // installs.
    const std::wstring held = destination_ + files[154].first;  // a ".dll" in the middle of the list
    // Index 200, a ".dat" with an earlier copy, has to be replaced in place.
    const std::wstring replaced = destination_ + files[200].first;
    ASSERT_TRUE(WriteFileAt(held, "installed earlier"));
    ASSERT_TRUE(WriteFileAt(replaced, "installed earlier"));

    RecordingPage page;
    VXStringArray list;
    {
        // Scoped, so the helper lets go before the results are read.
        FileHolder holder(held);
        ASSERT_TRUE(holder.Held());
        EXPECT_TRUE(Installer().InstallFolder(kInstallAlwaysOverwrite, &page, V(source), V(destination_), &list));
    }

    for (const auto& [name, bytes] : files) {
        if (destination_ + name == held) continue;
        EXPECT_EQ(FileBytes(destination_ + name), bytes) << Utf8(name);
    }
    EXPECT_EQ(FileBytes(held), "installed earlier") << "the file in use is untouched";
    // The new bytes for the held file wait under "Setup\\Program\\" with the same relative path.
    const std::wstring kept = Kept(L"Program\\" + files[154].first);
    EXPECT_EQ(FileBytes(kept), files[154].second);
    EXPECT_TRUE(HasPendingRename(kept, held));
    EXPECT_TRUE(result_.restartNeeded);
    // Only the held file goes to the completion registrations; everything else is in the list.
    EXPECT_EQ(Registrations().Count(), 1);
    EXPECT_TRUE(Contains(Registrations(), held + L"|_REGISTERFILE"));
    EXPECT_FALSE(Exists(destination_ + L"VXReader.dll")) << "support modules are copied on their own";

    // The registration list holds every other registerable file, in the order the folder lists them.
    VXStringArray expected;
    VXDirectoryLister lister(V(source), VXString(), true);
    for (const VXString& file : lister.Items()) {
        // Mid cuts the source prefix, so the relative part is moved below the destination.
        const VXString target = V(destination_) + file.Mid(static_cast<int>(source.size()));
        // Any target other than the held one that is registerable and not a support module is
        // expected, in the order this listing gives.
        if (CFileInstaller::IsRegisterable(file) && !CFileInstaller::IsSupportModule(file) && target != V(held)) {
            expected.Add(target);
        }
    }
    // A guard that the generated names actually produced registerable files.
    ASSERT_GT(expected.Count(), 30);
    ASSERT_EQ(list.Count(), expected.Count());
    // Compares one entry at a time, so a failure names the first position that differs.
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(Utf8(W(list[i])), Utf8(W(expected[i]))) << i;

    // Progress by bytes, once per file, never backwards.
    EXPECT_EQ(page.pumps, static_cast<int>(files.size()) + 2);
    ASSERT_FALSE(page.positions.empty());
    EXPECT_EQ(page.positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(page.positions.begin(), page.positions.end()));
    // Replacing an installed file leaves no ".new" beside it.
    EXPECT_FALSE(Exists(replaced + L".new"));
}

// ---------------------------------------------------------------------------------------------------
// Files in use

TEST_F(FileInstall, AFileInUseIsReplacedAtTheNextStart) {
    const std::wstring source = Setup() + L"Playvane\\VXCodec.dll";
    const std::wstring target = destination_ + L"VXCodec.dll";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", target));
    FileHolder holder(target);
    ASSERT_TRUE(holder.Held());
    VXStringArray list;
    // The holder shares nothing, so the target cannot be replaced now and the new copy is
    // scheduled instead.
    EXPECT_EQ(Installer().InstallFile(V(source), V(target), &list, kInstallCheckVersion), CFileResult::kScheduled);
    // Released before the checks so the target can be read.
    holder.Release();

    EXPECT_TRUE(HoldsFixture(target, L"EngineComponentV1.dll")) << "the installed file is untouched";
    const std::wstring kept = Kept(L"Program\\VXCodec.dll");
    EXPECT_TRUE(HoldsFixture(kept, L"EngineComponentV2.dll"));
    EXPECT_TRUE(HasPendingRename(kept, target));
    EXPECT_TRUE(result_.restartNeeded);
    // Scheduling an ordinary component leaves this flag as it was.
    EXPECT_TRUE(result_.shellExtensionCurrent);
    EXPECT_TRUE(Contains(Registrations(), target + L"|_REGISTERFILE"));
    // The target is left out of the list, because it is registered only after the replacement.
    EXPECT_FALSE(Contains(list, target)) << "registered only after the replacement";
    // A scheduled replacement is not also written to the completion file operations.
    EXPECT_TRUE(FileOperations().IsEmpty());
}

TEST_F(FileInstall, LockedShellExtensionsAndFontsNeedNoRestart) {
    struct Case {
        const char* what;
        std::wstring target;
        int mode;
        std::wstring kept;
        bool shellExtensionCurrent;
    };
    // The shell extension in both folders and a font file: all scheduled without asking for a
    // restart; only the shell extension clears shellExtensionCurrent.
    const Case cases[] = {
        {"shell extension", destination_ + L"VXShellExt.dll", kInstallAlwaysOverwrite, Kept(L"Program\\VXShellExt.dll"), false},
        {"64-bit shell extension", destination_ + L"x64\\VXShellExt.dll", kInstallAlwaysOverwrite,
         Kept(L"Program\\x64\\VXShellExt.dll"), false},
        {"font", Fonts() + L"Sonarel Symbols.ttf", kInstallFontFile, Kept(L"Fonts\\Sonarel Symbols.ttf"), true},
    };
    // Set so the "x64" case is not skipped as a 64-bit file.
    roots_.windows64 = 1;
    const std::wstring source = Setup() + L"Playvane\\new.bin";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // result_ is shared across cases, so both flags are reset before each one.
        result_.shellExtensionCurrent = true;
        result_.restartNeeded = false;
        // CopyFixture overwrites, so every case starts from the earlier fixture in place.
        ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", c.target));
        FileHolder holder(c.target);
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(Installer().InstallFile(V(source), V(c.target), nullptr, c.mode), CFileResult::kScheduled);
        holder.Release();
        EXPECT_FALSE(result_.restartNeeded);
        EXPECT_EQ(result_.shellExtensionCurrent, c.shellExtensionCurrent);
        EXPECT_TRUE(HoldsFixture(c.kept, L"EngineComponentV2.dll"));
        EXPECT_TRUE(HasPendingRename(c.kept, c.target));
        EXPECT_TRUE(HoldsFixture(c.target, L"EngineComponentV1.dll"));
    }
    // None of the three targets goes to the registrations list.
    EXPECT_TRUE(Registrations().IsEmpty()) << "the shell extension is registered by the product";
}

// What the install notes as placed for its record: everything it wrote, kept or left up to date in the
// destination, with the folders above it; nothing outside the destination (system files, fonts).
TEST_F(FileInstall, WhatIsWrittenKeptOrUpToDateInTheDestinationIsNotedAsPlaced) {
    // Refusing every scheduling request turns a file in use into one kept for completion.
    roots_.replaceAtRestart = [](const VXString&, const VXString&) { return false; };
    // One installer for the whole test, so Placed() collects every step below.
    CFileInstaller installer = Installer();
    const std::wstring source = Setup() + L"Playvane\\Plugins\\in_new.dll";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    ASSERT_TRUE(WriteFileAt(Setup() + L"Playvane\\VXTools.dll", "tools"));
    // Written.
    EXPECT_EQ(installer.InstallFile(V(source), V(destination_ + L"Plugins\\in_new.dll"), nullptr, kInstallAlwaysOverwrite),
              CFileResult::kWritten);
    // Up to date by the version rule: the installed file stays, and it is the product's.
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", destination_ + L"Codecs\\same.dll"));
    // The installed copy has the same bytes and version as the source, so it stays and is still
    // recorded.
    EXPECT_EQ(installer.InstallFile(V(source), V(destination_ + L"Codecs\\same.dll"), nullptr, kInstallCheckVersion),
              CFileResult::kUpToDate);
    // In use, not schedulable: kept in "Setup\" for completion.
    ASSERT_TRUE(CopyFixture(L"EngineComponentPlain.dll", destination_ + L"Busy.dll"));
    {
        FileHolder holder(destination_ + L"Busy.dll");
        ASSERT_TRUE(holder.Held());
        // Kept, since scheduling is refused.
        EXPECT_EQ(installer.InstallFile(V(source), V(destination_ + L"Busy.dll"), nullptr, kInstallAlwaysOverwrite),
                  CFileResult::kKept);
    }
    // Outside the destination.
    EXPECT_EQ(installer.InstallFile(V(source), V(System() + L"in_new.dll"), nullptr, kInstallAlwaysOverwrite),
              CFileResult::kWritten);
    ASSERT_TRUE(installer.CopySupportModules());

    std::vector<std::wstring> placed;
    for (const VXString& entry : installer.Placed().Entries()) placed.push_back(W(entry));
    // Relative to the destination, each folder comes before what it holds, and the kept copy is
    // noted under "Setup\\" as well as under the target's own name.
    const std::vector<std::wstring> expected = {L"Plugins\\", L"Plugins\\in_new.dll", L"Codecs\\", L"Codecs\\same.dll",
                                                L"Setup\\", L"Setup\\Program\\", L"Setup\\Program\\Busy.dll",
                                                L"Busy.dll"};
    // The support modules copied at the end come after these entries, so only the start of the
    // list is compared exactly.
    ASSERT_GE(placed.size(), expected.size());
    EXPECT_EQ(std::vector<std::wstring>(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    // No entry has a drive colon: the system-folder file and anything else outside the destination
    // are not noted.
    for (const std::wstring& entry : placed) EXPECT_EQ(entry.find(L':'), std::wstring::npos) << Utf8(entry);
    // The support modules copied beside the program.
    EXPECT_NE(std::find(placed.begin(), placed.end(), L"VXTools.dll"), placed.end());
}

TEST_F(FileInstall, WhenSchedulingIsRefusedEachFileIsKeptUnderItsOwnPath) {
    roots_.windows64 = 1;
    std::vector<std::pair<std::wstring, std::wstring>> asked;
    // Records every scheduling request and refuses it, so each file is kept and the requests can
    // be counted.
    roots_.replaceAtRestart = [&](const VXString& kept, const VXString& target) {
        asked.emplace_back(W(kept), W(target));
        return false;
    };
    struct Case {
        const wchar_t* source;
        std::wstring target;
        std::wstring kept;
    };
    // Three different sources over the same plain installed file, including both shell extensions.
    const Case cases[] = {
        {L"EngineComponentV1.dll", destination_ + L"VXShellExt.dll", Kept(L"Program\\VXShellExt.dll")},
        {L"EngineComponentV2.dll", destination_ + L"x64\\VXShellExt.dll", Kept(L"Program\\x64\\VXShellExt.dll")},
        {L"EngineComponentV2b.dll", destination_ + L"VXCodec.dll", Kept(L"Program\\VXCodec.dll")},
    };
    VXStringArray list;
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.target));
        const std::wstring source = Setup() + L"Source " + c.source;
        ASSERT_TRUE(CopyFixture(c.source, source));
        ASSERT_TRUE(CopyFixture(L"EngineComponentPlain.dll", c.target));
        FileHolder holder(c.target);
        ASSERT_TRUE(holder.Held());
        // The same list is passed in every case, so it gathers what each one adds.
        EXPECT_EQ(Installer().InstallFile(V(source), V(c.target), &list, kInstallAlwaysOverwrite), CFileResult::kKept);
        holder.Release();
        EXPECT_TRUE(HoldsFixture(c.kept, c.source));
        EXPECT_TRUE(HoldsFixture(c.target, L"EngineComponentPlain.dll"));
        // Each kept copy becomes a "kept|target" file operation for completion.
        EXPECT_TRUE(Contains(FileOperations(), c.kept + L"|" + c.target));
    }
    EXPECT_EQ(FileOperations().GetCount(), 3);
    // Scheduling was asked once per file before the file was kept.
    EXPECT_EQ(asked.size(), 3u);
    // Kept files need no restart.
    EXPECT_FALSE(result_.restartNeeded);
    // The kept component is registered once completion replaced it, and its installed copy now.
    EXPECT_TRUE(Contains(Registrations(), destination_ + L"VXCodec.dll|_REGISTERFILE"));
    EXPECT_TRUE(Contains(list, destination_ + L"VXCodec.dll"));
    EXPECT_EQ(Registrations().GetCount(), 1);
}

TEST_F(FileInstall, NothingIsLostWhenTheNewFileCannotBeRead) {
    const std::wstring source = Setup() + L"Playvane\\Sonarel.exe";
    const std::wstring target = destination_ + L"Sonarel.exe";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    ASSERT_TRUE(WriteFileAt(target, "the user's working copy"));
    LogCapture log;
    // The source is held without sharing, so it cannot be read at all.
    FileHolder unreadable(source);
    ASSERT_TRUE(unreadable.Held());
    // One installer, so its Outcome can be read after the call.
    CFileInstaller installer = Installer();
    EXPECT_EQ(installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite), CFileResult::kFailed);
    unreadable.Release();
    // The failure is also recorded in the installer's outcome as a failed step.
    EXPECT_EQ(installer.Outcome().result, CStepResult::kFailed);
    // The target keeps its earlier bytes when the new file cannot be read.
    EXPECT_EQ(FileBytes(target), "the user's working copy");
    EXPECT_TRUE(log.Contains(u"CFileInstaller", u"Failure Copying System File: " + V(target).ToU16()));
    EXPECT_TRUE(log.Contains(u"ReportCriticalError", u"Install Wizard encountered a critical error"));
    // No temporary file is left next to the target.
    EXPECT_FALSE(Exists(target + L".new"));
    EXPECT_TRUE(FileOperations().IsEmpty());
}

TEST_F(FileInstall, AFileThatCannotBeKeptAsksToRetryOrCancel) {
    // Not unattended: the installer's questions appear as message boxes, which the DialogSequence
    // drivers below answer.
    unattended_ = false;
    // Scheduling is refused, so the only way left is keeping the file under "Setup\\".
    roots_.replaceAtRestart = [](const VXString&, const VXString&) { return false; };
    const std::wstring source = Setup() + L"Playvane\\Sonarel.exe";
    const std::wstring target = destination_ + L"Sonarel.exe";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", target));
    // While this file exists the "Setup" folder cannot be created, so keeping fails too and the
    // installer asks.
    const std::wstring blocker = destination_ + L"Setup";  // a file where the kept copies' folder belongs
    const std::wstring expectedText =
        L"Install Wizard could not copy necessary files to the destination folder.\r\n\r\n"
        L"Please ensure that the file '" + target + L"' is not in use.";

    {  // Cancel: the critical error follows and the install stops.
        ASSERT_TRUE(WriteFileAt(blocker, "in the way"));
        FileHolder holder(target);
        ASSERT_TRUE(holder.Held());
        // Cancel answers the Retry/Cancel box, and OK answers the critical-error box that follows.
        DialogSequence dialogs({{L"Cancel", nullptr}, {L"OK", nullptr}});
        CFileInstaller installer = Installer();
        EXPECT_EQ(installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite), CFileResult::kFailed);
        // Seen() joins the driver, so both answered boxes have been recorded.
        const std::vector<SeenDialog>& seen = dialogs.Seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].caption, L"Failure Copying System File");
        EXPECT_EQ(seen[0].text, expectedText);
        EXPECT_EQ(seen[0].buttons, (std::vector<std::wstring>{L"Retry", L"Cancel"}));
        EXPECT_EQ(seen[1].caption, L"Install Error");
        // Checked with rfind at position 0, so the text only has to begin with this sentence.
        EXPECT_EQ(seen[1].text.rfind(L"Install Wizard encountered a critical error and must close.", 0), 0u) << Utf8(seen[1].text);
        EXPECT_EQ(installer.Outcome().result, CStepResult::kFailed);
        holder.Release();
        EXPECT_TRUE(HoldsFixture(target, L"EngineComponentV1.dll"));
    }
    {  // Retry after the obstacle is gone: the file is kept for completion.
        FileHolder holder(target);
        ASSERT_TRUE(holder.Held());
        // The blocker is deleted just before Retry is pressed, so the next attempt can create
        // "Setup\\" and keep the file.
        DialogSequence dialogs({{L"Retry", [&] { ::DeleteFileW(blocker.c_str()); }}});
        CFileInstaller installer = Installer();
        EXPECT_EQ(installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite), CFileResult::kKept);
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        // After a successful retry the step counts as done.
        EXPECT_EQ(installer.Outcome().result, CStepResult::kDone);
        EXPECT_TRUE(Contains(FileOperations(), Kept(L"Program\\Sonarel.exe") + L"|" + target));
    }
}

// The retry loop asks whoever runs the install; scripted answers drive it here without any box (the
// message service is silent for the test, so a box that slipped past the questions waits for nobody).
TEST_F(FileInstall, ScriptedAnswersDriveTheRetryLoop) {
    // As in the message-box test: no scheduling, so a held program file can only be kept.
    roots_.replaceAtRestart = [](const VXString&, const VXString&) { return false; };
    roots_.windows64 = 0;
    const std::wstring source = Setup() + L"Playvane\\Sonarel.exe";
    const std::wstring target = destination_ + L"Sonarel.exe";
    const std::wstring module = destination_ + L"VXImage.dll";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    // The support module's source, for the cases that run CopySupportModules.
    ASSERT_TRUE(WriteFileAt(Setup() + L"Playvane\\VXImage.dll", "image"));
    const std::wstring blocker = destination_ + L"Setup";  // a file where the kept copies' folder belongs

    struct Case {
        const char* what;
        bool supportModule;  // the support-module copy instead of a program file
        std::vector<bool> answers;
        bool freedAtLastRetry;  // the obstacle goes before the last "retry" is given
        bool succeeds;
    };
    const Case cases[] = {
        {"retry, then the file is kept", false, {true}, true, true},
        {"cancel", false, {false}, false, false},
        {"retry while still in use, then cancel", false, {true, false}, false, false},
        {"support module: retry, then copied", true, {true}, true, true},
        {"support module: cancel", true, {false}, false, false},
    };
    // Boxes that would otherwise show are silenced for this test; it is turned back on at the end.
    VXSupportModules::Get().SetSilent(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring held = c.supportModule ? module : target;
        // Each case puts back the earlier file it will hold: either the module or the program.
        ASSERT_TRUE(c.supportModule ? WriteFileAt(module, "old image") : CopyFixture(L"EngineComponentV1.dll", target));
        // Every case starts with the blocker in place.
        ASSERT_TRUE(WriteFileAt(blocker, "in the way"));
        // Held through a unique_ptr so an answer's before action can free the file by resetting
        // it.
        auto holder = std::make_unique<FileHolder>(held);
        ASSERT_TRUE(holder->Held());
        ScriptedQuestions questions;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            ScriptedQuestions::RetryAnswer answer;
            answer.retry = c.answers[i];
            // Only the last answer frees the obstacle, and only in cases that are meant to
            // succeed.
            if (c.freedAtLastRetry && i + 1 == c.answers.size()) {
                // A program file is kept once its folder can be made; a support module is copied once
                // it is free.
                answer.before = [&] {
                    if (c.supportModule) holder.reset();
                    else ::DeleteFileW(blocker.c_str());
                };
            }
            questions.retryAnswers.push_back(answer);
        }
        // A fresh result, so operations kept in earlier cases do not carry over.
        result_ = CEngineResult();
        CFileInstaller installer = Installer();
        // Replaces the unattended questions that Installer() set.
        installer.SetQuestions(&questions);
        bool succeeded;
        if (c.supportModule) {
            succeeded = installer.CopySupportModules();
        } else {
            const CFileResult result = installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite);
            // For a program file success means kKept; anything else has to be kFailed.
            succeeded = result == CFileResult::kKept;
            if (!succeeded) {
                EXPECT_EQ(result, CFileResult::kFailed);
            }
        }
        // Released in every case, including those that failed.
        holder.reset();
        EXPECT_EQ(succeeded, c.succeeds);
        // One retry question for each scripted answer, each naming the held file.
        EXPECT_EQ(questions.retriedFiles.size(), c.answers.size());
        for (const VXString& file : questions.retriedFiles) EXPECT_EQ(W(file), held);
        // A critical error is reported once when the step fails, and never when it succeeds.
        EXPECT_EQ(questions.criticalErrors, c.succeeds ? 0 : 1);
        if (c.succeeds) {
            EXPECT_EQ(installer.Outcome().result, CStepResult::kDone);
        } else {
            EXPECT_EQ(installer.Outcome().result, CStepResult::kFailed);
            // The failure reason names the held file.
            EXPECT_NE(installer.Outcome().reason.ToU16().find(V(held).ToU16()), std::u16string::npos)
                << installer.Outcome().reason.ToUtf8();
        }
        EXPECT_EQ(questions.restartQuestions, 0);
        ::DeleteFileW(blocker.c_str());
        DeleteTree(blocker + L"\\");
        RemovePendingRenamesUnder(folder_->Path());
    }
    VXSupportModules::Get().SetSilent(false);
}

// ---------------------------------------------------------------------------------------------------
// Media server

// A message-only window of the test's thread that notes whether a message posted to it was dispatched.
class MessageProbe {
public:
    MessageProbe() {
        // The process id keeps the class name apart from other test processes.
        const std::wstring name = L"VXTest Engine Probe " + Pid();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &MessageProbe::Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name.c_str();
        ::RegisterClassW(&windowClass);
        // A message-only window, owned by the creating thread, so its messages are dispatched only
        // when that thread pumps.
        window_ = ::CreateWindowExW(0, name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
        // The window's user data points at received_, which is why the probe cannot be copied or
        // moved.
        if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received_));
    }
    ~MessageProbe() {
        if (window_) ::DestroyWindow(window_);
    }
    MessageProbe(const MessageProbe&) = delete;
    MessageProbe& operator=(const MessageProbe&) = delete;

    // Posting only queues the message; Received() turns true once something on this thread
    // dispatches it.
    bool Post() { return window_ && ::PostMessageW(window_, kProbeMessage, 0, 0); }
    bool Received() const { return received_; }

private:
    // Taken from the WM_APP range, which is free for an application's own messages.
    static constexpr UINT kProbeMessage = WM_APP + 61;
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kProbeMessage) {
            // The flag is set only when the user data is non-null.
            if (auto* flag = reinterpret_cast<bool*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) *flag = true;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    bool received_ = false;
};

TEST_F(FileInstall, TheMediaServerIsAskedToStopBeforeItIsReplaced) {
    const std::wstring source = Setup() + L"Playvane\\Server\\TolvarServer.exe";
    const std::wstring target = destination_ + L"Server\\TolvarServer.exe";
    // The recorder stands in for the server at both source and target; the test expects it to
    // leave its arguments in "<path>.args".
    ASSERT_TRUE(CopyFixture(L"ArgRecorder.exe", source));
    ASSERT_TRUE(CopyFixture(L"ArgRecorder.exe", target));
    CFileInstaller installer = Installer();
    // The clean-up has to exist alongside the installer for the server stop to happen during
    // InstallFile.
    CEarlierInstallCleanup cleanup = Cleanup(installer);
    EXPECT_EQ(installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite), CFileResult::kWritten);
    // An installed server is given "stop" before it is replaced.
    EXPECT_EQ(FileBytes(target + L".args"), "stop\n");

    // A server that does not stop in time is logged and the install goes on; meanwhile the thread's
    // windows keep getting their messages.
    LogCapture log;
    MessageProbe probe;
    ASSERT_TRUE(probe.Post());
    // The installer waits at most 300 ms for the server to stop.
    roots_.serverStopTimeoutMs = 300;
    ::SetEnvironmentVariableW(L"VX_RECORDER_SLEEP", L"30000");
    const DWORD started = ::GetTickCount();
    CFileInstaller slowInstaller = Installer();
    CEarlierInstallCleanup slowCleanup = Cleanup(slowInstaller);
    const CFileResult slow = slowInstaller.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite);
    ::SetEnvironmentVariableW(L"VX_RECORDER_SLEEP", nullptr);
    // The wait ends long before the 30000 set in the variable, within 20 s.
    EXPECT_LT(::GetTickCount() - started, 20000u);
    EXPECT_EQ(slow, CFileResult::kWritten);
    EXPECT_TRUE(log.Contains(u"CEarlierInstallCleanup", u"The media server did not stop within 300 ms"));
    // Sent before the call; being received shows the installer pumped this thread's messages while
    // it waited.
    EXPECT_TRUE(probe.Received()) << "messages are dispatched while the installer waits for the server";

    // No stop for a server that is not installed yet.
    const std::wstring fresh = destination_ + L"Other\\TolvarServer.exe";
    // The first installer again, with a target that does not exist yet.
    EXPECT_EQ(installer.InstallFile(V(source), V(fresh), nullptr, kInstallAlwaysOverwrite), CFileResult::kWritten);
    // No earlier server at that path, so no stop is sent and no ".args" file appears.
    EXPECT_FALSE(Exists(fresh + L".args"));
}

TEST_F(FileInstall, TheMediaServerProductIsStoppedAndItsServerFolderRemoved) {
    struct Case {
        const char* what;
        const wchar_t* mainProgram;
        // 1 writes a record listing only "Server\\data.db"; 2 writes only the portable marker,
        // with no record.
        int earlierInstall;  // 0 none, 1 with a record listing "Server\data.db", 2 without a record
        bool stopped;
        bool serverDataRemoved;
    };
    const Case cases[] = {
        {"media-server product over an earlier install with its record", L"TolvarMedia.exe", 1, true, true},
        {"media-server product over an earlier install without a record", L"TolvarMedia.exe", 2, true, false},
        {"media-server product into a folder of someone else's", L"TolvarMedia.exe", 0, true, false},
        {"any other product", L"Sonarel.exe", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty registry and a fresh destination.
        EngineWorld::Get().Reset();
        ProductFixture product;
        product.mainProgram = c.mainProgram;
        ASSERT_TRUE(EngineWorld::Get().SetProduct(product));
        DeleteTree(destination_);
        // The recorder is put in place under the product's main program name.
        ASSERT_TRUE(CopyFixture(L"ArgRecorder.exe", destination_ + c.mainProgram));
        ASSERT_TRUE(WriteFileAt(destination_ + L"Server\\data.db", "server data"));
        ASSERT_TRUE(WriteFileAt(destination_ + L"Server\\mine.txt", "the user's"));
        if (c.earlierInstall == 1) {
            CPlacedFiles placed;
            placed.Add(u"Server\\data.db");
            ASSERT_TRUE(CInstallationsRecord(options_, roots_).WritePlacedFiles(placed));
        } else if (c.earlierInstall == 2) {
            ASSERT_TRUE(WriteFileAt(destination_ + L"Portable.dat", ""));
        }
        CFileInstaller installer = Installer();
        Cleanup(installer).StopMediaServerProduct();
        // Only the media-server product is stopped, with "/Stop"; the other product's recorder
        // never runs, so no ".args" file is read.
        EXPECT_EQ(FileBytes(destination_ + c.mainProgram + L".args"), c.stopped ? "/Stop\n" : "");
        // The server data goes only when the earlier install's record lists it.
        EXPECT_EQ(Exists(destination_ + L"Server\\data.db"), !c.serverDataRemoved);
        // The user's own file in "Server\\" stays in every case.
        EXPECT_TRUE(Exists(destination_ + L"Server\\mine.txt"));
    }
}

// Whether "Server\" belongs to an earlier install is decided before the install writes anything: the
// marker and records this very install writes on its way do not make the folder an earlier install's.
TEST_F(FileInstall, TheServerFolderIsJudgedByWhatWasThereBeforeTheInstall) {
    ProductFixture product;
    product.mainProgram = L"TolvarMedia.exe";
    ASSERT_TRUE(EngineWorld::Get().SetProduct(product));
    ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, (destination_ + L"Server\\Logs").c_str(), nullptr) == ERROR_SUCCESS);
    CFileInstaller fileInstaller = Installer();
    CEarlierInstallCleanup cleanup = Cleanup(fileInstaller);
    // Inspected before anything of this install is written, and the folder is found to hold no
    // earlier install.
    cleanup.InspectDestination();
    EXPECT_FALSE(cleanup.EarlierInstall().present);
    // What this install writes before the media-server step: the portable marker, the installations
    // record naming the destination.
    ASSERT_TRUE(WriteFileAt(destination_ + L"Portable.dat", ""));
    ASSERT_TRUE(WriteStoredText(EngineWorld::Get().Machine(), L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22",
                                L"Path", destination_));
    // Runs after the marker and record were written, yet it goes by the earlier inspection.
    cleanup.StopMediaServerProduct();
    // The folder existed before the install but belongs to no earlier install, so it stays.
    EXPECT_TRUE(Exists(destination_ + L"Server\\Logs\\")) << "the user's folder, empty or not, stays";
    cleanup.CleanDestination();
    // This install's own marker survives the clean-up.
    EXPECT_TRUE(Exists(destination_ + L"Portable.dat"));
}

TEST_F(FileInstall, APackageKeptWithItsFolderWaitsInSetup) {
    const std::wstring package = Setup() + L"Support\\Visualizer\\Visualizer.pvp";
    ASSERT_TRUE(WriteFileAt(package, "package"));
    ASSERT_TRUE(WriteFileAt(Setup() + L"Support\\Visualizer\\Data\\preset.xml", "preset"));
    // Empty target with the flag set: the package's folder is kept under "Setup\\" with its files,
    // keeping their paths relative to it.
    EXPECT_TRUE(Installer().KeepSetupFile(V(package), VXString(), true));
    EXPECT_EQ(FileBytes(Kept(L"Visualizer.pvp")), "package");
    EXPECT_EQ(FileBytes(Kept(L"Data\\preset.xml")), "preset");
    ASSERT_EQ(FileOperations().GetCount(), 1);
    // A single operation names the kept package followed by an empty target.
    EXPECT_EQ(FileOperations()[0], V(Kept(L"Visualizer.pvp") + L"|"));
}

// ---------------------------------------------------------------------------------------------------
// Support modules

TEST_F(FileInstall, SupportModulesAreCopiedBesideTheProgram) {
    const std::wstring playvane = Setup() + L"Playvane\\";
    for (const wchar_t* name : {L"VXTools.dll", L"VXImage.dll", L"VXTelevision.dll"}) {
        // Each module's content is its own name, so every copy can be told apart by its bytes.
        ASSERT_TRUE(WriteFileAt(playvane + name, Utf8(name)));
    }
    // The 64-bit copy is copied only on 64-bit Windows.
    ASSERT_TRUE(WriteFileAt(playvane + L"x64\\VXTools.dll", "64-bit tools"));
    struct Case {
        int windows64;
        bool x64;
    };
    // One case for 32-bit and one for 64-bit Windows, into the same destination.
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.windows64);
        roots_.windows64 = c.windows64;
        ::DeleteFileW((destination_ + L"x64\\VXTools.dll").c_str());
        EXPECT_TRUE(Installer().CopySupportModules());
        EXPECT_EQ(FileBytes(destination_ + L"VXTools.dll"), "VXTools.dll");
        EXPECT_EQ(FileBytes(destination_ + L"VXTelevision.dll"), "VXTelevision.dll");
        // A module missing from the source is left out without failing the copy.
        EXPECT_FALSE(Exists(destination_ + L"VXReader.dll")) << "absent modules are skipped";
        EXPECT_EQ(Exists(destination_ + L"x64\\VXTools.dll"), c.x64);
    }
}

TEST_F(FileInstall, ASupportModuleInUseAsksToRetryOrCancel) {
    roots_.windows64 = 0;
    const std::wstring playvane = Setup() + L"Playvane\\";
    ASSERT_TRUE(WriteFileAt(playvane + L"VXTools.dll", "tools"));
    ASSERT_TRUE(WriteFileAt(playvane + L"VXImage.dll", "image"));
    const std::wstring locked = destination_ + L"VXImage.dll";
    ASSERT_TRUE(WriteFileAt(locked, "old image"));

    {  // Silent: logged, the install stops with 1603.
        FileHolder holder(locked);
        ASSERT_TRUE(holder.Held());
        LogCapture log;
        CFileInstaller installer = Installer();
        EXPECT_FALSE(installer.CopySupportModules());
        EXPECT_EQ(installer.Outcome().result, CStepResult::kFailed);
        EXPECT_TRUE(log.Contains(u"CFileInstaller", u"Failure Copying System File: " + V(locked).ToU16()));
        holder.Release();
        // The module in use keeps its earlier bytes.
        EXPECT_EQ(FileBytes(locked), "old image");
    }
    // From here on the questions are message boxes answered by the drivers.
    unattended_ = false;
    {  // Cancel.
        FileHolder holder(locked);
        ASSERT_TRUE(holder.Held());
        // Cancel on the Retry/Cancel box, then OK on the critical-error box.
        DialogSequence dialogs({{L"Cancel", nullptr}, {L"OK", nullptr}});
        EXPECT_FALSE(Installer().CopySupportModules());
        const std::vector<SeenDialog>& seen = dialogs.Seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].caption, L"Failure Copying System File");
        EXPECT_NE(seen[0].text.find(L"Please ensure that the file '" + locked + L"' is not in use."), std::wstring::npos);
        EXPECT_EQ(seen[1].caption, L"Install Error");
    }
    {  // Retry once the module is free: every module is copied.
        auto holder = std::make_unique<FileHolder>(locked);
        ASSERT_TRUE(holder->Held());
        // The helper lets go just before Retry is pressed, so the next attempt can copy.
        DialogSequence dialogs({{L"Retry", [&] { holder->Release(); }}});
        EXPECT_TRUE(Installer().CopySupportModules());
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        // After the retry the module in use is replaced and the other modules are copied as well.
        EXPECT_EQ(FileBytes(locked), "image");
        EXPECT_EQ(FileBytes(destination_ + L"VXTools.dll"), "tools");
    }
}

// ---------------------------------------------------------------------------------------------------
// Obsolete files and the clean-up of an earlier install

TEST_F(FileInstall, ObsoleteFilesAreDeletedNowOrAtCompletion) {
    const std::wstring free = destination_ + L"Plugins\\old.dll";
    const std::wstring locked = destination_ + L"Plugins\\busy.dll";
    const std::wstring text = destination_ + L"old.txt";
    ASSERT_TRUE(WriteFileAt(free, "x"));
    ASSERT_TRUE(WriteFileAt(locked, "x"));
    ASSERT_TRUE(WriteFileAt(text, "x"));
    ::SetFileAttributesW(text.c_str(), FILE_ATTRIBUTE_READONLY);
    CFileInstaller installer = Installer();
    installer.DeleteObsoleteFile(V(free), true);
    installer.DeleteObsoleteFile(V(text), true);
    // A missing file is passed over without an operation or a registrar call.
    installer.DeleteObsoleteFile(V(destination_ + L"missing.dll"), true);
    {
        // Still loaded somewhere: unregistered, then left for completion to delete.
        FileHolder holder(locked);
        ASSERT_TRUE(holder.Held());
        // In use, so it is unregistered now and its deletion is left for completion; the holder
        // lets go at the end of this block.
        installer.DeleteObsoleteFile(V(locked), true);
    }
    const std::wstring quiet = destination_ + L"quiet.dll";  // deleted without unregistering
    ASSERT_TRUE(WriteFileAt(quiet, "x"));
    // false: deleted without asking the registrar.
    installer.DeleteObsoleteFile(V(quiet), false);
    EXPECT_FALSE(Exists(quiet));
    EXPECT_FALSE(Exists(free));
    EXPECT_FALSE(Exists(text));
    EXPECT_TRUE(Exists(locked));
    // Only the file in use is left for completion, as "path|_DELETEFILE".
    ASSERT_EQ(FileOperations().GetCount(), 1);
    EXPECT_EQ(FileOperations()[0], V(locked + L"|_DELETEFILE"));
    // Unregistered in call order: the free dll and then the one in use; the text file is not
    // registerable, and quiet.dll was deleted with the flag false.
    ASSERT_EQ(registrar_.calls.size(), 2u) << "only the registerable files asked to be unregistered";
    EXPECT_EQ(registrar_.calls[0].kind, "unregister");
    EXPECT_EQ(registrar_.calls[0].path, V(free));
    EXPECT_EQ(registrar_.calls[1].kind, "unregister");
    EXPECT_EQ(registrar_.calls[1].path, V(locked));
}

class CleanUp : public FileInstall {
protected:
    // char16_t and wchar_t have the same size on Windows, so the table's texts can be read as wide
    // strings.
    static const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
    // The table's entries for one action, in the table's order.
    static std::vector<std::wstring> Table(CCleanUpAction action) {
        std::vector<std::wstring> paths;
        for (const CCleanUpEntry& entry : CleanUpTable()) {
            if (entry.action == action) paths.push_back(AsWide(entry.path));
        }
        return paths;
    }
    // Every file earlier releases installed, and a file in each folder they installed.
    void PopulateLeftovers() {
        // Folder entries are used as prefixes with nothing inserted, so each one ends in a
        // separator, and each gets a file inside it.
        for (const std::wstring& file : Table(CCleanUpAction::kFile)) ASSERT_TRUE(WriteFileAt(destination_ + file, "old"));
        for (const std::wstring& folder : Table(CCleanUpAction::kFolder)) {
            ASSERT_TRUE(WriteFileAt(destination_ + folder + L"inside.txt", "old"));
        }
        ASSERT_TRUE(WriteFileAt(destination_ + L"Setup\\Program\\kept.dll", "old"));
        ASSERT_TRUE(WriteFileAt(destination_ + L"Plugins\\gone.dll", "old"));
        // A file in the destination's parent folder, outside the destination, which no clean-up
        // may touch.
        ASSERT_TRUE(WriteFileAt(folder_->Path() + L"Program Files\\outside.txt", "not ours"));
        // A completion entry left by an earlier run, written both for the user and in the
        // machine's copy, so tests can check that both are emptied.
        ASSERT_TRUE(WriteStoredText(HKEY_CURRENT_USER, SettingsPath(L"Installer\\Finalize"), L"Install File (0)", L"a|b"));
        ASSERT_TRUE(WriteStoredText(EngineWorld::Get().Machine(), kMachineList, L"Install File (0)", L"a|b"));
    }
    // The machine's copy of the completion list below the stand-in for HKEY_LOCAL_MACHINE.
    static constexpr const wchar_t* kMachineList = L"Software\\Quorvel\\Hubrell\\Completion\\Sonarel 22";
    // Files of the user's own, in folders whose names the clean-up knows.
    const std::vector<std::wstring> userFiles_ = {L"Web\\mine.html",  L"Data\\My Notes.txt",     L"Skins\\Mine.skin",
                                                  L"Stores\\shop.xml", L"Setup\\notes.txt",       L"Keep.txt",
                                                  L"Server\\mine.db",  L"Data\\Saved Views\\my view.xml"};
    void PopulateUserFiles() {
        for (const std::wstring& file : userFiles_) ASSERT_TRUE(WriteFileAt(destination_ + file, "mine"));
    }
    // The record an earlier install of the product left: the leftovers, none of the user's files.
    CPlacedFiles EarlierRecord() const {
        CPlacedFiles placed;
        // Every leftover file and each folder's file, plus the kept copy, the obsolete file and
        // the main program.
        for (const std::wstring& file : Table(CCleanUpAction::kFile)) placed.Add(VXString(file.c_str()).View());
        for (const std::wstring& folder : Table(CCleanUpAction::kFolder)) {
            placed.Add(VXString((folder + L"inside.txt").c_str()).View());
        }
        for (const char16_t* file : {u"Setup\\Program\\kept.dll", u"Plugins\\gone.dll", u"Sonarel.exe"}) placed.Add(file);
        return placed;
    }
    // Every recorded call has to be an unregister call.
    std::vector<VXString> Unregistered() const {
        std::vector<VXString> paths;
        for (const auto& call : registrar_.calls) {
            EXPECT_EQ(call.kind, "unregister");
            paths.push_back(call.path);
        }
        return paths;
    }
    // The registerable files of the table, in its order, then the product's own list's.
    std::vector<VXString> ExpectedUnregistered(bool withGone) const {
        std::vector<VXString> expected;
        for (const std::wstring& file : Table(CCleanUpAction::kFile)) {
            const VXString path = V(destination_ + file);
            if (CFileInstaller::IsRegisterable(path)) expected.push_back(path);
        }
        if (withGone) expected.push_back(V(destination_ + L"Plugins\\gone.dll"));
        return expected;
    }
};

TEST_F(CleanUp, LeavesAFolderWithoutAnEarlierInstallAlone) {
    PopulateLeftovers();
    PopulateUserFiles();
    // Features and obsolete files of the product; nothing marks the destination as an earlier
    // install.
    EngineWorld::Get().SetProduct({L"2;84", L"Plugins\\gone.dll"});
    CleanDestination();
    // Without an earlier install nothing goes: neither the table's files, nor the user's, nor the
    // obsolete file.
    for (const std::wstring& file : Table(CCleanUpAction::kFile)) EXPECT_TRUE(Exists(destination_ + file)) << Utf8(file);
    for (const std::wstring& file : userFiles_) EXPECT_TRUE(Exists(destination_ + file)) << Utf8(file);
    for (const wchar_t* file : {L"Web\\inside.txt", L"Setup\\Program\\kept.dll", L"Plugins\\gone.dll"}) {
        EXPECT_TRUE(Exists(destination_ + file)) << Utf8(file);
    }
    // Nothing is unregistered either.
    EXPECT_TRUE(registrar_.calls.empty());
    // The settings edits still run: the completion list of an earlier run is emptied, with its
    // machine's copy.
    EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, SettingsPath(L"Installer\\Finalize"), L"Install File (0)").exists);
    EXPECT_FALSE(ReadStored(EngineWorld::Get().Machine(), kMachineList, L"Install File (0)").exists);
}

// The record of what the earlier install placed decides: its entries go, in the table's order, and the
// user's files of the same folder names stay with their folders, whatever marks the earlier install.
TEST_F(CleanUp, AnEarlierInstallsRecordRemovesOnlyWhatItLists) {
    struct Case {
        const char* what;
        bool portable;
        const wchar_t* features;
    };
    const Case cases[] = {
        {"per-machine record", false, L"2;84"},
        {"per-machine record, no data-folder feature", false, L"2"},
        {"portable record", true, L"84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld::Get().Reset();
        DeleteTree(destination_);
        registrar_.calls.clear();
        // result_ is shared, so the operations of earlier cases are cleared.
        result_.fileOperations.clear();
        PopulateLeftovers();
        PopulateUserFiles();
        if (c.portable) {
            ASSERT_TRUE(WriteFileAt(destination_ + L"Portable.dat", ""));
        }
        {
            // A copy of the options, so only the record is written as portable or per-machine;
            // options_ itself stays unchanged.
            CEngineChoices writer = options_;
            writer.portable = c.portable;
            ASSERT_TRUE(CInstallationsRecord(writer, roots_).WritePlacedFiles(EarlierRecord()));
        }
        const std::wstring outsideAbsolute = folder_->Path() + L"Program Files\\outside.txt";
        // The obsolete list mixes a relative name, one that climbs out with "..", an absolute path
        // outside the destination and an absolute one inside it; its separators have a space after
        // them in one place.
        EngineWorld::Get().SetProduct({c.features, L"Plugins\\gone.dll; ..\\outside.txt;" + outsideAbsolute + L";" +
                                                       destination_ + L"Keep.txt"});
        CFileInstaller fileInstaller = Installer();
        CEarlierInstallCleanup cleanup = Cleanup(fileInstaller);
        cleanup.InspectDestination();
        EXPECT_TRUE(cleanup.EarlierInstall().present);
        // present shows an earlier install was found; recorded shows its record was read.
        EXPECT_TRUE(cleanup.EarlierInstall().recorded);
        cleanup.CleanDestination();

        for (const std::wstring& file : Table(CCleanUpAction::kFile)) EXPECT_FALSE(Exists(destination_ + file)) << Utf8(file);
        for (const CCleanUpEntry& entry : CleanUpTable()) {
            if (entry.action != CCleanUpAction::kFolder) continue;
            // The data folders go only for a product that says so; what the record lists in them stays.
            const bool cleaned = entry.feature == 0 || std::wstring(c.features).find(L"84") != std::wstring::npos;
            EXPECT_EQ(Exists(destination_ + AsWide(entry.path) + L"inside.txt"), !cleaned) << Utf8(AsWide(entry.path));
        }
        // Folders that held only what the product put there are gone; the others keep the user's files.
        for (const wchar_t* folder : {L"Plugins\\ffdshow\\", L"Plugins\\LAVFilters\\", L"Skins\\Loungescape\\Theme\\",
                                      L"Skins\\Loungescape\\Themes\\Default\\", L"Setup\\Program\\"}) {
            EXPECT_FALSE(Exists(destination_ + folder)) << Utf8(folder);
        }
        for (const std::wstring& file : userFiles_) EXPECT_TRUE(Exists(destination_ + file)) << Utf8(file);
        EXPECT_FALSE(Exists(destination_ + L"Plugins\\gone.dll"));
        EXPECT_TRUE(Exists(outsideAbsolute)) << "entries outside the destination are refused";
        // The record does not list it, so it stays even though the product lists it.
        EXPECT_TRUE(Exists(destination_ + L"Keep.txt")) << "listed by the product, but the user's";
        // Only the table's registerable files and the obsolete file are unregistered.
        EXPECT_EQ(Unregistered(), ExpectedUnregistered(true));
        // Nothing is left for completion.
        EXPECT_TRUE(FileOperations().IsEmpty());
        // The earlier run's completion list is emptied in both places.
        EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, SettingsPath(L"Installer\\Finalize"), L"Install File (0)").exists);
        EXPECT_FALSE(ReadStored(EngineWorld::Get().Machine(), kMachineList, L"Install File (0)").exists);
    }
}

// Without a record of what the earlier install placed, the table's (and the product's) files go, and
// a folder only when it holds no other file: a user's file anywhere in it keeps the folder whole.
TEST_F(CleanUp, WithoutARecordOnlyListedFilesAndFoldersHoldingNothingElseGo) {
    struct Case {
        const char* what;
        std::function<void(const std::wstring&)> mark;  // makes the destination an earlier install
        const wchar_t* features;
    };
    const Case cases[] = {
        {"portable marker", [](const std::wstring& d) { WriteFileAt(d + L"Portable.dat", ""); }, L"2;84"},
        {"Uninstall entry",
         [](const std::wstring& d) {
             // A lower-cased path, so the match with the destination has to ignore letter case.
             const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonarel 21";
             WriteStoredText(EngineWorld::Get().Machine(), key, L"Publisher", L"Vexton, Inc.");
             WriteStoredText(EngineWorld::Get().Machine(), key, L"InstallLocation", Lower(d));
         },
         L"2;84"},
        {"installations record",
         [](const std::wstring& d) {
             // No trailing separator and stored as REG_EXPAND_SZ, so the match has to accept both.
             WriteStoredText(EngineWorld::Get().Machine(), L"Software\\Quorvel\\Hubrell\\Installations\\Sonarel 22", L"Path",
                             d.substr(0, d.size() - 1), REG_EXPAND_SZ);
         },
         L"84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld::Get().Reset();
        DeleteTree(destination_);
        registrar_.calls.clear();
        result_.fileOperations.clear();
        // Only the table's files are created here; the folders are built by hand below.
        for (const std::wstring& file : Table(CCleanUpAction::kFile)) ASSERT_TRUE(WriteFileAt(destination_ + file, "old"));
        // Folders of the table: empty ones, one holding only empty folders, and ones with a file that
        // no list names.
        ::SHCreateDirectoryExW(nullptr, (destination_ + L"Web\\Images\\Small").c_str(), nullptr);
        ::SHCreateDirectoryExW(nullptr, (destination_ + L"Plugins\\LAVFilters").c_str(), nullptr);
        ::SHCreateDirectoryExW(nullptr, (destination_ + L"Stores\\Empty").c_str(), nullptr);
        // Files that neither the table nor the product's list names, each inside a folder the
        // table knows.
        for (const wchar_t* file : {L"Plugins\\ffdshow\\mine.ax", L"Skins\\Loungescape\\Theme\\t.xml",
                                    L"Data\\My Notes.txt", L"Data\\Saved Views\\v.xml", L"Setup\\Program\\kept.dll",
                                    L"Keep.txt"}) {
            ASSERT_TRUE(WriteFileAt(destination_ + file, "data"));
        }
        c.mark(destination_);
        // The product lists a relative name and the absolute path of Keep.txt.
        EngineWorld::Get().SetProduct({c.features, L"Plugins\\gone.dll;" + destination_ + L"Keep.txt"});
        ASSERT_TRUE(WriteFileAt(destination_ + L"Plugins\\gone.dll", "old"));
        CFileInstaller fileInstaller = Installer();
        CEarlierInstallCleanup cleanup = Cleanup(fileInstaller);
        cleanup.InspectDestination();
        EXPECT_TRUE(cleanup.EarlierInstall().present);
        // The destination counts as an earlier install, but no record was found.
        EXPECT_FALSE(cleanup.EarlierInstall().recorded);
        cleanup.CleanDestination();

        for (const std::wstring& file : Table(CCleanUpAction::kFile)) EXPECT_FALSE(Exists(destination_ + file)) << Utf8(file);
        // It held only empty folders, so it goes.
        EXPECT_FALSE(Exists(destination_ + L"Web\\")) << "only empty folders in it";
        EXPECT_FALSE(Exists(destination_ + L"Plugins\\LAVFilters\\"));
        EXPECT_FALSE(Exists(destination_ + L"Stores\\"));
        // Each of these keeps its folder, because no list names it.
        for (const wchar_t* file : {L"Plugins\\ffdshow\\mine.ax", L"Skins\\Loungescape\\Theme\\t.xml",
                                    L"Data\\My Notes.txt", L"Data\\Saved Views\\v.xml", L"Setup\\Program\\kept.dll"}) {
            EXPECT_TRUE(Exists(destination_ + file)) << Utf8(file);
        }
        EXPECT_TRUE(Exists(destination_ + L"Data\\Default Art\\")) << "Data\\ kept whole: it holds a file of the user's";
        // The product's own list is a list of files: both go.
        EXPECT_FALSE(Exists(destination_ + L"Plugins\\gone.dll"));
        // Without a record the product's list decides on its own, so Keep.txt goes here, unlike in
        // the test with a record.
        EXPECT_FALSE(Exists(destination_ + L"Keep.txt"));
        // Unregistration is the same as with a record.
        EXPECT_EQ(Unregistered(), ExpectedUnregistered(true));
    }
}

TEST_F(CleanUp, NothingBehindALinkInTheDestinationIsDeleted) {
    PopulateLeftovers();
    ASSERT_TRUE(WriteFileAt(destination_ + L"Data\\Saved Views\\v.xml", "data"));
    ASSERT_TRUE(WriteFileAt(destination_ + L"Portable.dat", ""));
    // The user's own folders, reached through links made inside the destination.
    const std::wstring plugins = folder_->Path() + L"My Plug-ins\\";
    const std::wstring web = folder_->Path() + L"My Pages\\";
    const std::wstring kept = folder_->Path() + L"My Setup\\";
    const std::wstring tv = folder_->Path() + L"My TV\\";
    for (const wchar_t* file : {L"in_vxcd.dll", L"gone.dll", L"ffdshow\\ffdshow.ax", L"LAVFilters\\lav.ax"}) {
        ASSERT_TRUE(WriteFileAt(plugins + file, "user's"));
    }
    ASSERT_TRUE(WriteFileAt(web + L"index.html", "user's"));
    ASSERT_TRUE(WriteFileAt(kept + L"Program\\kept.dll", "user's"));
    ASSERT_TRUE(WriteFileAt(tv + L"VXTVControl.dll", "user's"));
    // Snapshots of the four folders behind the links, compared before and after the clean-up.
    const auto before = [&] {
        return std::vector<std::vector<std::string>>{vxlinks::Snapshot(plugins), vxlinks::Snapshot(web),
                                                     vxlinks::Snapshot(kept), vxlinks::Snapshot(tv)};
    };
    const auto original = before();
    // The real folders are removed so that links can be made under the same names.
    vxlinks::RemoveTree(destination_ + L"Plugins");
    vxlinks::RemoveTree(destination_ + L"Web");
    vxlinks::RemoveTree(destination_ + L"Setup");
    // Skipped where folder links cannot be made at all.
    if (!vxlinks::MakeFolderLink(destination_ + L"Plugins", plugins)) GTEST_SKIP() << "no folder links here";
    ASSERT_TRUE(vxlinks::MakeFolderLink(destination_ + L"Web", web));
    ASSERT_TRUE(vxlinks::MakeFolderLink(destination_ + L"Setup", kept));
    ::DeleteFileW((destination_ + L"TV\\VXTVControl.dll").c_str());
    // A file link replaces the table's file, pointing at the user's copy.
    ASSERT_TRUE(vxlinks::MakeFileLink(destination_ + L"TV\\VXTVControl.dll", tv + L"VXTVControl.dll"));
    // The product lists both "gone.dll" and the linked file, and both can only be reached through
    // links.
    EngineWorld::Get().SetProduct({L"2;84", L"Plugins\\gone.dll;TV\\VXTVControl.dll"});
    // The record says these names are the product's: the links in the way still protect what is behind.
    CPlacedFiles placed = EarlierRecord();
    for (const char16_t* entry : {u"Plugins\\in_vxcd.dll", u"Plugins\\ffdshow\\ffdshow.ax", u"Web\\index.html",
                                  u"Setup\\Program\\kept.dll", u"Data\\Saved Views\\v.xml"}) {
        placed.Add(entry);
    }
    {
        CEngineChoices writer = options_;
        // Written as a portable record, which fits the portable marker placed earlier.
        writer.portable = true;
        ASSERT_TRUE(CInstallationsRecord(writer, roots_).WritePlacedFiles(placed));
    }

    CleanDestination();

    // Nothing behind any link changed: no file deleted, written or added.
    EXPECT_EQ(before(), original);
    for (const auto& call : registrar_.calls) {
        // No unregister call went through a link.
        EXPECT_EQ(call.path.FindNoCase(u"\\Plugins\\"), -1) << "unregistered through a link: " << call.path.ToUtf8();
        EXPECT_EQ(call.path.FindNoCase(u"\\TV\\"), -1) << "unregistered through a link: " << call.path.ToUtf8();
    }
    EXPECT_TRUE(FileOperations().IsEmpty()) << "a refused deletion is not left for completion either";
    // What is really the product's, outside the links, is still cleaned.
    EXPECT_FALSE(Exists(destination_ + L"VXMediaCore.dll"));
    EXPECT_FALSE(Exists(destination_ + L"Data\\Saved Views\\"));
    // Removed with the links helper, since the destination holds links.
    vxlinks::RemoveTree(destination_);
}

TEST_F(CleanUp, PartialCopiesOfAnInterruptedRunAreRemovedAndNothingElse) {
    // Not an earlier install: the leftovers are the installer's own by their names all the same.
    const std::vector<std::wstring> leftovers = {
        destination_ + L"VXImage.dll~vxcopy00c0ffee.tmp",
        destination_ + L"Plugins\\in_vxcd.dll~vxcopy0123abcd.tmp",
        destination_ + L"Setup\\Program\\Sonarel.exe~vxcopyFFFFFFFF.tmp",
        System() + L"Sonarel Audio Codec.dll~vxcopy11111111.tmp",
        Fonts() + L"Sonarel Symbols.ttf~vxcopy22222222.tmp",
        W(CProductData(options_, roots_).ApplicationDataFolder()) + L"Library\\Library.db~vxcopy0000beef.tmp",
    };
    // Guards that the application-data part really produced a path with the library folder in it.
    ASSERT_GT(leftovers.back().find(L"Library\\"), 0u);
    ASSERT_FALSE(CProductData(options_, roots_).ApplicationDataFolder().IsEmpty());
    for (const std::wstring& file : leftovers) ASSERT_TRUE(WriteFileAt(file, "partial"));
    // Names that must stay: no hexadecimal digits, a subfolder of the system folder, and a folder
    // outside the install.
    const std::vector<std::wstring> others = {
        destination_ + L"VXImage.dll",          destination_ + L"VXImage.dll.new",
        destination_ + L"notes~vxcopy.tmp",     System() + L"sub\\deep.dll~vxcopy33333333.tmp",
        folder_->Path() + L"elsewhere.dll~vxcopy44444444.tmp",
    };
    for (const std::wstring& file : others) ASSERT_TRUE(WriteFileAt(file, "keep"));
    // Runs without any earlier install having been found.
    CleanDestination();
    for (const std::wstring& file : leftovers) EXPECT_FALSE(Exists(file)) << Utf8(file);
    // Every other file keeps its bytes.
    for (const std::wstring& file : others) EXPECT_EQ(FileBytes(file), "keep") << Utf8(file);
}

TEST_F(FileInstall, AWriteThatFailsPartWayLeavesNoPartialFile) {
    const std::wstring source = Setup() + L"Playvane\\Plugins\\VXVisual.dll";
    // 300 KiB, so the simulated full disk after 100 KiB hits during the copy.
    ASSERT_TRUE(WriteFileAt(source, std::string(300 * 1024, 'n')));
    struct FullCase {
        const char* what;
        const wchar_t* target;  // relative to the destination
        const char* before;     // null: not installed yet
    };
    const FullCase cases[] = {
        {"upgrade", L"Plugins\\VXVisual.dll", "old version"},
        {"first install", L"Visuals\\VXVisual.dll", nullptr},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring target = destination_ + c.target;
        const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
        if (c.before) {
            ASSERT_TRUE(WriteFileAt(target, c.before));
        }
        ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
        // Cleared so each case's check for file operations sees only its own.
        result_.fileOperations.clear();
        CFileInstaller installer = Installer();
        // Reset to -1 right after the call, so later writes are not affected.
        VXFileSimulateDiskFullAfter(100 * 1024);
        const CFileResult result = installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite);
        VXFileSimulateDiskFullAfter(-1);
        EXPECT_EQ(result, CFileResult::kFailed);
        EXPECT_EQ(installer.Outcome().result, CStepResult::kFailed);
        if (c.before) {
            EXPECT_EQ(FileBytes(target), c.before);
            // The folder holds only the earlier file with its earlier bytes: no partial file or
            // temporary name is left.
            EXPECT_EQ(vxlinks::Snapshot(folder), (std::vector<std::string>{"VXVisual.dll=old version"}));
        } else {
            // A first install that fails leaves the folder empty.
            EXPECT_TRUE(vxlinks::Snapshot(folder).empty());
        }
        // Neither the copy for the next start nor the copy kept for completion survives in part.
        for (const std::string& entry : vxlinks::Snapshot(destination_ + L"Setup")) {
            // Snapshot entries that end in a backslash are folders; any other entry would be a
            // file left in "Setup".
            EXPECT_EQ(entry.back(), '\\') << "a file was left in Setup: " << entry;
        }
        EXPECT_TRUE(FileOperations().IsEmpty());
    }
}

TEST_F(FileInstall, AStoppedInstallRemovesTheCopiesItKeptAndOnlyThose) {
    // Scheduling is refused, so the file in use is kept.
    roots_.replaceAtRestart = [](const VXString&, const VXString&) { return false; };
    const std::wstring source = Setup() + L"Playvane\\Sonarel.exe";
    const std::wstring target = destination_ + L"Sonarel.exe";
    ASSERT_TRUE(CopyFixture(L"EngineComponentV2.dll", source));
    ASSERT_TRUE(CopyFixture(L"EngineComponentV1.dll", target));
    ASSERT_TRUE(WriteFileAt(Kept(L"Program\\Older.dll"), "kept by an earlier run"));
    // A completion entry from an earlier run, with its kept file, which removing this run's copies
    // must leave alone.
    result_.fileOperations.push_back(PendingCopy(V(Kept(L"Program\\Older.dll")).View(), V(destination_ + L"Older.dll").View()));
    CFileInstaller installer = Installer();
    {
        FileHolder holder(target);
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(installer.InstallFile(V(source), V(target), nullptr, kInstallAlwaysOverwrite), CFileResult::kKept);
    }
    ASSERT_TRUE(HoldsFixture(Kept(L"Program\\Sonarel.exe"), L"EngineComponentV2.dll"));
    // Only this run's kept copy is tracked, not the one loaded into result_ beforehand.
    ASSERT_EQ(installer.KeptCopiesOfThisRun().size(), 1u);
    // Returns how many copies were removed.
    EXPECT_EQ(installer.RemoveKeptCopiesOfThisRun(), 1);
    EXPECT_FALSE(Exists(Kept(L"Program\\Sonarel.exe")));
    EXPECT_EQ(FileBytes(Kept(L"Program\\Older.dll")), "kept by an earlier run");
    ASSERT_EQ(FileOperations().GetCount(), 1);
    // The earlier run's operation stays in the list, while this run's is gone.
    EXPECT_EQ(FileOperations()[0], V(Kept(L"Program\\Older.dll") + L"|" + destination_ + L"Older.dll"));
    EXPECT_TRUE(HoldsFixture(target, L"EngineComponentV1.dll"));
    // The tracking is emptied once the copies are removed.
    EXPECT_TRUE(installer.KeptCopiesOfThisRun().empty());
}

// ---------------------------------------------------------------------------------------------------
// Fonts

struct FontSearch {
    std::wstring family;
    bool found = false;
};

// Sets the flag on an exact face-name match and returns 1 so the enumeration continues.
int CALLBACK FindFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM parameter) {
    auto* search = reinterpret_cast<FontSearch*>(parameter);
    if (search->family == font->lfFaceName) search->found = true;
    return 1;
}

bool FontFamilyAvailable(const std::wstring& family) {
    HDC dc = ::GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name always
    // has its terminator.
    wcsncpy(query.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    FontSearch search{family};
    ::EnumFontFamiliesExW(dc, &query, FindFamily, reinterpret_cast<LPARAM>(&search), 0);
    ::ReleaseDC(nullptr, dc);
    return search.found;
}

TEST_F(FileInstall, FontsAreAddedForTheSessionAndListedForEveryStart) {
    // The process id keeps this font apart from those of other test processes.
    const std::wstring family = L"VXTest Font " + Pid();
    const std::vector<uint8_t> font = TestFontBuilder::Build(std::u16string(family.begin(), family.end()));
    const std::wstring source = Setup() + L"Fonts\\" + family + L".ttf";
    ASSERT_TRUE(WriteFileAt(source, std::string(font.begin(), font.end())));
    // A file in the font folder that is not a font.
    ASSERT_TRUE(WriteFileAt(Setup() + L"Fonts\\readme.txt", "not a font"));
    // Checks the family is not already available before the install.
    ASSERT_FALSE(FontFamilyAvailable(family));

    LogCapture log;
    // No progress page is passed for this folder.
    EXPECT_TRUE(Installer().InstallFolder(kInstallFontFile, nullptr, V(Setup() + L"Fonts\\"), V(Fonts()), nullptr));
    const std::wstring installed = Fonts() + family + L".ttf";
    EXPECT_EQ(FileBytes(installed), std::string(font.begin(), font.end()));

    const StoredValue entry = ReadStored(EngineWorld::Get().Machine(),
                                         L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", family + L" (TrueType)");
    EXPECT_EQ(entry.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(entry.Text(), family + L".ttf");
    // The font can be used in this session without a restart.
    EXPECT_TRUE(FontFamilyAvailable(family));
    // The text file is added for this session only, and the log says so.
    EXPECT_TRUE(log.Contains(u"CFontTable", u"added for this session only"));  // the text file
    EXPECT_FALSE(result_.restartNeeded);

    ::RemoveFontResourceW(installed.c_str());
}

TEST_F(FileInstall, AFontInUseIsListedUnderTheNewFontsName) {
    // The installed file still holds last version's font until the next start (or logon, for a kept
    // copy); the list entry that Windows reads then must name the font the file will hold.
    struct Case {
        const char* what;
        bool schedulingRefused;
        CFileResult result;
    };
    const Case cases[] = {{"scheduled for the next start", false, CFileResult::kScheduled},
                          {"kept for completion", true, CFileResult::kKept}};
    const std::wstring fontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round gets its own family names, so fonts from the first round cannot match in the
        // second.
        const std::wstring suffix = Pid() + L" " + std::to_wstring(++round);
        const std::wstring oldFamily = L"VXTest Old Face " + suffix;
        const std::wstring newFamily = L"VXTest New Face " + suffix;
        const std::vector<uint8_t> oldFont = TestFontBuilder::Build(std::u16string(oldFamily.begin(), oldFamily.end()));
        const std::vector<uint8_t> newFont = TestFontBuilder::Build(std::u16string(newFamily.begin(), newFamily.end()));
        // Both rounds use the same file name; only the font inside it changes.
        const std::wstring source = Setup() + L"Fonts\\Sonarel Face.ttf";
        const std::wstring target = Fonts() + L"Sonarel Face.ttf";
        ASSERT_TRUE(WriteFileAt(source, std::string(newFont.begin(), newFont.end())));
        ASSERT_TRUE(WriteFileAt(target, std::string(oldFont.begin(), oldFont.end())));
        if (c.schedulingRefused) {
            // Only the second round refuses scheduling; roots_ keeps this value for the rest of
            // the test.
            roots_.replaceAtRestart = [](const VXString&, const VXString&) { return false; };
        }
        {
            FileHolder holder(target);
            ASSERT_TRUE(holder.Held());
            // With the target held, the first round schedules the new font and the second keeps
            // it.
            EXPECT_EQ(Installer().InstallFile(V(source), V(target), nullptr, kInstallFontFile), c.result);
        }
        // The file still holds the old font.
        EXPECT_EQ(FileBytes(target), std::string(oldFont.begin(), oldFont.end())) << "not replaced yet";
        // The entry already names the new family, pointing at the same file name.
        EXPECT_EQ(ReadStored(EngineWorld::Get().Machine(), fontsKey, newFamily + L" (TrueType)").Text(), L"Sonarel Face.ttf");
        // No entry is made under the old family's name.
        EXPECT_FALSE(ReadStored(EngineWorld::Get().Machine(), fontsKey, oldFamily + L" (TrueType)").exists);
        EXPECT_FALSE(result_.restartNeeded);
    }
    // The kept round's file operation, checked once both rounds are done.
    EXPECT_TRUE(Contains(FileOperations(), Kept(L"Fonts\\Sonarel Face.ttf") + L"|" + Fonts() + L"Sonarel Face.ttf"));
}

}  // namespace
