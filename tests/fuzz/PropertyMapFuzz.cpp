// Fuzzes the readers of the property-map text forms (compact, "XMLPH") and of file names (plain and
// "XMLFN"). Beyond "no crash, no sanitizer report": a compact text that reads must write back and read
// again to an equal map, reading never moves past the text, and whatever a reader accepted survives a
// write and a read of its own form (when it holds no control characters, which the XML forms turn
// into "?").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/VXFilename.h"
#include "foundation/VXPropertyMap.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool HasLossyCharacter(std::u16string_view text) {
    for (char16_t c : text) {
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return true;
    }
    return false;
}

bool MapIsLossless(const VXPropertyMap& map) {
    const VXPropertyMap::Storage* entries = map.Entries();
    if (!entries) return true;
    for (auto entry : *entries) {
        if (HasLossyCharacter(entry.key.View()) || HasLossyCharacter(entry.value.View())) return false;
    }
    return true;
}

// First byte: 0 = the rest is UTF-8, otherwise raw little-endian UTF-16 units (NULs and lone
// surrogates included).
VXString Decode(const uint8_t* data, size_t size) {
    if (size == 0) return VXString();
    if (data[0] == 0) return VXString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return VXString(std::u16string_view(units));
}

void FuzzCompact(const VXString& text) {
    int position = 0;
    for (int maps = 0; maps < 64; ++maps) {
        const int before = position;
        VXPropertyMap map;
        const bool ok = map.ReadCompact(text, position);
        Check(position >= before && position <= text.Length());
        if (!ok) break;
        VXString written;
        map.WriteCompact(written);
        VXPropertyMap again;
        Check(again.ReadCompact(written));
        Check(again.Equals(map));
        if (position == before) break;
    }
}

void FuzzXmlph(const VXString& text) {
    VXPropertyMap map;
    const bool ok = map.FromXml(text);
    if (!ok) Check(map.IsEmpty());
    if (!ok || !MapIsLossless(map)) return;
    VXPropertyMap again;
    Check(again.FromXml(map.ToXml()));
    Check(again.Equals(map));
    map.Listing(u"", u"\r\n");
}

void FuzzFilename(const VXString& text) {
    VXFilename name(text);
    VXString drive, folder, file, extension;
    name.Split(&drive, &folder, &file, &extension);
    name.PreparedPath(u"D:");
    name.Properties().Remove(u"Filename");
    if (HasLossyCharacter(name.Path().View()) || !MapIsLossless(name.Properties())) return;
    VXFilename again(name.ToText());
    Check(again.Equals(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const VXString text = Decode(data, size);
    FuzzCompact(text);
    FuzzXmlph(text);
    FuzzFilename(text);
    return 0;
}
