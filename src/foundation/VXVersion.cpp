/*
 * Converts version text into a value of four 16-bit parts, with the first part shifted to bit 48,
 * and formats such values back as three or four dotted numbers. It also maps a Windows platform
 * and its major and minor numbers to a version code and display name, and each result is filled by
 * Record.
 */
#include "foundation/VXVersion.h"

#include <algorithm>

VXVersionValue VXVersionFromText(std::u16string_view text) {
    VXString work(text);
    // Resource-style versions are written "1, 2, 3, 4"; read them like dotted ones.
    if (work.Find(u'.') < 0 && work.Find(u',') >= 0) work.Replace(u',', u'.');

    VXVersionValue value = 0;
    int start = 0;
    // Parts beyond the text stay zero: for "1.2", start becomes 4 after the second part, which is
    // past the length 3, so the result is 1.2.0.0.
    for (int part = 0; part < 4 && start <= work.Length(); ++part) {
        int end = work.Find(u'.', start);
        if (end < 0) end = work.Length();
        // Clamping to 0..65535 stops a part such as 70000 from spilling into the next part's bits,
        // and a negative part becomes 0.
        const int number = std::clamp(work.Mid(start, end - start).ToInt(), 0, 0xFFFF);
        // Part 0 lands at bit 48 and part 3 at bit 0, so "2.5" gives 2<<48 | 5<<32.
        value |= static_cast<VXVersionValue>(number) << (48 - 16 * part);
        start = end + 1;
    }
    return value;
}

VXString VXVersionToText(VXVersionValue value, int parts) {
    // Any parts value other than 3 gives four numbers.
    if (parts == 3) {
        return VXString::Formatted(u"%d.%d.%d", VXVersionPart(value, 0), VXVersionPart(value, 1),
                                   VXVersionPart(value, 2));
    }
    return VXString::Formatted(u"%d.%d.%d.%d", VXVersionPart(value, 0), VXVersionPart(value, 1),
                               VXVersionPart(value, 2), VXVersionPart(value, 3));
}

namespace {

VXWindowsVersion Record(int code, const char16_t* name, uint32_t major, uint32_t minor) {
    VXWindowsVersion version;
    version.code = code;
    version.name = name;
    version.major = static_cast<int>(major);
    version.minor = static_cast<int>(minor);
    return version;
}

VXWindowsVersion Classify9x(uint32_t major, uint32_t minor, std::u16string_view servicePack) {
    // Only major 4 has 9x names, and any other major is unknown.
    if (major != 4) return Record(kWindowsUnknown, u"Unknown OS", major, minor);
    switch (minor) {
        case 0: return Record(kWindows95, u"Microsoft Windows 95", major, minor);
        case 10:
            // A service-pack text whose second character is 'A' marks Second Edition, and both
            // editions share one display name.
            if (servicePack.size() >= 2 && servicePack[1] == u'A') {
                return Record(kWindows98SecondEdition, u"Microsoft Windows 98", major, minor);
            }
            return Record(kWindows98, u"Microsoft Windows 98", major, minor);
        case 90: return Record(kWindowsME, u"Microsoft Windows ME", major, minor);
        default: return Record(kWindowsUnknown, u"Unknown OS", major, minor);
    }
}

VXWindowsVersion ClassifyNT(uint32_t major, uint32_t minor) {
    // Any major of 4 or less reports kWindowsNT4.
    if (major <= 4) return Record(kWindowsNT4, u"Microsoft Windows NT", major, minor);
    if (major == 5) {
        switch (minor) {
            case 0: return Record(kWindows2000, u"Microsoft Windows 2000", major, minor);
            case 1: return Record(kWindowsXP, u"Microsoft Windows XP", major, minor);
            case 2: return Record(kWindowsServer2003, u"Microsoft Windows Server 2003", major, minor);
            default: return Record(kWindowsUnknown, u"Unknown OS", major, minor);
        }
    }
    if (major == 6 && minor <= 3) {
        // Minors 0 to 3 index these parallel arrays, so the two arrays must list versions in the
        // same order.
        static const int kCodes[] = {kWindowsVista, kWindows7, kWindows8, kWindows81};
        static const char16_t* const kNames[] = {u"Microsoft Windows Vista", u"Microsoft Windows 7",
                                                 u"Microsoft Windows 8", u"Microsoft Windows 8.1"};
        return Record(kCodes[minor], kNames[minor], major, minor);
    }
    if (major == 10 && minor == 0) return Record(kWindows10, u"Microsoft Windows 10", major, minor);
    // 6.4 and every later version we cannot name yet: still ordered above everything we know.
    VXWindowsVersion version = Record(kWindowsNewer, u"", major, minor);
    version.name = VXString::Formatted(u"Microsoft Windows New (%d.%d)", version.major, version.minor);
    return version;
}

}  // namespace

VXWindowsVersion VXClassifyWindowsVersion(VXWindowsPlatform platform, uint32_t major, uint32_t minor,
                                          std::u16string_view servicePack) {
    switch (platform) {
        case VXWindowsPlatform::kWindows9x: return Classify9x(major, minor, servicePack);
        case VXWindowsPlatform::kWindowsNT: return ClassifyNT(major, minor);
        // Any platform other than 9x and NT is unknown.
        default: return Record(kWindowsUnknown, u"Unknown OS", major, minor);
    }
}
