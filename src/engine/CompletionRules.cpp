#include "engine/CompletionRules.h"

namespace {

constexpr std::u16string_view kDeleteMarker = u"_DELETEFILE";
constexpr std::u16string_view kRegisterMarker = u"_REGISTERFILE";

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && VXString(text.substr(0, prefix.size())).EqualsNoCase(prefix);
}

}  // namespace

std::vector<CCompletionValue> CompletionListValues(const VXStringArray& fileOperations,
                                                   const VXStringArray& registrations) {
    std::vector<CCompletionValue> values;
    int deletions = 0;
    int copies = 0;
    for (const VXString& entry : fileOperations) {
        if (entry.Find(kDeleteMarker) >= 0) {
            values.push_back({VXString::Formatted(u"Delete File (%d)", deletions++), entry});
        } else {
            values.push_back({VXString::Formatted(u"Install File (%d)", copies++), entry});
        }
    }
    for (int index = 0; index < registrations.Count(); ++index) {
        values.push_back({VXString::Formatted(u"Register File (%d)", index), registrations.GetAt(index)});
    }
    return values;
}

bool IsRestartRequired(bool restartNeeded, const VXStringArray& fileOperations) {
    if (restartNeeded) return true;
    // Every entry counts, the last one included: a single file left for the next logon is as much
    // unfinished work as several.
    for (const VXString& entry : fileOperations) {
        const VXString lower = entry.Lower();
        if (lower.Find(u'|') >= 1 && lower.Find(u"shellext.dll") < 0) return true;
    }
    return false;
}

int ChooseFinishAction(bool restartRequired, bool noRun) {
    if (restartRequired) return kFinishRestart;
    return noRun ? kFinishNothing : kFinishRunProgram;
}

VXString RunOnceCommand(std::u16string_view destination) {
    VXString command(u"\"");
    command += destination;
    command += kPackageInstallerName;
    command += u"\" \"";
    command += kFinishInstallSwitch;
    command += u"\"";
    return command;
}

VXString FinishNoteText(std::u16string_view destination, std::u16string_view mainProgram) {
    VXString text(kFinishNoteMarker);
    text += u"\r\n";
    text += destination;
    text += mainProgram;
    return text;
}

bool IsMediaServerProduct(std::u16string_view mainProgram) {
    return VXString(mainProgram).FindNoCase(u"Tolvar") >= 0;
}

CPendingEntry ParsePendingEntry(std::u16string_view text) {
    CPendingEntry entry;
    const size_t bar = text.find(u'|');
    if (bar == std::u16string_view::npos || bar == 0) return entry;
    entry.first = VXString(text.substr(0, bar));
    const VXString second(text.substr(bar + 1));
    if (second.EqualsNoCase(kDeleteMarker)) {
        entry.kind = kPendingDelete;
    } else if (second.EqualsNoCase(kRegisterMarker)) {
        entry.kind = kPendingRegister;
    } else if (second.IsEmpty()) {
        entry.kind = kPendingKeptOnly;
    } else {
        entry.kind = kPendingCopy;
        entry.second = second;
    }
    return entry;
}

CPendingKind CompletionValueKind(std::u16string_view name) {
    struct Prefix {
        std::u16string_view text;
        CPendingKind kind;
    };
    static constexpr Prefix kPrefixes[] = {
        {u"Install File (", kPendingCopy},
        {u"Delete File (", kPendingDelete},
        {u"Register File (", kPendingRegister},
    };
    for (const Prefix& prefix : kPrefixes) {
        if (!StartsWithNoCase(name, prefix.text) || name.size() < prefix.text.size() + 2) continue;
        if (name.back() != u')') continue;
        const std::u16string_view digits = name.substr(prefix.text.size(), name.size() - prefix.text.size() - 1);
        bool allDigits = !digits.empty();
        for (char16_t c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
        if (allDigits) return prefix.kind;
    }
    return kPendingInvalid;
}
