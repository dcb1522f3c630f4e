// Text from bytes with every encoding hint, bytes from text, base64 and HTTP dates.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/VXBase64.h"
#include "foundation/VXHttpDate.h"
#include "foundation/VXString.h"
#include "foundation/VXStringPrint.h"
#include "foundation/VXTextEncoding.h"
#include "support/VectorPaths.h"

namespace {

// Writes each byte as two uppercase hex digits and a space, so traces show exact bytes. buf's 4
// cells hold those three characters and the terminator.
std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

// hint selects the decoding. The table's section headings give 0 as detection, 1 as ANSI, 2 as
// UTF-8, 3 as UTF-16, 5 as UTF-8 after a mark and 6 as 32-bit units.
struct ReadCase {
    int hint;
    std::string bytes;
    std::u16string text;
    int detected;  // what detection says of the bytes (checked for hint 0 only)
};

// Detection gives 3 for marked UTF-16 or zero-interleaved Latin text, 6 for the 32-bit zero
// pattern, 5 for a UTF-8 mark, 2 for valid multibyte UTF-8 and 1 otherwise. Decoding stops at the
// first zero unit. In UTF-8, a sequence cut short after a continuation, an overlong form, an
// encoded surrogate or a value above U+10FFFF gives one U+FFFD. A stray byte, or a lead byte with
// no continuation, keeps its byte value. In UTF-16 and 32-bit input, an odd tail, a lone surrogate
// and an out-of-range value each give U+FFFD.
const ReadCase kReadCases[] = {
    // Detection.
    {0, std::string("a\0b\0", 4), u"ab", 3},
    {0, "\xC3\xA9", u"\u00E9", 2},
    {0, "\xE9", u"\u00E9", 1},
    {0, "\xEF\xBB\xBF" "a", u"a", 5},
    {0, std::string("\xFF\xFE" "a\0", 4), u"a", 3},
    {0, std::string("\xFE\xFF\0a", 4), u"a", 3},
    {0, std::string("a\0\0\0b\0\0\0", 8), u"ab", 6},
    {0, "", u"", 1},
    {0, std::string("\0\0\0", 3), u"", 1},
    {0, std::string("\xE2\x82\xAC\0\0", 5), u"\u20AC", 2},
    {0, std::string("\xC3\xA9\0A", 4), u"\u00E9", 2},     // valid UTF-8 before a zero byte
    {0, "\xF0\x9F\x98\x80", u"\U0001F600", 2},              // four-byte sequences count as valid
    {0, "\xE9t\xE9", u"\u00E9t\u00E9", 1},
    {0, "\xC0\xAF", u"\u00C0\u00AF", 1},                    // overlong: not UTF-8, so ANSI
    {0, "plain", u"plain", 1},
    {0, std::string("\xE9\0\xE8\0", 4), u"\u00E9\u00E8", 3},  // UTF-16 of Latin letters
    {0, std::string("\xC3\xA9\xE9\0", 4), u"\u00C3\u00A9\u00E9", 1},  // invalid decides before the zero
    // UTF-8 without detection.
    {2, "\xEF\xBB\xBF" "a", u"\uFEFFa", 0},
    {2, "caf\xE9", u"caf\u00E9", 0},                       // stray byte: same value
    {2, "\xE2\x82", u"\uFFFD", 0},                         // truncated at the end
    {2, "\xE2\x82" "A", u"\uFFFDA", 0},                   // interrupted
    {2, "\xE2" "A", u"\u00E2" "A", 0},                    // lead byte without continuation
    {2, "\xC0\xAF", u"\uFFFD", 0},                         // overlong "/"
    {2, "\xE0\x80\xAF", u"\uFFFD", 0},                     // overlong "/"
    {2, "\xED\xA0\x80", u"\uFFFD", 0},                     // encoded surrogate
    {2, "\xF4\x90\x80\x80", u"\uFFFD", 0},                 // above U+10FFFF
    {2, "\x80", u"\u0080", 0},
    {2, "\xFF\xFE", u"\u00FF\u00FE", 0},
    {2, "\xF0\x9F\x98\x80!", u"\U0001F600!", 0},
    {2, std::string("a\0b", 3), u"a", 0},
    {2, "0123456789abcdef\xC3\xA9" "0123456789abcdef", u"0123456789abcdef\u00E9" "0123456789abcdef", 0},
    // UTF-16.
    {3, std::string("\xFF\xFE" "a\0b\0", 6), u"ab", 0},
    {3, std::string("\xFE\xFF\0a\0b", 6), u"ab", 0},
    {3, std::string("a\0b", 3), u"a\uFFFD", 0},          // odd length
    {3, std::string("a\0\0", 3), u"a", 0},
    {3, std::string("\0\xD8" "a\0", 4), u"\uFFFDa", 0},   // lone high surrogate
    {3, std::string("\0\xDC", 2), u"\uFFFD", 0},           // lone low surrogate
    {3, std::string("\x3D\xD8\x00\xDE", 4), u"\U0001F600", 0},
    {3, std::string("a\0\0\0b\0", 6), u"a", 0},
    {3, "\xFF", u"\uFFFD", 0},
    // UTF-8 after a byte-order mark.
    {5, "\xEF\xBB\xBF" "a", u"a", 0},
    {5, "a", u"a", 0},
    {5, "\xEF\xBB\xBF", u"", 0},
    // 32-bit units.
    {6, std::string("\xFF\xFE\0\0" "a\0\0\0", 8), u"a", 0},
    {6, std::string("\0\0\xFE\xFF\0\0\0a", 8), u"a", 0},
    {6, std::string("\0\xF6\x01\0", 4), u"\U0001F600", 0},
    {6, std::string("\0\xD8\0\0", 4), u"\uFFFD", 0},
    {6, std::string("\0\0\x11\0", 4), u"\uFFFD", 0},
    {6, std::string("a\0\0\0b", 5), u"a\uFFFD", 0},
    {6, std::string("a\0\0\0\0\0\0\0b\0\0\0", 12), u"a", 0},
    // ANSI and unknown hints (Windows-1252 on the host and in Wine's default prefix).
    {1, "\xE9t\xE9", u"\u00E9t\u00E9", 0},
    {4, "\xE9", u"\u00E9", 0},
    {99, "\x80", u"\u20AC", 0},
    {1, std::string("a\0b", 3), u"a", 0},
};

// The body runs inside ForEachVectorPath, so every case is checked on each path that helper
// selects.
TEST(VXTextFromBytes, ReadsEveryEncodingHint) {
    ForEachVectorPath([] {
        for (const ReadCase& c : kReadCases) {
            SCOPED_TRACE("hint " + std::to_string(c.hint) + ": " + Hex(c.bytes));
            // A copy of exactly the case's bytes, so the sanitizers catch any read past the end.
            std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
            const VXString text = VXTextFromBytes(bytes.data(), bytes.size(), c.hint);
            EXPECT_EQ(text, std::u16string_view(c.text));
            if (c.hint == 0) {
                EXPECT_EQ(VXDetectTextEncoding(bytes.data(), bytes.size()), c.detected);
            }
        }
    });
}

TEST(VXTextFromBytes, AsciiRunsOfEveryLengthEndExactly) {
    // The decoder widens ASCII a block at a time; a run may end at any byte, also at the input's end,
    // before or after sequences of every length. The output buffer has one guard cell behind the room
    // the decoder may use, which must stay untouched.
    const std::string_view sequences[] = {"", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE9"};
    const std::u16string_view decoded[] = {u"", u"\u00E9", u"\u20AC", u"\U0001F600", u"\u00E9"};
    const std::string ascii = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    ForEachVectorPath([&] {
        // Five sequences with 41 run lengths before and 41 after give 8405 texts per path.
        for (size_t s = 0; s < std::size(sequences); ++s) {
            for (size_t before = 0; before <= 40; ++before) {
                for (size_t after = 0; after <= 40; ++after) {
                    const std::string text = ascii.substr(0, before) + std::string(sequences[s]) + ascii.substr(0, after);
                    std::u16string expected;
                    for (size_t k = 0; k < before; ++k) expected += static_cast<char16_t>(ascii[k]);
                    expected += decoded[s];
                    for (size_t k = 0; k < after; ++k) expected += static_cast<char16_t>(ascii[k]);
                    SCOPED_TRACE(Hex(text));
                    const std::vector<char> bytes(text.begin(), text.end());
                    EXPECT_EQ(VXTextFromBytes(bytes.data(), bytes.size(), kVXEncodingUtf8), std::u16string_view(expected));
                    // One output cell per input byte is always enough, because no UTF-8 sequence
                    // yields more UTF-16 units than it has bytes. The check on the last cell fails
                    // if widening writes even one cell too far.
                    std::vector<char16_t> out(bytes.size() + 1, u'#');
                    const size_t length = VXUtf8ToUtf16(bytes.data(), bytes.size(), out.data());
                    EXPECT_EQ(std::u16string_view(out.data(), length), expected);
                    EXPECT_EQ(out[bytes.size()], u'#');
                }
            }
        }
    });
}

// VXSetVectorPathsEnabled returns the setting it replaced. That setting is restored at the end so
// later tests start as before. Asking for true enables the vector paths only where they are
// available.
TEST(VXVectorPaths, EveryX86BuildHasTheSse2TwinsAndTheSwitchWorks) {
#if VX_SSE2_TWINS
    EXPECT_TRUE(VXVectorPathsAvailable());  // every processor these tests run on has SSE2
#endif
    EXPECT_EQ(VXVectorPathsEnabled(), VXVectorPathsAvailable() && !VXTestRunsPortablePaths());
    const bool previous = VXSetVectorPathsEnabled(false);
    EXPECT_FALSE(VXVectorPathsEnabled());
    VXSetVectorPathsEnabled(true);
    EXPECT_EQ(VXVectorPathsEnabled(), VXVectorPathsAvailable());
    VXSetVectorPathsEnabled(previous);
}

// A null pointer gives empty text even with size 10, and size 0 gives empty text even with a valid
// pointer, for each listed hint.
TEST(VXTextFromBytes, NullOrEmptyGivesEmpty) {
    for (int hint : {0, 1, 2, 3, 5, 6}) {
        EXPECT_TRUE(VXTextFromBytes(nullptr, 10, hint).IsEmpty());
        EXPECT_TRUE(VXTextFromBytes("x", 0, hint).IsEmpty());
    }
}

// The text mixes one-, two-, three- and four-byte UTF-8 forms at shifting offsets over 5000 lines.
// Detection of the UTF-8 bytes must give kVXEncodingUtf8. The UTF-16 bytes carry a mark, requested
// by the third argument, before detection reads them. FromUtf8 must agree with the general
// decoder.
TEST(VXTextFromBytes, LargeMixedTextDecodesLikeTheEncoder) {
    ForEachVectorPath([] {
        // Long enough for the fast paths, with non-ASCII at every alignment.
        std::u16string source;
        for (int i = 0; i < 5000; ++i) {
            source += u"line ";
            source += static_cast<char16_t>(u'a' + i % 26);
            if (i % 7 == 0) source += u"\u00E9";
            if (i % 11 == 0) source += u"\u20AC";
            if (i % 13 == 0) source += u"\U0001F600";
            source += u"\r\n";
        }
        const std::string utf8 = VXTextToBytes(source, kVXEncodingUtf8);
        EXPECT_EQ(VXDetectTextEncoding(utf8.data(), utf8.size()), kVXEncodingUtf8);
        EXPECT_EQ(VXTextFromBytes(utf8.data(), utf8.size(), kVXEncodingDetect), std::u16string_view(source));
        const std::string utf16 = VXTextToBytes(source, kVXEncodingUtf16, true);
        EXPECT_EQ(VXTextFromBytes(utf16.data(), utf16.size(), kVXEncodingDetect), std::u16string_view(source));
        EXPECT_EQ(VXString::FromUtf8(utf8), std::u16string_view(source));
    });
}

// mark asks for a byte-order mark in front of the bytes.
struct WriteCase {
    std::u16string text;
    int encoding;
    bool mark;
    std::string bytes;
};

// A surrogate pair becomes one four-byte sequence, and each half without its partner becomes the
// three bytes of U+FFFD. In "\xD800\xD800\xDC00", the first high half is lone and the second pairs
// with the low half. The ANSI rows assume code page 1252, where U+4E2D has no byte and becomes
// '?'.
const WriteCase kWriteCases[] = {
    {u"a\u00E9", 2, false, "a\xC3\xA9"},
    {u"\u20AC", 2, false, "\xE2\x82\xAC"},
    {u"\U0001F600", 2, false, "\xF0\x9F\x98\x80"},        // a pair is one four-byte sequence
    {std::u16string(1, u'\xD800'), 2, false, "\xEF\xBF\xBD"},  // lone halves become U+FFFD
    {std::u16string(u"\xDC00" "a"), 2, false, "\xEF\xBF\xBD" "a"},
    {std::u16string(u"\xD800\xD800\xDC00"), 2, false, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    {u"a", 2, true, "\xEF\xBB\xBF" "a"},
    {u"", 2, false, ""},
    {u"ab", 3, false, std::string("a\0b\0", 4)},
    {u"\u20AC", 3, true, std::string("\xFF\xFE\xAC\x20", 4)},
    {u"\u00E9\u20AC", 1, false, "\xE9\x80"},
    {u"\u4E2D", 1, false, "?"},
    {u"x", 7, false, "x"},
};

// Hex renderings are compared, so a mismatch prints both byte sequences readably. The last check
// shows ToUtf8 joins a surrogate pair into one four-byte sequence.
TEST(VXTextToBytes, WritesEachEncoding) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE("encoding " + std::to_string(c.encoding) + ": " + Hex(c.bytes));
        EXPECT_EQ(Hex(VXTextToBytes(c.text, c.encoding, c.mark)), Hex(c.bytes));
    }
    EXPECT_EQ(VXString(u"\U0001F600").ToUtf8(), "\xF0\x9F\x98\x80");
}

// 48 bytes make 16 groups of three and fill one line of exactly 64 characters with no line feed.
// 49 bytes add a line feed at index 64 and a padded group of four, 64 + 1 + 4 = 69 characters,
// with no trailing line feed.
TEST(VXBase64, EncodesWithLineFeedsEvery64Characters) {
    struct Case { std::string bytes; const char16_t* text; };
    const Case cases[] = {
        {"", u""}, {"f", u"Zg=="}, {"fo", u"Zm8="}, {"foo", u"Zm9v"}, {"foob", u"Zm9vYg=="},
        {"foobar", u"Zm9vYmFy"}, {std::string("\0\xFF\xFE", 3), u"AP/+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VXBase64Encode(c.bytes.data(), c.bytes.size()), c.text);
    }
    const std::string b48(48, 'x');
    const VXString e48 = VXBase64Encode(b48.data(), b48.size());
    EXPECT_EQ(e48.Length(), 64);
    EXPECT_EQ(e48.Find(u'\n'), -1);
    const std::string b49(49, 'x');
    const VXString e49 = VXBase64Encode(b49.data(), b49.size());
    EXPECT_EQ(e49.Length(), 69);
    EXPECT_EQ(e49.Find(u'\n'), 64);
    EXPECT_EQ(e49.Find(u'\n', 65), -1);
}

// Decoding skips CR and LF, drops trailing padding and treats other unknown characters as zero
// digits, so "!!!!" yields three zero bytes. Two leftover digits ("Zg") still yield one byte,
// while a single digit ("Z") yields none. Padding alone ("=", "====", "==\r\n==") gives nothing
// rather than a negative length.
TEST(VXBase64, DecodesLenientlyAndNeverUnderflows) {
    struct Case { const char16_t* text; std::string bytes; };
    const Case cases[] = {
        {u"Zm9vYmFy", "foobar"},
        {u"Zg==", "f"},
        {u"Zm8=", "fo"},
        {u"Zm9v\r\nYmFy\r\n", "foobar"},
        {u"Zg==\r\n", "f"},
        {u"====", ""},
        {u"=", ""},
        {u"==\r\n==", ""},
        {u"", ""},
        {u"Zg", "f"},
        {u"Z", ""},
        {u"Zm9v====", "foo"},
        {u"!!!!", std::string(3, '\0')},
        {u"A=AA", std::string(3, '\0')},       // "=" inside the text is a zero digit
        {u"AP/+", std::string("\0\xFF\xFE", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        const std::vector<uint8_t> bytes = VXBase64Decode(c.text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
}

// The fixed seed makes the data the same on every run. The sizes cover each remainder modulo 3,
// the 48-byte line boundary and inputs spanning many lines.
TEST(VXBase64, RoundTripsAnyBytes) {
    std::mt19937 random(12345);
    for (size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 1000u, 4097u}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        const VXString text = VXBase64Encode(data.data(), data.size());
        EXPECT_EQ(VXBase64Decode(text.View()), data) << size;
    }
}

// Dates that do not exist give empty text: 29 February 2001, month 13, hour 24, and 29 February
// 1900. 1900 is a century year not divisible by 400, while 2000 is, so only 2000 has that day. The
// day has no leading zero, and each time field has two digits. Unix time -1 is the last second of
// 1969, and INT64_MAX gives empty text.
TEST(VXHttpDate, WritesEnglishNamesInGmt) {
    struct Case { int y, mo, d, h, mi, s; const char16_t* text; };
    const Case cases[] = {
        {2015, 1, 1, 8, 5, 3, u"Thu, 1 Jan 2015 08:05:03 GMT"},
        {2000, 2, 29, 23, 59, 59, u"Tue, 29 Feb 2000 23:59:59 GMT"},
        {2024, 12, 31, 0, 0, 0, u"Tue, 31 Dec 2024 00:00:00 GMT"},
        {2001, 2, 29, 0, 0, 0, u""},
        {2001, 13, 1, 0, 0, 0, u""},
        {2001, 1, 1, 24, 0, 0, u""},
        {1900, 2, 29, 0, 0, 0, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VXFormatHttpDate(c.y, c.mo, c.d, c.h, c.mi, c.s), c.text);
    }
    EXPECT_EQ(VXFormatHttpDateFromUnixTime(0), u"Thu, 1 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(VXFormatHttpDateFromUnixTime(1700000000), u"Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(VXFormatHttpDateFromUnixTime(-1), u"Wed, 31 Dec 1969 23:59:59 GMT");
    EXPECT_EQ(VXFormatHttpDateFromUnixTime(INT64_MAX), u"");
}

}  // namespace
