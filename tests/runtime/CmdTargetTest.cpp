// VXCmdTarget: commands and timers reach the owner thread, in order; nothing reaches a destroyed target.
#include "runtime/VXCmdTarget.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a target saw; kept outside the target so that it can be read after the target is gone.
struct Seen {
    // One mutex guards all three vectors: callbacks append under it, and the helpers and tests
    // read under it while another thread may still be running.
    std::mutex lock;
    std::vector<VXCmd> commands;
    std::vector<int> timers;
    // Gets one entry per callback of either kind, in call order, so threads[i] matches commands[i]
    // only in tests where no timer fires.
    std::vector<DWORD> threads;  // thread of each callback

    size_t CommandCount() {
        std::lock_guard<std::mutex> hold(lock);
        return commands.size();
    }
    size_t TimerCount() {
        std::lock_guard<std::mutex> hold(lock);
        return timers.size();
    }
};

// Records every callback in the shared Seen and then calls an optional hook. The hook is called
// after the lock is released, so a hook that causes another callback does not lock the
// non-recursive mutex twice.
class RecordingTarget : public VXCmdTarget {
public:
    explicit RecordingTarget(Seen* seen) : seen_(seen) {}

    void OnCommand(const VXCmd& cmd) override {
        {
            std::lock_guard<std::mutex> hold(seen_->lock);
            seen_->commands.push_back(cmd);
            seen_->threads.push_back(::GetCurrentThreadId());
        }
        // This is the last statement, so a hook that deletes the target, as
        // ACommandThatDestroysTheTargetEndsTheProcessing does, leaves no member access after it.
        if (onCommand) onCommand(cmd);
    }
    void OnTimer(int id) override {
        {
            std::lock_guard<std::mutex> hold(seen_->lock);
            seen_->timers.push_back(id);
            seen_->threads.push_back(::GetCurrentThreadId());
        }
        if (onTimer) onTimer(id);
    }

    std::function<void(const VXCmd&)> onCommand;
    std::function<void(int)> onTimer;

private:
    // Not owned and never checked for null. Each test declares its Seen before the target so that
    // it outlives the target.
    Seen* seen_;
};

// Dispatches this thread's messages until |done| answers true or |milliseconds| have passed.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    // The difference is taken in unsigned DWORD arithmetic, so it stays correct when GetTickCount
    // wraps around.
    const DWORD began = ::GetTickCount();
    // The condition is checked before any waiting, so a condition that is already true returns
    // true at once without pumping.
    while (!done()) {
        if (::GetTickCount() - began > milliseconds) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        // A null window filter drains messages for every window of this thread, the targets'
        // hidden windows included, without TranslateMessage.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    return true;
}

void PumpFor(DWORD milliseconds) {
    // The condition never becomes true, so this always pumps for the whole period and discards the
    // false result. Tests use it to give late messages time to arrive before checking that nothing
    // more ran.
    PumpUntil([] { return false; }, milliseconds);
}

TEST(CmdTarget, OwnsAHiddenWindowOfItsOwnClass) {
    Seen seen;
    RecordingTarget target(&seen);
    EXPECT_TRUE(target.IsValid());
    EXPECT_EQ(target.OwnerThreadId(), ::GetCurrentThreadId());
    // Two targets on the same thread get different class names (checked below), so the name cannot
    // depend on the thread alone.
    EXPECT_TRUE(target.WindowClassName().StartsWith(u"Vexton Command Target Window Class - 0x"));
    EXPECT_FALSE(::IsWindowVisible(target.Window()));
    RecordingTarget other(&seen);
    EXPECT_NE(other.WindowClassName(), target.WindowClassName());
}

TEST(CmdTarget, TimersFireOnTheOwnerThread) {
    Seen seen;
    RecordingTarget target(&seen);
    // A 10 ms interval, and the wait for two firings shows that the timer repeats rather than
    // firing once.
    ASSERT_TRUE(target.SetTimer(7, 10));
    ASSERT_TRUE(PumpUntil([&] { return seen.TimerCount() >= 2; }, 5000));
    ASSERT_TRUE(target.KillTimer(7));
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ(seen.timers[0], 7);
    for (DWORD thread : seen.threads) EXPECT_EQ(thread, ::GetCurrentThreadId());
}

TEST(CmdTarget, AZeroIntervalBecomesTheShortestTimer) {
    Seen seen;
    RecordingTarget target(&seen);
    // The test only shows that a zero interval is accepted and fires at least once within 5 s.
    ASSERT_TRUE(target.SetTimer(3, 0));
    EXPECT_TRUE(PumpUntil([&] { return seen.TimerCount() >= 1; }, 5000));
    target.KillTimer(3);
}

TEST(CmdTarget, TimerRequestsFromAWorkerTakeEffectOnTheOwnerInOrder) {
    Seen seen;
    RecordingTarget target(&seen);
    // Set then kill: after the owner processed its messages no timer runs.
    std::thread([&] {
        target.SetTimer(5, 1);
        target.KillTimer(5);
    }).join();
    // Calls from the worker are queued rather than applied: both requests wait here until the
    // owner dispatches its messages.
    EXPECT_EQ(target.PendingCount(), 2);
    PumpFor(300);
    // 300 ms is far longer than the 1 ms interval, so a set applied without the kill that follows
    // it would have fired many times.
    EXPECT_EQ(seen.TimerCount(), 0u);
    EXPECT_EQ(target.PendingCount(), 0);

    // Kill then set: the timer runs, on the owner thread.
    std::thread([&] {
        // Kills a timer that was never set. If the queue were replayed out of order, this kill
        // would cancel the set that follows it.
        target.KillTimer(6);
        target.SetTimer(6, 5);
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return seen.TimerCount() >= 1; }, 5000));
    target.KillTimer(6);
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ(seen.timers[0], 6);
    EXPECT_EQ(seen.threads[0], ::GetCurrentThreadId());
}

TEST(CmdTarget, OwnerTimerCallsRunTheQueuedWorkerRequestsFirst) {
    Seen seen;
    RecordingTarget target(&seen);
    std::thread([&] { target.SetTimer(9, 5); }).join();
    // The owner kills it before any message was dispatched: the queued set must not run afterwards.
    ASSERT_TRUE(target.KillTimer(9));
    EXPECT_EQ(target.PendingCount(), 0);
    PumpFor(200);
    EXPECT_EQ(seen.TimerCount(), 0u);
}

TEST(CmdTarget, PostedCommandsRunOnTheOwnerInOrder) {
    Seen seen;
    RecordingTarget target(&seen);
    std::thread worker([&] {
        // One worker posts 200 commands. The loop below expects them in posting order, each with
        // kind 0. param2 is not checked.
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(target.PostCommand(100, i, i * 2, i * 3));
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return seen.CommandCount() == 200; }, 5000));
    std::lock_guard<std::mutex> hold(seen.lock);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(seen.commands[static_cast<size_t>(i)].type, 100);
        EXPECT_EQ(seen.commands[static_cast<size_t>(i)].param1, i);
        EXPECT_EQ(seen.commands[static_cast<size_t>(i)].param3, i * 3);
        EXPECT_EQ(seen.commands[static_cast<size_t>(i)].kind, 0);
        EXPECT_EQ(seen.threads[static_cast<size_t>(i)], ::GetCurrentThreadId());
    }
}

TEST(CmdTarget, OtherThreadsNeverRunQueuedCommands) {
    Seen seen;
    RecordingTarget target(&seen);
    target.PostCommand(1);
    target.PostCommand(2);
    // A call from a non-owner thread runs nothing and leaves both commands queued. Only the
    // owner's call below runs them.
    std::thread([&] { target.ProcessPendingCommands(nullptr); }).join();
    EXPECT_EQ(seen.CommandCount(), 0u);
    EXPECT_EQ(target.PendingCount(), 2);
    target.ProcessPendingCommands(nullptr);
    EXPECT_EQ(seen.CommandCount(), 2u);
}

class SelectiveFilter : public IVXCmdTarget::IPumpFilter {
public:
    // As the test below shows: a command for which Matches is false stays queued and Execute is
    // not asked; Execute false drops the command unrun; Execute true runs it.
    bool Matches(const VXCmd& cmd) override { return cmd.type != 1; }  // type 1 stays untouched
    bool Execute(const VXCmd& cmd) override { return cmd.type != 2; }  // type 2 is dropped unrun
};

TEST(CmdTarget, FiltersKeepDropOrRunCommands) {
    Seen seen;
    RecordingTarget target(&seen);
    // Trace: six commands. The worker's pass drops both type 2 (pending 4, none run). The owner's
    // pass runs both type 3 (pending 2). A null filter then runs the two type 1 (4 run in all).
    for (int type : {1, 2, 3, 1, 2, 3}) target.PostCommand(type);
    SelectiveFilter filter;
    // On another thread, dropping still happens; running does not.
    std::thread([&] { target.ProcessPendingCommands(&filter); }).join();
    EXPECT_EQ(target.PendingCount(), 4);
    EXPECT_EQ(seen.CommandCount(), 0u);
    target.ProcessPendingCommands(&filter);
    EXPECT_EQ(target.PendingCount(), 2);
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        ASSERT_EQ(seen.commands.size(), 2u);
        EXPECT_EQ(seen.commands[0].type, 3);
        EXPECT_EQ(seen.commands[1].type, 3);
    }
    target.ProcessPendingCommands(nullptr);
    EXPECT_EQ(target.PendingCount(), 0);
    EXPECT_EQ(seen.CommandCount(), 4u);
}

TEST(CmdTarget, ExecuteCommandRunsAtOnceAndTheEventIdsRoute) {
    Seen seen;
    RecordingTarget target(&seen);
    // Runs synchronously on the calling thread, before any pumping.
    target.ExecuteCommand(42, 1, 2, 3);
    EXPECT_EQ(seen.CommandCount(), 1u);
    target.PostCommand(43);
    // The process event drains the queue. Another id, here 11, is delivered to OnTimer as that
    // timer id.
    target.OnCmdTargetEvent(kVXCmdTargetProcessEvent);
    EXPECT_EQ(seen.CommandCount(), 2u);
    target.OnCmdTargetEvent(11);
    ASSERT_EQ(seen.TimerCount(), 1u);
    EXPECT_EQ(seen.timers[0], 11);
}

TEST(CmdTarget, ACommandThatDestroysTheTargetEndsTheProcessing) {
    Seen seen;
    auto* target = new RecordingTarget(&seen);
    target->onCommand = [target](const VXCmd& cmd) {
        // Deleting inside the callback for type 2 must end the processing loop, so types 3 and 4
        // never run, even after a further 100 ms of pumping.
        if (cmd.type == 2) delete target;
    };
    for (int type : {1, 2, 3, 4}) target->PostCommand(type);
    ASSERT_TRUE(PumpUntil([&] { return seen.CommandCount() >= 2; }, 5000));
    PumpFor(100);
    EXPECT_EQ(seen.CommandCount(), 2u) << "nothing ran after the target was destroyed";
}

TEST(CmdTarget, NothingReachesADestroyedTarget) {
    Seen seen;
    {
        // The target is destroyed with two timers and two posted commands outstanding, from both
        // the owner and a worker. No pumping happens before the scope ends.
        RecordingTarget target(&seen);
        target.SetTimer(1, 1);
        target.PostCommand(5);
        std::thread([&] {
            target.PostCommand(6);
            target.SetTimer(2, 1);
        }).join();
        ::Sleep(50);  // the timer is due and every wake-up is queued
    }
    PumpFor(200);
    EXPECT_EQ(seen.CommandCount(), 0u);
    EXPECT_EQ(seen.TimerCount(), 0u);
}

TEST(CmdTarget, WorkersPostingWhileTheOwnerCreatesAndDestroysTargets) {
    // Bounded stress: each round a worker posts commands and timer requests while the owner pumps; the
    // worker stops before the target goes, as the contract asks; no callback may come after.
    for (int round = 0; round < 100; ++round) {
        Seen seen;
        std::atomic<bool> stop{false};
        {
            RecordingTarget target(&seen);
            // Each timer is killed on its first firing, from the owner thread, so the 1 ms timers
            // do not keep firing while the round pumps.
            target.onTimer = [&target](int id) { target.KillTimer(id); };
            std::thread worker([&] {
                // The atomic stop flag is read on every iteration so the worker can end early. The
                // join below happens before the target's scope closes.
                for (int i = 0; !stop && i < 50; ++i) {
                    target.PostCommand(i);
                    if (i % 10 == 0) target.SetTimer(i, 1);
                }
            });
            // round % 5 gives 0 to 4 ms. Even PumpFor(0) waits and dispatches once: the first
            // deadline check sees 0 > 0 as false, and the next check, after the up-to-10 ms wait,
            // exits.
            PumpFor(static_cast<DWORD>(round % 5));
            stop = true;
            worker.join();
        }
        // The counts are taken right after destruction, and a further 5 ms of pumping must not
        // change them.
        const size_t commands = seen.CommandCount();
        const size_t timers = seen.TimerCount();
        PumpFor(5);
        EXPECT_EQ(seen.CommandCount(), commands);
        EXPECT_EQ(seen.TimerCount(), timers);
    }
}

}  // namespace
