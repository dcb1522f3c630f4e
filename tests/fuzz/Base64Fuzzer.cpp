// Base64: decoding arbitrary text never crashes or over-allocates; encoding round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/VXBase64.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each byte as one character: most of them in or near the alphabet.
    std::vector<char16_t> text(data, data + size);
    const std::vector<uint8_t> decoded = VXBase64Decode(std::u16string_view(text.data(), text.size()));
    Check(decoded.size() <= size / 4 * 3 + 2);

    const VXString encoded = VXBase64Encode(data, size);
    Check(encoded.Length() == 0 || encoded[encoded.Length() - 1] != u'\n');
    Check(VXBase64Decode(encoded.View()) == std::vector<uint8_t>(data, data + size));
    return 0;
}
