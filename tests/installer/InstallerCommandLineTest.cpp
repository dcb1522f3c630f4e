// The installer's command-line rules: tokenising, joining and reading the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/EngineResult.h"
#include "installer/core/InstallOptions.h"
#include "installer/core/InstallerCommandLine.h"

namespace {

std::string Utf8(std::u16string_view text) { return VXString(text).ToUtf8(); }

std::vector<std::u16string> Items(const VXStringArray& array) {
    std::vector<std::u16string> items;
    for (const VXString& item : array) items.push_back(item.ToU16());
    return items;
}

struct TokenCase {
    std::u16string_view commandLine;
    std::vector<std::u16string> tokens;
};

const TokenCase kTokenCases[] = {
    {u"", {}},
    {u"   \t ", {}},
    {u"/Silent", {u"/Silent"}},
    {u"a  b\tc ", {u"a", u"b", u"c"}},
    {u"\"a b\" c", {u"a b", u"c"}},
    {u"\"\"", {u""}},
    {u"\"\" \"\"", {u"", u""}},
    {u"a \"\" b", {u"a", u"", u"b"}},
    {u"ab\"cd ef\"gh", {u"abcd ef", u"gh"}},                // a closing quote ends the argument
    {u"\\\"a", {u"\\\"a"}},                                 // \" is a literal quote, the backslash stays
    {u"\\\\\"a b\"", {u"\\\\a b"}},                         // \\" : even count, the quote groups
    {u"\\\\\\\"x", {u"\\\\\\\"x"}},                         // \\\" : odd count, literal quote
    {u"\"a \\\"b\\\" c\"", {u"a \\\"b\\\" c"}},             // literal quotes inside a quoted argument
    {u"\"unterminated text", {u"unterminated text"}},
    {u"\"", {}},
    {u"C:\\Path\\ x", {u"C:\\Path\\", u"x"}},               // backslashes before a blank are plain
    {u"/DistributorID \"Big Shop\" /Silent", {u"/DistributorID", u"Big Shop", u"/Silent"}},
    {u"/DistributorID \u00DCn\u00EFcode \u540D\u524D \U0001F600",
     {u"/DistributorID", u"\u00DCn\u00EFcode", u"\u540D\u524D", u"\U0001F600"}},
    {u"\u3000x", {u"\u3000x"}},                             // only blank and tab separate
};

TEST(InstallerCommandLine, SplitsTheCommandLineIntoArguments) {
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE(Utf8(c.commandLine));
        EXPECT_EQ(Items(TokenizeInstallerCommandLine(c.commandLine)), c.tokens);
    }
}

struct JoinCase {
    std::vector<std::u16string_view> tokens;
    std::u16string_view joined;
};

const JoinCase kJoinCases[] = {
    {{}, u""},
    {{u"/Silent"}, u"/Silent"},
    {{u"/Silent", u"/NoRun"}, u"/Silent /NoRun"},
    {{u"a b"}, u"\"a b\""},
    {{u""}, u"\"\""},
    {{u"a", u"", u"b"}, u"a \"\" b"},
    {{u"it's"}, u"\"it's\""},
    {{u"say \"hi\""}, u"\"say \\\"hi\\\"\""},
    {{u"a\"b"}, u"a\\\"b"},
    {{u"a\tb"}, u"\"a\tb\""},
    {{u"/DistributorID", u"Big Shop", u"/Silent"}, u"/DistributorID \"Big Shop\" /Silent"},
    {{u"\u540D\u524D"}, u"\u540D\u524D"},
};

TEST(InstallerCommandLine, JoinsArgumentsForTheOptionParser) {
    for (const JoinCase& c : kJoinCases) {
        SCOPED_TRACE(Utf8(c.joined));
        VXStringArray tokens;
        for (std::u16string_view token : c.tokens) tokens.Add(VXString(token));
        EXPECT_EQ(JoinInstallerArguments(tokens).ToU16(), std::u16string(c.joined));
    }
}

struct OptionCase {
    std::u16string_view commandLine;  // as Windows hands it over, without the program name
    const char* flags;                // letters of the flags set: s silent, u upgrade, a noAssociations,
                                      // d noDependencies, g noUpgrade, v noDriver, r noRun
    std::u16string_view distributor;
};

const OptionCase kOptionCases[] = {
    {u"", "", u""},
    {u"Silent NoRun Upgrade", "", u""},                       // no "/" at all: nothing is set
    {u"/Silent", "s", u""},
    {u"/silent", "s", u""},
    {u"/SILENT", "s", u""},
    {u"/SilentMode", "s", u""},                               // matched by prefix
    {u"/Silent/NoRun", "sr", u""},
    {u"/Silent /NoRun", "sr", u""},
    {u"//Silent", "s", u""},                                  // empty pieces are ignored
    {u"prefix/Silent", "s", u""},                             // text before the first "/" is dropped
    {u"/ Silent", "", u""},                                   // the word must start the piece
    {u"/Silen", "", u""},                                     // a shorter piece never matches
    {u"/Upgrade", "u", u""},
    {u"/UpgradeFrom21", "u", u""},
    {u"/NoUpgrade", "g", u""},                                // not "upgrade"
    {u"/NoAssociations /NoDependencies /NoDriver", "adv", u""},
    {u"/noassociations/NODEPENDENCIES/nodriver/norun/noupgrade/upgrade/silent", "sudgvra", u""},
    {u"/Unknown /Silent", "s", u""},
    {u"/DistributorID   X7  /Silent", "s", u"X7"},
    {u"/DistributorID X7 /Silent", "s", u"X7"},
    {u"/DistributorID X7/Silent", "", u"X7/Silent"},          // a value runs to the next word with "/"
    {u"/DistributorIDabc", "", u"abc"},
    {u"/distributorid  lower ", "", u"lower"},
    {u"/DistributorID", "", u""},
    {u"/DistributorID \"Big Shop\" /Silent", "s", u"Big Shop"},  // the join's quotes are not the value's
    {u"/DistributorID Big  Shop /Silent", "s", u"Big Shop"},  // arguments joined with one blank
    {u"/DistributorID a/b", "", u"a/b"},
    {u"/Silent/DistributorID a/b c/NoRun /NoRun", "sr", u"a/b c/NoRun"},
    {u"/DistributorID a\\\"b", "", u"a\\\"b"},                  // a literal quote stays
    {u"/DistributorID first /DistributorID second", "", u"second"},
    {u"\"/Silent\"", "s", u""},
    {u"\"/Silent /NoRun\"", "sr", u""},                       // one argument, re-quoted: both still read
    {u"/DistributorID \u00DCn\u00EFcode\u540D", "", u"\u00DCn\u00EFcode\u540D"},
    {u"/S\u0131lent", "", u""},                               // dotless i is not "i"
    {u"/\uFF33ilent", "", u""},                               // a full-width letter is not "S"
    {u"\uFF0FSilent", "", u""},                               // nor is a full-width solidus a "/"
};

std::string FlagsOf(const CInstallOptions& o) {
    std::string flags;
    if (o.silent) flags += 's';
    if (o.choices.upgrade) flags += 'u';
    if (o.noAssociations) flags += 'a';
    if (o.choices.noDependencies) flags += 'd';
    if (o.choices.noUpgrade) flags += 'g';
    if (o.noDriver) flags += 'v';
    if (o.choices.noRun) flags += 'r';
    return flags;
}

std::string Sorted(std::string s) {
    std::sort(s.begin(), s.end());
    return s;
}

TEST(InstallerOptions, ReadsTheOptionsFromTheCommandLine) {
    for (const OptionCase& c : kOptionCases) {
        SCOPED_TRACE(Utf8(c.commandLine));
        CInstallOptions options;
        const VXString joined = JoinInstallerArguments(TokenizeInstallerCommandLine(c.commandLine));
        EXPECT_TRUE(ParseInstallerOptions(joined.View(), options));
        EXPECT_EQ(Sorted(FlagsOf(options)), Sorted(c.flags));
        EXPECT_EQ(options.choices.DistributorId.ToU16(), std::u16string(c.distributor));
        EXPECT_EQ(HasSilentOption(joined.View()), options.silent);
        // Options never touch the fields that other steps own.
        EXPECT_FALSE(options.express);
        EXPECT_TRUE(options.choices.allowDowngrade);
    }
}

// The folder and the log file: quoted or not, with blanks and "/" inside, with or without "=";
// an option after them still counts, and "/Silent/NoRun" still sets both.
struct PathOptionCase {
    std::u16string_view commandLine;
    const char* flags;
    std::u16string_view destination;
    std::u16string_view log;
};

const PathOptionCase kPathOptionCases[] = {
    {u"/Destination=D:\\Apps\\Sonarel", "", u"D:\\Apps\\Sonarel", u""},
    {u"/destination D:\\Apps", "", u"D:\\Apps", u""},
    {u"/Destination=\"C:\\Program Files\\My Apps\" /Silent", "s", u"C:\\Program Files\\My Apps", u""},
    {u"\"/Destination=C:\\Program Files\\My Apps\\\" /Silent", "s", u"C:\\Program Files\\My Apps\\", u""},
    {u"/Destination=\"C:\\Program Files\\My Apps\\\" /Silent/NoRun", "sr", u"C:\\Program Files\\My Apps\\", u""},
    {u"/Destination=C:\\Program Files\\Apps /NoRun", "r", u"C:\\Program Files\\Apps", u""},
    {u"/Destination=C:/Apps/x/Silent", "", u"C:/Apps/x/Silent", u""},
    {u"/Log=C:/Logs/setup.log /Silent", "s", u"", u"C:/Logs/setup.log"},
    {u"/Silent/Log=\"C:\\My Logs\\a b.log\"/NoRun", "sr", u"", u"C:\\My Logs\\a b.log"},  // the quote ends it
    {u"/Silent/Log=C:\\Logs\\a.log/NoRun", "s", u"", u"C:\\Logs\\a.log/NoRun"},
    {u"/LOG = \"C:\\x.log\"", "", u"", u"C:\\x.log"},
    {u"/Log", "", u"", u""},
    {u"/Silent /Destination=D:\\A /Log=D:\\a.log /NoRun", "sr", u"D:\\A", u"D:\\a.log"},
    {u"/Destination=D:\\A /Destination=E:\\B", "", u"E:\\B", u""},          // the last one counts
    {u"Destination=D:\\A Log=x", "", u"", u""},                              // no "/": no option
    {u"\"/Silent /Destination=C:\\A B\\\" /NoRun", "sr", u"C:\\A B\\", u""},  // one quoted argument
};

TEST(InstallerOptions, ReadsTheDestinationAndTheLogFile) {
    for (const PathOptionCase& c : kPathOptionCases) {
        SCOPED_TRACE(Utf8(c.commandLine));
        CInstallOptions options;
        const VXString joined = JoinInstallerArguments(TokenizeInstallerCommandLine(c.commandLine));
        EXPECT_TRUE(ParseInstallerOptions(joined.View(), options));
        EXPECT_EQ(Sorted(FlagsOf(options)), Sorted(c.flags));
        EXPECT_EQ(options.destinationOption.ToU16(), std::u16string(c.destination));
        EXPECT_EQ(options.logFile.ToU16(), std::u16string(c.log));
        EXPECT_TRUE(options.choices.destination.IsEmpty());  // the page decides the destination
    }
}

TEST(InstallerOptions, StartsWithTheDocumentedValues) {
    const CInstallOptions o;
    const CEngineChoices& c = o.choices;
    const CEngineResult r;
    EXPECT_EQ(FlagsOf(o), "");
    EXPECT_FALSE(o.express || c.portable || o.autoInstallStarted || c.existingInstall || r.restartNeeded);
    EXPECT_TRUE(c.allowDowngrade);
    EXPECT_TRUE(o.autoInstallAllowed);
    EXPECT_TRUE(r.shellExtensionCurrent);
    EXPECT_TRUE(c.destination.IsEmpty() && c.uninstallKeyName.IsEmpty() && c.libraryFolder.IsEmpty() &&
                o.setupMediaFolder.IsEmpty() && c.DistributorId.IsEmpty());
    EXPECT_EQ(o.SupportFolders.GetCount() + static_cast<int>(r.fileOperations.size()) + c.existingInstallPaths.GetCount() +
                  static_cast<int>(r.registrations.size()),
              0);
}

TEST(InstallerOptions, ProcessRecordIsWrittenByTheShortForm) {
    const CInstallOptions saved = InstallOptions;
    InstallOptions = CInstallOptions();
    ParseInstallerOptions(u"/NoRun /DistributorID shop");
    EXPECT_TRUE(InstallOptions.choices.noRun);
    EXPECT_EQ(InstallOptions.choices.GetDistributorId().ToU16(), u"shop");
    InstallOptions = saved;
}

TEST(InstallerOptions, DescribesEveryFieldForTheLog) {
    CInstallOptions o;
    o.silent = true;
    o.choices.DistributorId = u"X7";
    o.SupportFolders.Add(VXString(u"C:\\Setup\\Support\\"));
    o.SupportFolders.Add(VXString(u"C:\\Shared\\"));
    const VXStringArray lines = DescribeInstallOptions(o);
    const std::vector<std::u16string> items = Items(lines);
    auto has = [&items](std::u16string_view line) {
        return std::find(items.begin(), items.end(), std::u16string(line)) != items.end();
    };
    EXPECT_TRUE(has(u"silent: 1"));
    EXPECT_TRUE(has(u"upgrade: 0"));
    EXPECT_TRUE(has(u"allowDowngrade: 1"));
    EXPECT_TRUE(has(u"DistributorId: \"X7\""));
    EXPECT_TRUE(has(u"SupportFolders: 2"));
    EXPECT_TRUE(has(u"  C:\\Setup\\Support\\"));
    EXPECT_TRUE(has(u"noRun: 0"));
    // The installer's 6 flags, a list and 3 texts; the engine's 7 flags, 4 texts and a list: 22 lines
    // plus the 2 list elements.
    EXPECT_EQ(lines.GetCount(), 24);
}

}  // namespace
