// The Windows side of the string library: ANSI conversions through the system, GUIDs.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <set>
#include <string>

#include "foundation/VXString.h"
#include "foundation/VXStringPrint.h"
#include "foundation/VXTextEncoding.h"
#include "foundation/win/VXGuid.h"

namespace {

// Bytes 1 to 255 go through MultiByteToWideChar on the active code page and must decode exactly as
// VXTextFromBytes does. Converting back is compared only on code page 1252.
TEST(VXAnsiText, MatchesTheSystemConversion) {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    std::wstring expected(bytes.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), expected.data(),
                                        static_cast<int>(expected.size()));
    ASSERT_GT(n, 0);
    expected.resize(static_cast<size_t>(n));
    const VXString text = VXTextFromBytes(bytes.data(), bytes.size(), kVXEncodingAnsi);
    EXPECT_EQ(std::wstring(text.wc_str()), expected);
    // And back: what the code page holds comes back byte for byte.
    if (::GetACP() == 1252) {
        EXPECT_EQ(VXTextToBytes(text.View(), kVXEncodingAnsi), bytes);
    }
}

// Skipped on any other code page. In code page 1252, U+4E2D has no byte, so it is written as '?'.
TEST(VXAnsiText, UnrepresentableCharactersBecomeQuestionMarks) {
    if (::GetACP() != 1252) GTEST_SKIP() << "code page " << ::GetACP();
    EXPECT_EQ(VXTextToBytes(u"a\u4E2Db", kVXEncodingAnsi), "a?b");
}

// The 38 units are two braces, 32 hex digits and hyphens at 9, 14, 19 and 24. CLSIDFromString must
// accept each string, and the set shows all 20 differ.
TEST(VXGuidText, NewGuidsAreInRegistryForm) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 20; ++i) {
        const VXString guid = VXNewGuidString();
        ASSERT_EQ(guid.Length(), 38);
        EXPECT_EQ(guid[0], u'{');
        EXPECT_EQ(guid[37], u'}');
        for (int k : {9, 14, 19, 24}) EXPECT_EQ(guid[k], u'-');
        GUID parsed{};
        EXPECT_EQ(::CLSIDFromString(const_cast<wchar_t*>(guid.wc_str()), &parsed), NOERROR) << guid.ToUtf8();
        seen.insert(guid.wc_str());
    }
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
