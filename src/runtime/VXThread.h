// VXThread: a worker thread owned by an object, with a cooperative stop request and a bounded stop.
//
// A subclass overrides Run(), which runs on the new thread and should return soon after a stop is
// requested: it can poll IsStopRequested() or wait on StopEvent() (WaitForStopOrEnd waits on it
// together with other handles). Stop() requests the stop and waits for the thread to end; with a
// non-negative stop timeout a thread that does not end in time is terminated (after one attempt to
// cancel its pending synchronous I/O) and the event is logged.
//
// Lifetime: no thread outlives its object. The thread's handle stays open until Stop() has seen the
// thread end (the thread never closes its own handle), so Stop() waits for the real end of the thread,
// not for a flag it sets on the way out. A subclass must call Stop() in its own destructor: by the time
// ~VXThread runs, the subclass's part of the object is gone while its Run() may still be using it.
// ~VXThread stops a still running thread as a last net and logs that it had to.
//
// Thread: Start, Stop and the setters from the owning thread(s); Stop and SetStopRequested also from
// any other thread (a thread that calls Stop on itself only requests the stop). The getters from any
// thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"

// Called by the thread monitor of the tools module's log on the main thread.
class IMainThreadMessageManagerCallback {
public:
    virtual bool OnMainThreadCallback() = 0;

protected:
    ~IMainThreadMessageManagerCallback() = default;
};

class VXThread : public IMainThreadMessageManagerCallback {
public:
    VXThread();
    // |name| names the thread in the log and in the thread monitor.
    explicit VXThread(const VXString& name);
    VXThread(const VXThread&) = delete;
    VXThread& operator=(const VXThread&) = delete;

    bool OnMainThreadCallback() override { return OnMainThreadHook(); }

    virtual ~VXThread();

    // Starts the thread at |priority| (a THREAD_PRIORITY_ value; 0 leaves the default). A running thread
    // is left alone (true) unless |forceRestart|, which stops it first. Every start gets a fresh stop
    // event. False when CanStart() refuses or the thread cannot be created (logged).
    virtual bool Start(int priority = 0, bool forceRestart = false);
    // Requests the stop and waits for the thread to end: without limit when |timeout| is negative, the
    // object's stop timeout when it is -1. Returns the result of the run (false when it was terminated);
    // true at once when the thread was never started or has been stopped already.
    virtual bool Stop(int timeout = -1);
    // Sets or clears the stop request (the flag and the event together).
    virtual void SetStopRequested(bool requested);
    // Reports the thread to the thread monitor before it is unregistered (when it was registered).
    virtual void OnBeforeUnregister();
    // Changes the priority of the running thread (from the owning thread or the worker itself).
    virtual bool SetPriority(int priority);
    virtual bool IsRunning() const;
    // Waits without limit for the thread to end. Returns at once when there is no thread.
    // From the owning thread.
    virtual void WaitForEnd();
    // Waits until a stop is requested, the thread ends or |extra| (when given) is signalled, for at most
    // |timeout| milliseconds. Returns the wait's result: WAIT_OBJECT_0 stop, +1 end, +2 extra,
    // WAIT_TIMEOUT; WAIT_FAILED when the thread was never started. From the worker or the owning thread.
    virtual DWORD WaitForStopOrEnd(DWORD timeout);
    virtual DWORD WaitForStopOrEnd(DWORD timeout, HANDLE extra);

    virtual bool GetRunResult() const { return runResult_.load(); }
    virtual DWORD GetThreadId() const { return threadId_.load(); }
    virtual bool IsStopRequested() const { return stopRequested_.load(); }
    // The manual-reset event that is signalled while a stop is requested. One event serves every run of
    // the object (each start resets it), so a handle taken from it stays valid as long as the object.
    virtual HANDLE StopEvent() const { return stopEvent_.get(); }
    // Whether Stop may terminate a thread that exceeded the stop timeout.
    virtual bool CanKill() const { return true; }
    virtual int GetStartCount() const { return startCount_.load(); }

    // Milliseconds Stop(-1) waits before terminating the thread; negative: wait for ever (the default).
    virtual void SetStopTimeout(int timeout) { stopTimeout_ = timeout; }
    // Dispatch the calling thread's window messages while Stop waits (for stops on a window thread whose
    // worker sends it messages).
    virtual void SetPumpMessagesWhileStopping(bool pump) { pumpWhileStopping_ = pump; }
    // Milliseconds between the checks of Stop (default 20).
    virtual void SetStopPollInterval(int interval) { stopPollInterval_ = interval < 1 ? 1 : interval; }
    virtual void SetNotifyAtUnregister(bool notify) { notifyAtUnregister_ = notify; }
    // Initialise COM and OLE on the thread for its lifetime.
    virtual void SetInitializeCom(bool initialize) { initializeCom_ = initialize; }
    // Register with the thread monitor at start.
    void SetRegisterWithMonitor(bool registerIt) { registerWithMonitor_ = registerIt; }
    const VXString& Name() const { return name_; }

protected:
    // The thread's work. The default waits until a stop is requested and returns true.
    virtual bool Run();
    virtual bool OnMainThreadHook() { return false; }
    virtual bool CanStart() { return true; }
    // Creates the thread (suspended, then resumed after its priority is set). Logs a failure.
    virtual bool StartThread(int priority);
    // Releases the handle of a thread that has ended.
    virtual void CloseThreadHandle();
    // Called on the worker thread after Run() returned, just before the thread ends.
    virtual void EndThread() {}

private:
    static unsigned __stdcall ThreadMain(void* self);
    void Unregister();

    // Handle and id are written by the owning side only; the worker reads neither.
    ScopedHandle thread_;
    std::atomic<DWORD> threadId_{0};
    // True from the start until the thread has finished its work (set by the thread on its way out).
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    const ScopedHandle stopEvent_;
    int stopTimeout_ = -1;
    int stopPollInterval_ = 20;
    // Counted by Start once StartThread has returned, which may be after the new thread has begun its
    // Run: the thread itself tells that it was started by running_, never by this count.
    std::atomic<int> startCount_{0};
    std::atomic<bool> runResult_{false};
    bool registered_ = false;
    bool registerWithMonitor_ = false;
    bool pumpWhileStopping_ = false;
    bool notifyAtUnregister_ = true;
    bool initializeCom_ = false;
    VXString name_;
    // Serialises Start and Stop when they are called from different threads.
    CRITICAL_SECTION lock_;
};
