#include "foundation/VXTextEncoding.h"

#include <cstring>
#include <new>

#include "foundation/VXStringGlobals.h"
#include "foundation/VXVectorPaths.h"
#include "foundation/platform/VXPlatformText.h"

#if VX_SSE2_TWINS
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kReplacement = 0xFFFD;

enum class SequenceKind { kValid, kStray, kBroken };

struct Sequence {
    SequenceKind kind;
    size_t length;   // bytes the sequence occupies
    uint32_t value;  // code point when valid
};

// Classifies the UTF-8 sequence at |p| (whose first byte is 0x80 or above); |available| >= 1 bytes may
// be read. See VXTextEncoding.h for the three outcomes.
Sequence ExamineSequence(const uint8_t* p, size_t available) {
    const uint8_t lead = p[0];
    size_t need;
    uint32_t value;
    uint32_t minimum;
    if (lead >= 0xC0 && lead <= 0xDF) {
        need = 1, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        need = 3, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return {SequenceKind::kStray, 1, lead};  // a continuation byte or F8..FF cannot begin one
    }
    size_t k = 0;
    while (k < need && 1 + k < available && (p[1 + k] & 0xC0) == 0x80) {
        value = (value << 6) | (p[1 + k] & 0x3Fu);
        ++k;
    }
    if (k == 0) return {SequenceKind::kStray, 1, lead};
    if (k < need) return {SequenceKind::kBroken, 1 + k, kReplacement};
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {SequenceKind::kBroken, 1 + need, kReplacement};
    }
    return {SequenceKind::kValid, 1 + need, value};
}

// Runs of ASCII, the bulk of most files, are widened a block at a time. An ASCII-run function takes
// the run that starts at |in| (at least kRunMinimum bytes available, the first one ASCII), writes its
// characters to |out| and returns how many bytes it took: never more than |available|, and fewer
// when it meets a byte of 0x80 or above or when too few bytes remain for a block. It may write
// characters of a whole block beyond the run: no sequence yields more characters than it has bytes,
// so the output position never passes the input position and the block still ends inside |out|.
using AsciiRun = size_t (*)(const uint8_t* in, size_t available, char16_t* out);
constexpr size_t kRunMinimum = 8;

size_t AsciiRunPortable(const uint8_t* in, size_t available, char16_t* out) {
    size_t i = 0;
    while (i + 8 <= available) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080ull) break;
        for (size_t k = 0; k < 8; ++k) out[i + k] = in[i + k];
        i += 8;
    }
    return i;
}

#if VX_SSE2_TWINS
VX_TARGET_SSE2 size_t AsciiRunSse2(const uint8_t* in, size_t available, char16_t* out) {
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= available) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (mask != 0) return i + static_cast<unsigned>(__builtin_ctz(mask));
        i += 16;
    }
    return i;
}
#endif

AsciiRun ChooseAsciiRun() {
#if VX_SSE2_TWINS
    if (VXVectorPathsEnabled()) return AsciiRunSse2;
#endif
    return AsciiRunPortable;
}

// Decodes |size| bytes (no zero byte among them) into |out|, which has room for |size| characters
// (no sequence yields more characters than it has bytes). Returns the characters written.
size_t DecodeUtf8(const uint8_t* in, size_t size, char16_t* out) {
    const AsciiRun asciiRun = ChooseAsciiRun();
    size_t i = 0;
    size_t o = 0;
    while (i < size) {
        if (in[i] < 0x80 && i + kRunMinimum <= size) {
            const size_t run = asciiRun(in + i, size - i, out + o);
            i += run;
            o += run;
            // The run may have taken the input's last byte.
            if (i == size) break;
        }
        const uint8_t b = in[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        // Well-formed two- and three-byte sequences (accented Latin, Cyrillic, Greek, CJK) inline.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
            out[o++] = static_cast<char16_t>(((b & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu));
            i += 2;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF && i + 2 < size && (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
            const uint32_t v = ((b & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                out[o++] = static_cast<char16_t>(v);
                i += 3;
                continue;
            }
        }
        const Sequence s = ExamineSequence(in + i, size - i);
        i += s.length;
        if (s.kind == SequenceKind::kValid && s.value > 0xFFFF) {
            const uint32_t v = s.value - 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (v >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(s.value);
        }
    }
    return o;
}

}  // namespace

size_t VXUtf8ToUtf16(const void* bytes, size_t size, char16_t* out) {
    if (!bytes || size == 0) return 0;  // an empty buffer may have no address at all
    const auto* in = static_cast<const uint8_t*>(bytes);
    const void* zero = std::memchr(in, 0, size);
    if (zero) size = static_cast<size_t>(static_cast<const uint8_t*>(zero) - in);
    return DecodeUtf8(in, size, out);
}

namespace {

size_t LengthToZeroByte(const uint8_t* bytes, size_t size) {
    const void* zero = std::memchr(bytes, 0, size);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : size;
}

// A string of up to |capacity| characters, filled by |fill(buffer)| which returns the length.
template <class Fill>
VXString MakeString(size_t capacity, Fill fill) {
    VXString s;
    if (capacity == 0) return s;
    if (capacity > static_cast<size_t>(VXStringGlobals::kMaxLength)) throw std::bad_alloc();
    char16_t* buffer = s.GetBuffer(static_cast<int>(capacity), true, false);
    const size_t length = fill(buffer);
    s.ReleaseBuffer(static_cast<int>(length));
    // A buffer sized for the worst case may be far too large (text of many multi-byte characters).
    if (length + length / 2 < capacity && capacity > 256) return VXString(s.View());
    return s;
}

VXString FromUtf8(const uint8_t* bytes, size_t size) {
    size = LengthToZeroByte(bytes, size);
    return MakeString(size, [&](char16_t* out) { return DecodeUtf8(bytes, size, out); });
}

VXString FromAnsi(const uint8_t* bytes, size_t size) {
    size = LengthToZeroByte(bytes, size);
    return MakeString(size, [&](char16_t* out) {
        return VXPlatformAnsiToUtf16(reinterpret_cast<const char*>(bytes), size, out);
    });
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

VXString FromUtf16(const uint8_t* bytes, size_t size) {
    size_t units = size / 2;
    bool bigEndian = false;
    size_t first = 0;
    auto unitAt = [&](size_t index) -> char16_t {
        const uint8_t lo = bytes[2 * index];
        const uint8_t hi = bytes[2 * index + 1];
        return bigEndian ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>((hi << 8) | lo);
    };
    if (units > 0) {
        const char16_t mark = unitAt(0);
        if (mark == 0xFEFF) {
            first = 1;
        } else if (mark == 0xFFFE) {
            first = 1;
            bigEndian = true;
        }
    }
    size_t end = first;
    while (end < units && unitAt(end) != 0) ++end;
    const bool partialUnit = end == units && (size & 1) != 0 && bytes[size - 1] != 0;
    return MakeString(end - first + (partialUnit ? 1 : 0), [&](char16_t* out) {
        size_t o = 0;
        for (size_t i = first; i < end; ++i) {
            const char16_t c = unitAt(i);
            if (IsHighSurrogate(c) && i + 1 < end && IsLowSurrogate(unitAt(i + 1))) {
                out[o++] = c;
                out[o++] = unitAt(++i);
            } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
                out[o++] = kReplacement;
            } else {
                out[o++] = c;
            }
        }
        if (partialUnit) out[o++] = kReplacement;
        return o;
    });
}

VXString FromUtf32(const uint8_t* bytes, size_t size) {
    const size_t units = size / 4;
    bool bigEndian = false;
    size_t first = 0;
    auto unitAt = [&](size_t index) -> uint32_t {
        const uint8_t* p = bytes + 4 * index;
        return bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                         : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    };
    if (units > 0) {
        const uint32_t mark = unitAt(0);
        if (mark == 0xFEFF) {
            first = 1;
        } else if (mark == 0xFFFE0000u) {
            first = 1;
            bigEndian = true;
        }
    }
    size_t end = first;
    while (end < units && unitAt(end) != 0) ++end;
    bool partialUnit = false;
    if (end == units) {
        for (size_t b = units * 4; b < size; ++b) partialUnit = partialUnit || bytes[b] != 0;
    }
    return MakeString(2 * (end - first) + (partialUnit ? 1 : 0), [&](char16_t* out) {
        size_t o = 0;
        for (size_t i = first; i < end; ++i) {
            const uint32_t c = unitAt(i);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                out[o++] = kReplacement;
            } else if (c > 0xFFFF) {
                out[o++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out[o++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out[o++] = static_cast<char16_t>(c);
            }
        }
        if (partialUnit) out[o++] = kReplacement;
        return o;
    });
}

void AppendUtf8(std::string& out, std::u16string_view text) {
    const size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* p = out.data() + start;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (IsHighSurrogate(c) || IsLowSurrogate(c)) c = kReplacement;
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

}  // namespace

int VXDetectTextEncoding(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        return kVXEncodingUtf16;
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return kVXEncodingUtf8Bom;
    size_t scan = size;
    while (scan > 0 && bytes[scan - 1] == 0) --scan;
    size_t valid = 0;
    size_t invalid = 0;
    bool zero = false;
    size_t zeroAt = 0;
    size_t i = 0;
    while (i < scan) {
        const uint8_t b = bytes[i];
        if (b == 0) {
            zero = true;
            zeroAt = i;
            break;
        }
        if (b < 0x80) {
            ++i;
            continue;
        }
        const Sequence s = ExamineSequence(bytes + i, scan - i);
        if (s.kind == SequenceKind::kValid) {
            ++valid;
            i += s.length;
        } else {
            ++invalid;
            break;  // one invalid sequence settles it: not UTF-8
        }
    }
    if (valid > 0 && invalid == 0) return kVXEncodingUtf8;
    if (!zero && invalid > 0) {
        // Keep looking for a zero byte: UTF-16 text of non-Latin characters has bytes above 0x7F too.
        const void* z = std::memchr(bytes + i, 0, scan - i);
        if (z) {
            zero = true;
            zeroAt = static_cast<size_t>(static_cast<const uint8_t*>(z) - bytes);
        }
    }
    if (zero) {
        const bool twoMore = zeroAt + 2 < scan && bytes[zeroAt + 1] == 0 && bytes[zeroAt + 2] == 0;
        return twoMore ? kVXEncodingUtf32 : kVXEncodingUtf16;
    }
    return kVXEncodingAnsi;
}

VXString VXTextFromBytes(const void* data, size_t size, int hint) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size == 0) return VXString();
    if (hint == kVXEncodingDetect) hint = VXDetectTextEncoding(bytes, size);
    switch (hint) {
    case kVXEncodingUtf8:
        return FromUtf8(bytes, size);
    case kVXEncodingUtf8Bom:
        if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return FromUtf8(bytes + 3, size - 3);
        return FromUtf8(bytes, size);
    case kVXEncodingUtf16:
        return FromUtf16(bytes, size);
    case kVXEncodingUtf32:
        return FromUtf32(bytes, size);
    default:
        return FromAnsi(bytes, size);
    }
}

std::string VXTextToBytes(std::u16string_view text, int encoding, bool byteOrderMark) {
    std::string out;
    switch (encoding) {
    case kVXEncodingUtf8:
        if (byteOrderMark) out = "\xEF\xBB\xBF";
        AppendUtf8(out, text);
        return out;
    case kVXEncodingUtf16: {
        const size_t mark = byteOrderMark ? 2 : 0;
        out.resize(mark + text.size() * 2);
        if (byteOrderMark) out[0] = '\xFF', out[1] = '\xFE';
        char* p = out.data() + mark;
        for (char16_t c : text) {
            *p++ = static_cast<char>(c & 0xFF);
            *p++ = static_cast<char>(c >> 8);
        }
        return out;
    }
    default:
        return VXPlatformUtf16ToAnsi(text);
    }
}
