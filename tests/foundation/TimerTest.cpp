// Timers and the timed log block.
#include "foundation/win/VXTimer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/LogCapture.h"

namespace {

// GetElapsed(true) returns the reading and restarts the timer. The 100 ms lower bound leaves room
// for a 120 ms sleep, and 10000 only catches wildly wrong units.
TEST(Timers, MeasureElapsedTimeAndRestart) {
    VXTimer precise;
    VXTimerLowPrecision coarse;
    ::Sleep(120);
    const double preciseElapsed = precise.GetElapsed(true);
    const uint32_t coarseElapsed = coarse.GetElapsed(true);
    EXPECT_GE(preciseElapsed, 100.0);
    EXPECT_LT(preciseElapsed, 10000.0);
    EXPECT_GE(coarseElapsed, 100u);
    EXPECT_LT(coarseElapsed, 10000u);
    // Restarted: the next reading counts from the restart.
    EXPECT_LT(precise.GetElapsed(), preciseElapsed);
    EXPECT_LT(coarse.GetElapsed(), coarseElapsed);
}

TEST(TimingLog, WritesStartAndFinish) {
    struct Case {
        bool enabled;
        bool withResult;
        int result;
        // The pattern must match the whole last line, because the check uses regex_match.
        const char* finish;  // pattern of the last line; null: no lines at all
    };
    const Case cases[] = {
        {true, false, 0, "Finish \\(\\d+ ms\\)"},
        {true, true, 0, "Finish \\(result: 0\\) \\(\\d+ ms\\)"},
        {true, true, -42, "Finish \\(result: -42\\) \\(\\d+ ms\\)"},
        {false, true, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finish ? c.finish : "disabled");
        LogCapture log;
        {
            VXTimingLog block(u"Block", c.enabled);
            block.Log(u"working");
            if (c.withResult) block.SetResult(c.result);
        }
        // Texts keeps only the lines logged for the "Block" name.
        const auto lines = log.Texts(u"Block");
        // A disabled block writes no lines at all, not even Start.
        if (!c.finish) {
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], u"Start");
        EXPECT_EQ(lines[1], u"working");
        EXPECT_TRUE(std::regex_match(VXString(lines[2]).ToUtf8(), std::regex(c.finish))) << VXString(lines[2]).ToUtf8();
    }
}

// A block that never gets SetResult writes a finish line without any result text.
TEST(TimingLog, TheMarkerValueIsNotTakenForAResult) {
    LogCapture log;
    { VXTimingLog block(u"Block"); }
    const auto lines = log.Texts(u"Block");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].find(u"result"), std::u16string::npos);
}

}  // namespace
