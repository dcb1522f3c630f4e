// The system-file passes of the real steps against scratch folders: on 64-bit Windows the native
// folder gets no 32-bit program image and the 32-bit folder no 64-bit one; on 32-bit Windows there
// is one pass. And the destination validation with the real support modules (silent, so its messages
// are logged, not shown).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/SequenceTestSupport.h"
#include "engine/win/CDestination.h"
#include "engine/win/CEngineInstallSteps.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXLocationService.h"
#include "support/LogCapture.h"

namespace {

class QuietPage final : public ICopyAndInstallPage {
public:
    void SetStatusText(const VXString&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void PumpMessages() override {}
    HWND OwnerWindow() override { return nullptr; }
    IInstallQuestions& Questions() override { return questions; }
    void SetHeading(const VXString&, const VXString&) override {}
    void DisallowCancel() override {}
    void ShowSlide(int) override {}
    void OnSequenceFinished() override {}
    void OnSequenceStopped(const CStepOutcome&, const VXString&) override {}

    CUnattendedQuestions questions;
};

// The first bytes of a program image for |machine|: enough for the header reader.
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

struct PassCase {
    const char* what;
    int windows64;
    // Files expected in the native (or only) folder and in the 32-bit folder.
    std::vector<std::wstring> native;
    std::vector<std::wstring> wow;
};

TEST(SystemFilePasses, EachFolderGetsOnlyImagesOfItsKind) {
    const PassCase cases[] = {
        {"64-bit Windows", 1, {L"codec64.dll", L"readme.txt"}, {L"codec32.dll", L"readme.txt"}},
        {"32-bit Windows", 0, {L"codec32.dll", L"readme.txt"}, {}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::ScratchFolder setup(L"passes-setup");
        vxtest::ScratchFolder native(L"passes-native");
        vxtest::ScratchFolder wow(L"passes-wow");
        vxtest::ScratchFolder fonts(L"passes-fonts");
        vxtest::ScratchFolder destination(L"passes-dest");
        ::CreateDirectoryW((setup / L"System").c_str(), nullptr);
        const std::wstring source = setup / L"System\\Always Overwrite\\";
        ::CreateDirectoryW(source.c_str(), nullptr);
        vxtest::WriteBytes(source + L"codec32.dll", ImageBytes(0x014C));
        vxtest::WriteBytes(source + L"codec64.dll", ImageBytes(0x8664));
        vxtest::WriteBytes(source + L"readme.txt", "text");

        CEngineChoices options;
        options.destination = VXString(destination.Path().c_str());
        CInstallRoots roots;
        roots.setupFolder = VXString(setup.Path().c_str());
        CSystemFileFolders folders;
        folders.nativeSystemFolder = VXString(native.Path().c_str());
        folders.wowSystemFolder = VXString(wow.Path().c_str());
        folders.fontsFolder = VXString(fonts.Path().c_str());
        folders.windows64 = c.windows64;
        folders.redirected = 0;
        CEngineResult engineResult;
        CEngineInstallSteps steps(options, engineResult, roots, folders);
        QuietPage page;
        const std::vector<CSystemFilePass> passes = steps.SystemFilePasses();
        ASSERT_EQ(passes.size(), c.windows64 ? 2u : 1u);
        VXStringArray registerList;
        for (const CSystemFilePass& pass : passes) {
            EXPECT_EQ(pass.fontsFolder.IsEmpty(), pass.native64);  // fonts go in once, with the 32-bit pass
            ASSERT_EQ(steps.InstallFolder(kInstallAlwaysOverwrite, page, VXString(source.c_str()), pass.systemFolder,
                                          &registerList, &pass)
                          .result,
                      CStepResult::kDone);
        }
        for (const std::wstring name : {L"codec32.dll", L"codec64.dll", L"readme.txt"}) {
            const bool inNative = std::find(c.native.begin(), c.native.end(), name) != c.native.end();
            const bool inWow = std::find(c.wow.begin(), c.wow.end(), name) != c.wow.end();
            EXPECT_EQ(vxtest::Exists(native / name), inNative) << vxtest::Utf8(name);
            if (c.windows64) {
                EXPECT_EQ(vxtest::Exists(wow / name), inWow) << vxtest::Utf8(name);
            }
        }
        // Only the components that went in are queued for registration, each with its own folder.
        EXPECT_EQ(registerList.Count(), c.windows64 ? 2 : 1);
    }
}

// Records registrations with the redirection state they ran in.
class SwitchAwareRegistrar final : public IComponentRegistrar {
public:
    SwitchAwareRegistrar(const bool& off, std::vector<std::string>& journal) : off_(off), journal_(journal) {}
    bool RegisterInProcess(const VXString& path) override { return Note("register", path); }
    bool RegisterWith64BitRegistrar(const VXString& path) override { return Note("register64", path); }
    bool Unregister(const VXString& path) override { return Note("unregister", path); }

private:
    bool Note(const char* what, const VXString& path) {
        journal_.push_back(std::string(what) + " " + VXString(VXFileNameOf(path.View())).ToUtf8() +
                           (off_ ? " (redirection off)" : ""));
        return true;
    }
    const bool& off_;
    std::vector<std::string>& journal_;
};

// A 32-bit installer on 64-bit Windows reaches the native system folder with redirection off. It is
// off only around single operations on a target of the native pass, and on again for everything
// else: the registrar started for a 64-bit driver, the next file, the whole 32-bit pass.
TEST(SystemFilePasses, RedirectionIsOffOnlyAroundSingleTargetOperations) {
    vxtest::ScratchFolder setup(L"redirection-setup");
    vxtest::ScratchFolder native(L"redirection-native");
    vxtest::ScratchFolder wow(L"redirection-wow");
    vxtest::ScratchFolder fonts(L"redirection-fonts");
    vxtest::ScratchFolder destination(L"redirection-dest");
    ::CreateDirectoryW((setup / L"System").c_str(), nullptr);
    const std::wstring source = setup / L"System\\Always Overwrite\\";
    ::CreateDirectoryW(source.c_str(), nullptr);
    const std::wstring files[] = {L"busy64.dll", L"codec32.dll", L"codec64.dll", L"readme.txt",
                                  L"VextonASIODriver64.dll"};
    for (const std::wstring& name : files) {
        vxtest::WriteBytes(source + name, name == L"readme.txt" ? std::string("text")
                                                                : ImageBytes(name == L"codec32.dll" ? 0x014C : 0x8664));
    }
    vxtest::WriteBytes(native / L"busy64.dll", ImageBytes(0x8664));

    bool off = false;
    int switches = 0;
    std::vector<std::string> journal;
    CEngineChoices options;
    options.destination = VXString(destination.Path().c_str());
    CInstallRoots roots;
    roots.setupFolder = VXString(setup.Path().c_str());
    roots.windows64 = 1;
    roots.switchRedirection = [&](bool switchOff) {
        EXPECT_NE(switchOff, off) << "switched " << (switchOff ? "off" : "on") << " twice";
        off = switchOff;
        ++switches;
        return true;
    };
    roots.replaceAtRestart = [&](const VXString& kept, const VXString&) {
        journal.push_back(std::string("schedule ") + (off ? "with redirection off" : "with redirection on"));
        return vxtest::Exists(std::wstring(kept.wc_str()));
    };
    CSystemFileFolders folders;
    folders.nativeSystemFolder = VXString(native.Path().c_str());
    folders.wowSystemFolder = VXString(wow.Path().c_str());
    folders.fontsFolder = VXString(fonts.Path().c_str());
    folders.windows64 = 1;
    folders.redirected = 1;
    SwitchAwareRegistrar registrar(off, journal);
    CEngineResult engineResult;
    CEngineInstallSteps steps(options, engineResult, roots, folders, {}, &registrar);
    QuietPage page;
    const std::vector<CSystemFilePass> passes = steps.SystemFilePasses();
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_TRUE(passes[0].native64);

    VXStringArray registerList;
    {
        // Held without sharing, as a running 64-bit program holds its library: replaced at the restart.
        ScopedFile busy(::CreateFileW((native / L"busy64.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(busy);
        ASSERT_EQ(steps.InstallFolder(kInstallAlwaysOverwrite, page, VXString(source.c_str()), passes[0].systemFolder,
                                      &registerList, &passes[0])
                      .result,
                  CStepResult::kDone);
    }
    EXPECT_FALSE(off);
    // At least one switch off and on for each of the four files that go into the native folder.
    EXPECT_GE(switches, 8);
    const std::vector<std::string> expected = {"register64 VextonASIODriver64.dll", "schedule with redirection off"};
    std::vector<std::string> sorted = journal;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_TRUE(engineResult.restartNeeded);
    // Registered after the restart, in the view it went to: the package installer is 32-bit too.
    ASSERT_EQ(engineResult.registrations.size(), 1u);
    EXPECT_EQ(std::wstring(PendingEntryText(engineResult.registrations[0]).wc_str()),
              native / L"busy64.dll|_REGISTERFILE|_NATIVEVIEW");
    for (const std::wstring name : {L"codec64.dll", L"readme.txt", L"VextonASIODriver64.dll"}) {
        EXPECT_TRUE(vxtest::Exists(native / name)) << vxtest::Utf8(name);
    }
    EXPECT_FALSE(vxtest::Exists(native / L"codec32.dll"));

    // The 32-bit pass is the normal view: no switching at all.
    const int nativeSwitches = switches;
    ASSERT_EQ(steps.InstallFolder(kInstallAlwaysOverwrite, page, VXString(source.c_str()), passes[1].systemFolder,
                                  &registerList, &passes[1])
                  .result,
              CStepResult::kDone);
    EXPECT_EQ(switches, nativeSwitches);
    EXPECT_EQ(engineResult.registrations.size(), 1u);
    EXPECT_TRUE(vxtest::Exists(wow / L"codec32.dll"));
    EXPECT_FALSE(vxtest::Exists(wow / L"codec64.dll"));
}

// The dependency and plug-in stages belong to later parts of the installer: without them the steps
// say so in the log and report that nothing was done, never that work was done; a step that is
// present decides itself, and its failure reaches the sequence.
TEST(EngineSteps, StagesWithoutTheirStepReportNothingDone) {
    struct Case {
        const char* what;
        bool noDependencies;
        bool withSteps;
        CStepResult outcome;
        std::u16string_view dependenciesLine;
        std::u16string_view plugInsLine;
    };
    const Case cases[] = {
        {"no steps in this build", false, false, CStepResult::kNothingToDo,
         u"Dependencies: this build has no dependency step; none were installed",
         u"Plug-ins and packages: this build has no plug-in step; none were installed"},
        {"/NoDependencies", true, false, CStepResult::kNothingToDo, u"Dependencies: not installed (/NoDependencies)",
         u"Plug-ins and packages: this build has no plug-in step"},
        {"steps that fail", false, true, CStepResult::kFailed, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        CEngineChoices options;
        options.noDependencies = c.noDependencies;
        CEngineStepHooks hooks;
        if (c.withSteps) {
            hooks.installDependencies = [](ICopyAndInstallPage&) { return CStepOutcome::Failed(); };
            hooks.installPluginsAndPackages = [](ICopyAndInstallPage&) { return CStepOutcome::Failed(); };
        }
        CEngineResult engineResult;
        CEngineInstallSteps steps(options, engineResult, CInstallRoots(), CSystemFileFolders(), hooks);
        QuietPage page;
        EXPECT_EQ(steps.InstallDependencies(page).result, c.outcome);
        EXPECT_EQ(steps.InstallPluginsAndPackages(page).result, c.outcome);
        if (!c.dependenciesLine.empty()) {
            EXPECT_TRUE(log.Contains(u"CEngineInstallSteps", c.dependenciesLine));
        }
        if (!c.plugInsLine.empty()) {
            EXPECT_TRUE(log.Contains(u"CEngineInstallSteps", c.plugInsLine));
        }
    }
}

TEST(DestinationValidation, RefusesWhatCannotHoldTheProduct) {
    seqtest::LoadedModules modules(L"destination");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);  // the refusal is logged and answered with OK
    vxtest::ScratchFolder parent(L"destination-parent");
    VXLocationService& location = VXLocationService::Instance();
    struct Case {
        std::wstring destination;
        CDestinationCheck expected;
        std::u16string_view logged;
    };
    ASSERT_TRUE(vxtest::WriteBytes(parent / L"a file", "in the way of a folder"));
    const Case cases[] = {
        {L"", kDestinationEmpty, u"can not be installed to an empty folder"},
        {L"C:\\", kDestinationDriveRoot, u"can not be installed to the root of a drive"},
        {std::wstring(location.WindowsFolder().wc_str()) + L"Sonarel\\", kDestinationInWindows,
         u"can not be installed in the Windows folder"},
        {parent / L"bad|name\\", kDestinationNotFullPath, u"the destination must be the full path of a folder"},
        {parent / L"a file\\Sonarel 22\\", kDestinationNotCreated, u"Failed to create Sonarel directory."},
        {parent / L"Sonarel 22\\", kDestinationAccepted, u"Destination accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.destination));
        LogCapture log;
        CEngineChoices options;
        options.destination = VXString(c.destination.c_str());
        EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), c.expected);
        EXPECT_TRUE(log.Contains(u"CDestination", c.logged));
    }
    EXPECT_TRUE(vxtest::Exists(parent / L"Sonarel 22"));
}

}  // namespace
