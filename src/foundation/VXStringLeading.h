// Function objects that count the leading characters of one class in a text, for scanners that
// step over blanks, names or numbers:
//
//   VXStringLeadingWhitespaceCharacters()(u"  x")   == 2
//   VXStringLeadingDigitCharacters()(u"123abc")     == 3
//
// Classes come from the string library's character table (VXChar.h): white space, letters, decimal
// digits '0' to '9', and word characters (letters, digits and '_').
// Thread: any; the objects hold no state beyond their class.
#pragma once

#include <string_view>

#include "foundation/VXChar.h"

class VXStringGetLeadingCharacters {
public:
    virtual ~VXStringGetLeadingCharacters() = default;

    // Number of characters at the start of |text| that belong to the class.
    int operator()(std::u16string_view text) const {
        size_t n = 0;
        while (n < text.size() && IsMember(text[n])) ++n;
        return static_cast<int>(n);
    }
    // |text| without its leading run of the class.
    std::u16string_view Skip(std::u16string_view text) const { return text.substr(static_cast<size_t>((*this)(text))); }

    virtual bool IsMember(char16_t c) const = 0;
};

class VXStringLeadingWhitespaceCharacters : public VXStringGetLeadingCharacters {
public:
    bool IsMember(char16_t c) const override { return VXIsSpace(c); }
};

class VXStringLeadingAlphaCharacters : public VXStringGetLeadingCharacters {
public:
    bool IsMember(char16_t c) const override { return VXIsAlpha(c); }
};

class VXStringLeadingWordCharacters : public VXStringGetLeadingCharacters {
public:
    bool IsMember(char16_t c) const override { return c == u'_' || VXIsAlnum(c); }
};

class VXStringLeadingDigitCharacters : public VXStringGetLeadingCharacters {
public:
    bool IsMember(char16_t c) const override { return VXIsDigit(c); }
};
