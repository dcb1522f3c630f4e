#include "shell/ShortcutRules.h"

#include "foundation/VXFolderPath.h"
#include "foundation/VXPathText.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

VXString Translated(const CShortcutTranslate& translate, std::u16string_view text) {
    return translate ? translate(text) : VXString(text);
}

VXString InFolder(std::u16string_view installFolder, std::u16string_view file) {
    if (installFolder.empty()) return VXString();
    return VXWithTrailingBackslash(installFolder) + file;
}

// A UTF-16 cut must not split a surrogate pair.
std::u16string_view CutAt(std::u16string_view text, size_t length) {
    if (text.size() <= length) return text;
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    return text.substr(0, length);
}

// Drops surrounding blanks and trailing dots, which Windows would drop when it creates the file.
std::u16string_view Trimmed(std::u16string_view view) {
    while (!view.empty() && IsBlank(view.front())) view.remove_prefix(1);
    while (!view.empty() && (IsBlank(view.back()) || view.back() == u'.')) view.remove_suffix(1);
    return view;
}

}  // namespace

CShortcutChoices DefaultShortcutChoices(const CShortcutDefaultsInput& input) {
    CShortcutChoices choices;
    if (input.existingInstall && !input.portable && !input.express) {
        choices.startMenu = false;
    } else if (input.storedStartMenuVersion == input.startMenuVersion) {
        choices.startMenu = false;
    }
    if (input.existingInstall && !input.portable) {
        choices.desktop = false;
        choices.quickLaunch = false;
    }
    return choices;
}

int StartMenuVersionNumber(std::u16string_view text) { return VXTextToInt(text); }

bool HasQuickLaunch(int windowsVersionCode) {
    return windowsVersionCode < kShortcutVistaCode || windowsVersionCode >= kShortcutVistaFamilyEnd;
}

VXString ShortcutLinkName(std::u16string_view text) {
    VXString name(text);
    VXMakeValidName(name);
    // The backslash is the one separator a whole path may keep; in one name it would make a folder.
    name.Replace(u'\\', u'_');
    VXString result(Trimmed(CutAt(Trimmed(name.View()), kShortcutLongestName)));
    // Windows reads a device name up to its first dot, less the blanks before it, so the mark goes
    // right after that part ("CON_", "nul_.txt"), where no cut can reach it: device names are short.
    if (VXIsReservedDeviceName(result.View())) {
        int end = result.Find(u'.');
        if (end < 0) end = result.Length();
        while (end > 0 && result[end - 1] == u' ') --end;
        result.Insert(end, u"_");
        result = VXString(Trimmed(CutAt(result.View(), kShortcutLongestName)));
    }
    return result;
}

bool StartMenuFolderPath(std::u16string_view name, VXString* relative) {
    relative->Empty();
    // One trailing backslash is how folders are handed around; more, or one in front, is not a name.
    if (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
    if (name.empty()) return false;
    VXString result;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find(u'\\', start);
        if (end == std::u16string_view::npos) end = name.size();
        const std::u16string_view step = name.substr(start, end - start);
        // Empty (a rooted name, a doubled or trailing separator), a "." or ".." step, or a step that
        // Windows would change by dropping its trailing dots and blanks.
        if (step.empty() || IsBlank(step.back()) || step.back() == u'.') return false;
        for (char16_t c : step) {
            if (VXIsInvalidNameCharacter(c)) return false;
        }
        if (VXIsReservedDeviceName(step)) return false;
        result.Append(step);
        result += u'\\';
        start = end + 1;
    }
    *relative = result;
    return true;
}

std::vector<CShortcutLink> StartMenuSet(const CShortcutProduct& product, std::u16string_view installFolder,
                                        const CShortcutTranslate& translate) {
    std::vector<CShortcutLink> set;
    CShortcutLink program;
    program.name = ShortcutLinkName(product.displayName.View());
    program.target = InFolder(installFolder, product.mainProgram.View());
    program.iconArt = u"Application.ico";
    set.push_back(program);

    CShortcutLink server;
    server.name = ShortcutLinkName(Translated(translate, u"Stream Server").View());
    server.target = product.launcherPath;
    server.arguments = u"/StreamServer";
    server.iconArt = u"Server.ico";
    server.wanted = product.streamServer;
    set.push_back(server);

    CShortcutLink uninstall;
    uninstall.name = ShortcutLinkName((Translated(translate, u"Uninstall ") + product.displayName).View());
    uninstall.target = InFolder(installFolder, u"VXMediaUninstall.exe");
    set.push_back(uninstall);

    CShortcutLink printer;
    printer.name = ShortcutLinkName(Translated(translate, u"Cover Printer").View());
    printer.target = InFolder(installFolder, u"CoverPrinter.exe");
    printer.wanted = product.coverPrinter;
    set.push_back(printer);

    CShortcutLink tags;
    tags.name = ShortcutLinkName(Translated(translate, u"Tag Studio").View());
    tags.target = InFolder(installFolder, u"Tag Studio.exe");
    tags.wanted = product.tagStudio;
    set.push_back(tags);
    return set;
}

VXStringArray StartMenuSetLinkNames(const CShortcutProduct& product, const CShortcutTranslate& translate) {
    VXStringArray names;
    for (const CShortcutTranslate& language : {translate, CShortcutTranslate()}) {
        for (const CShortcutLink& link : StartMenuSet(product, u"", language)) {
            if (!link.name.IsEmpty()) names.AddUniqueNoCase(link.name.View());
        }
    }
    return names;
}

CShortcutLink ProgramShortcut(const CShortcutProduct& product, std::u16string_view installFolder) {
    CShortcutLink link;
    link.name = ShortcutLinkName(product.displayName.View());
    link.target = InFolder(installFolder, product.mainProgram.View());
    link.iconArt = u"application.ico";
    return link;
}
