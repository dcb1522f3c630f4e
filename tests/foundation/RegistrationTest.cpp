// Component registration against the RegProbe and PlainProbe fixtures, the registrar's command, the name
// test and the rights check in a scratch registry key.
#include "foundation/win/VXRegistration.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "foundation/win/ScopedHandle.h"
#include "support/ChildProcessJob.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "VXStringPrint.h"

namespace {

// Runs during static initialisation, before any test, so every process started by these tests is
// created while this process is already in the job; the test at the end of the file checks the
// result.
const bool kInJob = PutTestProcessIntoKillingJob();

// A test that breaks the thread's exception handling must fail at once, not wait in a crash dialog.
LONG WINAPI EndOnUnhandled(EXCEPTION_POINTERS* info) {
    // A null record pointer is reported as code 0 rather than read.
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    std::fprintf(stderr, "unhandled exception 0x%08lX: the test process ends\n", static_cast<unsigned long>(code));
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 99);
    return EXCEPTION_EXECUTE_HANDLER;
}
// Installed during static initialisation so it covers every test; the previous filter is kept only
// to hold the call's result and is never restored.
[[maybe_unused]] const LPTOP_LEVEL_EXCEPTION_FILTER kPreviousFilter = ::SetUnhandledExceptionFilter(&EndOnUnhandled);

VXString W(const std::wstring& s) { return VXString(s.c_str()); }

std::wstring ScratchKeyPath(const wchar_t* stem) {
    // The process id keeps runs of the same test in separate processes from sharing a key; for
    // example, stem "Rights" in process 1234 gives a last part of "Rights 1234".
    return std::wstring(L"Software\\Vexton Tests\\") + stem + L" " + std::to_wstring(::GetCurrentProcessId());
}

// Removes the scratch key when the test ends.
class ScratchKey {
public:
    // Deleting on construction as well as destruction means a tree left by an earlier process with
    // the same id cannot leak into this test; a missing key is not an error to either call.
    explicit ScratchKey(const wchar_t* stem) : path_(ScratchKeyPath(stem)) { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    ~ScratchKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    const std::wstring& Path() const { return path_; }
    // With no argument it checks the scratch key itself; otherwise it checks the given path below
    // it.
    bool Exists(const std::wstring& below = {}) const {
        ScopedKey key;
        const std::wstring full = below.empty() ? path_ : path_ + L"\\" + below;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, key.receive()) == ERROR_SUCCESS;
    }
    std::wstring Text(const wchar_t* name) const {
        wchar_t buffer[MAX_PATH + 1] = {};
        // The size is in bytes and leaves the last wchar_t out, so the zero-initialised buffer
        // stays terminated even when the stored text fills the rest.
        DWORD size = sizeof buffer - sizeof(wchar_t);
        // RRF_RT_REG_SZ limits the read to plain strings, so a value of another type is treated
        // like a missing one.
        if (::RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
            ERROR_SUCCESS) {
            // A missing value and an empty one both give an empty result, so tests check for
            // non-empty text to see that the probe ran.
            return {};
        }
        return buffer;
    }

private:
    std::wstring path_;
};

// Tells RegProbe.dll what its DllRegisterServer does ("<mode>|<key>") while it lives.
class ProbeMode {
public:
    // For example, mode "ok" gives "ok|" followed by the scratch key's path; the variable is set
    // in this process's environment, where processes it starts afterwards inherit it.
    ProbeMode(const wchar_t* mode, const ScratchKey& key) {
        const std::wstring value = std::wstring(mode) + L"|" + key.Path();
        ::SetEnvironmentVariableW(L"VX_REGPROBE", value.c_str());
    }
    // Removing the variable keeps the next test from running the probe in a stale mode; each
    // object is declared after its ScratchKey, so it is destroyed before the key is deleted.
    ~ProbeMode() { ::SetEnvironmentVariableW(L"VX_REGPROBE", nullptr); }
};

std::wstring CurrentDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return buffer;
}

TEST(RegistrarCommand, QuotesThePathAndStaysSilent) {
    struct Case {
        const char16_t* path;
        bool unregister;
        bool component64;
        bool wow64;
        const char16_t* program;
        const char16_t* parameters;
    };
    // The Sysnative folder is chosen only when the component is 64-bit and the caller runs under
    // WOW64, as in the fourth case; every other combination uses system32. An unregister adds "/u"
    // after "/s", and the path is always wrapped in quotes.
    const Case cases[] = {
        {u"C:\\a b\\x.dll", true, false, false, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s /u \"C:\\a b\\x.dll\""},
        {u"C:\\a b\\x.dll", false, false, false, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s \"C:\\a b\\x.dll\""},
        {u"C:\\x.ocx", false, false, true, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s \"C:\\x.ocx\""},
        {u"C:\\x64\\y.dll", false, true, true, u"C:\\Windows\\Sysnative\\RegSvr32.exe", u"/s \"C:\\x64\\y.dll\""},
        {u"C:\\x64\\y.dll", true, true, false, u"C:\\Windows\\system32\\RegSvr32.exe", u"/s /u \"C:\\x64\\y.dll\""},
        {u"C:\\caf\u00E9\\z.dll", false, false, false, u"C:\\Windows\\system32\\RegSvr32.exe",
         u"/s \"C:\\caf\u00E9\\z.dll\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.path).ToUtf8());
        const VXRegistrarCommand command =
            VXBuildRegistrarCommand(u"C:\\Windows\\", c.path, c.unregister, c.component64, c.wow64);
        EXPECT_TRUE(command.ok);
        EXPECT_EQ(command.program, VXString(c.program));
        EXPECT_EQ(command.parameters, VXString(c.parameters));
    }
    // A path containing a quote is refused because it would close the quoting and pass " /i " as a
    // switch; an empty path is refused as well.
    EXPECT_FALSE(VXBuildRegistrarCommand(u"C:\\Windows\\", u"C:\\a\" /i \"b.dll", false, false, false).ok);
    EXPECT_FALSE(VXBuildRegistrarCommand(u"C:\\Windows\\", u"", false, false, false).ok);
}

TEST(Registerable, MatchesTheComponentExtensionsWithExactCase) {
    struct Case {
        const char16_t* name;
        bool registerable;
    };
    // "x.dll.bak" counts even though its last extension is ".bak", while upper and mixed case such
    // as "X.DLL" and "x.Dll" do not; a bare "dll" with no dot does not count either.
    const Case cases[] = {
        {u"x.dll", true},     {u"C:\\dir\\player.ocx", true}, {u"filter.ax", true},  {u"x.dll.bak", true},
        {u"X.DLL", false},    {u"x.exe", false},              {u"readme.txt", false}, {u"", false},
        {u"dll", false},      {u"x.Dll", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.name).ToUtf8());
        EXPECT_EQ(IsRegisterable(c.name), c.registerable);
    }
}

TEST(RegisterInProcess, CallsDllRegisterServerInTheComponentsFolder) {
    ScratchKey key(L"InProcess ok");
    ProbeMode mode(L"ok", key);
    const std::wstring before = CurrentDirectory();
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    EXPECT_TRUE(RegisterInProcess(W(dll)));
    const std::wstring folder = TestProgramFolder();
    // The probe records its current directory during DllRegisterServer; the expected value is the
    // program folder without its last character, so for "C:\t\" it is "C:\t", and the folder is
    // taken to end in a separator.
    EXPECT_EQ(key.Text(L"Directory"), folder.substr(0, folder.size() - 1));
    // The call must put the caller's current directory back after switching to the component's
    // folder.
    EXPECT_EQ(CurrentDirectory(), before);
    EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr) << "the component was not unloaded";
}

// What a test process does after a component went wrong: it must go on working.
void ExpectTheProcessStillWorks(const std::wstring& dll) {
    ScratchKey key(L"InProcess after");
    ProbeMode mode(L"ok", key);
    EXPECT_TRUE(RegisterInProcess(W(dll))) << "another component registers";
    EXPECT_FALSE(key.Text(L"Directory").empty());
    bool caught = false;
    try {
        throw std::runtime_error("our own");
    } catch (const std::runtime_error& error) {
        caught = std::string(error.what()) == "our own";
    }
    EXPECT_TRUE(caught) << "this program's own exceptions still work";
}

TEST(RegisterInProcess, FailuresOfTheComponentAreFailuresAndTheInstallerGoesOn) {
    struct Case {
        const wchar_t* mode;
        const char16_t* logged;
    };
    // Each mode makes RegProbe.dll fail in a different way, from an error result, through a fault
    // and an uncaught exception, to ending its process with exit code 7; each case pairs that mode
    // with the text expected in the log.
    const Case cases[] = {
        {L"fail", u"failed (0x80004005)"},
        {L"fault", u"Fault 0xC0000005"},
        {L"framefault", u"Fault 0xC0000005"},
        // On 32-bit the component's own run time aborts its process: only the host ends.
        {L"throw", u"ended by an exception it did not catch"},
        {L"exit", u"ended without an answer (exit code 0x00000007)"},
    };
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.mode).ToUtf8());
        ScratchKey key(L"InProcess failure");
        ProbeMode mode(c.mode, key);
        LogCapture log;
        const std::wstring before = CurrentDirectory();
        // Every failure mode must come back as false rather than end or hang this process.
        EXPECT_FALSE(RegisterInProcess(W(dll)));
        EXPECT_FALSE(key.Text(L"Directory").empty()) << "DllRegisterServer was called";
        EXPECT_TRUE(log.Contains(u"RegisterInProcess", c.logged));
#if defined(__i386__)
        if (std::wstring(c.mode) == L"framefault") {
            EXPECT_EQ(key.Text(L"Unwound"), L"yes") << "the component's own frame was unwound";
        }
#endif
        EXPECT_EQ(CurrentDirectory(), before);
        // The module stays unloaded here even on failure, which shows the component runs outside
        // this process.
        EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr) << "the component is never loaded here";
        // Runs after every failure mode, so a damaged state from one case shows up before the next
        // case starts.
        ExpectTheProcessStillWorks(dll);
    }
}

#if defined(__i386__)
// The thread's chain of exception handler records (fs:[0]) on 32-bit x86.
struct ChainRecord {
    // The layout matches the records that fs:[0] links: the next record, then its handler.
    ChainRecord* next;
    void* handler;
};

// The head of the thread's chain, fs:[0].
ChainRecord* ReadChainHead() {
    ChainRecord* head;
    // Reads the chain head from the thread's information block through the fs segment.
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// The "memory" clobber keeps the compiler from moving stores to the record past the write that
// makes it the head.
void WriteChainHead(ChainRecord* head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// The test's own exception code, recognised only by ContinueOwnException.
constexpr DWORD kOwnCode = 0xE0564301;
// Counts how often the handler continued an exception; it is reset before each raise.
int g_ownSeen = 0;

// Stands for any handler a program has on the chain below a registration: it continues a continuable
// exception of its own code.
extern "C" EXCEPTION_DISPOSITION __cdecl ContinueOwnException(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    // Only a record with none of the flag bits 0x6 set and the test's own code is continued;
    // everything else goes on to the next handler in the chain.
    if ((record->ExceptionFlags & 0x6) == 0 && record->ExceptionCode == kOwnCode) {
        ++g_ownSeen;
        return ExceptionContinueExecution;
    }
    return ExceptionContinueSearch;
}
#endif

TEST(RegisterInCurrentProcess, AFaultIsAFailureAndLeavesTheThreadsExceptionHandlingIntact) {
    struct Case {
        const wchar_t* mode;
        const char16_t* logged;
    };
    const Case cases[] = {
        {L"fail", u"failed (0x80004005)"},
        {L"fault", u"Fault 0xC0000005"},
        {L"framefault", u"Fault 0xC0000005"},
    };
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.mode).ToUtf8());
        ScratchKey key(L"CurrentProcess failure");
        ProbeMode mode(c.mode, key);
        LogCapture log;
        const std::wstring before = CurrentDirectory();
#if defined(__i386__)
        // A record of the test's own is pushed on top of the chain before the call, so afterwards
        // the head must be exactly this record if the call restored the chain.
        ChainRecord own{ReadChainHead(), reinterpret_cast<void*>(&ContinueOwnException)};
        WriteChainHead(&own);
#endif
        EXPECT_FALSE(RegisterInCurrentProcess(W(dll)));
#if defined(__i386__)
        // Dispatching walks the chain from its head: a head left in the abandoned stack would send the
        // next exception to whatever lies there now, which may end this process in any way (even
        // with exit code 0). So a wrong head is reported and put right before anything is raised.
        ChainRecord* const after = ReadChainHead();
        EXPECT_EQ(after, &own) << "the chain is back where it was before the call";
        if (after != &own) WriteChainHead(&own);
        g_ownSeen = 0;
        ::RaiseException(kOwnCode, 0, 0, nullptr);
        EXPECT_EQ(g_ownSeen, 1);
        // Pops the test's record so the chain is as it was before the loop iteration, because
        // `own` goes out of scope next.
        WriteChainHead(own.next);
        if (std::wstring(c.mode) == L"framefault") {
            EXPECT_EQ(key.Text(L"Unwound"), L"yes") << "the component's own frame was unwound";
        }
#endif
        EXPECT_FALSE(key.Text(L"Directory").empty()) << "DllRegisterServer was called";
        EXPECT_TRUE(log.Contains(u"RegisterInProcess", c.logged));
        EXPECT_EQ(CurrentDirectory(), before);
        // Unlike RegisterInProcess, this call loads the component here, so this checks that the
        // module is released again after a failure.
        EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr) << "the component was unloaded";
        ExpectTheProcessStillWorks(dll);
    }
}

TEST(RegisterInCurrentProcess, AComponentThatHandlesItsOwnFaultRegisters) {
#if defined(__i386__)
    // The component's own handlers come first; the guard takes only what they leave.
    ScratchKey key(L"CurrentProcess own handler");
    // In "framecatch" mode the component catches its own fault, so the call must report success.
    ProbeMode mode(L"framecatch", key);
    EXPECT_TRUE(RegisterInCurrentProcess(W(BesideTestProgram(L"RegProbe.dll"))));
    EXPECT_FALSE(key.Text(L"Directory").empty());
#else
    GTEST_SKIP() << "the component's own exception handler frame is 32-bit only";
#endif
}

TEST(RegisterInProcess, MissingComponentsAndExportsAreFailures) {
    LogCapture log;
    // PlainProbe.dll loads but has no DllRegisterServer export; a file that does not exist gives a
    // different logged reason, and an empty path is also a failure.
    EXPECT_FALSE(RegisterInProcess(W(BesideTestProgram(L"PlainProbe.dll"))));
    EXPECT_TRUE(log.Contains(u"RegisterInProcess", u"has no DllRegisterServer"));
    EXPECT_FALSE(RegisterInProcess(W(BesideTestProgram(L"NoSuchProbe.dll"))));
    EXPECT_TRUE(log.Contains(u"RegisterInProcess", u"Cannot load"));
    EXPECT_FALSE(RegisterInProcess(VXString()));
}

TEST(SystemRegistrar, RegistersThroughRegSvr32AndReportsItsResult) {
    const std::wstring dll = BesideTestProgram(L"RegProbe.dll");
    {
        ScratchKey key(L"Registrar ok");
        ProbeMode mode(L"ok", key);
        // Both flags false gives the system32 RegSvr32 path, registering rather than
        // unregistering.
        EXPECT_TRUE(RegisterWithSystemRegistrar(W(dll), false, false));
        EXPECT_FALSE(key.Text(L"Directory").empty()) << "the registrar called DllRegisterServer";
    }
    {
        ScratchKey key(L"Registrar fail");
        ProbeMode mode(L"fail", key);
        LogCapture log;
        EXPECT_FALSE(RegisterWithSystemRegistrar(W(dll), false, false));
        EXPECT_FALSE(key.Text(L"Directory").empty());
        // A failed run is logged under the "Registering" message.
        EXPECT_TRUE(log.Contains(u"RegisterWithSystemRegistrar", u"Registering"));
    }
}

TEST(PackageInstallerRegistration, PassesTheSwitchAndThePathAsTwoArguments) {
    ScratchFolder folder(L"Package registration");
    ::CopyFileW(BesideTestProgram(L"RunProbe.exe").c_str(), (folder.Path() + L"PackageInstaller.exe").c_str(), FALSE);
    const std::wstring record = folder.Path() + L"arguments.txt";
    ::SetEnvironmentVariableW(L"VX_PROBE_OUT", record.c_str());
    EXPECT_TRUE(RegisterWithPackageInstaller(W(folder.Path()), u"C:\\Program Files\\x y.dll", false));
    EXPECT_TRUE(RegisterWithPackageInstaller(W(folder.Path()), u"Shell Extensions", true));
    ::SetEnvironmentVariableW(L"VX_PROBE_OUT", nullptr);
    // Each call adds its argument count followed by one argument per line; the path containing a
    // space arrives as a single argument, and passing true gives /UnRegDLL instead of /RegDLL.
    EXPECT_EQ(ReadUtf8File(record), L"2\n/RegDLL\nC:\\Program Files\\x y.dll\n2\n/UnRegDLL\nShell Extensions\n");
}

// ------------------------------------------------------------------------------------------------

TEST(RightsCheck, SucceedsWhereKeysCanBeWrittenAndLeavesNothingBehind) {
    ScratchKey scratch(L"Rights");
    ScopedKey root;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, scratch.Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                root.receive(), nullptr),
              ERROR_SUCCESS);
    // The check is given the scratch key as its root, so the keys it creates land below it rather
    // than below the real machine key.
    EXPECT_TRUE(HasMachineRegistryRights(root.get()));
    EXPECT_FALSE(scratch.Exists(L"Software\\Quorvel")) << "a vendor key the check created goes again";

    // A vendor key that was there before stays, with what it holds; only the probe key goes.
    ScopedKey records;
    // Creates the vendor key with a subkey before the second check, so the check must remove only
    // its own probe key and leave the existing keys alone.
    ASSERT_EQ(::RegCreateKeyExW(root.get(), L"Software\\Quorvel\\Hubrell", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                records.receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(HasMachineRegistryRights(root.get()));
    EXPECT_TRUE(scratch.Exists(L"Software\\Quorvel\\Hubrell"));
    EXPECT_FALSE(scratch.Exists(L"Software\\Quorvel\\Rights Check"));
}

TEST(RightsCheck, FailsWhereKeysCannotBeCreated) {
    // Below a volatile key only volatile keys can be made; the check's lasting keys are refused there as
    // they are below a machine key the user may not write.
    ScratchKey scratch(L"Rights denied");
    ScopedKey root;
    // The root is created volatile, which is what makes the check's non-volatile subkeys fail to
    // be created.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, scratch.Path().c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, root.receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_FALSE(HasMachineRegistryRights(root.get()));
    // Even a refused check must leave no Software key behind.
    EXPECT_FALSE(scratch.Exists(L"Software"));
}

TEST(RegistrationSetup, TestProcessIsInAKillingJob) { EXPECT_TRUE(kInJob); }

}  // namespace
