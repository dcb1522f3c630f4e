// Version values and the Windows version record.
//
// A version value is a 64-bit number holding four 16-bit parts (major, minor, build, revision), the
// first part in the highest 16 bits, so two versions compare correctly as unsigned numbers. File
// versions (VXFileVersion.h), the browser's version and the setting texts all become values this way.
//
// The Windows version record classifies the system's version numbers into a code that rises with the
// version, so callers compare codes ("XP or later" is code >= kWindowsXP).
//
// Platform-free. Thread: any. Failures: none; bad text reads as the parts that could be read.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/VXString.h"

using VXVersionValue = uint64_t;

constexpr VXVersionValue VXMakeVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    return (static_cast<VXVersionValue>(major) << 48) | (static_cast<VXVersionValue>(minor) << 32) |
           (static_cast<VXVersionValue>(build) << 16) | static_cast<VXVersionValue>(revision);
}

// Part |index| (0 major ... 3 revision) of |value|; 0 for an index outside 0..3.
constexpr int VXVersionPart(VXVersionValue value, int index) {
    return index < 0 || index > 3 ? 0 : static_cast<int>((value >> (48 - 16 * index)) & 0xFFFF);
}

// The version value of a text such as "22.0.101" or "1, 2, 3, 4": a text with "," but no "." is read
// with every "," taken as "."; up to four parts are read as decimal integers (blanks before a number
// skipped, reading stops at the first non-digit); missing parts are 0. A part outside 0..65535 is
// clamped to that range, so it can never spill into its neighbour.
VXVersionValue VXVersionFromText(std::u16string_view text);

// "%d.%d.%d.%d", or "%d.%d.%d" (major, minor, build) when |parts| is 3.
VXString VXVersionToText(VXVersionValue value, int parts = 4);

// Platform ids of the Windows version query.
enum class VXWindowsPlatform : uint32_t {
    kWin32s = 0,
    kWindows9x = 1,  // Windows 95, 98, ME
    kWindowsNT = 2,
};

// Windows version codes. They rise with the version; 0 is "Unknown OS".
enum VXWindowsVersionCode : int {
    kWindowsUnknown = 0,
    kWindows95 = 1000,
    kWindows98 = 1001,
    kWindows98SecondEdition = 1002,
    kWindowsME = 1003,
    kWindowsNT4 = 1004,
    kWindows2000 = 1005,
    kWindowsXP = 1006,
    kWindowsServer2003 = 1007,
    kWindowsVista = 1008,
    kWindows7 = 1009,
    kWindows8 = 1010,
    kWindows81 = 1011,
    kWindows10 = 1012,
    kWindowsNewer = 1013,  // NT 6.4 and above other than 10.0: named "Microsoft Windows New (%d.%d)"
};

struct VXWindowsVersion {
    int code = kWindowsUnknown;
    VXString name = VXString(u"Unknown OS");
    int major = 0;
    int minor = 0;
};

// Classifies a version query's answer. |servicePack| is the query's service-pack text (on the 9x line
// an "A" as its second character marks Windows 98 Second Edition).
VXWindowsVersion VXClassifyWindowsVersion(VXWindowsPlatform platform, uint32_t major, uint32_t minor,
                                          std::u16string_view servicePack);
