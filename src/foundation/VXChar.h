// Character classes and case folding of the string library.
//
// Names that a user or a file can vary (command-line options, file extensions, XML element and
// attribute names, registry value names, map keys) are compared without regard to case by one rule
// that gives the same answer on every machine: each character is folded through a fixed simple
// lower-case mapping of the Basic Multilingual Plane, generated from the Unicode character database
// (tools/gen-case-tables.py). The user's locale plays no part: under a Turkish locale "/SILENT" still
// matches "Silent" and ".MID" still equals ".mid". A character whose lower case is more than one
// character (U+0130, capital I with dot) folds to itself.
//
// Thread: any; the tables are constant.
#pragma once

#include <cstdint>
#include <string_view>

// Character class bits.
enum VXCharClassBits : unsigned {
    kVXCharDigit = 1,        // '0' to '9' only: numbers are parsed from these
    kVXCharAlpha = 2,        // letters (other scripts' digits count here too, as word characters)
    kVXCharSpace = 4,        // white space: tab, line breaks, blank, U+0085, U+00A0, Unicode spaces
    kVXCharUpper = 8,
    kVXCharLower = 16,
    kVXCharPunct = 32,       // graphic characters that are neither alphanumeric nor blank
    kVXCharPrintable = 64,   // everything but control characters, surrogates and unassigned
};

extern const char16_t kVXLowerCase256[256];
extern const uint8_t kVXCharClass256[256];
char16_t VXLowerCaseSlow(char16_t c);
unsigned VXCharClassSlow(char16_t c);

// Simple lower case of |c| (the fold used by every case-insensitive comparison).
inline char16_t VXFoldCase(char16_t c) { return c < 256 ? kVXLowerCase256[c] : VXLowerCaseSlow(c); }
inline char16_t VXLowerCase(char16_t c) { return VXFoldCase(c); }
// Simple upper case of |c|.
char16_t VXUpperCase(char16_t c);

// Class bits of |c| (kVXChar...).
inline unsigned VXCharClass(char16_t c) { return c < 256 ? kVXCharClass256[c] : VXCharClassSlow(c); }
inline bool VXIsSpace(char16_t c) { return (VXCharClass(c) & kVXCharSpace) != 0; }
inline bool VXIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool VXIsAlpha(char16_t c) { return (VXCharClass(c) & kVXCharAlpha) != 0; }
inline bool VXIsAlnum(char16_t c) { return (VXCharClass(c) & (kVXCharAlpha | kVXCharDigit)) != 0; }

// Compares |a| and |b| without regard to case: the difference of the first differing folded
// characters, the end of the shorter text counting as character 0; 0 when equal.
int VXCompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool VXEqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && VXCompareNoCase(a, b) == 0;
}
// Hash of a name that ignores case: hash = folded character + hash * 65599 (32-bit, wrapping),
// starting from 0. Equal under VXCompareNoCase means equal hashes.
uint32_t VXHashNoCase(std::u16string_view text);
