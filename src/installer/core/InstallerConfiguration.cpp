/*
 * Reads Install.xml and applies its settings to the install options. ReadInstallerConfiguration
 * first adds the setup folder's Support folder and the library folder. It then looks for
 * Install.xml in the setup folder or one level up and loads it through the access callbacks.
 * ReadInstallXmlSettings checks the root element, its version and the Settings child with
 * exact-case helpers that scan the start-tag text themselves. Configured folders are resolved
 * against the XML file's folder and used only when they exist. Each outcome goes into a report
 * that DescribeInstallerConfiguration turns into log lines, and no outcome of the file fails the
 * call.
 */
#include "installer/core/InstallerConfiguration.h"

#include <algorithm>
#include <vector>

#include "foundation/VXChar.h"
#include "foundation/VXXMLDocument.h"

namespace {

constexpr std::u16string_view kRootName = u"VXIC";
constexpr std::u16string_view kSettingsName = u"Settings";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
// A name stops at the tag's end, a self-closing slash, an equals sign or white space.
bool IsNameEnd(char16_t c) { return c == u'>' || c == u'/' || c == u'=' || VXIsSpace(c); }

// The tag name of |element|, read from the document text.
std::u16string_view ElementName(const VXXMLDocument& document, int element) {
    const VXXMLDocument::Element* record = document.GetElement(element);
    // Element 0 is the document node, which has no tag: it and unknown indexes give an empty name.
    if (!record || element == 0) return {};
    const std::u16string_view text = document.Text().View();
    // start is the '<': for <Settings> at 10 the name runs from 11 up to the '>' at 19.
    size_t position = static_cast<size_t>(record->start) + 1;
    const size_t end = static_cast<size_t>(record->start) + static_cast<size_t>(record->startTagLength);
    size_t stop = position;
    while (stop < end && stop < text.size() && !IsNameEnd(text[stop])) ++stop;
    return text.substr(position, stop - position);
}

// The first child of |parent| whose name is exactly |name|; 0 when none.
int ExactChild(const VXXMLDocument& document, int parent, std::u16string_view name) {
    const VXXMLDocument::Element* record = document.GetElement(parent);
    // Walks the sibling chain until index 0, so a parent without children gives 0 at once.
    for (int child = record ? record->firstChild : 0; child != 0;) {
        if (ElementName(document, child) == name) return child;
        const VXXMLDocument::Element* next = document.GetElement(child);
        child = next ? next->nextSibling : 0;
    }
    return 0;
}

// The value of the attribute named exactly |name| in the start tag of |element|; |found| tells
// whether it is there. The document's own attribute lookup ignores case, and these names are exact.
VXString ExactAttribute(const VXXMLDocument& document, int element, std::u16string_view name, bool* found) {
    *found = false;
    const VXXMLDocument::Element* record = document.GetElement(element);
    if (!record || element == 0) return VXString();
    const std::u16string_view text = document.Text().View();
    // The scan stays inside the start tag, so attributes of child elements are never seen.
    const size_t tagEnd = std::min(text.size(), static_cast<size_t>(record->start) +
                                                    static_cast<size_t>(record->startTagLength));
    size_t i = static_cast<size_t>(record->start) + 1;
    while (i < tagEnd && !IsNameEnd(text[i])) ++i;  // the element name
    while (i < tagEnd) {
        while (i < tagEnd && (VXIsSpace(text[i]) || text[i] == u'/')) ++i;
        if (i >= tagEnd || text[i] == u'>') break;
        const size_t nameStart = i;
        while (i < tagEnd && !IsNameEnd(text[i])) ++i;
        const std::u16string_view attribute = text.substr(nameStart, i - nameStart);
        if (attribute.empty()) {  // a stray "=": skip it so the loop always moves on
            ++i;
            continue;
        }
        while (i < tagEnd && VXIsSpace(text[i])) ++i;
        std::u16string_view value;
        // An attribute without '=' keeps an empty value and still matches |name|, so |found| is
        // set with an empty result.
        if (i < tagEnd && text[i] == u'=') {
            ++i;
            while (i < tagEnd && VXIsSpace(text[i])) ++i;
            // A quoted value runs to the next quote of the same kind; an unclosed quote takes the
            // rest of the tag.
            if (i < tagEnd && (text[i] == u'"' || text[i] == u'\'')) {
                const char16_t quote = text[i++];
                const size_t valueStart = i;
                while (i < tagEnd && text[i] != quote) ++i;
                value = text.substr(valueStart, i - valueStart);
                if (i < tagEnd) ++i;
            } else {
                const size_t valueStart = i;
                while (i < tagEnd && !VXIsSpace(text[i]) && text[i] != u'>') ++i;
                value = text.substr(valueStart, i - valueStart);
            }
        }
        // The first attribute of that name wins; later duplicates are not read.
        if (attribute == name) {
            *found = true;
            return VXXMLDocument::DecodeEntities(value);
        }
    }
    return VXString();
}

// Length of the root part of a full path: "C:\" (3), "\\server\share\" (up to and including the
// backslash after the share), "\" (1); 0 for a relative path.
size_t RootLength(std::u16string_view path) {
    if (path.size() >= 2 && path[1] == u':') return (path.size() >= 3 && IsSeparator(path[2])) ? 3 : 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t i = 2;
        // \\srv\share\dir: i starts at 2, passes "srv\" to 6, then "share\" to 12; \\srv alone
        // stops at 5.
        for (int part = 0; part < 2 && i <= path.size(); ++part) {
            while (i < path.size() && !IsSeparator(path[i])) ++i;
            if (i < path.size()) ++i;  // the backslash after the server, then after the share
        }
        return i;
    }
    if (!path.empty() && IsSeparator(path[0])) return 1;
    return 0;
}

VXString Normalize(std::u16string_view path, bool trailingBackslash) {
    const size_t rootLength = RootLength(path);
    VXString result;
    // Root separators become backslashes, so C:/x keeps the root C:\.
    for (size_t i = 0; i < rootLength; ++i) result += IsSeparator(path[i]) ? u'\\' : path[i];
    if (rootLength == 2) result += u'\\';  // "C:name" is taken from the drive's root
    std::vector<std::u16string_view> steps;
    size_t i = rootLength;
    // <= also reads the step after the last separator; i = end + 1 then passes the size and ends
    // the loop.
    while (i <= path.size()) {
        size_t end = i;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::u16string_view step = path.substr(i, end - i);
        // C:\a\..\..\b gives C:\b, because the second ".." finds no step to drop.
        if (step == u"..") {
            if (!steps.empty()) steps.pop_back();  // never above the root
        } else if (!step.empty() && step != u".") {
            steps.push_back(step);
        }
        i = end + 1;
    }
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k > 0) result += u'\\';
        result += steps[k];
    }
    if (trailingBackslash && (result.IsEmpty() || result[result.Length() - 1] != u'\\')) result += u'\\';
    return result;
}

}  // namespace

InstallXmlSettings ReadInstallXmlSettings(VXXMLDocument& document) {
    InstallXmlSettings settings;
    const VXXMLDocument::Element* documentRecord = document.GetElement(0);
    // The document node's first child is taken as the root.
    const int root = documentRecord ? documentRecord->firstChild : 0;
    if (root == 0) {
        settings.reason = u"no root element";
        return settings;
    }
    if (ElementName(document, root) != kRootName) {
        settings.reason = VXString(u"root element is \"") + ElementName(document, root) + u"\", not \"VXIC\"";
        return settings;
    }
    bool hasVersion = false;
    settings.version = ExactAttribute(document, root, u"version", &hasVersion);
    // A missing or non-numeric version counts as 0.
    if (!hasVersion || VXTextToDouble(settings.version.View()) < 1.0) {
        settings.reason = VXString(u"version \"") + settings.version + u"\" is below 1.0";
        return settings;
    }
    const int settingsElement = ExactChild(document, root, kSettingsName);
    if (settingsElement == 0) {
        settings.reason = u"no \"Settings\" element";
        return settings;
    }
    // A missing child gives an empty text, which later reads as not set.
    auto childText = [&](std::u16string_view name) {
        const int child = ExactChild(document, settingsElement, name);
        return child ? document.GetElementText(child) : VXString();
    };
    settings.supportFiles = childText(u"SupportFiles");
    settings.allowDowngrade = childText(u"AllowDowngrade");
    settings.bundledMedia = childText(u"BundledMedia");
    // Only this path sets |usable|; each earlier return leaves it unset and gives a reason.
    settings.usable = true;
    return settings;
}

bool AllowDowngradeValue(std::u16string_view text, bool current) {
    // Any integer but 0 allows downgrades: "2" gives true and "0" false.
    if (text.empty()) return current;
    return VXTextToInt(text) != 0;
}

VXString NormalizeFullPath(std::u16string_view path) { return Normalize(path, false); }

VXString ResolveConfiguredFolder(std::u16string_view baseFolder, std::u16string_view value) {
    const size_t rootLength = RootLength(value);
    // A drive or network value ignores the base: D:\Media gives D:\Media\.
    if (rootLength >= 2) return Normalize(value, true);  // a drive or a network path
    VXString combined;
    if (rootLength == 1) {
        // "\Folder": the root of the base folder's drive or share.
        combined = VXString(baseFolder.substr(0, RootLength(baseFolder)));
        combined += value;
    } else {
        combined = VXString(baseFolder);
        if (!combined.IsEmpty() && !IsSeparator(combined[combined.Length() - 1])) combined += u'\\';
        combined += value;
    }
    return Normalize(combined.View(), true);
}

bool ReadInstallerConfiguration(const VXString& setupFolder, CInstallOptions& options,
                                const InstallerConfigurationAccess& access, InstallerConfigurationReport* report) {
    InstallerConfigurationReport scratch;
    // Without the caller's report the fields go to a local and are dropped; either way the report
    // starts fresh.
    InstallerConfigurationReport& r = report ? *report : scratch;
    r = InstallerConfigurationReport();

    // Done before Install.xml is read, so this folder comes first in the search order and stays
    // even when the file is missing; |setupFolder| must end in a backslash, because names are
    // appended to it directly.
    options.SupportFolders.Add(setupFolder + u"Support\\");
    options.choices.libraryFolder = setupFolder + u"Library\\";

    VXString path = setupFolder + u"Install.xml";
    // The parent folder is tried only when the first file is missing, and its path is not checked
    // here; loadDocument decides.
    if (!access.fileExists(path)) path = setupFolder + u"..\\Install.xml";
    // C:\Setup\Disk1\..\Install.xml becomes C:\Setup\Install.xml, so the report and the
    // configuration folder hold a plain path.
    path = NormalizeFullPath(path.View());
    r.path = path;

    VXXMLDocument document;
    // A load failure still returns true, with |loaded| left false and the defaults kept.
    if (!access.loadDocument(path, document)) return true;
    r.loaded = true;
    r.settings = ReadInstallXmlSettings(document);
    if (!r.settings.usable) return true;

    // The normalized path holds only backslashes, so the last one ends the folder:
    // C:\Setup\Install.xml gives C:\Setup\.
    const int slash = path.ReverseFind(u'\\');
    const VXString configFolder = path.Left(slash + 1);

    if (!r.settings.supportFiles.IsEmpty()) {
        r.supportFolder = ResolveConfiguredFolder(configFolder.View(), r.settings.supportFiles.View());
        r.supportFolderUsed = access.folderExists(r.supportFolder);
        // Added after the setup folder's own Support folder, so it is searched second.
        if (r.supportFolderUsed) options.SupportFolders.Add(r.supportFolder);
    }
    // Applied even when AllowDowngrade is absent, which keeps the current value.
    options.choices.allowDowngrade = AllowDowngradeValue(r.settings.allowDowngrade.View(), options.choices.allowDowngrade);
    if (!r.settings.bundledMedia.IsEmpty()) {
        r.mediaFolder = ResolveConfiguredFolder(configFolder.View(), r.settings.bundledMedia.View());
        r.mediaFolderUsed = access.folderExists(r.mediaFolder);
        // Only an existing folder replaces |setupMediaFolder|; otherwise it keeps its earlier
        // value.
        if (r.mediaFolderUsed) options.setupMediaFolder = r.mediaFolder;
    }
    return true;
}

VXStringArray DescribeInstallerConfiguration(const InstallerConfigurationReport& r) {
    VXStringArray lines;
    // One line per outcome: not loaded, ignored with the reason, or the path and version followed
    // by the three settings.
    if (!r.loaded) {
        lines.Add(VXString(u"Install.xml: ") + r.path + u" not read (missing or unreadable); defaults kept");
        return lines;
    }
    if (!r.settings.usable) {
        lines.Add(VXString(u"Install.xml: ") + r.path + u" ignored: " + r.settings.reason);
        return lines;
    }
    lines.Add(VXString(u"Install.xml: ") + r.path + u" (version " + r.settings.version + u")");
    auto folder = [&lines](std::u16string_view name, const VXString& raw, const VXString& resolved, bool used) {
        if (raw.IsEmpty()) {
            lines.Add(VXString::Formatted(u"  %s: (not set)", name));
        } else {
            lines.Add(VXString::Formatted(u"  %s: \"%s\" -> %s (%s)", name, raw, resolved,
                                          used ? u"used" : u"folder missing, ignored"));
        }
    };
    folder(u"SupportFiles", r.settings.supportFiles, r.supportFolder, r.supportFolderUsed);
    lines.Add(r.settings.allowDowngrade.IsEmpty()
                  ? VXString(u"  AllowDowngrade: (not set)")
                  : VXString::Formatted(u"  AllowDowngrade: \"%s\" -> %d", r.settings.allowDowngrade,
                                        AllowDowngradeValue(r.settings.allowDowngrade.View(), true) ? 1 : 0));
    folder(u"BundledMedia", r.settings.bundledMedia, r.mediaFolder, r.mediaFolderUsed);
    return lines;
}

VXString FindSupportFile(const CInstallOptions& options, std::u16string_view name, bool mustExist,
                         const std::function<bool(const VXString& path)>& fileExists) {
    if (!mustExist) return options.SupportFolders.GetCount() > 0 ? options.SupportFolders[0] + name : VXString();
    // The folders are tried in search order, and the first existing file wins.
    for (const VXString& folder : options.SupportFolders) {
        VXString path = folder + name;
        if (fileExists(path)) return path;
    }
    return VXString();
}

VXString ChooseInstallerSkinName(std::u16string_view chosenSkinFolder,
                                 const std::function<bool(const VXString& name)>& isInstallerSkin,
                                 std::u16string_view defaultSkin) {
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    // Splits on backslashes only; <= makes a trailing backslash yield a last empty piece, which is
    // dropped below.
    while (start <= chosenSkinFolder.size()) {
        size_t end = chosenSkinFolder.find(u'\\', start);
        if (end == std::u16string_view::npos) end = chosenSkinFolder.size();
        pieces.push_back(chosenSkinFolder.substr(start, end - start));
        start = end + 1;
    }
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    // A single piece is never used: Skins\Blue gives Blue when isInstallerSkin accepts it, while
    // Blue alone gives the default.
    if (pieces.size() >= 2) {
        const VXString last(pieces.back());
        if (!last.IsEmpty() && isInstallerSkin(last)) return last;
    }
    return VXString(defaultSkin);
}
