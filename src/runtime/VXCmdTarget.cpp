/*
 * Gives an object a hidden message-only window owned by the thread that constructs it, so that
 * commands posted from any thread and timer requests run on that thread. Posting appends to a
 * vector under a critical section and posts a private wake-up message to the window. WindowProc
 * then drains the queue through ProcessPendingCommands, taking one command per lock hold and
 * running it with the lock released. The destructor cuts the window off from the object and marks
 * any live delete probe, so a drain on the stack stops.
 */
#include "runtime/VXCmdTarget.h"

#include "foundation/win/VXSupportModules.h"

// Linker-provided symbol at the base of the module this code is linked into, so ThisModule is that
// module's handle even inside a DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

constexpr char16_t kClassPrefix[] = u"Vexton Command Target Window Class - ";

HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

class LockHold {
public:
    explicit LockHold(CRITICAL_SECTION* section) : section_(section) { ::EnterCriticalSection(section_); }
    ~LockHold() { ::LeaveCriticalSection(section_); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    CRITICAL_SECTION* section_;
};

}  // namespace

// The critical section must exist before CreateCommandWindow, which takes it to publish the
// window.
VXCmdTarget::VXCmdTarget() {
    ::InitializeCriticalSection(&lock_);
    CreateCommandWindow();
}

void VXCmdTarget::CreateCommandWindow() {
    // The creating thread owns the window, so only this thread receives its messages and can
    // destroy it.
    ownerThreadId_ = ::GetCurrentThreadId();
    // A class per object: the name mixes the module, the time and the object's address, so that a window
    // procedure never takes another object's window (or a stale one of a destroyed object) for its own.
    const uintptr_t seed = (reinterpret_cast<uintptr_t>(ThisModule()) * 33 + ::GetTickCount()) * 33 +
                           reinterpret_cast<uintptr_t>(this);
    className_ = VXString(kClassPrefix) + VXString::Formatted(u"0x%x", seed);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &VXCmdTarget::WindowProc;
    windowClass.hInstance = ThisModule();
    windowClass.lpszClassName = className_.wc_str();
    // On failure window_ stays null, so PostCommand returns false and IsValid is false for the
    // object's whole life.
    if (!::RegisterClassExW(&windowClass)) {
        VXLogFormat(u"VXCmdTarget", u"Cannot register the window class (error %d)", static_cast<int>(::GetLastError()));
        return;
    }
    // Message-only: no broadcasts, never in a window list, no activation.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOPARENTNOTIFY, className_.wc_str(), L"", 0, 0, 0, 0, 0,
                                    HWND_MESSAGE, nullptr, ThisModule(), this);
    if (!window) {
        VXLogFormat(u"VXCmdTarget", u"Cannot create the command window (error %d)", static_cast<int>(::GetLastError()));
        ::UnregisterClassW(className_.wc_str(), ThisModule());
        return;
    }
    // Publishes the window under the lock, because PostCommand on other threads reads window_
    // while holding it.
    LockHold hold(&lock_);
    window_ = window;
}

// Clearing the queue and window_ under the lock makes any PostCommand that follows return false
// instead of touching a dying object.
VXCmdTarget::~VXCmdTarget() {
    HWND window = nullptr;
    {
        LockHold hold(&lock_);
        pending_.clear();
        window = window_;
        window_ = nullptr;
    }
    if (window) {
        // From here on the window never reaches this object again, even for messages already queued.
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
        // DestroyWindow succeeds only on the thread that created the window.
        if (::GetCurrentThreadId() == ownerThreadId_) {
            ::DestroyWindow(window);
            ::UnregisterClassW(className_.wc_str(), ThisModule());
        } else {
            // Only the owner thread can destroy its window; it does so when it handles the close. The
            // class stays registered until the module goes (it cannot be removed while the window lives).
            VXLog(u"VXCmdTarget", u"Destroyed off its owner thread; the window closes on the owner thread");
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    // Marks every live VXDeleteProbe, so a ProcessPendingCommands further up the stack returns
    // without touching this object.
    NotifyProbesDeleted();
    ::DeleteCriticalSection(&lock_);
}

LRESULT CALLBACK VXCmdTarget::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // lpCreateParams is the this pointer passed to CreateWindowExW; storing it here lets every
    // later message find its object.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<VXCmdTarget*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // During CreateWindowExW, window_ is still null, so creation messages pass the check. Messages
    // that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
    if (!self || (self->window_ && self->window_ != window)) return ::DefWindowProcW(window, message, wParam, lParam);
    // A callback is the edge to Windows: nothing may leave it as an exception.
    try {
        if (message == WM_TIMER) {
            self->OnTimer(static_cast<int>(wParam));
            return 0;
        }
        if (message == kVXCmdTargetMessage) {
            self->ProcessPendingCommands(nullptr);
            return 0;
        }
    } catch (...) {
        VXLogFormat(u"VXCmdTarget", u"Exception while handling message 0x%x", static_cast<unsigned>(message));
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool VXCmdTarget::IsValid() const {
    LockHold hold(&lock_);
    return window_ && ::IsWindow(window_);
}

bool VXCmdTarget::PostCommand(int type, int param1, int param2, int param3) {
    VXCmd cmd;
    cmd.type = type;
    cmd.param1 = param1;
    cmd.param2 = param2;
    cmd.param3 = param3;
    return PostCommand(cmd);
}

bool VXCmdTarget::PostCommand(const VXCmd& cmd) {
    LockHold hold(&lock_);
    // False when creation failed or destruction has begun; the command is not queued.
    if (!window_) return false;
    pending_.push_back(cmd);
    // One wake-up per command; a wake-up that finds the queue already empty costs nothing.
    if (!::PostMessageW(window_, kVXCmdTargetMessage, 0, 0)) {
        VXLogFormat(u"VXCmdTarget", u"Cannot wake the owner thread (error %d)", static_cast<int>(::GetLastError()));
    }
    return true;
}

void VXCmdTarget::ExecuteCommand(int type, int param1, int param2, int param3) {
    VXCmd cmd;
    cmd.type = type;
    cmd.param1 = param1;
    cmd.param2 = param2;
    cmd.param3 = param3;
    ExecuteCommand(cmd);
}

// Runs synchronously on the caller's thread with no lock held, bypassing the queue.
void VXCmdTarget::ExecuteCommand(const VXCmd& cmd) {
    if (IsValid()) OnCommand(cmd);
}

// Example with CPumpFilter and a queue of user command A and then SetTimer T: A does not match, so
// index becomes 1. T is taken and applied, and the next pass finds index 1 equal to size 1 and
// returns, leaving A queued.
void VXCmdTarget::ProcessPendingCommands(IPumpFilter* filter) {
    const bool onOwner = ::GetCurrentThreadId() == ownerThreadId_;
    VXDeleteProbe probe(this);
    size_t index = 0;
    while (true) {
        VXCmd cmd;
        bool take = false;
        {
            LockHold hold(&lock_);
            while (index < pending_.size()) {
                const VXCmd& candidate = pending_[index];
                if (filter) {
                    if (!filter->Matches(candidate)) {
                        ++index;
                        continue;
                    }
                    if (!filter->Execute(candidate)) {
                        // No advance after the erase: the next command has moved into index.
                        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
                        continue;
                    }
                }
                // Off the owner thread nothing runs, but the filter has already dropped the
                // commands it rejected.
                if (!onOwner) {
                    ++index;
                    continue;
                }
                cmd = candidate;
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
                take = true;
                break;
            }
        }
        if (!take) return;
        // Timer requests only change the window's timers, so no user code runs and no probe check
        // is needed.
        if (cmd.kind == kVXCmdKindTimer) {
            ApplyTimerCommand(cmd);
            continue;
        }
        OnCommand(cmd);
        if (probe.IsDeleted()) return;  // the command destroyed this object
    }
}

void VXCmdTarget::ApplyTimerCommand(const VXCmd& cmd) {
    if (!window_) return;
    // Re-setting an existing id on the same window replaces that timer's interval.
    if (cmd.type == kVXCmdSetTimer) {
        ::SetTimer(window_, static_cast<UINT_PTR>(cmd.param1), static_cast<UINT>(cmd.param2), nullptr);
    } else if (cmd.type == kVXCmdKillTimer) {
        ::KillTimer(window_, static_cast<UINT_PTR>(cmd.param1));
    }
}

void VXCmdTarget::PumpPendingTimers() {
    CPumpFilter filter;
    ProcessPendingCommands(&filter);
}

// Example: another thread queued KillTimer(5), then the owner calls SetTimer(5, 100). The pump
// applies the kill first and then the set, so timer 5 ends up running, as the call order requires.
bool VXCmdTarget::SetTimer(int id, int interval) {
    if (interval < 1) interval = 1;
    if (::GetCurrentThreadId() != ownerThreadId_) {
        VXCmd cmd;
        cmd.kind = kVXCmdKindTimer;
        cmd.type = kVXCmdSetTimer;
        cmd.param1 = id;
        cmd.param2 = interval;
        return PostCommand(cmd);
    }
    PumpPendingTimers();
    return window_ && ::SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(interval), nullptr) != 0;
}

bool VXCmdTarget::KillTimer(int id) {
    if (::GetCurrentThreadId() != ownerThreadId_) {
        VXCmd cmd;
        cmd.kind = kVXCmdKindTimer;
        cmd.type = kVXCmdKillTimer;
        cmd.param1 = id;
        return PostCommand(cmd);
    }
    PumpPendingTimers();
    return window_ && ::KillTimer(window_, static_cast<UINT_PTR>(id)) != FALSE;
}

void VXCmdTarget::OnCmdTargetEvent(UINT_PTR id) {
    // Routes one event id to the queue drain and every other id to OnTimer as a timer id.
    if (id == kVXCmdTargetProcessEvent) {
        ProcessPendingCommands(nullptr);
    } else {
        OnTimer(static_cast<int>(id));
    }
}

int VXCmdTarget::PendingCount() const {
    LockHold hold(&lock_);
    return static_cast<int>(pending_.size());
}
