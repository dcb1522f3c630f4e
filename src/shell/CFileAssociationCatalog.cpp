/*
 * Loads file association lists and MIME records from an XML file with a PVFA root and answers
 * queries about them. Load reads and parses the file. LoadText checks the root and version, fills
 * the numbered lists from fixed element paths, merges input plug-in names and product defaults,
 * filters unwanted entries, builds the combined type list and reads the MIME records. Every failed
 * load goes through Fail, which leaves the catalogue empty and unloaded but keeps the version text
 * for the log. The queries only read lists_ and mime_, and Instance builds one shared catalogue on
 * its first call.
 */
#include "shell/CFileAssociationCatalog.h"

#include <string>

#include "foundation/VXChar.h"
#include "foundation/VXWholeFile.h"
#include "foundation/VXXMLDocument.h"
#include "shell/ShellNames.h"

namespace {

constexpr const char16_t* kSource = u"CFileAssociationCatalog::Load";
// These levels are passed as the third argument of sources.log.
constexpr int kLevelInformation = 0;
constexpr int kLevelWarning = 1;
constexpr int kLevelError = 2;

// Element paths of lists 1 to 14, in reading order.
constexpr std::u16string_view kListPaths[kFileAssociationListCount] = {
    u"",
    u"/*/DescriptionTypes/Audio",
    u"/*/DescriptionTypes/Image",
    u"/*/DescriptionTypes/Video",
    u"/*/DescriptionTypes/Data",
    u"/*/DescriptionTypes/Playlist",
    u"/*/DescriptionTypes/Unknown",
    u"/*/DefaultFileTypes",
    u"/*/DefaultAssocFileTypes",
    u"/*/PVTypes",
    u"/*/IMGTypes",
    u"/*/DXTypes",
    u"/*/RPTypes",
    u"/*/QTTypes",
    u"/*/OTTypes",
};

// DropUnwanted removes empty entries and these two names, compared without case, from every list.
bool IsDroppedEntry(const VXString& entry) {
    return entry.IsEmpty() || entry.EqualsNoCase(u"dat") || entry.EqualsNoCase(u"mpp");
}

// A new array is built instead of removing in place, which keeps the order of the entries that
// stay.
void DropUnwanted(VXStringArray& list) {
    VXStringArray kept;
    for (const VXString& entry : list) {
        if (!IsDroppedEntry(entry)) kept.Add(entry);
    }
    list = std::move(kept);
}

// A plug-in name becomes both a type entry "Name (name)" and an extension: it must be usable as one.
bool IsUsablePluginName(const VXString& name) {
    // A ( or ) would confuse EntryExtensions' search for the parenthesised part, and a comma or
    // semicolon would be split apart there, because commas are turned into semicolons before
    // splitting.
    if (!ShellIsValidExtension(name.View()) || name[0] == u'.') return false;
    return name.FindOneOf(u"(),;") < 0;
}

}  // namespace

// sources is used only on the first call; later calls return the catalogue built then, whatever
// they pass. A null sources loads from a default-constructed CFileAssociationCatalogSources.
const CFileAssociationCatalog& CFileAssociationCatalog::Instance(
    const std::function<CFileAssociationCatalogSources()>& sources) {
    // A function-local static is initialised once, and other threads wait for it: the process-wide
    // lock the catalogue's creation needs.
    static const CFileAssociationCatalog catalogue = [&sources] {
        CFileAssociationCatalog created;
        created.Load(sources ? sources() : CFileAssociationCatalogSources());
        return created;
    }();
    return catalogue;
}

CFileAssociationCatalog::CFileAssociationCatalog() : versionText_(u"Unknown") {}

// Clear leaves loadError_, path_ and hasFeature_ as they are, because the load paths set those
// themselves.
void CFileAssociationCatalog::Clear() {
    loaded_ = false;
    versionText_ = u"Unknown";
    for (VXStringArray& list : lists_) list.RemoveAll();
    mime_.clear();
}

bool CFileAssociationCatalog::Fail(const CFileAssociationCatalogSources& sources, const VXString& path,
                                   const VXString& reason) {
    // versionText_ is saved and restored around Clear, so the logged line and later readers still
    // see the version that was read, or "Unknown".
    const VXString version = versionText_;
    Clear();
    versionText_ = version;
    loadError_ = reason;
    if (sources.log) {
        VXString line = VXString::Formatted(u"Failed to load file associations file: %s (path: %s, version: %s)",
                                            reason, path.IsEmpty() ? VXString(u"not found") : path, versionText_);
        sources.log(kSource, line.View(), kLevelError);
    }
    return false;
}

bool CFileAssociationCatalog::Load(const CFileAssociationCatalogSources& sources) {
    // hasFeature_, path_ and the "Unknown" version are recorded before any check, so a failed load
    // still reports where it looked.
    hasFeature_ = sources.hasFeature;
    versionText_ = u"Unknown";
    path_ = sources.path;
    if (sources.path.IsEmpty()) {
        return Fail(sources, sources.path, VXString(u"FileAssociations.xml is in neither resource folder"));
    }
    std::string bytes;
    if (!VXReadWholeFile(sources.path, bytes)) {
        return Fail(sources, sources.path, VXString(u"the file is missing or cannot be read"));
    }
    VXXMLDocument document;
    if (!document.LoadFromBytes(bytes.data(), bytes.size())) {
        return Fail(sources, sources.path, VXString(u"the file is not well-formed XML: ") + document.ErrorText());
    }
    // The parsed document is turned back into text, and LoadText parses it again.
    return LoadText(document.Text(), sources);
}

bool CFileAssociationCatalog::LoadText(const VXString& text, const CFileAssociationCatalogSources& sources) {
    hasFeature_ = sources.hasFeature;
    versionText_ = u"Unknown";
    path_ = sources.path;
    VXXMLDocument document(text);
    if (!document.IsWellFormed()) {
        return Fail(sources, sources.path, VXString(u"the file is not well-formed XML: ") + document.ErrorText());
    }
    // The root name is compared without case, so "pvfa" is accepted too.
    if (!document.FindElement(u"/*") || !document.GetElementName().EqualsNoCase(u"PVFA")) {
        return Fail(sources, sources.path, VXString(u"the root element is not \"PVFA\""));
    }
    if (document.HasAttribute(u"version")) versionText_ = document.GetAttribute(u"version");
    // The test is written as !(x >= 1.0) so that a NaN result fails, as well as any value below
    // 1.0: "0.9" fails and "1.2" passes.
    if (!(VXTextToDouble(versionText_.View()) >= 1.0)) {
        return Fail(sources, sources.path, VXString(u"the version is missing or below 1.0"));
    }

    // Clear resets versionText_ to "Unknown", so the attribute is read again right after it.
    Clear();
    versionText_ = document.GetAttribute(u"version");
    loadError_.Empty();

    // Index 0 has no element path and is never read from the file.
    for (int index = 1; index < kFileAssociationListCount; ++index) {
        lists_[index] = ShellSplitList(document.GetTextAtPath(kListPaths[index]).View());
        // The plug-in merge runs inside the loop, right after the kPlayerTypesPV list is read from
        // the file, so its duplicate check compares against that file list.
        if (index != kPlayerTypesPV || !sources.inputPlugins) continue;
        // The product's input plug-ins play what they are named after.
        for (const VXString& name : sources.inputPlugins()) {
            // A name that is already listed, in any case, is skipped: "ABC" is not added when the
            // file lists "abc".
            if (lists_[kPlayerTypesPV].ContainsNoCase(name.View())) continue;
            if (name.EqualsNoCase(u"MPP") || name.EqualsNoCase(u"AUDIOTEST")) continue;
            if (!IsUsablePluginName(name)) {
                if (sources.log) {
                    sources.log(kSource, (VXString(u"Input plug-in name not usable as a file type: ") + name).View(),
                                kLevelWarning);
                }
                continue;
            }
            if (sources.inputPluginUsable && !sources.inputPluginUsable(name)) continue;
            const VXString lower = name.Lower();
            // A plug-in named "Foo" adds the audio entry "Foo (foo)" and the playable extension
            // "foo".
            lists_[kTypesAudio].Add(VXString::Formatted(u"%s (%s)", name, lower));
            lists_[kPlayerTypesPV].Add(lower);
        }
    }

    // Product defaults replace the file's list only when splitting them gives at least one entry;
    // otherwise the file's DefaultFileTypes stay.
    const VXStringArray defaultTypes = ShellSplitList(sources.defaultFileTypes.View());
    if (!defaultTypes.IsEmpty()) lists_[kDefaultFileTypes] = defaultTypes;
    // The file's own "DefaultAssocFileTypes" never takes effect: the default associations are the
    // default file types unless the product says otherwise.
    lists_[kDefaultAssociations] = lists_[kDefaultFileTypes];
    const VXStringArray defaultAssociations = ShellSplitList(sources.defaultAssocFileTypes.View());
    if (!defaultAssociations.IsEmpty()) lists_[kDefaultAssociations] = defaultAssociations;

    // Filtering runs after all merging, so product defaults and plug-in entries are filtered too.
    // The combined list is built afterwards from lists that are already filtered.
    for (VXStringArray& list : lists_) DropUnwanted(list);
    for (int index = kTypesAudio; index <= kTypesUnknown; ++index) lists_[kTypesAll].Append(lists_[index]);

    // Each child of MimeAssociations is a group, and each grandchild is one record: its trimmed
    // Name attribute is the extension and its text is the MIME type list. Records whose trimmed
    // Name is empty are dropped. Without the element, mime_ stays empty and the load still
    // succeeds.
    if (document.FindElement(u"/*/MimeAssociations")) {
        while (document.FindChildElement(u"*")) {
            // Every EnterElement is paired with a LeaveElement, so the inner search runs below the
            // group and the outer search resumes at the group's level.
            document.EnterElement();
            const VXString group = document.GetElementName();
            while (document.FindChildElement(u"*")) {
                document.EnterElement();
                CMimeInfo info;
                info.extension = document.GetAttribute(u"Name");
                info.extension.Trim();
                info.mimeTypes = document.GetElementText();
                info.group = group;
                if (!info.extension.IsEmpty()) mime_.push_back(std::move(info));
                document.LeaveElement();
            }
            document.LeaveElement();
        }
    }
    loaded_ = true;
    if (sources.log) {
        sources.log(kSource, VXString::Formatted(u"Loaded %s (version %s): %d types, %d MIME records", sources.path,
                                                 versionText_, lists_[kTypesAll].Count(),
                                                 static_cast<int>(mime_.size()))
                                 .View(),
                    kLevelInformation);
    }
    return true;
}

// For "MPEG Audio (mp3,mp2)", the text between " (" and the next ')' becomes "mp3;mp2" and is
// split into mp3 and mp2. An entry without that part, or with " (" but no closing ')', is split as
// a whole.
VXStringArray CFileAssociationCatalog::EntryExtensions(std::u16string_view entry) {
    std::u16string_view inner;
    const size_t open = entry.find(u" (");
    if (open != std::u16string_view::npos) {
        const size_t close = entry.find(u')', open + 2);
        if (close != std::u16string_view::npos) inner = entry.substr(open + 2, close - open - 2);
    }
    VXString list(inner.empty() ? entry : inner);
    list.Replace(u',', u';');
    return ShellSplitList(list.View());
}

// Both sides go through ShellBareExtension and are compared without case, across every list from
// kPlayerTypesPV to kPlayerTypesOT. An empty bare extension is never playable.
bool CFileAssociationCatalog::IsPlayable(std::u16string_view extension) const {
    const std::u16string_view bare = ShellBareExtension(extension);
    if (bare.empty()) return false;
    for (int index = kPlayerTypesPV; index <= kPlayerTypesOT; ++index) {
        for (const VXString& playable : lists_[index]) {
            if (VXEqualsNoCase(ShellBareExtension(playable.View()), bare)) return true;
        }
    }
    return false;
}

// An entry counts as soon as one of its extensions is playable, and the break keeps it from being
// added twice.
VXStringArray CFileAssociationCatalog::AssociableEntries() const {
    VXStringArray result;
    for (const VXString& entry : lists_[kTypesAll]) {
        for (const VXString& extension : EntryExtensions(entry.View())) {
            if (IsPlayable(extension.View())) {
                result.Add(entry);
                break;
            }
        }
    }
    return result;
}

// An associable entry contributes all of its extensions, playable or not. Duplicates are removed
// without case, so two entries that both list mp3 give one mp3.
VXStringArray CFileAssociationCatalog::AssociableExtensions() const {
    VXStringArray result;
    for (const VXString& entry : AssociableEntries()) {
        for (const VXString& extension : EntryExtensions(entry.View())) {
            const std::u16string_view bare = ShellBareExtension(extension.View());
            if (!bare.empty()) result.AddUniqueNoCase(bare);
        }
    }
    return result;
}

// An out-of-range index gives an empty array. With onlyWhenOffered, the lists mapped to a feature
// number are returned only when hasFeature_ is set and reports that feature, and they come back
// empty when hasFeature_ is unset. Other lists are always returned as a copy.
VXStringArray CFileAssociationCatalog::List(int index, bool onlyWhenOffered) const {
    if (index < 0 || index >= kFileAssociationListCount) return VXStringArray();
    if (onlyWhenOffered) {
        int feature = 0;
        switch (index) {
            case kTypesImage:
            case kPlayerTypesIMG:
                feature = 18;
                break;
            case kTypesVideo:
                feature = 19;
                break;
            case kTypesData:
                feature = 20;
                break;
            case kPlayerTypesOT:
                feature = 2;
                break;
            default:
                break;
        }
        if (feature != 0 && !(hasFeature_ && hasFeature_(feature))) return VXStringArray();
    }
    return lists_[index];
}

// The texts are tried in order, and the result is the position in the list of the first one found,
// not an index into texts. The result is -1 when nothing matches or the index is out of range.
int CFileAssociationCatalog::FirstMatchingItem(int index, const VXStringArray& texts) const {
    if (index < 0 || index >= kFileAssociationListCount) return -1;
    for (const VXString& text : texts) {
        const int position = lists_[index].FindNoCase(text.View());
        if (position >= 0) return position;
    }
    return -1;
}

const CMimeInfo* CFileAssociationCatalog::MimeRecord(std::u16string_view extension) const {
    // One leading dot is dropped, so ".mp3" and "mp3" find the same record. If the file has
    // duplicate extensions, the first record read wins.
    if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
    for (const CMimeInfo& info : mime_) {
        if (info.extension.EqualsNoCase(extension)) return &info;
    }
    return nullptr;
}

// types may be null when the caller only tests. When it is given, it is replaced, and it is left
// empty when nothing is found.
bool CFileAssociationCatalog::MimeTypes(std::u16string_view extension, bool widen, VXStringArray* types) const {
    VXStringArray found;
    if (const CMimeInfo* info = MimeRecord(extension)) {
        for (const VXString& type : ShellSplitList(info->mimeTypes.View())) {
            found.Add(widen ? ShellWidenMimeType(type.View()) : type);
        }
    }
    const bool any = !found.IsEmpty();
    if (types) *types = std::move(found);
    return any;
}
