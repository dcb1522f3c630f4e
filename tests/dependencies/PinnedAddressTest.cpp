// The pinned download address, the digest text and the download file name.
#include <gtest/gtest.h>

#include <string>

#include "dependencies/PinnedAddress.h"

namespace {

// 64 hexadecimal digits, the second half in capitals, so parsing must accept either case.
const char16_t kDigits[] = u"00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

struct AddressCase {
    const char* name;
    std::u16string text;
    const char* url;
    bool pinned;
};

// Text before '#' is the URL, blanks around the whole text are trimmed; the pin holds only when
// the fragment is exactly "sha256=" in any case plus 64 hexadecimal digits; any other fragment,
// including a second '#', leaves the URL but no pin, and a pin with no URL is still pinned.
TEST(PinnedAddress, SplitsTheUrlFromItsPin) {
    const std::u16string digits(kDigits);
    const AddressCase cases[] = {
        {"empty", u"", "", false},
        {"url only", u"https://h/d3dx943.exe", "https://h/d3dx943.exe", false},
        {"pinned", u"https://h/d3dx943.exe#sha256=" + digits, "https://h/d3dx943.exe", true},
        {"name in capitals", u"http://h/a.exe#SHA256=" + digits, "http://h/a.exe", true},
        {"blanks around", u"  http://h/a.exe #sha256=" + digits + u" \r\n", "http://h/a.exe", true},
        {"one digit short", u"http://h/a.exe#sha256=" + digits.substr(1), "http://h/a.exe", false},
        {"one digit long", u"http://h/a.exe#sha256=" + digits + u"0", "http://h/a.exe", false},
        {"not hexadecimal", u"http://h/a.exe#sha256=" + digits.substr(1) + u"g", "http://h/a.exe", false},
        {"other algorithm", u"http://h/a.exe#sha1=" + digits, "http://h/a.exe", false},
        {"empty fragment", u"http://h/a.exe#", "http://h/a.exe", false},
        {"pin only", u"#sha256=" + digits, "", true},
        {"second fragment", u"http://h/a.exe#x#sha256=" + digits, "http://h/a.exe", false},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CPinnedAddress address = ParsePinnedAddress(c.text);
        EXPECT_EQ(address.url.ToUtf8(), c.url);
        EXPECT_EQ(address.pinned, c.pinned);
        if (address.pinned) {
            EXPECT_EQ(address.sha256[0], 0x00);
            EXPECT_EQ(address.sha256[1], 0x11);
            EXPECT_EQ(address.sha256[15], 0xff);
            EXPECT_EQ(address.sha256[31], 0xff);
            // The digest text is lower case even when the pin was written in capitals.
            EXPECT_EQ(Sha256Text(address.sha256).ToUtf8(),
                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        }
    }
}

struct NameCase {
    const char* name;
    std::u16string file;
    uint64_t random;
    const char* expected;
};

// The random number goes in as 16 zero-padded lower-case hexadecimal digits after a '-' before the
// last extension; backslashes, slashes, colons and control characters become '_', so ".." survives
// only as text and never as a path step.
TEST(PinnedAddress, DownloadNamesKeepTheTypeAndStayInTheirFolder) {
    const NameCase cases[] = {
        {"program", u"d3dx943.exe", 0x0123456789abcdefull, "d3dx943-0123456789abcdef.exe"},
        {"no extension", u"setup", 1, "setup-0000000000000001"},
        {"two dots", u"a.b.msi", 0xffffffffffffffffull, "a.b-ffffffffffffffff.msi"},
        {"separators", u"..\\..\\x/y:z.exe", 2, ".._.._x_y_z-0000000000000002.exe"},
        {"control characters", u"a\tb\n.exe", 3, "a_b_-0000000000000003.exe"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DownloadFileName(c.file, c.random).ToUtf8(), c.expected);
    }
}

}  // namespace
