// Quoting of command-line arguments by the Windows rules, checked against the parser rules and, in the
// Windows build, against the system's own parser.
#include "foundation/VXCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

std::string Printable(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

struct QuoteCase {
    const char16_t* argument;
    const char16_t* quoted;
};

// Each argument is paired with the text VXQuoteArgument gives without forced quotes, and the same
// table feeds the join-and-split and system-parser tests. In this table quotes appear for an empty
// argument, a blank, a tab, a newline or a quote. Backslashes are doubled only where a quote
// follows them, so "C:\Program Files\" ends in two backslashes before the closing quote, and a\"b
// becomes three backslashes and an escaped quote.
const QuoteCase kQuoteCases[] = {
    {u"plain", u"plain"},
    {u"/RegDLL", u"/RegDLL"},
    {u"", u"\"\""},
    {u"two words", u"\"two words\""},
    {u"tab\there", u"\"tab\there\""},
    {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
    {u"\"", u"\"\\\"\""},
    {u"C:\\Program Files\\", u"\"C:\\Program Files\\\\\""},
    {u"C:\\dir\\", u"C:\\dir\\"},                     // no blank: no quotes, backslashes stay single
    {u"a\\\\b", u"a\\\\b"},                           // backslashes not before a quote stay as they are
    {u"a\\\"b", u"\"a\\\\\\\"b\""},                   // a\"b: the backslash doubled, the quote escaped
    {u"\\\\server\\share name\\", u"\"\\\\server\\share name\\\\\""},
    {u"caf\u00E9 \u2713", u"\"caf\u00E9 \u2713\""},
    {u"\U0001F600", u"\U0001F600"},
    {u"line\nbreak", u"\"line\nbreak\""},
    {u"--x=\"y z\"", u"\"--x=\\\"y z\\\"\""},
};

TEST(CommandLineQuoting, QuotesByTheWindowsRules) {
    for (const auto& c : kQuoteCases) {
        SCOPED_TRACE(Printable(c.argument));
        EXPECT_EQ(VXQuoteArgument(c.argument), std::u16string(c.quoted));
    }
}

TEST(CommandLineQuoting, AlwaysQuoteWrapsEvenPlainText) {
    EXPECT_EQ(VXQuoteArgument(u"C:\\a b\\x.dll", true), u"\"C:\\a b\\x.dll\"");
    EXPECT_EQ(VXQuoteArgument(u"C:\\x.dll", true), u"\"C:\\x.dll\"");
    EXPECT_EQ(VXQuoteArgument(u"C:\\dir\\", true), u"\"C:\\dir\\\\\"");
}

// Command texts the shell registration writes: a program path always quoted, a switch only where it
// needs quotes.
TEST(CommandLineQuoting, KeepsEachShellCommandTextOneArgument) {
    // quoted is the result with forced quotes and ifNeeded the result without; the /Evil case
    // shows an embedded quote escaped, so the switch stays inside one argument.
    struct Case { const char16_t* argument; const char16_t* quoted; const char16_t* ifNeeded; };
    const Case cases[] = {
        {u"C:\\Program Files\\Sonarel 22\\Sonarel.exe", u"\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\"",
         u"\"C:\\Program Files\\Sonarel 22\\Sonarel.exe\""},
        {u"/Protocol", u"\"/Protocol\"", u"/Protocol"},
        {u"", u"\"\"", u"\"\""},
        {u"C:\\Folder\\", u"\"C:\\Folder\\\\\"", u"C:\\Folder\\"},
        {u"say \"hi\"", u"\"say \\\"hi\\\"\"", u"\"say \\\"hi\\\"\""},
        {u"a\\\"b", u"\"a\\\\\\\"b\"", u"\"a\\\\\\\"b\""},
        {u"x\" /Evil \"y", u"\"x\\\" /Evil \\\"y\"", u"\"x\\\" /Evil \\\"y\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.argument));
        EXPECT_EQ(VXQuoteArgument(c.argument, true), std::u16string(c.quoted));
        EXPECT_EQ(VXQuoteArgument(c.argument), std::u16string(c.ifNeeded));
    }
}

// Joining every table argument and splitting the result must give back the same list, including
// the empty argument and the one with a newline.
TEST(CommandLineQuoting, ArgumentsSurviveJoinAndSplit) {
    std::vector<std::u16string> arguments;
    for (const auto& c : kQuoteCases) arguments.emplace_back(c.argument);
    const std::u16string joined = VXJoinArguments(arguments);
    EXPECT_EQ(VXSplitArguments(joined), arguments);
}

TEST(CommandLineQuoting, SplitFollowsTheParserRules) {
    struct SplitCase {
        const char16_t* text;
        std::vector<std::u16string> arguments;
    };
    // Two backslashes before a quote give one backslash, and the quote then opens or closes a
    // group. An odd count gives half, rounded down, plus a literal quote, while backslashes not
    // before a quote are kept. Inside a group a doubled quote yields one literal quote, as the
    // last case shows.
    const SplitCase cases[] = {
        {u"", {}},
        {u"   ", {}},
        {u"a b  c", {u"a", u"b", u"c"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\"b c\"d", {u"ab cd"}},
        {u"\\\\\\\"x", {u"\\\"x"}},        // 3 backslashes + quote: one backslash and a literal quote
        {u"\\\\\"x y\"", {u"\\x y"}},     // 2 backslashes + quote: one backslash, quote groups
        {u"a\\\\b", {u"a\\\\b"}},
        {u"\"\"", {u""}},
        {u"\"a\"\"b\"", {u"a\"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text));
        EXPECT_EQ(VXSplitArguments(c.text), c.arguments);
    }
}

// A path holding a quote cannot be quoted so that it reads back as one argument, and the empty
// result signals that. Every other path here is wrapped in quotes, blanks or not.
TEST(CommandLineQuoting, ProgramPathIsQuotedUnlessItCannotBe) {
    EXPECT_EQ(VXQuoteProgramPath(u"C:\\Program Files\\x.exe"), u"\"C:\\Program Files\\x.exe\"");
    EXPECT_EQ(VXQuoteProgramPath(u"x.exe"), u"\"x.exe\"");
    EXPECT_EQ(VXQuoteProgramPath(u"C:\\a\"b.exe"), u"");
}

// Characters a batch interpreter treats as syntax make an argument unsafe: &, |, %, !, ^, a quote,
// parentheses, > and a newline. Plain paths, switches and the empty string pass.
TEST(CommandLineQuoting, BatchArgumentsWithInterpreterSyntaxAreUnsafe) {
    struct BatchCase {
        const char16_t* argument;
        bool safe;
    };
    const BatchCase cases[] = {
        {u"C:\\Program Files\\x.txt", true}, {u"/quiet", true}, {u"", true},
        {u"a&calc", false},  {u"a|b", false}, {u"%PATH%", false}, {u"!x!", false},
        {u"a^b", false},     {u"a\"b", false}, {u"(x)", false},   {u"a>b", false},
        {u"a\nb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.argument));
        EXPECT_EQ(VXIsSafeBatchArgument(c.argument), c.safe);
    }
}

#if defined(_WIN32)
TEST(CommandLineQuoting, TheSystemParserReadsBackEveryArgument) {
    std::vector<std::u16string> arguments;
    for (const auto& c : kQuoteCases) arguments.emplace_back(c.argument);
    // The joined text is put behind a quoted program path, because the system parser reads the
    // first token as the program name by its own rules; hence the expected count is one more than
    // the arguments.
    const std::u16string line = u"\"C:\\Program Files\\probe.exe\" " + VXJoinArguments(arguments);
    int count = 0;
    // wchar_t and char16_t are both 16-bit on Windows, so the casts reinterpret the same UTF-16
    // units; the returned array is freed with LocalFree as the API requires.
    wchar_t** parsed = ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(parsed[0])), u"C:\\Program Files\\probe.exe");
    for (size_t i = 0; i < arguments.size(); ++i) {
        SCOPED_TRACE(Printable(arguments[i]));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(parsed[i + 1])), arguments[i]);
    }
    ::LocalFree(parsed);
}
#endif

}  // namespace
