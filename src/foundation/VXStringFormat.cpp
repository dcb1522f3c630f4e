// Number to text, text to number and VXString::FormatArgs.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/VXChar.h"
#include "foundation/VXString.h"
#include "foundation/VXStringGlobals.h"
#include "foundation/VXTextEncoding.h"

namespace {

// Caps the padding loops at 4096 characters per field.
constexpr int kMaxFieldWidth = 4096;  // widths and precisions from a format text are capped here
constexpr int kMaxDecimals = 100;

// Writes |magnitude| in |base| with at least |minDigits| digits, a "-" when |negative|. Zero padding
// counts digits; blank padding fills a field of |minDigits| characters including the sign.
void AppendInteger(VXString& out, uint64_t magnitude, bool negative, int base, int minDigits, bool upperCase,
                   bool padWithBlanks) {
    // An unsupported base falls back to 10.
    if (base < 2 || base > 36) base = 10;
    if (minDigits > kMaxFieldWidth) minDigits = kMaxFieldWidth;
    const char* digits = upperCase ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    // 72 cells hold the 64 binary digits of the largest magnitude; digits are produced least
    // significant first.
    char16_t buffer[72];
    int n = 0;
    do {
        buffer[n++] = static_cast<char16_t>(digits[magnitude % static_cast<unsigned>(base)]);
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    // used counts the sign, which matters only for blank padding. For -42 with minDigits 5, blanks
    // give "  -42" (five characters) and zeros give "-00042", because zero padding counts digits
    // alone.
    const int used = n + (negative ? 1 : 0);
    if (padWithBlanks) {
        for (int i = used; i < minDigits; ++i) out.Append(u' ');
        if (negative) out.Append(u'-');
    } else {
        if (negative) out.Append(u'-');
        for (int i = n; i < minDigits; ++i) out.Append(u'0');
    }
    char16_t forward[72];
    // Reverses the digits into reading order.
    for (int i = 0; i < n; ++i) forward[i] = buffer[n - 1 - i];
    out.Append(forward, n);
}

void AppendSigned(VXString& out, int64_t value, int base, int minDigits, bool upperCase, bool padWithBlanks) {
    const bool negative = value < 0;
    // Negate as unsigned so that the most negative value does not overflow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    AppendInteger(out, magnitude, negative, base, minDigits, upperCase, padWithBlanks);
}

void AppendDouble(VXString& out, double value, int decimals) {
    // Decimals are clamped to 0..100; NaN and infinities get fixed words instead of digits.
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    if (std::isnan(value)) {
        out.Append(u"nan");
        return;
    }
    if (std::isinf(value)) {
        out.Append(value < 0 ? u"-inf" : u"inf");
        return;
    }
    // std::to_chars is exact and ignores the C locale; only the separator follows the user's locale.
    char buffer[512];
    // 512 bytes fits the widest fixed output: up to 309 integer digits, a sign, a point and 100
    // decimals.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // On a to_chars error nothing is appended.
    if (result.ec != std::errc()) return;
    const char16_t separator = VXStringGlobals::Instance().DecimalSeparator();
    for (const char* p = buffer; p != result.ptr; ++p) {
        // Only the point changes: 2.5 with two decimals and a ',' separator gives "2,50".
        out.Append(*p == '.' ? separator : static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
}

int64_t ArgToInteger(const VXFormatArg* arg) {
    if (!arg) return 0;
    if (arg->type == VXFormatArg::kInt64) return arg->integer;
    if (arg->type == VXFormatArg::kDouble) {
        // Out-of-range conversions are undefined behaviour; such values give 0.
        const double v = arg->real;
        // NaN fails both tests. The bounds stay inside the int64 range, so the cast below is
        // defined; in-range values truncate toward zero, so -3.9 gives -3.
        if (!(v > -9.2e18 && v < 9.2e18)) return 0;
        return static_cast<int64_t>(v);
    }
    // Text arguments give 0.
    return 0;
}

uint64_t ArgToUnsigned(const VXFormatArg* arg) {
    const int64_t v = ArgToInteger(arg);
    // A narrow argument keeps only its low 32 bits, so -1 gives 4294967295 instead of 2^64 - 1.
    if (arg && arg->narrow) return static_cast<uint32_t>(v);
    return static_cast<uint64_t>(v);
}

double ArgToDouble(const VXFormatArg* arg) {
    if (!arg) return 0;
    if (arg->type == VXFormatArg::kDouble) return arg->real;
    if (arg->type == VXFormatArg::kInt64) return static_cast<double>(arg->integer);
    return 0;
}

void AppendPadded(VXString& out, std::u16string_view text, int width, bool zeros) {
    // Pads on the left only; text at least as long as width is appended unpadded.
    for (int i = static_cast<int>(text.size()); i < width; ++i) out.Append(zeros ? u'0' : u' ');
    out.Append(text);
}

void AppendText(VXString& out, const VXFormatArg* arg, int width, int precision, bool zeros) {
    VXString converted;
    // A missing argument or a null text pointer prints "(null)".
    std::u16string_view text = u"(null)";
    if (arg) {
        switch (arg->type) {
        case VXFormatArg::kText8:
            if (arg->text8) {
                // 8-bit text is in the ANSI code page. Honour the precision before converting, so a
                // non-terminated buffer with a precision is read no further than asked.
                size_t n = 0;
                while ((precision < 0 || n < static_cast<size_t>(precision)) && arg->text8[n]) ++n;
                converted = VXTextFromBytes(arg->text8, n, kVXEncodingAnsi);
                text = converted.View();
            }
            break;
        case VXFormatArg::kTextWide:
            if (arg->wide) {
                // An explicit length is used as given, embedded zeros included; otherwise the text
                // ends at a zero or at the precision.
                if (arg->length >= 0) {
                    text = std::u16string_view(arg->wide, static_cast<size_t>(arg->length));
                } else {
                    size_t n = 0;
                    while ((precision < 0 || n < static_cast<size_t>(precision)) && arg->wide[n]) ++n;
                    text = std::u16string_view(arg->wide, n);
                }
            }
            break;
        case VXFormatArg::kString:
            if (arg->string) text = arg->string->View();
            break;
        case VXFormatArg::kInt64:
            // Numbers given to %s print in decimal, and doubles with six decimals.
            AppendSigned(converted, arg->integer, 10, 0, false, false);
            text = converted.View();
            break;
        case VXFormatArg::kDouble:
            AppendDouble(converted, arg->real, 6);
            text = converted.View();
            break;
        default:
            break;
        }
    }
    // The precision also cuts text that was complete before this point, such as a VXString or a
    // converted number.
    if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text = text.substr(0, static_cast<size_t>(precision));
    AppendPadded(out, text, width, zeros);
}

// Skips leading white space and one sign, then reads digits up to the first other character; no
// digits gives 0, and a "0x" prefix stops at the x. The value is held at INT32_MAX while reading,
// so "99999999999" gives 2147483647 and "-99999999999" gives -2147483647.
template <int Base>
int ParseInteger(std::u16string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && VXIsSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (Base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (Base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        value = value * Base + digit;
        if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

// Accepts one non-ASCII character as a minus sign besides '-'.
bool IsMinus(char16_t c) { return c == u'-' || c == 0x2012; }

}  // namespace

int VXTextToInt(std::u16string_view text) { return ParseInteger<10>(text); }
int VXTextToHexInt(std::u16string_view text) { return ParseInteger<16>(text); }

double VXTextToDouble(std::u16string_view text, int* consumed) {
    if (consumed) *consumed = 0;
    const size_t n = text.size();
    size_t i = 0;
    bool negative = false;
    // Skips any run of spaces, '+' and minus characters before the digits; any minus in that run
    // makes the result negative.
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (IsMinus(c)) {
            negative = true;
        } else if (c != u'+' && !VXIsSpace(c)) {
            break;
        }
    }
    // The number is rewritten in the one form std::from_chars reads, whatever separator it used.
    std::string number;
    bool digits = false;
    for (; i < n && VXIsDigit(text[i]); ++i) {
        number.push_back(static_cast<char>(text[i]));
        digits = true;
    }
    // Both '.' and ',' are taken as the decimal separator, whatever the locale. ".5" is read, but
    // a separator with no digit on either side is left unread.
    if (i < n && (text[i] == u'.' || text[i] == u',')) {
        size_t k = i + 1;
        std::string fraction;
        for (; k < n && VXIsDigit(text[k]); ++k) fraction.push_back(static_cast<char>(text[k]));
        if (digits || !fraction.empty()) {
            number += '.';
            number += fraction;
            digits = true;
            i = k;
        }
    }
    // With no digits, returns 0 and leaves *consumed at 0.
    if (!digits) return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        size_t k = i + 1;
        bool expNegative = false;
        if (k < n && (text[k] == u'+' || IsMinus(text[k]))) {
            expNegative = IsMinus(text[k]);
            ++k;
        }
        int exponent = 0;
        bool expDigits = false;
        for (; k < n && VXIsDigit(text[k]); ++k) {
            // The exponent stops growing once it reaches 100000, far beyond any double's range, so
            // it cannot overflow. An 'e' with no digits after it is not consumed.
            exponent = exponent < 100000 ? exponent * 10 + (text[k] - u'0') : exponent;
            expDigits = true;
        }
        if (expDigits) {
            number += expNegative ? "e-" : "e";
            number += std::to_string(exponent);
            i = k;
        }
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: decide between overflow and underflow from the exponent.
        const size_t e = number.find('e');
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // Counts the code units read: "  -1,5e3x" parses "1.5e3", returns -1500 and sets *consumed to
    // 8.
    if (consumed) *consumed = static_cast<int>(i);
    return negative ? -value : value;
}

VXString VXString::FromInt(int64_t value, int base, int minDigits, bool upperCase, bool padWithBlanks) {
    VXString s;
    AppendSigned(s, value, base, minDigits, upperCase, padWithBlanks);
    return s;
}

VXString VXString::FromDouble(double value, int decimals) {
    VXString s;
    AppendDouble(s, value, decimals);
    return s;
}

// Copies literal runs whole. Each % directive reads, in order, blank flags, a leading 0, a width,
// a '.' precision, ignored size prefixes and one conversion character. The result is built in a
// local string and moved in at the end, so *this stays unchanged while the format is being read.
void VXString::FormatArgs(std::u16string_view format, const VXFormatArg* args, int count) {
    VXString out;
    int next = 0;
    // Past count, or with null args, take gives null, which conversions print as 0 or "(null)".
    auto take = [&]() -> const VXFormatArg* { return next < count && args ? &args[next++] : nullptr; };
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && format[run] != u'%') ++run;
        if (run > i) {
            out.Append(format.substr(i, run - i));
            i = run;
            continue;
        }
        ++i;  // the "%"
        // A lone '%' at the end is printed as it is.
        if (i >= n) {
            out.Append(u'%');
            break;
        }
        if (format[i] == u'%') {
            out.Append(u'%');
            ++i;
            continue;
        }
        bool blanks = false;
        // One or more spaces select blank padding for integer conversions. Without them integers
        // are zero-padded, so "%5d" of 42 gives "00042".
        while (i < n && format[i] == u' ') {
            blanks = true;
            ++i;
        }
        // The leading 0 matters only to %f; it is also read again below as the first width digit.
        const bool leadingZero = i < n && format[i] == u'0';
        int width = 0;
        while (i < n && VXIsDigit(format[i])) {
            // Width stops growing at the cap and is then clamped to it.
            width = width < kMaxFieldWidth ? width * 10 + (format[i] - u'0') : width;
            ++i;
        }
        if (width > kMaxFieldWidth) width = kMaxFieldWidth;
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            // A '.' with no digits after it means precision 0.
            precision = 0;
            while (i < n && VXIsDigit(format[i])) {
                precision = precision < kMaxFieldWidth ? precision * 10 + (format[i] - u'0') : precision;
                ++i;
            }
            if (precision > kMaxFieldWidth) precision = kMaxFieldWidth;
        }
        // Size prefixes are accepted and ignored: integers are always carried as 64-bit values.
        for (;;) {
            if (format.substr(i, 3) == u"I64") {
                i += 3;
            } else if (i < n && format[i] == u'l') {
                ++i;
            } else {
                break;
            }
        }
        // A directive cut off by the end of the format prints nothing.
        if (i >= n) break;
        const char16_t conversion = format[i++];
        switch (conversion) {
        case u'c': {
            const int64_t v = ArgToInteger(take());
            // Values outside 1..0xFFFF print nothing.
            if (v >= 1 && v <= 0xFFFF) out.Append(static_cast<char16_t>(v));
            break;
        }
        case u'd':
        case u'i':
            AppendSigned(out, ArgToInteger(take()), 10, width, false, blanks);
            break;
        case u'u':
            AppendInteger(out, ArgToUnsigned(take()), false, 10, width, false, blanks);
            break;
        case u'x':
        case u'X':
            AppendInteger(out, ArgToUnsigned(take()), false, 16, width, conversion == u'X', blanks);
            break;
        case u'p':
            // Pointers print as at least 8 upper-case hex digits, zero-padded, whatever the blank
            // flag says.
            AppendInteger(out, ArgToUnsigned(take()), false, 16, width > 8 ? width : 8, true, false);
            break;
        case u'f': {
            VXString number;
            // Precision defaults to 6 decimals.
            AppendDouble(number, ArgToDouble(take()), precision < 0 ? 6 : precision);
            std::u16string_view digits = number.View();
            const bool zeros = leadingZero && !blanks;
            if (zeros && !digits.empty() && digits[0] == u'-') {
                // Zeros go between the sign and the digits: "-02.5", not "0-2.5".
                out.Append(u'-');
                digits.remove_prefix(1);
                // Width shrinks by the sign already written: "%05.1f" of -2.5 writes "-", then
                // pads "2.5" to 4 as "02.5", giving "-02.5".
                --width;
            }
            AppendPadded(out, digits, width, zeros);
            break;
        }
        case u's':
            // %s always pads with blanks.
            AppendText(out, take(), width, precision, false);
            break;
        default:
            // An unknown conversion character is printed itself and takes no argument.
            out.Append(conversion);
            break;
        }
    }
    *this = std::move(out);
}
