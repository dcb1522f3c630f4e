// The shell integration's text handling on arbitrary input: the file-type catalogue reader, the
// registry table's macro expansion and line splitting, and command-line quoting, which must give back
// exactly one argument equal to the text it quoted, whatever the text holds; and the shortcut names,
// which must stay one valid file name, or a folder below the Start menu, whatever a translation or
// the product information holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/VXCommandLine.h"
#include "foundation/VXString.h"
#include "shell/CFileAssociationCatalog.h"
#include "shell/CRegistryEntryTable.h"
#include "foundation/VXFolderPath.h"
#include "foundation/VXPathText.h"
#include "shell/ShellNames.h"
#include "shell/ShortcutRules.h"

namespace {

// Splits a command line the way programs split theirs: 2n backslashes before a quote give n and the
// quote opens or closes; 2n+1 give n and a literal quote; other backslashes are literal; outside
// quotes a blank or tab ends the argument. Returns the first argument and where parsing stopped.
std::u16string FirstArgument(std::u16string_view line, size_t* end) {
    std::u16string argument;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        const char16_t c = line[i];
        if (c == u'\\') {
            size_t count = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++count;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                argument.append(count / 2, u'\\');
                if (count % 2 == 1) {
                    argument.push_back(u'"');
                    ++i;
                }
            } else {
                argument.append(count, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && (c == u' ' || c == u'\t')) break;
        argument.push_back(c);
        ++i;
    }
    *end = i;
    return argument;
}

void CheckQuoting(const VXString& text) {
    const VXString quoted(VXQuoteArgument(text.View(), true));
    size_t end = 0;
    if (FirstArgument(quoted.View(), &end) != text.View() || end != static_cast<size_t>(quoted.Length())) std::abort();
    const VXString maybe(VXQuoteArgument(text.View()));
    if (FirstArgument(maybe.View(), &end) != text.View() || end != static_cast<size_t>(maybe.Length())) std::abort();
    // A path made safe can never end its quotes early inside a table command line.
    const VXString safe = ShellSafePath(text.View());
    if (safe.Find(u'"') >= 0) std::abort();
}

void CheckTable(const VXString& text) {
    CRegistryMacroValues values;
    values.installFolder = text;
    values.productName = text;
    values.launcherPath = text;
    values.productWithVersion = u"P.1";
    values.findArt = [&text](std::u16string_view) { return text; };
    CRegistryMacroExpander expander(values);
    const VXString expanded = expander.Expand(text.View());
    CRegistryEntry entry;
    if (expander.ParseEntry(text.View(), &entry)) {
        // The field count is decided by the line's own text, never by what a macro stood for.
        int bars = 0;
        for (char16_t c : text.View()) bars += c == u'|';
        if (bars != 4) std::abort();
        (void)entry.DwordData();
    }
    // The program part of a table command line is taken up to its closing quote: a path value must
    // never bring quotes of its own.
    const VXString command = expander.Expand(u"\"[LAUNCHERPATH]\" /Play \"%L\"");
    int quotes = 0;
    for (char16_t c : command.View()) quotes += c == u'"';
    if (quotes != 4) std::abort();
    (void)expanded;
}

void CheckCatalogue(const VXString& text) {
    CFileAssociationCatalog catalogue;
    CFileAssociationCatalogSources sources;
    sources.hasFeature = [](int feature) { return feature % 2 == 0; };
    sources.inputPlugins = [] { return VXStringArray{u"TTA", u"MPP", u"x(y"}; };
    catalogue.LoadText(text, sources);
    for (int list = 0; list < kFileAssociationListCount; ++list) catalogue.List(list, true);
    // Every associable entry is a catalogue entry with at least one extension the product plays.
    const VXStringArray all = catalogue.AllTypes();
    for (const VXString& entry : catalogue.AssociableEntries()) {
        if (all.FindNoCase(entry.View()) < 0) std::abort();
        bool playable = false;
        for (const VXString& extension : CFileAssociationCatalog::EntryExtensions(entry.View())) {
            playable = playable || catalogue.IsPlayable(extension.View());
        }
        if (!playable) std::abort();
    }
    for (const VXString& extension : catalogue.AssociableExtensions()) {
        VXStringArray types;
        catalogue.MimeTypes(extension.View(), true, &types);
    }
    catalogue.FirstMatchingItem(kPlayerTypesPV, catalogue.DefaultAssociations());
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

void CheckShortcutNames(const VXString& text) {
    const VXString name = ShortcutLinkName(text.View());
    if (name.Length() > kShortcutLongestName) std::abort();
    for (char16_t c : name.View()) {
        if (c == u'\\' || c < 32 || VXIsInvalidNameCharacter(c)) std::abort();
    }
    if (!name.IsEmpty()) {
        const char16_t last = name[name.Length() - 1];
        if (IsBlank(last) || last == u'.' || IsBlank(name[0]) || VXIsReservedDeviceName(name.View())) std::abort();
    }
    // Making a name of a name changes nothing.
    if (ShortcutLinkName(name.View()) != name) std::abort();

    VXString relative;
    if (StartMenuFolderPath(text.View(), &relative)) {
        // Below any root it stays below that root, step for step.
        const VXFolderPath joined = VXNormalizeFolderPath((VXString(u"C:\\Menu\\") + relative).View());
        if (!joined.Ok() || joined.folder != VXString(u"C:\\Menu\\") + relative) std::abort();
    } else if (!relative.IsEmpty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const VXString text = VXString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    CheckShortcutNames(text);
    switch (data[0] % 3) {
        case 0:
            CheckQuoting(text);
            break;
        case 1:
            CheckTable(text);
            break;
        default:
            CheckCatalogue(text);
            break;
    }
    return 0;
}
