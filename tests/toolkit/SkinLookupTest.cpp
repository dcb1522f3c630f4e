// The skin lookup through the loaded support modules: the user's choice is the "Properties" value
// named by "/*/General/MegaSkinKey", taken only when its folder holds a valid skin.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/win/VXSupportModules.h"
#include "modules/ModuleTestSupport.h"
#include "toolkit/VXSkinLookup.h"

using vxtest::ScratchFolder;
using vxtest::ScratchKey;

namespace {

// Builds the Product.xml text. The scratch settings key path goes into SettingsKey as UTF-8, and
// General always lists MegaSkinStyles "light;dark". A MegaSkinKey element is added only when
// skinKey is non-null, so null leaves the product on its default name.
std::string Description(const std::wstring& settingsKey, const char* skinKey) {
    std::string general = "<General><MegaSkinStyles>light;dark</MegaSkinStyles>";
    if (skinKey) general += std::string("<MegaSkinKey>") + skinKey + "</MegaSkinKey>";
    general += "</General>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VXProduct version=\"1.0\"><Identity>"
           "<Name code=\"3\">Fixturon 7</Name><SettingsKey>" + vxtest::Utf8(settingsKey) + "</SettingsKey>"
           "</Identity>" + general + "</VXProduct>\n";
}

// The scratch folder and key are static, so every test in the suite shares them. Each test loads
// the support modules itself and unloads them in TearDown.
class SkinLookup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder(L"skinlookup");
        key_ = new ScratchKey(L"skinlookup");
        ::CopyFileW((vxtest::BinFolder() + L"VXTools.dll").c_str(), (*folder_ / L"VXTools.dll").c_str(), FALSE);
        // Makes two skin folders. Night declares version 3.005 and style Dark, so it is accepted
        // among the "light;dark" styles. Old declares version 2.9, so it is rejected.
        for (const auto& [name, xml] : {std::pair{L"Night", "<PVMS version=\"3.005\" style=\"Dark\"><MAINFRAME/></PVMS>"},
                                        std::pair{L"Old", "<PVMS version=\"2.9\" style=\"Dark\"><MAINFRAME/></PVMS>"}}) {
            ::CreateDirectoryW((*folder_ / name).c_str(), nullptr);
            vxtest::WriteBytes(*folder_ / (std::wstring(name) + L"\\main.xml"), xml);
        }
    }
    // Deletes the objects made in SetUpTestSuite.
    static void TearDownTestSuite() {
        delete key_;
        delete folder_;
    }
    // Loads the modules with a product description naming |skinKey| (null: the default name).
    void Load(const char* skinKey) {
        // Product.xml is rewritten before every load so each test can name its own skin key.
        vxtest::WriteBytes(*folder_ / L"Product.xml", Description(key_->Path(), skinKey));
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(folder_->Path().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;
        // A failing ASSERT here returns only from Load, not from the calling test.
        ASSERT_TRUE(VXSupportModules::Get().Load(settings));
    }
    // Unloading after every test lets the next Load start from a fresh module state.
    void TearDown() override { VXSupportModules::Get().Unload(); }
    // Writes the choice as plain text under name in the "Properties" group. An empty value is
    // still written, as empty text.
    static void Choose(const wchar_t* name, const std::wstring& value) {
        VXSettingsKeyPtr properties(VXSupportModules::Get().Settings()->OpenGroup(L"Properties", true));
        ASSERT_TRUE(properties);
        properties->WriteText(name, value.c_str(), kVXTextPlain);
    }
    static ScratchFolder* folder_;
    static ScratchKey* key_;
};
ScratchFolder* SkinLookup::folder_ = nullptr;
ScratchKey* SkinLookup::key_ = nullptr;

struct LookupCase {
    const char* name;
    std::wstring stored;  // empty: nothing stored
    std::wstring expected;
};

TEST_F(SkinLookup, TakesTheChosenFolderOnlyWhenItIsAValidSkin) {
    // With null the product uses its default key name, which is the name the cases below write to.
    Load(nullptr);
    // The lookup's answer for a valid skin always ends in a backslash.
    const std::wstring night = *folder_ / L"Night\\";
    // Traced cases: "Night" without a trailing backslash comes back as "Night\\". A missing folder
    // and the version 2.9 skin both give empty text.
    const LookupCase cases[] = {
        {"nothing chosen", L"", L""},
        {"a valid skin", night, night},
        {"the same without a trailing backslash", *folder_ / L"Night", night},
        {"a folder that does not exist", *folder_ / L"Missing\\", L""},
        {"a skin of version 2.9", *folder_ / L"Old\\", L""},
    };
    // Each Choose overwrites the previous value, so no case depends on the one before it.
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(L"Standard View Skin", c.stored);
        EXPECT_EQ(std::wstring(VXLookUpSkin().wc_str()), c.expected);
    }
    // VXIsValidSkin checks a folder directly, and empty text is not valid.
    EXPECT_TRUE(VXIsValidSkin(VXString(night.c_str())));
    EXPECT_FALSE(VXIsValidSkin(VXString()));
}

TEST_F(SkinLookup, TheProductNamesWhereTheChoiceIsStored) {
    Load("Custom Skin Key");
    // Clearing the default name leaves the custom name as the only possible source of the answer.
    Choose(L"Standard View Skin", L"");
    Choose(L"Custom Skin Key", *folder_ / L"Night\\");
    EXPECT_EQ(std::wstring(VXLookUpSkin().wc_str()), *folder_ / L"Night\\");
}

}  // namespace
