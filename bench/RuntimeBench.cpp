// Figures for the run-time services and program starts: command round trips to the owner thread,
// parallel batches against the same work on one thread, and RunProgram's start-and-wait and captured
// output throughput (with the RunProbe fixture beside this program).
//   runtime_bench [commands|parallel|programs]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/win/VXProcess.h"
#include "foundation/win/VXTimer.h"
#include "runtime/VXCmdTarget.h"
#include "runtime/VXThreadParallelizer.h"

namespace {

class CountingTarget : public VXCmdTarget {
public:
    // Runs on whichever thread dispatches the posted message; Commands reads count on that same
    // thread, so it needs no lock.
    void OnCommand(const VXCmd&) override { ++count; }
    int count = 0;
};

void Commands() {
    constexpr int kCommands = 100000;
    CountingTarget target;
    VXTimer timer;
    // The capture-less lambda converts to a thread procedure and gets the target through its
    // parameter. The target lives on this stack, so the thread is waited for before the function
    // returns.
    HANDLE worker = ::CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* t = static_cast<CountingTarget*>(p);
            for (int i = 0; i < kCommands; ++i) t->PostCommand(1, i);
            return 0;
        },
        &target, 0, nullptr);
    MSG msg;
    while (target.count < kCommands) {
        // With no handles, this wakes when input reaches the queue, or every 100 ms so that the
        // loop condition is checked again.
        if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        }
    }
    // Read before joining the worker, so the figure covers posting and dispatch up to the last
    // command, not the thread's exit.
    const double ms = timer.GetElapsed();
    ::WaitForSingleObject(worker, INFINITE);
    ::CloseHandle(worker);
    std::printf("commands: %d posted from a worker and run on the owner in %.1f ms (%.2f us each)\n", kCommands, ms,
                ms * 1000.0 / kCommands);
}

class SpinWork : public IThreadParallelizerWorker {
public:
    void Work(int index, int) override {
        // The volatile keeps the compiler from dropping the loop, and the fixed 20,000 steps give
        // every item the same cost.
        volatile double x = index;
        for (int i = 0; i < 20000; ++i) x = x * 1.0000001 + 0.5;
    }
};

void Parallel() {
    SpinWork work;
    for (int items : {16, 256, 4096}) {
        VXThreadParallelizer one(1);
        VXThreadParallelizer all;
        VXTimer timer;
        one.Run(&work, items - 1);
        const double serial = timer.GetElapsed(true);
        all.Run(&work, items - 1);
        const double parallel = timer.GetElapsed();
        // The speed-up is serial over parallel: 40 ms on one thread and 10 ms on the workers print
        // x4.00; a zero parallel time prints 0 rather than dividing by it.
        std::printf("parallel: %5d items: one thread %.1f ms, %d workers %.1f ms (x%.2f)\n", items, serial,
                    all.WorkerCount(), parallel, parallel > 0 ? serial / parallel : 0.0);
    }
}

void Programs() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring probe(path);
    probe = probe.substr(0, probe.find_last_of(L'\\') + 1) + L"RunProbe.exe";
    // RunProbe.exe must sit in this program's folder; without it the section is skipped, not
    // failed.
    if (::GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("programs: RunProbe.exe not built (tests off); skipped\n");
        return;
    }
    constexpr int kRuns = 20;
    VXTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        VXRunRequest request;
        request.target = VXString(probe.c_str());
        request.arguments.Add(VXString(u"exit"));
        request.arguments.Add(VXString(u"0"));
        request.showWindow = false;
        request.wait = true;
        RunProgram(request);
    }
    // Twenty runs, so the printed figure is the mean per start-and-wait.
    std::printf("programs: start and wait through the shell: %.1f ms each\n", timer.GetElapsed(true) / kRuns);
    for (int megabytes : {1, 16}) {
        VXString output;
        VXRunRequest request;
        request.target = VXString(probe.c_str());
        request.arguments.Add(VXString(u"spew"));
        // The byte count: 16 shifted left by 20 is 16,777,216. The cast to 64 bits comes before
        // the shift.
        request.arguments.Add(VXString::FromInt(static_cast<int64_t>(megabytes) << 20));
        request.capturedOutput = &output;
        timer.Restart();
        RunProgram(request);
        const double ms = timer.GetElapsed();
        // For example, 16 MB captured in 200 ms prints 80.0 MB/s.
        std::printf("programs: %d MB of captured output in %.1f ms (%.1f MB/s)\n", megabytes, ms,
                    ms > 0 ? megabytes * 1000.0 / ms : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument all three sections run; an unknown name runs none and still exits 0.
    const char* only = argc > 1 ? argv[1] : "";
    if (!*only || !std::strcmp(only, "commands")) Commands();
    if (!*only || !std::strcmp(only, "parallel")) Parallel();
    if (!*only || !std::strcmp(only, "programs")) Programs();
    return 0;
}
