// VXFilename: how the system names a file or URL for loading and copying: a path text plus a property
// map of extra data (the system itself uses one entry, "PostExtensionData").
//
// Construction from text:
//  1. "<XMLFN version=..." (without regard to case): the XMLFN form. The root "XMLFN" must carry
//     version 1.0; each "Item" gives a name (attribute "Name") and a value (element text); the item named
//     "Filename" (without regard to case) is the path, every other item goes into the map. Any other
//     version, or a text that is not such a document, gives an empty path and an empty map.
//  2. Otherwise, for a text without "://" that does not end in "\": when the last "." lies before the
//     last ";" with 1 to 5 characters between them, the text after the ";" is "PostExtensionData" and
//     the path is the text before it: "C:\Music\a.mp3;extra".
//  3. Otherwise the whole text is the path.
// ToText() gives back a text that constructs an equal file name: the path itself when that reads back
// unchanged, else the XMLFN form (so "Filename" is the one map name that cannot travel in it).
//
// Platform-free. The questions that need the disk or the network (exists, size, file information) are
// in foundation/win/VXFilenameFiles.h.
// Thread: one thread at a time per object.
#pragma once

#include <string_view>

#include "foundation/VXPropertyMap.h"
#include "foundation/VXString.h"

class VXFilename {
public:
    static constexpr char16_t kPostExtensionData[] = u"PostExtensionData";

    VXFilename() = default;
    explicit VXFilename(const VXString& text) { SetText(text); }
    explicit VXFilename(const char16_t* text) { SetText(VXString(text)); }
    VXFilename(const VXFilename&) = default;
    VXFilename& operator=(const VXFilename&) = default;
    VXFilename(VXFilename&&) noexcept = default;
    VXFilename& operator=(VXFilename&&) noexcept = default;

    // Replaces path and map by what |text| says (rules above).
    void SetText(const VXString& text);
    // A text that constructs an equal file name.
    VXString ToText() const;
    // The XMLFN form: <XMLFN version="1.0">, an "Item" named "Filename" holding the path, one "Item" per
    // map entry, </XMLFN>.
    VXString ToXml() const;

    const VXString& Path() const { return path_; }
    void SetPath(const VXString& path) { path_ = path; }
    VXPropertyMap& Properties() { return properties_; }
    const VXPropertyMap& Properties() const { return properties_; }
    bool IsEmpty() const { return path_.IsEmpty(); }

    // Same path (exactly) and equal maps.
    bool Equals(const VXFilename& other) const {
        return path_ == other.path_ && properties_.Equals(other.properties_);
    }

    // True when the path contains "://".
    bool IsUrl() const { return path_.Find(u"://") >= 0; }

    // Splits the path. Local: "C:\dir\name.ext" gives "C:", "\dir\", "name", ".ext"; a network path's
    // drive is "\\server\share". URL: "http://host/dir/name.ext?query" gives "http://host", "/dir/",
    // "name", ".ext" (query and fragment belong to none of them). Any out-parameter may be null.
    void Split(VXString* drive, VXString* folder, VXString* name, VXString* extension) const;

    // The path as file calls want it: a "file://" URL becomes a local path ("file://", a following
    // "localhost/" and the "/" before a drive letter go, %XX escapes are decoded as UTF-8, "/" becomes
    // "\"); in a path that is not a URL every "/" becomes "\"; a leading "(Install Drive):" (without
    // regard to case) becomes |installDrive| (such as "D:").
    VXString PreparedPath(std::u16string_view installDrive) const;

    // True when |text| starts an XMLFN document ("<XMLFN version=", without regard to case).
    static bool IsXmlfnText(std::u16string_view text);

private:
    void ParseXml(const VXString& text);

    VXString path_;
    VXPropertyMap properties_;
};
