/*
 * Runs an application's life cycle: the first VXApp constructed becomes the process-wide current
 * one, and Run (programs) or AttachModule (libraries) calls InitInstance, then MessageLoop, then
 * ExitInstance. VXExecutableApp extends start-up with the user locale, a random seed, the crash
 * handler, OLE and the support modules, and undoes them on exit. VXGraphicalApp supplies the
 * GetMessageW loop. ole_ records what StartOle started, so StopOle ends only that.
 */
#include "foundation/win/VXApp.h"

#include <ole2.h>

#include <cstdlib>

#include "foundation/VXStringGlobals.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {
// Set only by the first instance constructed; later instances never replace it, and only that
// first instance clears it.
VXApp* g_application = nullptr;
unsigned g_seedCounter = 0;
}  // namespace

VXApp::VXApp() {
    if (!g_application) g_application = this;
}

VXApp::~VXApp() {
    if (g_application == this) g_application = nullptr;
}

VXApp* VXApp::Current() { return g_application; }

bool VXApp::AttachModule(HINSTANCE instance, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Only the first attach initialises. For attach, attach, detach, detach, ExitInstance runs
        // once, at the second detach.
        if (attachCount_++ > 0) return true;
        instance_ = instance;
        arguments_.Add(VXString(::GetCommandLineW()));
        if (!InitInstance()) {
            ExitInstance();
            return false;
        }
        return true;
    }
    // A detach with no matching attach is ignored because of the attachCount_ > 0 check.
    if (reason == DLL_PROCESS_DETACH && attachCount_ > 0 && --attachCount_ == 0) ExitInstance();
    return true;
}

int VXApp::Run(HINSTANCE instance, HINSTANCE, int showCommand) {
    instance_ = instance;
    showCommand_ = showCommand;
    if (InitInstance()) MessageLoop();
    // Runs even when InitInstance failed, so a partial start-up is still undone.
    ExitInstance();
    return exitCode_;
}

int VXApp::RunHere() { return Run(::GetModuleHandleW(nullptr), nullptr, SW_SHOWDEFAULT); }

bool VXApp::InitInstance() { return true; }

void VXApp::ExitInstance() {
    for (const VXString& name : windowClasses_) ::UnregisterClassW(name.wc_str(), instance_);
    windowClasses_.RemoveAll();
}

void VXApp::MessageLoop() {}

ATOM VXApp::RegisterWindowClass(const WNDCLASSEXW& windowClass) {
    WNDCLASSEXW copy = windowClass;
    // Works on a copy, so the caller's structure keeps its null hInstance.
    if (!copy.hInstance) copy.hInstance = instance_;
    const ATOM atom = ::RegisterClassExW(&copy);
    // Only names can be unregistered later; an atom given as the name (MAKEINTATOM) is not remembered.
    if (atom && copy.lpszClassName && !IS_INTRESOURCE(copy.lpszClassName)) {
        windowClasses_.Add(VXString(copy.lpszClassName));
    }
    return atom;
}

// ---------------------------------------------------------------------------------------------------

VXExecutableApp::~VXExecutableApp() { StopOle(); }

bool VXExecutableApp::InitInstance() {
    VXStringGlobals::Instance().SelectUserLocale();
    // Distinct seeds for programs started within the same tick.
    std::srand(static_cast<unsigned>(::GetTickCount()) + g_seedCounter++);
    InstallCrashHandler();
    // StartOle always returns true. The && below still calls LoadSupportModules whatever OLE did.
    const bool ole = StartOle();
    return LoadSupportModules() && ole;
}

void VXExecutableApp::ExitInstance() {
    // Runs in the reverse order of InitInstance, and the base's window-class cleanup comes last.
    VXSupportModules::Get().Unload();
    StopOle();
    VXApp::ExitInstance();
}

bool VXExecutableApp::LoadSupportModules() {
    VXSupportLoadSettings settings;
    settings.moduleFolder = VXLocationService::Instance().ThirdProgramPath();
    settings.instance = Instance();
    settings.silent = unattended_;
    return VXSupportModules::Get().Load(settings);
}

bool VXExecutableApp::StartOle() {
    // A second call does nothing once OLE is running.
    if (ole_ == kOleStarted) return true;
    if (ole_ == kOleCom) {
        ::CoUninitialize();
        ole_ = kOleNone;
    }
    const HRESULT result = ::OleInitialize(nullptr);
    if (SUCCEEDED(result)) {
        ole_ = kOleStarted;
    } else {
        VXLog(u"VXExecutableApp::StartOle",
              VXString::Formatted(u"OleInitialize failed (0x%08X); going on without OLE", static_cast<unsigned>(result))
                  .View(),
              kVXLogWarning);
    }
    return true;
}

void VXExecutableApp::StopOle() {
    if (ole_ == kOleStarted) {
        ::OleUninitialize();
    } else if (ole_ == kOleCom) {
        ::CoUninitialize();
    }
    // The reset makes the destructor's StopOle, which runs after ExitInstance, do nothing a second
    // time.
    ole_ = kOleNone;
}

void VXExecutableApp::InstallCrashHandler() {}

// ---------------------------------------------------------------------------------------------------

void VXGraphicalApp::MessageLoop() {
    for (;;) {
        const BOOL result = ::GetMessageW(&lastMessage_, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT, whose wParam carries the value given to
        // PostQuitMessage.
        if (result == 0) {
            SetExitCode(static_cast<int>(lastMessage_.wParam));
            return;
        }
        // On -1 the exit code keeps whatever value it already had.
        if (result == -1) return;  // an invalid window handle: nothing more can be fetched
        ::TranslateMessage(&lastMessage_);
        ::DispatchMessageW(&lastMessage_);
    }
}
