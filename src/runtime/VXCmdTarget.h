// VXCmdTarget: an object with a hidden message-only window, through which other threads hand it
// commands and through which its timers run, always on the thread that created it.
//
//   - PostCommand (any thread) queues a command and wakes the owner thread, which runs OnCommand for
//     it from its message loop. Commands run in the order they were posted, only on the owner thread,
//     and never with the target's lock held.
//   - SetTimer / KillTimer (any thread) take effect in the order they were made: from the owner thread
//     at once (after any timer requests still queued from other threads), from any other thread as a
//     queued command. OnTimer runs on the owner thread.
//   - An OnCommand that destroys the target ends the processing of the queue at once; nothing of the
//     destroyed object is touched afterwards (delete probe).
//   - After destruction no OnCommand and no OnTimer runs: queued commands are dropped and the window,
//     with its timers and its queued messages, is gone.
//
// Thread: construct and destroy on the owner thread, which must dispatch window messages. PostCommand,
// SetTimer, KillTimer and IsValid from any thread while the object lives.
#pragma once

#include <windows.h>

#include <vector>

#include "foundation/VXString.h"
#include "runtime/VXDeleteProbe.h"

// One command: 20 bytes. Kind kVXCmdKindTimer marks the target's own timer requests; any other kind is
// a user command handed to OnCommand.
struct VXCmd {
    int type = 0;
    int param1 = 0;
    int param2 = 0;
    int param3 = 0;
    int kind = 0;
};
static_assert(sizeof(VXCmd) == 20, "VXCmd is five 32-bit fields");

constexpr int kVXCmdKindTimer = 1;
constexpr int kVXCmdSetTimer = 1;   // param1 timer id, param2 interval in ms
constexpr int kVXCmdKillTimer = 2;  // param1 timer id
// The private window message that makes the owner thread process queued commands.
constexpr UINT kVXCmdTargetMessage = 0x87D0;
// The event id of IVXCmdTargetEvents that means "process the queued commands".
constexpr UINT_PTR kVXCmdTargetProcessEvent = 23000;

class IVXCmdTarget {
public:
    // Chooses which queued commands ProcessPendingCommands takes.
    class IPumpFilter {
    public:
        // False: the command stays queued, untouched.
        virtual bool Matches(const VXCmd& cmd) = 0;
        // For a matching command: true runs it (on the owner thread); false drops it without running.
        virtual bool Execute(const VXCmd& cmd) = 0;

    protected:
        ~IPumpFilter() = default;
    };

    // The window exists.
    virtual bool IsValid() const = 0;
    // Queues a user command (kind 0). False when the target has no window.
    virtual bool PostCommand(int type, int param1 = 0, int param2 = 0, int param3 = 0) = 0;
    virtual bool PostCommand(const VXCmd& cmd) = 0;
    // Runs OnCommand at once, on the calling thread, when the target is valid.
    virtual void ExecuteCommand(int type, int param1 = 0, int param2 = 0, int param3 = 0) = 0;
    virtual void ExecuteCommand(const VXCmd& cmd) = 0;
    // Runs the queued commands that |filter| (null: every command) lets through. Only the owner thread
    // runs commands; on another thread they stay queued.
    virtual void ProcessPendingCommands(IPumpFilter* filter) = 0;
    // Starts (or restarts) timer |id| with |interval| ms (below 1 counts as 1).
    virtual bool SetTimer(int id, int interval) = 0;
    virtual bool KillTimer(int id) = 0;
    virtual ~IVXCmdTarget() = default;
    virtual void OnCommand(const VXCmd& cmd) = 0;
    virtual void OnTimer(int id) = 0;
};

class IVXCmdTargetEvents {
public:
    // kVXCmdTargetProcessEvent processes the queued commands; any other id is a timer.
    virtual void OnCmdTargetEvent(UINT_PTR id) = 0;

protected:
    ~IVXCmdTargetEvents() = default;
};

class VXCmdTarget : public IVXCmdTarget, public IVXCmdTargetEvents, public VXDeleteProbeHost {
public:
    VXCmdTarget();
    ~VXCmdTarget() override;
    VXCmdTarget(const VXCmdTarget&) = delete;
    VXCmdTarget& operator=(const VXCmdTarget&) = delete;

    bool IsValid() const override;
    bool PostCommand(int type, int param1 = 0, int param2 = 0, int param3 = 0) override;
    bool PostCommand(const VXCmd& cmd) override;
    void ExecuteCommand(int type, int param1 = 0, int param2 = 0, int param3 = 0) override;
    void ExecuteCommand(const VXCmd& cmd) override;
    void ProcessPendingCommands(IPumpFilter* filter) override;
    bool SetTimer(int id, int interval) override;
    bool KillTimer(int id) override;
    void OnCommand(const VXCmd&) override {}
    void OnTimer(int) override {}
    void OnCmdTargetEvent(UINT_PTR id) override;

    DWORD OwnerThreadId() const { return ownerThreadId_; }
    HWND Window() const { return window_; }
    const VXString& WindowClassName() const { return className_; }
    // Number of queued commands (for diagnostics and tests).
    int PendingCount() const;

    // Runs the timer requests still queued from other threads (kind kVXCmdKindTimer, types set and kill),
    // in order, leaving user commands queued.
    void PumpPendingTimers();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ApplyTimerCommand(const VXCmd& cmd);
    void CreateCommandWindow();

    mutable CRITICAL_SECTION lock_;
    DWORD ownerThreadId_ = 0;
    std::vector<VXCmd> pending_;
    HWND window_ = nullptr;  // written on the owner thread, read under |lock_| by other threads
    VXString className_;
};

// Matches the queued timer requests (kind kVXCmdKindTimer, types set and kill) and lets them run.
class CPumpFilter : public IVXCmdTarget::IPumpFilter {
public:
    bool Matches(const VXCmd& cmd) override {
        return cmd.kind == kVXCmdKindTimer && (cmd.type == kVXCmdSetTimer || cmd.type == kVXCmdKillTimer);
    }
    bool Execute(const VXCmd&) override { return true; }
};
