// Text from bytes under every encoding hint: no crash, no read outside the input, well-formed
// UTF-16 out, exact round trips for valid text, and the same text from the portable and the SSE2
// twins of the decoder's loops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXTextEncoding.h"
#include "foundation/VXVectorPaths.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool WellFormed(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kHints[] = {0, 1, 2, 3, 5, 6, 4};
    const int hint = kHints[data[0] % 7];
    // Exactly the input's bytes on the heap, so a read past the end is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    VXSetVectorPathsEnabled(false);
    const VXString portable = VXTextFromBytes(bytes.data(), bytes.size(), hint);
    VXSetVectorPathsEnabled(true);
    const VXString text = VXTextFromBytes(bytes.data(), bytes.size(), hint);
    Check(text == portable);
    std::vector<char16_t> out(bytes.size() + 1, u'#');  // one guard cell behind the promised room
    VXSetVectorPathsEnabled((data[0] & 0x80) != 0);
    const size_t length = VXUtf8ToUtf16(bytes.data(), bytes.size(), out.data());
    VXSetVectorPathsEnabled(true);
    Check(length <= bytes.size() && out[bytes.size()] == u'#');
    Check(static_cast<size_t>(text.Length()) <= bytes.size());
    Check(text.View().find(u'\0') == std::u16string_view::npos);
    Check(WellFormed(text.View()));

    // Whatever was read writes as UTF-8 and reads back unchanged.
    const std::string utf8 = VXTextToBytes(text.View(), kVXEncodingUtf8);
    Check(VXTextFromBytes(utf8.data(), utf8.size(), kVXEncodingUtf8) == text);
    const std::string utf16 = VXTextToBytes(text.View(), kVXEncodingUtf16, true);
    Check(VXTextFromBytes(utf16.data(), utf16.size(), kVXEncodingDetect) == text);

    // Text that detection calls UTF-8 is valid UTF-8: it re-encodes to the very same bytes (up to the
    // first zero byte, where the text ends).
    if (VXDetectTextEncoding(bytes.data(), bytes.size()) == kVXEncodingUtf8) {
        const std::string original(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::string expected = original.substr(0, original.find('\0'));
        Check(VXTextToBytes(VXTextFromBytes(bytes.data(), bytes.size(), 0).View(), kVXEncodingUtf8) == expected);
    }
    return 0;
}
