/*
 * Holds a file name as a path (local, network or URL) plus a map of extra properties, and converts
 * it to and from text. SetText reads three text forms: the XML form under an XMLFN root, a path
 * followed by ";data" after its extension, or a plain path. ToText writes the shortest form that
 * reads back equal, falling back to ToXml. Split and PreparedPath only read path_. The first cuts
 * it into drive, folder, name and extension, and the second turns file URLs and the install-drive
 * placeholder into Windows paths.
 */
#include "foundation/VXFilename.h"

#include <string>

#include "foundation/VXChar.h"
#include "foundation/VXXMLDocument.h"

namespace {

constexpr char16_t kRoot[] = u"XMLFN";
constexpr char16_t kItem[] = u"Item";
constexpr char16_t kName[] = u"Name";
constexpr char16_t kFilenameItem[] = u"Filename";

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && VXEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// "%XX" escapes of a URL, as UTF-8 bytes; anything else stays as it is. "%00" stays too: a zero
// byte ends the decoded text, so decoding it would cut the path short ("x.exe%00.mp3" naming "x.exe").
VXString PercentDecode(std::u16string_view text) {
    if (text.find(u'%') == std::u16string_view::npos) return VXString(text);
    // Decoding works on UTF-8 bytes, so a multi-byte sequence of escapes joins into one character.
    std::string bytes = VXString(text).ToUtf8();
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            int high = HexValue(static_cast<unsigned char>(bytes[i + 1]));
            int low = HexValue(static_cast<unsigned char>(bytes[i + 2]));
            // The test high + low > 0 excludes only %00; "%41" gives 65.
            if (high >= 0 && low >= 0 && high + low > 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += bytes[i];
    }
    return VXString::FromUtf8(out);
}

// The extension keeps its dot and is empty when there is none: "a.tar.gz" gives "a.tar" and ".gz".
void SplitName(std::u16string_view file, VXString* name, VXString* extension) {
    size_t dot = file.rfind(u'.');
    if (dot == std::u16string_view::npos) dot = file.size();
    if (name) *name = VXString(file.substr(0, dot));
    if (extension) *extension = VXString(file.substr(dot));
}

// Length of the drive part of a local path: "C:", "\\server\share", "\\?\C:", "\\?\UNC\server\share".
size_t DriveLength(std::u16string_view path) {
    // Returns the index of the slash that ends the count-th component from start, or the path's
    // end: for "\\server\share\x", start 2 and count 2 give 14.
    auto afterComponents = [&](size_t start, int count) {
        size_t at = start;
        for (int i = 0; i < count; ++i) {
            size_t slash = path.find_first_of(u"\\/", at);
            if (slash == std::u16string_view::npos) return path.size();
            if (i + 1 < count) at = slash + 1;
            else return slash;
        }
        return path.size();
    };
    if (path.starts_with(u"\\\\?\\UNC\\")) return afterComponents(8, 2);
    if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\")) {
        // A drive letter after the prefix ends the drive at 6; otherwise one component is taken.
        return path.size() >= 6 && path[5] == u':' ? 6 : afterComponents(4, 1);
    }
    if (path.size() >= 2 && (path.starts_with(u"\\\\") || path.starts_with(u"//"))) return afterComponents(2, 2);
    if (path.size() >= 2 && path[1] == u':' && IsAsciiLetter(path[0])) return 2;
    return 0;
}

}  // namespace

void VXFilename::SetText(const VXString& text) {
    // Both parts are cleared first, so a text that parses to nothing leaves an empty name.
    path_.Empty();
    properties_.RemoveAll();
    if (IsXmlfnText(text.View())) {
        ParseXml(text);
        return;
    }
    // URLs, and folders ending in a backslash, keep any semicolon in the path.
    if (text.Find(u"://") < 0 && !text.EndsWith(u"\\")) {
        int semicolon = text.ReverseFind(u';');
        int dot = text.ReverseFind(u'.');
        int between = semicolon - dot - 1;
        // The last semicolon must come 1 to 5 characters after the last dot. "song.mp3;3" has them
        // at 8 and 4, with 3 between, giving path "song.mp3" and data "3"; "a;b.txt" stays whole.
        if (semicolon >= 0 && dot >= 0 && between >= 1 && between <= 5) {
            properties_.SetText(kPostExtensionData, text.Mid(semicolon + 1).View());
            path_ = text.Left(semicolon);
            return;
        }
    }
    path_ = text;
}

void VXFilename::ParseXml(const VXString& text) {
    VXXMLDocument document(text);
    // Only version 1.0 is read; a missing or other version leaves the name empty.
    if (!document.FindElement(kRoot) || !document.HasAttribute(u"version") ||
        document.GetAttribute(u"version").ToDouble() != 1.0) {
        return;  // another version (or not the form at all): an empty file name
    }
    if (!document.EnterElement()) return;
    while (document.FindElement(kItem)) {
        VXString name = document.GetAttribute(kName);
        // The item named Filename, in any case, becomes the path, and a later one replaces an
        // earlier one.
        if (name.EqualsNoCase(kFilenameItem)) {
            path_ = document.GetElementText();
        } else {
            properties_.SetText(name.View(), document.GetElementText().View());
        }
    }
}

VXString VXFilename::ToText() const {
    VXString candidate;
    if (properties_.IsEmpty()) {
        candidate = path_;
    } else if (properties_.Count() == 1 && properties_.Exists(kPostExtensionData)) {
        candidate = path_ + u";" + properties_.GetText(kPostExtensionData);
    }
    // An empty candidate with a non-empty path means properties the short forms cannot hold, so
    // XML follows directly. Otherwise the candidate is kept only when a name built from it equals
    // this one.
    if (!candidate.IsEmpty() || path_.IsEmpty()) {
        VXFilename readBack(candidate);
        if (readBack.Equals(*this)) return candidate;
    }
    return ToXml();
}

VXString VXFilename::ToXml() const {
    VXXMLDocument document;
    // The Filename item is written first, inside the same root and version that ParseXml checks.
    document.AppendElement(kItem, path_.View());
    document.SetAttribute(kName, kFilenameItem);
    properties_.WriteItems(document);
    return VXPropertyMap::WrapItems(kRoot, 1.0, document);
}

void VXFilename::Split(VXString* drive, VXString* folder, VXString* name, VXString* extension) const {
    std::u16string_view path = path_.View();
    int scheme = path_.Find(u"://");
    if (scheme >= 0) {
        size_t hostStart = static_cast<size_t>(scheme) + 3;
        size_t hostEnd = path.find_first_of(u"/?#", hostStart);
        if (hostEnd == std::u16string_view::npos) hostEnd = path.size();
        std::u16string_view rest = path.substr(hostEnd);
        size_t query = rest.find_first_of(u"?#");
        if (query != std::u16string_view::npos) rest = rest.substr(0, query);
        size_t slash = rest.rfind(u'/');
        size_t fileStart = slash == std::u16string_view::npos ? 0 : slash + 1;
        if (drive) *drive = VXString(path.substr(0, hostEnd));
        if (folder) *folder = VXString(rest.substr(0, fileStart));
        SplitName(rest.substr(fileStart), name, extension);
        return;
    }
    size_t driveLength = DriveLength(path);
    std::u16string_view rest = path.substr(driveLength);
    size_t slash = rest.find_last_of(u"\\/");
    size_t fileStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    if (drive) *drive = VXString(path.substr(0, driveLength));
    if (folder) *folder = VXString(rest.substr(0, fileStart));
    // Local example: "C:\dir\f.txt" gives "C:", "\dir\", "f" and ".txt".
    SplitName(rest.substr(fileStart), name, extension);
}

VXString VXFilename::PreparedPath(std::u16string_view installDrive) const {
    std::u16string_view path = path_.View();
    if (StartsWithNoCase(path, u"file://")) {
        std::u16string_view rest = path.substr(7);
        if (StartsWithNoCase(rest, u"localhost/")) rest.remove_prefix(10);
        // "file:///C:/x": the slash before the drive letter belongs to the URL, not the path.
        if (rest.size() >= 3 && rest[0] == u'/' && IsAsciiLetter(rest[1]) && (rest[2] == u':' || rest[2] == u'|')) {
            rest.remove_prefix(1);
        }
        VXString local = PercentDecode(rest);
        local.Replace(u'/', u'\\');
        if (local.Length() >= 2 && local[1] == u'|' && IsAsciiLetter(local[0])) {
            local = local.Left(1) + u":" + local.Mid(2);  // the old "C|" spelling of a drive
        }
        bool drivePath = local.Length() >= 2 && local[1] == u':';
        // "file://server/share/x" names a network share.
        if (!drivePath && !local.IsEmpty() && !local.StartsWith(u"\\")) local = u"\\\\" + local;
        return local;
    }
    if (IsUrl()) return path_;
    VXString local = path_;
    local.Replace(u'/', u'\\');
    constexpr std::u16string_view kInstallDrive = u"(Install Drive):";
    if (!installDrive.empty() && StartsWithNoCase(local.View(), kInstallDrive)) {
        // The placeholder includes the colon: with "D:", "(Install Drive):\Music\a.mid" becomes
        // "D:\Music\a.mid"; an empty installDrive leaves the placeholder in place.
        local = VXString(installDrive) + local.Mid(static_cast<int>(kInstallDrive.size()));
    }
    return local;
}

bool VXFilename::IsXmlfnText(std::u16string_view text) { return StartsWithNoCase(text, u"<XMLFN version="); }
