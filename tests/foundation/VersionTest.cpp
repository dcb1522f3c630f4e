// Version values from text, their text form, and the Windows version table.
#include <gtest/gtest.h>

#include "foundation/VXVersion.h"

namespace {

struct TextCase {
    const char16_t* text;
    int parts[4];
};

const TextCase kTextCases[] = {
    {u"22.0.101", {22, 0, 101, 0}},
    {u"1,2,3,4", {1, 2, 3, 4}},
    {u"1, 2, 3, 4", {1, 2, 3, 4}},  // resource style: blanks before each number are skipped
    {u"7", {7, 0, 0, 0}},
    {u"", {0, 0, 0, 0}},
    {u"9.11.9600.18376", {9, 11, 9600, 18376}},
    {u"  5.0.0.0", {5, 0, 0, 0}},
    {u"1.2.3.4.5", {1, 2, 3, 4}},          // a fifth part is ignored
    {u"1.2,3", {1, 2, 0, 0}},              // with a "." the "," is not a separator
    {u"6.1.7601 Service Pack 1", {6, 1, 7601, 0}},
    {u"1..3", {1, 0, 3, 0}},
    {u"abc", {0, 0, 0, 0}},
    {u"70000.1", {65535, 1, 0, 0}},        // clamped, never spills into the neighbour
    {u"-3.1", {0, 1, 0, 0}},
    {u"65535.65535.65535.65535", {65535, 65535, 65535, 65535}},
};

TEST(VersionValue, ReadsTexts) {
    for (const TextCase& c : kTextCases) {
        // SCOPED_TRACE adds the case's text to every failure message, since one test walks the
        // whole table.
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        const VXVersionValue value = VXVersionFromText(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(VXVersionPart(value, i), c.parts[i]) << "part " << i;
        // Comparing with the packed value from VXMakeVersion checks that each part sits in the
        // position VXMakeVersion uses; the casts are needed because the table holds parts as int.
        EXPECT_EQ(value, VXMakeVersion(static_cast<uint16_t>(c.parts[0]), static_cast<uint16_t>(c.parts[1]),
                                       static_cast<uint16_t>(c.parts[2]), static_cast<uint16_t>(c.parts[3])));
    }
}

TEST(VersionValue, ComparesAsUnsignedNumbers) {
    // The first part sits in the highest bits: a major version of 32768 or more must still be newer.
    EXPECT_GT(VXVersionFromText(u"40000.0"), VXVersionFromText(u"1.0"));
    // The second part decides here (11 against 0) even though the third and fourth parts of the
    // left side are larger and smaller in turn.
    EXPECT_GT(VXVersionFromText(u"9.11.9600.18376"), VXVersionFromText(u"9.0.8112.16421"));
    EXPECT_GT(VXVersionFromText(u"5.0.0.1"), VXVersionFromText(u"5.0.0.0"));
    // A higher first part outranks any lower parts, and missing parts of "5.0" read as zero.
    EXPECT_LT(VXVersionFromText(u"4.99.99.99"), VXVersionFromText(u"5.0"));
    EXPECT_EQ(VXVersionFromText(u"5"), VXVersionFromText(u"5.0.0.0"));
}

TEST(VersionValue, WritesTexts) {
    const VXVersionValue value = VXMakeVersion(22, 0, 101, 7);
    EXPECT_EQ(VXVersionToText(value), u"22.0.101.7");
    // The second argument limits how many parts are written: 3 drops the fourth part, 7.
    EXPECT_EQ(VXVersionToText(value, 3), u"22.0.101");
    EXPECT_EQ(VXVersionToText(VXMakeVersion(65535, 0, 0, 65535)), u"65535.0.0.65535");
    // Writing and reading again gives the same value back.
    EXPECT_EQ(VXVersionFromText(VXVersionToText(value).View()), value);
    // Indexes outside 0 to 3 answer 0 instead of reading neighbouring bits.
    EXPECT_EQ(VXVersionPart(value, 4), 0);
    EXPECT_EQ(VXVersionPart(value, -1), 0);
}

struct OsCase {
    VXWindowsPlatform platform;
    uint32_t major;
    uint32_t minor;
    const char16_t* servicePack;
    int code;
    const char16_t* name;
};

// Short aliases keep each table row on one line.
constexpr VXWindowsPlatform k9x = VXWindowsPlatform::kWindows9x;
constexpr VXWindowsPlatform kNT = VXWindowsPlatform::kWindowsNT;

// In the 9x rows the service pack text changes the code only for 4.10 with "A" as its second
// character (1002). NT 5.3 and 5.9 are unknown, while NT 6.4, 7.0, 9.5, 10.1 and 11.0 all get code
// 1013 with the version written into the name. Win32s and an out-of-range platform value are
// unknown too.
const OsCase kOsCases[] = {
    {k9x, 4, 0, u"", 1000, u"Microsoft Windows 95"},
    {k9x, 4, 0, u" C", 1000, u"Microsoft Windows 95"},
    {k9x, 4, 10, u"", 1001, u"Microsoft Windows 98"},
    {k9x, 4, 10, u" A ", 1002, u"Microsoft Windows 98"},
    {k9x, 4, 10, u"A", 1001, u"Microsoft Windows 98"},   // "A" must be the second character
    {k9x, 4, 10, u" B", 1001, u"Microsoft Windows 98"},
    {k9x, 4, 90, u"", 1003, u"Microsoft Windows ME"},
    {k9x, 4, 91, u"", 0, u"Unknown OS"},
    {k9x, 5, 0, u"", 0, u"Unknown OS"},
    {kNT, 3, 51, u"", 1004, u"Microsoft Windows NT"},
    {kNT, 4, 0, u"Service Pack 6", 1004, u"Microsoft Windows NT"},
    {kNT, 5, 0, u"", 1005, u"Microsoft Windows 2000"},
    {kNT, 5, 1, u"Service Pack 3", 1006, u"Microsoft Windows XP"},
    {kNT, 5, 2, u"", 1007, u"Microsoft Windows Server 2003"},
    {kNT, 5, 3, u"", 0, u"Unknown OS"},
    {kNT, 5, 9, u"", 0, u"Unknown OS"},
    {kNT, 6, 0, u"", 1008, u"Microsoft Windows Vista"},
    {kNT, 6, 1, u"Service Pack 1", 1009, u"Microsoft Windows 7"},
    {kNT, 6, 2, u"", 1010, u"Microsoft Windows 8"},
    {kNT, 6, 3, u"", 1011, u"Microsoft Windows 8.1"},
    {kNT, 6, 4, u"", 1013, u"Microsoft Windows New (6.4)"},
    {kNT, 7, 0, u"", 1013, u"Microsoft Windows New (7.0)"},
    {kNT, 9, 5, u"", 1013, u"Microsoft Windows New (9.5)"},
    {kNT, 10, 0, u"", 1012, u"Microsoft Windows 10"},
    {kNT, 10, 1, u"", 1013, u"Microsoft Windows New (10.1)"},
    {kNT, 11, 0, u"", 1013, u"Microsoft Windows New (11.0)"},
    {VXWindowsPlatform::kWin32s, 3, 10, u"", 0, u"Unknown OS"},
    {static_cast<VXWindowsPlatform>(3), 10, 0, u"", 0, u"Unknown OS"},
};

// Every row, unknown ones included, must hand back the major and minor numbers it was given.
TEST(WindowsVersionTable, ClassifiesEveryRow) {
    for (const OsCase& c : kOsCases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.platform) << " " << c.major << "." << c.minor);
        const VXWindowsVersion version = VXClassifyWindowsVersion(c.platform, c.major, c.minor, c.servicePack);
        EXPECT_EQ(version.code, c.code);
        // The name is also printed as UTF-8 so a failing name can be read in the output.
        EXPECT_EQ(version.name, c.name) << version.name.ToUtf8();
        EXPECT_EQ(version.major, static_cast<int>(c.major));
        EXPECT_EQ(version.minor, static_cast<int>(c.minor));
    }
}

TEST(WindowsVersionTable, CodesRiseWithTheVersion) {
    // Versions are listed in release order; 10.1 maps to the "new" code 1013, which must still be
    // above 10.0's 1012.
    const uint32_t ntVersions[][2] = {{4, 0}, {5, 0}, {5, 1}, {5, 2}, {6, 0}, {6, 1}, {6, 2}, {6, 3}, {10, 0}, {10, 1}};
    // Starting from 0 means the first code must be positive, so NT 4.0 is not classified as
    // unknown.
    int previous = 0;
    for (const auto& v : ntVersions) {
        const int code = VXClassifyWindowsVersion(kNT, v[0], v[1], u"").code;
        EXPECT_GT(code, previous) << v[0] << "." << v[1];
        previous = code;
    }
    // The named constants must agree with the codes the classifier hands out.
    EXPECT_GE(VXClassifyWindowsVersion(kNT, 5, 1, u"").code, kWindowsXP);
    EXPECT_LT(VXClassifyWindowsVersion(k9x, 4, 90, u"").code, kWindows2000);
}

TEST(WindowsVersionTable, DefaultRecordIsUnknown) {
    const VXWindowsVersion unknown;
    EXPECT_EQ(unknown.code, kWindowsUnknown);
    EXPECT_EQ(unknown.name, u"Unknown OS");
}

}  // namespace
