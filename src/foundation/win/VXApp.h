// The application classes: the process's one application object and the operations its entry point
// and start-up run.
//
//   VXApp             entry and exit: Run (graphical programs), AttachModule (libraries), the argument
//                     list, the exit code and the window classes it registered
//   VXExecutableApp   a program of the product: OLE, the user's locale for the string library and the
//                     support modules
//   VXGraphicalApp    a program with windows: the message loop
//
// A program derives its own class from one of these and creates exactly one static instance; the
// entry point finds it through VXApp::Current(). InitInstance does the start-up and returns true to
// enter the message loop; ExitInstance undoes it. Run returns the exit code, which a program sets
// with SetExitCode (0 until then).
//
// Thread: the process's main thread. Failures are results (false, exit codes); nothing throws.
#pragma once

#include <windows.h>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

class VXApp {
public:
    VXApp();
    virtual ~VXApp();
    VXApp(const VXApp&) = delete;
    VXApp& operator=(const VXApp&) = delete;

    // The process's application object; null when none was created (or it is already gone).
    static VXApp* Current();

    // Library-style entry, for an application object that lives in a DLL. |reason| DLL_PROCESS_ATTACH:
    // on the first attach stores |instance|, appends the process command line to the argument list and
    // runs InitInstance; when that fails runs ExitInstance and returns false. DLL_PROCESS_DETACH: on the
    // last detach runs ExitInstance. Other reasons are ignored. Returns true unless start-up failed.
    virtual bool AttachModule(HINSTANCE instance, DWORD reason);
    // Program entry: stores |instance| and |showCommand|; when InitInstance returns true runs the
    // message loop; then ExitInstance. Returns the exit code.
    virtual int Run(HINSTANCE instance, HINSTANCE previousInstance, int showCommand);
    // Run with the instance handle of the running program.
    virtual int RunHere();

    // Start-up; true enters the message loop. The base does nothing and returns true.
    virtual bool InitInstance();
    // Undoes start-up. The base unregisters every window class registered through RegisterWindowClass.
    virtual void ExitInstance();
    // The message loop; returns when it ends. The base has none.
    virtual void MessageLoop();

    HINSTANCE Instance() const { return instance_; }
    int ShowCommand() const { return showCommand_; }
    int ExitCode() const { return exitCode_; }
    void SetExitCode(int code) { exitCode_ = code; }
    // The command-line arguments (the entry point fills them).
    VXStringArray& Arguments() { return arguments_; }
    const VXStringArray& Arguments() const { return arguments_; }
    // The last message the message loop fetched; zero until the loop runs (crash reports read it).
    const MSG& LastMessage() const { return lastMessage_; }

    // Registers |windowClass| (its hInstance is set to this application's instance when null) and
    // remembers the name, so that ExitInstance unregisters it. Returns the class atom, 0 on failure.
    ATOM RegisterWindowClass(const WNDCLASSEXW& windowClass);

protected:
    MSG lastMessage_ = {};

private:
    HINSTANCE instance_ = nullptr;
    int showCommand_ = SW_SHOWDEFAULT;
    int exitCode_ = 0;
    int attachCount_ = 0;
    VXStringArray arguments_;
    VXStringArray windowClasses_;
};

class VXExecutableApp : public VXApp {
public:
    VXExecutableApp() = default;
    // Ends OLE or COM when this object started it.
    ~VXExecutableApp() override;

    // Selects the user's locale for the string library, seeds the random generator, installs the crash
    // handler, starts OLE and loads the support modules, in that order. True only when OLE and the
    // support modules are ready.
    bool InitInstance() override;
    // Unloads the support modules, ends OLE, then the base.
    void ExitInstance() override;

    // Loads the support modules from the location service's third program path, and the product
    // information of the default product. On failure the "Critical Error" message has been shown
    // (logged instead in an unattended start) and false is returned.
    virtual bool LoadSupportModules();
    // Starts OLE on this thread (ending COM first when only COM was started). True in every case: a
    // program runs without OLE, only its drag and drop and shell objects fail. OLE that could not be
    // started is not ended later.
    virtual bool StartOle();
    // Ends OLE or COM according to what StartOle started.
    virtual void StopOle();
    // Installs the crash reporter. Nothing here; programs with a crash reporter override it.
    virtual void InstallCrashHandler();

    // An unattended start: messages that come before the options are read (the support modules not
    // loading) are logged instead of shown.
    void SetUnattendedStart(bool unattended) { unattended_ = unattended; }
    bool IsUnattendedStart() const { return unattended_; }

    enum OleState : int { kOleNone = 0, kOleCom = 1, kOleStarted = 2 };
    OleState OleStateNow() const { return ole_; }

private:
    OleState ole_ = kOleNone;
    bool unattended_ = false;
};

class VXGraphicalApp : public VXExecutableApp {
public:
    // Fetches and dispatches window messages until WM_QUIT (or a failing GetMessageW); the exit code
    // becomes the WM_QUIT's value.
    void MessageLoop() override;
};
