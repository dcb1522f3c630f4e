/*
 * Builds and checks the completion entries the installer leaves for work it finishes later.
 * PendingEntryText turns pending file operations into text, CompletionListValues names them
 * "Install File (n)", "Delete File (n)" or "Register File (n)", and ParsePendingEntry and
 * CompletionValueKind read them back. Before a read-back entry is acted on,
 * IsCompletionEntryAllowed limits it, by kind, to suitable full paths. IsInMachineCompletionList
 * requires the same name and text in the machine-wide list. The remaining functions decide whether
 * a restart is needed and build the texts for the finish step.
 */
#include "engine/CompletionRules.h"

#include "engine/InstallRules.h"
#include "foundation/VXCommandLine.h"
#include "foundation/VXPathText.h"

namespace {

constexpr std::u16string_view kDeleteMarker = u"_DELETEFILE";
constexpr std::u16string_view kRegisterMarker = u"_REGISTERFILE";

// Only the first prefix-length characters of |text| are compared, ignoring case; a text shorter
// than the prefix is false before any compare.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && VXString(text.substr(0, prefix.size())).EqualsNoCase(prefix);
}

// A full path as the installer writes it: a drive letter and "\", or "\\server\share\", followed by
// non-empty parts none of which is made of dots and blanks only (Windows drops trailing dots and blanks,
// so ". ." steps up like "..").
bool IsFullPlainPath(std::u16string_view path) {
    size_t start = 0;
    if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        start = 3;
    } else if (path.size() > 2 && path[0] == u'\\' && path[1] == u'\\') {
        start = 2;
    } else {
        return false;
    }
    // A bare "C:\" has no part after its root and is refused.
    if (start >= path.size()) return false;
    if (path.find_first_of(u"*?\"<>|", 0) != std::u16string_view::npos) return false;
    // The search starts at index 2, so a drive letter's own colon passes, while a stream name or a
    // second drive anywhere later is refused.
    if (path.find(u':', 2) != std::u16string_view::npos) return false;  // no streams, no second drive
    // Running on while start equals the size also checks the part after a final backslash: "C:\a\"
    // gives the parts "a" and "", and the empty one is refused.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view part = path.substr(start, end - start);
        bool onlyDots = true;
        for (char16_t c : part) onlyDots = onlyDots && (c == u'.' || c == u' ');
        if (onlyDots) return false;  // also an empty part: a doubled or trailing "\"
        start = end + 1;
    }
    return true;
}

}  // namespace

VXString PendingEntryText(const CPendingEntry& entry) {
    switch (entry.kind) {
        case kPendingDelete:
            return MakePendingEntry(entry.first.View(), kDeleteMarker, entry.nativeView);
        case kPendingRegister:
            return MakePendingEntry(entry.first.View(), kRegisterMarker, entry.nativeView);
        case kPendingKeptOnly:
            // A kept-only entry is written without a target and without the native-view flag,
            // since ParsePendingEntry refuses a view marker after an empty target.
            return MakePendingEntry(entry.first.View(), u"");
        case kPendingCopy:
        case kPendingInvalid:
            break;
    }
    // Copies, and any kind not named above, are written as source, target and view flag.
    return MakePendingEntry(entry.first.View(), entry.second.View(), entry.nativeView);
}

std::vector<CCompletionValue> CompletionListValues(const std::vector<CPendingEntry>& fileOperations,
                                                   const std::vector<CPendingEntry>& registrations) {
    std::vector<CCompletionValue> values;
    // Deletions and all other file operations are numbered separately, each from 0, so the list
    // may hold both "Delete File (0)" and "Install File (0)". A kept-only or register entry in
    // |fileOperations| is named as an install.
    int deletions = 0;
    int copies = 0;
    for (const CPendingEntry& entry : fileOperations) {
        if (entry.kind == kPendingDelete) {
            values.push_back({VXString::Formatted(u"Delete File (%d)", deletions++), PendingEntryText(entry)});
        } else {
            values.push_back({VXString::Formatted(u"Install File (%d)", copies++), PendingEntryText(entry)});
        }
    }
    for (size_t index = 0; index < registrations.size(); ++index) {
        values.push_back({VXString::Formatted(u"Register File (%d)", static_cast<int>(index)),
                          PendingEntryText(registrations[index])});
    }
    return values;
}

bool IsRestartRequired(bool restartNeeded, const std::vector<CPendingEntry>& fileOperations) {
    if (restartNeeded) return true;
    // Every entry counts, the last one included: a single file left for the next logon is as much
    // unfinished work as several.
    for (const CPendingEntry& entry : fileOperations) {
        // An entry with an empty source is skipped. Any other entry forces a restart unless its
        // source or target mentions "shellext.dll" in any case, so a list holding only such
        // entries gives false.
        if (entry.first.IsEmpty()) continue;
        if (entry.first.FindNoCase(u"shellext.dll") < 0 && entry.second.FindNoCase(u"shellext.dll") < 0) return true;
    }
    return false;
}

int ChooseFinishAction(bool restartRequired, bool noRun) {
    if (restartRequired) return kFinishRestart;
    return noRun ? kFinishNothing : kFinishRunProgram;
}

VXString RunOnceCommand(std::u16string_view destination) {
    VXString program(destination);
    program += kPackageInstallerName;
    // Both the program path (destination followed by the installer's name) and the finish switch
    // are quoted as separate command-line arguments, joined by one space.
    VXString command(VXQuoteArgument(program.View(), true));
    command += u' ';
    command += VXString(VXQuoteArgument(kFinishInstallSwitch, true));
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
    // The text before the first bar is the source; a missing bar or an empty source returns the
    // default-constructed entry unchanged.
    if (bar == std::u16string_view::npos || bar == 0) return entry;
    std::u16string_view rest = text.substr(bar + 1);
    const size_t third = rest.find(u'|');
    // A third part is accepted only when it equals the native-view marker in any case. Any other
    // third part, or further bars, rejects the whole text.
    if (third != std::u16string_view::npos) {
        if (!VXString(rest.substr(third + 1)).EqualsNoCase(kPendingNativeViewMarker)) return entry;
        rest = rest.substr(0, third);
        if (rest.empty()) return entry;  // a kept package has no target, so no view
        entry.nativeView = true;
    }
    entry.first = VXString(text.substr(0, bar));
    const VXString second(rest);
    // The second part decides the kind: "C:\a.dll|_DELETEFILE" deletes C:\a.dll, "C:\a.dll|" keeps
    // a package only, and any other text is the copy target.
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
        // The length check leaves room for at least one character and the closing bracket.
        // "Install File (12)" gives the digits "12" and a copy, while "Install File ()" and
        // "Install File (1a)" match no prefix.
        if (!StartsWithNoCase(name, prefix.text) || name.size() < prefix.text.size() + 2) continue;
        if (name.back() != u')') continue;
        const std::u16string_view digits = name.substr(prefix.text.size(), name.size() - prefix.text.size() - 1);
        bool allDigits = !digits.empty();
        for (char16_t c : digits) allDigits = allDigits && c >= u'0' && c <= u'9';
        if (allDigits) return prefix.kind;
    }
    return kPendingInvalid;
}

bool IsCompletionEntryAllowed(const CPendingEntry& entry, std::u16string_view ownFolder) {
    // Windows takes "/" for "\": both sides are compared in one form.
    VXString own(ownFolder);
    VXString first = entry.first;
    VXString second = entry.second;
    own.Replace(u'/', u'\\');
    first.Replace(u'/', u'\\');
    second.Replace(u'/', u'\\');
    switch (entry.kind) {
        case kPendingCopy: {
            // A copy's source must lie inside the own folder's "Setup\" subfolder, not be that
            // folder, and its target must also be a full plain path.
            if (own.IsEmpty() || !IsFullPlainPath(first.View())) return false;
            const VXString setup = VXWithTrailingBackslash(own.View()) + u"Setup\\";
            // Every kept copy carries its target's file name; another name means another file.
            return VXIsPathInFolder(first.View(), setup.View(), VXFolderItself::kOutside) && IsFullPlainPath(second.View()) &&
                   VXString(VXFileNameOf(first.View())).EqualsNoCase(VXFileNameOf(second.View()));
        }
        case kPendingDelete:
            // A deletion is limited to paths inside the own folder, while a registration may name
            // any full plain path.
            return IsFullPlainPath(first.View()) && VXIsPathInFolder(first.View(), own.View(), VXFolderItself::kOutside);
        case kPendingRegister:
            return IsFullPlainPath(first.View());
        // Kept-only and invalid entries are never allowed.
        case kPendingKeptOnly:
        case kPendingInvalid:
            break;
    }
    return false;
}

VXString MachineCompletionKeyPath(std::u16string_view productKeyName) {
    VXString name(productKeyName);
    name.Trim();
    // The trimmed name becomes exactly one subkey: a blank name or one holding a backslash gives
    // an empty path, so no deeper key below kMachineCompletionKey can be named.
    if (name.IsEmpty() || name.Find(u'\\') >= 0) return VXString();
    VXString path(kMachineCompletionKey);
    path += u"\\";
    path += name;
    return path;
}

bool IsInMachineCompletionList(std::u16string_view name, std::u16string_view text,
                               const std::vector<CCompletionValue>& machineList) {
    for (const CCompletionValue& value : machineList) {
        // The first value whose name matches in any case decides, and its text must then match
        // exactly, case included. A name absent from the list gives false.
        if (value.name.EqualsNoCase(name)) return value.value.View() == text;
    }
    return false;
}
