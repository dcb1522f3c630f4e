// VXThread: start, cooperative and bounded stop, restart, waits, COM, and destruction while running.
#include "runtime/VXThread.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/LogCapture.h"

namespace {

// A worker whose Run is a function given by the test. Stops in its own destructor, as every subclass must.
class TestThread : public VXThread {
public:
    // Accepts any callable that converts to the stored std::function, and passes its own name to
    // the base.
    template <class Fn>
    explicit TestThread(Fn run) : VXThread(VXString(u"TestThread")), run_(run) {}
    // Stopping here, rather than in the base destructor, keeps run_ alive while the worker ends;
    // by the time the base destructor runs, run_ has already been destroyed.
    ~TestThread() override { Stop(); }

    std::function<bool(TestThread&)> run_;

protected:
    bool Run() override { return run_(*this); }
};

TEST(Thread, StopOnANeverStartedThreadReturnsAtOnce) {
    VXThread thread;
    const DWORD began = ::GetTickCount();
    // A thread that never started returns true from Stop at once, with the object's timeout and
    // with an explicit 0 alike.
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(thread.Stop(0));
    EXPECT_LT(::GetTickCount() - began, 100u);
    EXPECT_EQ(thread.GetStartCount(), 0);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, TheDefaultRunWaitsForTheStopRequest) {
    VXThread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(thread.GetThreadId(), 0u);
    ::Sleep(50);
    EXPECT_TRUE(thread.IsRunning()) << "it runs until asked to stop";
    EXPECT_TRUE(thread.Stop()) << "the default run answers true";
    EXPECT_FALSE(thread.IsRunning());
    // Once Stop has collected the run, the thread id is reset to 0 and the run result to false, so
    // they must be read before Stop.
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_FALSE(thread.GetRunResult()) << "cleared once the stop collected it";
    EXPECT_EQ(thread.GetStartCount(), 1);
}

TEST(Thread, StopReturnsTheResultOfTheRun) {
    for (bool result : {true, false}) {
        TestThread thread([result](TestThread&) { return result; });
        ASSERT_TRUE(thread.Start());
        thread.WaitForEnd();
        EXPECT_FALSE(thread.IsRunning());
        // The result is read after WaitForEnd but before Stop, because Stop clears it. The loop
        // checks that a false run result also comes back from Stop.
        EXPECT_EQ(thread.GetRunResult(), result);
        EXPECT_EQ(thread.Stop(), result);
    }
}

TEST(Thread, RunsOnItsOwnThreadAtTheRequestedPriority) {
    std::atomic<DWORD> runThread{0};
    std::atomic<int> priority{99};
    TestThread thread([&](TestThread&) {
        runThread = ::GetCurrentThreadId();
        priority = ::GetThreadPriority(::GetCurrentThread());
        return true;
    });
    ASSERT_TRUE(thread.Start(THREAD_PRIORITY_BELOW_NORMAL));
    // The id is read right after Start, while the thread still exists; Stop later resets it to 0.
    const DWORD id = thread.GetThreadId();
    thread.WaitForEnd();
    EXPECT_EQ(runThread.load(), id);
    EXPECT_NE(runThread.load(), ::GetCurrentThreadId());
    EXPECT_EQ(priority.load(), THREAD_PRIORITY_BELOW_NORMAL);
}

TEST(Thread, TheWorkerChangesItsOwnPriorityWhileItsOwnerStopsIt) {
    std::atomic<bool> changed{false};
    TestThread thread([&](TestThread& self) {
        // The worker calls SetPriority while the owner is inside Stop waiting for it, to show that
        // the two do not block each other.
        self.WaitForStopOrEnd(INFINITE);
        ::Sleep(100);  // the owner is inside Stop now
        changed = self.SetPriority(THREAD_PRIORITY_LOWEST);
        return true;
    });
    thread.SetStopTimeout(20000);  // a net: a lock taken by both sides would be a deadlock, not a hang
    ASSERT_TRUE(thread.Start());
    const DWORD began = ::GetTickCount();
    EXPECT_TRUE(thread.Stop());
    // A deadlock would end only through the 20 s kill, well past this 10 s limit.
    EXPECT_LT(::GetTickCount() - began, 10000u);
    EXPECT_TRUE(changed.load());
    EXPECT_FALSE(thread.SetPriority(THREAD_PRIORITY_NORMAL)) << "no thread to change any more";
}

TEST(Thread, StartsAgainAfterItEndedWithAFreshStopRequest) {
    std::atomic<int> runs{0};
    TestThread thread([&](TestThread& self) {
        ++runs;
        // Answers true only if the stop event woke the wait, so a true from Stop shows the run saw
        // the request.
        return self.WaitForStopOrEnd(5000) == WAIT_OBJECT_0;
    });
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Stop());
    // The request stays set after Stop until the next Start.
    EXPECT_TRUE(thread.IsStopRequested());
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.IsStopRequested()) << "a new start clears the old request";
    // A zero-time wait that times out shows the stop event was reset, not only the flag.
    EXPECT_EQ(::WaitForSingleObject(thread.StopEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(thread.GetStartCount(), 2);
}

TEST(Thread, StartLeavesARunningThreadAloneUnlessForced) {
    std::atomic<int> runs{0};
    TestThread thread([&](TestThread& self) {
        ++runs;
        self.WaitForStopOrEnd(INFINITE);
        return true;
    });
    ASSERT_TRUE(thread.Start());
    const DWORD first = thread.GetThreadId();
    // Start on a running thread returns true and leaves it alone: same id, start count unchanged.
    EXPECT_TRUE(thread.Start());
    EXPECT_EQ(thread.GetThreadId(), first);
    EXPECT_EQ(thread.GetStartCount(), 1);
    // A forced Start begins a new run, raising the start count to 2 and the run count to 2.
    EXPECT_TRUE(thread.Start(0, true));
    EXPECT_EQ(thread.GetStartCount(), 2);
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(runs.load(), 2);
}

// Holds Start back, inside StartThread, until the new thread's Run has asked WaitForStopOrEnd: the order
// in which a worker that gets the processor first sees its object, before Start has counted the start.
class EagerThread : public VXThread {
public:
    // A manual-reset event that starts unsignalled. Run sets it once it has made its first check.
    EagerThread() : asked_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~EagerThread() override {
        Stop();
        ::CloseHandle(asked_);
    }
    // Starts at a value that is none of the wait results the test expects, so a Run that never
    // reached this point fails the check.
    std::atomic<DWORD> answer{0xFFFFu};
    std::atomic<int> countSeen{-1};

protected:
    bool Run() override {
        // Read before anything else. The test expects 0, showing that Start has not counted this
        // start yet.
        countSeen = GetStartCount();
        // A zero-time wait must already answer WAIT_TIMEOUT, not a failure, even though Start has
        // not yet counted the start.
        answer = WaitForStopOrEnd(0);
        ::SetEvent(asked_);
        return WaitForStopOrEnd(10000) == WAIT_OBJECT_0;
    }
    bool StartThread(int priority) override {
        const bool started = VXThread::StartThread(priority);
        // Holding Start here for up to 10 s forces the worker to run first.
        if (started) ::WaitForSingleObject(asked_, 10000);
        return started;
    }

private:
    HANDLE asked_;
};

TEST(Thread, AWorkerThatRunsBeforeStartReturnsStillWaitsForItsStop) {
    EagerThread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.countSeen.load(), 0) << "the interleaving under test: Start has not counted yet";
    EXPECT_EQ(thread.answer.load(), static_cast<DWORD>(WAIT_TIMEOUT)) << "a started thread, no stop requested";
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.Start()) << "still running: left alone";
    EXPECT_EQ(thread.GetStartCount(), 1);
    EXPECT_TRUE(thread.Stop()) << "the run saw the stop request";
}

// Each round starts twice at once against its new thread and expects exactly one start and one
// run, whichever thread gets the processor first.
TEST(Thread, RepeatedStartsNeverRestartARunningThread) {
    // Many starts, each racing its new thread, show that the outcome does not depend on who runs first.
    for (int k = 0; k < 100; ++k) {
        std::atomic<int> runs{0};
        TestThread thread([&](TestThread& self) {
            ++runs;
            return self.WaitForStopOrEnd(10000) == WAIT_OBJECT_0;
        });
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(thread.Start());
        ASSERT_EQ(thread.GetStartCount(), 1) << "round " << k;
        ASSERT_TRUE(thread.Stop()) << "round " << k;
        ASSERT_EQ(runs.load(), 1) << "round " << k;
    }
}

class RefusingThread : public VXThread {
protected:
    // Refusing here makes Start fail before any thread exists, so the start count stays 0.
    bool CanStart() override { return false; }
};

TEST(Thread, AThreadThatMayNotStartDoesNot) {
    RefusingThread thread;
    EXPECT_FALSE(thread.Start());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetStartCount(), 0);
}

TEST(Thread, AThreadPastItsStopTimeoutIsTerminatedAndLogged) {
    HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LogCapture log;
    TestThread thread([never](TestThread&) {
        ::WaitForSingleObject(never, INFINITE);  // ignores the stop request
        return true;
    });
    // A 200 ms stop timeout: Stop waits that long and then terminates the thread, whose Run
    // ignores the request.
    thread.SetStopTimeout(200);
    ASSERT_TRUE(thread.Start());
    const DWORD began = ::GetTickCount();
    EXPECT_FALSE(thread.Stop()) << "a terminated run has no result";
    const DWORD took = ::GetTickCount() - began;
    // 150 rather than 200 allows for GetTickCount's coarse resolution.
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 10000u);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(log.Contains(u"VXThread::Stop", u"Hard killing thread"));
    EXPECT_TRUE(log.Contains(u"VXThread::Stop", u"it exceeded timeout=200 MS"));
    ::CloseHandle(never);
}

TEST(Thread, WithoutAStopTimeoutStopWaitsAndNeverKills) {
    LogCapture log;
    // No stop timeout is set, so Stop must wait out the 700 ms finish instead of killing the
    // thread. The 600 ms floor allows for tick resolution.
    TestThread thread([](TestThread& self) {
        self.WaitForStopOrEnd(INFINITE);
        ::Sleep(700);  // slow to finish, but finishes
        return true;
    });
    ASSERT_TRUE(thread.Start());
    const DWORD began = ::GetTickCount();
    EXPECT_TRUE(thread.Stop());
    EXPECT_GE(::GetTickCount() - began, 600u);
    EXPECT_FALSE(log.Contains(u"VXThread::Stop", u"Hard killing"));
}

TEST(Thread, AnExplicitTimeoutOverridesTheObjects) {
    HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TestThread thread([never](TestThread&) {
        ::WaitForSingleObject(never, INFINITE);
        return true;
    });
    ASSERT_TRUE(thread.Start());
    // This object has no stop timeout set, yet the explicit 100 ms makes Stop give up and
    // terminate the run, which then has no result.
    EXPECT_FALSE(thread.Stop(100));
    EXPECT_FALSE(thread.IsRunning());
    ::CloseHandle(never);
}

TEST(Thread, WaitForStopOrEndSaysWhatEndedTheWait) {
    HANDLE extra = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> first{0};
    std::atomic<DWORD> second{0};
    std::atomic<DWORD> third{0};
    // Results: WAIT_TIMEOUT for nothing signalled, WAIT_OBJECT_0 for the stop request, +1 for the
    // thread's end, +2 for the extra handle.
    TestThread thread([&](TestThread& self) {
        first = self.WaitForStopOrEnd(50, extra);  // nothing yet
        ::SetEvent(extra);
        // The extra event is set and the owner is still in its 300 ms sleep, so the extra handle,
        // not the stop request, ends this wait.
        second = self.WaitForStopOrEnd(5000, extra);
        ::ResetEvent(extra);
        // With extra reset, only the owner's Stop after its sleep can end this wait.
        third = self.WaitForStopOrEnd(INFINITE, extra);
        return true;
    });
    ASSERT_TRUE(thread.Start());
    ::Sleep(300);
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(first.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(second.load(), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(third.load(), WAIT_OBJECT_0);
    // From the owner, after a run that ended by itself: the end.
    TestThread quick([](TestThread&) { return true; });
    ASSERT_TRUE(quick.Start());
    // Called from the owner on a run that ended by itself, with no stop requested, so the end ends
    // the wait.
    EXPECT_EQ(quick.WaitForStopOrEnd(5000), WAIT_OBJECT_0 + 1);
    VXThread never;
    // Waiting on a thread that never started fails instead of blocking.
    EXPECT_EQ(never.WaitForStopOrEnd(0), static_cast<DWORD>(WAIT_FAILED));
    ::CloseHandle(extra);
}

TEST(Thread, StopFromAnotherThreadAndFromTheThreadItself) {
    TestThread thread([](TestThread& self) {
        self.WaitForStopOrEnd(INFINITE);
        return true;
    });
    ASSERT_TRUE(thread.Start());
    bool stopped = false;
    // Stop called from a thread that is neither the owner nor the worker still waits for the end
    // and returns the run's result.
    std::thread other([&] { stopped = thread.Stop(); });
    other.join();
    EXPECT_TRUE(stopped);

    // A run that stops itself only asks; it does not wait for its own end.
    std::atomic<bool> selfAnswer{true};
    TestThread selfStopping([&](TestThread& self) {
        // Called on its own thread, Stop only sets the request and returns false. The run then
        // sees the request, returns true, and the owner's Stop returns that.
        selfAnswer = self.Stop();
        return self.IsStopRequested();
    });
    ASSERT_TRUE(selfStopping.Start());
    EXPECT_TRUE(selfStopping.Stop());
    EXPECT_FALSE(selfAnswer.load());
}

TEST(Thread, InitialisesComOnItsThreadWhenAsked) {
    for (bool initialize : {false, true}) {
        std::atomic<HRESULT> answer{E_FAIL};
        TestThread thread([&](TestThread&) {
            answer = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Undoes the test's own initialisation only when it succeeded, so the thread is left
            // as VXThread set it up.
            if (SUCCEEDED(answer.load())) ::CoUninitialize();
            return true;
        });
        thread.SetInitializeCom(initialize);
        ASSERT_TRUE(thread.Start());
        thread.Stop();
        // Already initialised on the thread: S_FALSE; not yet: S_OK.
        EXPECT_EQ(answer.load(), initialize ? S_FALSE : S_OK);
    }
}

TEST(Thread, AnExceptionLeavingRunEndsTheRunAsAFailure) {
    LogCapture log;
    // An exception leaving Run is logged, and Stop returns false as for a failed run.
    TestThread thread([](TestThread&) -> bool { throw std::runtime_error("broken"); });
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Stop());
    EXPECT_TRUE(log.Contains(u"VXThread::Run", u"ended by an exception"));
}

// A worker that sends a message to the owner's window before it ends: Stop must keep that window
// answering, or the two wait for each other.
LRESULT CALLBACK AnswerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Gives WM_APP + 7 a fixed answer, so the worker can tell that its message was served.
    if (message == WM_APP + 7) return 42;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(Thread, PumpingWhileStoppingServesMessagesTheWorkerSends) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &AnswerProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VXThread answer test";
    ::RegisterClassExW(&windowClass);
    // A message-only window on the test thread. Only this thread can dispatch the worker's
    // SendMessageTimeoutW while it waits inside Stop.
    HWND window = ::CreateWindowExW(0, L"VXThread answer test", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<LRESULT> answer{0};
    TestThread thread([&](TestThread& self) {
        self.WaitForStopOrEnd(INFINITE);
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(window, WM_APP + 7, 0, 0, SMTO_NORMAL, 10000, &result);
        answer = static_cast<LRESULT>(result);
        return true;
    });
    thread.SetPumpMessagesWhileStopping(true);
    thread.SetStopTimeout(20000);  // a net: without pumping this would be a deadlock, not a hang
    ASSERT_TRUE(thread.Start());
    const DWORD began = ::GetTickCount();
    EXPECT_TRUE(thread.Stop());
    // The 5 s limit is below the worker's 10 s send timeout, so Stop must have served the message
    // rather than waited out the send.
    EXPECT_LT(::GetTickCount() - began, 5000u);
    EXPECT_EQ(answer.load(), 42);
    ::DestroyWindow(window);
}

TEST(Thread, ObjectsDestroyedRightAfterStartLeaveNoThreadBehind) {
    // Bounded stress: start and destroy at once, with runs that poll the flag and runs that wait.
    std::atomic<int> running{0};
    for (int i = 0; i < 300; ++i) {
        // Odd rounds poll the stop flag, even rounds wait on the stop event, so both ways of
        // noticing the request are checked.
        auto thread = std::make_unique<TestThread>([&running, i](TestThread& self) {
            ++running;
            if (i % 2) {
                while (!self.IsStopRequested()) ::Sleep(1);
            } else {
                self.WaitForStopOrEnd(INFINITE);
            }
            --running;
            return true;
        });
        ASSERT_TRUE(thread->Start());
        // Every third round gives up its time slice, so some rounds let the new thread start
        // before destruction and others do not.
        if (i % 3 == 0) ::Sleep(0);
        thread.reset();
        // Destruction runs ~TestThread, which stops the thread. A nonzero count here means a run
        // was still going after its object was destroyed.
        ASSERT_EQ(running.load(), 0) << "a run outlived its object at round " << i;
    }
}

TEST(Thread, ConcurrentStopsFromSeveralThreadsAllReturn) {
    for (int round = 0; round < 50; ++round) {
        TestThread thread([](TestThread& self) {
            self.WaitForStopOrEnd(INFINITE);
            return true;
        });
        ASSERT_TRUE(thread.Start());
        std::atomic<int> returned{0};
        std::thread a([&] {
            thread.Stop();
            ++returned;
        });
        std::thread b([&] {
            thread.Stop();
            ++returned;
        });
        // Three Stops at once, from two threads and the owner. The test checks only that all of
        // them return and the thread ends; their results are ignored.
        thread.Stop();
        a.join();
        b.join();
        EXPECT_EQ(returned.load(), 2);
        EXPECT_FALSE(thread.IsRunning());
    }
}

}  // namespace
