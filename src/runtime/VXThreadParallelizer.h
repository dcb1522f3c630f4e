// Runs a numbered batch of work items on several threads and returns when all are done.
//
//     class Rows : public IThreadParallelizerWorker {
//         void Work(int index, int worker) override { DrawRow(index, buffers[worker]); }
//     };
//     VXThreadParallelizer parallel;       // one worker per processor
//     parallel.Run(&rows, rowCount - 1);   // Work(0..rowCount-1), each exactly once
//
// The calling thread works as the last worker, so a batch with one worker (or one item) runs entirely on
// the calling thread. Workers take the next index as they become free; the worker number (0 to count-1)
// lets Work use per-worker scratch space without locking.
//
// Thread: Run blocks its caller until every item is done and every worker thread has ended. Work is
// called on several threads at once.
#pragma once

class IThreadParallelizerWorker {
public:
    // Does item |index|; |worker| is the number of the thread doing it (0 to the worker count - 1).
    virtual void Work(int index, int worker) = 0;

protected:
    ~IThreadParallelizerWorker() = default;
};

class VXThreadParallelizer {
public:
    // |workerCount| 0 or less: one worker per processor.
    explicit VXThreadParallelizer(int workerCount = 0, bool initializeComPerWorker = false);

    void SetWorkerCount(int workerCount);
    int WorkerCount() const { return workerCount_; }
    // Every worker thread initialises COM and OLE before it works (for Work that uses COM objects).
    void SetInitializeComPerWorker(bool initialize) { initializeCom_ = initialize; }

    // Calls worker->Work(i, w) for every i from 0 to |lastIndex|, each exactly once. Returns after all
    // items are done. A negative |lastIndex| does nothing. A worker thread that cannot be created leaves
    // its share to the others. Exceptions leaving Work are logged and end that item only.
    void Run(IThreadParallelizerWorker* worker, int lastIndex);

private:
    int workerCount_ = 1;
    bool initializeCom_ = false;
};
