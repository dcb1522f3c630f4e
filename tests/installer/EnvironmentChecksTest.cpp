// CheckEnvironment over a table of machines: which messages it shows in which order, how they are
// answered, and how the installer ends. The probe answers for the machine; the service stop runs
// against a real file in a scratch folder. Ctrl, Shift and F through a key-state seam. The browser
// dialog read through accessibility.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/win/WinText.h"
#include "installer/CNeedInternetExplorerDlg.h"
#include "installer/EnvironmentChecks.h"
#include "installer/core/EnvironmentRules.h"
#include "support/DialogWindows.h"
#include "support/TestFiles.h"
#include "toolkit/ToolkitTestSupport.h"

namespace {

// The processor flags a machine needs in order to pass. The table's "no SSE2" and "SSE2 without
// MMX" rows each drop one flag from this set, and both fail with the same message.
constexpr uint32_t kGoodProcessor = kCpuComputed | kCpuMmx | kCpuSse | kCpuSse2;

// Answers every probe question from a plain field and records each request CheckEnvironment makes
// in a counter or list. A case sets the fields before the call and compares the records after it,
// so a fresh probe is needed for each run.
class TableProbe final : public IEnvironmentProbe {
public:
    bool rights = true;
    bool running = false;
    bool closesOnRequest = true;   // the product information's close ends it
    bool closesOnPost = false;     // WM_CLOSE with wParam 1 ends it
    bool closesWhenAsked = false;  // the person closes it while "Please Close" is shown
    VXString shortName = VXString(u"Sonarel");
    VXString displayName = VXString(u"Sonarel 22");
    VXString installPath;
    bool browserNewEnough = true;
    bool download = false;
    uint32_t features = kGoodProcessor;
    // Handed back unchanged by WindowsVersionCode. In the table, 1006, 1009 and 1012 pass, while
    // 1003, 1004 and 0 end the checks with "Operating System Not Supported".
    int windows = 1009;
    bool answerYes = true;

    std::vector<std::string> shown;  // captions, in order
    // Message bodies, index for index with shown, so texts[i] is the body displayed under caption
    // shown[i].
    std::vector<std::string> texts;
    int closeRequests = 0;
    int posts = 0;
    int browserDialogs = 0;
    int downloads = 0;
    std::vector<std::wstring> stopped;
    // Moves forward by a quarter second on every Seconds call, so elapsed time counts readings:
    // twenty readings make five seconds.
    double clock = 0;

    bool HasRights() override { return rights; }
    bool ProductRunning() override { return running; }
    // Gives one fixed handle while the product runs, so PostCloseRequest can check that it was
    // given the product's own window. It gives null once the product has ended.
    HWND ProductWindow() override { return running ? reinterpret_cast<HWND>(0x1234) : nullptr; }
    // Ends the product only when closesOnRequest is set. Otherwise running stays true, and the
    // checks go on to the "Please Close" message, where closesWhenAsked decides the outcome.
    void CloseProduct() override {
        ++closeRequests;
        if (closesOnRequest) running = false;
    }
    // Counts posts separately from close requests. This lets the media-server test prove that the
    // posted close, not CloseProduct, was used.
    void PostCloseRequest(HWND window) override {
        EXPECT_EQ(window, reinterpret_cast<HWND>(0x1234));
        ++posts;
        if (closesOnPost) running = false;
    }
    // Increments before it returns, so the first reading is 0.25, not 0.
    double Seconds() override { return clock += 0.25; }
    // Code 0 picks the short name and any other code the display name. The expected texts show
    // which messages use which form, for example "Please Close" with the short name and the
    // question with the display name.
    VXString ProductName(int code) override { return code == 0 ? shortName : displayName; }
    VXString InstallPath() override { return installPath; }
    // Stored as a wide string so the service test can compare it directly with the scratch
    // folder's path plus the program's file name.
    void StopService(const VXString& program) override { stopped.emplace_back(program.wc_str()); }
    bool BrowserNewEnough() override { return browserNewEnough; }
    bool AskBrowserDownload() override {
        ++browserDialogs;
        return download;
    }
    void OpenBrowserDownloadPage() override { ++downloads; }
    uint32_t ProcessorFeatures() override { return features; }
    int WindowsVersionCode() override { return windows; }
    // A caption starting with "Please Close" ends the product when closesWhenAsked is set, which
    // plays the person closing it while the message is up. Yes/no questions return answerYes;
    // plain messages always return true.
    bool Show(const VXString& caption, const VXString& text, bool yesNo) override {
        shown.push_back(caption.ToUtf8());
        texts.push_back(text.ToUtf8());
        if (caption.StartsWith(u"Please Close") && closesWhenAsked) running = false;
        return yesNo ? answerYes : true;
    }
};

// One row of the table: a label for the trace, the changes made to a default probe, whether the
// run is silent, the expected return value and exit code, and the captions in order.
struct CheckCase {
    const char* what;
    std::function<void(TableProbe&)> machine;
    bool silent;
    bool passes;
    int exitCode;
    std::vector<std::string> shown;
};

const std::string kOpen = "Sonarel 22 Open";
const std::string kPleaseClose = "Please Close Sonarel";
const std::string kStillRunning = "Install Wizard Error";

// Silent runs still show the "Information" refusal and both close-failure messages, but skip the
// opening question and the browser dialog. In the table, 1602 follows a No or "Quit Setup" and
// 1603 every other failure.
TEST(EnvironmentChecks, MessagesAnswersAndResults) {
    const CheckCase cases[] = {
        {"everything in order", [](TableProbe&) {}, false, true, 0, {}},
        {"no rights", [](TableProbe& p) { p.rights = false; }, false, false, 1603, {"Information"}},
        {"no rights, silent", [](TableProbe& p) { p.rights = false; }, true, false, 1603, {"Information"}},
        {"running, Yes, closed", [](TableProbe& p) { p.running = true; }, false, true, 0, {kOpen}},
        {"running, No", [](TableProbe& p) { p.running = true; p.answerYes = false; }, false, false, 1602, {kOpen}},
        {"running, silent: closed without a question", [](TableProbe& p) { p.running = true; }, true, true, 0, {}},
        {"running, refuses, closed by the person",
         [](TableProbe& p) { p.running = true; p.closesOnRequest = false; p.closesWhenAsked = true; }, false, true, 0,
         {kOpen, kPleaseClose}},
        {"running, refuses",
         [](TableProbe& p) { p.running = true; p.closesOnRequest = false; }, false, false, 1603,
         {kOpen, kPleaseClose, kStillRunning}},
        {"running, refuses, silent: both messages still go out",
         [](TableProbe& p) { p.running = true; p.closesOnRequest = false; }, true, false, 1603,
         {kPleaseClose, kStillRunning}},
        {"media server closes on its message",
         [](TableProbe& p) {
             p.running = true;
             p.shortName = VXString(u"Tolvar");
             p.displayName = VXString(u"Tolvar Server");
             p.closesOnRequest = false;
             p.closesOnPost = true;
         },
         false, true, 0, {"Tolvar Server Open"}},
        {"media server stays for 5 seconds",
         [](TableProbe& p) {
             p.running = true;
             p.shortName = VXString(u"Tolvar");
             p.displayName = VXString(u"Tolvar Server");
         },
         false, false, 1603, {"Tolvar Server Open", "Please Close Tolvar", kStillRunning}},
        {"browser too old, Download", [](TableProbe& p) { p.browserNewEnough = false; p.download = true; }, false, false,
         1603, {}},
        {"browser too old, Quit Setup", [](TableProbe& p) { p.browserNewEnough = false; }, false, false, 1602, {}},
        {"browser too old, silent: no dialog", [](TableProbe& p) { p.browserNewEnough = false; }, true, false, 1603, {}},
        {"no SSE2", [](TableProbe& p) { p.features = kCpuComputed | kCpuMmx | kCpuSse; }, false, false, 1603,
         {"SSE2 Not Available"}},
        {"SSE2 without MMX", [](TableProbe& p) { p.features = kCpuComputed | kCpuSse | kCpuSse2; }, false, false, 1603,
         {"SSE2 Not Available"}},
        {"Windows XP", [](TableProbe& p) { p.windows = 1006; }, false, true, 0, {}},
        {"Windows 10", [](TableProbe& p) { p.windows = 1012; }, false, true, 0, {}},
        {"Windows ME", [](TableProbe& p) { p.windows = 1003; }, false, false, 1603, {"Operating System Not Supported"}},
        {"NT 4", [](TableProbe& p) { p.windows = 1004; }, false, false, 1603, {"Operating System Not Supported"}},
        {"unknown Windows", [](TableProbe& p) { p.windows = 0; }, false, false, 1603, {"Operating System Not Supported"}},
        {"the first refusal ends the checks",
         [](TableProbe& p) { p.rights = false; p.features = 0; p.windows = 0; }, false, false, 1603, {"Information"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        TableProbe probe;
        c.machine(probe);
        // Starts at -1 so that a passing case's expected 0 proves CheckEnvironment wrote the exit
        // code and did not just leave it alone.
        int exitCode = -1;
        EXPECT_EQ(CheckEnvironment(probe, c.silent, &exitCode), c.passes);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(probe.shown, c.shown);
    }
}

// The product is running and refuses the close, so exactly three messages go out: the question,
// the request to close manually and the final error. Each names the product in the form shown.
TEST(EnvironmentChecks, TextsCarryTheProductsNames) {
    TableProbe probe;
    probe.running = true;
    probe.closesOnRequest = false;
    int exitCode = 0;
    EXPECT_FALSE(CheckEnvironment(probe, false, &exitCode));
    ASSERT_EQ(probe.texts.size(), 3u);
    EXPECT_EQ(probe.texts[0],
              "Install Wizard has detected a running copy of Sonarel 22.\r\n\r\nDo you want Install Wizard to close "
              "Sonarel 22 and continue setup?");
    EXPECT_EQ(probe.texts[1],
              "Install Wizard could not close the running copy of Sonarel.\r\nPlease manually close Sonarel and then "
              "press 'OK'.\r\n\r\nIf you can not close Sonarel restart your computer and run Install Wizard again.");
    EXPECT_EQ(probe.texts[2],
              "Sonarel is still running.  Install Wizard can not continue.\r\n\r\nPlease restart your computer and run "
              "Install Wizard again.");
    // Only one close request is made; after the refusal the checks rely on the person, not on
    // repeated requests.
    EXPECT_EQ(probe.closeRequests, 1);

    TableProbe old;
    old.windows = 1004;
    EXPECT_FALSE(CheckEnvironment(old, false, &exitCode));
    ASSERT_EQ(old.texts.size(), 1u);
    EXPECT_EQ(old.texts[0],
              "The Sonarel 22 Install Wizard can not run on this version of Microsoft Windows.\r\n\r\nSonarel 22 "
              "requires Windows 2000 or later.  Setup will now abort.");

    TableProbe cpu;
    cpu.features = kCpuComputed;
    EXPECT_FALSE(CheckEnvironment(cpu, false, &exitCode));
    ASSERT_EQ(cpu.texts.size(), 1u);
    EXPECT_EQ(cpu.texts[0],
              "The Sonarel 22 Install Wizard failed to detect an SSE2-capable CPU.\r\n\r\nSonarel 22 requires SSE2 "
              "capabilities to run.  Setup will now abort.");
}

// The short name alone routes the product down the media-server path. The test runs silently, so
// no question is asked and the close is posted once instead of requested.
TEST(EnvironmentChecks, MediaServerIsAskedAgainForFiveSeconds) {
    TableProbe probe;
    probe.running = true;
    probe.shortName = VXString(u"Tolvar");
    probe.closesOnRequest = false;
    int exitCode = 0;
    EXPECT_FALSE(CheckEnvironment(probe, true, &exitCode));
    EXPECT_EQ(probe.posts, 1);
    EXPECT_EQ(probe.closeRequests, 0);
    // The clock moves a quarter second per reading: 5 seconds after the first reading it gives up.
    EXPECT_GE(probe.clock, 5.0);
    // The upper bound allows for at most three readings past the five-second mark.
    EXPECT_LE(probe.clock, 5.75);
}

// The service is stopped only when its program exists in the install folder, and only after the
// running-product check has passed.
TEST(EnvironmentChecks, TheServiceIsStoppedOnlyWhenItIsInstalled) {
    ScratchFolder folder(L"envservice");
    const std::wstring installPath = folder.Path();
    TableProbe absent;
    absent.installPath = VXString(AsU16(installPath.c_str()));
    int exitCode = 0;
    EXPECT_TRUE(CheckEnvironment(absent, false, &exitCode));
    EXPECT_TRUE(absent.stopped.empty());

    // An empty file is enough. Its existence alone decides whether StopService is called, with the
    // full path of the program.
    HANDLE file = ::CreateFileW((installPath + L"VXService.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
    TableProbe present;
    present.installPath = absent.installPath;
    EXPECT_TRUE(CheckEnvironment(present, false, &exitCode));
    EXPECT_EQ(present.stopped, std::vector<std::wstring>{installPath + L"VXService.exe"});

    // With no install path set, nothing is stopped.
    TableProbe none;
    EXPECT_TRUE(CheckEnvironment(none, false, &exitCode));
    EXPECT_TRUE(none.stopped.empty());

    // Only after the running product: a refusal there stops nothing.
    TableProbe refused;
    refused.installPath = absent.installPath;
    refused.running = true;
    refused.answerYes = false;
    // Answering No at the running-product question ends the checks before the service step.
    EXPECT_FALSE(CheckEnvironment(refused, false, &exitCode));
    EXPECT_TRUE(refused.stopped.empty());
}

// All three keys must be held. Every partial combination and the empty one leave the checks in
// place.
TEST(EnvironmentChecks, CtrlShiftFSkipThem) {
    const struct {
        std::vector<int> held;
        bool skipped;
    } cases[] = {
        {{VK_CONTROL, VK_SHIFT, 'F'}, true},
        {{VK_CONTROL, 'F'}, false},
        {{VK_SHIFT, 'F'}, false},
        {{VK_CONTROL, VK_SHIFT}, false},
        {{}, false},
    };
    // Static so that the capture-less lambda below can read it. Each case overwrites it before the
    // call.
    static std::vector<int> held;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.size());
        held = c.held;
        EXPECT_EQ(EnvironmentCheckSkipRequested([](int key) {
                      for (int k : held) {
                          if (k == key) return true;
                      }
                      return false;
                  }),
                  c.skipped);
    }
}

// A second call returns the same value, with kCpuComputed set, which shows the feature bits are
// computed once and then reused.
TEST(EnvironmentChecks, ProcessorFeaturesAreComputedOnce) {
    const uint32_t first = ProcessorFeatures();
    EXPECT_TRUE(first & kCpuComputed);
    EXPECT_EQ(ProcessorFeatures(), first);
    // Every processor that runs this test runs Windows programs built for SSE2.
    EXPECT_TRUE(HasRequiredProcessorFeatures(first));
}

}  // namespace

namespace {

// Asks for the name of one child through a VT_I4 child id. It returns an empty string when
// get_accName fails or gives no name; SysFreeString accepts the null left in that case.
std::wstring AccessibleName(IAccessible* object, long child) {
    VARIANT id;
    ::VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    BSTR name = nullptr;
    std::wstring text;
    if (object->get_accName(id, &name) == S_OK && name) text = name;
    ::SysFreeString(name);
    return text;
}

// The browser check's state: the control must be creatable, and the registered version is compared
// with the default minimum (no product setting here).
TEST(BrowserDialog, DecidesFromTheControlAndTheVersion) {
    // A version above the minimum still fails when the control could not be created (the third
    // row). Versions are compared part by part, so 9.11 passes and 4.72 fails.
    const struct {
        bool created;
        const char16_t* version;
        bool enough;
    } cases[] = {{true, u"6.0.2900.2180", true}, {true, u"1.0.0.0", false}, {false, u"11.0.9600.0", false},
                 {true, u"9.11.9600.18376", true}, {true, u"4.72.3110.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(VXString(c.version).ToUtf8());
        CNeedInternetExplorerDlg dialog(c.created, VXString(c.version));
        EXPECT_EQ(dialog.IsBrowserNewEnough(), c.enough);
    }
}

// What a screen reader finds in the dialog, and "Quit Setup" pressed through its default action.
TEST(BrowserDialog, ReadsThroughAccessibilityAndQuitSetupEndsIt) {
    ::OleInitialize(nullptr);
    // The toolkit's tools must be loaded before the dialog can be created.
    ASSERT_NE(vxtest::LoadToolsForToolkit(), nullptr);
    {
        CNeedInternetExplorerDlg dialog(true, VXString(u"1.0.0.0"));
        ASSERT_TRUE(dialog.CreatePopup(nullptr));
        EXPECT_EQ(vxtest::WindowText(dialog.GetHandle()), L"Internet Explorer Warning");
        IAccessible* object = nullptr;
        // OBJID_CLIENT reads the dialog's client area, whose children are its two texts and two
        // buttons in the expected order.
        ASSERT_EQ(::AccessibleObjectFromWindow(dialog.GetHandle(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                               reinterpret_cast<void**>(&object)),
                  S_OK);
        long count = 0;
        object->get_accChildCount(&count);
        std::vector<std::wstring> names;
        // Accessible children are numbered from 1; id 0 would name the dialog itself.
        for (long child = 1; child <= count; ++child) names.push_back(AccessibleName(object, child));
        const std::vector<std::wstring> expected = {
            L"Install Wizard did not detect a new enough version of Microsoft Internet Explorer.  Setup cannot "
            L"continue.",
            L"Click on 'Download' to download and install the latest version of Internet Explorer.  Please re-run "
            L"setup after installing Internet Explorer.",
            L"Download", L"Quit Setup"};
        EXPECT_EQ(names, expected);
        VARIANT quit;
        ::VariantInit(&quit);
        quit.vt = VT_I4;
        // Child 4 is "Quit Setup", the fourth entry in the expected names.
        quit.lVal = 4;
        EXPECT_EQ(object->accDoDefaultAction(quit), S_OK);
        object->Release();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        // Quit Setup ends the dialog with the cancel result and destroys its window.
        EXPECT_EQ(dialog.GetResult(), kVXIdCancel);
        EXPECT_FALSE(::IsWindow(dialog.GetHandle()));
    }
    ::OleUninitialize();
}

}  // namespace
