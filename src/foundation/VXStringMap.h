// Maps and sets keyed by VXString, compared and hashed without regard to case (VXCompareNoCase's
// fold: the same answer on every machine and in every locale).
//
//   VXStringMap<V>                 VXMap with VXString keys; hash = folded char + hash * 65599
//   VXStringToOwnedPtrMap<T>       VXOwnedPtrMap with VXString keys (deletes its values)
//   VXStringUniqueList             set of names
//   VXStringCRCUniqueList          set of names bucketed by the CRC-32 of the folded text; the text is
//                                  kept and compared, so two names with the same CRC stay distinct
//
// Lookups (Find, Contains, Lookup, Get, Remove, Detach) take a VXString or any text (a literal, a
// std::u16string_view) without building a key. An entry keeps the spelling of the key it was first
// stored with; setting "ALPHA" after "Alpha" replaces the value of the "Alpha" entry.
//
// Ownership, failure and thread contract: as VXMap (VXMap.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/VXChar.h"
#include "foundation/VXMap.h"
#include "foundation/VXString.h"

// Key traits for names: equality and hash without regard to case.
struct VXStringNoCaseTraits {
    static uint32_t Hash(std::u16string_view key) { return VXHashNoCase(key); }
    static bool Equal(const VXString& stored, std::u16string_view key) { return VXEqualsNoCase(stored.View(), key); }
    static std::u16string_view Key(const VXString& key) { return key.View(); }
    template <class L>
    static std::u16string_view Key(const L& key) {
        if constexpr (std::is_pointer_v<L>) {
            return key ? std::u16string_view(key) : std::u16string_view();
        } else {
            return std::u16string_view(key);
        }
    }
};

// CRC-32 of |text| folded as for case-insensitive comparison, over the folded characters as UTF-16
// little-endian bytes.
uint32_t VXCrc32NoCase(std::u16string_view text);

// As VXStringNoCaseTraits, with the CRC-32 of the folded text as the hash.
struct VXStringCrcNoCaseTraits : VXStringNoCaseTraits {
    static uint32_t Hash(std::u16string_view key) { return VXCrc32NoCase(key); }
};

template <class V>
using VXStringMap = VXMap<VXString, V, VXStringNoCaseTraits>;

template <class T>
using VXStringToOwnedPtrMap = VXOwnedPtrMap<VXString, T, VXStringNoCaseTraits>;

using VXStringUniqueList = VXUniqueList<VXString, VXStringNoCaseTraits>;

using VXStringCRCUniqueList = VXUniqueList<VXString, VXStringCrcNoCaseTraits>;
