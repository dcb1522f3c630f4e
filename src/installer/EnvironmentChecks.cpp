/*
 * Runs the pre-wizard checks in a fixed order against an IEnvironmentProbe and stops at the first
 * one that refuses. CheckEnvironment holds that order. CloseRunningProduct handles the
 * running-product step, and Refuse is the shared way to log a refusal, show it and set
 * kExitInstallFailed. CSystemProbe answers from the real machine and keeps the browser dialog it
 * built in BrowserNewEnough, so AskBrowserDownload must come after that call. CProcessorCpuid
 * feeds ComputeProcessorFeatures, and ProcessorFeatures keeps the result for the rest of the
 * process.
 */
#include "installer/EnvironmentChecks.h"

#include <cpuid.h>

#include "engine/CompletionRules.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/VXProcess.h"
#include "foundation/win/VXRegistration.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXSystemInfo.h"
#include "foundation/win/VXTimer.h"
#include "installer/CNeedInternetExplorerDlg.h"
#include "installer/core/EnvironmentRules.h"
#include "installer/core/InstallOptions.h"
#include "installer/core/InstallerExitCodes.h"

namespace {

constexpr std::u16string_view kSource = u"CheckEnvironment";
// How long the service's "/Stop" may take before the install goes on without it.
constexpr int kServiceStopLimitMs = 30000;
// How long the media server is given to close after its close request.
constexpr double kMediaServerCloseSeconds = 5.0;

void Log(const VXString& line, int level = kVXLogInfo) { VXLog(kSource, line.View(), level); }

// The message's pieces, each translated, joined and formatted with |name| for every %s.
VXString MessageText(const CEnvironmentMessage& message, const VXString& name) {
    // Each piece is translated on its own before joining, and empty pieces are skipped.
    VXString format;
    for (std::u16string_view piece : message.pieces) {
        if (!piece.empty()) format += VXTranslate(piece);
    }
    // |name| is passed three times, so a format with up to three %s gets it in each place; for
    // example, "%s is running. Close %s?" with "Foo" gives "Foo is running. Close Foo?".
    return VXString::Formatted(format.View(), name, name, name);
}

// Always returns false, so callers can write "return Refuse(...)". The text is logged before the
// OK box is shown, and the box's answer is ignored.
bool Refuse(IEnvironmentProbe& probe, CEnvironmentMessageId id, const VXString& caption, const VXString& name,
            int* exitCode) {
    const VXString text = MessageText(EnvironmentMessage(id), name);
    Log(VXString::Formatted(u"%s: %s", caption, text), kVXLogError);
    probe.Show(caption, text, false);
    *exitCode = kExitInstallFailed;
    return false;
}

// The running product, closed with the person's consent (taken as given in a silent install).
bool CloseRunningProduct(IEnvironmentProbe& probe, bool silent, int* exitCode) {
    // Nothing running: the step passes with no question and no log line.
    if (!probe.ProductRunning()) return true;
    // Code 1 names the product in the question and the log; code 0 is used for the media-server
    // test and the later messages.
    const VXString displayName = probe.ProductName(1);
    const VXString shortName = probe.ProductName(0);
    Log(VXString::Formatted(u"%s is running", displayName));
    if (silent) {
        Log(u"Silent install: the running product is closed without asking");
    } else {
        const CEnvironmentMessage& question = EnvironmentMessage(CEnvironmentMessageId::kProductRunning);
        // The display name comes before the translated caption here, while the "please close"
        // caption below puts the translated text first.
        const VXString caption = displayName + VXTranslate(question.caption);
        // Show is true only for Yes; No ends the installer with kExitUserCancelled.
        if (!probe.Show(caption, MessageText(question, displayName), true)) {
            Log(u"The person chose not to close the running product: the installer stops");
            *exitCode = kExitUserCancelled;
            return false;
        }
    }
    // The media server (its name holds "Tolvar") is asked by a message of its own.
    if (IsMediaServerProduct(shortName.View())) {
        probe.PostCloseRequest(probe.ProductWindow());
        const double start = probe.Seconds();
        // Busy-waits, polling ProductRunning with no sleep or message pumping, until the product
        // is gone or five seconds pass. With a null window, CSystemProbe posts nothing and the
        // loop just runs out the limit.
        while (probe.ProductRunning() && probe.Seconds() - start < kMediaServerCloseSeconds) {
        }
    } else {
        // The other products get no wait; the check below runs right away.
        probe.CloseProduct();
    }
    if (!probe.ProductRunning()) {
        Log(VXString::Formatted(u"%s was closed", displayName));
        return true;
    }
    const CEnvironmentMessage& pleaseClose = EnvironmentMessage(CEnvironmentMessageId::kPleaseClose);
    const VXString pleaseCaption = VXTranslate(pleaseClose.caption) + shortName;
    const VXString pleaseText = MessageText(pleaseClose, shortName);
    Log(VXString::Formatted(u"%s: %s", pleaseCaption, pleaseText), kVXLogWarning);
    // An OK box gives the person time to close the product by hand; the check after it is the only
    // retry.
    probe.Show(pleaseCaption, pleaseText, false);
    if (!probe.ProductRunning()) {
        Log(VXString::Formatted(u"%s was closed by the person", shortName));
        return true;
    }
    // Still running after the box: kExitInstallFailed, not a user cancel.
    return Refuse(probe, CEnvironmentMessageId::kStillRunning,
                  VXTranslate(EnvironmentMessage(CEnvironmentMessageId::kStillRunning).caption), shortName, exitCode);
}

class CSystemProbe final : public IEnvironmentProbe {
public:
    bool HasRights() override { return HasMachineRegistryRights(); }
    bool ProductRunning() override {
        // The product information is fetched on each call; when the support modules give none, the
        // product counts as not running and has no window.
        IVXProductInfo* info = VXSupportModules::Get().ProductInfo();
        return info && info->IsRunning();
    }
    HWND ProductWindow() override {
        IVXProductInfo* info = VXSupportModules::Get().ProductInfo();
        return info ? info->GetMainWindow() : nullptr;
    }
    void CloseProduct() override {
        if (IVXProductInfo* info = VXSupportModules::Get().ProductInfo()) info->CloseRunning();
    }
    void PostCloseRequest(HWND window) override {
        if (window) ::PostMessageW(window, WM_CLOSE, 1, 0);
    }
    double Seconds() override { return timer_.GetElapsed() / 1000.0; }
    VXString ProductName(int code) override { return VXProductName(code); }
    VXString InstallPath() override { return VXLocationService::Instance().InstallPath(); }
    void StopService(const VXString& program) override {
        VXTimer timer;
        // Stays -1 when the program never reports an exit code.
        int exitCode = -1;
        VXRunRequest request;
        request.target = program;
        request.arguments.Add(VXString(u"/Stop"));
        request.showWindow = false;
        request.wait = true;
        request.pumpMessages = true;
        request.exitCode = &exitCode;
        request.timeout = kServiceStopLimitMs;
        // False covers both a start failure and the 30-second limit; either way StopService
        // returns and the checks go on.
        if (RunProgram(request)) {
            Log(VXString::Formatted(u"%s /Stop ended with %d after %d ms", program, exitCode,
                                    static_cast<int>(timer.GetElapsed())));
        } else {
            Log(VXString::Formatted(u"%s /Stop did not end within %d ms (or could not start): the install goes on",
                                    program, kServiceStopLimitMs),
                kVXLogWarning);
        }
    }
    bool BrowserNewEnough() override {
        // Kept in dialog_ so AskBrowserDownload shows this same dialog; without this call first,
        // AskBrowserDownload returns false.
        dialog_ = std::make_unique<CNeedInternetExplorerDlg>();
        return dialog_->IsBrowserNewEnough();
    }
    bool AskBrowserDownload() override { return dialog_ && dialog_->RunModal() == kVXIdOk; }
    void OpenBrowserDownloadPage() override { CNeedInternetExplorerDlg::OpenDownloadPage(); }
    uint32_t ProcessorFeatures() override { return ::ProcessorFeatures(); }
    int WindowsVersionCode() override { return VXGetWindowsVersion().code; }
    bool Show(const VXString& caption, const VXString& text, bool yesNo) override {
        // True only when the box returns the "Yes" label.
        if (yesNo) return VXShowMessage(nullptr, caption.View(), text.View(), {u"Yes", u"No"}, u"Yes", u"No") == u"Yes";
        VXShowMessage(nullptr, caption.View(), text.View(), {u"OK"}, u"OK", u"OK");
        return true;
    }

private:
    VXTimer timer_;
    std::unique_ptr<CNeedInternetExplorerDlg> dialog_;
};

class CProcessorCpuid final : public ICpuidSource {
public:
    // Always asks sub-leaf 0; registers[] receives EAX, EBX, ECX, EDX in that order.
    void Cpuid(uint32_t leaf, uint32_t registers[4]) override {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(leaf, 0, a, b, c, d);
        registers[0] = a;
        registers[1] = b;
        registers[2] = c;
        registers[3] = d;
    }
    uint64_t ReadXcr0() override {
        uint32_t low = 0, high = 0;
        // XGETBV with ECX 0, written as bytes so no compiler switch for the instruction set is needed.
        __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
        // XGETBV returns the low half in EAX and the high half in EDX.
        return (static_cast<uint64_t>(high) << 32) | low;
    }
};

}  // namespace

// Steps run in the numbered order below, and each failure returns at once. exitCode is set to
// success first so that the passing path leaves kExitSuccess.
bool CheckEnvironment(IEnvironmentProbe& probe, bool silent, int* exitCode) {
    *exitCode = kExitSuccess;
    Log(u"Start");
    // 1: administrator rights.
    if (!probe.HasRights()) {
        return Refuse(probe, CEnvironmentMessageId::kNoRights,
                      VXTranslate(EnvironmentMessage(CEnvironmentMessageId::kNoRights).caption), VXString(), exitCode);
    }
    // 2: a running copy of the product.
    if (!CloseRunningProduct(probe, silent, exitCode)) return false;
    // 3: the product's service, so that its files are free when they are replaced.
    const VXString installPath = probe.InstallPath();
    // With no installed product there is no service to stop, and no log line is written.
    if (!installPath.IsEmpty()) {
        // InstallPath ends with a backslash, so plain concatenation gives a full file path.
        const VXString service = installPath + u"VXService.exe";
        if (VXFileSystem::FileExists(service)) {
            probe.StopService(service);
        } else {
            Log(VXString(u"No service to stop: ") + service + u" does not exist");
        }
    }
    // 4: the browser component.
    if (!probe.BrowserNewEnough()) {
        Log(u"The browser component is missing or older than the product needs", kVXLogError);
        // A silent install cannot show the dialog, so it ends with kExitInstallFailed.
        if (silent) {
            Log(u"Silent install: the browser dialog is not shown; the installer stops", kVXLogError);
            *exitCode = kExitInstallFailed;
            return false;
        }
        // "Download" opens the page but still ends the installer with kExitInstallFailed; "Quit
        // Setup" ends it with kExitUserCancelled.
        if (probe.AskBrowserDownload()) {
            Log(u"The person chose to download the browser");
            probe.OpenBrowserDownloadPage();
            *exitCode = kExitInstallFailed;
        } else {
            Log(u"The person chose \"Quit Setup\"");
            *exitCode = kExitUserCancelled;
        }
        return false;
    }
    // 5: the processor.
    const uint32_t features = probe.ProcessorFeatures();
    // Cast to int to match the %x format.
    Log(VXString::Formatted(u"Processor features: 0x%x", static_cast<int>(features)));
    if (!HasRequiredProcessorFeatures(features)) {
        return Refuse(probe, CEnvironmentMessageId::kNoSse2,
                      VXTranslate(EnvironmentMessage(CEnvironmentMessageId::kNoSse2).caption), probe.ProductName(1),
                      exitCode);
    }
    // 6: Windows.
    const int windows = probe.WindowsVersionCode();
    if (!IsSupportedWindowsCode(windows)) {
        Log(VXString::Formatted(u"Windows version code %d is not supported", windows), kVXLogError);
        return Refuse(probe, CEnvironmentMessageId::kWindowsTooOld,
                      VXTranslate(EnvironmentMessage(CEnvironmentMessageId::kWindowsTooOld).caption),
                      probe.ProductName(1), exitCode);
    }
    Log(u"Finish: every check passed");
    return true;
}

bool CheckEnvironment(int* exitCode) {
    CSystemProbe probe;
    // Reads the silent flag from the process-wide InstallOptions.
    return CheckEnvironment(probe, InstallOptions.silent, exitCode);
}

uint32_t ProcessorFeatures() {
    // A function-local static is initialised once, on the first call, so CPUID runs only then.
    static const uint32_t features = [] {
        CProcessorCpuid cpuid;
        return ComputeProcessorFeatures(cpuid);
    }();
    return features;
}

bool EnvironmentCheckSkipRequested(KeyStateFn keyDown) {
    // The high bit of GetAsyncKeyState is the key's state now, not whether it was pressed earlier.
    if (!keyDown) keyDown = [](int key) { return (::GetAsyncKeyState(key) & 0x8000) != 0; };
    // All three keys must be down at the moment of the call; the && chain stops at the first key
    // that is up.
    return keyDown(VK_CONTROL) && keyDown(VK_SHIFT) && keyDown('F');
}
