// VXPropertyMap: the system's bag of named text values, used wherever a set of settings travels as one
// value (carried-over settings, a plug-in's saved program data, extra data of a file name, loader
// options).
//
// Names are compared and hashed without regard to case; every value is stored as text (numbers are
// converted on the way in and out). An empty map holds no storage at all (one null pointer): the
// inner VXStringMap is made on the first set and deleted whenever the map becomes empty again.
// Iteration, and so every text form, follows the hash map's bucket order.
//
// Text forms:
//  - "XMLPH" (stored in files and registry values):
//        <XMLPH version="1.0">\r\n<Item Name="name">value</Item>\r\n...</XMLPH>
//    values escaped as element text, names as attribute values; a control character other than tab,
//    carriage return and line feed comes back as "?".
//  - compact: every string s as "(" + length + ":" + s + ")", the entry count first, then name and
//    value of each entry: a map holding a = 1 is "(1:1)(1:a)(1:1)". Reading checks every count against
//    the text that is left, so a hostile count can neither overrun nor allocate beyond the input.
//  - listing: "name: value" lines for people (prefix and suffix chosen by the caller).
//
// Getters never fail: an absent name gives the default. Readers start by removing all entries.
// Thread: a map is used by one thread at a time; no locks. Nothing throws (allocation failure aside).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringMap.h"

class VXXMLDocument;

class VXPropertyMap {
public:
    using Storage = VXStringMap<VXString>;

    VXPropertyMap() = default;
    VXPropertyMap(const VXPropertyMap& other);
    VXPropertyMap(VXPropertyMap&& other) noexcept = default;
    VXPropertyMap& operator=(const VXPropertyMap& other);
    VXPropertyMap& operator=(VXPropertyMap&& other) noexcept = default;

    // The operations below are virtual, in this order, because other modules call them through the
    // object's table.
    virtual bool Exists(std::u16string_view name) const;
    // The stored value, or |defaultValue|.
    virtual VXString GetText(std::u16string_view name, std::u16string_view defaultValue = {}) const;
    // The value as a decimal integer (leading blanks and a sign allowed, saturating); absent: the default.
    virtual int GetInt(std::u16string_view name, int defaultValue = 0) const;
    // The value as a floating number ("." or "," as the separator); absent: the default.
    virtual double GetDouble(std::u16string_view name, double defaultValue = 0.0) const;
    // The value as hexadecimal (an optional "0x" is skipped); absent: the default.
    virtual uintptr_t GetPointer(std::u16string_view name, uintptr_t defaultValue = 0) const;
    // Inserts or replaces |name|. With |removeIfEmpty| an empty value removes the name instead.
    virtual void SetText(std::u16string_view name, std::u16string_view value, bool removeIfEmpty = false);
    virtual void SetInt(std::u16string_view name, int value);
    // Upper-case hexadecimal with at least 8 digits (as "%p" writes it).
    virtual void SetPointer(std::u16string_view name, uintptr_t value);
    // The shortest decimal text that reads back as the same number, with "." as the separator.
    virtual void SetDouble(std::u16string_view name, double value);
    virtual void RemoveAll();
    virtual void Remove(std::u16string_view name);
    // Replaces all entries by copies of |other|'s.
    virtual void CopyFrom(const VXPropertyMap& other);
    // Same number of entries and, for each entry, |other|'s value for that name equal as text.
    virtual bool Equals(const VXPropertyMap& other) const;
    // Appends the compact form to |target|.
    virtual void WriteCompact(VXString& target) const;
    // Removes all, then reads the compact form at |position|, which moves past what was read. Stops at
    // the first malformed token (a wrong character, a length that does not fit the text left, a count
    // of entries that cannot fit): returns false, keeping the entries read before it.
    virtual bool ReadCompact(const VXString& text, int& position);
    virtual bool ReadCompact(const VXString& text);
    // The XMLPH form with |rootName| and |version| (written with one decimal). With |emptyIfNoEntries|
    // an empty map gives an empty text; otherwise the start-tag line followed by the end tag.
    virtual VXString ToXml(std::u16string_view rootName = u"XMLPH", double version = 1.0,
                           bool emptyIfNoEntries = false) const;
    // Removes all, then reads the XMLPH form: the root element |rootName| must carry "version" equal to
    // |version|, else false with the map empty; so is a root that is never ended (a cut-off value). An
    // empty text is an empty map (true).
    virtual bool FromXml(const VXString& text, std::u16string_view rootName = u"XMLPH", double version = 1.0);
    // Appends one "Item" element with the attribute "Name" per entry at the document's current level.
    virtual void WriteItems(VXXMLDocument& document) const;
    // Removes all, then reads the "Item" elements at the document's current level.
    virtual bool ReadItems(VXXMLDocument& document);
    // For each entry: prefix, name, ": ", value, suffix.
    virtual VXString Listing(std::u16string_view prefix, std::u16string_view suffix) const;

    virtual ~VXPropertyMap();

    int Count() const { return map_ ? map_->Count() : 0; }
    bool IsEmpty() const { return Count() == 0; }
    // Whether the inner map exists (an empty map has none).
    bool HasStorage() const { return map_ != nullptr; }
    // The entries, for iteration (null when empty).
    const Storage* Entries() const { return map_.get(); }

    // The XML forms' outer shape around the "Item" elements of |items|: the start tag of |rootName| with
    // its "version" (one decimal, always with a dot), "\r\n", the items one per line, the end tag.
    static VXString WrapItems(std::u16string_view rootName, double version, const VXXMLDocument& items);

    // True when |text| starts an XMLPH document ("<XMLPH version=", without regard to case).
    static bool IsXmlphText(std::u16string_view text);

private:
    std::unique_ptr<Storage> map_;
};
