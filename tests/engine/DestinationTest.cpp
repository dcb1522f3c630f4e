// The destination validation on the machine: every spelling is brought into its real form (full, long,
// one trailing backslash) before it is judged and stored; shell folders are refused and their
// subfolders accepted; and what the install writes from the destination (the RunOnce command, the
// "/Register" runs, the completion note) is the same whatever trailing backslashes it was given with.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SequenceTestSupport.h"
#include "engine/win/CCompletion.h"
#include "engine/win/CDestination.h"
#include "engine/win/CEngineInstallSteps.h"
#include "engine/win/CProductData.h"
#include "foundation/win/VXLocationService.h"
#include "support/LogCapture.h"
#include "support/TestLinks.h"

namespace {

std::wstring ShortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring Wide(const VXString& text) { return std::wstring(text.wc_str()); }

TEST(DestinationForm, SpellingsAreResolvedAndStoredInTheirRealForm) {
    seqtest::LoadedModules modules(L"destination-form");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);
    vxtest::ScratchFolder parent(L"destination-form-parent");
    const std::wstring target = parent / L"Long Folder Name\\";
    ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));
    const std::wstring shortTarget = ShortForm(target);
    ASSERT_FALSE(shortTarget.empty());
    std::wstring forward = target;
    for (wchar_t& c : forward) c = c == L'\\' ? L'/' : c;
    struct Case {
        std::wstring given;
        std::wstring stored;
    };
    const Case cases[] = {
        {target, target},
        {target.substr(0, target.size() - 1), target},
        {target + L"\\", target},
        {target + L"\\\\\\", target},
        {forward, target},
        {L"\\\\?\\" + target, target},
        {parent / L"x\\..\\Long Folder Name.\\.\\", target},
        {L"  \"" + target + L"\"  ", target},
        // An 8.3 short name of an existing folder is its long name; a new subfolder keeps its spelling.
        {shortTarget, target},
        {shortTarget + L"New Sub", target + L"New Sub\\"},
    };
    VXLocationService& location = VXLocationService::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.given));
        CEngineChoices options;
        options.destination = VXString(c.given.c_str());
        EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), kDestinationAccepted);
        EXPECT_EQ(Wide(options.destination), c.stored);
    }
}

TEST(DestinationForm, ShellFoldersAreRefusedAndTheirSubfoldersAccepted) {
    seqtest::LoadedModules modules(L"destination-shell");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);
    VXLocationService& location = VXLocationService::Instance();
    const std::wstring subfolder = L"Sonarel Destination Test " + std::to_wstring(::GetCurrentProcessId());
    struct Case {
        int id;
        const char* what;
    };
    const Case cases[] = {
        {CSIDL_PROFILE, "profile"},
        {CSIDL_PERSONAL, "Documents"},
        {CSIDL_DESKTOPDIRECTORY, "Desktop"},
        {kShellDownloads, "Downloads"},
        {CSIDL_MYMUSIC, "Music"},
        {CSIDL_MYPICTURES, "Pictures"},
        {CSIDL_MYVIDEO, "Videos"},
        {CSIDL_APPDATA, "roaming application data"},
        {CSIDL_LOCAL_APPDATA, "local application data"},
        {CSIDL_PROGRAM_FILES, "Program Files"},
        {CSIDL_PROGRAM_FILESX86, "Program Files (x86)"},
        {kShellProgramFilesNative, "native Program Files"},
        {CSIDL_COMMON_APPDATA, "all users' application data"},
        {CSIDL_COMMON_DOCUMENTS, "public Documents"},
        {kShellPublic, "public profile"},
        {kShellUserProfiles, "all profiles"},
    };
    int judged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VXString folder = location.ShellFolder(c.id);
        if (folder.IsEmpty()) continue;  // not on this Windows (a native Program Files on 32-bit Windows)
        ++judged;
        LogCapture log;
        CEngineChoices options;
        options.destination = folder;
        EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), kDestinationUserFolder) << vxtest::Utf8(Wide(folder));
        EXPECT_TRUE(log.Contains(u"CDestination", u"can not be installed in a folder of Windows or of a user"));
        // Spelled another way, it is the same folder.
        options.destination = VXString((L"\\\\?\\" + Wide(folder) + L".\\x\\..\\").c_str());
        EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), kDestinationUserFolder);

        // A new folder inside is fine. (Judged without creating it: Wine links some of these folders to
        // the Linux home.)
        const std::wstring inside = Wide(folder) + subfolder + L"\\";
        EXPECT_EQ(JudgeDestination(VXString(inside.c_str()).View(), DestinationPlaces(options, location)).check,
                  kDestinationAccepted);
    }
    EXPECT_GE(judged, 12);
    // A folder that holds the user's folders is not the product's either.
    CEngineChoices above;
    above.destination = location.ShellFolder(CSIDL_PROFILE) + u"..";
    EXPECT_EQ(ValidateDestination(above, location, seqtest::Unattended()), kDestinationUserFolder);
}

TEST(DestinationForm, ShellFoldersAreJudgedInTheirRealFormToo) {
    seqtest::LoadedModules modules(L"destination-shell-form");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);
    vxtest::ScratchFolder parent(L"destination-shell-parent");
    const std::wstring documents = parent / L"My Own Documents\\";
    ASSERT_TRUE(::CreateDirectoryW(documents.c_str(), nullptr));
    VXLocationRoots roots;
    roots.blockName = VXString((L"Destination Test Block " + std::to_wstring(::GetCurrentProcessId())).c_str());
    // The shell answers with a short, slashed spelling; the destination is typed in long form.
    std::wstring spelled = ShortForm(documents);
    ASSERT_FALSE(spelled.empty());
    for (wchar_t& c : spelled) c = c == L'\\' ? L'/' : c;
    roots.shellFolders.push_back({CSIDL_PERSONAL, VXString(spelled.c_str())});
    VXLocationService location(roots);
    CEngineChoices options;
    options.destination = VXString(documents.c_str());
    EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), kDestinationUserFolder);
    options.destination = VXString(parent.Path().c_str());
    EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), kDestinationUserFolder);
    options.destination = VXString((documents + L"Sonarel 22").c_str());
    EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), kDestinationAccepted);
}

TEST(DestinationForm, ADeepFolderIsRefusedBeforeAnythingIsCreated) {
    seqtest::LoadedModules modules(L"destination-deep");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);
    vxtest::ScratchFolder parent(L"destination-deep-parent");
    std::wstring deep = parent.Path();
    while (deep.size() < 250) deep += L"deeper folder\\";
    LogCapture log;
    CEngineChoices options;
    options.destination = VXString(deep.c_str());
    EXPECT_EQ(ValidateDestination(options, VXLocationService::Instance(), seqtest::Unattended()), kDestinationTooDeep);
    EXPECT_TRUE(log.Contains(u"CDestination", u"can not be installed in a folder this deep"));
    EXPECT_FALSE(vxtest::Exists(parent / L"deeper folder"));
}

// A folder reached through a link is judged by its name only: wherever the link leads (the Windows
// folder, the user's files), it is refused before anything is created.
TEST(DestinationForm, AFolderReachedThroughALinkIsRefused) {
    seqtest::LoadedModules modules(L"destination-link");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);
    vxtest::ScratchFolder parent(L"destination-link-parent");
    // Removed as links before the scratch folder is removed, which must never reach through them.
    struct LinkRemover {
        std::vector<std::wstring> links;
        ~LinkRemover() {
            for (const std::wstring& link : links) vxlinks::RemoveTree(link);
        }
    } linkRemover;
    linkRemover.links = {parent / L"To Windows", parent / L"To Mine"};
    const std::wstring mine = parent / L"Mine\\";
    ASSERT_TRUE(::CreateDirectoryW(mine.c_str(), nullptr));
    VXLocationService& location = VXLocationService::Instance();
    if (!vxlinks::MakeFolderLink(parent / L"To Windows", Wide(location.WindowsFolder()))) {
        GTEST_SKIP() << "no folder links here";
    }
    ASSERT_TRUE(vxlinks::MakeFolderLink(parent / L"To Mine", mine));
    struct Case {
        std::wstring destination;
        CDestinationCheck expected;
    };
    const Case cases[] = {
        {parent / L"To Windows\\", kDestinationThroughLink},
        {parent / L"To Windows\\Sonarel 22\\", kDestinationThroughLink},
        {parent / L"To Mine", kDestinationThroughLink},
        {parent / L"To Mine\\Deeper\\Sonarel 22", kDestinationThroughLink},
        {parent / L"Mine\\Sonarel 22", kDestinationAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.destination));
        LogCapture log;
        CEngineChoices options;
        options.destination = VXString(c.destination.c_str());
        EXPECT_EQ(ValidateDestination(options, location, seqtest::Unattended()), c.expected);
        if (c.expected == kDestinationThroughLink) {
            EXPECT_TRUE(log.Contains(u"CDestination", u"can not be installed in a folder reached through a link"));
        }
    }
    EXPECT_FALSE(vxtest::Exists(mine + L"Deeper"));
    EXPECT_FALSE(vxtest::Exists(Wide(location.WindowsFolder()) + L"Sonarel 22"));
}

// What completion writes from the destination, for one destination given without, with one and with
// two trailing backslashes: the RunOnce command, the "/Register" runs and the completion note.
TEST(DestinationForm, TrailingBackslashesAreFoldedOnceForEveryOutput) {
    seqtest::LoadedModules modules(L"destination-slashes");
    ASSERT_TRUE(modules.Loaded());
    VXSupportModules::Get().SetSilent(true);
    vxtest::ScratchFolder destinationFolder(L"destination-slashes-dest");
    vxtest::ScratchFolder setup(L"destination-slashes-setup");
    vxtest::ScratchKey user(L"destination-slashes-user");
    const std::wstring dest = destinationFolder.Path();  // with one trailing backslash
    ASSERT_TRUE(vxtest::WriteBytes(dest + L"Sonarel.exe", "program"));
    ASSERT_TRUE(vxtest::WriteBytes(dest + L"VXService.exe", "service"));
    HKEY userRoot = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, user.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &userRoot, nullptr),
              ERROR_SUCCESS);
    const std::wstring bare = dest.substr(0, dest.size() - 1);
    for (const std::wstring& given : {bare, dest, dest + L"\\"}) {
        SCOPED_TRACE(vxtest::Utf8(given));
        CEngineChoices options;
        options.destination = VXString(given.c_str());
        ASSERT_EQ(ValidateDestination(options, VXLocationService::Instance(), seqtest::Unattended()), kDestinationAccepted);
        EXPECT_EQ(Wide(options.destination), dest);

        CEngineResult engineResult;
        engineResult.fileOperations.push_back(PendingDeletion(VXString((dest + L"old.dll").c_str()).View()));
        options.noRun = false;
        CInstallRoots roots;
        roots.registry.Redirect(VXRegistryRoot::kCurrentUser, userRoot);
        roots.setupFolder = VXString(setup.Path().c_str());
        std::vector<std::wstring> runs;
        CCompletionPlaces places;
        places.registry.Redirect(VXRegistryRoot::kCurrentUser, userRoot);
        places.setupFolder = VXString(setup.Path().c_str());
        places.runAndWait = [&runs](const VXString& program, const VXString& argument, int) {
            runs.push_back(Wide(program) + L" " + Wide(argument));
        };
        places.setFolderAttributes = [](const VXString&, DWORD) { return true; };
        places.restartWindows = [] { return false; };
        CProductData records(options, roots);
        CCompletion completion(options, engineResult, records, places);
        completion.PrepareCompletion();
        EXPECT_EQ(seqtest::ReadRegistryText(userRoot, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                            L"Install Wizard Completion"),
                  L"\"" + dest + L"PackageInstaller.exe\" \"/FinishInstall\"");
        EXPECT_EQ(runs, (std::vector<std::wstring>{dest + L"Sonarel.exe /Register", dest + L"VXService.exe /Register"}));

        // The completion note of a finish without restart names the program in full.
        completion.SetFinishAction(kFinishRunProgram);
        EXPECT_TRUE(completion.CommitCompletion());
        const std::string bytes = vxtest::ReadBytes(setup / L"Finish.txt");
        const std::wstring note(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        EXPECT_EQ(note, L"\xFEFFVXFI0001\r\n" + dest + L"Sonarel.exe");
        ::DeleteFileW((setup / L"Finish.txt").c_str());
    }
    ::RegCloseKey(userRoot);
}

// The registry entry table names the product's programs by the install path the location service
// publishes: when that is not the destination (a path that did not fit its slot), the step fails
// instead of writing commands that name another folder or none.
TEST(DestinationForm, TheRegistryTableIsWrittenOnlyForThePublishedDestination) {
    seqtest::LoadedModules modules(L"destination-table");
    ASSERT_TRUE(modules.Loaded());
    VXLocationRoots locationRoots;
    locationRoots.blockName = VXString((L"Destination Table Block " + std::to_wstring(::GetCurrentProcessId())).c_str());
    VXLocationService location(locationRoots);
    struct Case {
        const wchar_t* published;
        const wchar_t* destination;
        bool written;
    };
    const Case cases[] = {
        {L"C:\\Apps\\Sonarel 22\\", L"C:\\Apps\\Sonarel 22\\", true},
        {L"C:\\Apps\\Sonarel 22\\", L"c:/apps/x/../Sonarel 22", true},
        {L"C:\\Apps\\Older\\", L"C:\\Apps\\Sonarel 22\\", false},
        {L"", L"C:\\Apps\\Sonarel 22\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(std::wstring(c.published) + L" / " + c.destination));
        location.SetInstallPath(VXString(c.published), false, false);
        CEngineChoices options;
        options.destination = VXString(c.destination);
        CInstallRoots roots;
        roots.location = &location;
        int applied = 0;
        CEngineStepHooks hooks;
        hooks.applyRegistryTable = [&applied] { ++applied; };
        CEngineResult engineResult;
        CEngineInstallSteps steps(options, engineResult, roots, CSystemFileFolders(), hooks);
        LogCapture log;
        EXPECT_EQ(steps.ApplyRegistryTable().result == CStepResult::kDone, c.written);
        EXPECT_EQ(applied, c.written ? 1 : 0);
        if (!c.written) {
            EXPECT_TRUE(log.Contains(u"CEngineInstallSteps", u"Registry entry table not written"));
        }
    }
}

}  // namespace
