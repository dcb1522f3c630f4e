// The destination judged in its normalised form: hostile spellings of the Windows folder, the user's
// folders and other versions' folders are refused whatever their spelling, their subfolders are fine,
// and a folder whose deepest file would not fit a usable path is refused.
#include <gtest/gtest.h>

#include <string>

#include "engine/DestinationRules.h"

namespace {

std::string U8(std::u16string_view s) { return VXString(s).ToUtf8(); }

CDestinationPlaces MachinePlaces() {
    CDestinationPlaces places;
    places.windowsFolders = VXStringArray({u"C:\\windows\\"});
    places.userFolders = VXStringArray({u"C:\\users\\me", u"C:\\users\\me\\Documents\\", u"C:\\users\\me\\Desktop\\",
                                        u"C:\\users\\me\\Downloads\\", u"C:\\users\\Public\\", u"C:\\users\\",
                                        u"C:\\ProgramData\\", u"C:\\Program Files\\", u"C:\\Program Files (x86)\\",
                                        u"C:\\users\\me\\AppData\\Roaming\\", u"D:\\Music\\",
                                        u"relative\\ignored\\"});
    places.otherInstallFolders = VXStringArray({u"D:/Apps/Sonarel 21/"});
    places.deepestFile = 40;
    return places;
}

struct JudgeCase {
    std::u16string_view destination;
    CDestinationCheck expected;
    std::u16string_view folder;   // the normalised destination ("" when it has none)
    std::u16string_view matched;  // the place that refused it
};

const JudgeCase kJudgeCases[] = {
    // Hostile spellings of the Windows folder and its system folder.
    {u"C:\\Program Files\\..\\windows\\", kDestinationInWindows, u"C:\\windows\\", u"C:\\windows\\"},
    {u"C:/windows/", kDestinationInWindows, u"C:\\windows\\", u"C:\\windows\\"},
    {u"\\\\?\\C:\\windows\\", kDestinationInWindows, u"C:\\windows\\", u"C:\\windows\\"},
    {u"\\??\\c:\\WINDOWS\\", kDestinationInWindows, u"c:\\WINDOWS\\", u"C:\\windows\\"},
    {u"C:\\windows.\\", kDestinationInWindows, u"C:\\windows\\", u"C:\\windows\\"},
    {u"C:\\windows \\Web", kDestinationInWindows, u"C:\\windows\\Web\\", u"C:\\windows\\"},
    {u"C:\\Program Files\\..\\windows\\system32\\", kDestinationInWindows, u"C:\\windows\\system32\\",
     u"C:\\windows\\"},
    {u"C:\\Apps\\..\\..\\..\\windows\\SysWOW64", kDestinationInWindows, u"C:\\windows\\SysWOW64\\",
     u"C:\\windows\\"},
    {u"C:\\windowsapps\\Sonarel\\", kDestinationAccepted, u"C:\\windowsapps\\Sonarel\\", u""},
    // Roots in any spelling.
    {u"C:\\Program Files\\..", kDestinationDriveRoot, u"C:\\", u""},
    {u"\\\\?\\C:\\", kDestinationDriveRoot, u"C:\\", u""},
    {u"//srv/share/x/..", kDestinationDriveRoot, u"\\\\srv\\share\\", u""},
    // The user's folders themselves, and folders holding them, are refused; subfolders are fine.
    {u"C:\\users\\me\\Documents", kDestinationUserFolder, u"C:\\users\\me\\Documents\\",
     u"C:\\users\\me\\Documents\\"},
    {u"c:/USERS/me/documents/./", kDestinationUserFolder, u"c:\\USERS\\me\\documents\\",
     u"C:\\users\\me\\Documents\\"},
    {u"C:\\users\\me\\Documents\\Sonarel 22\\", kDestinationAccepted, u"C:\\users\\me\\Documents\\Sonarel 22\\", u""},
    {u"C:\\users\\me\\", kDestinationUserFolder, u"C:\\users\\me\\", u"C:\\users\\me\\"},
    {u"C:\\users\\me\\AppData\\", kDestinationUserFolder, u"C:\\users\\me\\AppData\\",
     u"C:\\users\\me\\AppData\\Roaming\\"},
    {u"C:\\users\\me\\AppData\\Local\\Programs\\Sonarel\\", kDestinationAccepted,
     u"C:\\users\\me\\AppData\\Local\\Programs\\Sonarel\\", u""},
    {u"C:\\users", kDestinationUserFolder, u"C:\\users\\", u"C:\\users\\me\\"},
    {u"C:\\users\\Public\\", kDestinationUserFolder, u"C:\\users\\Public\\", u"C:\\users\\Public\\"},
    {u"C:\\users\\me\\Desktop\\..\\Downloads", kDestinationUserFolder, u"C:\\users\\me\\Downloads\\",
     u"C:\\users\\me\\Downloads\\"},
    {u"C:\\Program Files\\", kDestinationUserFolder, u"C:\\Program Files\\", u"C:\\Program Files\\"},
    {u"C:\\Program Files (x86)", kDestinationUserFolder, u"C:\\Program Files (x86)\\",
     u"C:\\Program Files (x86)\\"},
    {u"C:\\Program Files\\Quorvel\\Sonarel 22\\", kDestinationAccepted, u"C:\\Program Files\\Quorvel\\Sonarel 22\\",
     u""},
    {u"C:\\ProgramData", kDestinationUserFolder, u"C:\\ProgramData\\", u"C:\\ProgramData\\"},
    {u"D:\\Music\\Sonarel\\", kDestinationAccepted, u"D:\\Music\\Sonarel\\", u""},
    {u"D:\\", kDestinationDriveRoot, u"D:\\", u""},
    // Other versions, compared in their normalised form too.
    {u"d:\\apps\\", kDestinationHoldsOtherVersion, u"d:\\apps\\", u"D:\\Apps\\Sonarel 21\\"},
    {u"D:\\Apps\\Sonarel 21.\\", kDestinationHoldsOtherVersion, u"D:\\Apps\\Sonarel 21\\", u"D:\\Apps\\Sonarel 21\\"},
    {u"D:\\Apps\\Sonarel 22\\", kDestinationAccepted, u"D:\\Apps\\Sonarel 22\\", u""},
    // Not full paths and names no folder may have.
    {u"Sonarel 22", kDestinationNotFullPath, u"", u""},
    {u"C:Sonarel", kDestinationNotFullPath, u"", u""},
    {u"\\Sonarel", kDestinationNotFullPath, u"", u""},
    {u"\\\\.\\PhysicalDrive0\\", kDestinationNotFullPath, u"", u""},
    {u"C:\\Apps\\NUL\\", kDestinationNotFullPath, u"", u""},
    {u"C:\\Apps\\a?b\\", kDestinationNotFullPath, u"", u""},
    {u"  ", kDestinationEmpty, u"", u""},
};

TEST(DestinationJudgement, HostileSpellingsAreJudgedInTheirRealForm) {
    const CDestinationPlaces places = MachinePlaces();
    for (const JudgeCase& c : kJudgeCases) {
        SCOPED_TRACE(U8(c.destination));
        const CDestinationVerdict verdict = JudgeDestination(c.destination, places);
        EXPECT_EQ(verdict.check, c.expected);
        EXPECT_EQ(U8(verdict.folder.View()), U8(c.folder));
        EXPECT_EQ(U8(verdict.matched.View()), U8(c.matched));
    }
}

TEST(DestinationJudgement, TheDeepestFileMustFitAUsablePath) {
    CDestinationPlaces places;
    places.deepestFile = 59;
    // "C:\" + name + "\" is exactly 200 characters: the deepest file then has 259.
    const std::u16string fits = u"C:\\" + std::u16string(196, u'a') + u"\\";
    ASSERT_EQ(fits.size(), 200u);
    EXPECT_EQ(JudgeDestination(fits, places).check, kDestinationAccepted);
    const std::u16string tooDeep = u"C:\\" + std::u16string(197, u'a') + u"\\";
    EXPECT_EQ(JudgeDestination(tooDeep, places).check, kDestinationTooDeep);
    // Judged in the normalised form: steps and doubled separators that vanish do not count.
    const std::u16string spelled = u"C:\\\\x\\..\\" + std::u16string(196, u'a') + u"\\\\";
    EXPECT_EQ(JudgeDestination(spelled, places).check, kDestinationAccepted);
    // Far beyond: never accepted, whatever the product holds.
    places.deepestFile = 0;
    EXPECT_EQ(JudgeDestination(u"C:\\" + std::u16string(300, u'b'), places).check, kDestinationTooDeep);
}

TEST(DestinationJudgement, EveryRefusalHasAMessage) {
    for (CDestinationCheck check : {kDestinationEmpty, kDestinationDriveRoot, kDestinationInWindows,
                                    kDestinationHoldsOtherVersion, kDestinationNotCreated, kDestinationNoSpace,
                                    kDestinationNotFullPath, kDestinationUserFolder, kDestinationTooDeep,
                                    kDestinationThroughLink}) {
        SCOPED_TRACE(static_cast<int>(check));
        const CDestinationMessage message = DestinationCheckMessage(check);
        EXPECT_FALSE(message.caption.empty());
        ASSERT_FALSE(message.pieces.empty());
        EXPECT_NE(message.pieces[0].find(u"%s"), std::u16string_view::npos);
    }
}

}  // namespace

namespace {

// A folder given on the command line: taken as given, except over an installed copy of this very
// version, which keeps its folder; passing over a folder that names another place is reported.
TEST(DestinationOption, AnInstalledCopyKeepsItsFolder) {
    struct Case {
        const char* what;
        bool existingInstall;
        std::u16string_view given;
        std::u16string_view folder;
        bool ignored;
    } cases[] = {
        {"no option", false, u"", u"C:\\Program Files\\Quorvel\\Sonarel 22\\", false},
        {"blank option", true, u"   ", u"C:\\Program Files\\Quorvel\\Sonarel 22\\", false},
        {"new install takes it as given", false, u"D:/Apps/x", u"D:/Apps/x", false},
        {"new install, unjudged", false, u"C:\\Windows\\", u"C:\\Windows\\", false},
        {"installed copy keeps its folder", true, u"D:\\Apps\\", u"C:\\Program Files\\Quorvel\\Sonarel 22\\", true},
        {"same place, other spelling", true, u"c:/program files/quorvel/sonarel 22",
         u"C:\\Program Files\\Quorvel\\Sonarel 22\\", false},
        {"same place through ..", true, u"C:\\Program Files\\x\\..\\Quorvel\\Sonarel 22.\\",
         u"C:\\Program Files\\Quorvel\\Sonarel 22\\", false},
        {"unusable given folder over an installed copy", true, u"relative\\x",
         u"C:\\Program Files\\Quorvel\\Sonarel 22\\", true},
    };
    const VXString installed(u"C:\\Program Files\\Quorvel\\Sonarel 22\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CStartingDestination start = StartingDestination(c.existingInstall, c.given, installed);
        EXPECT_EQ(start.folder.ToU16(), std::u16string(c.folder));
        EXPECT_EQ(start.givenIgnored, c.ignored);
    }
}

}  // namespace
