/*
 * Tests for the case-insensitive string containers and the leading-character counters. VXStringMap
 * folds the case of its keys when it hashes and compares them. Iteration walks the buckets in
 * ascending order of the folded multiplicative hash, taken modulo the bucket count. Lookups must
 * agree across every key type accepted, and the owning map must delete values it replaces, removes
 * or still holds at destruction. The unique lists must reject case variants, and the CRC-keyed
 * list must still tell apart names whose CRCs collide.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/VXCrc32.h"
#include "foundation/VXStringLeading.h"
#include "foundation/VXStringMap.h"
#include "foundation/VXStringPrint.h"

namespace {

// The documented hash, computed here independently of the library.
uint32_t ExpectedHash(std::u16string_view text) {
    // Only ASCII A to Z are lowered, by adding 32. The library also folds Latin-1 and Greek
    // letters (see the lookup cases), so this matches its hash only for ASCII keys, and every key
    // in the bucket test is ASCII. The unsigned arithmetic wraps modulo 2^32.
    uint32_t hash = 0;
    for (char16_t c : text) {
        char16_t folded = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        hash = folded + hash * 65599u;
    }
    return hash;
}

TEST(StringMap, KeysDifferingOnlyInCaseAreOneNode) {
    VXStringMap<int> map;  // 7 buckets
    ASSERT_EQ(map.BucketCount(), 7);
    map.Set(u"Alpha", 1);
    map.Set(u"ALPHA", 2);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Get(u"alpha"), 2);
    // A second Set with a differently cased key replaces the value but keeps the key as it was
    // first spelled.
    EXPECT_EQ(map.KeyAt(map.First()), VXString(u"Alpha"));  // the first spelling stays
}

TEST(StringMap, BucketsFollowTheFoldedHash) {
    const char16_t* keys[] = {u"Name", u"Version", u"PATH", u"x", u"Install.xml", u"Silent", u"NoRun", u"vx"};
    VXStringMap<int> map;
    for (const char16_t* key : keys) map.Set(key, 0);
    ASSERT_EQ(map.BucketCount(), 7);
    int lastBucket = -1;
    // Because iteration goes bucket by bucket, the recomputed bucket index can only stay the same
    // or grow. Starting lastBucket at -1 lets the first key pass.
    for (VXMapPosition p = map.First(); p; p = map.Next(p)) {
        int bucket = static_cast<int>(ExpectedHash(map.KeyAt(p).View()) % 7);
        EXPECT_GE(bucket, lastBucket) << map.KeyAt(p).ToUtf8();
        lastBucket = bucket;
    }
    // Checks the helper itself: "AB" folds to 'a' (97), giving 97, then 'b' + 97 * 65599.
    EXPECT_EQ(ExpectedHash(u"AB"), (u'a' * 65599u) + u'b');
}

using namespace std::literals;

struct LookupCase {
    std::u16string_view stored;
    std::u16string_view asked;
    bool found;
};
// Each case gives the stored key, the key asked for, and whether the lookup must succeed; the sv
// literal keeps the embedded zero as a second character.
const LookupCase kLookupCases[] = {
    {u"Alpha", u"aLPHA", true},
    {u"File.MID", u"file.mid", true},
    {u"\u00C4RGER", u"\u00E4rger", true},         // Latin-1 letters fold
    {u"\u0391\u03B2", u"\u03B1\u0392", true},     // so do Greek ones
    {u"Stra\u00DFe", u"STRASSE", false},          // no multi-character folds
    {u"Silent", u"Silent ", false},
    {u"", u"", true},
    {u"a"sv, u"a\0"sv, false},  // an embedded zero counts
};

TEST(StringMap, LookupsIgnoreCaseOnly) {
    for (const auto& c : kLookupCases) {
        // Copying into a std::u16string keeps the embedded zero, so the string overload sees the
        // same length as the view.
        std::u16string asked(c.asked);
        SCOPED_TRACE(VXString(c.stored).ToUtf8() + " / " + VXString(asked).ToUtf8());
        VXStringMap<VXString> map;
        map.Set(VXString(c.stored), VXString(u"value"));
        // All four lookup forms must give the same answer for the same text.
        EXPECT_EQ(map.Contains(std::u16string_view(asked)), c.found);
        EXPECT_EQ(map.Contains(asked), c.found);
        EXPECT_EQ(map.Contains(VXString(asked)), c.found);
        EXPECT_EQ(map.Find(std::u16string_view(asked)) != nullptr, c.found);
    }
    VXStringMap<int> map;
    map.Set(u"", 5);
    // Get returns 5 rather than the default -1, so a null pointer finds the entry stored under the
    // empty key.
    EXPECT_EQ(map.Get(static_cast<const char16_t*>(nullptr), -1), 5);  // a null text is the empty name
}

TEST(StringMap, RehashKeepsEveryNameAndRemovalWorksDuringBuildUp) {
    VXStringMap<int> map;
    for (int k = 0; k < 5000; ++k) {
        map.Set(VXString::Formatted(u"Key %d", k), k);
        if (k % 4 == 3) {
            // At each k with k % 4 == 3, the key k - 1 is removed while spelled in upper case.
            // That removes exactly the 1250 keys with k % 4 == 2 and leaves 3750.
            EXPECT_TRUE(map.Remove(VXString::Formatted(u"KEY %d", k - 1)));
        }
    }
    EXPECT_EQ(map.Count(), 5000 - 1250);
    // The count read back afterwards is 15, not the 10 passed in, so the argument does not set the
    // bucket count exactly.
    map.SetBucketCount(10, true);
    EXPECT_EQ(map.BucketCount(), 15);
    std::set<int> seen;
    for (auto [key, value] : map) {
        // Each key must come back in its original "Key" spelling, and each value must appear once.
        EXPECT_EQ(key, VXString::Formatted(u"Key %d", value));
        EXPECT_TRUE(seen.insert(value).second);
    }
    EXPECT_EQ(seen.size(), 3750u);
    for (int k = 0; k < 5000; ++k) EXPECT_EQ(map.Contains(VXString::Formatted(u"key %d", k)), k % 4 != 2) << k;
}

struct Owned {
    // The counter is static and outlives every map, so the test resets it before it starts
    // counting.
    static int deleted;
    ~Owned() { ++deleted; }
};
int Owned::deleted = 0;

TEST(StringMap, OwningMapDeletesReplacedRemovedAndRemainingValues) {
    Owned::deleted = 0;
    {
        VXStringToOwnedPtrMap<Owned> map;
        map.Set(u"One", new Owned);
        map.Set(u"Two", new Owned);
        map.Set(u"ONE", new Owned);  // replaces: the first object goes
        EXPECT_EQ(Owned::deleted, 1);
        EXPECT_TRUE(map.Remove(u"two"));
        EXPECT_EQ(Owned::deleted, 2);
        // Detach hands the object back without deleting it and takes the entry out, leaving the
        // map empty.
        Owned* kept = map.Detach(u"one");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(map.Count(), 0);
        map.Set(u"Three", new Owned);
        delete kept;
        EXPECT_EQ(Owned::deleted, 3);
    }
    // Leaving the scope destroys the map, which deletes the remaining "Three" object: the fourth
    // deletion.
    EXPECT_EQ(Owned::deleted, 4);
}

TEST(StringUniqueList, NamesAreAddedOnceWhateverTheirCase) {
    VXStringUniqueList names;
    EXPECT_TRUE(names.Add(u"Readme.txt"));
    // Add returns false for a name already present in any case and leaves the stored spelling
    // unchanged.
    EXPECT_FALSE(names.Add(u"README.TXT"));
    EXPECT_TRUE(names.Add(u"Thumbs.db"));
    EXPECT_TRUE(names.Contains(u"thumbs.DB"));
    EXPECT_EQ(names.Count(), 2);
    std::set<std::string> seen;
    for (const VXString& name : names) seen.insert(name.ToUtf8());
    EXPECT_EQ(seen, (std::set<std::string>{"Readme.txt", "Thumbs.db"}));
}

// ---------------------------------------------------------------------------------------------------
// CRC-keyed set

TEST(StringCrcUniqueList, CrcIsTheStandardOneOverTheFoldedText) {
    // 0xCBF43926 is the well-known check value of the standard CRC-32 over "123456789".
    EXPECT_EQ(VXCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(VXCrc32("", 0), 0u);
    // The third argument carries a running CRC, so feeding "12345" and then "6789" equals the CRC
    // of the whole text.
    EXPECT_EQ(VXCrc32("6789", 4, VXCrc32("12345", 5)), 0xCBF43926u);
    // "ab" as UTF-16LE bytes 61 00 62 00.
    const unsigned char ab[] = {0x61, 0, 0x62, 0};
    // The no-case CRC runs over the folded text as UTF-16LE bytes, two bytes per character.
    EXPECT_EQ(VXCrc32NoCase(u"AB"), VXCrc32(ab, sizeof ab));
    std::u16string longName(300, u'Q');
    std::u16string longFolded(300, u'q');
    EXPECT_EQ(VXCrc32NoCase(longName), VXCrc32(longFolded.data(), longFolded.size() * 2));
}

TEST(StringCrcUniqueList, NamesWithTheSameCrcStayDistinct) {
    // Two different names with the same CRC-32 of their UTF-16 text.
    const char16_t* first = u"name84960991";
    const char16_t* second = u"NAME100200620";
    // Both names fold to the same CRC, so the list has to compare the names themselves, not only
    // their CRCs.
    ASSERT_EQ(VXCrc32NoCase(first), VXCrc32NoCase(second));
    ASSERT_EQ(VXCrc32NoCase(first), 0xE7BC70AAu);
    VXStringCRCUniqueList names;
    EXPECT_TRUE(names.Add(first));
    EXPECT_TRUE(names.Add(second));
    // A case variant of the first name is still rejected as a duplicate.
    EXPECT_FALSE(names.Add(u"Name84960991"));
    EXPECT_EQ(names.Count(), 2);
    EXPECT_TRUE(names.Remove(u"name100200620"));
    EXPECT_TRUE(names.Contains(first));
    EXPECT_FALSE(names.Contains(second));
}

// ---------------------------------------------------------------------------------------------------
// Leading characters

struct LeadingCase {
    const char16_t* text;
    int whitespace;
    int alpha;
    int word;
    int digit;
};
// Each count is the length of the run of that class at the start of the text. Word characters take
// in letters, digits and underscore, so "123abc" counts 6 as word, 3 as digit and 0 as alpha.
// "ab_12 x" counts 5 as word and 2 as alpha.
const LeadingCase kLeadingCases[] = {
    {u"", 0, 0, 0, 0},
    {u"  \t\r\nx", 5, 0, 0, 0},
    {u"abc def", 0, 3, 3, 0},
    {u"ab_12 x", 0, 2, 5, 0},
    {u"123abc", 0, 0, 6, 3},
    {u"\u00E9t\u00E9-", 0, 3, 3, 0},
    {u"\u00A0\u3000a", 2, 0, 0, 0},
    {u"_", 0, 0, 1, 0},
    {u"\u0661", 0, 1, 1, 0},  // other scripts' digits are word characters, not decimal digits
};

TEST(LeadingCharacters, CountTheLeadingRunOfEachClass) {
    const VXStringLeadingWhitespaceCharacters whitespace;
    const VXStringLeadingAlphaCharacters alpha;
    const VXStringLeadingWordCharacters word;
    const VXStringLeadingDigitCharacters digit;
    for (const auto& c : kLeadingCases) {
        SCOPED_TRACE(VXString(c.text).ToUtf8());
        EXPECT_EQ(whitespace(c.text), c.whitespace);
        EXPECT_EQ(alpha(c.text), c.alpha);
        EXPECT_EQ(word(c.text), c.word);
        EXPECT_EQ(digit(c.text), c.digit);
    }
    // Skip returns the rest of the text after the leading run.
    EXPECT_EQ(whitespace.Skip(u"  x y"), std::u16string_view(u"x y"));
    // Calls through a base-class reference must reach the digit counter.
    const VXStringGetLeadingCharacters& counter = digit;
    EXPECT_EQ(counter(u"42 "), 2);
}

}  // namespace
