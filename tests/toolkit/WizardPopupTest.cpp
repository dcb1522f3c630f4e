// The wizard popup: the order in which the frame asks the new page, the page change (leaving, passing,
// finishing, dropping a page), cancelling, the texts at the edges of the page list, the header text,
// and the 300 ms guard on Back and Next (through a clock the test steps).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "toolkit/VXPopupWnd.h"

namespace {

// Every test here needs VXTools.dll, so SetUp stops the test at once when the library does not
// load, before any wizard is built.
class WizardPopup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(vxtest::LoadToolsForToolkit(), nullptr) << "VXTools.dll did not load"; }
};

// The call log for every LoggingPage. It is shared across tests and never reset on its own, so
// each test clears it just before the calls it checks.
std::vector<std::string> g_calls;

// Each override records its own name in g_calls and then gives its answer, so a test can check the
// exact order in which the wizard asks a page. The back and next texts and CanGoBack pass on the
// base class's answers, so the default texts and Back rule stay in force while still being logged.
class LoggingPage : public VXWizardPageWnd {
public:
    explicit LoggingPage(const char16_t* title, const char16_t* subtitle = u"") : title_(title), subtitle_(subtitle) {}
    VXString GetCaption() const override { return Log("caption", VXString(u"Caption ") + title_); }
    VXString GetTitle() const override { return Log("title", title_); }
    VXString GetSubtitle() const override { return Log("subtitle", subtitle_); }
    VXString GetBackText() const override { return Log("back text", VXWizardPageWnd::GetBackText()); }
    VXString GetNextText() const override { return Log("next text", VXWizardPageWnd::GetNextText()); }
    bool CanGoBack() const override { return Log("can go back", VXWizardPageWnd::CanGoBack()); }
    bool CanGoNext() const override { return Log("can go next", canGoNext); }
    bool CanCancel() const override { return Log("can cancel", true); }
    bool OnActivate() override { return Log("activate", shows); }
    bool OnDeactivate() override { return Log("deactivate", true); }
    bool OnLeaveBack() override { return Log("leave back", leaves); }
    bool OnLeaveNext() override { return Log("leave next", leaves); }
    void OnCancel() override { g_calls.push_back("cancel"); }
    // This one is not logged, so it never shows up in an expected call list.
    bool RemoveAfterLeaving() const override { return removed; }
    bool canGoNext = true;
    bool shows = true;    // OnActivate's answer: false passes the page
    bool leaves = true;   // OnLeaveBack's and OnLeaveNext's answer
    bool removed = false;

private:
    // Adds the name to the log and returns the value unchanged, which lets every logging override
    // stay a single return expression.
    template <class T>
    static T Log(const char* what, T value) {
        g_calls.push_back(what);
        return value;
    }
    VXString title_;
    VXString subtitle_;
};

// Looks a frame button up by its command id through the wizard's button bar.
VXControlWnd* Button(VXWizardPopupWnd& wizard, int id) { return wizard.GetButtonBar()->GetButton(id); }

// GoToPage(0) starts with no current page, so it only activates page 0 and refreshes the frame.
// GoToPage(1) asks page 0 to leave forward, deactivates it, activates page 1 and refreshes again.
// Each refresh asks eight things in a fixed order: the Back text and state, the Next text and
// state, Cancel, caption, title, subtitle.
TEST_F(WizardPopup, ChangingThePageRefreshesTheFrameInOrder) {
    VXWizardPopupWnd wizard;
    auto* first = new LoggingPage(u"One");
    auto* second = new LoggingPage(u"Two", u"More");
    wizard.AddPage(first);
    wizard.AddPage(second);
    // Cleared after AddPage so that only the calls made by the two moves are compared.
    g_calls.clear();
    ASSERT_TRUE(wizard.GoToPage(0));
    ASSERT_TRUE(wizard.GoToPage(1));
    const std::vector<std::string> once = {"back text", "can go back", "next text", "can go next", "can cancel",
                                           "caption", "title", "subtitle"};
    std::vector<std::string> expected = {"activate"};
    expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back("leave next");
    expected.push_back("deactivate");
    expected.push_back("activate");
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(g_calls, expected);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    // The window text is the new page's caption, built by LoggingPage as "Caption " plus the
    // title.
    EXPECT_EQ(wizard.GetText(), VXString(u"Caption Two"));
}

// Which page each move ends on, and what the pages were asked on the way.
struct MoveCase {
    const char* name;
    bool shows[4];     // OnActivate of pages 0..3
    bool leaves;       // OnLeaveNext / OnLeaveBack of the page that is current when moving
    // The page made current with SetCurrentPage before the move; it is the page that gets asked to
    // leave.
    int from;
    // The index handed to GoToPage. A target below from moves backward and asks OnLeaveBack; a
    // target above it asks OnLeaveNext.
    int target;
    int currentAfter;  // -1: the wizard closed
    std::vector<std::string> calls;
};

TEST_F(WizardPopup, GoToPageLeavesPassesAndFinishes) {
    // A worked trace of the second case: from 0 toward 1 with pages 1 and 2 passing. Page 0 leaves
    // and is deactivated. Pages 1 and 2 are activated and answer false, then page 3 answers true.
    // That makes three activate calls and leaves current at 3.
    const MoveCase cases[] = {
        {"next to a page that shows", {true, true, true, true}, true, 0, 1, 1,
         {"leave next", "deactivate", "activate"}},
        {"passed pages are stepped over", {true, false, false, true}, true, 0, 1, 3,
         {"leave next", "deactivate", "activate", "activate", "activate"}},
        {"back steps over passed pages backwards", {true, false, false, true}, true, 3, 2, 0,
         {"leave back", "deactivate", "activate", "activate", "activate"}},
        {"a page that refuses to be left stays", {true, true, true, true}, false, 1, 2, 1, {"leave next"}},
        {"back refused too", {true, true, true, true}, false, 2, 1, 2, {"leave back"}},
        {"past the last page the wizard finishes", {true, true, true, true}, true, 3, 4, -1,
         {"leave next", "deactivate"}},
        {"every later page passes: finished", {true, true, false, false}, true, 1, 2, -1,
         {"leave next", "deactivate", "activate", "activate"}},
        {"the current index is no move", {true, true, true, true}, true, 2, 2, 2, {}},
        {"a negative index is no move", {true, true, true, true}, true, 2, -1, 2, {}},
    };
    // Every case builds a new wizard and four new pages, so nothing carries over from the case
    // before.
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        VXWizardPopupWnd wizard;
        LoggingPage* pages[4] = {};
        for (int i = 0; i < 4; ++i) {
            pages[i] = new LoggingPage(u"Page");
            wizard.AddPage(pages[i]);
        }
        // The popup window has to exist so that a finishing move can be seen as the handle going
        // back to null.
        ASSERT_TRUE(wizard.CreatePopup(nullptr));
        ASSERT_TRUE(wizard.SetCurrentPage(c.from));
        // The answers are set only after SetCurrentPage, so reaching the start page always uses
        // the default true answers.
        for (int i = 0; i < 4; ++i) {
            pages[i]->shows = c.shows[i];
            pages[i]->leaves = c.leaves;
        }
        g_calls.clear();
        wizard.GoToPage(c.target);
        std::vector<std::string> calls;
        // Only the move calls are kept. The frame-refresh questions that follow each activation
        // are left out of the comparison.
        for (const std::string& call : g_calls) {
            if (call == "activate" || call == "deactivate" || call == "leave next" || call == "leave back") {
                calls.push_back(call);
            }
        }
        EXPECT_EQ(calls, c.calls);
        if (c.currentAfter < 0) {
            EXPECT_EQ(wizard.GetHandle(), nullptr);
            EXPECT_EQ(wizard.GetResult(), IDOK);
        } else {
            EXPECT_NE(wizard.GetHandle(), nullptr);
            EXPECT_EQ(wizard.GetCurrentIndex(), c.currentAfter);
            EXPECT_TRUE(wizard.GetPage(c.currentAfter)->IsVisible());
        }
    }
}

// A wizard that refuses to finish keeps the page that was current.
class StayingWizard : public VXWizardPopupWnd {
public:
    // Counts the call and refuses to finish, which keeps the wizard open on its last page.
    bool FinishWizard() override {
        ++finishCalls;
        return false;
    }
    int finishCalls = 0;
};

// Next on the last page calls FinishWizard once. Because it returns false, Next returns false too,
// and page 1 stays current and visible in an open window.
TEST_F(WizardPopup, AWizardThatDoesNotCloseKeepsTheCurrentPage) {
    StayingWizard wizard;
    auto* first = new LoggingPage(u"First");
    auto* last = new LoggingPage(u"Last");
    wizard.AddPage(first);
    wizard.AddPage(last);
    ASSERT_TRUE(wizard.CreatePopup(nullptr));
    ASSERT_TRUE(wizard.SetCurrentPage(1));
    EXPECT_FALSE(wizard.Next(false));
    EXPECT_EQ(wizard.finishCalls, 1);
    EXPECT_EQ(wizard.GetCurrentIndex(), 1);
    EXPECT_TRUE(last->IsVisible());
    EXPECT_NE(wizard.GetHandle(), nullptr);
}

// The first page asks to be dropped once it has been left. The move to index 1 therefore shrinks
// the list from 3 to 2 pages, the second page becomes index 0, and the dropped page is hidden with
// index -1.
TEST_F(WizardPopup, APageThatAsksToBeDroppedLeavesTheList) {
    VXWizardPopupWnd wizard;
    auto* once = new LoggingPage(u"Once");
    once->removed = true;
    auto* second = new LoggingPage(u"Second");
    wizard.AddPage(once);
    wizard.AddPage(second);
    wizard.AddPage(new LoggingPage(u"Third"));
    ASSERT_TRUE(wizard.CreatePopup(nullptr));
    ASSERT_TRUE(wizard.GoToPage(0));
    ASSERT_TRUE(wizard.GoToPage(1));
    EXPECT_EQ(wizard.GetPageCount(), 2);
    EXPECT_EQ(wizard.GetCurrentPage(), second);
    EXPECT_EQ(wizard.GetCurrentIndex(), 0);
    EXPECT_FALSE(once->IsVisible());
    EXPECT_EQ(once->GetPageIndex(), -1);
}

// The current page is told about the cancel before it is deactivated. The wizard then closes with
// IDCANCEL as its result.
TEST_F(WizardPopup, CancelWizardTellsThePageAndClosesWithResultTwo) {
    VXWizardPopupWnd wizard;
    wizard.AddPage(new LoggingPage(u"Only"));
    ASSERT_TRUE(wizard.CreatePopup(nullptr));
    ASSERT_TRUE(wizard.GoToPage(0));
    g_calls.clear();
    wizard.CancelWizard();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"cancel", "deactivate"}));
    EXPECT_EQ(wizard.GetResult(), IDCANCEL);
    EXPECT_EQ(wizard.GetHandle(), nullptr);
}

struct EdgeCase {
    int page;
    const char16_t* nextText;
    bool backEnabled;
    const char16_t* header;
};

// No popup is created here; SetCurrentPage still updates the buttons and the header. Back is
// disabled only on page 0, and Next reads "Finish" only on the last page. The header is the title
// in bold, followed by CR LF, a tab and the subtitle when there is one.
TEST_F(WizardPopup, ButtonsAndHeaderAtTheEdgesOfThePageList) {
    VXWizardPopupWnd wizard;
    wizard.AddPage(new LoggingPage(u"Welcome"));
    wizard.AddPage(new LoggingPage(u"Middle", u"Choose"));
    wizard.AddPage(new LoggingPage(u"Done"));
    const EdgeCase cases[] = {
        {0, u"Next >", false, u"<b>Welcome</b>"},
        {1, u"Next >", true, u"<b>Middle</b>\r\n\tChoose"},
        {2, u"Finish", true, u"<b>Done</b>"},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(wizard.SetCurrentPage(c.page));
        EXPECT_EQ(Button(wizard, kVXIdWizardNext)->GetText(), VXString(c.nextText));
        EXPECT_EQ(Button(wizard, kVXIdWizardBack)->GetText(), VXString(u"< Back"));
        EXPECT_EQ(Button(wizard, kVXIdWizardBack)->IsEnabled(), c.backEnabled);
        EXPECT_TRUE(Button(wizard, kVXIdWizardBack)->IsVisible());
        EXPECT_EQ(wizard.GetHeaderText(), VXString(c.header));
        EXPECT_EQ(wizard.GetHeader()->GetText(), VXString(c.header));
    }
    // An empty subtitle adds no line break, so the header is just the bold title.
    EXPECT_EQ(VXWizardPopupWnd::HeaderText(VXString(u"T"), VXString()), VXString(u"<b>T</b>"));
    // Emptying the list leaves no current page as well as no pages.
    wizard.RemoveAllPages();
    EXPECT_EQ(wizard.GetPageCount(), 0);
    EXPECT_EQ(wizard.GetCurrentPage(), nullptr);
}

// With one page the first page is also the last, so Back is hidden and not merely disabled, and
// Next reads "Finish".
TEST_F(WizardPopup, BackIsHiddenWithASinglePage) {
    VXWizardPopupWnd wizard;
    wizard.AddPage(new LoggingPage(u"Only"));
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    EXPECT_FALSE(Button(wizard, kVXIdWizardBack)->IsVisible());
    EXPECT_EQ(Button(wizard, kVXIdWizardNext)->GetText(), VXString(u"Finish"));
}

// A clock the test sets by hand. The wizard reads it through SetClock to time the click guard.
DWORD g_now = 0;
DWORD FakeClock() { return g_now; }

struct GuardStep {
    DWORD at;
    const char* action;  // "next", "back", "next message", "back message"
    int pageAfter;
};

// Trace: the page changes at 1000. At 1001 and 1299, less than 300 ms has passed, so Next is
// ignored. At 1300 exactly 300 ms has passed, so it moves to page 1. At 1350, only 50 ms after
// that change, Back is ignored. The two private messages move at once. At 1700, 330 ms after the
// change at 1370, Back moves to page 0.
TEST_F(WizardPopup, BackAndNextWaitThreeHundredMillisecondsAfterAPageChange) {
    VXWizardPopupWnd wizard;
    wizard.SetClock(&FakeClock);
    for (const char16_t* title : {u"A", u"B", u"C"}) wizard.AddPage(new LoggingPage(title));
    ASSERT_TRUE(wizard.CreatePopup(nullptr));
    g_now = 1000;
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    const GuardStep steps[] = {
        {1001, "next", 0},          // a second click right after the change does nothing
        {1299, "next", 0},
        {1300, "next", 1},          // from 300 ms on it moves
        {1350, "back", 1},          // guarded again after that change
        {1360, "next message", 2},  // the private messages are not guarded
        {1370, "back message", 1},
        {1700, "back", 0},
    };
    // Messages go to the real popup window, so clicks go through its WM_COMMAND handling, guard
    // included.
    const HWND window = wizard.GetHandle();
    for (const GuardStep& step : steps) {
        SCOPED_TRACE(std::to_string(step.at) + " " + step.action);
        g_now = step.at;
        const std::string action = step.action;
        if (action == "next") ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(kVXIdWizardNext, BN_CLICKED), 0);
        if (action == "back") ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(kVXIdWizardBack, BN_CLICKED), 0);
        if (action == "next message") ::SendMessageW(window, WM_APP + 2206, 0, 0);
        if (action == "back message") ::SendMessageW(window, WM_APP + 2205, 0, 0);
        EXPECT_EQ(wizard.GetCurrentIndex(), step.pageAfter);
    }
}

// When CanGoNext is false, the Next button is disabled and calling Next directly is refused too,
// so the page does not change.
TEST_F(WizardPopup, NextIsRefusedWhenThePageSaysNo) {
    VXWizardPopupWnd wizard;
    auto* page = new LoggingPage(u"Stay");
    page->canGoNext = false;
    wizard.AddPage(page);
    wizard.AddPage(new LoggingPage(u"Later"));
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    EXPECT_FALSE(Button(wizard, kVXIdWizardNext)->IsEnabled());
    EXPECT_FALSE(wizard.Next(false));
    EXPECT_EQ(wizard.GetCurrentIndex(), 0);
}

// Both Next messages are posted before DoModal starts, so its message loop handles them in turn.
// The first moves from page 0 to page 1, and the second, on the last page, finishes the run with
// IDOK.
TEST_F(WizardPopup, NextOnTheLastPageFinishesTheModalRun) {
    VXWizardPopupWnd wizard;
    wizard.AddPage(new LoggingPage(u"First"));
    wizard.AddPage(new LoggingPage(u"Last"));
    ASSERT_TRUE(wizard.CreatePopup(nullptr));
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    ::PostMessageW(wizard.GetHandle(), WM_APP + 2206, 0, 0);
    ::PostMessageW(wizard.GetHandle(), WM_APP + 2206, 0, 0);
    EXPECT_EQ(wizard.DoModal(nullptr), IDOK);
}

}  // namespace

namespace {

// An empty subclass. It only gives the header an object the test made itself.
class CountingHeader : public VXControlWnd {};

class OwnHeaderWizard : public VXWizardPopupWnd {
public:
    VXControlWnd* made = nullptr;

protected:
    // The wizard uses whatever header this returns. The test keeps the pointer to check that
    // GetHeader returns it and that it gets the header text.
    VXControlWnd* CreateHeader() override {
        made = new CountingHeader();
        return made;
    }
};

TEST_F(WizardPopup, ADerivedWizardMakesItsOwnHeader) {
    OwnHeaderWizard wizard;
    wizard.AddPage(new LoggingPage(u"Mine", u"Sub"));
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    ASSERT_NE(wizard.made, nullptr);
    EXPECT_EQ(wizard.GetHeader(), wizard.made);
    // A derived header receives the same bold-title, CR LF, tab, subtitle text as the default one.
    EXPECT_EQ(wizard.made->GetText(), VXString(u"<b>Mine</b>\r\n\tSub"));
}

}  // namespace
