/*
 * Parses pinned download addresses, formats digests as hexadecimal text and builds download file
 * names that cannot be guessed, with local helpers for trimming, hexadecimal digits and ASCII case
 * folding. ParsePinnedAddress always fills the URL and sets pinned only after all 32 digest bytes
 * decode; when a digit fails, sha256 may hold some decoded bytes but pinned stays false.
 */
#include "dependencies/PinnedAddress.h"

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Folds ASCII letters only; other characters compare unchanged.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

}  // namespace

CPinnedAddress ParsePinnedAddress(std::u16string_view text) {
    CPinnedAddress address;
    // substr with npos takes the whole text, so an address without "#" still yields its trimmed
    // URL.
    const size_t hash = text.find(u'#');
    address.url = VXString(Trimmed(text.substr(0, hash)));
    if (hash == std::u16string_view::npos) return address;
    const std::u16string_view fragment = Trimmed(text.substr(hash + 1));
    constexpr std::u16string_view kName = u"sha256=";
    // The length test (7 + 64 = 71 characters) comes first, so the digit loop never reads past the
    // fragment.
    if (fragment.size() != kName.size() + 64 || !EqualsNoCase(fragment.substr(0, kName.size()), kName)) {
        return address;
    }
    const std::u16string_view digits = fragment.substr(kName.size());
    for (size_t i = 0; i < 32; ++i) {
        const int high = HexValue(digits[2 * i]);
        const int low = HexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) return address;
        // Two digits per byte, high nibble first: "a7" gives 10 * 16 + 7 = 167.
        address.sha256[i] = static_cast<uint8_t>(high * 16 + low);
    }
    address.pinned = true;
    return address;
}

VXString Sha256Text(const CSha256& digest) {
    std::u16string text;
    text.reserve(64);
    for (uint8_t byte : digest) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 15]);
    }
    return VXString(std::u16string_view(text));
}

VXString DownloadFileName(std::u16string_view name, uint64_t random) {
    std::u16string safe(name);
    for (char16_t& c : safe) {
        // A "." is left as it is, so the extension is still found from the last dot after this
        // replacement.
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') c = u'_';
    }
    const size_t dot = safe.rfind(u'.');
    // Without a dot the whole name is the stem and the extension is empty: "setup" becomes
    // "setup-" plus 16 digits.
    const std::u16string stem = dot == std::u16string::npos ? safe : safe.substr(0, dot);
    const std::u16string extension = dot == std::u16string::npos ? std::u16string() : safe.substr(dot);
    std::u16string text = stem + u"-";
    // Shifts from 60 down to 0 in steps of 4 write all 16 nibbles, most significant first, keeping
    // leading zeros.
    for (int shift = 60; shift >= 0; shift -= 4) text.push_back(kHexDigits[(random >> shift) & 15]);
    text += extension;
    return VXString(std::u16string_view(text));
}
