/*
 * Measures elapsed time and logs timed blocks. VXTimer keeps a tick-count base and a
 * performance-counter base, and trusts the counter only while it agrees with the ticks.
 * VXTimerLowPrecision keeps only the tick base. VXTimingLog writes "Start" through VXLog when it
 * is created and "Finish" with its low-precision reading when it is destroyed.
 */
#include "foundation/win/VXTimer.h"

#include <windows.h>

#include <cmath>

#include "foundation/win/VXSupportModules.h"

namespace {

int64_t ReadCounter() {
    LARGE_INTEGER now{};
    // A return of 0 doubles as the "no counter" marker, so a failed read is handled like a missing
    // counter.
    return ::QueryPerformanceCounter(&now) ? now.QuadPart : 0;
}

}  // namespace

VXTimer::VXTimer() {
    LARGE_INTEGER frequency{};
    if (::QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        // For example, a frequency of 10,000,000 gives 0.0001 ms per count. Without a usable
        // frequency the value stays 0, and Restart never reads the counter.
        millisecondsPerTick_ = 1000.0 / static_cast<double>(frequency.QuadPart);
    }
    Restart();
}

void VXTimer::Restart() {
    tickBase_ = ::GetTickCount();
    counterBase_ = millisecondsPerTick_ > 0 ? ReadCounter() : 0;
}

double VXTimer::GetElapsed(bool restart) {
    const int64_t counter = counterBase_ != 0 ? ReadCounter() : 0;
    const uint32_t tick = ::GetTickCount();
    // The subtraction is done as uint32_t, so it wraps: a base of 0xFFFFFFF0 and a tick of 0x10
    // give 32 ms.
    const double byTicks = static_cast<double>(static_cast<uint32_t>(tick - tickBase_));
    double elapsed = byTicks;
    if (counterBase_ != 0 && counter != 0) {
        const double byCounter = static_cast<double>(counter - counterBase_) * millisecondsPerTick_;
        if (std::fabs(byCounter - byTicks) <= 1000.0) elapsed = byCounter;
    }
    if (restart) {
        tickBase_ = tick;
        // A failed read stores 0 here, which leaves only the ticks in use until the next Restart.
        counterBase_ = counter;
    }
    return elapsed;
}

VXTimerLowPrecision::VXTimerLowPrecision() { Restart(); }

void VXTimerLowPrecision::Restart() { tickBase_ = ::GetTickCount(); }

uint32_t VXTimerLowPrecision::GetElapsed(bool restart) {
    const uint32_t tick = ::GetTickCount();
    const uint32_t elapsed = tick - tickBase_;
    if (restart) tickBase_ = tick;
    return elapsed;
}

VXTimingLog::VXTimingLog(const VXString& name, bool enabled, int level)
    : level_(level), name_(name), enabled_(enabled) {
    if (enabled_) VXLog(name_.View(), u"Start", level_);
}

VXTimingLog::~VXTimingLog() {
    if (!enabled_) return;
    // The reading is truncated to whole milliseconds.
    const int elapsed = static_cast<int>(timer_.GetElapsed());
    if (result_ == kNoResult) {
        VXLog(name_.View(), VXString::Formatted(u"Finish (%d ms)", elapsed).View(), level_);
    } else {
        VXLog(name_.View(), VXString::Formatted(u"Finish (result: %d) (%d ms)", result_, elapsed).View(), level_);
    }
}

void VXTimingLog::Log(std::u16string_view text) const {
    if (enabled_) VXLog(name_.View(), text, level_);
}
