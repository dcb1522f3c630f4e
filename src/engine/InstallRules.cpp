/*
 * Each function here decides an install question from paths, version numbers or raw bytes alone,
 * and returns a verdict or a built string. Path checks go through VXIsPathInFolder with kOutside,
 * so a folder never counts as lying inside itself, and names are compared without regard to case.
 * SearchUninstallKeys calls NextUninstallKeyName again and again until it reaches a name no key
 * uses. FontRegistryName reads a font's big-endian table directory through the bounds-checked
 * FontBytes reader, and ReadFace keeps the best-ranked full-name record of each face.
 */
#include "engine/InstallRules.h"

#include <vector>

#include "foundation/VXChar.h"
#include "foundation/VXPathText.h"

namespace {

// A suffix longer than the text fails before substr is reached, so the start offset size -
// suffix.size() can never wrap.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() && VXEqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && VXEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Strips every trailing "\" or "/", so "C:\A\\" becomes "C:\A" and a path made only of slashes
// becomes empty. Callers then add exactly one separator back, or use the stem's length.
std::u16string_view WithoutTrailingBackslashes(std::u16string_view path) {
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.remove_suffix(1);
    return path;
}

}  // namespace

// Fields are joined as given; for example, ("a", "b", true) gives "a|b|_NATIVEVIEW" and ("a", "b",
// false) gives "a|b".
VXString MakePendingEntry(std::u16string_view first, std::u16string_view second, bool nativeView) {
    VXString entry = VXString::Formatted(u"%s|%s", first, second);
    if (nativeView) {
        entry += u"|";
        entry += kPendingNativeViewMarker;
    }
    return entry;
}

bool IsComponentFile(std::u16string_view path) {
    const std::u16string_view name = VXFileNameOf(path);
    // Only the text after the last dot of the file name counts: "a.b.DLL" yields "DLL", which
    // matches, and a name with no dot is never a component.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    const std::u16string_view extension = name.substr(dot + 1);
    for (std::u16string_view component : {u"dll", u"exe", u"ocx", u"ax"}) {
        if (VXEqualsNoCase(extension, component)) return true;
    }
    return false;
}

bool ShouldCopyFile(const CCopyQuestion& question) {
    // A missing target is copied before any version is looked at.
    if (!question.targetExists) return true;
    // Versions matter only for a component in check-version mode; every other mode and file kind
    // copies.
    if (question.mode != kInstallCheckVersion || !question.isComponent) return true;
    // When versions cannot be read, the file is copied rather than skipped.
    if (!question.versionsReadable) return true;
    // The comparison is strictly lower, so equal versions do not copy: target 5 against source 5
    // gives false, and target 4 gives true.
    return question.targetVersion < question.sourceVersion;
}

// The suffix has no leading backslash, so any name that ends in these letters, such as
// "MyVXShellExt.dll", matches as well.
bool IsShellExtensionFile(std::u16string_view path) { return EndsWithNoCase(path, u"VXShellExt.dll"); }

bool IsMediaServerFile(std::u16string_view path) { return EndsWithNoCase(path, u"TolvarServer.exe"); }

bool Is64BitOnlyTarget(std::u16string_view target, std::u16string_view destination) {
    // The driver name is matched with its leading backslash, so only a file with exactly that name
    // counts. Otherwise the target must lie strictly below the destination plus "x64\", and an
    // empty destination gives false.
    if (EndsWithNoCase(target, u"\\VextonASIODriver64.dll")) return true;
    if (destination.empty()) return false;
    const VXString x64 = VXWithTrailingBackslash(destination) + u"x64\\";
    return VXIsPathInFolder(target, x64.View(), VXFolderItself::kOutside);
}

// Tries three places in order: the destination, then the tagged folders in list order, then
// anywhere else. The first place that holds the target decides, and every branch returns a path
// below the destination plus "Setup\".
VXString KeptCopyPath(std::u16string_view destination, std::u16string_view target, std::u16string_view sourceName,
                      std::span<const CKeptCopyFolder> places) {
    const VXString base = VXWithTrailingBackslash(destination);
    const VXString setup = base + u"Setup\\";
    if (target.empty()) return setup + VXFileNameOf(sourceName);
    if (VXIsPathInFolder(target, base.View(), VXFolderItself::kOutside)) {
        // The relative part starts just past the destination's one separator. For destination
        // "C:\App\" and target "C:\App\Plugins\x.dll", the stem "C:\App" is 6 characters long, so
        // substr(7) gives "Plugins\x.dll" and the result is "C:\App\Setup\Program\Plugins\x.dll".
        return setup + u"Program\\" + target.substr(WithoutTrailingBackslashes(base.View()).size() + 1);
    }
    for (const CKeptCopyFolder& place : places) {
        // A place with an empty tag is skipped, and the first matching place in list order wins
        // even when a later place is deeper.
        if (!place.tag.IsEmpty() && VXIsPathInFolder(target, place.folder.View(), VXFolderItself::kOutside)) {
            const size_t skip = WithoutTrailingBackslashes(place.folder.View()).size() + 1;
            return setup + place.tag + u"\\" + target.substr(skip);
        }
    }
    // Anywhere else: the whole path becomes folders below "Other\", so it stays unique.
    std::u16string_view rest = target;
    VXString folded;
    // Long-path prefixes are dropped and network paths get a "UNC\" folder. "\\?\UNC\srv\share\f"
    // and "\\srv\share\f" both become "UNC\srv\share\f", while "\\?\C:\f" loses its prefix and
    // continues as "C:\f".
    if (StartsWithNoCase(rest, u"\\\\?\\UNC\\")) {
        folded = u"UNC\\";
        rest.remove_prefix(8);
    } else if (StartsWithNoCase(rest, u"\\\\?\\")) {
        rest.remove_prefix(4);
    } else if (StartsWithNoCase(rest, u"\\\\")) {
        folded = u"UNC\\";
        rest.remove_prefix(2);
    }
    // A drive letter becomes its own folder: "C:\Tools\a.exe" yields "C" plus "Tools\a.exe", so
    // the result is "Setup\Other\C\Tools\a.exe".
    if (rest.size() >= 2 && rest[1] == u':') {
        folded.Append(rest[0]);
        rest.remove_prefix(2);
    }
    while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
    // The separator is added only after a written drive or UNC folder; a target with neither is
    // appended as it is.
    if (!folded.IsEmpty() && !folded.EndsWith(u"\\")) folded.Append(u'\\');
    folded.Append(rest);
    // Any colon still left, such as one in a stream name, becomes "_", so the kept path names no
    // drive or stream.
    folded.Replace(u':', u'_');
    return setup + u"Other\\" + folded;
}

bool ResolveObsoleteEntry(std::u16string_view destination, std::u16string_view entry, VXString& path) {
    // The output is emptied first, so every refusal below leaves it empty.
    path.Empty();
    VXString text(entry);
    text.Trim();
    text.Replace(u'/', u'\\');
    // The destination is brought to exactly one trailing backslash before joining, so "C:\App" and
    // "C:\App\\" both join "x.dll" as "C:\App\x.dll".
    const VXString base = VXWithTrailingBackslash(WithoutTrailingBackslashes(destination));
    if (text.IsEmpty() || base.IsEmpty()) return false;
    if (text.FindOneOf(u"*?") >= 0) return false;
    if (text.EndsWith(u"\\")) return false;  // a folder, not a file

    // A drive colon or a leading "\\" makes the entry absolute. Such an entry is still checked
    // below and is kept only if it lands inside the destination.
    const bool absolute = (text.Length() >= 2 && text[1] == u':') || text.StartsWith(u"\\\\");
    if (!absolute && text.StartsWith(u"\\")) return false;  // relative to some drive's root: not ours
    const VXString full = absolute ? text : base + text;

    // Windows drops trailing dots and blanks of a path component, so ". ." and "..." step like ".." or
    // "."; every component made of dots and blanks only is refused, as is an empty one (doubled "\").
    std::u16string_view rest = full.View();
    size_t start = 0;
    // The leading "\\" of a network path is skipped, so its two empty leading components are not
    // refused.
    if (full.StartsWith(u"\\\\")) start = 2;
    while (start < rest.size()) {
        size_t end = rest.find(u'\\', start);
        if (end == std::u16string_view::npos) end = rest.size();
        const std::u16string_view component = rest.substr(start, end - start);
        bool onlyDots = true;
        for (char16_t ch : component) {
            if (ch != u'.' && ch != u' ') onlyDots = false;
        }
        // Refuses ".", "..", ". ." and the empty component of a doubled backslash, since an empty
        // component has no character that clears onlyDots.
        if (onlyDots) return false;
        start = end + 1;
    }
    // With kOutside the destination itself counts as outside, so an entry that resolves to the
    // destination folder is refused.
    if (!VXIsPathInFolder(full.View(), base.View(), VXFolderItself::kOutside)) return false;
    path = full;
    return true;
}

namespace {

// The caller works through this table in order: files and folders of earlier releases, then the
// settings edits, then the feature-gated whole data folders, then particular data subfolders, and
// last the kept copies. The one kObsoleteSettings row has a null path, so a reader must check the
// action before using path.
constexpr CCleanUpEntry kCleanUpTable[] = {
    {CCleanUpAction::kFile, u"VXMediaCore.dll", 0},
    {CCleanUpAction::kFile, u"VXLegacyRender.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\in_vxcd.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\in_vxmidi.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\in_vxtracker.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\dsp_vxecho.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\vis_vxscope.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\VXLoungescapeNews.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\VXLoungescapeWeather.dll", 0},
    {CCleanUpAction::kFile, u"Plugins\\VXUPnPServer.dll", 0},
    {CCleanUpAction::kFile, u"Visualizations\\VXSpectrum.dll", 0},
    {CCleanUpAction::kFile, u"Visualizations\\Milkwave\\VXMilkwave.dll", 0},
    {CCleanUpAction::kFile, u"Visualizations\\Geode\\VXGeode.dll", 0},
    {CCleanUpAction::kFile, u"Data\\Default Art\\Album.png", 0},
    {CCleanUpAction::kFile, u"Data\\Default Art\\Artist.png", 0},
    {CCleanUpAction::kFile, u"Data\\Default Art\\Genre.png", 0},
    {CCleanUpAction::kFile, u"Data\\Default Art\\Folder.png", 0},
    {CCleanUpAction::kFolder, u"Web\\", 0},
    {CCleanUpAction::kFolder, u"Skins\\Loungescape\\Theme\\", 0},
    {CCleanUpAction::kFolder, u"Plugins\\ffdshow\\", 0},
    {CCleanUpAction::kFolder, u"Plugins\\LAVFilters\\", 0},
    {CCleanUpAction::kFile, u"TV\\VXTVControl.dll", 0},
    {CCleanUpAction::kObsoleteSettings, nullptr, 0},
    {CCleanUpAction::kFolder, u"Data\\", kFeatureDataFoldersDeletedWhole},
    {CCleanUpAction::kFolder, u"Skins\\", kFeatureDataFoldersDeletedWhole},
    {CCleanUpAction::kFolder, u"Stores\\", kFeatureDataFoldersDeletedWhole},
    {CCleanUpAction::kFolder, u"Data\\Saved Views\\", 0},
    {CCleanUpAction::kFolder, u"Skins\\Loungescape\\Themes\\Default\\", 0},
    {CCleanUpAction::kKeptCopies, u"Setup\\", 0},
};

}  // namespace

// Returns a view of the static table, so the span stays valid for the program's whole run.
std::span<const CCleanUpEntry> CleanUpTable() { return kCleanUpTable; }

VXString NextUninstallKeyName(std::u16string_view name) {
    if (name.size() >= 3 && name.back() == u')') {
        const size_t open = name.rfind(u'(');
        if (open != std::u16string_view::npos) {
            // digits is the text between the last "(" and the final ")": for "A (9)", open is 2
            // and digits is "9".
            const std::u16string_view digits = name.substr(open + 1, name.size() - open - 2);
            // A counter must be one to four digits with no leading zero, which keeps value at most
            // 9999. So "A(0)", "A(01)" and "A(12345)" are not counters and fall through to get "
            // (1)" appended.
            bool counter = !digits.empty() && digits.size() <= 4 && digits[0] != u'0';
            int value = 0;
            for (char16_t ch : digits) {
                if (!VXIsDigit(ch)) {
                    counter = false;
                    break;
                }
                value = value * 10 + (ch - u'0');
            }
            if (counter) {
                std::u16string_view stem = name.substr(0, open);
                // Keeps the spacing as it was: "A (9)" gives "A (10)" and "A(3)" gives "A(4)".
                const bool blank = !stem.empty() && stem.back() == u' ';
                if (blank) stem.remove_suffix(1);
                return VXString(stem) + VXString::Formatted(u"%s(%d)", blank ? u" " : u"", value + 1);
            }
        }
    }
    // Any other name gets " (1)" appended: "A" becomes "A (1)".
    return VXString(name) + VXString::Formatted(u"%s(%d)", u" ", 1);
}

CUninstallSearch SearchUninstallKeys(std::span<const CUninstallCandidate> candidates, std::u16string_view prefix,
                                     std::u16string_view exact) {
    CUninstallSearch result;
    // found starts true and is cleared only when no own key was met.
    result.found = true;
    for (const CUninstallCandidate& candidate : candidates) {
        if (!StartsWithNoCase(candidate.name.View(), prefix)) continue;
        if (!candidate.publisher.EqualsNoCase(u"Vexton, Inc.") && !candidate.publisher.EqualsNoCase(u"Quorvel, Inc.")) {
            continue;
        }
        // Only the first candidate equal to exact becomes the own key, keeping its stored
        // spelling. Later case variants of that same name are neither own nor listed.
        if (result.keyName.IsEmpty() && candidate.name.EqualsNoCase(exact)) {
            result.keyName = candidate.name;
        } else if (!candidate.name.EqualsNoCase(exact)) {
            // Other keys are listed once each, without regard to case.
            result.otherKeys.AddUniqueNoCase(candidate.name.View());
        }
    }
    if (result.keyName.IsEmpty()) {
        result.found = false;
        result.keyName = VXString(exact);
        // Bounded: each step changes the name, and the list is finite; the cap only guards the counter
        // rule against a list built to make it go round.
        auto taken = [&](const VXString& name) {
            if (result.otherKeys.ContainsNoCase(name.View())) return true;
            for (const CUninstallCandidate& candidate : candidates) {
                if (candidate.name.EqualsNoCase(name.View())) return true;
            }
            return false;
        };
        // For example, exact "A" with candidates "A" of another publisher and "A (1)" steps from
        // "A" to "A (1)" to "A (2)", which is free.
        for (int step = 0; step < 100000 && taken(result.keyName); ++step) {
            result.keyName = NextUninstallKeyName(result.keyName.View());
        }
    }
    return result;
}

VXString ReplaceSettingsText(std::u16string_view text, const VXStringArray& from, const VXStringArray& to) {
    std::vector<std::u16string_view> search;
    std::vector<std::u16string_view> replace;
    // Pairs are taken only up to the shorter array, so extra entries on either side are ignored.
    const int count = from.GetCount() < to.GetCount() ? from.GetCount() : to.GetCount();
    for (int i = 0; i < count; ++i) {
        // An empty search text is skipped together with its replacement, so search and replace
        // stay aligned by index.
        if (from[i].IsEmpty()) continue;
        search.push_back(from[i].View());
        replace.push_back(to[i].View());
    }
    VXString result(text);
    // With no usable pairs, the text comes back unchanged.
    if (!search.empty()) result.Replace(search.data(), replace.data(), static_cast<int>(search.size()), false);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Font names

namespace {

// Reads big-endian values from the font bytes. Only Has checks bounds, so every U8, U16 or U32
// read must be covered by an earlier Has.
class FontBytes {
public:
    explicit FontBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(size_t offset, size_t length) const {
        // The check compares length with size - offset only after offset is known to fit, so a
        // huge offset plus length cannot wrap around and pass.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    uint16_t U16(size_t offset) const {
        return static_cast<uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }
    uint32_t U32(size_t offset) const {
        return (static_cast<uint32_t>(bytes_[offset]) << 24) | (static_cast<uint32_t>(bytes_[offset + 1]) << 16) |
               (static_cast<uint32_t>(bytes_[offset + 2]) << 8) | bytes_[offset + 3];
    }
    uint8_t U8(size_t offset) const { return bytes_[offset]; }

private:
    std::span<const uint8_t> bytes_;
};

// Packs four characters into the big-endian 32-bit value a tag or version has in the file.
constexpr uint32_t Tag(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

struct FontFace {
    VXString fullName;
    bool postScriptOutlines = false;
};

// The table directory of the font starting at |base|; false when it is not one.
bool ReadFace(const FontBytes& font, size_t base, FontFace& face) {
    // The 12-byte offset table holds the version and, at +4, the table count. Each 16-byte table
    // record after it holds a tag, its offset at +8 and its length at +12.
    if (!font.Has(base, 12)) return false;
    const uint32_t version = font.U32(base);
    // Three version values are accepted. The "OTTO" value marks PostScript outlines, which a CFF
    // or CFF2 table also marks below.
    if (version != 0x00010000u && version != Tag('t', 'r', 'u', 'e') && version != Tag('O', 'T', 'T', 'O')) {
        return false;
    }
    face.postScriptOutlines = version == Tag('O', 'T', 'T', 'O');
    const uint16_t tables = font.U16(base + 4);
    // The whole directory is checked at once: 10 tables need 160 bytes after the offset table.
    if (!font.Has(base + 12, static_cast<size_t>(tables) * 16)) return false;
    size_t nameOffset = 0;
    size_t nameLength = 0;
    for (uint16_t i = 0; i < tables; ++i) {
        const size_t record = base + 12 + static_cast<size_t>(i) * 16;
        const uint32_t tag = font.U32(record);
        if (tag == Tag('C', 'F', 'F', ' ') || tag == Tag('C', 'F', 'F', '2')) face.postScriptOutlines = true;
        if (tag == Tag('n', 'a', 'm', 'e')) {
            // Table offsets count from the start of the buffer, not from base, and if the name tag
            // appears more than once the last record wins.
            nameOffset = font.U32(record + 8);
            nameLength = font.U32(record + 12);
        }
    }
    // The name table needs its 6-byte header: the record count at +2, the storage offset at +4,
    // and 12-byte records from +6.
    if (nameLength < 6 || !font.Has(nameOffset, nameLength)) return false;

    const uint16_t count = font.U16(nameOffset + 2);
    const size_t storage = nameOffset + font.U16(nameOffset + 4);
    if (!font.Has(nameOffset + 6, static_cast<size_t>(count) * 12)) return false;
    // bestRank starts at 0, so a rank-0 record (platform 1 with another language, or an unranked
    // platform) is never taken.
    int bestRank = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t record = nameOffset + 6 + static_cast<size_t>(i) * 12;
        const uint16_t platform = font.U16(record);
        const uint16_t encoding = font.U16(record + 2);
        const uint16_t language = font.U16(record + 4);
        const uint16_t nameId = font.U16(record + 6);
        const uint16_t length = font.U16(record + 8);
        const size_t offset = storage + font.U16(record + 10);
        if (nameId != 4 || length == 0 || !font.Has(offset, length)) continue;
        int rank = 0;
        bool wide = false;
        // Ranks are: Windows Unicode 3, or 4 for language 0x0409; platform 0 is 2; Mac Roman 1 for
        // language 0. Only a strictly higher rank replaces the name, so among equal ranks the
        // first record wins.
        if (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)) {
            rank = language == 0x0409 ? 4 : 3;
            wide = true;
        } else if (platform == 0) {
            rank = 2;
            wide = true;
        } else if (platform == 1 && encoding == 0) {
            rank = language == 0 ? 1 : 0;
        }
        if (rank <= bestRank) continue;
        VXString text;
        if (wide) {
            // Reads big-endian UTF-16 units, and an odd last byte is dropped: length 5 reads two
            // units.
            for (size_t k = 0; k + 1 < length; k += 2) text.Append(static_cast<char16_t>(font.U16(offset + k)));
        } else {
            // Mac Roman: ASCII as it is, the rest is rare in full names and shown as "?".
            for (size_t k = 0; k < length; ++k) {
                const uint8_t ch = font.U8(offset + k);
                text.Append(ch < 0x80 ? static_cast<char16_t>(ch) : u'?');
            }
        }
        // The text is cut at the first embedded NUL and trimmed. A record that ends up empty
        // leaves bestRank as it was.
        const int zero = text.Find(u'\0');
        if (zero >= 0) text = text.Left(zero);
        text.Trim();
        if (text.IsEmpty()) continue;
        face.fullName = text;
        bestRank = rank;
    }
    return !face.fullName.IsEmpty();
}

}  // namespace

VXString FontRegistryName(std::span<const uint8_t> bytes) {
    const FontBytes font(bytes);
    if (!font.Has(0, 12)) return VXString();
    // In a collection, the face count sits at offset 8 and the 4-byte face offsets start at 12.
    if (font.U32(0) == Tag('t', 't', 'c', 'f')) {
        const uint32_t fonts = font.U32(8);
        // Zero faces, more than 256 faces, or a truncated offset list give an empty result.
        if (fonts == 0 || fonts > 256 || !font.Has(12, static_cast<size_t>(fonts) * 4)) return VXString();
        VXStringArray names;
        for (uint32_t i = 0; i < fonts; ++i) {
            FontFace face;
            // One unreadable face empties the whole result instead of leaving a partial list.
            if (!ReadFace(font, font.U32(12 + static_cast<size_t>(i) * 4), face)) return VXString();
            names.Add(face.fullName);
        }
        // A collection always ends in " (TrueType)", even for faces with PostScript outlines:
        // faces "A" and "B" give "A & B (TrueType)".
        return names.Join(u" & ") + u" (TrueType)";
    }
    FontFace face;
    if (!ReadFace(font, 0, face)) return VXString();
    // A single face named "X" gives "X (OpenType)" with PostScript outlines and "X (TrueType)"
    // otherwise.
    return face.fullName + (face.postScriptOutlines ? u" (OpenType)" : u" (TrueType)");
}
