// Text to number and the formatter over arbitrary UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/VXString.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    const std::u16string_view text(units.data(), units.size());

    (void)VXTextToInt(text);
    (void)VXTextToHexInt(text);
    int consumed = -1;
    const double value = VXTextToDouble(text, &consumed);
    Check(consumed >= 0 && static_cast<size_t>(consumed) <= text.size());
    Check(value == value);  // never NaN
    // The characters reported as consumed hold the whole number.
    int again = -1;
    const double prefix = VXTextToDouble(text.substr(0, static_cast<size_t>(consumed)), &again);
    Check(again == consumed && prefix == value);
    if (consumed == 0) Check(value == 0);

    // The text as a format, with arguments of every kind.
    const VXString name(u"name");
    VXString formatted;
    formatted.Format(text, 42, -7LL, 3.5, u"wide", "narrow", name, static_cast<const void*>(data));
    VXString empty;
    empty.Format(text);
    return 0;
}
