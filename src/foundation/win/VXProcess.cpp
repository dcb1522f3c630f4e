#include "foundation/win/VXProcess.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <memory>
#include <string>

#include "foundation/VXCommandLine.h"
#include "foundation/VXPathText.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXTimer.h"

namespace {

constexpr char16_t kSource[] = u"RunProgram";
// The exit code a program gets when RunProgram ends it (cancel, time limit, wait error).
constexpr UINT kTerminatedExitCode = static_cast<UINT>(-1);
// How long a terminated program is given to disappear, so that callers can rely on its files being
// released when RunProgram returns.
constexpr DWORD kTerminationGraceMs = 5000;
// Captured output beyond this many bytes is read and dropped (the call then fails): a program that
// writes without end must not take the installer's memory with it.
constexpr size_t kMaxCapturedBytes = size_t{64} << 20;

bool PumpThreadQueue() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

std::atomic<VXMessagePumpFn> g_pump{&PumpThreadQueue};

bool IsBatchFile(const VXString& target) {
    return target.EndsWith(u".bat", true) || target.EndsWith(u".cmd", true);
}

std::u16string QuotedArguments(const VXStringArray& arguments) {
    std::u16string text;
    for (const VXString& argument : arguments) {
        if (!text.empty()) text += u' ';
        text += VXQuoteArgument(argument.View());
    }
    return text;
}

// Ends |process| and waits a little for it to be gone.
void Terminate(HANDLE process) {
    ::TerminateProcess(process, kTerminatedExitCode);
    ::WaitForSingleObject(process, kTerminationGraceMs);
}

// ------------------------------------------------------------------------------------------------
// Standard output of a started program, read through an overlapped pipe on the waiting thread.
//
// The pipe is read while the program runs, so a program that writes more than the pipe holds never
// blocks on a full pipe while RunProgram waits for it to end. The read side is overlapped (a named
// pipe: anonymous pipes cannot be), so the same wait that watches the process, the cancel event and the
// time limit also sees each completed read, and no reader thread can be left behind.
class OutputCollector {
public:
    OutputCollector() = default;
    OutputCollector(const OutputCollector&) = delete;
    OutputCollector& operator=(const OutputCollector&) = delete;
    ~OutputCollector() { Abandon(); }

    // Creates the pipe; |childEnd| receives the inheritable write end for the child's standard output.
    bool Create(ScopedHandle* childEnd) {
        static std::atomic<unsigned> serial{0};
        const VXString name = VXString::Formatted(u"\\\\.\\pipe\\Vexton RunProgram %u-%u-%u",
                                                  ::GetCurrentProcessId(), serial.fetch_add(1) + 1,
                                                  ::GetTickCount());
        pipe_.reset(::CreateNamedPipeW(name.wc_str(),
                                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                       1, kChunk, kChunk, 0, nullptr));
        if (!pipe_) return false;
        SECURITY_ATTRIBUTES inherit{};
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        childEnd->reset(::CreateFileW(name.wc_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
        if (!*childEnd) return false;
        event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event_) return false;
        state_ = std::make_unique<ReadState>();
        return StartRead();
    }

    // Signalled when a read has completed (or must be looked at); null once the output has ended.
    HANDLE Event() const { return ended_ ? nullptr : event_.get(); }

    // Takes the completed read and starts the next one.
    void OnSignalled() {
        if (ended_ || !pending_) return;
        DWORD got = 0;
        if (::GetOverlappedResult(pipe_.get(), &state_->overlapped, &got, FALSE)) {
            pending_ = false;
            Keep(got);
            StartRead();
        } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
            pending_ = false;
            ended_ = true;  // broken pipe: every writer has closed its end
        }
    }

    // After the program ended: takes what is still in the pipe. A program may have left a child behind
    // that holds the write end open, so the end is "nothing more available", not end-of-file.
    void Drain() {
        const DWORD deadline = ::GetTickCount() + 10000;
        while (!ended_ && static_cast<int32_t>(deadline - ::GetTickCount()) > 0) {
            if (::WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0) {
                OnSignalled();
                continue;
            }
            DWORD available = 0;
            if (!::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr)) {
                // The pipe is broken; the pending read will say so.
                ::WaitForSingleObject(event_.get(), 100);
                if (::WaitForSingleObject(event_.get(), 0) != WAIT_OBJECT_0) break;
                continue;
            }
            if (available == 0) break;
            ::WaitForSingleObject(event_.get(), 100);
        }
        Abandon();
    }

    bool Truncated() const { return dropped_ > 0; }
    size_t DroppedBytes() const { return dropped_; }
    const std::string& Bytes() const { return bytes_; }

private:
    static constexpr DWORD kChunk = 64 * 1024;
    struct ReadState {
        OVERLAPPED overlapped{};
        char buffer[kChunk];
    };

    bool StartRead() {
        // A read that completes at once is still reported through the event; taking it there keeps a
        // fast writer from holding this thread away from the cancel event and the time limit.
        state_->overlapped = OVERLAPPED{};
        state_->overlapped.hEvent = event_.get();
        if (::ReadFile(pipe_.get(), state_->buffer, kChunk, nullptr, &state_->overlapped)) {
            pending_ = true;
            ::SetEvent(event_.get());
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        ended_ = true;
        return error == ERROR_BROKEN_PIPE;
    }

    void Keep(DWORD got) {
        const size_t room = bytes_.size() < kMaxCapturedBytes ? kMaxCapturedBytes - bytes_.size() : 0;
        const size_t kept = got < room ? got : room;
        bytes_.append(state_->buffer, kept);
        dropped_ += got - kept;
    }

    // Cancels a read still in flight. Its buffer must outlive the cancellation: when the system does not
    // confirm it, the buffer is left allocated rather than written into after it was freed.
    void Abandon() {
        if (pending_ && state_) {
            ::CancelIo(pipe_.get());
            DWORD got = 0;
            if (::WaitForSingleObject(event_.get(), 5000) == WAIT_OBJECT_0 &&
                (::GetOverlappedResult(pipe_.get(), &state_->overlapped, &got, FALSE) ||
                 ::GetLastError() != ERROR_IO_INCOMPLETE)) {
                pending_ = false;
            } else {
                (void)state_.release();
                (void)event_.release();
            }
        }
        pending_ = false;
        ended_ = true;
    }

    ScopedHandle pipe_;
    ScopedHandle event_;
    std::unique_ptr<ReadState> state_;
    bool pending_ = false;
    bool ended_ = false;
    std::string bytes_;
    size_t dropped_ = 0;
};

// Line breaks as a text-mode reader gives them ("\r\n" becomes "\n").
VXString DecodeOutput(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return VXString::FromUtf8(text);
}

// ------------------------------------------------------------------------------------------------
// Waiting

enum class WaitEnd { kFinished, kCancelled, kTimedOut, kFailed };

WaitEnd WaitForProcess(HANDLE process, const VXRunRequest& request, const VXTimingLog& log,
                       OutputCollector* output) {
    const DWORD interval = request.pumpMessages ? 10 : 500;
    bool pumping = request.pumpMessages;
    VXTimerLowPrecision timer;
    while (true) {
        HANDLE handles[3];
        DWORD count = 0;
        handles[count++] = process;
        const DWORD cancelIndex = request.cancelEvent ? count : MAXDWORD;
        if (request.cancelEvent) handles[count++] = request.cancelEvent;
        const DWORD outputIndex = output && output->Event() ? count : MAXDWORD;
        if (outputIndex != MAXDWORD) handles[count++] = output->Event();

        const DWORD result = pumping ? ::MsgWaitForMultipleObjects(count, handles, FALSE, interval, QS_ALLINPUT)
                                     : ::WaitForMultipleObjects(count, handles, FALSE, interval);
        if (result == WAIT_OBJECT_0) {
            log.Log(u"Finished");
            return WaitEnd::kFinished;
        }
        if (cancelIndex != MAXDWORD && result == WAIT_OBJECT_0 + cancelIndex) {
            log.Log(u"Cancel");
            Terminate(process);
            return WaitEnd::kCancelled;
        }
        if (outputIndex != MAXDWORD && result == WAIT_OBJECT_0 + outputIndex) {
            output->OnSignalled();
        } else if (result != WAIT_TIMEOUT && !(pumping && result == WAIT_OBJECT_0 + count)) {
            log.LogFormat(u"Unknown wait code (%d)", static_cast<int>(result));
            Terminate(process);
            return WaitEnd::kFailed;
        }
        // The time limit is checked on every pass, not only on quiet ones: a busy message queue or a
        // chatty program must not keep a hung program alive.
        if (request.timeout > 0 && timer.GetElapsed() > static_cast<uint32_t>(request.timeout)) {
            log.Log(u"Timeout");
            Terminate(process);
            return WaitEnd::kTimedOut;
        }
        if (pumping && !g_pump.load()()) pumping = false;  // quitting: wait on without a pump
    }
}

// ------------------------------------------------------------------------------------------------

int ShellErrorFromSystemError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
        case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
        default: return static_cast<int>(error);
    }
}

void ReportStartFailure(const VXRunRequest& request, const VXTimingLog& log, int error) {
    log.LogFormat(u"Failed to start (error %d)", error);
    if (!request.showErrorMessage) return;
    const VXString caption = VXTranslate(u"Information");
    const VXString text = VXStartFailureMessage(request.target, error);
    const VXString shown = VXShowMessage(::GetActiveWindow(), caption.View(), text.View(), {u"OK"}, u"OK", u"OK");
    // Without the support modules' message service the system's own box tells the user.
    if (shown.IsEmpty()) ::MessageBoxW(::GetActiveWindow(), text.wc_str(), caption.wc_str(), MB_OK | MB_ICONINFORMATION);
}

// Captured output: the program is started directly with its standard output on our pipe.
bool RunCaptured(const VXRunRequest& request, const VXTimingLog& log) {
    const VXString commandLine = VXBuildCommandLine(request);
    log.LogFormat(u"Command line: %s", commandLine);
    if (commandLine.IsEmpty()) {
        ReportStartFailure(request, log, SE_ERR_FNF);
        return false;
    }

    OutputCollector output;
    ScopedHandle childOut;
    if (!output.Create(&childOut)) {
        log.LogFormat(u"Cannot create the output pipe (error %d)", static_cast<int>(::GetLastError()));
        return false;
    }
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    // Standard input is the null device: a program that reads it ends instead of waiting for a console.
    ScopedHandle childIn(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr));
    // Standard error goes where ours goes (the pipe opening of the C library did the same), or nowhere.
    ScopedHandle childErr;
    HANDLE ownErr = ::GetStdHandle(STD_ERROR_HANDLE);
    if (ownErr && ownErr != INVALID_HANDLE_VALUE) {
        HANDLE copy = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), ownErr, ::GetCurrentProcess(), &copy, 0, TRUE,
                              DUPLICATE_SAME_ACCESS)) {
            childErr.reset(copy);
        }
    }
    if (!childErr) {
        childErr.reset(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr));
    }
    if (!childIn || !childErr) {
        log.LogFormat(u"Cannot open the null device (error %d)", static_cast<int>(::GetLastError()));
        return false;
    }

    // Only these three handles are inherited: a pipe end of another RunProgram running at the same time
    // on another thread would otherwise keep that pipe open until this program ends.
    HANDLE inherited[3] = {childIn.get(), childOut.get(), childErr.get()};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::unique_ptr<char[]> listMemory(new char[listSize]);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.get());
    bool listReady = ::InitializeProcThreadAttributeList(list, 1, 0, &listSize) != FALSE;
    if (listReady && !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr)) {
        ::DeleteProcThreadAttributeList(list);
        listReady = false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = listReady ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childIn.get();
    startup.StartupInfo.hStdOutput = childOut.get();
    startup.StartupInfo.hStdError = childErr.get();
    startup.lpAttributeList = listReady ? list : nullptr;

    // Started suspended so that the priority class is in place before the program runs any code.
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (listReady) flags |= EXTENDED_STARTUPINFO_PRESENT;
    std::u16string mutableLine(commandLine.View());
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(mutableLine.data()), nullptr, nullptr,
                                     TRUE, flags, nullptr, nullptr, &startup.StartupInfo, &started);
    const DWORD startError = ::GetLastError();
    if (listReady) ::DeleteProcThreadAttributeList(list);
    // Our copies go now: the pipe reports its end once the program's copy is closed.
    childOut.reset();
    childIn.reset();
    childErr.reset();
    if (!ok) {
        ReportStartFailure(request, log, ShellErrorFromSystemError(startError));
        return false;
    }
    ScopedHandle process(started.hProcess);
    ScopedHandle thread(started.hThread);
    if (request.priorityClass != 0 && request.priorityClass != NORMAL_PRIORITY_CLASS) {
        ::SetPriorityClass(process.get(), static_cast<DWORD>(request.priorityClass));
    }
    ::ResumeThread(thread.get());
    log.Log(u"Running process...");
    log.Log(u"Waiting for completion");

    const WaitEnd end = WaitForProcess(process.get(), request, log, &output);
    output.Drain();
    log.Log(u"Done waiting");

    if (request.capturedOutput) {
        request.capturedOutput->Append(DecodeOutput(output.Bytes()).View());
    }
    if (output.Truncated()) {
        log.LogFormat(u"Output too large: %u bytes kept, %u bytes dropped", static_cast<unsigned>(output.Bytes().size()),
                      static_cast<unsigned>(output.DroppedBytes()));
    }
    if (end != WaitEnd::kFinished) return false;
    DWORD code = static_cast<DWORD>(-1);
    ::GetExitCodeProcess(process.get(), &code);
    if (request.exitCode) *request.exitCode = static_cast<int>(code);
    log.LogFormat(u"Exit code %d", static_cast<int>(code));
    return code == 0 && !output.Truncated();
}

bool RunThroughShell(const VXRunRequest& request, const VXTimingLog& log) {
    const VXString parameters = VXBuildParameterText(request);
    log.LogFormat(u"Filename: %s / Parameters: %s", request.target, parameters);
    log.Log(u"Performing ShellExecute...");

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC: the start is complete when the call returns, also for callers that end right after.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOZONECHECKS | SEE_MASK_NOASYNC;
    // The shell's own error box is kept away when the window is hidden and when this call reports the
    // failure itself, so that the user never sees the same failure twice.
    if (!request.showWindow || request.showErrorMessage) info.fMask |= SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = request.verb.IsEmpty() ? nullptr : request.verb.wc_str();
    info.lpFile = request.target.wc_str();
    info.lpParameters = parameters.IsEmpty() ? nullptr : parameters.wc_str();
    info.nShow = request.showWindow ? SW_SHOWNORMAL : SW_HIDE;
    const BOOL ok = ::ShellExecuteExW(&info);
    const int shellCode = static_cast<int>(reinterpret_cast<INT_PTR>(info.hInstApp));
    if (!ok || shellCode <= 32) {
        const int error = shellCode > 0 && shellCode <= 32 ? shellCode : ShellErrorFromSystemError(::GetLastError());
        if (info.hProcess) ::CloseHandle(info.hProcess);
        ReportStartFailure(request, log, error);
        return false;
    }
    ScopedHandle process(info.hProcess);
    if (!process) {
        // Documents handed to a program that was already running (DDE) start no process of their own.
        log.Log(u"Started without a process to wait for");
        return true;
    }
    log.Log(u"Running process...");
    if (request.priorityClass != 0 && request.priorityClass != NORMAL_PRIORITY_CLASS) {
        ::SetPriorityClass(process.get(), static_cast<DWORD>(request.priorityClass));
    }
    if (!request.wait) return true;

    log.Log(u"Waiting for completion");
    const WaitEnd end = WaitForProcess(process.get(), request, log, nullptr);
    bool result = false;
    if (end == WaitEnd::kFinished) {
        DWORD code = static_cast<DWORD>(-1);
        ::GetExitCodeProcess(process.get(), &code);
        if (request.exitCode) *request.exitCode = static_cast<int>(code);
        result = true;
    }
    log.Log(u"Done waiting");
    return result;
}

}  // namespace

VXString VXBuildParameterText(const VXRunRequest& request) {
    std::u16string text = QuotedArguments(request.arguments);
    if (!request.parameters.IsEmpty()) {
        if (!text.empty()) text += u' ';
        text += request.parameters.View();
    }
    return VXString(text);
}

VXString VXBuildCommandLine(const VXRunRequest& request) {
    std::u16string line = VXQuoteProgramPath(request.target.View());
    if (line.empty()) return VXString();
    const VXString parameters = VXBuildParameterText(request);
    if (!parameters.IsEmpty()) {
        line += u' ';
        line += parameters.View();
    }
    return VXString(line);
}

VXString VXStartFailureMessage(const VXString& target, int error) {
    switch (error) {
        case SE_ERR_FNF: return VXString::Formatted(VXTranslate(u"File '%s' is not found.").View(), target);
        case SE_ERR_PNF:
            return VXString::Formatted(VXTranslate(u"The specified path to file '%s' was not found.").View(), target);
        case ERROR_BAD_FORMAT: return VXString::Formatted(VXTranslate(u"File '%s' is invalid.").View(), target);
        default:
            return VXString::Formatted(VXTranslate(u"Can not start program '%s'.  Error unknown.  (%d)").View(),
                                       target, error);
    }
}

bool RunProgram(const VXRunRequest& request) {
    if (request.exitCode) *request.exitCode = -1;
    if (request.target.IsEmpty()) return false;

    VXTimingLog log{VXString(kSource)};
    if (IsBatchFile(request.target)) {
        // The command interpreter re-reads a batch file's command line with its own syntax; an argument
        // carrying that syntax would run commands of its own, so it is refused, not passed.
        for (const VXString& argument : request.arguments) {
            if (!VXIsSafeBatchArgument(argument.View())) {
                log.LogFormat(u"Refused an argument for the batch file '%s': %s", request.target, argument);
                log.SetResult(0);
                return false;
            }
        }
    }
    const bool result = request.capturedOutput ? RunCaptured(request, log) : RunThroughShell(request, log);
    log.SetResult(result ? 1 : 0);
    return result;
}

bool RunProgram(const VXString& target, const VXString& parameters, bool showWindow, bool wait, bool pumpMessages,
                int* exitCode, int priorityClass, bool showErrorMessage, int timeout, HANDLE cancelEvent,
                const VXString& verb, VXString* capturedOutput) {
    VXRunRequest request;
    request.target = target;
    request.parameters = parameters;
    request.showWindow = showWindow;
    request.wait = wait;
    request.pumpMessages = pumpMessages;
    request.exitCode = exitCode;
    request.priorityClass = priorityClass;
    request.showErrorMessage = showErrorMessage;
    request.timeout = timeout;
    request.cancelEvent = cancelEvent;
    request.verb = verb;
    request.capturedOutput = capturedOutput;
    return RunProgram(request);
}

bool VXPumpMessages() { return g_pump.load()(); }

VXMessagePumpFn VXSetMessagePump(VXMessagePumpFn pump) {
    const VXMessagePumpFn old = g_pump.exchange(pump ? pump : &PumpThreadQueue);
    return old == &PumpThreadQueue ? nullptr : old;
}

namespace {

VXRunRequest PackageInstallerRequest(const VXString& installFolder) {
    VXRunRequest request;
    request.target = VXWithTrailingBackslash(installFolder.View()) + u"PackageInstaller.exe";
    request.showWindow = true;
    request.wait = true;
    return request;
}

}  // namespace

bool RunPackageInstaller(const VXString& installFolder, const VXString& parameters) {
    if (installFolder.IsEmpty()) return false;
    VXRunRequest request = PackageInstallerRequest(installFolder);
    request.parameters = parameters;
    return RunProgram(request);
}

bool RunPackageInstaller(const VXString& installFolder, const VXStringArray& arguments) {
    if (installFolder.IsEmpty()) return false;
    VXRunRequest request = PackageInstallerRequest(installFolder);
    request.arguments = arguments;
    return RunProgram(request);
}

VXString VXWindowProgramName(HWND window) {
    DWORD processId = 0;
    if (!window || !::GetWindowThreadProcessId(window, &processId) || processId == 0) return VXString();
    ScopedFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return VXString();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == processId) return VXString(entry.szExeFile);
    }
    return VXString();
}
