// A minimal but complete TrueType font built in memory: a ".notdef" glyph and one square glyph mapped
// to the blank, the digits and the capital letters, with every table Windows and FreeType look at.
// Tests give it a name of their own (with the process id), so no other font on the machine can answer
// for it.
//
// Platform-free (the host build's font-name tests use it too).
#pragma once

#include <cstdint>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

namespace vxtest {

class TestFontBuilder {
public:
    // |fullName| is written as the family, unique and full name; |postScriptOutlines| marks the font as
    // OpenType with PostScript outlines ("OTTO"), which only changes how it is named.
    static std::vector<uint8_t> Build(const std::u16string& fullName, bool postScriptOutlines = false) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> tables = {
            {"OS/2", Os2()}, {"cmap", Cmap()}, {"glyf", Glyf()}, {"head", Head()}, {"hhea", Hhea()},
            {"hmtx", Hmtx()}, {"loca", Loca()}, {"maxp", Maxp()}, {"name", Name(fullName)}, {"post", Post()},
        };
        std::vector<uint8_t> font;
        U32(font, postScriptOutlines ? 0x4F54544Fu : 0x00010000u);
        const uint16_t count = static_cast<uint16_t>(tables.size());
        U16(font, count);
        U16(font, 128);  // search range for 10 tables: 8 * 16
        U16(font, 3);
        U16(font, static_cast<uint16_t>(count * 16 - 128));
        size_t offset = 12 + tables.size() * 16;
        std::vector<uint8_t> data;
        size_t headOffset = 0;
        for (auto& [tag, bytes] : tables) {
            for (char c : tag) font.push_back(static_cast<uint8_t>(c));
            U32(font, Checksum(bytes));
            U32(font, static_cast<uint32_t>(offset + data.size()));
            U32(font, static_cast<uint32_t>(bytes.size()));
            if (tag == "head") headOffset = offset + data.size();
            data.insert(data.end(), bytes.begin(), bytes.end());
            while (data.size() % 4) data.push_back(0);
        }
        font.insert(font.end(), data.begin(), data.end());
        const uint32_t adjustment = 0xB1B0AFBAu - Checksum(font);
        for (int i = 0; i < 4; ++i) font[headOffset + 8 + i] = static_cast<uint8_t>(adjustment >> (24 - 8 * i));
        return font;
    }

private:
    static void U16(std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    static void U32(std::vector<uint8_t>& b, uint32_t v) {
        U16(b, v >> 16);
        U16(b, v & 0xFFFF);
    }
    static uint32_t Checksum(std::vector<uint8_t> bytes) {
        while (bytes.size() % 4) bytes.push_back(0);
        uint32_t sum = 0;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            sum += (uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) | (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3];
        }
        return sum;
    }

    static std::vector<uint8_t> Head() {
        std::vector<uint8_t> b;
        U32(b, 0x00010000);  // version
        U32(b, 0x00010000);  // font revision
        U32(b, 0);           // checksum adjustment, set at the end
        U32(b, 0x5F0F3CF5);  // magic
        U16(b, 0x000B);      // flags
        U16(b, 1000);        // units per em
        for (int i = 0; i < 4; ++i) U32(b, 0);  // created, modified
        U16(b, 0);
        U16(b, 0);
        U16(b, 600);
        U16(b, 700);  // bounding box
        U16(b, 0);    // mac style
        U16(b, 8);    // lowest readable size
        U16(b, 2);    // direction hint
        U16(b, 0);    // short loca offsets
        U16(b, 0);    // glyph data format
        return b;
    }
    static std::vector<uint8_t> Hhea() {
        std::vector<uint8_t> b;
        U32(b, 0x00010000);
        U16(b, 800);
        U16(b, static_cast<uint16_t>(-200));
        U16(b, 0);
        U16(b, 700);  // advance width max
        U16(b, 0);
        U16(b, 0);
        U16(b, 600);
        U16(b, 1);
        U16(b, 0);
        U16(b, 0);
        for (int i = 0; i < 4; ++i) U16(b, 0);
        U16(b, 0);
        U16(b, 2);  // number of horizontal metrics
        return b;
    }
    static std::vector<uint8_t> Maxp() {
        std::vector<uint8_t> b;
        U32(b, 0x00010000);
        U16(b, 2);  // glyphs
        U16(b, 4);  // points
        U16(b, 1);  // contours
        U16(b, 0);
        U16(b, 0);
        U16(b, 2);  // zones
        for (int i = 0; i < 8; ++i) U16(b, 0);
        return b;
    }
    static std::vector<uint8_t> Os2() {
        std::vector<uint8_t> b;
        U16(b, 1);    // version
        U16(b, 600);  // average width
        U16(b, 400);  // weight
        U16(b, 5);    // width class
        U16(b, 0);    // embedding: installable
        for (int i = 0; i < 10; ++i) U16(b, i < 8 ? 300 : 50);  // sub/superscript, strikeout
        U16(b, 0);                                                // family class
        for (int i = 0; i < 10; ++i) b.push_back(0);              // panose
        U32(b, 1);  // Basic Latin
        U32(b, 0);
        U32(b, 0);
        U32(b, 0);
        for (char c : std::string("VXTS")) b.push_back(static_cast<uint8_t>(c));
        U16(b, 0x40);  // regular
        U16(b, 0x20);
        U16(b, 0x5A);
        U16(b, 800);
        U16(b, static_cast<uint16_t>(-200));
        U16(b, 0);
        U16(b, 800);
        U16(b, 200);
        U32(b, 1);  // Latin 1 code page
        U32(b, 0);
        return b;
    }
    static std::vector<uint8_t> Hmtx() {
        std::vector<uint8_t> b;
        U16(b, 700);
        U16(b, 0);
        U16(b, 700);
        U16(b, 100);
        return b;
    }
    static std::vector<uint8_t> Cmap() {
        std::vector<uint8_t> b;
        U16(b, 0);
        U16(b, 1);
        U16(b, 3);
        U16(b, 1);
        U32(b, 12);
        U16(b, 4);   // format 4
        U16(b, 32);  // length
        U16(b, 0);
        U16(b, 4);  // two segments
        U16(b, 4);
        U16(b, 1);
        U16(b, 0);
        U16(b, 0x5A);
        U16(b, 0xFFFF);
        U16(b, 0);
        U16(b, 0x20);
        U16(b, 0xFFFF);
        U16(b, (1 - 0x20) & 0xFFFF);  // 0x20..0x5A -> glyph 1
        U16(b, 1);
        U16(b, 0);
        U16(b, 0);
        return b;
    }
    static std::vector<uint8_t> Glyf() {
        std::vector<uint8_t> b;
        U16(b, 1);  // one contour
        U16(b, 100);
        U16(b, 0);
        U16(b, 600);
        U16(b, 700);
        U16(b, 3);  // last point
        U16(b, 0);  // no instructions
        for (int i = 0; i < 4; ++i) b.push_back(0x01);
        for (int dx : {100, 0, 500, 0}) U16(b, static_cast<uint16_t>(dx));
        for (int dy : {0, 700, 0, -700}) U16(b, static_cast<uint16_t>(dy));
        while (b.size() % 4) b.push_back(0);
        return b;
    }
    static std::vector<uint8_t> Loca() {
        std::vector<uint8_t> b;
        U16(b, 0);
        U16(b, 0);
        U16(b, static_cast<uint32_t>(Glyf().size() / 2));
        return b;
    }
    static std::vector<uint8_t> Post() {
        std::vector<uint8_t> b;
        U32(b, 0x00030000);
        U32(b, 0);
        U16(b, static_cast<uint16_t>(-100));
        U16(b, 50);
        for (int i = 0; i < 5; ++i) U32(b, 0);
        return b;
    }
    static std::vector<uint8_t> Name(const std::u16string& fullName) {
        std::u16string postScript;
        for (char16_t c : fullName) {
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) postScript += c;
        }
        const std::pair<uint16_t, std::u16string> names[] = {
            {1, fullName}, {2, u"Regular"}, {3, fullName + u" 1.0"}, {4, fullName}, {6, postScript}};
        std::vector<uint8_t> records;
        std::vector<uint8_t> strings;
        for (const auto& [id, text] : names) {
            U16(records, 3);
            U16(records, 1);
            U16(records, 0x0409);
            U16(records, id);
            U16(records, static_cast<uint32_t>(text.size() * 2));
            U16(records, static_cast<uint32_t>(strings.size()));
            for (char16_t c : text) U16(strings, c);
        }
        std::vector<uint8_t> b;
        U16(b, 0);
        U16(b, static_cast<uint32_t>(std::size(names)));
        U16(b, static_cast<uint32_t>(6 + records.size()));
        b.insert(b.end(), records.begin(), records.end());
        b.insert(b.end(), strings.begin(), strings.end());
        return b;
    }
};

}  // namespace vxtest
