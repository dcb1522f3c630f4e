// The checks that run before the wizard opens: whether this installer may and can install here. In
// order: administrator rights (the machine-wide registry can be written); no running copy of the
// product (offered to be closed); the product's service stopped; the browser component new enough;
// a processor with MMX and SSE2; Windows 2000 or a later NT version. Each refusal tells the person
// why (in a silent install the message service logs the message and takes its default answer) and
// ends the installer.
//
// Thread: the user-interface thread (the checks may ask the user).
#pragma once

#include <windows.h>

#include <cstdint>

#include "foundation/VXString.h"

// What the checks ask the machine and the person. The installer's own probe asks the system, the
// support modules and message boxes; tests answer from a table.
class IEnvironmentProbe {
public:
    // Whether machine-wide registry keys can be created, written and deleted.
    virtual bool HasRights() = 0;
    // The product information's answers about the running product, and its close request.
    virtual bool ProductRunning() = 0;
    virtual HWND ProductWindow() = 0;
    virtual void CloseProduct() = 0;
    // Posts WM_CLOSE with wParam 1 to |window| (the media server's own way to be asked to close).
    virtual void PostCloseRequest(HWND window) = 0;
    // Seconds on a clock that only moves forward.
    virtual double Seconds() = 0;
    virtual VXString ProductName(int code) = 0;
    // The installed product's folder (location service), with a trailing backslash; empty when none.
    virtual VXString InstallPath() = 0;
    // Runs |program| with "/Stop", hidden, and waits a bounded time for it, pumping messages.
    virtual void StopService(const VXString& program) = 0;
    // Whether the browser component is present and new enough; when it is not, the browser dialog's
    // answer: true when the person chose "Download".
    virtual bool BrowserNewEnough() = 0;
    virtual bool AskBrowserDownload() = 0;
    virtual void OpenBrowserDownloadPage() = 0;
    // The processor's feature bits (CProcessorFeature) and the Windows version code.
    virtual uint32_t ProcessorFeatures() = 0;
    virtual int WindowsVersionCode() = 0;
    // A message with |caption| and |text| (translated) and one OK button, or Yes and No when |yesNo|;
    // true for Yes (and for OK).
    virtual bool Show(const VXString& caption, const VXString& text, bool yesNo) = 0;

protected:
    ~IEnvironmentProbe() = default;
};

// Runs the checks against |probe|. True lets start-up go on; false ends the installer with
// |exitCode|: 1602 when the person declined (No to closing the product, "Quit Setup"), 1603 for every
// other refusal. In a |silent| install the running product is closed without a question, and the
// browser dialog is not shown: its refusal is logged.
bool CheckEnvironment(IEnvironmentProbe& probe, bool silent, int* exitCode);
// The same against this machine, for InstallOptions.silent.
bool CheckEnvironment(int* exitCode);

// The processor's feature bits (CProcessorFeature), computed on first use and kept.
uint32_t ProcessorFeatures();

// Where "Download" in the browser dialog leads: the browser vendor's download page.
inline constexpr wchar_t kBrowserDownloadPage[] = L"https://www.microsoft.com/download/internet-explorer";

// Whether a key is held down now (the high bit of GetAsyncKeyState).
using KeyStateFn = bool (*)(int virtualKey);
// True while Ctrl, Shift and F are all held down: support staff start the installer this way to skip
// the environment checks on a machine where one of them is known to answer wrongly.
bool EnvironmentCheckSkipRequested(KeyStateFn keyDown = nullptr);
