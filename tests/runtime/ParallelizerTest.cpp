// VXThreadParallelizer: every item once, worker numbers in range, the caller as the last worker.
#include "runtime/VXThreadParallelizer.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "support/LogCapture.h"

namespace {

// Records, for each item index, how many times it was called, on which thread and with which
// worker number. Only done is atomic, so a duplicate call shows up there.
class CountingWorker : public IThreadParallelizerWorker {
public:
    // The atomics cannot be filled by value through the vector constructor, so the loop zeroes
    // each counter. worker starts at -1, so an item that never ran fails the check that the number
    // is at least 0.
    explicit CountingWorker(int items) : done(static_cast<size_t>(items)), thread(static_cast<size_t>(items)),
                                         worker(static_cast<size_t>(items), -1) {
        for (auto& d : done) d = 0;
    }
    void Work(int index, int number) override {
        ++done[static_cast<size_t>(index)];
        thread[static_cast<size_t>(index)] = ::GetCurrentThreadId();
        worker[static_cast<size_t>(index)] = number;
        // A 1 ms sleep per item spreads the items over the threads instead of letting one thread
        // finish them all.
        if (slow) ::Sleep(1);
    }

    std::vector<std::atomic<int>> done;
    std::vector<DWORD> thread;
    std::vector<int> worker;
    bool slow = false;
};

TEST(Parallelizer, DoesEveryItemExactlyOnce) {
    struct Case {
        int workers;
        int lastIndex;
    };
    // lastIndex is the last index, so a case has lastIndex + 1 items: {1, 0} is one item and {3,
    // 1000} is 1001 items.
    const Case cases[] = {{1, 0}, {1, 9}, {2, 0}, {2, 1}, {4, 3}, {4, 99}, {8, 2}, {3, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, last index " << c.lastIndex);
        CountingWorker items(c.lastIndex + 1);
        // The sleep is used only below 200 items, so the 1001-item case stays quick.
        items.slow = c.lastIndex < 200;
        VXThreadParallelizer parallel(c.workers);
        parallel.Run(&items, c.lastIndex);
        // Takes the smaller of the worker count and the item count. {8, 2} has 3 items, so worker
        // numbers must be 0 to 2; {4, 99} gives 4.
        const int used = c.workers < c.lastIndex + 1 ? c.workers : c.lastIndex + 1;
        std::set<DWORD> threads;
        for (int i = 0; i <= c.lastIndex; ++i) {
            EXPECT_EQ(items.done[static_cast<size_t>(i)].load(), 1) << "item " << i;
            EXPECT_GE(items.worker[static_cast<size_t>(i)], 0);
            EXPECT_LT(items.worker[static_cast<size_t>(i)], used);
            threads.insert(items.thread[static_cast<size_t>(i)]);
        }
        EXPECT_LE(threads.size(), static_cast<size_t>(used));
        if (used == 1) {
            ASSERT_EQ(threads.size(), 1u);
            EXPECT_EQ(*threads.begin(), ::GetCurrentThreadId()) << "one worker works on the calling thread";
        }
    }
}

TEST(Parallelizer, ASingleItemRunsOnTheCallingThread) {
    CountingWorker items(1);
    VXThreadParallelizer parallel(8);
    // 8 workers but one item: the caller runs it itself, as worker 0.
    parallel.Run(&items, 0);
    EXPECT_EQ(items.done[0].load(), 1);
    EXPECT_EQ(items.thread[0], ::GetCurrentThreadId());
    EXPECT_EQ(items.worker[0], 0);
}

TEST(Parallelizer, NothingToDoDoesNothing) {
    CountingWorker items(1);
    VXThreadParallelizer parallel(4);
    // An index of -1 means no items, and a null worker means nothing to call. Neither may call
    // Work.
    parallel.Run(&items, -1);
    parallel.Run(nullptr, 5);
    EXPECT_EQ(items.done[0].load(), 0);
}

TEST(Parallelizer, TheCallerWorksAsTheLastWorker) {
    CountingWorker items(64);
    items.slow = true;
    VXThreadParallelizer parallel(4);
    // With 4 workers, items run by the caller must carry number 3, and items on other threads must
    // carry 0 to 2.
    parallel.Run(&items, 63);
    for (int i = 0; i < 64; ++i) {
        if (items.thread[static_cast<size_t>(i)] == ::GetCurrentThreadId()) {
            EXPECT_EQ(items.worker[static_cast<size_t>(i)], 3);
        } else {
            EXPECT_LT(items.worker[static_cast<size_t>(i)], 3);
        }
    }
}

class ThrowingWorker : public IThreadParallelizerWorker {
public:
    void Work(int index, int) override {
        ++count;
        // Throws for indexes 0, 3, …, 27, which is 10 of the 30 items. A count of 30 shows that
        // each item was still called once and the other items went on.
        if (index % 3 == 0) throw std::runtime_error("item failed");
    }
    std::atomic<int> count{0};
};

TEST(Parallelizer, AnItemThatThrowsEndsOnlyThatItem) {
    LogCapture log;
    ThrowingWorker items;
    VXThreadParallelizer parallel(3);
    parallel.Run(&items, 29);
    EXPECT_EQ(items.count.load(), 30);
    EXPECT_TRUE(log.Contains(u"VXThreadParallelizer", u"Work item 0 ended by an exception"));
}

class ComWorker : public IThreadParallelizerWorker {
public:
    void Work(int index, int) override {
        // On a thread already in a single-threaded apartment this returns S_FALSE. On a thread
        // without COM it returns S_OK, and the matching CoUninitialize restores the thread's
        // state.
        const HRESULT answer = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(answer)) ::CoUninitialize();
        answers[static_cast<size_t>(index)] = answer;
        threads[static_cast<size_t>(index)] = ::GetCurrentThreadId();
        ::Sleep(5);
    }
    HRESULT answers[16] = {};
    DWORD threads[16] = {};
};

TEST(Parallelizer, WorkerThreadsInitialiseComWhenAsked) {
    ComWorker items;
    // The second argument asks the worker threads to initialise COM before they take items.
    VXThreadParallelizer parallel(4, true);
    parallel.Run(&items, 15);
    int onWorkers = 0;
    for (int i = 0; i < 16; ++i) {
        if (items.threads[i] == ::GetCurrentThreadId()) continue;  // the caller's COM state is its own
        ++onWorkers;
        EXPECT_EQ(items.answers[i], S_FALSE) << "item " << i << " ran on a worker without COM";
    }
    // Ensures that at least one item landed on a worker thread, so the loop above checked
    // something.
    EXPECT_GT(onWorkers, 0);
}

TEST(Parallelizer, DefaultsToOneWorkerPerProcessor) {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    EXPECT_EQ(VXThreadParallelizer().WorkerCount(), static_cast<int>(info.dwNumberOfProcessors));
    VXThreadParallelizer parallel(3);
    parallel.SetWorkerCount(0);
    // A count of 0 falls back to one worker per processor, the same as the default constructor.
    EXPECT_EQ(parallel.WorkerCount(), static_cast<int>(info.dwNumberOfProcessors));
}

}  // namespace
