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
    void SetHeading(const VXString&, const VXString&) override {}
    void DisallowCancel() override {}
    void ShowSlide(int) override {}
    void OnSequenceFinished() override {}
    void OnSequenceStopped(int, const VXString&) override {}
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

        CInstallOptions options;
        options.destination = VXString(destination.Path().c_str());
        CInstallRoots roots;
        roots.setupFolder = VXString(setup.Path().c_str());
        CSystemFileFolders folders;
        folders.nativeSystemFolder = VXString(native.Path().c_str());
        folders.wowSystemFolder = VXString(wow.Path().c_str());
        folders.fontsFolder = VXString(fonts.Path().c_str());
        folders.windows64 = c.windows64;
        folders.redirected = 0;
        CEngineInstallSteps steps(options, roots, folders);
        QuietPage page;
        const std::vector<CSystemFilePass> passes = steps.SystemFilePasses();
        ASSERT_EQ(passes.size(), c.windows64 ? 2u : 1u);
        VXStringArray registerList;
        for (const CSystemFilePass& pass : passes) {
            EXPECT_EQ(pass.fontsFolder.IsEmpty(), pass.native64);  // fonts go in once, with the 32-bit pass
            ASSERT_TRUE(steps.InstallFolder(kInstallAlwaysOverwrite, page, VXString(source.c_str()), pass.systemFolder,
                                            &registerList, &pass));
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
    const Case cases[] = {
        {L"", kDestinationEmpty, u"can not be installed to an empty folder"},
        {L"C:\\", kDestinationDriveRoot, u"can not be installed to the root of a drive"},
        {std::wstring(location.WindowsFolder().wc_str()) + L"Sonarel\\", kDestinationInWindows,
         u"can not be installed in the Windows folder"},
        {parent / L"bad|name\\", kDestinationNotCreated, u"Failed to create Sonarel directory."},
        {parent / L"Sonarel 22\\", kDestinationAccepted, u"Destination accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxtest::Utf8(c.destination));
        LogCapture log;
        CInstallOptions options;
        options.destination = VXString(c.destination.c_str());
        EXPECT_EQ(ValidateDestination(options, location, nullptr), c.expected);
        EXPECT_TRUE(log.Contains(u"CDestination", c.logged));
    }
    EXPECT_TRUE(vxtest::Exists(parent / L"Sonarel 22"));
}

}  // namespace
