/*
 * Pure text rules for the shell registration. Class names join the blank-free stem from
 * ShellProductWithVersion to a suffix chosen from the extension's bare form, and backup value
 * names reuse that stem. The validators turn away texts holding characters that would split a key
 * path or break out of a quoted command line. Dot handling, MIME widening, scheme cutting, disc
 * lookup and ";" splitting are small helpers beside them, and no function keeps state.
 */
#include "shell/ShellNames.h"

#include "foundation/VXChar.h"

namespace {

// Only the C0 range and DEL count; other code units, 0x80 to 0x9F among them, pass.
bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// Only U+0020 is dropped, and only from the name; the version goes in as given, so "Sonarel Pro"
// and "22.0" give "SonarelPro.22.0", and an empty version still leaves the trailing dot.
VXString ShellProductWithVersion(std::u16string_view productName, std::u16string_view version) {
    VXString result;
    for (char16_t c : productName) {
        if (c != u' ') result += c;
    }
    result.Append(u".", version);
    return result;
}

VXString ShellDotExtension(std::u16string_view extension) {
    // A text already starting with a dot, "..x" included, comes back unchanged; only a bare text
    // gets one dot added.
    if (extension.empty() || extension.front() == u'.') return VXString(extension);
    VXString result(u".");
    result += extension;
    return result;
}

std::u16string_view ShellBareExtension(std::u16string_view extension) {
    while (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
    return extension;
}

std::u16string_view ShellClassSuffix(std::u16string_view extension, std::u16string_view ownExtension) {
    const std::u16string_view bare = ShellBareExtension(extension);
    if (VXEqualsNoCase(bare, u"mpl")) return u".Playlist";
    if (VXEqualsNoCase(bare, u"wsz")) return u".Pack";
    // The fixed suffixes are tested before the own extension, so an own extension of ".xml" still
    // gets ".Subscribe", not ".Mime".
    static constexpr std::u16string_view kSubscriptions[] = {u"feed", u"itpc", u"opml", u"pcast",
                                                             u"podcast", u"rss", u"xml"};
    for (std::u16string_view subscription : kSubscriptions) {
        if (VXEqualsNoCase(bare, subscription)) return u".Subscribe";
    }
    const std::u16string_view own = ShellBareExtension(ownExtension);
    // Without the empty test, an empty extension and an empty own extension would match and give
    // ".Mime".
    if (!own.empty() && VXEqualsNoCase(bare, own)) return u".Mime";
    return u".File";
}

VXString ShellClassForExtension(std::u16string_view extension, std::u16string_view productWithVersion,
                                std::u16string_view ownExtension) {
    VXString result(productWithVersion);
    result += ShellClassSuffix(extension, ownExtension);
    return result;
}

bool ShellIsProductClass(std::u16string_view className, std::u16string_view productWithVersion) {
    // With an empty stem, a name such as ".File" would split into an empty part and count as the
    // product's.
    if (productWithVersion.empty()) return false;
    // The last dot splits off the suffix, so the dots inside the version stay in the stem:
    // "Sonarel.22.0.0.0.File" compares "Sonarel.22.0.0.0".
    const size_t dot = className.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    return VXEqualsNoCase(className.substr(0, dot), productWithVersion);
}

VXString ShellBackupValueName(std::u16string_view productWithVersion, std::u16string_view valueName) {
    VXString joined(productWithVersion);
    joined.Append(u".", valueName.empty() ? std::u16string_view(u"Default") : valueName, u".BAK");
    VXString result;
    // Blanks are stripped after joining, so they leave the value name too: "Content Type" gives
    // "Sonarel.22.0.0.0.ContentType.BAK".
    for (char16_t c : joined.View()) {
        if (c != u' ') result += c;
    }
    return result;
}

bool ShellIsSafeKeyName(std::u16string_view name) {
    if (name.empty()) return false;
    for (char16_t c : name) {
        if (c == u'\\' || c == u'"' || IsControl(c)) return false;
    }
    return true;
}

bool ShellIsValidExtension(std::u16string_view extension) {
    if (!ShellIsSafeKeyName(extension)) return false;
    const std::u16string_view bare = ShellBareExtension(extension);
    if (bare.empty()) return false;
    for (char16_t c : bare) {
        if (IsBlank(c) || c == u'/' || c == u'*' || c == u'?' || c == u'<' || c == u'>' || c == u'|' || c == u':') {
            return false;
        }
    }
    return true;
}

bool ShellIsValidMimeType(std::u16string_view mimeType) {
    if (!ShellIsSafeKeyName(mimeType)) return false;
    const size_t slash = mimeType.find(u'/');
    // A text with no "/" or with "/" first, such as "/mpeg", is refused.
    if (slash == std::u16string_view::npos || slash == 0) return false;
    for (char16_t c : mimeType) {
        if (IsBlank(c)) return false;
    }
    return true;
}

bool ShellIsValidUrlScheme(std::u16string_view scheme) {
    if (scheme.empty()) return false;
    auto isAsciiLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!isAsciiLetter(scheme.front())) return false;
    for (char16_t c : scheme) {
        if (!isAsciiLetter(c) && !VXIsDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
    }
    return true;
}

VXString ShellUrlProtocolName(std::u16string_view text) {
    const size_t separator = text.find(u"://");
    return VXString(separator == std::u16string_view::npos ? text : text.substr(0, separator));
}

VXString ShellSafePath(std::u16string_view text) {
    VXString result;
    for (char16_t c : text) {
        // Backslashes, colons and blanks stay, so paths keep their form; blanks are left to the
        // quoting done around the result.
        if (c != u'"' && !IsControl(c)) result += c;
    }
    return result;
}

VXString ShellWidenMimeType(std::u16string_view mimeType) {
    const size_t slash = mimeType.find(u'/');
    VXString result(slash == std::u16string_view::npos ? mimeType : mimeType.substr(0, slash));
    result += u"/*";
    return result;
}

std::u16string_view ShellDiscClassKey(std::u16string_view type) {
    struct Disc {
        std::u16string_view type;
        std::u16string_view classKey;
    };
    static constexpr Disc kDiscs[] = {
        {u"cdaudiodisc", u"AudioCD"},
        {u"dvdvideodisc", u"DVD"},
        {u"bluraydisc", u"Bluray"},
    };
    for (const Disc& disc : kDiscs) {
        if (VXEqualsNoCase(type, disc.type)) return disc.classKey;
    }
    // An unknown type gives an empty view; a found key points at a static literal.
    return {};
}

VXStringArray ShellSplitList(std::u16string_view text) {
    VXStringArray pieces;
    pieces.Split(text, u";", true);
    VXStringArray result;
    for (const VXString& piece : pieces) {
        // Entries left empty, as from ";;" or a trailing ";", are dropped.
        if (!piece.IsEmpty()) result.Add(piece);
    }
    return result;
}
