// The rules of the environment checks that need no system: which processors, Windows versions and
// browser versions the product runs on, and the checks' texts.
//
// Platform-free. Thread: any (pure functions; ComputeProcessorFeatures asks only its |source|).
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXVersion.h"

// Processor feature bits. Bit 0 marks the set as computed.
enum CProcessorFeature : uint32_t {
    kCpuComputed = 1u << 0,
    kCpuMmx = 1u << 1,        // leaf 1, EDX bit 23
    kCpuSse = 1u << 2,        // leaf 1, EDX bit 25
    kCpuSse2 = 1u << 3,       // leaf 1, EDX bit 26
    kCpuSse3 = 1u << 4,       // leaf 1, ECX bit 0
    kCpuSsse3 = 1u << 5,      // leaf 1, ECX bit 9
    kCpuLzcnt = 1u << 6,      // leaf 80000001h, ECX bit 6 (SSE4a on AMD)
    kCpuSse41 = 1u << 7,      // leaf 1, ECX bit 19
    kCpuSse42 = 1u << 8,      // leaf 1, ECX bit 20
    kCpuAvx = 1u << 9,        // leaf 1, ECX bit 28, and Windows saves the AVX state (XCR0 bits 1 and 2)
    kCpuLongMode = 1u << 10,  // leaf 80000001h, EDX bit 29
    kCpuIntelAtom = 1u << 16, // GenuineIntel family 6, model 28, 38 or 54
};

// Where the processor's answers come from: the CPUID instruction, or a test's table.
class ICpuidSource {
public:
    // EAX, EBX, ECX, EDX of CPUID for |leaf| (sub-leaf 0).
    virtual void Cpuid(uint32_t leaf, uint32_t registers[4]) = 0;
    // XGETBV register 0. Only ever asked when leaf 1 reports OSXSAVE (ECX bit 27): on a Windows that
    // does not enable it the instruction faults.
    virtual uint64_t ReadXcr0() = 0;

protected:
    ~ICpuidSource() = default;
};

// The feature bits above. Leaf 1 is read only when leaf 0 reports it, and the extended leaf
// 80000001h only when leaf 80000000h reports it; AVX counts only when the processor has it, reports
// OSXSAVE and XCR0 shows the SSE and AVX states saved.
uint32_t ComputeProcessorFeatures(ICpuidSource& source);

// MMX and SSE2 both reported: what the product's code needs.
constexpr bool HasRequiredProcessorFeatures(uint32_t features) {
    return (features & (kCpuMmx | kCpuSse2)) == (kCpuMmx | kCpuSse2);
}

// Windows 2000 (1005) up to, not including, 2000: the NT line from Windows 2000 on.
constexpr bool IsSupportedWindowsCode(int code) { return code >= 1005 && code <= 1999; }

// The browser version the product needs when the product setting gives none.
inline constexpr std::u16string_view kDefaultMinimumBrowserVersion = u"5.0.0.0";
// The registered browser version when the registry has none.
inline constexpr std::u16string_view kUnknownBrowserVersion = u"1.0.0.0";

// The browser control can be created and |installedVersion| (a version text from the registry; empty
// counts as "1.0.0.0") is at least |minimumVersion| (the product setting; empty counts as "5.0.0.0"),
// compared as version values.
bool IsBrowserVersionNewEnough(bool controlCreated, std::u16string_view installedVersion,
                               std::u16string_view minimumVersion);

// A message of the checks: caption and text before translation, as pieces each translated on its own
// and then joined, formatted with the product's name after translation.
struct CEnvironmentMessage {
    std::u16string_view caption;
    std::u16string_view pieces[3];
};
enum class CEnvironmentMessageId {
    kNoRights,          // "Information"
    kProductRunning,    // name code 1 + " Open" (the caption is the suffix)
    kPleaseClose,       // "Please Close " + name code 0 (the caption is the prefix)
    kStillRunning,      // "Install Wizard Error"
    kNoSse2,            // "SSE2 Not Available"
    kWindowsTooOld,     // "Operating System Not Supported"
};
const CEnvironmentMessage& EnvironmentMessage(CEnvironmentMessageId id);
