// RunProgram against the RunProbe fixture: waits and their endings, exit codes, arguments as the started
// program sees them, captured output, message pumping, start failures and the program of a window.
#include "foundation/win/VXProcess.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/win/ScopedHandle.h"
#include "support/ChildProcessJob.h"
#include "support/DialogWindows.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "VXStringPrint.h"

namespace {

// Runs once during static initialisation, before any test body; its result is checked only by
// TestProcessIsInAKillingJob.
const bool kInJob = PutTestProcessIntoKillingJob();

// W builds a VXString from the wide characters of a std::wstring, and Wide copies a VXString back
// through wc_str, so Win32 helpers and RunProgram can share paths.
VXString W(const std::wstring& s) { return VXString(s.c_str()); }
std::wstring Wide(const VXString& s) { return std::wstring(s.wc_str()); }

// Full path of RunProbe.exe beside the test program, ready to use as a request target.
VXString Probe() { return W(BesideTestProgram(L"RunProbe.exe")); }

// Copies the probe to |folder| as |name| (so a test can run it under a path of its choosing and find it
// among the running processes by a name no other test uses).
std::wstring CopyProbe(const std::wstring& folder, const std::wstring& name) {
    // The name is appended to |folder| as it stands, so |folder| must already end with a
    // separator.
    const std::wstring target = folder + name;
    ::CopyFileW(BesideTestProgram(L"RunProbe.exe").c_str(), target.c_str(), FALSE);
    return target;
}

// Number of running processes whose executable file is |name|.
int CountProcesses(const std::wstring& name) {
    // Takes a snapshot of all processes at this moment; ScopedFile closes the snapshot handle when
    // the function returns.
    ScopedFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    int count = 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW requires dwSize to be set before the first call.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        // szExeFile holds the bare executable name, so a case-insensitive comparison with |name|
        // is enough.
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) ++count;
    }
    return count;
}

// Sets VX_PROBE_OUT for the probes started while it lives; the probe appends its arguments there.
class ArgumentRecorder {
public:
    // Deletes any file left over from an earlier run, so Arguments reads only starts made while
    // this recorder lives, then publishes the path through the environment that started programs
    // inherit.
    explicit ArgumentRecorder(const ScratchFolder& folder) : path_(folder.Path() + L"arguments.txt") {
        ::DeleteFileW(path_.c_str());
        ::SetEnvironmentVariableW(L"VX_PROBE_OUT", path_.c_str());
    }
    // Clears the variable, so probes started after this point record nothing.
    ~ArgumentRecorder() { ::SetEnvironmentVariableW(L"VX_PROBE_OUT", nullptr); }
    // The arguments of the first recorded start.
    std::vector<std::wstring> Arguments() const {
        const std::wstring text = ReadUtf8File(path_);
        std::vector<std::wstring> lines;
        // Splits the file into lines at each '\n'; trailing text with no '\n' after it is dropped.
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) break;
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (lines.empty()) return {};
        // The first line holds the argument count of the first start, and that many lines follow
        // it. For example, "2\nrecord\n/Stop\n" yields {"record", "/Stop"}.
        const size_t count = std::stoul(lines[0]);
        // A file cut short yields an empty list instead of reading past the lines it has.
        if (lines.size() < count + 1) return {};
        return std::vector<std::wstring>(lines.begin() + 1, lines.begin() + 1 + static_cast<std::ptrdiff_t>(count));
    }

private:
    std::wstring path_;
};

// Keeps the order of |items|, which is the order the probe receives them.
VXStringArray Args(std::initializer_list<VXString> items) {
    VXStringArray array;
    for (const VXString& item : items) array.Add(item);
    return array;
}

// The default request for the probe: hidden, waited for, and bounded by a one-minute limit.
VXRunRequest ProbeRequest(const VXStringArray& arguments) {
    VXRunRequest request;
    request.target = Probe();
    request.arguments = arguments;
    request.showWindow = false;
    request.wait = true;
    request.timeout = 60000;  // a safety net only; no test relies on it
    return request;
}

TEST(RunProgramSetup, TestProcessIsInAKillingJob) { EXPECT_TRUE(kInJob); }

TEST(RunProgram, EmptyTargetStartsNothing) {
    LogCapture log;
    // Starts at 7, not -1, so the check below proves RunProgram wrote -1 rather than leaving the
    // value alone.
    int exitCode = 7;
    VXRunRequest request;
    request.exitCode = &exitCode;
    request.wait = true;
    EXPECT_FALSE(RunProgram(request));
    EXPECT_EQ(exitCode, -1);
    // An empty target is refused before anything is logged.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(RunProgram, ReportsTheExitCodeOfAWaitedProgram) {
    // Includes a negative code and codes above 255, so the whole 32-bit value must pass through
    // unchanged.
    const int codes[] = {0, 1, 3, 255, 1234567, -5};
    for (int code : codes) {
        SCOPED_TRACE(code);
        int exitCode = 99;
        VXRunRequest request = ProbeRequest(Args({u"exit", VXString::FromInt(code)}));
        request.exitCode = &exitCode;
        EXPECT_TRUE(RunProgram(request));  // it ended by itself: success, whatever its code
        EXPECT_EQ(exitCode, code);
    }
}

TEST(RunProgram, StartsThroughTheGivenShellVerb) {
    int exitCode = 0;
    VXRunRequest request = ProbeRequest(Args({u"exit", u"12"}));
    // The "open" verb starts the probe just as the default does, and the exit code still comes
    // back.
    request.verb = u"open";
    request.exitCode = &exitCode;
    EXPECT_TRUE(RunProgram(request));
    EXPECT_EQ(exitCode, 12);
}

TEST(RunProgram, WritesATimedBlockToTheLog) {
    LogCapture log;
    int exitCode = 0;
    VXRunRequest request = ProbeRequest(Args({u"exit", u"4"}));
    request.exitCode = &exitCode;
    ASSERT_TRUE(RunProgram(request));
    // Only the lines tagged "RunProgram" are taken, in the order they were written.
    const auto lines = log.Texts(u"RunProgram");
    // Five fixed opening lines plus a closing line.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front(), u"Start");
    EXPECT_EQ(lines[1].rfind(u"Filename: ", 0), 0u);
    EXPECT_NE(lines[1].find(u" / Parameters: exit 4"), std::u16string::npos);
    EXPECT_EQ(lines[2], u"Performing ShellExecute...");
    EXPECT_EQ(lines[3], u"Running process...");
    EXPECT_EQ(lines[4], u"Waiting for completion");
    EXPECT_TRUE(log.Contains(u"RunProgram", u"Finished"));
    EXPECT_TRUE(log.Contains(u"RunProgram", u"Done waiting"));
    // Only the beginning of the closing line is compared; whatever follows the second "(" is free.
    EXPECT_EQ(lines.back().rfind(u"Finish (result: 1) (", 0), 0u) << VXString(lines.back()).ToUtf8();
}

TEST(RunProgram, WithoutWaitingReturnsWhileTheProgramRuns) {
    ScratchFolder folder(L"RunProgram nowait");
    // Adding the process id keeps separate test processes from counting each other's copies.
    const std::wstring name = L"NoWaitProbe" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    VXRunRequest request;
    request.target = W(CopyProbe(folder.Path(), name));
    request.arguments = Args({u"sleep", u"3000"});
    request.showWindow = false;
    int exitCode = 5;
    request.exitCode = &exitCode;
    ASSERT_TRUE(RunProgram(request));
    // A call that does not wait reports -1, because the program has not ended yet.
    EXPECT_EQ(exitCode, -1);
    // Exactly one copy is still running right after the call returns, so the call did not wait out
    // the 3-second sleep.
    EXPECT_EQ(CountProcesses(name), 1);
    // Let it end by itself before its folder goes.
    for (int i = 0; i < 500 && CountProcesses(name) > 0; ++i) ::Sleep(20);
}

// Arguments that must reach the program exactly as they are.
const char16_t* const kArgumentCases[] = {
    u"plain",
    u"two words",
    u"",
    u"quote\"inside",
    u"\"quoted\"",
    u"trailing\\",
    u"C:\\Program Files\\",
    u"\\\\server\\share name\\",
    u"back\\\\\"slash",
    u"tab\tinside",
    u"caf\u00E9 na\u00EFve \u2713",
    u"\u65E5\u672C\u8A9E \U0001F600",
    u"%PATH% & | < > ^",
    u"/RegDLL",
    u"--x=\"y z\"",
};

TEST(RunProgram, ArgumentsReachTheProgramExactlyThroughTheShell) {
    ScratchFolder folder(L"RunProgram arguments");
    ArgumentRecorder recorder(folder);
    // "record" is itself an argument, and the probe records it too, so the whole array is
    // compared.
    VXStringArray arguments = Args({u"record"});
    for (const char16_t* argument : kArgumentCases) arguments.Add(VXString(argument));
    ASSERT_TRUE(RunProgram(ProbeRequest(arguments)));
    const auto received = recorder.Arguments();
    // The counts are checked first so that the index loop below stays within |received|.
    ASSERT_EQ(received.size(), static_cast<size_t>(arguments.Count()));
    for (int i = 0; i < arguments.Count(); ++i) {
        SCOPED_TRACE(arguments[i].ToUtf8());
        EXPECT_EQ(received[static_cast<size_t>(i)], Wide(arguments[i]));
    }
}

TEST(RunProgram, ArgumentsReachTheProgramExactlyWhenOutputIsCaptured) {
    VXStringArray arguments = Args({u"echo"});
    for (const char16_t* argument : kArgumentCases) {
        // Keeps only arguments without a line break, because the echoed output comes back one line
        // per argument.
        if (std::u16string_view(argument).find(u'\n') == std::u16string_view::npos) arguments.Add(VXString(argument));
    }
    VXString output;
    VXRunRequest request = ProbeRequest(arguments);
    request.capturedOutput = &output;
    ASSERT_TRUE(RunProgram(request));
    VXString expected;
    // Starts at 1 to skip the "echo" command; each argument must come back as its own line ending
    // in '\n'.
    for (int i = 1; i < arguments.Count(); ++i) expected += arguments[i] + u"\n";
    EXPECT_EQ(output, expected) << output.ToUtf8();
}

TEST(RunProgram, ProgramPathsWithBlanksAndNonAsciiCharactersStart) {
    // Both the folder and the file name contain blanks and non-ASCII characters, so the program
    // path itself needs quoting.
    ScratchFolder folder(L"RunProgram caf\u00E9 d\u00E9j\u00E0");
    const std::wstring probe = CopyProbe(folder.Path(), L"Probe \u00FC \u2713.exe");
    // The path is tried once through the shell start and once through the captured start.
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        int exitCode = 0;
        VXString output;
        VXRunRequest request;
        request.target = W(probe);
        request.arguments = Args({u"exit", u"17"});
        request.wait = true;
        request.showWindow = false;
        request.exitCode = &exitCode;
        if (capture) request.capturedOutput = &output;
        EXPECT_EQ(RunProgram(request), !capture);  // captured: a non-zero exit code is a failure
        EXPECT_EQ(exitCode, 17);
    }
}

TEST(RunProgram, RawParametersFollowTheQuotedArguments) {
    ScratchFolder folder(L"RunProgram raw");
    ArgumentRecorder recorder(folder);
    VXRunRequest request = ProbeRequest(Args({u"record", u"a b"}));
    // Raw parameters are passed as they stand, with no quoting of their own.
    request.parameters = u"/Q /Install \"C:\\x y\\p.pvp\"";
    ASSERT_TRUE(RunProgram(request));
    const std::vector<std::wstring> expected = {L"record", L"a b", L"/Q", L"/Install", L"C:\\x y\\p.pvp"};
    EXPECT_EQ(recorder.Arguments(), expected);
    // VXBuildParameterText quotes "a b" and appends the raw parameters after a single blank.
    EXPECT_EQ(VXBuildParameterText(request), VXString(u"record \"a b\" /Q /Install \"C:\\x y\\p.pvp\""));
}

TEST(RunProgram, TheOneArgumentFormPassesItsTextAsIs) {
    ScratchFolder folder(L"RunProgram one");
    ArgumentRecorder recorder(folder);
    int exitCode = 1;
    // The probe receives "record /Stop" as two arguments, which shows the text was passed without
    // quoting.
    EXPECT_TRUE(RunProgram(Probe(), u"record /Stop", false, true, false, &exitCode));
    EXPECT_EQ(exitCode, 0);
    const std::vector<std::wstring> expected = {L"record", L"/Stop"};
    EXPECT_EQ(recorder.Arguments(), expected);
}

// Each mode uses its own copy with its own name, so CountProcesses sees only this iteration's
// program.
TEST(RunProgram, TimeLimitTerminatesAProgramThatDoesNotEnd) {
    ScratchFolder folder(L"RunProgram timeout");
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        const std::wstring name =
            L"TimeoutProbe" + std::to_wstring(::GetCurrentProcessId()) + (capture ? L"c" : L"s") + L".exe";
        LogCapture log;
        int exitCode = 5;
        VXString output;
        VXRunRequest request;
        request.target = W(CopyProbe(folder.Path(), name));
        request.arguments = Args({u"sleep", u"120000"});
        request.wait = true;
        request.showWindow = false;
        request.timeout = 1000;
        request.exitCode = &exitCode;
        if (capture) request.capturedOutput = &output;
        // Unsigned DWORD subtraction keeps |took| right even if the tick count wraps between the
        // two readings.
        const DWORD began = ::GetTickCount();
        EXPECT_FALSE(RunProgram(request));
        const DWORD took = ::GetTickCount() - began;
        // The 900 ms floor allows for tick granularity under the 1000 ms limit; staying under 30 s
        // shows the 120-second sleep was cut short.
        EXPECT_GE(took, 900u);
        EXPECT_LT(took, 30000u);
        EXPECT_EQ(exitCode, -1);
        EXPECT_TRUE(log.Contains(u"RunProgram", u"Timeout"));
        // The timeout must end the program, not just stop the wait.
        EXPECT_EQ(CountProcesses(name), 0) << "the program was left running";
    }
}

TEST(RunProgram, NoTimeLimitWaitsForTheEnd) {
    int exitCode = 0;
    VXRunRequest request = ProbeRequest(Args({u"sleep", u"1500", u"6"}));
    // A timeout of 0 means no limit: the probe sleeps 1.5 s and then exits with 6.
    request.timeout = 0;
    request.exitCode = &exitCode;
    const DWORD began = ::GetTickCount();
    EXPECT_TRUE(RunProgram(request));
    // 1400 rather than 1500 allows for tick granularity.
    EXPECT_GE(::GetTickCount() - began, 1400u);
    EXPECT_EQ(exitCode, 6);
}

TEST(RunProgram, CancelEventTerminatesTheProgram) {
    ScratchFolder folder(L"RunProgram cancel");
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        const std::wstring name =
            L"CancelProbe" + std::to_wstring(::GetCurrentProcessId()) + (capture ? L"c" : L"s") + L".exe";
        // A manual-reset event that starts unset; once set, it stays set for the rest of the wait.
        ScopedHandle cancel(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        LogCapture log;
        int exitCode = 5;
        VXString output;
        VXRunRequest request;
        request.target = W(CopyProbe(folder.Path(), name));
        request.arguments = Args({u"sleep", u"120000"});
        request.wait = true;
        request.showWindow = false;
        request.cancelEvent = cancel.get();
        request.exitCode = &exitCode;
        if (capture) request.capturedOutput = &output;
        // Sets the event after 700 ms, while this thread is still inside RunProgram.
        std::thread canceller([&] {
            ::Sleep(700);
            ::SetEvent(cancel.get());
        });
        const DWORD began = ::GetTickCount();
        EXPECT_FALSE(RunProgram(request));
        // Joined before the checks, so the thread never outlives |cancel|, which it uses by
        // reference.
        canceller.join();
        EXPECT_LT(::GetTickCount() - began, 30000u);
        EXPECT_EQ(exitCode, -1) << "the exit code is not updated after a cancel";
        EXPECT_TRUE(log.Contains(u"RunProgram", u"Cancel"));
        EXPECT_EQ(CountProcesses(name), 0) << "the program was left running";
    }
}

TEST(RunProgram, CapturesLargeOutputWhole) {
    constexpr size_t kBytes = 5 * 1024 * 1024;
    // The output starts non-empty to show that captured text is appended to what the string holds,
    // not put in its place.
    VXString output = u"kept|";
    int exitCode = -2;
    VXRunRequest request = ProbeRequest(Args({u"spew", VXString::FromInt(static_cast<int64_t>(kBytes))}));
    request.capturedOutput = &output;
    request.exitCode = &exitCode;
    ASSERT_TRUE(RunProgram(request));
    EXPECT_EQ(exitCode, 0);
    // 100-byte lines ending in "\r\n" arrive as 99 characters with "\n"; the text is appended.
    const size_t lines = kBytes / 100;
    // Worked numbers: 5 MiB is 5242880 bytes, which makes 52428 full lines and an 80-byte tail, so
    // the expected length is 5 + 52428 * 99 + 80 = 5190457.
    const size_t tail = kBytes % 100;
    const size_t expected = 5 + lines * 99 + tail;
    ASSERT_EQ(static_cast<size_t>(output.Length()), expected);
    EXPECT_TRUE(output.StartsWith(u"kept|0......"));
    // The last full line starts with its index, 52427, at offset 5 + 52427 * 99.
    const VXString lastFull = VXString::FromInt(static_cast<int64_t>(lines - 1));
    EXPECT_EQ(output.Mid(5 + static_cast<int>((lines - 1) * 99), lastFull.Length()), lastFull);
    // No "\r" survives anywhere, not even in the tail.
    EXPECT_EQ(output.Find(u'\r'), -1);
}

TEST(RunProgram, CapturedOutputEndsWhenTheProgramEndsEvenIfItsChildHoldsThePipe) {
    ScratchFolder folder(L"RunProgram child");
    const std::wstring pidFile = folder.Path() + L"child.txt";
    VXString output;
    // The probe is asked to leave a child running and to write the child's process id to
    // |pidFile|.
    VXRunRequest request = ProbeRequest(Args({u"leave-child", W(pidFile)}));
    request.capturedOutput = &output;
    const DWORD began = ::GetTickCount();
    EXPECT_TRUE(RunProgram(request));
    // Returning well under 30 s shows that the read ended with the parent, not with the child that
    // still holds the pipe.
    EXPECT_LT(::GetTickCount() - began, 30000u);
    EXPECT_EQ(output, VXString(u"parent done\n"));
    // An empty file reads as 0, which the next assertion rejects, instead of making stoul throw.
    const DWORD child = static_cast<DWORD>(std::stoul(ReadUtf8File(pidFile).empty() ? L"0" : ReadUtf8File(pidFile)));
    ASSERT_NE(child, 0u);
    // Ends the leftover child so it does not outlive the test; if the child is already gone,
    // OpenProcess fails and nothing more is done.
    ScopedHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child));
    if (process) {
        ::TerminateProcess(process.get(), 0);
        ::WaitForSingleObject(process.get(), 5000);
    }
}

TEST(RunProgram, CapturedProgramsReadAnEmptyStandardInput) {
    VXString output;
    VXRunRequest request = ProbeRequest(Args({u"stdin"}));
    request.capturedOutput = &output;
    EXPECT_TRUE(RunProgram(request));
    // The captured output must be exactly "0", with no line break after it.
    EXPECT_EQ(output, VXString(u"0"));
}

TEST(RunProgram, CapturedProgramsStartWithTheRequestedPriorityClass) {
    VXString output;
    VXRunRequest request = ProbeRequest(Args({u"priority"}));
    request.capturedOutput = &output;
    request.priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
    EXPECT_TRUE(RunProgram(request));
    // The probe prints its priority class as a number, so it is compared with the constant as
    // text.
    EXPECT_EQ(output, VXString::FromInt(BELOW_NORMAL_PRIORITY_CLASS));
}

TEST(RunProgram, BatchFilesAreRefusedArgumentsWithInterpreterSyntax) {
    ScratchFolder folder(L"RunProgram batch");
    // The script file is never created, so the call has to be refused before any start is tried,
    // as the missing "Performing ShellExecute..." line confirms.
    const std::wstring script = folder.Path() + L"run.cmd";
    LogCapture log;
    VXRunRequest request;
    request.target = W(script);
    // "a&calc" holds interpreter syntax; "file.txt" sits in front of it to show that the refusal
    // comes from a later argument.
    request.arguments = Args({u"file.txt", u"a&calc"});
    request.wait = true;
    EXPECT_FALSE(RunProgram(request));
    EXPECT_TRUE(log.Contains(u"RunProgram", u"Refused an argument"));
    EXPECT_FALSE(log.Contains(u"RunProgram", u"Performing ShellExecute..."));
}

TEST(RunProgram, TargetsThatCannotBeQuotedAreNotStarted) {
    VXString output;
    VXRunRequest request = ProbeRequest(Args({u"echo", u"x"}));
    // A quote inside the target cannot be quoted, so nothing starts and |output| stays empty.
    request.target = u"C:\\bad\"name.exe";
    request.capturedOutput = &output;
    EXPECT_FALSE(RunProgram(request));
    EXPECT_TRUE(output.IsEmpty());
}

// ------------------------------------------------------------------------------------------------
// Message pumping while waiting

struct PumpCounter {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Counts only WM_APP + 1 and passes every other message to DefWindowProcW.
        if (message == WM_APP + 1) {
            ++count;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // An inline static member, so the plain window procedure can reach it without any window data.
    static inline std::atomic<int> count{0};
};

HWND MakeCountingWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &PumpCounter::Proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RunProgram pump test";
    ::RegisterClassExW(&windowClass);
    // HWND_MESSAGE makes a message-only window; it is never shown, but messages posted to it still
    // land in this thread's queue.
    return ::CreateWindowExW(0, L"RunProgram pump test", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

TEST(RunProgram, PumpsTheCallersMessagesWhileWaiting) {
    HWND window = MakeCountingWindow();
    ASSERT_NE(window, nullptr);
    PumpCounter::count = 0;
    // Five posts, 100 ms apart, all fall within the probe's 1.5-second sleep.
    std::thread poster([window] {
        for (int i = 0; i < 5; ++i) {
            ::Sleep(100);
            ::PostMessageW(window, WM_APP + 1, 0, 0);
        }
    });
    VXRunRequest request = ProbeRequest(Args({u"sleep", u"1500"}));
    request.pumpMessages = true;
    EXPECT_TRUE(RunProgram(request));
    poster.join();
    EXPECT_EQ(PumpCounter::count.load(), 5) << "messages posted during the wait were dispatched during it";

    // Without pumping they wait in the queue.
    PumpCounter::count = 0;
    ::PostMessageW(window, WM_APP + 1, 0, 0);
    // The message posted just before this call must still be waiting in the queue afterwards.
    request.pumpMessages = false;
    request.arguments = Args({u"sleep", u"100"});
    EXPECT_TRUE(RunProgram(request));
    EXPECT_EQ(PumpCounter::count.load(), 0);
    // Drains the queue so that the leftover message cannot reach later tests.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::DestroyWindow(window);
}

TEST(RunProgram, AQuitMessageMetWhilePumpingIsKeptForTheCaller) {
    ::PostQuitMessage(3);
    VXRunRequest request = ProbeRequest(Args({u"sleep", u"300"}));
    request.pumpMessages = true;
    // The quit message posted before the call is met while pumping.
    EXPECT_TRUE(RunProgram(request));
    MSG msg;
    // WM_QUIT must still be in the queue after the call, with its exit code 3.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

// ------------------------------------------------------------------------------------------------
// Start failures

TEST(RunProgram, StartFailureMessagesNameTheFile) {
    struct MessageCase {
        int error;
        const char16_t* text;
    };
    // Three codes have messages of their own; code 5 gets the generic text, which ends with the
    // code in parentheses.
    const MessageCase cases[] = {
        {2, u"File 'C:\\x y.exe' is not found."},
        {3, u"The specified path to file 'C:\\x y.exe' was not found."},
        {11, u"File 'C:\\x y.exe' is invalid."},
        {5, u"Can not start program 'C:\\x y.exe'.  Error unknown.  (5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(VXStartFailureMessage(u"C:\\x y.exe", c.error), VXString(c.text));
}

TEST(RunProgram, AMissingProgramIsReportedInAMessageWhenAskedFor) {
    ScratchFolder folder(L"RunProgram missing");
    const std::wstring missing = folder.Path() + L"missing.exe";
    std::vector<std::wstring> captions;
    std::wstring text;
    std::atomic<bool> done{false};
    // Answers every message box of this process until the call returns, so that nothing waits for a person.
    std::thread driver([&] {
        // The driver gives up after 60 s so the test cannot hang if no box ever appears.
        const DWORD deadline = ::GetTickCount() + 60000;
        // The signed difference keeps the deadline check right across a wrap of the tick count.
        while (!done && static_cast<int>(deadline - ::GetTickCount()) > 0) {
            if (const HWND found = vxtest::FindOwnDialog()) {
                // Records every box found, so a second box would show up in |captions|.
                captions.push_back(vxtest::WindowText(found));
                text = vxtest::WindowText(::GetDlgItem(found, 0xFFFF));
                ::PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(found, IDOK)));
                while (::IsWindow(found) && !done) ::Sleep(20);
            }
            ::Sleep(20);
        }
    });
    LogCapture log;
    VXRunRequest request;
    request.target = W(missing);
    request.showErrorMessage = true;
    request.wait = true;
    EXPECT_FALSE(RunProgram(request));
    // Set only after RunProgram returns, so the driver keeps answering boxes for the whole call.
    done = true;
    driver.join();
    const std::vector<std::wstring> expected = {L"Information"};
    // Exactly one box appears, captioned "Information".
    EXPECT_EQ(captions, expected) << "exactly one message, ours";
    EXPECT_EQ(text, L"File '" + missing + L"' is not found.");
    EXPECT_TRUE(log.Contains(u"RunProgram", u"Failed to start (error 2)"));
}

TEST(RunProgram, AMissingProgramFailsQuietlyWithoutTheMessage) {
    ScratchFolder folder(L"RunProgram quiet");
    for (bool capture : {false, true}) {
        LogCapture log;
        VXString output;
        VXRunRequest request;
        request.target = W(folder.Path() + L"missing.exe");
        request.wait = true;
        request.showWindow = false;  // hidden: the system shows no error box of its own either
        if (capture) request.capturedOutput = &output;
        EXPECT_FALSE(RunProgram(request));
        EXPECT_TRUE(log.Contains(u"RunProgram", u"Failed to start (error 2)"));
    }
}

// ------------------------------------------------------------------------------------------------

TEST(RunPackageInstaller, StartsThePackageInstallerOfTheInstallFolder) {
    ScratchFolder folder(L"Package installer");
    // The probe, copied under the name PackageInstaller.exe, stands in the install folder.
    CopyProbe(folder.Path(), L"PackageInstaller.exe");
    ArgumentRecorder recorder(folder);
    // Only "/FinishInstall" is recorded, so the installer receives no arguments besides the given
    // text.
    EXPECT_TRUE(RunPackageInstaller(W(folder.Path()), VXString(u"/FinishInstall")));
    const std::vector<std::wstring> expected = {L"/FinishInstall"};
    EXPECT_EQ(recorder.Arguments(), expected);
    // An empty install folder starts nothing and reports failure.
    EXPECT_FALSE(RunPackageInstaller(VXString(), VXString(u"/FinishInstall")));
}

TEST(WindowProgramName, NamesTheExecutableThatOwnsTheWindow) {
    // A message-only STATIC window, so it belongs to this process and is never shown.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Keeps only the part after the last backslash, because the name is compared without its
    // folder.
    const std::wstring own = std::wstring(path).substr(std::wstring(path).find_last_of(L'\\') + 1);
    EXPECT_EQ(_wcsicmp(VXWindowProgramName(window).wc_str(), own.c_str()), 0);
    ::DestroyWindow(window);
    // After DestroyWindow the handle no longer names a window, so the name is empty, just as it is
    // for a null handle.
    EXPECT_TRUE(VXWindowProgramName(window).IsEmpty());
    EXPECT_TRUE(VXWindowProgramName(nullptr).IsEmpty());
}

}  // namespace
