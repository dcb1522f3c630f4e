// The application classes: the order in which entry and exit run the start-up, the loop and the
// clean-up, the exit code, library-style attach counting, OLE state and registered window classes.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/win/VXApp.h"

namespace {

// Each overridden hook appends its name to |calls|, so the tests can read back the order in which
// Run and AttachModule drive start-up, the loop and clean-up.
class RecordingApp : public VXApp {
public:
    explicit RecordingApp(bool startUp = true, int exitCode = 0) : startUp_(startUp), exitCode_(exitCode) {}
    bool InitInstance() override {
        calls += "init;";
        // The exit code is set during start-up. The failing case (1603) expects Run to return it
        // even though the loop never runs.
        SetExitCode(exitCode_);
        return startUp_;
    }
    void MessageLoop() override { calls += "loop;"; }
    void ExitInstance() override {
        calls += "exit;";
        // Chains to the base clean-up, which, as the window-class test shows, unregisters the
        // classes the application registered.
        VXApp::ExitInstance();
    }
    std::string calls;

private:
    bool startUp_;
    int exitCode_;
};

TEST(Application, RunStartsLoopsAndCleansUpInOrder) {
    struct Case {
        bool startUp;
        int exitCode;
        const char* calls;
    } cases[] = {
        {true, 0, "init;loop;exit;"},
        {false, 1603, "init;exit;"},  // a failed start-up skips the loop but still cleans up
        {true, 3010, "init;loop;exit;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        RecordingApp app(c.startUp, c.exitCode);
        // Constructing the object makes it the current application. Once each case's object is
        // destroyed, Current is null again.
        EXPECT_EQ(VXApp::Current(), &app);
        EXPECT_EQ(app.Run(::GetModuleHandleW(nullptr), nullptr, SW_SHOWMINIMIZED), c.exitCode);
        EXPECT_EQ(app.calls, c.calls);
        // Run keeps the show command and the instance handle it was given.
        EXPECT_EQ(app.ShowCommand(), SW_SHOWMINIMIZED);
        EXPECT_EQ(app.Instance(), ::GetModuleHandleW(nullptr));
    }
    EXPECT_EQ(VXApp::Current(), nullptr);
}

// Only the first object becomes current; constructing a second does not take its place.
TEST(Application, FirstObjectIsTheApplication) {
    RecordingApp first;
    RecordingApp second;
    EXPECT_EQ(VXApp::Current(), &first);
}

// Two process attaches run InitInstance once, and a thread attach does not count. The first
// process detach only lowers the count; the second runs ExitInstance. Arguments holds a single
// entry: the whole command line.
TEST(Application, AttachStartsOnceAndDetachCleansUpOnce) {
    RecordingApp app;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    EXPECT_TRUE(app.AttachModule(instance, DLL_PROCESS_ATTACH));
    EXPECT_TRUE(app.AttachModule(instance, DLL_PROCESS_ATTACH));
    EXPECT_TRUE(app.AttachModule(instance, DLL_THREAD_ATTACH));
    EXPECT_EQ(app.calls, "init;");
    ASSERT_EQ(app.Arguments().GetCount(), 1);
    EXPECT_EQ(std::wstring(app.Arguments()[0].wc_str()), std::wstring(::GetCommandLineW()));
    EXPECT_TRUE(app.AttachModule(instance, DLL_PROCESS_DETACH));
    EXPECT_EQ(app.calls, "init;");
    EXPECT_TRUE(app.AttachModule(instance, DLL_PROCESS_DETACH));
    EXPECT_EQ(app.calls, "init;exit;");
    EXPECT_TRUE(app.AttachModule(instance, DLL_PROCESS_DETACH));  // one detach too many changes nothing
    EXPECT_EQ(app.calls, "init;exit;");
}

// When start-up fails on attach, clean-up still runs and the attach reports failure.
TEST(Application, FailedAttachCleansUpAndFails) {
    RecordingApp app(false);
    EXPECT_FALSE(app.AttachModule(::GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH));
    EXPECT_EQ(app.calls, "init;exit;");
}

TEST(Application, WindowClassesAreUnregisteredAtExit) {
    RecordingApp app(false);
    app.Run(::GetModuleHandleW(nullptr), nullptr, SW_SHOW);  // sets the instance
    // The process id in the class name keeps it from matching a class of the same name registered
    // by anything else.
    const std::wstring name = L"VXAppTestWindow" + std::to_wstring(::GetCurrentProcessId());
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.lpszClassName = name.c_str();
    ASSERT_NE(app.RegisterWindowClass(windowClass), 0);
    WNDCLASSEXW found = {};
    found.cbSize = sizeof found;
    EXPECT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), name.c_str(), &found));
    app.ExitInstance();
    EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), name.c_str(), &found));
}

// Loading support modules always succeeds here, so start-up depends only on OLE.
class OleOnlyApp : public VXExecutableApp {
public:
    bool LoadSupportModules() override { return true; }
};

// A second StartOle leaves the state unchanged. The S_FALSE from OleInitialize shows OLE is
// already up on this thread. The S_OK after StopOle shows the application dropped its one
// initialisation and added none for the second start.
TEST(Application, OleIsStartedOnceAndEndedOnce) {
    OleOnlyApp app;
    EXPECT_EQ(app.OleStateNow(), VXExecutableApp::kOleNone);
    EXPECT_TRUE(app.StartOle());
    EXPECT_EQ(app.OleStateNow(), VXExecutableApp::kOleStarted);
    EXPECT_TRUE(app.StartOle());
    EXPECT_EQ(app.OleStateNow(), VXExecutableApp::kOleStarted);
    // OLE is up on this thread: a second initialisation only counts.
    EXPECT_EQ(::OleInitialize(nullptr), S_FALSE);
    ::OleUninitialize();
    app.StopOle();
    EXPECT_EQ(app.OleStateNow(), VXExecutableApp::kOleNone);
    // Ended: a new initialisation is a first one again.
    EXPECT_EQ(::OleInitialize(nullptr), S_OK);
    ::OleUninitialize();
}

// InitInstance fails when the support modules fail to load. With them loaded it succeeds, and
// ExitInstance leaves OLE ended.
TEST(Application, ExecutableStartUpNeedsItsSupportModules) {
    struct FailingModules : OleOnlyApp {
        bool LoadSupportModules() override { return false; }
    };
    FailingModules failing;
    EXPECT_FALSE(failing.InitInstance());
    OleOnlyApp ready;
    EXPECT_TRUE(ready.InitInstance());
    ready.ExitInstance();
    EXPECT_EQ(ready.OleStateNow(), VXExecutableApp::kOleNone);
}

}  // namespace
