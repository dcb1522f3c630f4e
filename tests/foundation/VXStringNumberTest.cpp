// Text to number, number to text and the formatter.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/VXString.h"
#include "foundation/VXStringGlobals.h"
#include "foundation/VXStringPrint.h"

namespace {

// Leading white space, including the no-break space, is skipped, followed by one optional sign.
// Overflow clamps to INT_MAX, or to -INT_MAX when negative, so "-2147483648" gives -INT_MAX and
// not INT_MIN. Parsing stops at the first non-digit, so "0x10" reads only the 0 and "12 34" reads
// 12. A second sign gives 0.
TEST(VXTextToNumber, Integers) {
    struct Case { const char16_t* text; int decimal; int hex; };
    const Case cases[] = {
        {u"  -12abc", -12, -0x12abc},
        {u"99999999999", INT_MAX, INT_MAX},
        {u"-99999999999", -INT_MAX, -INT_MAX},
        {u"2147483647", INT_MAX, INT_MAX},
        {u"2147483648", INT_MAX, INT_MAX},
        {u"-2147483648", -INT_MAX, -INT_MAX},
        {u"+7", 7, 7},
        {u"", 0, 0},
        {u"abc", 0, 0xabc},
        {u"\t\r\n 42", 42, 0x42},
        {u"--1", 0, 0},
        {u"- 1", 0, 0},
        {u"12 34", 12, 0x12},
        {u"ff", 0, 255},
        {u"7FFFFFFF", 7, INT_MAX},
        {u"FFFFFFFF", 0, INT_MAX},
        {u"0x10", 0, 0},
        {u"\u00A0" u"5", 5, 5},
        {u"\u0663", 0, 0},  // other scripts' digits are not parsed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        EXPECT_EQ(VXTextToInt(c.text), c.decimal);
        EXPECT_EQ(VXTextToHexInt(c.text), c.hex);
        EXPECT_EQ(VXString(c.text).ToInt(), c.decimal);
    }
}

// Dot and comma both work as the decimal separator, and the dash character in the fourth case
// counts as a minus. "consumed" counts characters up to the last complete part: "1e" and "1e+"
// consume only 1 because the exponent has no digits. Repeated signs are accepted here, unlike in
// the integer parser.
TEST(VXTextToNumber, FloatingPoint) {
    struct Case { const char16_t* text; double value; int consumed; };
    const Case cases[] = {
        {u"1,5", 1.5, 3},
        {u"1.5", 1.5, 3},
        {u"  +2.25e2x", 225, 9},
        {u"\u20123.5", -3.5, 4},
        {u"-0.5", -0.5, 4},
        {u"+-+1", -1, 4},
        {u".5", 0.5, 2},
        {u",25", 0.25, 3},
        {u"5.", 5, 2},
        {u"1e", 1, 1},
        {u"1e+", 1, 1},
        {u"1E-2", 0.01, 4},
        {u"1,5e-1", 0.15, 6},
        {u"abc", 0, 0},
        {u"", 0, 0},
        {u"-", 0, 0},
        {u".", 0, 0},
        {u"1.2.3", 1.2, 3},
        {u"1e-400", 0, 6},
        {u"0.1", 0.1, 3},
        {u"123456789012345678901234567890", 1.2345678901234568e29, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        int consumed = -1;
        EXPECT_EQ(VXTextToDouble(c.text, &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
    }
    int consumed = 0;
    // An overflowing exponent yields infinity and still consumes all 5 characters; "1e-400"
    // underflows to 0.
    EXPECT_TRUE(std::isinf(VXTextToDouble(u"1e400", &consumed)));
    EXPECT_EQ(consumed, 5);
    EXPECT_TRUE(std::isinf(VXTextToDouble(u"1e99999999999999")));
    EXPECT_EQ(VXString(u"2,5").ToDouble(), 2.5);
}

TEST(VXNumberToText, Integers) {
    // The digits field is a minimum width. With blanks false it pads with zeros after the sign
    // ("-00ff"), and with blanks true it pads with spaces before the sign (" -5"). A base outside
    // the accepted range falls back to decimal.
    struct Case { int64_t value; int base; int digits; bool upper; bool blanks; const char16_t* text; };
    const Case cases[] = {
        {0, 10, 0, false, false, u"0"},
        {-12, 10, 0, false, false, u"-12"},
        {255, 2, 0, false, false, u"11111111"},
        {35, 36, 0, true, false, u"Z"},
        {35, 36, 0, false, false, u"z"},
        {-255, 16, 4, false, false, u"-00ff"},
        {5, 10, 3, false, true, u"  5"},
        {-5, 10, 3, false, true, u" -5"},
        {INT64_MIN, 10, 0, false, false, u"-9223372036854775808"},
        {INT64_MAX, 16, 0, true, false, u"7FFFFFFFFFFFFFFF"},
        {10, 1, 0, false, false, u"10"},   // bad base: decimal
        {10, 99, 0, false, false, u"10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VXString::FromInt(c.value, c.base, c.digits, c.upper, c.blanks), c.text);
    }
}

TEST(VXNumberToText, DecimalsUseTheSelectedSeparator) {
    // The separator is global state shared by every test, so it is saved first and restored at the
    // end.
    VXStringGlobals& globals = VXStringGlobals::Instance();
    const char16_t saved = globals.DecimalSeparator();
    globals.SetDecimalSeparator(u'.');
    EXPECT_EQ(VXString::FromDouble(1.5, 1), u"1.5");
    EXPECT_EQ(VXString::FromDouble(2, 0), u"2");
    EXPECT_EQ(VXString::FromDouble(-0.25, 3), u"-0.250");
    // Large values are written out in full rather than in exponent form.
    EXPECT_EQ(VXString::FromDouble(1e20, 1), u"100000000000000000000.0");
    EXPECT_EQ(VXString::FromDouble(NAN, 2), u"nan");
    EXPECT_EQ(VXString::FromDouble(-INFINITY, 2), u"-inf");
    globals.SetDecimalSeparator(u',');
    EXPECT_EQ(VXString::FromDouble(1.5, 1), u"1,5");
    // Formatted uses the selected separator for %f as well.
    EXPECT_EQ(VXString::Formatted(u"%.2f", 3.14159), u"3,14");
    globals.SetDecimalSeparator(saved);
}

TEST(VXFormat, Conversions) {
    using F = VXString;
    const VXString name(u"Sonarel");
    struct Case { VXString actual; VXString expected; };
    // A width pads with zeros ("%5d" gives 00042) unless the space flag is given, and the sign
    // goes before the zeros. Halfway values round to even, so 2.5 gives 2 and 2.25 gives 2.2.
    // Missing arguments print "(null)" for %s and 0 for %d. An unknown conversion prints its
    // letter. A huge width is capped at 4096 characters. %d truncates a double, %f widens an int,
    // and 8-bit text reads byte 0xE9 as Latin-1.
    const Case cases[] = {
        {F::Formatted(u"%s, %d %s %d %02d:%02d:%02d GMT", u"Thu", 1, u"Jan", 2015, 8, 5, 3),
         u"Thu, 1 Jan 2015 08:05:03 GMT"},
        {F::Formatted(u"%02d", 5), u"05"},
        {F::Formatted(u"%08d", 123), u"00000123"},
        {F::Formatted(u"%02d", -5), u"-05"},
        {F::Formatted(u"% 5d|", 42), u"   42|"},
        {F::Formatted(u"%5d", 42), u"00042"},
        {F::Formatted(u"%i", -7), u"-7"},
        {F::Formatted(u"100%%"), u"100%"},
        {F::Formatted(u"%c%c", 65, u'\u00E9'), u"A\u00E9"},
        {F::Formatted(u"[%c]", 0), u"[]"},
        {F::Formatted(u"%x %X", 255, 255), u"ff FF"},
        {F::Formatted(u"%08X", static_cast<int>(0x80004005)), u"80004005"},
        {F::Formatted(u"%u", -1), u"4294967295"},
        {F::Formatted(u"%I64u", -1LL), u"18446744073709551615"},
        {F::Formatted(u"%I64x", -1LL), u"ffffffffffffffff"},
        {F::Formatted(u"%I64d", 12345678901LL), u"12345678901"},
        {F::Formatted(u"%ld %lu", 7L, 8UL), u"7 8"},
        {F::Formatted(u"%d", INT64_MIN), u"-9223372036854775808"},
        {F::Formatted(u"%p", reinterpret_cast<const void*>(static_cast<uintptr_t>(0xABCD))), u"0000ABCD"},
        {F::Formatted(u"%f", 2.5), u"2.500000"},
        {F::Formatted(u"%.2f", 3.14159), u"3.14"},
        {F::Formatted(u"%.0f", 2.5), u"2"},
        {F::Formatted(u"%6.1f", 2.25), u"   2.2"},
        {F::Formatted(u"%06.1f", -2.5), u"-002.5"},
        {F::Formatted(u"%f", 3), u"3.000000"},
        {F::Formatted(u"%d", 3.9), u"3"},
        {F::Formatted(u"%s", name), u"Sonarel"},
        {F::Formatted(u"%.3s", name), u"Son"},
        {F::Formatted(u"%.3s", u"abcdef"), u"abc"},
        {F::Formatted(u"%9s|", name), u"  Sonarel|"},
        {F::Formatted(u"%s", "8-bit \xE9"), u"8-bit \u00E9"},
        {F::Formatted(u"%s", std::u16string_view(u"view", 2)), u"vi"},
        {F::Formatted(u"%s"), u"(null)"},
        {F::Formatted(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {F::Formatted(u"%s", static_cast<const char*>(nullptr)), u"(null)"},
        {F::Formatted(u"x=%d"), u"x=0"},
        {F::Formatted(u"%s=%d", 5), u"5=0"},
        {F::Formatted(u"%q%"), u"q%"},
        {F::Formatted(u"%99999999999d", 1), VXString(4095, u'0') + u"1"},
        {F::Formatted(u"abc"), u"abc"},
        {F::Formatted(u""), u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(VXFormat, FormatMayReadItsOwnText) {
    VXString s(u"<%s>");
    // The format text and the argument are both s itself, so Format must read its input before it
    // overwrites s.
    s.Format(s.View(), s);
    EXPECT_EQ(s, u"<<%s>>");
}

}  // namespace
