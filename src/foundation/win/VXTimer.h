// Elapsed-time measurement and timed log blocks.
//
//   VXTimer              high precision: the performance counter, checked against the tick count
//   VXTimerLowPrecision  the system tick count (about 10-16 ms resolution)
//   VXTimingLog          a scoped log block: "Start" when created, "Finish (%d ms)" or
//                        "Finish (result: %d) (%d ms)" when it goes
//
// Thread: a timer or a timing block is used by one thread at a time.
#pragma once

#include <cstdint>

#include "foundation/VXString.h"

class VXTimer {
public:
    // Starts measuring now.
    VXTimer();
    virtual ~VXTimer() = default;

    virtual void Restart();
    // Milliseconds since the last start. A performance counter that is missing, or that disagrees
    // with the tick count by more than a second (a counter that jumps on some processors and
    // virtual machines), is replaced by the tick count. With |restart| the timer starts again now.
    virtual double GetElapsed(bool restart = false);

private:
    uint32_t tickBase_ = 0;
    int64_t counterBase_ = 0;       // 0 when the performance counter is not available
    double millisecondsPerTick_ = 0;
};

class VXTimerLowPrecision {
public:
    VXTimerLowPrecision();
    virtual ~VXTimerLowPrecision() = default;

    virtual void Restart();
    // Milliseconds since the last start (wraps correctly across the 49.7-day tick count overflow).
    virtual uint32_t GetElapsed(bool restart = false);

private:
    uint32_t tickBase_ = 0;
};

// Writes a timed block to the log (VXLog) under |name|: "Start" now, and when the object goes
// "Finish (<n> ms)", or "Finish (result: <r>) (<n> ms)" once SetResult was called. |level| is the
// log level of every line (VXLogLevel; 0 is the ordinary information level).
class VXTimingLog {
public:
    explicit VXTimingLog(const VXString& name, bool enabled = true, int level = 0);
    ~VXTimingLog();
    VXTimingLog(const VXTimingLog&) = delete;
    VXTimingLog& operator=(const VXTimingLog&) = delete;

    void SetResult(int result) { result_ = result; }
    const VXString& Name() const { return name_; }
    // Writes one line of the block under its name (nothing when the block is disabled).
    void Log(std::u16string_view text) const;
    template <class... Args>
    void LogFormat(std::u16string_view format, const Args&... args) const {
        if (enabled_) Log(VXString::Formatted(format, args...).View());
    }

private:
    // Marks "no result set". A real result could equal it; the marker was chosen to be unlikely.
    static constexpr int32_t kNoResult = static_cast<int32_t>(0x8A33F231u);

    int level_;
    VXString name_;
    bool enabled_;
    VXTimerLowPrecision timer_;
    int32_t result_ = kNoResult;
};
