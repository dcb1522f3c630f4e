/*
 * Computes processor feature bits from the answers of an ICpuidSource, checks a browser version
 * text against a minimum, and hands out the fixed texts of the environment checks' messages.
 * ComputeProcessorFeatures asks leaf 0 first and reads each further leaf only when the
 * highest-leaf answer reports it. It reuses one register array, so each block reads its values
 * right after its own call. No function keeps state between calls; the message records are
 * function-local statics that live for the whole process.
 */
#include "installer/core/EnvironmentRules.h"


namespace {

// Shifts bit |bit| down to position 0 and masks off the rest: Bit(0x00800000, 23) is 1.
constexpr bool Bit(uint32_t value, int bit) { return (value >> bit) & 1u; }

}  // namespace

uint32_t ComputeProcessorFeatures(ICpuidSource& source) {
    uint32_t features = kCpuComputed;
    uint32_t registers[4] = {};
    // Leaf 0's EAX gives the highest standard leaf, and its EBX begins the vendor text.
    source.Cpuid(0, registers);
    const uint32_t highestLeaf = registers[0];
    // The vendor text is EBX, EDX, ECX; its first four letters are EBX.
    const bool intel = registers[1] == 0x756E6547u;  // "Genu"
    // A processor that reports highest leaf 0 gets only kCpuComputed plus any extended-leaf bits.
    if (highestLeaf >= 1) {
        source.Cpuid(1, registers);
        const uint32_t signature = registers[0];
        const uint32_t ecx = registers[2];
        const uint32_t edx = registers[3];
        if (Bit(edx, 23)) features |= kCpuMmx;
        if (Bit(edx, 25)) features |= kCpuSse;
        if (Bit(edx, 26)) features |= kCpuSse2;
        if (Bit(ecx, 0)) features |= kCpuSse3;
        if (Bit(ecx, 9)) features |= kCpuSsse3;
        if (Bit(ecx, 19)) features |= kCpuSse41;
        if (Bit(ecx, 20)) features |= kCpuSse42;
        // XGETBV exists only where Windows enabled it (OSXSAVE); asking without it faults.
        if (Bit(ecx, 28) && Bit(ecx, 27) && (source.ReadXcr0() & 0x6u) == 0x6u) features |= kCpuAvx;
        const uint32_t family = (signature >> 8) & 0xFu;
        // Base model (bits 4 to 7) plus extended model (bits 16 to 19) moved up four bits:
        // signature 0x000106C2 gives family 6 and model 0xC + 0x10 = 28.
        const uint32_t model = ((signature >> 4) & 0xFu) + (((signature >> 16) & 0xFu) << 4);
        if (intel && family == 6 && (model == 28 || model == 38 || model == 54)) features |= kCpuIntelAtom;
    }
    // The extended range is queried whatever leaf 0 reported; EAX of 80000000h gives the highest
    // extended leaf.
    source.Cpuid(0x80000000u, registers);
    if (registers[0] >= 0x80000001u) {
        source.Cpuid(0x80000001u, registers);
        if (Bit(registers[2], 6)) features |= kCpuLzcnt;
        if (Bit(registers[3], 29)) features |= kCpuLongMode;
    }
    return features;
}

bool IsBrowserVersionNewEnough(bool controlCreated, std::u16string_view installedVersion,
                               std::u16string_view minimumVersion) {
    // Without the control the version texts are not looked at.
    if (!controlCreated) return false;
    VXString installed(installedVersion);
    installed.Trim();
    VXString minimum(minimumVersion);
    minimum.Trim();
    const VXVersionValue have = VXVersionFromText(installed.IsEmpty() ? kUnknownBrowserVersion : installed.View());
    const VXVersionValue need = VXVersionFromText(minimum.IsEmpty() ? kDefaultMinimumBrowserVersion : minimum.View());
    return have >= need;
}

// Each id maps to its own static record, so the returned reference stays valid for the whole
// process.
const CEnvironmentMessage& EnvironmentMessage(CEnvironmentMessageId id) {
    static const CEnvironmentMessage kNoRights = {
        u"Information",
        {u"Sorry, but you do not have sufficient rights to install the program.\r\n",
         u"Please make sure you have administrative rights before you begin the installation.", u""}};
    static const CEnvironmentMessage kProductRunning = {
        u" Open",
        {u"Install Wizard has detected a running copy of %s.\r\n\r\n",
         u"Do you want Install Wizard to close %s and continue setup?", u""}};
    static const CEnvironmentMessage kPleaseClose = {
        u"Please Close ",
        {u"Install Wizard could not close the running copy of %s.\r\n",
         u"Please manually close %s and then press 'OK'.\r\n\r\n",
         u"If you can not close %s restart your computer and run Install Wizard again."}};
    static const CEnvironmentMessage kStillRunning = {
        u"Install Wizard Error",
        {u"%s is still running.  Install Wizard can not continue.\r\n\r\n",
         u"Please restart your computer and run Install Wizard again.", u""}};
    static const CEnvironmentMessage kNoSse2 = {
        u"SSE2 Not Available",
        {u"The %s Install Wizard failed to detect an SSE2-capable CPU.\r\n\r\n",
         u"%s requires SSE2 capabilities to run.  Setup will now abort.", u""}};
    static const CEnvironmentMessage kWindowsTooOld = {
        u"Operating System Not Supported",
        {u"The %s Install Wizard can not run on this version of Microsoft Windows.\r\n\r\n",
         u"%s requires Windows 2000 or later.  Setup will now abort.", u""}};
    switch (id) {
        case CEnvironmentMessageId::kNoRights: return kNoRights;
        case CEnvironmentMessageId::kProductRunning: return kProductRunning;
        case CEnvironmentMessageId::kPleaseClose: return kPleaseClose;
        case CEnvironmentMessageId::kStillRunning: return kStillRunning;
        case CEnvironmentMessageId::kNoSse2: return kNoSse2;
        case CEnvironmentMessageId::kWindowsTooOld: return kWindowsTooOld;
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which then gets
    // the no-rights message.
    return kNoRights;
}
