/*
 * Compares and hashes names with every character put through VXFoldCase, so texts that are equal
 * under the comparison also hash alike.
 */
#include "foundation/VXChar.h"

int VXCompareNoCase(std::u16string_view a, std::u16string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Identical characters need no folding.
        if (a[i] == b[i]) continue;
        const int fa = VXFoldCase(a[i]);
        const int fb = VXFoldCase(b[i]);
        if (fa != fb) return fa - fb;
    }
    // The end of the shorter text counts as the terminator, character 0.
    if (a.size() > common) return VXFoldCase(a[common]);
    if (b.size() > common) return -static_cast<int>(VXFoldCase(b[common]));
    return 0;
}

uint32_t VXHashNoCase(std::u16string_view text) {
    uint32_t hash = 0;
    // Folding before mixing gives "MID" and "mid" the same hash.
    for (char16_t c : text) hash = VXFoldCase(c) + hash * 65599u;
    return hash;
}
