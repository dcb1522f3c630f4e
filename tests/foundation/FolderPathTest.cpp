/*
 * Tests VXNormalizeFolderPath, which turns a folder path text into one form ending in a backslash
 * or refuses it with a VXFolderPathIssue, and VXFolderRootLength. A table of input spellings with
 * their expected form or issue drives the main test, and every accepted result is normalised a
 * second time to check that it comes back unchanged. Further tests cover very deep, oversized and
 * step-heavy inputs and the root lengths of drive, network and relative texts.
 */
#include "foundation/VXFolderPath.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/VXStringPrint.h"

namespace {

// Goes through VXString so that expectations compare, and failures print, readable UTF-8 strings.
std::string Utf8(std::u16string_view text) { return VXString(text).ToUtf8(); }

// One row of the table: an input text and either its expected form or, when that is empty, the
// issue it must be refused with.
struct NormalCase {
    std::u16string_view input;
    std::u16string_view expected;  // empty: refused with |issue|
    // kVXFolderPathOk for accepted rows; a refused row must also give an empty folder, since the
    // folder is compared with |expected| for every row.
    VXFolderPathIssue issue;
};

// Spellings of one place come out as one text; what names no full folder is refused, never resolved
// against a current folder.
const NormalCase kNormalCases[] = {
    // Steps and separators.
    {u"C:\\Program Files\\..\\windows\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"C:\\Program Files\\..\\windows\\system32\\", u"C:\\windows\\system32\\", kVXFolderPathOk},
    {u"C:/windows/", u"C:\\windows\\", kVXFolderPathOk},
    {u"C:\\windows", u"C:\\windows\\", kVXFolderPathOk},
    {u"C:\\windows\\\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"C:\\\\windows\\\\\\system32", u"C:\\windows\\system32\\", kVXFolderPathOk},
    {u"C:\\.\\windows\\.\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"C:\\a\\b\\..\\..\\..\\..\\windows", u"C:\\windows\\", kVXFolderPathOk},  // never above the root
    {u"C:\\..", u"C:\\", kVXFolderPathOk},
    {u"C:\\a/.\\b//c/", u"C:\\a\\b\\c\\", kVXFolderPathOk},
    // Trailing blanks and dots of every component, surrounding white space and quotes.
    {u"C:\\windows.\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"C:\\windows. . \\system32 \\", u"C:\\windows\\system32\\", kVXFolderPathOk},
    {u"C:\\windows\\...\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"  C:\\Apps\\Sonarel 22  ", u"C:\\Apps\\Sonarel 22\\", kVXFolderPathOk},
    {u"\"C:\\Apps\\Sonarel 22\\\"", u"C:\\Apps\\Sonarel 22\\", kVXFolderPathOk},
    {u"C:\\ Apps\\", u"C:\\ Apps\\", kVXFolderPathOk},  // a leading blank is part of the name
    // Device prefixes.
    {u"\\\\?\\C:\\windows\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"\\\\.\\C:\\windows\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"\\??\\C:\\windows\\", u"C:\\windows\\", kVXFolderPathOk},
    {u"\\\\?\\C:\\Program Files\\..\\windows", u"C:\\windows\\", kVXFolderPathOk},
    {u"//?/c:/windows/", u"c:\\windows\\", kVXFolderPathOk},
    {u"\\\\?\\UNC\\server\\share\\Apps\\", u"\\\\server\\share\\Apps\\", kVXFolderPathOk},
    {u"\\\\.\\unc\\server\\share\\..\\..\\x", u"\\\\server\\share\\x\\", kVXFolderPathOk},
    {u"\\\\?\\C:", u"C:\\", kVXFolderPathOk},
    {u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\Apps\\", u"", kVXFolderPathDevice},
    {u"\\\\.\\PhysicalDrive0", u"", kVXFolderPathDevice},
    {u"\\\\.\\pipe\\x", u"", kVXFolderPathDevice},
    {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\", u"", kVXFolderPathDevice},
    {u"\\\\?\\\\\\?\\C:\\", u"", kVXFolderPathDevice},
    // Network paths.
    {u"\\\\server\\share\\Apps", u"\\\\server\\share\\Apps\\", kVXFolderPathOk},
    {u"//server/share/Apps/../x/", u"\\\\server\\share\\x\\", kVXFolderPathOk},
    {u"\\\\server\\share", u"\\\\server\\share\\", kVXFolderPathOk},
    {u"\\\\\\server\\\\share\\x", u"\\\\server\\share\\x\\", kVXFolderPathOk},
    {u"\\\\server", u"", kVXFolderPathNotFull},
    {u"\\\\server\\..\\x", u"", kVXFolderPathNotFull},
    // Not full paths: relative, drive-relative, relative to the current drive.
    {u"Apps\\Sonarel", u"", kVXFolderPathNotFull},
    {u".\\Apps", u"", kVXFolderPathNotFull},
    {u"..\\windows", u"", kVXFolderPathNotFull},
    {u"C:Apps", u"", kVXFolderPathNotFull},
    {u"C:..\\windows", u"", kVXFolderPathNotFull},
    {u"\\windows", u"", kVXFolderPathNotFull},
    {u"1:\\x", u"", kVXFolderPathNotFull},
    {u"C:", u"C:\\", kVXFolderPathOk},  // a bare drive is its root
    // Names no folder may have.
    {u"C:\\a|b\\", u"", kVXFolderPathInvalidName},
    {u"C:\\a\\b:stream", u"", kVXFolderPathInvalidName},
    {u"C:\\a*\\", u"", kVXFolderPathInvalidName},
    {u"C:\\a\tb\\", u"", kVXFolderPathInvalidName},
    {u"C:\\Apps\\CON\\", u"", kVXFolderPathInvalidName},
    {u"C:\\Apps\\nul.txt\\", u"", kVXFolderPathInvalidName},
    {u"C:\\Apps\\com1 .x\\", u"", kVXFolderPathInvalidName},
    {u"C:\\Apps\\LPT9\\", u"", kVXFolderPathInvalidName},
    {u"C:\\Apps\\lpt\u00B9\\", u"", kVXFolderPathInvalidName},
    {u"C:\\Apps\\CONSOLE\\", u"C:\\Apps\\CONSOLE\\", kVXFolderPathOk},
    {u"C:\\Apps\\COM0\\", u"C:\\Apps\\COM0\\", kVXFolderPathOk},
    // Nothing at all.
    {u"", u"", kVXFolderPathEmpty},
    {u"   ", u"", kVXFolderPathEmpty},
    {u"\\\\", u"", kVXFolderPathEmpty},
    {u"//", u"", kVXFolderPathEmpty},
    {u"\"\"", u"", kVXFolderPathEmpty},
};

TEST(FolderPathForm, EverySpellingGivesTheFolderOrItsIssue) {
    for (const NormalCase& c : kNormalCases) {
        // The rows share one loop, so the input printed with any failure tells which row failed.
        SCOPED_TRACE(Utf8(c.input));
        const VXFolderPath path = VXNormalizeFolderPath(c.input);
        EXPECT_EQ(path.issue, c.issue);
        EXPECT_EQ(Utf8(path.folder.View()), Utf8(c.expected));
        // Only accepted results are normalised again: a refused result has an empty folder, which
        // would come back as kVXFolderPathEmpty rather than the original issue.
        if (path.Ok()) {
            // The form is a fixed point: normalising it again changes nothing.
            EXPECT_EQ(Utf8(VXNormalizeFolderPath(path.folder.View()).folder.View()), Utf8(c.expected));
        }
    }
}

TEST(FolderPathForm, LongAndHugeTexts) {
    // "C:" plus 100 components of 11 characters makes 1102 characters, far beyond MAX_PATH, and
    // the text must still be accepted.
    std::u16string deep = u"C:";
    for (int i = 0; i < 100; ++i) deep += u"\\abcdefghij";
    const VXFolderPath path = VXNormalizeFolderPath(deep);
    ASSERT_TRUE(path.Ok());
    // The form adds only the trailing backslash: 1102 characters in, 1103 out.
    EXPECT_EQ(path.folder.Length(), static_cast<int>(deep.size()) + 1);
    // A relative text of 40000 letters is reported as too long, not as not full, so the length
    // limit is judged ahead of that check.
    EXPECT_EQ(VXNormalizeFolderPath(std::u16string(40000, u'a')).issue, kVXFolderPathTooLong);
    std::u16string steps = u"C:";
    // 5000 ".." steps give a 15002-character text, which must still be accepted, so the length
    // limit lies above that.
    for (int i = 0; i < 5000; ++i) steps += u"\\..";
    // Steps above the root are dropped however many there are, as in the table's "C:\\..".
    EXPECT_EQ(Utf8(VXNormalizeFolderPath(steps).folder.View()), "C:\\");
}

TEST(FolderPathForm, RootLengths) {
    // "C:\\" is 3 characters.
    EXPECT_EQ(VXFolderRootLength(u"C:\\x\\"), 3u);
    // "\\\\srv\\share\\" is 2 + 3 + 1 + 5 + 1 = 12 characters: a network root takes in the server,
    // the share and the backslash after it.
    EXPECT_EQ(VXFolderRootLength(u"\\\\srv\\share\\x\\"), 12u);
    // A relative text has no root, so its length is 0.
    EXPECT_EQ(VXFolderRootLength(u"x\\"), 0u);
}

}  // namespace
