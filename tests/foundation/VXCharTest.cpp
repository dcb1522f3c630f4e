// Case folding and character classes: fixed tables, independent of the user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "foundation/VXChar.h"
#include "foundation/VXString.h"
#include "foundation/VXStringPrint.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

TEST(VXCaseFolding, FoldsTheWholePlaneOneToOne) {
    struct Case { char16_t in; char16_t lower; char16_t upper; };
    const Case cases[] = {
        {u'A', u'a', u'A'},         {u'z', u'z', u'Z'},         {u'I', u'i', u'I'},
        {u'1', u'1', u'1'},         {0x00C4, 0x00E4, 0x00C4},   {0x00E9, 0x00E9, 0x00C9},
        {0x00DF, 0x00DF, 0x00DF},   // sharp s: its upper case is two letters, so it stays
        {0x00FF, 0x00FF, 0x0178},   {0x0178, 0x00FF, 0x0178},   // Y with diaeresis crosses 255
        {0x0130, 0x0130, 0x0130},   // capital I with dot lowers to two characters: kept
        {0x0131, 0x0131, u'I'},     // dotless i
        {0x03A3, 0x03C3, 0x03A3},   {0x03C2, 0x03C2, 0x03A3},   // sigma, final sigma
        {0x03A9, 0x03C9, 0x03A9},   {0x0414, 0x0434, 0x0414},   // omega, Cyrillic De
        {0x0401, 0x0451, 0x0401},   {0x0451, 0x0451, 0x0401},   // Cyrillic Io
        {0x212A, u'k', 0x212A},     // Kelvin sign
        {0xFF21, 0xFF41, 0xFF21},   // full-width A
        {0xD800, 0xD800, 0xD800},   {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        EXPECT_EQ(static_cast<int>(VXFoldCase(c.in)), static_cast<int>(c.lower));
        EXPECT_EQ(static_cast<int>(VXUpperCase(c.in)), static_cast<int>(c.upper));
    }
}

struct CompareCase { const char16_t* a; const char16_t* b; int sign; };
const CompareCase kCompareCases[] = {
    {u"/SILENT", u"/Silent", 0},
    {u".MID", u".mid", 0},
    {u"DistributorID", u"distributorid", 0},
    {u"\u0391\u0392\u0393", u"\u03B1\u03B2\u03B3", 0},                // Greek
    {u"\u041F\u0420\u0418\u0412\u0415\u0422", u"\u043F\u0440\u0438\u0432\u0435\u0442", 0},  // Cyrillic
    {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 0},
    {u"abc", u"abd", -1},
    {u"abc", u"ab", 1},
    {u"ab", u"abc", -1},
    {u"", u"", 0},
    {u"I", u"\u0131", -1},                                            // 'i' < dotless i
    {u"b", u"A", 1},
};

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

void ExpectComparisons() {
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(VXString(c.a).ToUtf8() + " vs " + VXString(c.b).ToUtf8());
        EXPECT_EQ(SignOf(VXCompareNoCase(c.a, c.b)), c.sign);
        EXPECT_EQ(SignOf(VXCompareNoCase(c.b, c.a)), -c.sign);
        if (c.sign == 0) {
            EXPECT_EQ(VXHashNoCase(c.a), VXHashNoCase(c.b));
            EXPECT_TRUE(VXString(c.a).EqualsNoCase(c.b));
        }
    }
}

TEST(VXCaseFolding, ComparesNamesWithoutRegardToCase) { ExpectComparisons(); }

TEST(VXCaseFolding, HashIsTheFoldedMultiplicativeHash) {
    // hash = c + hash * 65599 over folded characters
    uint32_t expected = 0;
    for (char16_t c : std::u16string(u"abc")) expected = c + expected * 65599u;
    EXPECT_EQ(VXHashNoCase(u"ABC"), expected);
    EXPECT_EQ(VXHashNoCase(u""), 0u);
    EXPECT_NE(VXHashNoCase(u"ab"), VXHashNoCase(u"ba"));
}

// Selects a Turkish locale for the C library (and, on Windows, the thread). Returns false when the
// system has none.
bool SelectTurkishLocale(std::string& restore) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    restore = current ? current : "C";
#if defined(_WIN32)
    ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_TURKISH, SUBLANG_TURKISH_TURKEY), SORT_DEFAULT));
    return std::setlocale(LC_ALL, "Turkish_Turkey.1254") != nullptr || std::setlocale(LC_ALL, "tr-TR") != nullptr;
#else
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8")) return true;
    // Not installed: compile one into a scratch folder for this process.
    const std::string dir = "/tmp/vx-locale-" + std::to_string(::getpid());
    const std::string command =
        "mkdir -p " + dir + " && timeout 60 localedef -i tr_TR -f UTF-8 " + dir + "/tr_TR.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::system(("rm -rf " + dir).c_str());
        return false;
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    std::system(("rm -rf " + dir).c_str());
    return ok;
#endif
}

TEST(VXCaseFolding, TurkishLocaleChangesNothing) {
    std::string restore;
    if (!SelectTurkishLocale(restore)) GTEST_SKIP() << "no Turkish locale on this system";
#if !defined(_WIN32)
    // The C library now lowers 'I' to the dotless i: exactly what the fold must not follow.
    EXPECT_EQ(std::towlower(L'I'), static_cast<wint_t>(0x131));
#endif
    ExpectComparisons();
    EXPECT_EQ(static_cast<int>(VXFoldCase(u'I')), static_cast<int>(u'i'));
    EXPECT_EQ(VXString(u"/SILENT").Lower(), u"/silent");
    EXPECT_EQ(VXString(u"silent").Upper(), u"SILENT");
    std::setlocale(LC_ALL, restore.c_str());
#if defined(_WIN32)
    ::SetThreadLocale(LOCALE_USER_DEFAULT);
#endif
}

TEST(VXCharClasses, ClassBitsOfTheFixedTable) {
    struct Case { char16_t c; unsigned bits; };
    const Case cases[] = {
        {u'0', kVXCharDigit | kVXCharPrintable},
        {u'a', kVXCharAlpha | kVXCharLower | kVXCharPrintable},
        {u'Q', kVXCharAlpha | kVXCharUpper | kVXCharPrintable},
        {u' ', kVXCharSpace | kVXCharPrintable},
        {u'\t', kVXCharSpace},
        {u'\n', kVXCharSpace},
        {0x01, 0},
        {u'!', kVXCharPunct | kVXCharPrintable},
        {u'$', kVXCharPunct | kVXCharPrintable},
        {0x00E9, kVXCharAlpha | kVXCharLower | kVXCharPrintable},
        {0x00C9, kVXCharAlpha | kVXCharUpper | kVXCharPrintable},
        {0x00A0, kVXCharSpace | kVXCharPrintable},
        {0x00B2, kVXCharPunct | kVXCharPrintable},   // superscript two: not a digit
        {0x0416, kVXCharAlpha | kVXCharUpper | kVXCharPrintable},
        {0x4E2D, kVXCharAlpha | kVXCharPrintable},
        {0x0663, kVXCharAlpha | kVXCharPrintable},   // Arabic-Indic three: a word character, not a digit
        {0x3000, kVXCharSpace | kVXCharPrintable},
        {0x2003, kVXCharSpace | kVXCharPrintable},
        {0x20AC, kVXCharPunct | kVXCharPrintable},
        {0xDC00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(VXCharClass(c.c), c.bits);
    }
}

}  // namespace
