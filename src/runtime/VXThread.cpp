#include "runtime/VXThread.h"

#include <objbase.h>
#include <ole2.h>
#include <process.h>

#include <cerrno>

#include "foundation/win/VXProcess.h"
#include "foundation/win/VXSupportModules.h"

namespace {

using CancelSynchronousIoFn = BOOL(WINAPI*)(HANDLE);

// Vista and later; looked up at run time so that the library still loads where it is missing.
CancelSynchronousIoFn CancelSynchronousIoFunction() {
    static const CancelSynchronousIoFn function = reinterpret_cast<CancelSynchronousIoFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CancelSynchronousIo")));
    return function;
}

class CriticalSectionHold {
public:
    explicit CriticalSectionHold(CRITICAL_SECTION* section) : section_(section) { ::EnterCriticalSection(section_); }
    ~CriticalSectionHold() { ::LeaveCriticalSection(section_); }
    CriticalSectionHold(const CriticalSectionHold&) = delete;
    CriticalSectionHold& operator=(const CriticalSectionHold&) = delete;

private:
    CRITICAL_SECTION* section_;
};

}  // namespace

VXThread::VXThread() : VXThread(VXString(u"VXThread")) {}

VXThread::VXThread(const VXString& name)
    : stopEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), name_(name) {
    ::InitializeCriticalSection(&lock_);
}

VXThread::~VXThread() {
    if (thread_) {
        if (IsRunning()) {
            VXLogFormat(u"VXThread::~VXThread", u"Thread %d (%s) still ran when its object was destroyed",
                        static_cast<int>(threadId_.load()), name_);
        }
        // Non-virtual on purpose: the subclass is gone, so its overrides must not run now.
        VXThread::Stop(-1);
    }
    ::DeleteCriticalSection(&lock_);
}

bool VXThread::Start(int priority, bool forceRestart) {
    CriticalSectionHold hold(&lock_);
    if (IsRunning() && !forceRestart) return true;
    Stop(-1);
    SetStopRequested(false);
    if (!CanStart()) return false;
    if (!stopEvent_) {
        VXLogFormat(u"VXThread::Start", u"No stop event for thread '%s' (error %d)", name_,
                    static_cast<int>(::GetLastError()));
        return false;
    }
    const bool started = StartThread(priority);
    if (started) ++startCount_;
    return started;
}

bool VXThread::StartThread(int priority) {
    unsigned id = 0;
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &VXThread::ThreadMain, this, CREATE_SUSPENDED, &id);
    if (handle == 0) {
        VXLogFormat(u"VXThread::StartThread", u"Error starting thread, errno=%d", errno);
        return false;
    }
    thread_.reset(reinterpret_cast<HANDLE>(handle));
    threadId_ = id;
    running_ = true;
    if (priority != 0) ::SetThreadPriority(thread_.get(), priority);
    if (registerWithMonitor_ && !registered_) {
        if (IVXLog* monitor = VXSupportModules::Get().Log()) registered_ = monitor->RegisterThread(id, name_.wc_str());
    }
    ::ResumeThread(thread_.get());
    return true;
}

unsigned __stdcall VXThread::ThreadMain(void* parameter) {
    auto* self = static_cast<VXThread*>(parameter);
    const bool com = self->initializeCom_ && SUCCEEDED(::OleInitialize(nullptr));
    bool result = false;
    // The thread's edge: an exception must not leave Run() into the C run-time's thread start.
    try {
        result = self->Run();
    } catch (...) {
        VXLogFormat(u"VXThread::Run", u"Thread '%s' ended by an exception", self->name_);
    }
    self->runResult_ = result;
    if (com) ::OleUninitialize();
    try {
        self->EndThread();
    } catch (...) {
    }
    self->running_ = false;
    return 0;
}

bool VXThread::Run() {
    ::WaitForSingleObject(stopEvent_.get(), INFINITE);
    return true;
}

bool VXThread::Stop(int timeout) {
    if (threadId_.load() != 0 && threadId_.load() == ::GetCurrentThreadId()) {
        // The thread cannot wait for its own end; it is asked to stop and ends when its Run returns.
        SetStopRequested(true);
        return false;
    }
    CriticalSectionHold hold(&lock_);
    if (!thread_) return true;
    if (!stopRequested_) SetStopRequested(true);
    if (timeout == -1) timeout = stopTimeout_;

    const DWORD began = ::GetTickCount();
    bool pumping = pumpWhileStopping_;
    bool triedCancel = false;
    bool priorityReported = false;
    bool killed = false;
    while (thread_) {
        HANDLE handle = thread_.get();
        const DWORD poll = static_cast<DWORD>(stopPollInterval_);
        const DWORD wait = pumping ? ::MsgWaitForMultipleObjects(1, &handle, FALSE, poll, QS_ALLINPUT)
                                   : ::WaitForSingleObject(handle, poll);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) break;
        const DWORD elapsed = ::GetTickCount() - began;
        if (timeout >= 0 && elapsed > static_cast<DWORD>(timeout) && CanKill()) {
            VXLogFormat(u"VXThread::Stop", u"Hard killing thread (handle=%x, threadId=%d), it exceeded timeout=%d MS",
                        reinterpret_cast<uintptr_t>(handle), static_cast<int>(threadId_.load()), timeout);
            if (!triedCancel) {
                // A thread blocked in a synchronous read or connect may end by itself once that call fails.
                triedCancel = true;
                CancelSynchronousIoFn cancel = CancelSynchronousIoFunction();
                if (cancel && cancel(handle)) {
                    ::Sleep(100);
                    continue;
                }
            }
            ::TerminateThread(handle, 1);
            ::WaitForSingleObject(handle, 1000);
            running_ = false;
            killed = true;
            break;
        }
        if (elapsed > 1000 && !priorityReported && ::GetThreadPriority(handle) == THREAD_PRIORITY_ERROR_RETURN) {
            priorityReported = true;
            VXLogFormat(u"VXThread::Stop", u"GetThreadPriority returned error, errno=%d",
                        static_cast<int>(::GetLastError()));
        }
        // A quitting thread stops pumping: its WM_QUIT stays queued for its own loop.
        if (wait != WAIT_TIMEOUT && pumping && !VXPumpMessages()) pumping = false;
    }
    if (!thread_) return runResult_.exchange(false);  // a nested Stop (from a pumped message) finished it

    const bool result = killed ? false : runResult_.load();
    Unregister();
    CloseThreadHandle();
    runResult_ = false;
    return result;
}

void VXThread::CloseThreadHandle() {
    thread_.reset();
    threadId_ = 0;
}

void VXThread::Unregister() {
    if (!registered_) return;
    if (notifyAtUnregister_) OnBeforeUnregister();
    if (IVXLog* monitor = VXSupportModules::Get().Log()) monitor->UnregisterThread(threadId_.load());
    registered_ = false;
}

void VXThread::OnBeforeUnregister() {
    if (registered_) {
        VXLogFormat(u"VXThread", u"Thread %d (%s) ends, run result %d", static_cast<int>(threadId_.load()), name_,
                    runResult_.load() ? 1 : 0);
    }
}

void VXThread::SetStopRequested(bool requested) {
    stopRequested_ = requested;
    if (!stopEvent_) return;
    if (requested) {
        ::SetEvent(stopEvent_.get());
    } else {
        ::ResetEvent(stopEvent_.get());
    }
}

bool VXThread::SetPriority(int priority) {
    // No lock: the worker may call this on itself while its owner waits in Stop holding the lock.
    HANDLE handle = thread_.get();
    return handle && IsRunning() && ::SetThreadPriority(handle, priority);
}

bool VXThread::IsRunning() const { return running_.load(); }

void VXThread::WaitForEnd() {
    CriticalSectionHold hold(&lock_);
    if (HANDLE handle = thread_.get()) ::WaitForSingleObject(handle, INFINITE);
}

DWORD VXThread::WaitForStopOrEnd(DWORD timeout) { return WaitForStopOrEnd(timeout, nullptr); }

DWORD VXThread::WaitForStopOrEnd(DWORD timeout, HANDLE extra) {
    // A worker may get here before Start has counted its own start: running_ is set before the thread
    // is resumed, so the worker always counts as started.
    if (!stopEvent_ || (startCount_.load() == 0 && !running_.load())) return WAIT_FAILED;
    // The answer always says which object it was (0 stop, 1 end, 2 extra), whether or not a thread
    // handle is there to wait on.
    HANDLE handles[3];
    DWORD meaning[3];
    DWORD count = 0;
    handles[count] = stopEvent_.get();
    meaning[count++] = 0;
    if (HANDLE thread = thread_.get()) {
        handles[count] = thread;
        meaning[count++] = 1;
    }
    if (extra) {
        handles[count] = extra;
        meaning[count++] = 2;
    }
    const DWORD result = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) return WAIT_OBJECT_0 + meaning[result - WAIT_OBJECT_0];
    return result;
}
