/*
 * Decides whether the SSE2 twins may run. Processor support is checked once and cached, and a
 * separate atomic flag, on at start, lets callers switch the twins off.
 */
#include "foundation/VXVectorPaths.h"

#include <atomic>

namespace {

bool ProcessorHasSse2() {
#if VX_SSE2_TWINS && defined(__x86_64__)
    return true;  // part of the x86-64 base
#elif VX_SSE2_TWINS
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

std::atomic<bool>& Enabled() {
    static std::atomic<bool> enabled{true};
    return enabled;
}

}  // namespace

bool VXVectorPathsAvailable() {
    static const bool available = ProcessorHasSse2();
    return available;
}

bool VXVectorPathsEnabled() { return VXVectorPathsAvailable() && Enabled().load(std::memory_order_relaxed); }

// Returns the previous flag, even on a build or processor without SSE2.
bool VXSetVectorPathsEnabled(bool enabled) { return Enabled().exchange(enabled, std::memory_order_relaxed); }
