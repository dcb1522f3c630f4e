// The install wizard with its real pages and a recording stand-in for the machine: the page list,
// which pages show and in which order for each kind of install and where Back leads, the pass rule
// (an express install whose folder is refused shows the destination page; a silent one fails without
// showing it), the cancellation guard, the keys, and the auto-install countdown through recorded timers.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "WizardTestSupport.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/ToolkitTestSupport.h"
#include "wizard/CInstallPages.h"
#include "wizard/CSetupPages.h"

namespace {

using vxtest::Narrow;

class InstallWizard : public ::testing::Test {
protected:
    // The options are tied to the recording work before any wizard is built. The log sink sends
    // every library log line into the log vector, so a test can search it after the run.
    void SetUp() override {
        ASSERT_NE(vxtest::LoadToolsForToolkit(), nullptr) << "VXTools.dll did not load";
        work.options = &options;
        VXSetLogSink(VXLogSink{&InstallWizard::Collect, &log});
    }
    // Setting an empty sink again stops later tests from writing into a fixture that no longer
    // exists.
    void TearDown() override { VXSetLogSink(VXLogSink{}); }
    // Stores each line as "source: message". The context is the fixture's log vector, and the
    // level argument is ignored.
    static void Collect(void* context, std::u16string_view source, std::u16string_view message, int) {
        static_cast<std::vector<std::string>*>(context)->push_back(Narrow(VXString(source)) + ": " +
                                                                   Narrow(VXString(message)));
    }
    // Matches a line that contains the text anywhere, so a test can check part of a line without
    // its source prefix.
    bool Logged(const std::string& part) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    CWizardOptions options;
    vxtest::RecordingWork work;
    vxtest::RecordingTimers timers;
    std::vector<std::string> log;
};

// Names a page by the first class name that IsKindOf accepts. CSetupTypeCustomPpg is tested before
// CSetupTypePpg, so a page that is a kind of both is named Custom. A null page gives "none", and
// an unknown one gives "other".
const char* KindName(const VXWizardPageWnd* page) {
    if (!page) return "none";
    if (page->IsKindOf(u"CLicensePpg")) return "Welcome";
    if (page->IsKindOf(u"CSetupTypeCustomPpg")) return "Custom";
    if (page->IsKindOf(u"CSetupTypePpg")) return "SetupType";
    if (page->IsKindOf(u"CSelectPathPpg")) return "Destination";
    if (page->IsKindOf(u"CCopyAndInstallPpg")) return "Progress";
    if (page->IsKindOf(u"CFileAssociationPpg")) return "Associations";
    if (page->IsKindOf(u"CShortcutsPpg")) return "Shortcuts";
    if (page->IsKindOf(u"CFinishPpg")) return "Finish";
    return "other";
}

// feature176 decides whether the file-associations page is built. The list has 8 pages with it and
// 7 without it. Without it, the expected entry at index 5 (Associations) is erased and the rest
// move up by one.
TEST_F(InstallWizard, PageListTitlesAndCaption) {
    for (bool associations : {true, false}) {
        SCOPED_TRACE(associations ? "with feature 176" : "without feature 176");
        work.feature176 = associations;
        CInstallWizard wizard(options, work);
        ASSERT_EQ(wizard.GetPageCount(), associations ? 8 : 7);
        std::vector<std::string> titles;
        for (int i = 0; i < wizard.GetPageCount(); ++i) {
            const VXWizardPageWnd* page = wizard.GetPage(i);
            titles.push_back(std::string(KindName(page)) + "|" + Narrow(page->GetTitle()) + "|" + Narrow(page->GetSubtitle()));
            EXPECT_EQ(page->GetCaption(), VXString(u"Sonarel 22 - Install Wizard"));
        }
        std::vector<std::string> expected = {
            "Welcome|Welcome|Welcome to the Install Wizard.",
            "SetupType|Setup Type|Choose the setup type that best suits your needs.",
            "Custom|Setup Type|Choose the setup type that best suits your needs.",
            "Destination|Destination Folder|Click Next to install to this folder, or click Change to install to a different folder.",
            "Progress|Installing Dependencies|Please wait while Install Wizard installs dependencies.",
            "Associations|File Associations|Please select the file associations.",
            "Shortcuts|Create Shortcuts|Please select which shortcuts you would like to create.",
            "Finish|Install Complete|Thank you for installing Sonarel 22",
        };
        // Index 5 is the Associations entry in the eight-page list.
        if (!associations) expected.erase(expected.begin() + 5);
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(wizard.LicensePage().GetNextText(), VXString(u"Accept"));
        EXPECT_EQ(wizard.FinishPage().GetNextText(), VXString(u"Finish"));
        EXPECT_EQ(wizard.SetupTypePage().GetNextText(), VXString(u"Next >"));
        // The welcome page cannot go back, and neither can the progress page or any page after it,
        // so a finished install cannot be undone with Back. The shortcuts page can go back but
        // cannot cancel.
        EXPECT_FALSE(wizard.LicensePage().CanGoBack());
        EXPECT_FALSE(wizard.CopyAndInstallPage().CanGoBack());
        EXPECT_FALSE(wizard.FinishPage().CanGoBack());
        EXPECT_FALSE(wizard.FinishPage().CanCancel());
        EXPECT_FALSE(wizard.ShortcutsPage().CanCancel());
        EXPECT_TRUE(wizard.ShortcutsPage().CanGoBack());
    }
}

// Opening sizes the window for a page area of 500 by 300 scaled units. The page rect may come out
// one pixel short of the scaled size because of rounding. Opening also starts timer 1 with the
// value 10 and nothing else.
TEST_F(InstallWizard, TheWindowHasTheCaptionAndRoomForTheFiveHundredByThreeHundredPageArea) {
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    EXPECT_EQ(wizard.GetText(), VXString(u"Sonarel 22 - Install Wizard"));
    RECT window{};
    ::GetWindowRect(wizard.GetHandle(), &window);
    const SIZE wanted = wizard.GetOuterSizeForPage(wizard.GetHandle(), 500, 300);
    EXPECT_EQ(window.bottom - window.top, wanted.cy);
    const RECT page = wizard.LicensePage().GetRect();
    EXPECT_GE(page.right - page.left, wizard.Scale(500) - 1);
    EXPECT_GE(page.bottom - page.top, wizard.Scale(300) - 1);
    EXPECT_EQ(wizard.GetCurrentPage(), &wizard.LicensePage());
    EXPECT_EQ(wizard.LicensePage().LicenseText(), VXString(u"The licence"));
    EXPECT_EQ(timers.started, (std::vector<unsigned>{1}));
    EXPECT_EQ(timers.running[1], 10u);
}

// One kind of install, the choices a person makes on the pages, and what the wizard shows.
struct FlowCase {
    // Each FlowCase is one kind of install run from start to end through the real pages.
    const char* name;
    // silent and upgrade go into the options. custom and portable are the choices made on the two
    // setup-type pages. existing makes the lookup find this version. The two feature flags decide
    // which pages are built.
    bool silent, upgrade, custom, portable, existing, feature173, feature176;
    std::vector<int> checks;            // the destination checks' answers in turn
    std::vector<std::string> shown;     // pages shown, in order
    std::vector<std::string> backs;     // "page>where Back leads" for each shown page whose Back is enabled
    // How the wizard ends: kFinished, or kFailed for the silent case with a refused folder.
    CWizardOutcome outcome;
};

// The express cases skip from SetupType straight to Progress. Every Back target is the page shown
// before it, except after a refused express folder, where Back from Destination leads to the
// custom-type page. Without feature 173 there is no custom-type page, so Destination goes back to
// SetupType.
const FlowCase kFlows[] = {
    {"express", false, false, false, false, false, true, true, {},
     {"Welcome", "SetupType", "Progress"}, {"SetupType>Welcome"}, CWizardOutcome::kFinished},
    {"custom", false, false, true, false, false, true, true, {},
     {"Welcome", "SetupType", "Custom", "Destination", "Progress", "Shortcuts", "Finish"},
     {"SetupType>Welcome", "Custom>SetupType", "Destination>Custom", "Shortcuts>Progress"}, CWizardOutcome::kFinished},
    {"custom without feature 173 or 176", false, false, true, false, false, false, false, {},
     {"Welcome", "SetupType", "Destination", "Progress", "Shortcuts", "Finish"},
     {"SetupType>Welcome", "Destination>SetupType", "Shortcuts>Progress"}, CWizardOutcome::kFinished},
    {"portable", false, false, true, true, false, true, true, {},
     {"Welcome", "SetupType", "Custom", "Destination", "Progress", "Finish"},
     {"SetupType>Welcome", "Custom>SetupType", "Destination>Custom"}, CWizardOutcome::kFinished},
    {"custom over this version", false, false, true, false, true, true, true, {},
     {"Welcome", "SetupType", "Custom", "Progress", "Shortcuts", "Finish"},
     {"SetupType>Welcome", "Custom>SetupType", "Shortcuts>Progress"}, CWizardOutcome::kFinished},
    {"portable over this version", false, false, true, true, true, true, true, {},
     {"Welcome", "SetupType", "Custom", "Destination", "Progress", "Finish"},
     {"SetupType>Welcome", "Custom>SetupType", "Destination>Custom"}, CWizardOutcome::kFinished},
    {"express over this version", false, false, false, false, true, true, true, {},
     {"Welcome", "SetupType", "Progress"}, {"SetupType>Welcome"}, CWizardOutcome::kFinished},
    {"upgrade", false, true, true, false, false, true, true, {}, {"Welcome", "Progress"}, {}, CWizardOutcome::kFinished},
    {"silent", true, false, true, false, false, true, true, {}, {"Welcome", "Progress"}, {}, CWizardOutcome::kFinished},
    {"silent over this version", true, false, false, false, true, true, true, {}, {"Welcome", "Progress"}, {},
     CWizardOutcome::kFinished},
    // The default folder cannot be created: express is switched off and the destination page shown;
    // Back then shows the custom-type page, and the later pages no longer pass.
    {"express with a refused folder", false, false, false, false, false, true, true, {5},
     {"Welcome", "SetupType", "Destination", "Progress", "Shortcuts", "Finish"},
     {"SetupType>Welcome", "Destination>Custom", "Shortcuts>Progress"}, CWizardOutcome::kFinished},
    // Nobody can correct the folder of a silent install: it fails and no later page is shown.
    {"silent with a refused folder", true, false, false, false, false, true, true, {3}, {"Welcome"}, {},
     CWizardOutcome::kFailed},
};

TEST_F(InstallWizard, WhichPagesShowInWhichOrderAndWhereBackLeads) {
    for (const FlowCase& c : kFlows) {
        SCOPED_TRACE(c.name);
        // The options are reset for each case, because a run writes into them, for example
        // portable and express.
        options = CWizardOptions();
        options.silent = c.silent;
        options.choices.upgrade = c.upgrade;
        work.feature173 = c.feature173;
        work.feature176 = c.feature176;
        work.lookUpFindsThisVersion = c.existing;
        // The queued answers for the destination checks are used in turn, and a case with none
        // leaves the queue empty.
        work.checks.assign(c.checks.begin(), c.checks.end());
        // Cleared so that the single "lookup" checked at the end belongs to this case alone.
        work.journal.clear();
        CInstallWizard wizard(options, work);
        wizard.SetTimers(&timers);
        ASSERT_TRUE(wizard.Open(nullptr));

        // What a person does on each page: the case's choices, a folder for a portable install.
        const auto choose = [&](const std::string& kind) {
            // Choice 1 on the setup-type page means a custom install, and choice 1 on the
            // custom-type page means portable, as the portable cases and the options check below
            // show.
            if (kind == "SetupType") wizard.SetupTypePage().SetChoice(c.custom ? 1 : 0);
            if (kind == "Custom") wizard.SetupTypeCustomPage().SetChoice(c.portable ? 1 : 0);
            // The path is filled in only when the field is empty, so a folder the wizard has
            // already put there is kept.
            if (kind == "Destination" && wizard.SelectPathPage().PathText().IsEmpty()) {
                wizard.SelectPathPage().SetPathText(VXString(u"D:\\Portable"));
            }
        };
        std::vector<std::string> shown = {KindName(wizard.GetCurrentPage())};
        std::vector<std::string> backs;
        std::set<std::string> triedBack;
        // The first tick of timer 1 is what lets the welcome page move on, in the same way as in
        // every other test here.
        wizard.LicensePage().OnTimer(1);
        // Runs at most 40 steps, so a wizard that never closes fails the test instead of hanging
        // it. The loop stops as soon as the window is gone.
        for (int step = 0; step < 40 && wizard.GetHandle(); ++step) {
            const std::string kind = KindName(wizard.GetCurrentPage());
            // A new entry is added only when the page kind changes, so a step that stays on the
            // same page, or a Back and Next pair, does not add it twice.
            if (shown.back() != kind) shown.push_back(kind);
            VXWizardPageWnd* page = wizard.GetCurrentPage();
            // The progress page moves on by itself once the queued messages are pumped. After Back
            // has been tried from Shortcuts, Progress is no longer pumped there, because that Back
            // is followed at once by Next.
            if (kind == "Progress" && !triedBack.count("Shortcuts")) {
                // The finished install moves on by itself.
                vxtest::PumpQueued();
                continue;
            }
            // Back is tried once per page kind. The page it lands on gets its choices again, and
            // Next must return to the same kind, which shows that Back does not break the way
            // forward.
            if (page->CanGoBack() && !triedBack.count(kind)) {
                triedBack.insert(kind);
                ASSERT_TRUE(wizard.Back(false)) << kind;
                const std::string landed = KindName(wizard.GetCurrentPage());
                backs.push_back(kind + ">" + landed);
                choose(landed);
                wizard.Next(false);
                ASSERT_EQ(std::string(KindName(wizard.GetCurrentPage())), kind) << "Next after Back";
                continue;
            }
            choose(kind);
            wizard.Next(false);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(backs, c.backs);
        EXPECT_EQ(wizard.GetHandle(), nullptr) << "the wizard is still open";
        EXPECT_EQ(wizard.Outcome(), c.outcome);
        if (c.portable) {
            EXPECT_TRUE(options.choices.portable);
        }
        // The version lookup happens exactly once per run, however many times Back and Next are
        // used.
        EXPECT_TRUE(std::count(work.journal.begin(), work.journal.end(), "lookup") == 1);
    }
}

// A silent express install whose folder check is refused fails without ever showing the
// destination page. Express stays set, the reason goes to the log with the page title, and nothing
// is installed.
TEST_F(InstallWizard, ASilentInstallThatCannotPassAPageLogsItAndFails) {
    options.silent = true;
    options.express = true;
    work.checks = {4};
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    vxtest::PumpQueued();
    EXPECT_EQ(wizard.GetHandle(), nullptr);
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kFailed);
    EXPECT_FALSE(wizard.SelectPathPage().IsVisible());
    EXPECT_TRUE(options.express) << "a silent install keeps its mode: nobody takes over";
    EXPECT_TRUE(Logged("The page \"Destination Folder\" could not pass by itself in a silent install: Invalid "
                       "Destination Folder: Sonarel can not be installed where a pre-existing program is installed."))
        << (log.empty() ? "" : log.back());
    EXPECT_EQ(std::count(work.journal.begin(), work.journal.end(), "install"), 0);
}

// When the recording work stops the install, a silent run ends as failed. The log names the step
// that stopped.
TEST_F(InstallWizard, AStoppedInstallFails) {
    options.silent = true;
    work.installStops = true;
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    vxtest::PumpQueued();
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kFailed);
    EXPECT_TRUE(Logged("The install stopped in the step \"Copying the program files\""));
    EXPECT_EQ(wizard.GetHandle(), nullptr);
}

// A clock a second further on at every reading, so the click guard never holds a key back.
DWORD g_clock = 0;
// Each reading adds 1000 ms, so any two readings are more than 300 ms apart and the click guard
// never holds back Next, Escape or Enter.
DWORD SteppingClock() { return g_clock += 1000; }

// Choice 1 makes the install custom, so the three Nexts go SetupType, Custom, Destination. Before
// the install, every way to cancel asks Yes or No, and each message uses up one queued answer.
// Once on the progress page, cancel only shows an OK message, and the outcome stays kOpen.
TEST_F(InstallWizard, CancelAsksBeforeTheInstallAndRefusesFromTheProgressPageOn) {
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    wizard.SetClock(&SteppingClock);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    wizard.SetupTypePage().SetChoice(1);
    ASSERT_TRUE(wizard.Next(false));
    ASSERT_TRUE(wizard.Next(false));
    ASSERT_TRUE(wizard.Next(false));
    ASSERT_EQ(wizard.GetCurrentPage(), &wizard.SelectPathPage());

    // The Cancel command, answered No: nothing changes.
    work.answers = {"No"};
    ::SendMessageW(wizard.GetHandle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_EQ(work.messages.size(), 1u);
    EXPECT_EQ(work.messages[0].caption, "Confirm Cancellation");
    EXPECT_EQ(work.messages[0].text, "Are you sure you want to cancel Sonarel 22 installation?");
    EXPECT_EQ(work.messages[0].labels, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_NE(wizard.GetHandle(), nullptr);
    EXPECT_EQ(wizard.GetCurrentPage(), &wizard.SelectPathPage());

    // Escape and the close box meet the same guard.
    work.answers = {"No", "No"};
    ::SendMessageW(wizard.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessageW(wizard.GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // One question for the Cancel button, one for Escape and one for the close box make three
    // messages. Both No answers keep the window open.
    EXPECT_EQ(work.messages.size(), 3u);
    EXPECT_NE(wizard.GetHandle(), nullptr);

    // Enter acts as Next: the install runs and the progress page refuses to cancel.
    ::SendMessageW(wizard.GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
    // Enter acts as Next, and the destination check passes with no answer queued, so the install
    // page comes next.
    ASSERT_EQ(wizard.GetCurrentPage(), &wizard.CopyAndInstallPage());
    work.answers = {"OK"};
    ::SendMessageW(wizard.GetHandle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_EQ(work.messages.size(), 4u);
    EXPECT_EQ(work.messages[3].caption, "Cancel Unavailable");
    EXPECT_EQ(work.messages[3].text,
              "Sonarel 22 installation can no longer be canceled.\r\n\r\nOnce installation has completed, you can "
              "uninstall using Control Panel > Add or Remove Programs.");
    EXPECT_EQ(work.messages[3].labels, (std::vector<std::string>{"OK"}));
    EXPECT_NE(wizard.GetHandle(), nullptr);
    // Refusing the cancel also leaves the page's cancel flag unset, so the install carries on.
    EXPECT_FALSE(wizard.CopyAndInstallPage().CancelRequested());
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kOpen);
}

// A Yes on the welcome page closes the wizard with IDCANCEL and outcome kCancelled, and nothing
// has been installed.
TEST_F(InstallWizard, CancelAnsweredYesCancelsBeforeAnythingIsInstalled) {
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    work.answers = {"Yes"};
    ::SendMessageW(wizard.GetHandle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(wizard.GetHandle(), nullptr);
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kCancelled);
    EXPECT_EQ(wizard.GetResult(), IDCANCEL);
    EXPECT_EQ(std::count(work.journal.begin(), work.journal.end(), "install"), 0);
}

// The stored value 1 turns the countdown on. The first tick stops timer 1 and starts timer 2 with
// 30000 and timer 3 with 1000. Each tick of timer 3 puts the seconds left in the caption: 30, 29,
// 28, 27 over four ticks. Timer 2 starts an express install, and pumping lets it run to the end.
TEST_F(InstallWizard, TheAutoInstallCountsDownAndStartsAnExpressInstall) {
    work.installerGroup[u"Run Auto Install"] = 1;
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    CLicensePpg& welcome = wizard.LicensePage();
    welcome.OnTimer(1);
    EXPECT_EQ(timers.running.count(1), 0u);
    EXPECT_EQ(timers.running[2], 30000u);
    EXPECT_EQ(timers.running[3], 1000u);
    EXPECT_EQ(wizard.GetText(), VXString(u"Sonarel 22 - Install Wizard"));
    for (int seconds = 30; seconds >= 27; --seconds) {
        welcome.OnTimer(3);
        const VXString expected =
            VXString::Formatted(u"Sonarel 22 - Install Wizard (Auto Install in %d seconds)", seconds);
        EXPECT_EQ(wizard.GetText(), expected);
    }
    welcome.OnTimer(2);
    vxtest::PumpQueued();
    EXPECT_TRUE(options.express);
    EXPECT_TRUE(options.autoInstallStarted);
    EXPECT_TRUE(timers.running.empty());
    // The setup-type page passed; the express install ran to its end.
    EXPECT_FALSE(wizard.SetupTypePage().IsCreated() && wizard.SetupTypePage().IsVisible());
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kFinished);
}

// Accept, meaning Next on the welcome page, stops both countdown timers. The setup-type check box
// starts out matching the stored value, and leaving the page with it cleared writes 0. Choice 1
// turns express off.
TEST_F(InstallWizard, AcceptStopsTheCountdownAndTheSetupTypePageSavesTheCheckBox) {
    work.installerGroup[u"Run Auto Install"] = 1;
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    ASSERT_EQ(timers.running.size(), 2u);
    ASSERT_TRUE(wizard.Next(false));
    EXPECT_TRUE(timers.running.empty());
    EXPECT_TRUE(wizard.SetupTypePage().AutoInstallChecked());
    wizard.SetupTypePage().SetAutoInstallChecked(false);
    wizard.SetupTypePage().SetChoice(1);
    ASSERT_TRUE(wizard.Next(false));
    EXPECT_EQ(work.installerGroup[u"Run Auto Install"], 0);
    EXPECT_FALSE(options.express);
}

// When auto install is not allowed, the first tick writes 0 to the stored value, starts no timer
// and stays on the welcome page.
TEST_F(InstallWizard, WithoutAutoInstallTheFirstTimerSwitchesItOff) {
    options.autoInstallAllowed = false;
    work.installerGroup[u"Run Auto Install"] = 1;
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    EXPECT_EQ(work.installerGroup[u"Run Auto Install"], 0);
    EXPECT_TRUE(timers.running.empty());
    EXPECT_EQ(wizard.GetCurrentPage(), &wizard.LicensePage());
}

// Three Nexts after choosing custom reach the destination page, which starts from the default
// folder. The queued answer refuses the first check, but the cleaned folder is stored anyway. The
// next Next, with no answer left, moves on to the progress page.
TEST_F(InstallWizard, TheDestinationPageTakesTheTypedFolderWithOneTrailingBackslash) {
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    wizard.SetupTypePage().SetChoice(1);
    wizard.Next(false);
    wizard.Next(false);
    wizard.Next(false);
    ASSERT_EQ(wizard.GetCurrentPage(), &wizard.SelectPathPage());
    EXPECT_EQ(wizard.SelectPathPage().PathText(), VXString(u"C:\\Program Files\\Quorvel\\Sonarel 22\\"));
    work.checks = {2};
    // The surrounding spaces are trimmed and the doubled trailing backslash becomes one, which
    // gives "D:\Media\Sonarel\".
    wizard.SelectPathPage().SetPathText(VXString(u"  D:\\Media\\Sonarel\\\\  "));
    EXPECT_FALSE(wizard.Next(false));
    EXPECT_EQ(options.choices.destination, VXString(u"D:\\Media\\Sonarel\\"));
    EXPECT_EQ(wizard.GetCurrentPage(), &wizard.SelectPathPage());
    EXPECT_TRUE(wizard.Next(false));
    EXPECT_EQ(wizard.GetCurrentPage(), &wizard.CopyAndInstallPage());
}

TEST_F(InstallWizard, TheShortcutsPageStoresTheStartMenuChoiceAndMakesTheShortcuts) {
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    wizard.SetupTypePage().SetChoice(1);
    // The four Nexts go through SetupType, Custom, Destination and Progress. The pump then lets
    // the finished install move on to the shortcuts page.
    for (int i = 0; i < 4; ++i) wizard.Next(false);
    vxtest::PumpQueued();
    ASSERT_EQ(wizard.GetCurrentPage(), &wizard.ShortcutsPage());
    CShortcutChoices choices;
    choices.startMenu = false;
    choices.desktop = true;
    choices.quickLaunch = true;  // no check box for it on this Windows: off
    wizard.ShortcutsPage().SetChoices(choices);
    work.journal.clear();
    ASSERT_TRUE(wizard.Next(false));
    // Leaving the shortcuts page stores the start-menu choice as 0 before making the shortcuts,
    // and completion is prepared last. The journal was cleared just before, so only these steps
    // are counted.
    EXPECT_EQ(work.journal, (std::vector<std::string>{"store start menu 0", "shortcuts -D-", "prepare completion"}));
    EXPECT_EQ(wizard.GetCurrentPage(), &wizard.FinishPage());
    wizard.FinishPage().SetChecked(false);
    work.journal.clear();
    ASSERT_TRUE(wizard.Next(false));
    // With the finish check box cleared, Finish commits completion with 0 and the wizard ends as
    // finished.
    EXPECT_EQ(work.journal, (std::vector<std::string>{"commit completion 0"}));
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kFinished);
}

}  // namespace

namespace {

// field is where the destination page starts and what it stores, and logged is a log line the case
// must produce.
struct GivenCase {
    const char* name;
    bool existing;
    const char16_t* field;   // what the destination page starts from
    const char* logged;      // a line the log must have ("" for none)
};

// A folder given with /Destination= fills the field unless this version is already installed. In
// that case the installed copy's folder is kept, the page passes by itself, and the log explains
// why the given folder was not used.
TEST_F(InstallWizard, AFolderGivenOnTheCommandLineFillsTheFieldUnlessThisVersionIsInstalled) {
    const GivenCase cases[] = {
        {"given", false, u"E:\\Given Folder\\", ""},
        {"installed copy keeps its folder", true, u"C:\\Program Files\\Quorvel\\Sonarel 22\\",
         "/Destination=E:\\Given Folder\\ is not used: this version is installed in C:\\Program Files\\Quorvel\\Sonarel 22\\"},
    };
    for (const GivenCase& c : cases) {
        SCOPED_TRACE(c.name);
        options = CWizardOptions();
        options.destinationOption = VXString(u"E:\\Given Folder\\");
        work.lookUpFindsThisVersion = c.existing;
        log.clear();
        CInstallWizard wizard(options, work);
        wizard.SetTimers(&timers);
        ASSERT_TRUE(wizard.Open(nullptr));
        wizard.LicensePage().OnTimer(1);
        wizard.SetupTypePage().SetChoice(1);
        wizard.Next(false);
        wizard.Next(false);
        wizard.Next(false);
        // Over an installed copy the page passes with that copy's folder.
        EXPECT_EQ(wizard.GetCurrentPage() == &wizard.SelectPathPage(), !c.existing);
        EXPECT_EQ(wizard.SelectPathPage().PathText(), VXString(c.field));
        EXPECT_EQ(options.choices.destination, VXString(c.field));
        if (*c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
}

// A silent install whose given folder is refused has failed by the first timer tick, with no
// pumping needed. The log line names the folder as it was given.
TEST_F(InstallWizard, ASilentInstallWithARefusedGivenFolderSaysWhichFolder) {
    options.silent = true;
    options.destinationOption = VXString(u"C:\\Program Files\\..\\windows\\");
    work.checks = {3};
    CInstallWizard wizard(options, work);
    wizard.SetTimers(&timers);
    ASSERT_TRUE(wizard.Open(nullptr));
    wizard.LicensePage().OnTimer(1);
    EXPECT_EQ(wizard.Outcome(), CWizardOutcome::kFailed);
    EXPECT_TRUE(Logged("The folder given with /Destination= is refused: C:\\Program Files\\..\\windows\\"));
}

}  // namespace
