/*
 * Checks the path text helpers: cleaning of whole paths, making valid names, the next unique name,
 * path parts, wildcard matching, size text, file time conversion and folder comparisons. Most
 * tests run a table of inputs and expected outputs through one function, with SCOPED_TRACE naming
 * the failing row. Path cleaning combines trimming, separator repair, valid-name making with the
 * drive colon spared, and shortening of overlong names. The folder tests settle how separators,
 * letter case, trailing backslash runs and the folder itself count when two paths are compared.
 */
#include "foundation/VXPathText.h"

#include <gtest/gtest.h>

#include "foundation/VXStringPrint.h"

#include <cstdint>
#include <string>

namespace {

// Converts UTF-16 test text to UTF-8 for gtest trace and failure messages.
std::string Utf8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// ---------------------------------------------------------------------------------------------------
// Clean path

struct CleanCase {
    const char16_t* input;
    const char16_t* expected;
};
// In the first row the blanks at both ends go, "C:foo" gains a backslash after the drive, the " ."
// segment disappears and the doubled backslash before baz becomes one. A leading pair of
// backslashes survives as a network prefix, while three collapse to two. Input of blanks only ends
// empty.
const CleanCase kCleanCases[] = {
    {u" C:foo\\ .\\bar\\\\baz ", u"C:\\foo\\bar\\baz"},
    {u"C:\\a\\..\\b", u"C:\\a\\b"},               // the dots of ".." are dropped, not resolved
    {u"C:", u"C:\\"},
    {u"c:name", u"c:\\name"},
    {u"C:\\x", u"C:\\x"},                         // the drive colon survives valid-name making
    {u"C:\\a:b?c", u"C:\\a_b_c"},
    {u"\\\\server\\share\\\\dir", u"\\\\server\\share\\dir"},  // a network path keeps its two backslashes
    {u"\\\\\\server\\x", u"\\\\server\\x"},
    {u"C:\\dir \\ file.txt", u"C:\\dir\\file.txt"},
    {u"C:\\dir\\ \\ \\x", u"C:\\dir\\x"},          // repeated until nothing changes
    {u"C:\\a\tb\\c", u"C:\\a b\\c"},              // control characters become blanks
    {u"\\\\?\\C:\\long\\\\path", u"\\\\?\\C:\\long\\path"},  // the raw prefix is kept, its "?" too
    {u"\\\\?\\UNC\\server\\share\\x", u"\\\\?\\UNC\\server\\share\\x"},
    {u"1:x", u"1_x"},                             // not a drive letter
    {u"", u""},
    {u"   ", u""},
};

TEST(PathClean, FollowsTheCleaningSteps) {
    for (const auto& c : kCleanCases) {
        SCOPED_TRACE(Utf8(c.input));
        VXString path(c.input);
        // VXCleanPath changes its argument in place.
        VXCleanPath(path);
        EXPECT_EQ(path, VXString(c.expected)) << Utf8(path.View());
    }
}

TEST(PathClean, ShortensTheFileNameOfAnOverlongPath) {
    // The folder part is 3 + 200 + 1 = 204 characters.
    const std::u16string folder = u"C:\\" + std::u16string(200, u'f') + u"\\";
    struct LongCase {
        std::u16string input;
        std::u16string expected;
    };
    // In the refused case the path is 3 + 250 + 1 + 7 = 261 characters, so 9 would have to come
    // from the three-character name. In the last case the name is 43 letters, a two-unit pair and
    // one letter; dropping three units leaves 251 characters.
    const LongCase cases[] = {
        // 204 + 60 + 4 = 268 characters: 16 too many, taken from the name, not the extension.
        {folder + std::u16string(60, u'n') + u".txt", folder + std::u16string(44, u'n') + u".txt"},
        // The name would keep fewer than 2 characters: left long.
        {u"C:\\" + std::u16string(250, u'f') + u"\\abc.txt", u"C:\\" + std::u16string(250, u'f') + u"\\abc.txt"},
        // Exactly 252: unchanged.
        {folder + std::u16string(44, u'n') + u".txt", folder + std::u16string(44, u'n') + u".txt"},
        // 254 characters: the cut of 2 would split the surrogate pair, so the whole pair goes.
        {folder + std::u16string(43, u'n') + u"\U0001F600" + std::u16string(1, u'n') + u".txt",
         folder + std::u16string(43, u'n') + u".txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.size());
        VXString path(c.input);
        VXCleanPath(path);
        EXPECT_EQ(path.ToU16(), c.expected);
        // A cleaned path is at most 252 characters unless shortening was refused, in which case it
        // keeps its own length.
        EXPECT_LE(static_cast<size_t>(path.Length()), std::max<size_t>(252, c.expected.size()));
    }
}

// ---------------------------------------------------------------------------------------------------
// Valid names

TEST(PathValidName, ReplacesForbiddenCharacters) {
    // Forbidden characters become underscores and control characters become blanks, while letters
    // outside ASCII pass unchanged.
    const CleanCase cases[] = {
        {u"a:b?c", u"a_b_c"},
        {u"a/b*c\"d<e>f|g", u"a_b_c_d_e_f_g"},
        {u"C:\\x", u"C_\\x"},  // by itself the colon goes too; only path cleaning keeps it
        {u"tab\there\x01", u"tab here "},
        {u"Caf\u00e9 \u00fcber", u"Caf\u00e9 \u00fcber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.input));
        VXString name(c.input);
        VXMakeValidName(name);
        EXPECT_EQ(name, VXString(c.expected));
    }
}

TEST(PathValidName, LeavesASharedValidNameAlone) {
    VXString original(u"valid name.txt");
    VXString copy = original;
    // Nothing in the name needs replacing, so copy must still point at the same text as original,
    // which the c_str comparison checks.
    VXMakeValidName(copy);
    EXPECT_EQ(copy.c_str(), original.c_str());  // no copy was made for nothing
}

// ---------------------------------------------------------------------------------------------------
// Unique names

struct UniqueCase {
    const char16_t* input;
    const char16_t* next;
};
// A number in parentheses just before the extension is stepped by one. Anything else, such as
// empty parentheses, a non-digit or a number too large to step, gets " (1)" appended. The
// extension is taken only after the last dot of the final name, so a dot in a folder name or a
// leading dot does not count. A trailing backslash marks a folder, which keeps its whole name.
const UniqueCase kUniqueCases[] = {
    {u"a.txt", u"a (1).txt"},
    {u"a (1).txt", u"a (2).txt"},
    {u"a(1).txt", u"a(2).txt"},  // the blank before "(" is kept or omitted as it was
    {u"C:\\dir.x\\file", u"C:\\dir.x\\file (1)"},
    {u"C:\\x\\a (9)", u"C:\\x\\a (10)"},
    {u"C:\\x\\a.b.c", u"C:\\x\\a.b (1).c"},
    {u"C:\\x\\.hidden", u"C:\\x\\.hidden (1)"},
    {u"C:\\x\\folder.d\\", u"C:\\x\\folder.d (1)\\"},  // a folder has no extension
    {u"a ().txt", u"a () (1).txt"},
    {u"a (x1).txt", u"a (x1) (1).txt"},
    {u"a (9999999999).txt", u"a (9999999999) (1).txt"},  // too large to step
    {u"(3)", u"(4)"},
};

TEST(PathUniqueName, StepsToTheNextVariant) {
    for (const auto& c : kUniqueCases) {
        SCOPED_TRACE(Utf8(c.input));
        // VXNextUniqueName returns a new string instead of changing its input.
        EXPECT_EQ(VXNextUniqueName(c.input), VXString(c.next));
    }
}

TEST(PathUniqueName, NumberedNameReplacesAnExistingNumber) {
    // VXNumberedName puts the given number in place of an existing one rather than appending a
    // second.
    EXPECT_EQ(VXNumberedName(u"C:\\t\\a.tmp", 12345), VXString(u"C:\\t\\a (12345).tmp"));
    EXPECT_EQ(VXNumberedName(u"C:\\t\\a (3).tmp", 7), VXString(u"C:\\t\\a (7).tmp"));
}

// ---------------------------------------------------------------------------------------------------
// Parts of paths, wildcards

TEST(PathParts, ExtensionNameAndFolder) {
    // VXExtensionOf returns the text after the last dot, or the whole name when it has none. The
    // folder functions keep the trailing backslash. The trailing-backslash helpers add one only to
    // a non-empty path and strip a whole run, but never the backslash of a root.
    EXPECT_EQ(VXExtensionOf(u"C:\\x\\a.PVP"), u"PVP");
    EXPECT_EQ(VXExtensionOf(u"C:\\x.d\\README"), u"README");  // no dot: the whole name
    EXPECT_EQ(VXExtensionOf(u"a.tar.gz"), u"gz");
    EXPECT_EQ(VXFileNameOf(u"C:\\x\\a.txt"), u"a.txt");
    EXPECT_EQ(VXFileNameOf(u"C:\\x\\"), u"");
    EXPECT_EQ(VXFolderOf(u"C:\\x\\a.txt"), u"C:\\x\\");
    EXPECT_EQ(VXFolderOf(u"a.txt"), u"");
    EXPECT_EQ(VXWithTrailingBackslash(u"C:\\x"), VXString(u"C:\\x\\"));
    EXPECT_EQ(VXWithTrailingBackslash(u"C:\\x\\"), VXString(u"C:\\x\\"));
    EXPECT_EQ(VXWithTrailingBackslash(u""), VXString(u""));
    EXPECT_EQ(VXWithoutTrailingBackslash(u"C:\\x\\\\"), VXString(u"C:\\x"));
    EXPECT_EQ(VXWithoutTrailingBackslash(u"C:\\"), VXString(u"C:\\"));
}

struct WildcardCase {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
};
// Matching ignores case, also for letters beyond ASCII such as É against é. "*" matches an empty
// name, while "?" needs exactly one character.
const WildcardCase kWildcardCases[] = {
    {u"a.pvp", u"*.pvp", true},     {u"A.PVP", u"*.pvp", true},   {u"a.pvpx", u"*.pvp", false},
    {u"abc", u"a?c", true},         {u"ac", u"a?c", false},       {u"anything", u"*", true},
    {u"", u"*", true},              {u"", u"?", false},           {u"x.tar.gz", u"*.*.gz", true},
    {u"aXbXc", u"a*b*c", true},     {u"aXbX", u"a*b*c", false},   {u"\u00c9t\u00e9.mp3", u"\u00e9*.MP3", true},
    {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*a*a*a*c", false},  // no exponential backtracking
};

TEST(PathWildcard, MatchesWithoutRegardToCase) {
    for (const auto& c : kWildcardCases) {
        SCOPED_TRACE(Utf8(c.name) + " ~ " + Utf8(c.pattern));
        EXPECT_EQ(VXMatchesWildcard(c.name, c.pattern), c.matches);
    }
}

// ---------------------------------------------------------------------------------------------------
// Size text

struct SizeCase {
    int64_t bytes;
    const char16_t* text;
};
// Units step by 1024. Small amounts keep one decimal, as 1536 gives 1.5 KB, while 100 KB and above
// show none. 1048575 bytes is 1023.999 KB, which rounds to 1024 but stays in KB because it is
// below 1048576. PB is the largest unit, so 2048 PB stays as is, and INT64_MIN is 2^63 bytes, or
// 8192 PB.
const SizeCase kSizeCases[] = {
    {0, u"0 bytes"},
    {500, u"500 bytes"},
    {1023, u"1023 bytes"},
    {1024, u"1.0 KB"},
    {1536, u"1.5 KB"},
    {102400, u"100 KB"},
    {1048575, u"1024 KB"},  // still below one MB
    {1048576, u"1.0 MB"},
    {int64_t(5) << 30, u"5.0 GB"},
    {int64_t(1) << 40, u"1.0 TB"},
    {int64_t(3) << 50, u"3.0 PB"},
    {int64_t(2048) << 50, u"2048 PB"},
    {-1536, u"-1.5 KB"},
    {-5, u"-5 bytes"},
    {INT64_MIN, u"-8192 PB"},  // its magnitude does not fit a signed value
};

TEST(PathSizeText, UsesTheLargestUnitReached) {
    for (const auto& c : kSizeCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(VXSizeText(c.bytes), VXString(c.text)) << Utf8(VXSizeText(c.bytes).View());
    }
}

// ---------------------------------------------------------------------------------------------------
// File times

TEST(PathFileTime, ConvertsToUnixSecondsRounded) {
    // kEpoch is the file time that maps to Unix second zero. File time counts ten million ticks
    // per second, and halves round away from zero, so -1.5 s gives -2.
    constexpr uint64_t kEpoch = 116444736000000000ULL;
    EXPECT_EQ(VXFileTimeToUnixSeconds(kEpoch), 0);
    EXPECT_EQ(VXFileTimeToUnixSeconds(kEpoch + 14999999), 1);  // 1.4999999 s
    EXPECT_EQ(VXFileTimeToUnixSeconds(kEpoch + 15000000), 2);  // 1.5 s rounds up
    EXPECT_EQ(VXFileTimeToUnixSeconds(kEpoch - 15000000), -2);
    EXPECT_EQ(VXFileTimeToUnixSeconds(kEpoch + 1420070400ULL * 10000000ULL), 1420070400);  // 2015-01-01
}

// ---------------------------------------------------------------------------------------------------
// Folder vocabulary: trailing backslash, inside a folder, same folder

struct TrailingCase {
    const char16_t* input;
    VXBackslashRun run;
    const char16_t* expected;
};
// kKeep adds a backslash only when the path does not already end in a separator, a forward slash
// included, and it leaves an existing run alone; kFold collapses a run to one. A drive alone gains
// its backslash and an empty path stays empty. Under kFold, a path made only of backslashes ends
// empty.
const TrailingCase kTrailingCases[] = {
    {u"C:\\x", VXBackslashRun::kKeep, u"C:\\x\\"},
    {u"C:\\x\\", VXBackslashRun::kKeep, u"C:\\x\\"},
    {u"C:\\x\\\\", VXBackslashRun::kKeep, u"C:\\x\\\\"},
    {u"", VXBackslashRun::kKeep, u""},
    {u"C:/A/", VXBackslashRun::kKeep, u"C:/A/"},
    {u"C:", VXBackslashRun::kKeep, u"C:\\"},
    {u"C:\\x", VXBackslashRun::kFold, u"C:\\x\\"},
    {u"C:\\x\\", VXBackslashRun::kFold, u"C:\\x\\"},
    {u"C:\\x\\\\\\", VXBackslashRun::kFold, u"C:\\x\\"},
    {u"\\\\", VXBackslashRun::kFold, u""},
    {u"", VXBackslashRun::kFold, u""},
};

TEST(FolderVocabulary, EndsAPathInABackslash) {
    for (const TrailingCase& c : kTrailingCases) {
        SCOPED_TRACE(Utf8(c.input) + (c.run == VXBackslashRun::kFold ? " fold" : " keep"));
        EXPECT_EQ(VXWithTrailingBackslash(c.input, c.run), VXString(c.expected));
    }
}

struct InFolderCase {
    const char16_t* path;
    const char16_t* folder;
    bool belowOnly;   // with VXFolderItself::kOutside
    bool orItself;    // with VXFolderItself::kInside
};
// The comparison ignores case and treats forward and back slashes alike. The folder must end at a
// separator boundary, so "C:\\AB" is not inside "C:\\A". Trailing separators on either side do not
// matter, and an empty path or folder never matches. kInside differs from kOutside only in
// counting the folder itself.
const InFolderCase kInFolderCases[] = {
    {u"C:\\A\\b.txt", u"c:\\a\\", true, true},
    {u"C:\\A\\B\\c.txt", u"C:\\A", true, true},
    {u"C:\\A/b.txt", u"C:\\A", true, true},
    {u"C:\\AB\\c.txt", u"C:\\A", false, false},
    {u"C:\\A\\", u"C:\\A\\", false, true},
    {u"C:\\A\\\\", u"C:\\A", false, true},
    {u"C:\\A\\b.txt", u"", false, false},
    {u"C:\\Apps\\Sonarel\\x.exe", u"C:\\Apps\\Sonarel", true, true},
    {u"C:\\Apps\\Sonarel\\x.exe", u"c:\\apps\\sonarel\\", true, true},
    {u"C:\\Apps\\Sonarel", u"C:\\Apps\\Sonarel\\", false, true},
    {u"C:\\Apps\\Sonarel\\", u"C:\\Apps\\Sonarel", false, true},
    {u"C:\\Apps\\Sonarel 22\\", u"C:\\Apps\\Sonarel", false, false},
    {u"C:\\Apps\\Sonare", u"C:\\Apps\\Sonarel", false, false},
    {u"C:\\Apps", u"C:\\Apps\\Sonarel", false, false},
    {u"anything", u"", false, false},
    {u"", u"C:\\", false, false},
    {u"", u"", false, false},
    {u"C:/A/x", u"C:/A/", true, true},
    {u"C:\\x", u"C:\\", true, true},
    {u"C:\\", u"C:\\", false, true},
    {u"C:\\WINDOWS\\System32\\", u"c:\\windows\\", true, true},
    {u"C:\\windows\\", u"C:\\Windows\\", false, true},
    {u"C:\\windowsapps\\", u"C:\\windows\\", false, false},
    {u"C:\\windows\\", u"", false, false},
    {u"C:\\Program Files\\Sonarel 22\\x64\\a.dll", u"C:\\Program Files\\Sonarel 22\\x64\\", true, true},
    {u"\\\\", u"\\", false, true},   // separators only: the folder itself, nothing below it
    {u"\\x", u"\\", false, false},
};

TEST(FolderVocabulary, TellsWhetherAPathLiesInAFolder) {
    for (const InFolderCase& c : kInFolderCases) {
        SCOPED_TRACE(Utf8(c.path) + " in " + Utf8(c.folder));
        EXPECT_EQ(VXIsPathInFolder(c.path, c.folder, VXFolderItself::kOutside), c.belowOnly);
        EXPECT_EQ(VXIsPathInFolder(c.path, c.folder, VXFolderItself::kInside), c.orItself);
    }
}

struct SameFolderCase {
    const char16_t* a;
    const char16_t* b;
    bool same;
};
// Each row is checked in both argument orders. Case and trailing backslash runs are ignored, and a
// parent is not the same as its child. An empty pair and a pair of lone backslashes both count as
// different.
const SameFolderCase kSameFolderCases[] = {
    {u"C:\\Program Files\\X\\", u"c:\\program files\\x", true},
    {u"", u"", false},
    {u"C:\\X1\\", u"C:\\X\\", false},
    {u"C:\\Users\\Me\\", u"c:\\users\\me\\", true},
    {u"C:\\Users\\Me\\", u"C:\\Users\\Me\\Documents\\", false},
    {u"C:\\A\\\\", u"C:\\A", true},
    {u"\\", u"\\", false},
};

TEST(FolderVocabulary, TellsTheSameFolder) {
    for (const SameFolderCase& c : kSameFolderCases) {
        SCOPED_TRACE(Utf8(c.a) + " = " + Utf8(c.b));
        EXPECT_EQ(VXIsSameFolder(c.a, c.b), c.same);
        EXPECT_EQ(VXIsSameFolder(c.b, c.a), c.same);
    }
}

}  // namespace
