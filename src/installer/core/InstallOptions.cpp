#include "installer/core/InstallOptions.h"

#include "foundation/VXChar.h"

CInstallOptions InstallOptions;

namespace {

enum class Option { DistributorId, Silent, Upgrade, NoAssociations, NoDependencies, NoUpgrade, NoDriver, NoRun };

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
};

bool StartsWithNoCase(std::u16string_view text, std::u16string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (VXFoldCase(text[i]) != VXFoldCase(word[i])) return false;
    }
    return true;
}

void Apply(Option option, std::u16string_view rest, CInstallOptions& options) {
    switch (option) {
        case Option::DistributorId: {
            VXString value(rest);
            value.Trim();
            options.choices.DistributorId = value;
            break;
        }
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

}  // namespace

bool ParseInstallerOptions(std::u16string_view text, CInstallOptions& options) {
    size_t slash = text.find(u'/');
    while (slash != std::u16string_view::npos) {
        const size_t start = slash + 1;
        slash = text.find(u'/', start);
        const std::u16string_view piece =
            text.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start);
        for (const OptionWord& entry : kOptionWords) {
            if (StartsWithNoCase(piece, entry.word)) {
                Apply(entry.option, piece.substr(entry.word.size()), options);
                break;
            }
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
