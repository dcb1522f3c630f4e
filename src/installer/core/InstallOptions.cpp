#include "installer/core/InstallOptions.h"

#include <string>
#include <vector>

#include "foundation/VXChar.h"

CInstallOptions InstallOptions;

namespace {

enum class Option {
    DistributorId, Silent, Upgrade, NoAssociations, NoDependencies, NoUpgrade, NoDriver, NoRun, Destination, Log
};

struct OptionWord {
    std::u16string_view word;
    Option option;
};

// Checked in this order; the first word that matches the beginning of a piece wins. Matching is at the
// beginning, so "/NoUpgrade" never reads as "Upgrade".
constexpr OptionWord kOptionWords[] = {
    {u"DistributorID", Option::DistributorId},   {u"Silent", Option::Silent},
    {u"Upgrade", Option::Upgrade},               {u"NoAssociations", Option::NoAssociations},
    {u"NoDependencies", Option::NoDependencies}, {u"NoUpgrade", Option::NoUpgrade},
    {u"NoDriver", Option::NoDriver},             {u"NoRun", Option::NoRun},
    {u"Destination", Option::Destination},       {u"Log", Option::Log},
};

// Options whose value is text that may hold blanks and "/" (a folder, a file, a distributor's name):
// the value runs up to the next word that begins with "/", so "/Log=C:/Logs/x.log" stays whole.
bool TakesValue(Option option) {
    return option == Option::DistributorId || option == Option::Destination || option == Option::Log;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (VXFoldCase(text[i]) != VXFoldCase(word[i])) return false;
    }
    return true;
}

// A folder or file value: written "/Destination=<folder>" or "/Destination <folder>". Quotes are the
// command line's, never part of a path (no file name may hold one): "C:\My Apps\" typed in quotes
// reaches us as C:\My Apps\" because the backslash makes the closing quote a literal one.
VXString PathValue(std::u16string_view rest) {
    VXString value(rest);
    value.Trim();
    if (value.StartsWith(u"=")) value = VXString(value.View().substr(1));
    value.Replace(u"\"", u"");
    value.Trim();
    return value;
}

void Apply(Option option, std::u16string_view rest, CInstallOptions& options) {
    switch (option) {
        case Option::DistributorId: {
            VXString value(rest);
            value.Trim();
            options.choices.DistributorId = value;
            break;
        }
        case Option::Destination: options.destinationOption = PathValue(rest); break;
        case Option::Log: options.logFile = PathValue(rest); break;
        case Option::Silent: options.silent = true; break;
        case Option::Upgrade: options.choices.upgrade = true; break;
        case Option::NoAssociations: options.noAssociations = true; break;
        case Option::NoDependencies: options.choices.noDependencies = true; break;
        case Option::NoUpgrade: options.choices.noUpgrade = true; break;
        case Option::NoDriver: options.noDriver = true; break;
        case Option::NoRun: options.choices.noRun = true; break;
    }
}

const char16_t* Flag(bool value) { return value ? u"1" : u"0"; }

void AddList(VXStringArray& lines, std::u16string_view name, const VXStringArray& list) {
    lines.Add(VXString::Formatted(u"%s: %d", name, list.GetCount()));
    for (const VXString& item : list) lines.Add(VXString(u"  ") + item);
}


// The arguments again, from the joined text: blanks outside quotes separate them, the join's quotes
// are dropped and its \" is a quote again.
std::vector<std::u16string> SplitJoinedArguments(std::u16string_view text) {
    std::vector<std::u16string> arguments;
    std::u16string current;
    bool quoted = false;
    bool started = false;  // "" is an argument too
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'"') {
            current += u'"';
            started = true;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (started || !current.empty()) arguments.push_back(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started || !current.empty()) arguments.push_back(current);
    return arguments;
}

const OptionWord* MatchOption(std::u16string_view piece) {
    for (const OptionWord& entry : kOptionWords) {
        if (StartsWithNoCase(piece, entry.word)) return &entry;
    }
    return nullptr;
}

// The blank-separated words of the arguments: an option may stand inside a quoted argument
// ("/Silent /NoRun" in one pair of quotes), and a quoted folder that ends in a backslash takes the
// rest of the command line into its argument ("C:\My Apps\" /Silent reaches us as one argument).
std::vector<std::u16string> SplitWords(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string> words;
    for (const std::u16string& argument : arguments) {
        std::u16string word;
        for (char16_t c : argument) {
            if (c == u' ' || c == u'\t') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

}  // namespace

bool ParseInstallerOptions(std::u16string_view text, CInstallOptions& options) {
    const std::vector<std::u16string> arguments = SplitWords(SplitJoinedArguments(text));
    size_t index = 0;
    while (index < arguments.size()) {
        const std::u16string_view argument = arguments[index];
        ++index;
        size_t slash = argument.find(u'/');
        while (slash != std::u16string_view::npos) {
            const size_t start = slash + 1;
            slash = argument.find(u'/', start);
            const OptionWord* match = MatchOption(argument.substr(start));
            if (!match) continue;
            if (!TakesValue(match->option)) {
                Apply(match->option, u"", options);
                continue;
            }
            // The value: the rest of this word and every following one up to the next option.
            std::u16string value(argument.substr(start + match->word.size()));
            while (index < arguments.size() && !std::u16string_view(arguments[index]).starts_with(u'/')) {
                value += u' ';
                value += arguments[index];
                ++index;
            }
            Apply(match->option, value, options);
            break;
        }
    }
    return true;
}

bool ParseInstallerOptions(std::u16string_view text) { return ParseInstallerOptions(text, InstallOptions); }

bool HasSilentOption(std::u16string_view text) {
    CInstallOptions scratch;
    ParseInstallerOptions(text, scratch);
    return scratch.silent;
}

VXStringArray DescribeInstallOptions(const CInstallOptions& o) {
    VXStringArray lines;
    auto flag = [&lines](std::u16string_view name, bool value) {
        lines.Add(VXString::Formatted(u"%s: %s", name, Flag(value)));
    };
    auto text = [&lines](std::u16string_view name, const VXString& value) {
        lines.Add(VXString::Formatted(u"%s: \"%s\"", name, value));
    };
    const CEngineChoices& c = o.choices;
    flag(u"silent", o.silent);
    flag(u"express", o.express);
    flag(u"autoInstallStarted", o.autoInstallStarted);
    flag(u"noAssociations", o.noAssociations);
    flag(u"autoInstallAllowed", o.autoInstallAllowed);
    flag(u"noDriver", o.noDriver);
    AddList(lines, u"SupportFolders", o.SupportFolders);
    text(u"setupMediaFolder", o.setupMediaFolder);
    text(u"destinationOption", o.destinationOption);
    text(u"logFile", o.logFile);
    flag(u"upgrade", c.upgrade);
    flag(u"portable", c.portable);
    flag(u"existingInstall", c.existingInstall);
    flag(u"allowDowngrade", c.allowDowngrade);
    flag(u"noDependencies", c.noDependencies);
    flag(u"noUpgrade", c.noUpgrade);
    flag(u"noRun", c.noRun);
    text(u"destination", c.destination);
    text(u"uninstallKeyName", c.uninstallKeyName);
    text(u"libraryFolder", c.libraryFolder);
    text(u"DistributorId", c.DistributorId);
    AddList(lines, u"existingInstallPaths", c.existingInstallPaths);
    return lines;
}
