#include "foundation/VXPropertyMap.h"

#include <charconv>
#include <string>

#include "foundation/VXChar.h"
#include "foundation/VXXMLDocument.h"

namespace {

constexpr char16_t kItem[] = u"Item";
constexpr char16_t kName[] = u"Name";

// Smallest compact token: "(0:)".
constexpr int64_t kSmallestToken = 4;

void AppendToken(std::u16string& out, std::u16string_view text) {
    out += u'(';
    out += VXString::FromInt(static_cast<int64_t>(text.size())).View();
    out += u':';
    out += text;
    out += u')';
}

int64_t TokenSize(std::u16string_view text) {
    int64_t digits = 1;
    for (size_t n = text.size(); n >= 10; n /= 10) ++digits;
    return 3 + digits + static_cast<int64_t>(text.size());
}

// Reads one "(n:chars)" token at |position|. The length is checked against the text that is left before
// anything is taken, in 64-bit arithmetic, so no digit string can make it overrun or wrap.
bool ReadToken(std::u16string_view text, int& position, std::u16string_view& token) {
    token = {};
    const int64_t size = static_cast<int64_t>(text.size());
    int64_t at = position;
    if (at < 0 || at >= size || text[static_cast<size_t>(at)] != u'(') return false;
    ++at;
    int64_t length = 0;
    int64_t digits = 0;
    while (at < size && VXIsDigit(text[static_cast<size_t>(at)])) {
        length = length * 10 + (text[static_cast<size_t>(at)] - u'0');
        if (length > size) return false;  // more than the whole text: cannot fit
        ++at;
        ++digits;
    }
    if (digits == 0 || at >= size || text[static_cast<size_t>(at)] != u':') return false;
    ++at;
    if (length > size - at - 1) return false;  // the characters and the closing ")" must be there
    if (text[static_cast<size_t>(at + length)] != u')') return false;
    token = text.substr(static_cast<size_t>(at), static_cast<size_t>(length));
    position = static_cast<int>(at + length + 1);
    return true;
}

// Hexadecimal text to a pointer-sized value: blanks, an optional "0x", then digits. Values beyond the
// pointer's width keep their low digits' worth (as the hardware would truncate them).
uintptr_t ParseHex(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && VXIsSpace(text[i])) ++i;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
    uintptr_t value = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        value = (value << 4) | digit;
    }
    return value;
}

VXString Ascii(const char* begin, const char* end) {
    std::u16string out(begin, end);
    return VXString(std::u16string_view(out));
}

// "1.0": the version always with a dot, whatever the user's locale, because it is part of a file format.
VXString VersionText(double version) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, version, std::chars_format::fixed, 1);
    if (result.ec != std::errc()) return VXString(u"0.0");
    return Ascii(buffer, result.ptr);
}

}  // namespace

VXPropertyMap::VXPropertyMap(const VXPropertyMap& other) { CopyFrom(other); }

VXPropertyMap& VXPropertyMap::operator=(const VXPropertyMap& other) {
    CopyFrom(other);
    return *this;
}

VXPropertyMap::~VXPropertyMap() = default;

bool VXPropertyMap::Exists(std::u16string_view name) const { return map_ && map_->Contains(name); }

VXString VXPropertyMap::GetText(std::u16string_view name, std::u16string_view defaultValue) const {
    if (map_) {
        if (const VXString* value = map_->Find(name)) return *value;
    }
    return VXString(defaultValue);
}

int VXPropertyMap::GetInt(std::u16string_view name, int defaultValue) const {
    const VXString* value = map_ ? map_->Find(name) : nullptr;
    return value ? value->ToInt() : defaultValue;
}

double VXPropertyMap::GetDouble(std::u16string_view name, double defaultValue) const {
    const VXString* value = map_ ? map_->Find(name) : nullptr;
    return value ? value->ToDouble() : defaultValue;
}

uintptr_t VXPropertyMap::GetPointer(std::u16string_view name, uintptr_t defaultValue) const {
    const VXString* value = map_ ? map_->Find(name) : nullptr;
    return value ? ParseHex(value->View()) : defaultValue;
}

void VXPropertyMap::SetText(std::u16string_view name, std::u16string_view value, bool removeIfEmpty) {
    if (removeIfEmpty && value.empty()) {
        Remove(name);
        return;
    }
    if (!map_) map_ = std::make_unique<Storage>();
    if (VXString* existing = map_->Find(name)) {
        *existing = VXString(value);  // the entry keeps the spelling it was first stored with
    } else {
        map_->Set(VXString(name), VXString(value));
    }
}

void VXPropertyMap::SetInt(std::u16string_view name, int value) { SetText(name, VXString::FromInt(value).View()); }

void VXPropertyMap::SetPointer(std::u16string_view name, uintptr_t value) {
    char16_t digits[2 * sizeof(uintptr_t) + 1];
    int count = 0;
    do {
        digits[count++] = u"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < 8) digits[count++] = u'0';
    std::u16string text(digits, digits + count);
    SetText(name, std::u16string(text.rbegin(), text.rend()));
}

void VXPropertyMap::SetDouble(std::u16string_view name, double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    SetText(name, result.ec == std::errc() ? Ascii(buffer, result.ptr).View() : u"0");
}

void VXPropertyMap::RemoveAll() { map_.reset(); }

void VXPropertyMap::Remove(std::u16string_view name) {
    if (!map_) return;
    map_->Remove(name);
    if (map_->Count() == 0) map_.reset();
}

void VXPropertyMap::CopyFrom(const VXPropertyMap& other) {
    if (&other == this) return;
    if (!other.map_ || other.map_->Count() == 0) {
        map_.reset();
        return;
    }
    map_ = std::make_unique<Storage>(*other.map_);
}

bool VXPropertyMap::Equals(const VXPropertyMap& other) const {
    if (Count() != other.Count()) return false;
    if (!map_) return true;
    for (auto entry : *map_) {
        const VXString* theirs = other.map_->Find(entry.key);
        if (!theirs || !(*theirs == entry.value)) return false;
    }
    return true;
}

void VXPropertyMap::WriteCompact(VXString& target) const {
    const int count = Count();
    VXString countText = VXString::FromInt(count);
    // Size everything first and grow the target once.
    int64_t total = TokenSize(countText.View());
    if (map_) {
        for (auto entry : *map_) total += TokenSize(entry.key.View()) + TokenSize(entry.value.View());
    }
    std::u16string out;
    out.reserve(static_cast<size_t>(target.Length() + total));
    out += target.View();
    AppendToken(out, countText.View());
    if (map_) {
        for (auto entry : *map_) {
            AppendToken(out, entry.key.View());
            AppendToken(out, entry.value.View());
        }
    }
    target = VXString(std::u16string_view(out));
}

bool VXPropertyMap::ReadCompact(const VXString& text, int& position) {
    RemoveAll();
    std::u16string_view all = text.View();
    std::u16string_view token;
    if (!ReadToken(all, position, token)) return false;
    const int count = VXString(token).ToInt();  // an empty count reads as 0
    // Each entry needs two tokens of at least four characters: a count that cannot fit is refused
    // before any entry is read (64-bit, so no count can wrap).
    const int64_t left = static_cast<int64_t>(all.size()) - position;
    if (count > 0 && static_cast<int64_t>(count) * 2 * kSmallestToken > left) return false;
    for (int i = 0; i < count; ++i) {
        std::u16string_view name, value;
        if (!ReadToken(all, position, name) || !ReadToken(all, position, value)) return false;
        SetText(name, value);
    }
    return true;
}

bool VXPropertyMap::ReadCompact(const VXString& text) {
    int position = 0;
    return ReadCompact(text, position);
}

VXString VXPropertyMap::ToXml(std::u16string_view rootName, double version, bool emptyIfNoEntries) const {
    if (emptyIfNoEntries && IsEmpty()) return VXString();
    VXXMLDocument document;
    WriteItems(document);
    return WrapItems(rootName, version, document);
}

VXString VXPropertyMap::WrapItems(std::u16string_view rootName, double version, const VXXMLDocument& items) {
    std::u16string_view text = items.Text().View();
    // The document puts a line break before its first element; the start-tag line already ends in one.
    if (text.starts_with(u"\r\n")) text.remove_prefix(2);
    std::u16string out;
    out += u'<';
    out += rootName;
    out += u" version=\"";
    out += VersionText(version).View();
    out += u"\">\r\n";
    out += text;
    out += u"</";
    out += rootName;
    out += u'>';
    return VXString(std::u16string_view(out));
}

bool VXPropertyMap::FromXml(const VXString& text, std::u16string_view rootName, double version) {
    RemoveAll();
    if (text.IsEmpty()) return true;
    VXXMLDocument document(text);
    if (rootName.empty() || !document.FindElement(rootName)) return false;
    if (!document.HasAttribute(u"version") || document.GetAttribute(u"version").ToDouble() != version) return false;
    // A root that was never ended is a cut-off value: its items are not all there (and the forgiving
    // parser has moved them out of the root). Reading half a value as if it were whole would be wrong.
    const VXXMLDocument::Element* root = document.GetElement(document.CurrentElement());
    if (!root || (root->flags & VXXMLDocument::kFlagNotEnded)) return false;
    if (!document.EnterElement()) return true;
    return ReadItems(document);
}

void VXPropertyMap::WriteItems(VXXMLDocument& document) const {
    if (!map_) return;
    for (auto entry : *map_) {
        if (!document.AppendElement(kItem, entry.value.View())) return;
        document.SetAttribute(kName, entry.key.View());
    }
}

bool VXPropertyMap::ReadItems(VXXMLDocument& document) {
    RemoveAll();
    while (document.FindElement(kItem)) SetText(document.GetAttribute(kName).View(), document.GetElementText().View());
    return true;
}

VXString VXPropertyMap::Listing(std::u16string_view prefix, std::u16string_view suffix) const {
    std::u16string out;
    if (map_) {
        for (auto entry : *map_) {
            out += prefix;
            out += entry.key.View();
            out += u": ";
            out += entry.value.View();
            out += suffix;
        }
    }
    return VXString(std::u16string_view(out));
}

bool VXPropertyMap::IsXmlphText(std::u16string_view text) {
    constexpr std::u16string_view kStart = u"<XMLPH version=";
    return text.size() >= kStart.size() && VXEqualsNoCase(text.substr(0, kStart.size()), kStart);
}
