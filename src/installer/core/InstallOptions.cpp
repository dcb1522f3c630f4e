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
            options.DistributorId = value;
            break;
        }
        case Option::Silent: options.silent = true; break;
        case Option::Upgrade: options.upgrade = true; break;
        case Option::NoAssociations: options.noAssociations = true; break;
        case Option::NoDependencies: options.noDependencies = true; break;
        case Option::NoUpgrade: options.noUpgrade = true; break;
        case Option::NoDriver: options.noDriver = true; break;
        case Option::NoRun: options.noRun = true; break;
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
    flag(u"silent", o.silent);
    flag(u"upgrade", o.upgrade);
    flag(u"express", o.express);
    flag(u"portable", o.portable);
    flag(u"autoInstallStarted", o.autoInstallStarted);
    flag(u"existingInstall", o.existingInstall);
    flag(u"allowDowngrade", o.allowDowngrade);
    flag(u"noAssociations", o.noAssociations);
    flag(u"autoInstallAllowed", o.autoInstallAllowed);
    flag(u"noDependencies", o.noDependencies);
    flag(u"noUpgrade", o.noUpgrade);
    flag(u"noRun", o.noRun);
    flag(u"noDriver", o.noDriver);
    flag(u"restartNeeded", o.restartNeeded);
    text(u"destination", o.destination);
    text(u"uninstallKeyName", o.uninstallKeyName);
    AddList(lines, u"SupportFolders", o.SupportFolders);
    text(u"libraryFolder", o.libraryFolder);
    text(u"setupMediaFolder", o.setupMediaFolder);
    text(u"DistributorId", o.DistributorId);
    AddList(lines, u"PendingFileOperations", o.PendingFileOperations);
    AddList(lines, u"existingInstallPaths", o.existingInstallPaths);
    AddList(lines, u"PendingRegistrations", o.PendingRegistrations);
    flag(u"shellExtensionCurrent", o.shellExtensionCurrent);
    return lines;
}
