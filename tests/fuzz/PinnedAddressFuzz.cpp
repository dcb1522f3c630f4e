// The pinned download address and the download file name over arbitrary text: never a crash; a pin is
// found only in the one form that carries 64 hexadecimal digits and always prints back as them; the URL
// never keeps a fragment; a download name always stays a single name inside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dependencies/PinnedAddress.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t random = 0;
    for (int i = 0; i < 8; ++i) random = random << 8 | data[i];
    std::vector<char16_t> units;
    for (size_t i = 8; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const std::u16string_view text(units.data(), units.size());

    const CPinnedAddress address = ParsePinnedAddress(text);
    Check(address.url.Find(u'#') < 0);
    Check(address.url.Length() <= static_cast<int>(text.size()));
    if (address.pinned) {
        const VXString digits = Sha256Text(address.sha256);
        Check(digits.Length() == 64);
        // The digits that were given, in lower case, are the digits printed back.
        const size_t hash = text.find(u'#');
        Check(hash != std::u16string_view::npos);
        std::u16string given;
        for (char16_t c : text.substr(hash + 1)) {
            if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) given += Lower(c);
        }
        Check(given.size() >= 64);
        Check(std::u16string_view(given).substr(given.size() - 64) == digits.View());
    }

    const VXString name = DownloadFileName(text, random);
    Check(name.Length() >= 17);
    for (int i = 0; i < name.Length(); ++i) {
        const char16_t c = name.View()[static_cast<size_t>(i)];
        Check(c >= 0x20 && c != u'\\' && c != u'/' && c != u':');
    }
    return 0;
}
