// The environment checks' rules: the processor's feature bits from CPUID answers (XGETBV asked only
// where Windows enabled it), the supported Windows versions and the browser's version.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "installer/core/EnvironmentRules.h"

namespace {

// CPUID answers by leaf; a leaf not in the table answers zeros. XGETBV faults (a test failure) unless
// leaf 1 reports OSXSAVE.
class TableCpuid final : public ICpuidSource {
public:
    // Keyed by leaf, each array holds the four registers in the order Cpuid writes them. Index 2
    // of leaf 1 is the word tested for OSXSAVE. Index 0 of leaf 0 decides whether leaf 1 is read
    // at all: the "no leaf 1" row sets it to 0, and its leaf 1 bits are ignored.
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;
    // Returned by every ReadXcr0 call. Rows use 0x7 where AVX should count and 0x3 where it should
    // not.
    uint64_t xcr0 = 0;
    // Counts ReadXcr0 calls so each row can check how often XGETBV is asked. The rows expect one
    // call only when leaf 1 reports both AVX and OSXSAVE, and none otherwise.
    int xcr0Reads = 0;
    void Cpuid(uint32_t leaf, uint32_t registers[4]) override {
        auto found = leaves.find(leaf);
        // A leaf missing from the table fills all four registers with zero, so an unlisted leaf
        // reads as one that reports no features.
        for (int i = 0; i < 4; ++i) registers[i] = found == leaves.end() ? 0 : found->second[static_cast<size_t>(i)];
    }
    uint64_t ReadXcr0() override {
        ++xcr0Reads;
        auto leaf1 = leaves.find(1);
        // Bit 27 of index 2 in leaf 1 is the same bit as kOsxsave. ADD_FAILURE records the failure
        // but lets the call go on and still return xcr0.
        if (leaf1 == leaves.end() || !((leaf1->second[2] >> 27) & 1u)) {
            ADD_FAILURE() << "XGETBV without OSXSAVE: the installer would crash here";
        }
        return xcr0;
    }
};

constexpr uint32_t kGenu = 0x756E6547u, kIneI = 0x49656E69u, kNtel = 0x6C65746Eu;  // "GenuineIntel"
constexpr uint32_t kAuth = 0x68747541u, kEnti = 0x69746E65u, kCamd = 0x444D4163u;  // "AuthenticAMD"
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;

// Family 6 signatures: base model in bits 4..7, extended model in bits 16..19.
constexpr uint32_t Signature(uint32_t family, uint32_t model) {
    // Worked example: Signature(6, 28) gives 0x600 | (0xC << 4) | (1 << 16) = 0x106C0. Models
    // above 15 need the extended field, so 28, 38 and 54 all set bits 16..19.
    return (family << 8) | ((model & 0xFu) << 4) | ((model >> 4) << 16);
}

// One row: the leaves and XCR0 value fed to TableCpuid, then the feature word, the pass result and
// the XGETBV count the code must produce.
struct CpuCase {
    const char* what;
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;
    uint64_t xcr0;
    uint32_t expected;
    bool passes;  // MMX and SSE2
    // Expected number of ReadXcr0 calls for this row.
    int xcr0Reads;
};

TEST(ProcessorFeatures, ComputedFromTheCpuidAnswers) {
    // kCpuComputed is set in every row's expectation, even for an empty table, so the expected
    // words are never zero.
    const uint32_t basic = kCpuComputed | kCpuMmx | kCpuSse | kCpuSse2;
    const CpuCase cases[] = {
        {"nothing reported", {}, 0, kCpuComputed, false, 0},
        {"no leaf 1: its bits are not read", {{0, {0, kGenu, kNtel, kIneI}}, {1, {0, 0, 0, kMmx | kSse | kSse2}}}, 0,
         kCpuComputed, false, 0},
        {"MMX, SSE, SSE2", {{0, {1, kAuth, kCamd, kEnti}}, {1, {Signature(15, 1), 0, 0, kMmx | kSse | kSse2}}}, 0,
         basic, true, 0},
        {"SSE2 without MMX fails", {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, 0, kSse | kSse2}}}, 0,
         kCpuComputed | kCpuSse | kCpuSse2, false, 0},
        {"MMX without SSE2 fails", {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, 0, kMmx | kSse}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse, false, 0},
        {"SSE3, SSSE3, SSE4.1, SSE4.2",
         {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, 1u | (1u << 9) | (1u << 19) | (1u << 20), kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2 | kCpuSse3 | kCpuSsse3 | kCpuSse41 | kCpuSse42, true, 0},
        {"AVX saved by Windows", {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, kAvx | kOsxsave, kMmx | kSse2}}}, 0x7,
         kCpuComputed | kCpuMmx | kCpuSse2 | kCpuAvx, true, 1},
        {"AVX without OSXSAVE: XGETBV is not asked, AVX is absent",
         {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, kAvx, kMmx | kSse2}}}, 0x7, kCpuComputed | kCpuMmx | kCpuSse2, true,
         0},
        {"AVX state not saved", {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, kAvx | kOsxsave, kMmx | kSse2}}}, 0x3,
         kCpuComputed | kCpuMmx | kCpuSse2, true, 1},
        {"OSXSAVE without AVX", {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, kOsxsave, kMmx | kSse2}}}, 0x7,
         kCpuComputed | kCpuMmx | kCpuSse2, true, 0},
        {"extended leaf reported",
         {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, 0, kMmx | kSse2}}, {0x80000000u, {0x80000008u, 0, 0, 0}},
          {0x80000001u, {0, 0, 1u << 6, 1u << 29}}},
         0, kCpuComputed | kCpuMmx | kCpuSse2 | kCpuLzcnt | kCpuLongMode, true, 0},
        {"extended leaf not reported: not read",
         {{0, {1, kAuth, kCamd, kEnti}}, {1, {0, 0, 0, kMmx | kSse2}}, {0x80000000u, {0x80000000u, 0, 0, 0}},
          {0x80000001u, {0, 0, 1u << 6, 1u << 29}}},
         0, kCpuComputed | kCpuMmx | kCpuSse2, true, 0},
        {"Intel family 6 model 28", {{0, {1, kGenu, kNtel, kIneI}}, {1, {Signature(6, 28), 0, 0, kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2 | kCpuIntelAtom, true, 0},
        {"Intel family 6 model 38", {{0, {1, kGenu, kNtel, kIneI}}, {1, {Signature(6, 38), 0, 0, kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2 | kCpuIntelAtom, true, 0},
        {"Intel family 6 model 54", {{0, {1, kGenu, kNtel, kIneI}}, {1, {Signature(6, 54), 0, 0, kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2 | kCpuIntelAtom, true, 0},
        {"Intel family 6 model 42", {{0, {1, kGenu, kNtel, kIneI}}, {1, {Signature(6, 42), 0, 0, kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2, true, 0},
        {"Intel family 15 model 28", {{0, {1, kGenu, kNtel, kIneI}}, {1, {Signature(15, 28), 0, 0, kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2, true, 0},
        {"AMD family 6 model 28", {{0, {1, kAuth, kCamd, kEnti}}, {1, {Signature(6, 28), 0, 0, kMmx | kSse2}}}, 0,
         kCpuComputed | kCpuMmx | kCpuSse2, true, 0},
    };
    for (const CpuCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh TableCpuid per row keeps xcr0Reads starting from zero.
        TableCpuid cpuid;
        cpuid.leaves = c.leaves;
        cpuid.xcr0 = c.xcr0;
        const uint32_t features = ComputeProcessorFeatures(cpuid);
        EXPECT_EQ(features, c.expected);
        // Across the rows, the pass result follows only MMX and SSE2 together. SSE alone never
        // decides it.
        EXPECT_EQ(HasRequiredProcessorFeatures(features), c.passes);
        // Checks that the AVX path asks XGETBV only when OSXSAVE is reported, which keeps
        // TableCpuid's failure from firing.
        EXPECT_EQ(cpuid.xcr0Reads, c.xcr0Reads);
    }
}

// Codes 1005 through 1999 are supported. The rows probe both edges, 1004/1005 and 1999/2000, plus
// 0 and a negative code.
TEST(EnvironmentRules, WindowsFrom2000OnTheNtLine) {
    const struct {
        int code;
        bool supported;
    } cases[] = {{0, false},    {1000, false}, {1003, false}, {1004, false}, {1005, true},
                 {1006, true},  {1009, true},  {1012, true},  {1013, true},  {1999, true},
                 {2000, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsSupportedWindowsCode(c.code), c.supported);
    }
}

TEST(EnvironmentRules, BrowserVersionAgainstTheMinimum) {
    const struct {
        const char* what;
        bool created;
        std::u16string_view installed;
        std::u16string_view minimum;
        bool enough;
    } cases[] = {
        {"XP's browser passes the default minimum", true, u"6.0.2900.2180", u"", true},
        {"no Version value reads as 1.0.0.0", true, u"", u"", false},
        {"1.0.0.0 against the default", true, u"1.0.0.0", u"", false},
        {"exactly the minimum", true, u"5.0.0.0", u"", true},
        {"just below the minimum", true, u"4.99.65535.65535", u"", false},
        {"control cannot be created", false, u"11.0.9600.18376", u"", false},
        {"prefix's browser against a higher minimum", true, u"9.11.9600.18376", u"11.0.0.0", false},
        {"prefix's browser against a lower minimum", true, u"9.11.9600.18376", u"8.0", true},
        {"blank minimum is the default", true, u"6.0", u"   ", true},
        {"parts compared as numbers, not text", true, u"10.0.0.0", u"9.0.0.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // created, installed and minimum go straight to the rule. The table itself holds only
        // literals, so the views stay valid.
        EXPECT_EQ(IsBrowserVersionNewEnough(c.created, c.installed, c.minimum), c.enough);
    }
}

}  // namespace
