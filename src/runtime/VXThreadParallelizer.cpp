/*
 * Splits Run's index range among threads created for that call plus the calling thread, which all
 * pull indexes from one shared atomic counter until it passes the last index. Run builds a Batch
 * on its own stack and gives each new thread a WorkerStart that points at it. It then works
 * through items itself and waits for every thread it created to end before the Batch goes out of
 * scope. No thread lives on between calls.
 */
#include "runtime/VXThreadParallelizer.h"

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <process.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportModules.h"

namespace {

int ProcessorCount() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    // A processor count of zero falls back to 1, so SetWorkerCount never stores 0.
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// The state of one Run, shared by its workers; it lives on the caller's stack, which is why Run waits
// for every worker thread itself to end and not only for the last item.
struct Batch {
    IThreadParallelizerWorker* worker = nullptr;
    int lastIndex = -1;
    std::atomic<int> nextIndex{0};
    bool initializeCom = false;
};

struct WorkerStart {
    Batch* batch;
    int number;
};

void WorkItems(Batch& batch, int number) {
    while (true) {
        // fetch_add hands each index to exactly one thread. Once the counter passes lastIndex,
        // every later call also sees a larger value, so each thread overshoots once and returns.
        const int index = batch.nextIndex.fetch_add(1);
        if (index > batch.lastIndex) return;
        try {
            batch.worker->Work(index, number);
        } catch (...) {
            VXLogFormat(u"VXThreadParallelizer", u"Work item %d ended by an exception", index);
        }
    }
}

unsigned __stdcall WorkerMain(void* parameter) {
    auto* start = static_cast<WorkerStart*>(parameter);
    const bool com = start->batch->initializeCom && SUCCEEDED(::OleInitialize(nullptr));
    WorkItems(*start->batch, start->number);
    if (com) ::OleUninitialize();
    return 0;
}

}  // namespace

VXThreadParallelizer::VXThreadParallelizer(int workerCount, bool initializeComPerWorker)
    : initializeCom_(initializeComPerWorker) {
    SetWorkerCount(workerCount);
}

void VXThreadParallelizer::SetWorkerCount(int workerCount) {
    workerCount_ = workerCount > 0 ? workerCount : ProcessorCount();
}

void VXThreadParallelizer::Run(IThreadParallelizerWorker* worker, int lastIndex) {
    if (!worker || lastIndex < 0) return;
    Batch batch;
    batch.worker = worker;
    batch.lastIndex = lastIndex;
    batch.initializeCom = initializeCom_;
    // There are never more workers than items: with workerCount_ 8 and lastIndex 2, wanted is 3,
    // which means two threads plus the caller.
    const int wanted = workerCount_ < lastIndex + 1 ? workerCount_ : lastIndex + 1;
    if (wanted <= 1) {
        WorkItems(batch, 0);
        return;
    }

    // starts is sized before any thread begins and is never resized, so the pointers the threads
    // receive stay valid.
    std::vector<WorkerStart> starts(static_cast<size_t>(wanted));
    std::vector<ScopedHandle> threads;
    threads.reserve(static_cast<size_t>(wanted - 1));
    for (int i = 0; i < wanted - 1; ++i) {
        // The number is the count of threads started so far, so a failed creation leaves no gap in
        // the worker numbers.
        starts[static_cast<size_t>(i)] = WorkerStart{&batch, static_cast<int>(threads.size())};
        const uintptr_t handle =
            ::_beginthreadex(nullptr, 0, &WorkerMain, &starts[static_cast<size_t>(i)], 0, nullptr);
        if (handle == 0) {
            VXLogFormat(u"VXThreadParallelizer", u"Cannot start worker %d, errno=%d", i, errno);
            continue;
        }
        threads.emplace_back(reinterpret_cast<HANDLE>(handle));
    }
    // The calling thread is the last worker: its number follows the threads that did start.
    WorkItems(batch, static_cast<int>(threads.size()));
    for (const ScopedHandle& thread : threads) ::WaitForSingleObject(thread.get(), INFINITE);
}
