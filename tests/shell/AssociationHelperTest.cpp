// The shell registration in scratch registry roots: the table, the views, the registrations, the
// backups of what other programs registered, and the whole install compared with an expected export.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ShellRegistryTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestPlatform.h"
#include "foundation/VXStringPrint.h"
#include "foundation/VXVersion.h"
#include "foundation/VXWholeFile.h"
#include "foundation/win/VXSystemInfo.h"
#include "shell/win/CFileAssociationHelper.h"

using vxtest::ScratchShellRoots;

namespace {

// Aliases for the three roots; every Text, SetText, KeyExists and Value call below names one of
// them, and ScratchShellRoots turns each into a key under its own prefix.
constexpr CShellRoot kHKCR = CShellRoot::kClassesRoot;
constexpr CShellRoot kHKCU = CShellRoot::kCurrentUser;
constexpr CShellRoot kHKLM = CShellRoot::kLocalMachine;
// Both paths end in a backslash, so a subkey can be appended directly; the views test also uses
// kAutoPlay as the prefix that marks a recorded request as an AutoPlay entry.
const std::wstring kAutoPlay = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\";
const std::wstring kFileExts = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
const std::wstring kLauncher = L"C:\\Windows\\System32\\Sonarel Launcher.exe";

// The setup's sample catalogue, copied beside the test.
const CFileAssociationCatalog& SampleCatalogue() {
    // Loaded once on first use and then shared by every environment Environment builds. The result
    // of Load is not checked here; WholeInstall reports it through IsLoaded and LoadError before
    // comparing exports.
    static const CFileAssociationCatalog catalogue = [] {
        CFileAssociationCatalogSources sources;
        const std::wstring path = vxtest::BesideThisTest(L"FileAssociations.xml");
        sources.path = VXString(path.c_str());
        CFileAssociationCatalog loaded;
        loaded.Load(sources);
        return loaded;
    }();
    return catalogue;
}

// Counts calls of the environment's notifyShell callback. The callback keeps a raw pointer to it,
// so the Counter must outlive the helper whose destructor notifies.
struct Counter {
    int notifications = 0;
};

// Builds the fixed environment nearly every expectation depends on. The name and version give the
// class prefix <name>.22.0.0.0 and backup names such as <name>.22.0.0.0.Default.BAK. The install
// folder without a trailing backslash gives paths such as ...\Sonarel 22\Sonarel.exe.
CShellEnvironment Environment(const ScratchShellRoots& roots, Counter* counter = nullptr) {
    CShellEnvironment environment;
    CShellProduct& product = environment.product;
    product.name = u"Sonarel";
    product.version = u"22.0.0.0";
    product.mainProgram = u"Sonarel.exe";
    product.launcherName = u"Sonarel Launcher.exe";
    product.launcherPath = u"C:\\Windows\\System32\\Sonarel Launcher.exe";
    product.documentExtension = u"snl";
    // Several entries in mixed forms, a capitalised type and a scheme ending in ://, which are the
    // forms the MimeTypes and UrlProtocols tests show being normalised.
    product.mimeTypes = u"audio/mpeg;Audio/X-Flac;video/mp4";
    product.urlProtocols = u"sonarel;snlp://";
    product.defaultProgramsClient = u"Sonarel";
    environment.installFolder = u"C:\\Program Files\\Sonarel 22";  // the helper adds the backslash
    environment.systemFolder = u"C:\\Windows\\System32\\";
    environment.installerFolder = u"D:\\Setup\\";
    // A version for which RegisterDefaultPrograms writes its record, according to the
    // DefaultProgramsRecord cases.
    environment.windowsVersion = kWindows10;
    // Taken from the host, so view expectations vary with the test machine; the views test
    // overrides this flag to try both values.
    environment.windows64 = VXIsWindows64Bit();
    // The helper writes through the same registry object the tests read back from, which can also
    // record every open request.
    environment.registry = roots.Registry();
    environment.catalogue = &SampleCatalogue();
    // Resolves only the two art names the table and the Default Programs record use; any other
    // name gives an empty string. Worked: fileimage.ico becomes C:\Program Files\Sonarel
    // 22\Data\Default Art\fileimage.ico, the DefaultIcon text the values test expects.
    environment.findArt = [](std::u16string_view name) {
        if (name == u"fileimage.ico" || name == u"Application.ico") {
            return VXString(u"C:\\Program Files\\Sonarel 22\\Data\\Default Art\\") + name;
        }
        return VXString();
    };
    // Counts only when a counter was passed; with nullptr the helper still calls this callback,
    // but nobody checks the call.
    environment.notifyShell = [counter] {
        if (counter) ++counter->notifications;
    };
    return environment;
}

// Strips carriage returns so the fixture compares the same with Dump whether it was checked out
// with CRLF or LF line endings.
std::string ReadFixture(const wchar_t* name) {
    std::string content;
    VXReadWholeFile(VXString(vxtest::BesideThisTest(name).c_str()), content);
    content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
    return content;
}

// Writes an actual export beside the test so a mismatch can be inspected. WholeInstall passes
// .actual.reg names, so the expected fixtures are never overwritten.
void KeepActual(const wchar_t* name, const std::string& text) {
    VXWriteWholeFile(VXString(vxtest::BesideThisTest(name).c_str()), text);
}

// ---------------------------------------------------------------------------------------------------
// Flags and release.

TEST(AssociationHelper, ReleaseWithoutFlagsWritesNothing) {
    // Each test uses its own scratch name, so no test sees another's keys.
    ScratchShellRoots roots(L"shell-flags");
    Counter counter;
    {
        // The helper acts only in its destructor, and only on the flags that were requested. The
        // inner scope makes the destruction happen before the checks below.
        CFileAssociationHelper helper(Environment(roots, &counter));
        EXPECT_FALSE(helper.ApplyRequested());
        EXPECT_FALSE(helper.NotifyRequested());
        // IsAssociated only reads, so even asking leaves the dump empty.
        EXPECT_FALSE(helper.IsAssociated(u"mp3"));
    }
    EXPECT_EQ(counter.notifications, 0);
    // An empty Dump means no key or value at all exists under the scratch roots.
    EXPECT_EQ(roots.Dump(), "");
}

TEST(AssociationHelper, ReleaseWithOnlyNotifyTellsTheShellOnly) {
    ScratchShellRoots roots(L"shell-notify");
    Counter counter;
    {
        CFileAssociationHelper helper(Environment(roots, &counter));
        // A notify request alone: the destructor calls notifyShell once and writes no key.
        helper.RequestNotify();
    }
    EXPECT_EQ(counter.notifications, 1);
    EXPECT_EQ(roots.Dump(), "");
}

TEST(AssociationHelper, ReleaseWithApplyWritesTheTableThenNotifies) {
    ScratchShellRoots roots(L"shell-apply");
    Counter counter;
    {
        CFileAssociationHelper helper(Environment(roots, &counter));
        // Apply without an explicit notify request still gives exactly one notification.
        helper.RequestApply();
    }
    EXPECT_EQ(counter.notifications, 1) << "the own extension's registration asks for the notification";
    // The class name is the product name, then the version, then .File.
    EXPECT_EQ(roots.Text(kHKCR, L"Sonarel.22.0.0.0.File", L""), "Sonarel file");
    // The product's own document extension .snl maps to the .Mime class, not to .File.
    EXPECT_EQ(roots.Text(kHKCR, L".snl", L""), "Sonarel.22.0.0.0.Mime");
}

// Commands, handlers and icons name the product's programs by the install folder: without a full one
// (none published, or one too long to publish) nothing is written rather than bare program names.
TEST(AssociationHelper, WithoutAFullInstallFolderNothingNamesABareProgram) {
    // Empty, a bare name, a drive-relative path and a root-relative path: none of them is a full
    // path, so each one must leave the roots empty and log the refusal.
    for (std::u16string_view folder : {u"", u"Sonarel 22", u"C:Sonarel 22", u"\\Sonarel 22"}) {
        SCOPED_TRACE(VXString(folder).ToUtf8());
        ScratchShellRoots roots(L"shell-bare");
        CShellEnvironment environment = Environment(roots);
        environment.installFolder = VXString(folder);
        LogCapture log;
        { CFileAssociationHelper(std::move(environment)).RequestApply(); }
        EXPECT_EQ(roots.Dump(), "");
        EXPECT_TRUE(log.Contains(u"CFileAssociationHelper::Apply", u"is not a full path: nothing was written"));
    }
}

TEST(AssociationHelper, RegisteringAnExtensionSetsBothFlags) {
    ScratchShellRoots roots(L"shell-setflags");
    CShellEnvironment environment = Environment(roots);
    // With the own extension, the MIME types and the protocols cleared, the apply at release
    // writes only the table. The check at the end of the test then shows that an empty extension
    // creates no key named ".".
    environment.product.documentExtension.Empty();
    environment.product.mimeTypes.Empty();
    environment.product.urlProtocols.Empty();
    Counter counter;
    // Captured by reference. The counter is declared before the helper, so it still exists when
    // the helper's destructor calls this callback.
    environment.notifyShell = [&counter] { ++counter.notifications; };
    {
        CFileAssociationHelper helper(std::move(environment));
        // A refused registration must leave the apply flag unset, so a helper whose only request
        // failed writes nothing at release.
        EXPECT_FALSE(helper.RegisterExtension(u""));
        EXPECT_FALSE(helper.ApplyRequested()) << "a refused registration changes nothing";
        // A successful registration requests both apply and notify, yet the destructor notifies
        // once, not once per request.
        EXPECT_TRUE(helper.RegisterExtension(u"mp3"));
        EXPECT_TRUE(helper.ApplyRequested());
        EXPECT_TRUE(helper.NotifyRequested());
    }
    EXPECT_EQ(counter.notifications, 1);
    // In the table, the Pack class's default value equals its own name; finding it shows the table
    // was written at release.
    EXPECT_EQ(roots.Text(kHKCR, L"Sonarel.22.0.0.0.Pack", L""), "Sonarel.22.0.0.0.Pack") << "the table followed";
    EXPECT_FALSE(roots.KeyExists(kHKCR, L".")) << "no own extension, no bare \".\" key";
}

TEST(AssociationHelper, ApplyingIsATimedBlockAndEveryBackupIsLogged) {
    ScratchShellRoots roots(L"shell-log");
    // A foreign default value on .mpl makes sure at least one backup is made and logged during the
    // apply.
    roots.SetText(kHKCR, L".mpl", L"", L"Winamp.PlayList");
    LogCapture log;
    { CFileAssociationHelper(Environment(roots)).RequestApply(); }
    const std::vector<std::u16string> apply = log.Texts(u"CFileAssociationHelper::Apply");
    // At least the Start and Finish lines; other Apply lines fall between them.
    ASSERT_GE(apply.size(), 2u);
    EXPECT_EQ(apply.front(), u"Start");
    // rfind with position 0 is a starts-with test: the last line must begin with "Finish (" ...
    EXPECT_EQ(apply.back().rfind(u"Finish (", 0), 0u) << VXString(apply.back()).ToUtf8();
    // ... and end with " ms)". The elapsed time between them changes from run to run, so only the
    // frame is checked.
    EXPECT_EQ(apply.back().substr(apply.back().size() - 4), u" ms)");
    // 104 is the size of the full table with the launcher, the same count WriteTable returns in
    // the views test; "0 skipped" means every line was well formed.
    EXPECT_TRUE(log.Contains(u"CFileAssociationHelper::Apply", u"104 entries written, 0 skipped"));
    EXPECT_TRUE(log.Contains(u"CFileAssociationHelper::Backup",
                             u"Saved HKEY_CLASSES_ROOT\\.mpl [(default)] as \"Sonarel.22.0.0.0.Default.BAK\""));
}

// ---------------------------------------------------------------------------------------------------
// The table.

TEST(RegistryTable, AutoPlayEntriesReachBothViewsOn64BitWindows) {
    // Both flag values are tried on any host, because the helper chooses views from
    // environment.windows64, not from the machine it runs on.
    for (const bool windows64 : {true, false}) {
        SCOPED_TRACE(windows64);
        ScratchShellRoots roots(L"shell-views");
        CShellEnvironment environment = Environment(roots);
        environment.windows64 = windows64;
        auto registry = environment.registry;
        // Recording keeps each open request with its path, view, access and create flag, read back
        // through Requests() below.
        registry->SetRecording(true);
        CFileAssociationHelper helper(std::move(environment));
        // WriteTable returns the number of entries it handled: 104 for the table built with the
        // launcher.
        EXPECT_EQ(helper.WriteTable(BuildRegistryEntryTable(true, nullptr)), 104);

        int autoPlay32 = 0;
        int autoPlay64 = 0;
        int autoPlayDefault = 0;
        int others = 0;
        for (const CShellRegistryRequest& request : registry->Requests()) {
            // The cast relies on wchar_t and char16_t both being 16-bit units on Windows.
            const bool isAutoPlay = request.path.StartsWith(reinterpret_cast<const char16_t*>(kAutoPlay.c_str()));
            // Every request, AutoPlay or not, opens read-write, creates the key when it is
            // missing, and must have succeeded.
            EXPECT_EQ(request.access, CShellAccess::kReadWrite);
            EXPECT_TRUE(request.create);
            EXPECT_TRUE(request.opened);
            // Entries outside AutoPlay are always opened in the default view, whatever the flag.
            if (!isAutoPlay) {
                EXPECT_EQ(request.view, kVXViewDefault) << request.path.ToUtf8();
                ++others;
            } else if (request.view == kVXView32) {
                ++autoPlay32;
            } else if (request.view == kVXView64) {
                ++autoPlay64;
            } else {
                ++autoPlayDefault;
            }
        }
        // Lines 46 to 91 are the 46 AutoPlay entries.
        EXPECT_EQ(autoPlay32, windows64 ? 46 : 0);
        // Worked: with the flag set, each of the 46 AutoPlay entries is opened once per explicit
        // view, giving 46 + 46 requests and none in the default view; without it, each is opened
        // once in the default view.
        EXPECT_EQ(autoPlay64, windows64 ? 46 : 0);
        EXPECT_EQ(autoPlayDefault, windows64 ? 0 : 46);
        // 104 - 46 = 58 other entries, the same on both branches, because they never depend on the
        // flag.
        EXPECT_EQ(others, 104 - 46);

        const std::wstring handler = kAutoPlay + L"Handlers\\VXPlayMediaOnArrival";
        // The native view always holds the handler. With the flag cleared on a 64-bit host, only
        // the default view was written, so the other view lacks it, as the next expectation spells
        // out.
        EXPECT_EQ(roots.Text(kHKLM, handler, L"Provider", vxtest::NativeView()), "Sonarel");
        // 32-bit Windows has one registry view: asking for the other one reads the same keys.
        EXPECT_EQ(roots.Text(kHKLM, handler, L"Provider", vxtest::OtherView()),
                  windows64 || !vxtest::Windows64() ? "Sonarel" : "<absent>");
        // Worked: on a 64-bit host the class key is absent from the other view; on a 32-bit host
        // both view names read one set of keys, so the class key is found.
        EXPECT_EQ(roots.Text(kHKCR, L"Sonarel.22.0.0.0.File", L"", vxtest::OtherView()),
                  vxtest::Windows64() ? "<absent>" : "Sonarel file")
            << "everything else goes to the program's own view only";
    }
}

TEST(RegistryTable, ValuesAsTheTableSaysThem) {
    ScratchShellRoots roots(L"shell-values");
    CFileAssociationHelper helper(Environment(roots));
    // Table lines use bracketed placeholders such as [PRODUCTWITHVERSION] and [CUSTOMART], which
    // are filled from the environment before writing; the cases below show the results.
    helper.WriteTable(BuildRegistryEntryTable(true, nullptr));
    // Root, key, value name (empty means the key's default value) and the text Text is expected to
    // return.
    struct Case { CShellRoot root; std::wstring key; const wchar_t* name; std::string text; };
    // Commands quote the launcher path because it contains a blank. The Pack entries show the
    // install folder joined with the backslash the helper adds. The CancelAutoplay and
    // EventHandlers values are names whose data is an empty string.
    const Case cases[] = {
        {kHKCR, L"Sonarel.22.0.0.0.File\\shell\\open\\command", L"",
         "\"C:\\Windows\\System32\\Sonarel Launcher.exe\" /Play \"%L\""},
        {kHKCR, L"Sonarel.22.0.0.0.File\\shell\\Play", L"", "&Play in Sonarel"},
        {kHKCR, L"Sonarel.22.0.0.0.File\\DefaultIcon", L"",
         "\"C:\\Program Files\\Sonarel 22\\Data\\Default Art\\fileimage.ico\""},
        {kHKCR, L"Applications\\Sonarel Launcher.exe\\shell\\open\\command", L"",
         "\"C:\\Windows\\System32\\Sonarel Launcher.exe\" /Play \"%L\""},
        {kHKCR, L"Sonarel.22.0.0.0.Pack\\shell\\open\\command", L"",
         "\"C:\\Program Files\\Sonarel 22\\PackageInstaller.exe\" /Install \"%L\""},
        {kHKCR, L"Sonarel.22.0.0.0.Pack\\DefaultIcon", L"", "\"C:\\Program Files\\Sonarel 22\\PackageInstaller.exe\",1"},
        {kHKCR, L"Sonarel.22.0.0.0.Pack", L"Content Type", "application/x-playvane-pvp"},
        {kHKCR, L"MIME\\Database\\Content Type\\application/rss+xml", L"Extension", ".rss"},
        {kHKCR, L".pvs", L"", "Sonarel.22.0.0.0.Pack"},
        {kHKCU, L"Software\\Netscape\\Netscape Navigator\\User Trusted External Applications",
         L"C:\\Windows\\System32\\Sonarel Launcher.exe", "Yes"},
        {kHKLM, kAutoPlay + L"CancelAutoplay\\CLSID", L"21369263-6C67-4a4d-9202-B34D2A5CBC85", ""},
        {kHKLM, kAutoPlay + L"EventHandlers\\PlayCDAudioOnArrival", L"VXRipCDOnArrival", ""},
        {kHKLM, kAutoPlay + L"Handlers\\VXMTPHandler", L"InitCmdLine", "\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\""},
        {kHKLM, kAutoPlay + L"Handlers\\VXPlayBlurayOnArrival", L"Action", "Play Blu-ray"},
        {kHKLM, kAutoPlay + L"Handlers\\VXPlayBlurayOnArrival", L"InvokeProgID", "Sonarel.22.0.0.0.PlayBluray"},
        {kHKCR, L"Sonarel.22.0.0.0.PlayBluray\\DefaultIcon", L"", "\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\",1"},
        {kHKCR, L"Sonarel.22.0.0.0.Start\\shell\\Start\\command", L"", "\"C:\\Windows\\System32\\Sonarel Launcher.exe\" /Start"},
        {kHKCU, L"SOFTWARE\\Microsoft\\Keyboard\\Native Media Players\\Sonarel", L"ExePath",
         "C:\\Program Files\\Sonarel 22\\Sonarel.exe"},
    };
    // The trace names the key, so a failing case can be identified.
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(reinterpret_cast<const char16_t*>(c.key.c_str())).ToUtf8());
        EXPECT_EQ(roots.Text(c.root, c.key, c.name), c.text);
    }
    // A value that holds only its terminator.
    const VXRegistryValue cancel = roots.Value(kHKLM, kAutoPlay + L"CancelAutoplay\\CLSID", L"21369263-6C67-4a4d-9202-B34D2A5CBC85");
    // Two bytes are one UTF-16 null. The value is a REG_SZ stored with its terminator, not a
    // zero-length value.
    EXPECT_EQ(cancel.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(cancel.bytes.size(), 2u);
    // DWORD entries are compared as typed values rather than text: 0x00010000 and 8 as written by
    // the table's Pack lines.
    EXPECT_EQ(roots.Value(kHKCR, L"Sonarel.22.0.0.0.Pack", L"EditFlags"), VXRegistryValue::FromDword(0x00010000));
    EXPECT_EQ(roots.Value(kHKCR, L"Sonarel.22.0.0.0.Pack", L"BrowserFlags"), VXRegistryValue::FromDword(8));
}

TEST(RegistryTable, WithoutALauncher) {
    ScratchShellRoots roots(L"shell-nolauncher");
    CShellEnvironment environment = Environment(roots);
    environment.product.launcherPath.Empty();
    CFileAssociationHelper helper(std::move(environment));
    // Built without the launcher, the table has 99 entries, 5 fewer than the 104 with it.
    EXPECT_EQ(helper.WriteTable(BuildRegistryEntryTable(false, nullptr)), 99);
    // None of the Applications\<launcher> entries is written, not even their parent key.
    EXPECT_FALSE(roots.KeyExists(kHKCR, L"Applications"));
    // The launcher placeholder sits inside quotes in the table, so an empty path leaves an empty
    // quoted pair in the command.
    EXPECT_EQ(roots.Text(kHKCR, L"Sonarel.22.0.0.0.File\\shell\\open\\command", L""), "\"\" /Play \"%L\"");
    // The trusted-applications value is named after the launcher path, so an empty path lands it
    // in the key's default value.
    EXPECT_EQ(roots.Text(kHKCU, L"Software\\Netscape\\Netscape Navigator\\User Trusted External Applications", L""), "Yes")
        << "an empty value name is the key's default value";
}

TEST(RegistryTable, MissingArtGivesAnEmptyQuotedIcon) {
    ScratchShellRoots roots(L"shell-noart");
    CShellEnvironment environment = Environment(roots);
    // With no findArt callback, the whole art reference, file name included, expands to nothing,
    // leaving only the quotes.
    environment.findArt = nullptr;
    CFileAssociationHelper helper(std::move(environment));
    // Fields are separated by |: key, value name (Default for the default value), data, type and
    // mode.
    helper.WriteTable(VXStringArray{u"[PRODUCTWITHVERSION].File\\DefaultIcon|Default|\"[CUSTOMART]fileimage.ico\"|STRING|MODIFY"});
    EXPECT_EQ(roots.Text(kHKCR, L"Sonarel.22.0.0.0.File\\DefaultIcon", L""), "\"\"");
}

TEST(RegistryTable, CreateDeleteAndModifyModes) {
    struct Case {
        const char* name;
        const char16_t* line;
        int presentType;  // REG_NONE: absent
        const wchar_t* presentText;
        DWORD presentNumber;
        std::string after;       // value text, "<absent>" or "<type 4>"
        std::string backup;      // backup value text
    };
    // Worked rules: CREATE writes when the value is absent, when it is an empty string, or when
    // its type differs; otherwise it keeps the value. MODIFY writes unless the value is equal.
    // DELETE removes the value. A replaced or deleted value is saved as <prefix>.V.BAK, except
    // when it is absent, equal, or our own class name. <type 4> is how Text shows a DWORD.
    const Case cases[] = {
        {"create over absent text", u"K|V|new|STRING|CREATE", REG_NONE, L"", 0, "new", "<absent>"},
        {"create keeps text", u"K|V|new|STRING|CREATE", REG_SZ, L"old", 0, "old", "<absent>"},
        {"create replaces empty text", u"K|V|new|STRING|CREATE", REG_SZ, L"", 0, "new", ""},
        {"create replaces a number", u"K|V|new|STRING|CREATE", REG_DWORD, nullptr, 7, "new", "<type 4>"},
        {"create keeps a number", u"K|V|5|DWORD|CREATE", REG_DWORD, nullptr, 7, "<type 4>", "<absent>"},
        {"create number over text", u"K|V|5|DWORD|CREATE", REG_SZ, L"x", 0, "<type 4>", "x"},
        {"modify replaces", u"K|V|new|STRING|MODIFY", REG_SZ, L"old", 0, "new", "old"},
        {"modify equal leaves alone", u"K|V|same|STRING|MODIFY", REG_SZ, L"same", 0, "same", "<absent>"},
        {"modify own class no backup", u"K|V|new|STRING|MODIFY", REG_SZ, L"Sonarel.22.0.0.0.File", 0, "new", "<absent>"},
        {"delete saves first", u"K|V||STRING|DELETE", REG_SZ, L"old", 0, "<absent>", "old"},
        {"delete absent", u"K|V||STRING|DELETE", REG_NONE, L"", 0, "<absent>", "<absent>"},
        {"default value", u"K|Default|new|STRING|MODIFY", REG_NONE, L"", 0, "<absent>", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchShellRoots roots(L"shell-modes");
        // Only string and DWORD presets are made; REG_NONE leaves V absent.
        if (c.presentType == REG_SZ) roots.SetText(kHKCR, L"K", L"V", c.presentText);
        if (c.presentType == REG_DWORD) roots.SetDword(kHKCR, L"K", L"V", c.presentNumber);
        CFileAssociationHelper helper(Environment(roots));
        // A single line counts as one entry whether or not it changed anything.
        EXPECT_EQ(helper.WriteTable(VXStringArray{c.line}), 1);
        EXPECT_TRUE(roots.KeyExists(kHKCR, L"K")) << "the key is made even when nothing is written";
        EXPECT_EQ(roots.Text(kHKCR, L"K", L"V"), c.after);
        // The backup name is the product-with-version prefix, then the value name, then .BAK.
        EXPECT_EQ(roots.Text(kHKCR, L"K", L"Sonarel.22.0.0.0.V.BAK"), c.backup);
    }
    ScratchShellRoots roots(L"shell-modes-default");
    CFileAssociationHelper helper(Environment(roots));
    // The bare root name redirects the lines after it to HKCU. The short line and the empty line
    // must not stop the DWORD line that follows them from being written.
    helper.WriteTable(VXStringArray{u"K|Default|new|STRING|MODIFY", u"HKEY_CURRENT_USER", u"K|V|x", u"", u"K|V|1|DWORD|MODIFY"});
    EXPECT_EQ(roots.Text(kHKCR, L"K", L""), "new");
    EXPECT_EQ(roots.Value(kHKCU, L"K", L"V"), VXRegistryValue::FromDword(1)) << "the root line switched to HKCU";
    // V is a value name, so no subkey called V may appear under K in HKCR.
    EXPECT_FALSE(roots.KeyExists(kHKCR, L"K\\V"));
}

// ---------------------------------------------------------------------------------------------------
// Backups of other programs' values.

TEST(Backups, ExtensionDefaultValue) {
    struct Case {
        const char* name;
        const wchar_t* present;     // nullptr: absent
        const wchar_t* backup;      // an earlier backup, nullptr: none
        std::string expectBackup;
        std::string expectBackup2;
    };
    // Comparisons with our class ignore case. An older version's class counts as foreign and is
    // saved. A foreign value equal to the existing backup is not saved again. A different foreign
    // value goes to the next numbered slot, BAK2, and the first backup is never overwritten.
    const Case cases[] = {
        {"absent", nullptr, nullptr, "<absent>", "<absent>"},
        {"ours already", L"Sonarel.22.0.0.0.File", nullptr, "<absent>", "<absent>"},
        {"ours, other case", L"SONAREL.22.0.0.0.FILE", nullptr, "<absent>", "<absent>"},
        {"foreign", L"WMP11.AssocFile.MP3", nullptr, "WMP11.AssocFile.MP3", "<absent>"},
        {"foreign, same backup", L"WMP11.AssocFile.MP3", L"WMP11.AssocFile.MP3", "WMP11.AssocFile.MP3", "<absent>"},
        {"foreign over earlier backup", L"VLC.mp3", L"WMP11.AssocFile.MP3", "WMP11.AssocFile.MP3", "VLC.mp3"},
        {"ours over earlier backup", L"Sonarel.22.0.0.0.File", L"WMP11.AssocFile.MP3", "WMP11.AssocFile.MP3", "<absent>"},
        {"older version of ours", L"Sonarel.21.0.0.0.File", nullptr, "Sonarel.21.0.0.0.File", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchShellRoots roots(L"shell-backup");
        // The foreign default value and an earlier backup are preset independently, so each
        // combination in the table can be built.
        if (c.present) roots.SetText(kHKCR, L".mp3", L"", c.present);
        if (c.backup) roots.SetText(kHKCR, L".mp3", L"Sonarel.22.0.0.0.Default.BAK", c.backup);
        CFileAssociationHelper helper(Environment(roots));
        // Each registration must take the default value, whatever was there before.
        ASSERT_TRUE(helper.RegisterExtension(u"mp3"));
        EXPECT_EQ(roots.Text(kHKCR, L".mp3", L""), "Sonarel.22.0.0.0.File");
        EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"Sonarel.22.0.0.0.Default.BAK"), c.expectBackup);
        EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"Sonarel.22.0.0.0.Default.BAK2"), c.expectBackup2);
        // A second registration changes nothing.
        const std::string before = roots.Dump();
        // The second call uses a leading dot and upper case to show that the extension is
        // normalised to the same key, so it finds every value already ours.
        ASSERT_TRUE(helper.RegisterExtension(u".MP3"));
        EXPECT_EQ(roots.Dump(), before);
    }
}

TEST(Backups, PerceivedTypeAndContentTypeAreKept) {
    ScratchShellRoots roots(L"shell-backup-types");
    roots.SetText(kHKCR, L".mp3", L"", L"WMP11.AssocFile.MP3");
    roots.SetText(kHKCR, L".mp3", L"PerceivedType", L"audio");
    // Preset as REG_EXPAND_SZ, so the check below can see whether the backup keeps the type and
    // not just the text.
    roots.SetText(kHKCR, L".mp3", L"Content Type", L"%AUDIO%/mpeg", 0, REG_EXPAND_SZ);
    CFileAssociationHelper helper(Environment(roots));
    ASSERT_TRUE(helper.RegisterExtension(u"mp3"));
    // Registration empties PerceivedType and Content Type after saving each one; the blank in
    // Content Type is dropped from the backup name, which becomes ContentType.BAK.
    EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"PerceivedType"), "");
    EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"Sonarel.22.0.0.0.PerceivedType.BAK"), "audio");
    EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"Content Type"), "");
    const VXRegistryValue saved = roots.Value(kHKCR, L".mp3", L"Sonarel.22.0.0.0.ContentType.BAK");
    EXPECT_EQ(saved.type, static_cast<DWORD>(REG_EXPAND_SZ)) << "a backup keeps the value's type";
    EXPECT_EQ(saved.Text(), u"%AUDIO%/mpeg");
}

TEST(Backups, NothingIsOverwrittenWhenTheBackupCannotBeWritten) {
    ScratchShellRoots roots(L"shell-backup-fail");
    roots.SetText(kHKCR, L"K", L"V", L"foreign");
    CFileAssociationHelper helper(Environment(roots));
    // Opened read-only and without create, so saving the backup fails with access denied, which is
    // error 5.
    VXRegistryKey readOnly = roots.Registry()->Open(kHKCR, u"K", CShellAccess::kRead, false);
    ASSERT_TRUE(readOnly);
    const VXRegistryValue value = VXRegistryValue::FromText(u"ours");
    LogCapture log;
    // When the backup cannot be saved, SetWithBackup returns false and leaves the foreign value in
    // place rather than overwriting it unsaved.
    EXPECT_FALSE(helper.SetWithBackup(readOnly, u"HKEY_CLASSES_ROOT\\K", u"V", &value, true));
    EXPECT_EQ(roots.Text(kHKCR, L"K", L"V"), "foreign");
    EXPECT_EQ(roots.Text(kHKCR, L"K", L"Sonarel.22.0.0.0.V.BAK"), "<absent>");
    EXPECT_TRUE(log.Contains(u"CFileAssociationHelper::Backup",
                             u"Cannot save HKEY_CLASSES_ROOT\\K [V] as \"Sonarel.22.0.0.0.V.BAK\" (error 5)"));
}

TEST(Backups, NumberedBackupsStopAtNine) {
    ScratchShellRoots roots(L"shell-backup-many");
    // Tenth.Player is the current foreign default, and BAK plus BAK2 to BAK9 fill all nine backup
    // slots.
    roots.SetText(kHKCR, L".mp3", L"", L"Tenth.Player");
    roots.SetText(kHKCR, L".mp3", L"Sonarel.22.0.0.0.Default.BAK", L"First.Player");
    for (int number = 2; number <= 9; ++number) {
        const std::wstring name = L"Sonarel.22.0.0.0.Default.BAK" + std::to_wstring(number);
        roots.SetText(kHKCR, L".mp3", name.c_str(), L"Player" + std::to_wstring(number));
    }
    LogCapture log;
    CFileAssociationHelper helper(Environment(roots));
    // Registration still succeeds and takes the default value, but the tenth foreign value has no
    // slot left: no BAK10 is made, and the log says why.
    ASSERT_TRUE(helper.RegisterExtension(u"mp3"));
    EXPECT_EQ(roots.Text(kHKCR, L".mp3", L""), "Sonarel.22.0.0.0.File");
    EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"Sonarel.22.0.0.0.Default.BAK"), "First.Player");
    EXPECT_EQ(roots.Text(kHKCR, L".mp3", L"Sonarel.22.0.0.0.Default.BAK10"), "<absent>");
    EXPECT_TRUE(log.Contains(u"CFileAssociationHelper::Backup", u"has 9 backups already"));
}

// ---------------------------------------------------------------------------------------------------
// Registrations.

TEST(Registration, ExtensionClasses) {
    struct Case { const char16_t* extension; bool registered; const wchar_t* key; std::string className; };
    // Blanks around the extension and a leading dot are trimmed, and the key keeps the caller's
    // case (.WSZ). The class depends on the extension: Playlist, Subscribe, Pack, Mime for the own
    // .snl, File otherwise. Refused: .DAT, empty, a lone dot, a backslash, an inner blank, and the
    // disc type name cdaudiodisc.
    const Case cases[] = {
        {u".mpl", true, L".mpl", "Sonarel.22.0.0.0.Playlist"},
        {u"xml", true, L".xml", "Sonarel.22.0.0.0.Subscribe"},
        {u"WSZ", true, L".WSZ", "Sonarel.22.0.0.0.Pack"},
        {u"snl", true, L".snl", "Sonarel.22.0.0.0.Mime"},
        {u" flac ", true, L".flac", "Sonarel.22.0.0.0.File"},
        {u".DAT", false, L".DAT", "<absent>"},
        {u"", false, L".", "<absent>"},
        {u".", false, L".", "<absent>"},
        {u"a\\b", false, L".a", "<absent>"},
        {u"m p3", false, L".m p3", "<absent>"},
        {u"cdaudiodisc", false, L".cdaudiodisc", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.extension).ToUtf8());
        ScratchShellRoots roots(L"shell-classes");
        CFileAssociationHelper helper(Environment(roots));
        EXPECT_EQ(helper.RegisterExtension(c.extension), c.registered);
        // For a refused extension, "<absent>" shows no default value was written. For a\b, the
        // check looks at the part before the backslash, so no key was made there either.
        EXPECT_EQ(roots.Text(kHKCR, c.key, L""), c.className);
        if (c.registered) {
            // Text returns "" for a value that is present but empty and "<absent>" for a missing
            // one, so this checks the values were emptied, not deleted.
            EXPECT_EQ(roots.Text(kHKCR, c.key, L"PerceivedType"), "");
            EXPECT_EQ(roots.Text(kHKCR, c.key, L"Content Type"), "");
        }
    }
    ScratchShellRoots roots(L"shell-classes-given");
    CFileAssociationHelper helper(Environment(roots));
    // A class name given by the caller overrides the one the helper would choose.
    EXPECT_TRUE(helper.RegisterExtension(u"ogg", u"Sonarel.22.0.0.0.Special"));
    EXPECT_EQ(roots.Text(kHKCR, L".ogg", L""), "Sonarel.22.0.0.0.Special");
}

TEST(Registration, DatIsRefusedButItsMimeTypesAreRegistered) {
    ScratchShellRoots roots(L"shell-dat");
    // A catalogue that gives ".dat" a MIME type.
    CFileAssociationCatalog catalogue;
    // A minimal catalogue whose only entry maps the extension dat to the type video/x-dat.
    ASSERT_TRUE(catalogue.LoadText(VXString(u"<PVFA version=\"1\"><MimeAssociations><A><T Name=\"dat\">video/x-dat</T>"
                                            u"</A></MimeAssociations></PVFA>"),
                                   {}));
    CShellEnvironment environment = Environment(roots);
    environment.catalogue = &catalogue;
    CFileAssociationHelper helper(std::move(environment));
    // Refused as an extension, so no .DAT key is made.
    EXPECT_FALSE(helper.RegisterExtension(u".DAT"));
    EXPECT_FALSE(roots.KeyExists(kHKCR, L".DAT"));
    // The catalogue's MIME type is still registered, with the extension in lower case. Mime and
    // MIME name the same key, because registry key names ignore case.
    EXPECT_EQ(roots.Text(kHKCR, L"Mime\\Database\\Content Type\\video/x-dat", L"Extension"), ".dat");
}

TEST(Registration, ExplorerProgidOnlyWhereExplorerKeepsOne) {
    ScratchShellRoots roots(L"shell-progid");
    // Only .mp3 has an Explorer FileExts key; .ogg has none.
    roots.SetText(kHKCU, kFileExts + L".mp3", L"Progid", L"WMP11.AssocFile.MP3");
    CFileAssociationHelper helper(Environment(roots));
    ASSERT_TRUE(helper.RegisterExtension(u"mp3"));
    ASSERT_TRUE(helper.RegisterExtension(u"ogg"));
    EXPECT_EQ(roots.Text(kHKCU, kFileExts + L".mp3", L"Progid"), "Sonarel.22.0.0.0.File");
    EXPECT_EQ(roots.Text(kHKCU, kFileExts + L".mp3", L"Sonarel.22.0.0.0.Progid.BAK"), "WMP11.AssocFile.MP3");
    EXPECT_FALSE(roots.KeyExists(kHKCU, kFileExts + L".ogg")) << "the key is not created";
    // The class default value alone is enough for ogg to count as associated; the FileExts key is
    // not needed.
    EXPECT_TRUE(helper.IsAssociated(u"ogg"));
}

TEST(Registration, MimeTypes) {
    struct Case { const char16_t* type; const char16_t* extension; bool result; const wchar_t* key; std::string ext; };
    // The type is lowercased for the key, and the extension gets a leading dot. An empty extension
    // falls back to the own document extension, .snl. Refused: no slash, an empty first part, and
    // a backslash in either the type or the extension; for those, the key checked is what the path
    // would have been up to the backslash.
    const Case cases[] = {
        {u"audio/mpeg", u"mp3", true, L"audio/mpeg", ".mp3"},
        {u"Audio/X-FLAC", u".flac", true, L"audio/x-flac", ".flac"},
        {u"audio/opus", u"", true, L"audio/opus", ".snl"},
        {u"audio", u"mp3", false, L"audio", "<absent>"},
        {u"/mpeg", u"mp3", false, L"/mpeg", "<absent>"},
        {u"audio\\x/y", u"mp3", false, L"audio", "<absent>"},
        {u"audio/mpeg", u"a\\b", false, L"audio/mpeg", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.type).ToUtf8());
        ScratchShellRoots roots(L"shell-mime");
        CFileAssociationHelper helper(Environment(roots));
        EXPECT_EQ(helper.RegisterMimeType(c.type, c.extension), c.result);
        EXPECT_EQ(roots.Text(kHKCR, L"Mime\\Database\\Content Type\\" + std::wstring(c.key), L"Extension"), c.ext);
    }
    ScratchShellRoots roots(L"shell-mime-clsid");
    const std::wstring key = L"Mime\\Database\\Content Type\\audio/mpeg";
    // A foreign MIME key holding both an Extension and a CLSID value.
    roots.SetText(kHKCR, key, L"Extension", L".mp3");
    roots.SetText(kHKCR, key, L"CLSID", L"{CD3AFA8F-B84F-48F0-9393-7EDC34128127}");
    CFileAssociationHelper helper(Environment(roots));
    EXPECT_TRUE(helper.RegisterMimeType(u"audio/mpeg", u"snl"));
    EXPECT_EQ(roots.Text(kHKCR, key, L"Extension"), ".snl");
    EXPECT_EQ(roots.Text(kHKCR, key, L"Sonarel.22.0.0.0.Extension.BAK"), ".mp3");
    // The CLSID value is deleted and saved, while the Extension value is replaced and saved; both
    // backups follow the <prefix>.<name>.BAK pattern.
    EXPECT_EQ(roots.Text(kHKCR, key, L"CLSID"), "<absent>");
    EXPECT_EQ(roots.Text(kHKCR, key, L"Sonarel.22.0.0.0.CLSID.BAK"), "{CD3AFA8F-B84F-48F0-9393-7EDC34128127}");
}

TEST(Registration, UrlProtocols) {
    struct Case {
        const char* name;
        const char16_t* protocol;
        const char16_t* commandSwitch;
        bool launcher;
        bool result;
        const wchar_t* key;
        std::string command;
    };
    // The key drops a trailing ://. Without the launcher, the command names the main program in
    // the install folder. A switch containing a blank gets quotes. Refused: a blank in the scheme,
    // a backslash, and an empty scheme.
    const Case cases[] = {
        {"plain", u"sonarel", u"/Protocol", true, true, L"sonarel",
         "\"C:\\Windows\\System32\\Sonarel Launcher.exe\" /Protocol \"%L\""},
        {"with ://", u"snlp://", u"/Protocol", true, true, L"snlp",
         "\"C:\\Windows\\System32\\Sonarel Launcher.exe\" /Protocol \"%L\""},
        {"no launcher", u"sonarel", u"/Protocol", false, true, L"sonarel",
         "\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\" /Protocol \"%L\""},
        {"switch with blank", u"sonarel", u"/Open Url", true, true, L"sonarel",
         "\"C:\\Windows\\System32\\Sonarel Launcher.exe\" \"/Open Url\" \"%L\""},
        {"not a scheme", u"son arel", u"/Protocol", true, false, L"son arel", "<absent>"},
        {"a key path", u"a\\b://", u"/Protocol", true, false, L"a", "<absent>"},
        {"empty", u"://x", u"/Protocol", true, false, L"", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchShellRoots roots(L"shell-url");
        CShellEnvironment environment = Environment(roots);
        if (!c.launcher) environment.product.launcherPath.Empty();
        CFileAssociationHelper helper(std::move(environment));
        EXPECT_EQ(helper.RegisterUrlProtocol(c.protocol, c.commandSwitch), c.result);
        // A refused protocol writes nothing at all, not even a partial key.
        if (!c.result) {
            EXPECT_EQ(roots.Dump(), "");
            continue;
        }
        EXPECT_EQ(roots.Text(kHKCR, std::wstring(c.key) + L"\\shell\\open\\command", L""), c.command);
        // The default value is "URL: " + scheme + " Protocol". The present but empty "URL
        // Protocol" value is the marker Windows looks for on a URL scheme key.
        EXPECT_EQ(roots.Text(kHKCR, c.key, L""), "URL: " + VXString(c.key).ToUtf8() + " Protocol");
        EXPECT_EQ(roots.Text(kHKCR, c.key, L"URL Protocol"), "");
    }
}

TEST(Registration, UrlProtocolOfAnotherProgramIsBackedUp) {
    ScratchShellRoots roots(L"shell-url-foreign");
    roots.SetText(kHKCR, L"sonarel", L"", L"URL:Other Player");
    roots.SetText(kHKCR, L"sonarel", L"URL Protocol", L"");
    roots.SetText(kHKCR, L"sonarel\\shell\\open\\command", L"", L"\"C:\\Other\\Other.exe\" \"%1\"");
    CFileAssociationHelper helper(Environment(roots));
    ASSERT_TRUE(helper.RegisterUrlProtocol(u"sonarel", u"/Protocol"));
    // The foreign description and the foreign command are each saved in their own key before being
    // replaced.
    EXPECT_EQ(roots.Text(kHKCR, L"sonarel", L"Sonarel.22.0.0.0.Default.BAK"), "URL:Other Player");
    EXPECT_EQ(roots.Text(kHKCR, L"sonarel", L"Sonarel.22.0.0.0.URLProtocol.BAK"), "<absent>") << "it was equal";
    EXPECT_EQ(roots.Text(kHKCR, L"sonarel\\shell\\open\\command", L"Sonarel.22.0.0.0.Default.BAK"),
              "\"C:\\Other\\Other.exe\" \"%1\"");
    const std::string registered = roots.Dump();
    // An upper-case scheme reaches the same key, and because the command is now ours, nothing is
    // rewritten or saved again.
    ASSERT_TRUE(helper.RegisterUrlProtocol(u"SONAREL", u"/Protocol"));
    EXPECT_EQ(roots.Dump(), registered) << "a protocol that is ours already is left alone";
}

TEST(Registration, AssociationState) {
    ScratchShellRoots roots(L"shell-state");
    roots.SetText(kHKCR, L".mp3", L"", L"Sonarel.22.0.0.0.File");
    roots.SetText(kHKCR, L".ogg", L"", L"VLC.ogg");
    roots.SetText(kHKCU, kFileExts + L".ogg", L"Progid", L"sonarel.22.0.0.0.file");
    roots.SetText(kHKCR, L".wav", L"", L"Sonarel.21.0.0.0.File");
    roots.SetText(kHKCR, L"DVD\\shell\\play\\command", L"", L"\"C:\\WINDOWS\\system32\\SONAREL LAUNCHER.EXE\" /DVD \"%L\"");
    roots.SetText(kHKCR, L"AudioCD\\shell\\play\\command", L"", L"\"C:\\Other\\Other.exe\" /cd");
    struct Case { const char16_t* type; bool launcher; bool associated; };
    // Worked: mp3 names our class, and ogg has our Progid in lower case, so both are associated.
    // wav names an older version, so it is not. dvdvideodisc is associated because the DVD command
    // names the launcher, in a different case; without a launcher the same command no longer
    // matches. The audio CD command is foreign, and no Blu-ray key exists.
    const Case cases[] = {
        {u"mp3", true, true},           {u".MP3", true, true},          {u"ogg", true, true},
        {u"wav", true, false},          {u"flac", true, false},         {u"", true, false},
        {u"dvdvideodisc", true, true},  {u"DVDVideoDisc", true, true},  {u"dvdvideodisc", false, false},
        {u"cdaudiodisc", true, false},  {u"bluraydisc", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.type).ToUtf8() + (c.launcher ? "" : " (no launcher)"));
        // A fresh environment per case over the same shared roots, so the launcher can be removed
        // for one case only.
        CShellEnvironment environment = Environment(roots);
        if (!c.launcher) environment.product.launcherPath.Empty();
        CFileAssociationHelper helper(std::move(environment));
        EXPECT_EQ(helper.IsAssociated(c.type), c.associated);
    }
    EXPECT_FALSE(roots.KeyExists(kHKCR, L"Bluray")) << "asking leaves no keys behind";
}

TEST(Registration, DefaultProgramsRecord) {
    struct Case { int windows; bool written; };
    // XP and the value 2000 write nothing; Vista, 10 and newer write the record.
    const Case cases[] = {{kWindowsXP, false}, {kWindowsVista, true}, {kWindows10, true}, {kWindowsNewer, true}, {2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        ScratchShellRoots roots(L"shell-defaultprograms");
        // A stale entry from an earlier install must go.
        roots.SetText(kHKLM, L"Software\\Clients\\Media\\Sonarel\\Capabilities\\FileAssociations", L".old",
                      L"Sonarel.21.0.0.0.File");
        CShellEnvironment environment = Environment(roots);
        environment.windowsVersion = c.windows;
        CFileAssociationHelper helper(std::move(environment));
        // RegisterDefaultPrograms returns whether it wrote the record.
        EXPECT_EQ(helper.RegisterDefaultPrograms(), c.written);
        const std::wstring client = L"Software\\Clients\\Media\\Sonarel";
        if (!c.written) {
            EXPECT_EQ(roots.Text(kHKLM, client, L""), "<absent>");
            EXPECT_EQ(roots.Text(kHKLM, L"Software\\RegisteredApplications", L"Sonarel"), "<absent>");
            continue;
        }
        EXPECT_EQ(roots.Text(kHKLM, client, L""), "Sonarel");
        // The open command quotes the main program's path in the install folder. The DefaultIcon
        // below is the findArt result unquoted, unlike the table's icons.
        EXPECT_EQ(roots.Text(kHKLM, client + L"\\shell\\open\\command", L""),
                  "\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\"");
        EXPECT_EQ(roots.Text(kHKLM, client + L"\\DefaultIcon", L""),
                  "C:\\Program Files\\Sonarel 22\\Data\\Default Art\\Application.ico");
        EXPECT_EQ(roots.Text(kHKLM, client + L"\\Capabilities", L"ApplicationName"), "Sonarel");
        EXPECT_EQ(roots.Text(kHKLM, client + L"\\Capabilities", L"ApplicationDescription"), "Sonarel");
        const std::wstring associations = client + L"\\Capabilities\\FileAssociations";
        // The FileAssociations key is rebuilt, so a name left by an earlier install is gone.
        EXPECT_EQ(roots.Text(kHKLM, associations, L".old"), "<absent>");
        EXPECT_EQ(roots.Text(kHKLM, associations, L".mp3"), "Sonarel.22.0.0.0.File");
        EXPECT_EQ(roots.Text(kHKLM, associations, L".mpl"), "Sonarel.22.0.0.0.Playlist");
        EXPECT_EQ(roots.Text(kHKLM, associations, L".rss"), "Sonarel.22.0.0.0.Subscribe");
        EXPECT_EQ(roots.Text(kHKLM, associations, L".ape"), "Sonarel.22.0.0.0.File");
        EXPECT_EQ(roots.Text(kHKLM, associations, L".cdaudiodisc"), "<absent>") << "disc types are not extensions";
        EXPECT_EQ(roots.Text(kHKLM, associations, L".cue"), "Sonarel.22.0.0.0.File");
        EXPECT_TRUE(roots.KeyExists(kHKLM, client + L"\\Capabilities\\URLAssociations"));
        EXPECT_TRUE(roots.KeyExists(kHKLM, client + L"\\Capabilities\\MimeAssociations"));
        // The RegisteredApplications value points at the Capabilities key path relative to HKLM.
        EXPECT_EQ(roots.Text(kHKLM, L"Software\\RegisteredApplications", L"Sonarel"),
                  "Software\\Clients\\Media\\Sonarel\\Capabilities");
    }
}

TEST(Registration, DefaultProgramsClientMustBeAKeyName) {
    ScratchShellRoots roots(L"shell-client");
    CShellEnvironment environment = Environment(roots);
    // A client name with backslashes and dots would form a path outside Software\Clients\Media; it
    // is refused before anything is written.
    environment.product.defaultProgramsClient = u"..\\..\\Evil";
    CFileAssociationHelper helper(std::move(environment));
    EXPECT_FALSE(helper.RegisterDefaultPrograms());
    EXPECT_EQ(roots.Dump(), "");
}

// ---------------------------------------------------------------------------------------------------
// The whole install: table and catalogue, over another program's associations.

void PutForeignAssociations(const ScratchShellRoots& roots) {
    // Foreign values that the whole install must save as backups before taking over: a class, a
    // MIME Extension with a CLSID, a URL scheme with its command, and an AutoPlay handler.
    roots.SetText(kHKCR, L".mpl", L"", L"Winamp.PlayList");
    roots.SetText(kHKCR, L"Mime\\Database\\Content Type\\audio/mpeg", L"Extension", L".mp3");
    roots.SetText(kHKCR, L"Mime\\Database\\Content Type\\audio/mpeg", L"CLSID", L"{CD3AFA8F-B84F-48F0-9393-7EDC34128127}");
    // Written as MIME here and as Mime above; both reach the same Database key.
    roots.SetText(kHKCR, L"MIME\\Database\\Content Type\\application/rss+xml", L"Extension", L".xml");
    roots.SetText(kHKCR, L"sonarel", L"", L"URL:Other Player");
    roots.SetText(kHKCR, L"sonarel\\shell\\open\\command", L"", L"\"C:\\Other\\Other.exe\" \"%1\"");
    // A foreign handler value beside the ones the table adds; the expected export shows whether it
    // survives.
    roots.SetText(kHKLM, kAutoPlay + L"EventHandlers\\PlayCDAudioOnArrival", L"OtherPlayCDAudioOnArrival", L"");
}

TEST(WholeInstall, MatchesTheExpectedExportAndRunsTwiceTheSame) {
    // Without the catalogue, the export comparison would fail with no clue, so the load error is
    // printed instead.
    ASSERT_TRUE(SampleCatalogue().IsLoaded()) << SampleCatalogue().LoadError().ToUtf8();
    ScratchShellRoots roots(L"shell-whole");
    PutForeignAssociations(roots);
    Counter counter;
    {
        CFileAssociationHelper helper(Environment(roots, &counter));
        // Apply and notify are both requested, yet the check below expects one notification.
        helper.RequestApply();
        helper.RequestNotify();
    }
    EXPECT_EQ(counter.notifications, 1);
    const std::string first = roots.Dump();
    const std::string firstOther = roots.Dump(vxtest::OtherView());
    const std::string expected = ReadFixture(L"WholeInstall.reg");
    // On a 32-bit host both views are one, so the other view's dump must equal the first.
    const std::string expectedOther = vxtest::Windows64() ? ReadFixture(L"WholeInstallOtherView.reg") : first;
    // Actual exports are kept only on a mismatch, for inspection next to the fixtures.
    if (first != expected) KeepActual(L"WholeInstall.actual.reg", first);
    if (firstOther != expectedOther) KeepActual(L"WholeInstallOtherView.actual.reg", firstOther);
    EXPECT_EQ(first, expected) << "actual export kept beside the test as WholeInstall.actual.reg";
    EXPECT_EQ(firstOther, expectedOther) << "actual export kept as WholeInstallOtherView.actual.reg";

    {
        // The same counter continues, so 2 below means one notification per install.
        CFileAssociationHelper helper(Environment(roots, &counter));
        helper.RequestApply();
        helper.RequestNotify();
    }
    EXPECT_EQ(counter.notifications, 2);
    // Over its own output, the second install finds every value either ours or equal, so it makes
    // no new backup and no other change.
    EXPECT_EQ(roots.Dump(), first) << "a second install changes nothing";
    EXPECT_EQ(roots.Dump(vxtest::OtherView()), firstOther);
}

TEST(WholeInstall, AnotherProgramTakingATypeOverInBetweenIsBackedUpToo) {
    ScratchShellRoots roots(L"shell-takeover");
    PutForeignAssociations(roots);
    { CFileAssociationHelper(Environment(roots)).RequestApply(); }
    // Another program takes .mpl over between installs.
    roots.SetText(kHKCR, L".mpl", L"", L"Other.Playlist");
    { CFileAssociationHelper(Environment(roots)).RequestApply(); }
    { CFileAssociationHelper(Environment(roots)).RequestApply(); }
    EXPECT_EQ(roots.Text(kHKCR, L".mpl", L""), "Sonarel.22.0.0.0.Playlist");
    EXPECT_EQ(roots.Text(kHKCR, L".mpl", L"Sonarel.22.0.0.0.Default.BAK"), "Winamp.PlayList") << "the first stays";
    EXPECT_EQ(roots.Text(kHKCR, L".mpl", L"Sonarel.22.0.0.0.Default.BAK2"), "Other.Playlist");
    EXPECT_EQ(roots.Text(kHKCR, L".mpl", L"Sonarel.22.0.0.0.Default.BAK3"), "<absent>");
}

// On 64-bit Windows the AutoPlay entries are in both views and everything else only in the program's
// own; 32-bit Windows has one view, which the registry tool shows whichever view it is asked for.
TEST(WholeInstall, BothViewsAsTheRegistryToolSeesThem) {
    // Whether the host has two registry views, which decides whether the client key can be missing
    // from one of them.
    const bool twoViews = vxtest::Windows64();
    ScratchShellRoots roots(L"shell-regquery");
    { CFileAssociationHelper(Environment(roots)).RequestApply(); }
    // reg.exe needs the full path: the HKLM abbreviation, then the scratch prefix of the machine
    // root, then the subkey.
    const std::wstring machine = L"HKLM\\" + roots.Prefix(kHKLM) + L"\\";
    struct Case { std::wstring key; const wchar_t* value; const wchar_t* view; bool found; };
    const Case cases[] = {
        {machine + kAutoPlay + L"Handlers\\VXPlayMediaOnArrival", L"Provider", L"/reg:32", true},
        {machine + kAutoPlay + L"Handlers\\VXPlayMediaOnArrival", L"Provider", L"/reg:64", true},
        {machine + L"Software\\Clients\\Media\\Sonarel", L"", sizeof(void*) == 8 ? L"/reg:64" : L"/reg:32", true},
        {machine + L"Software\\Clients\\Media\\Sonarel", L"", sizeof(void*) == 8 ? L"/reg:32" : L"/reg:64",
         !twoViews},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.view).ToUtf8());
        std::wstring command = L"reg.exe query \"" + c.key + L"\" ";
        // /v queries a named value; /ve queries the key's default value.
        command += *c.value ? L"/v " + std::wstring(c.value) : std::wstring(L"/ve");
        command += L" ";
        command += c.view;
        std::string output;
        // reg query exits with 0 when the key and value are found, so the exit code alone tells
        // whether they exist.
        const int code = vxtest::RunCapturing(command, &output);
        EXPECT_EQ(code == 0, c.found) << output;
        if (c.found) {
            // Found entries must also carry the product name, so a stray unrelated value cannot
            // pass.
            EXPECT_NE(output.find("Sonarel"), std::string::npos) << output;
        }
    }
}

}  // namespace
