// The toolkit's real windows: class names and "kind of", the message entry (a handler deleting its own
// window), window pointers, the dispatcher's private messages and command codes, modal runs and the
// owner, the modal-popup rule, tab order, the OK-and-Cancel popup's closing operations.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "foundation/win/VXLocationService.h"
#include "foundation/win/WinText.h"
#include "toolkit/VXButtonBar.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXWndPtr.h"

namespace {

class Toolkit : public ::testing::Test {
protected:
    // LoadToolsForToolkit loads the module once per process. A failure here stops each test before
    // its body runs.
    void SetUp() override { ASSERT_NE(vxtest::LoadToolsForToolkit(), nullptr) << "VXTools.dll did not load"; }
};

// A popup that records what the dispatcher hands it.
class RecordingPopup : public VXPopupWnd {
public:
    // Holds one string per routed call, in the order the calls arrived.
    std::vector<std::wstring> events;
    bool deleteSelfOnCommand = false;
    bool refuseCreate = false;
    bool sawCreate = false;

protected:
    // sawCreate is set before the refusal, so a test can tell that OnCreate ran even when creation
    // fails.
    bool OnCreate(CREATESTRUCTW* create) override {
        sawCreate = true;
        if (refuseCreate) return false;
        return VXPopupWnd::OnCreate(create);
    }
    bool OnCommand(int id, int code) override {
        events.push_back(L"command " + std::to_wstring(id) + L" " + std::to_wstring(code));
        // After delete this, nothing below touches a member, so the handler returns without using
        // the freed object.
        if (deleteSelfOnCommand) delete this;
        return true;
    }
    bool OnToolkitCommand(int id) override {
        events.push_back(L"toolkit " + std::to_wstring(id));
        return true;
    }
    LRESULT OnPrivateCommand(WPARAM wParam, LPARAM lParam) override {
        events.push_back(L"private " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam));
        // Returns the sum of the two parameters, so parameters 3 and 4 give 7.
        return static_cast<LRESULT>(wParam + lParam);
    }
};

struct ClassCase {
    VXWnd* window;
    const char16_t* name;
    std::vector<const char16_t*> kindOf;
    std::vector<const char16_t*> notKindOf;
};

// These objects are never created as windows; ClassName and IsKindOf are answered by the objects
// alone.
TEST_F(Toolkit, EveryClassAnswersItsNameAndKindOf) {
    VXControlWnd control;
    VXWizardPageWnd page;
    VXPopupWnd popup;
    VXOkCancelPopupWnd okCancel;
    VXFixedSizeOkCancelPopupWnd fixed;
    VXWizardPopupWnd wizard;
    VXBasicWnd basic;
    const ClassCase cases[] = {
        {&control, u"VXControlWnd", {u"VXWnd", u"VXCoreWnd", u"VXLayoutWnd", u"VXCompositeWnd", u"VXCallbackWnd"},
         {u"VXSystemWnd", u"VXPopupWnd"}},
        {&page, u"VXWizardPageWnd", {u"VXControlWnd", u"VXCallbackWnd", u"VXWnd"}, {u"VXPopupWnd"}},
        {&basic, u"VXBasicWnd", {u"VXCallbackWnd", u"VXCompositeWnd"}, {u"VXSystemWnd", u"VXControlWnd"}},
        {&popup, u"VXPopupWnd",
         {u"VXControlsWnd", u"VXDrawWnd", u"VXSystemWnd", u"VXMessageWnd", u"VXBasicWnd", u"VXCallbackWnd", u"VXWnd"},
         {u"VXOkCancelPopupWnd", u"VXControlWnd"}},
        {&okCancel, u"VXOkCancelPopupWnd", {u"VXPopupWnd", u"VXWnd"}, {u"VXFixedSizeOkCancelPopupWnd"}},
        {&fixed, u"VXFixedSizeOkCancelPopupWnd", {u"VXOkCancelPopupWnd", u"VXPopupWnd"}, {u"VXWizardPopupWnd"}},
        {&wizard, u"VXWizardPopupWnd", {u"VXPopupWnd", u"VXControlsWnd"}, {u"VXOkCancelPopupWnd"}},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(std::u16string_view(c.window->ClassName()), std::u16string_view(c.name));
        // A class always counts as a kind of itself.
        EXPECT_TRUE(c.window->IsKindOf(c.name));
        for (const char16_t* base : c.kindOf) EXPECT_TRUE(c.window->IsKindOf(base));
        for (const char16_t* other : c.notKindOf) EXPECT_FALSE(c.window->IsKindOf(other));
    }
}

TEST_F(Toolkit, HandlerThatDeletesItsOwnWindowReturnsSafely) {
    // Allocated on the heap because the command handler deletes it.
    auto* popup = new RecordingPopup();
    popup->deleteSelfOnCommand = true;
    ASSERT_TRUE(popup->CreatePopup(nullptr));
    const HWND window = popup->GetHandle();
    // Taken before the message so the test can see the pointer clear when the object deletes
    // itself.
    VXWndPtr watch(popup);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(5, 0), 0);
    EXPECT_TRUE(watch.IsEmpty());
    EXPECT_FALSE(::IsWindow(window));
    // The handle no longer maps to any object once the window is gone.
    EXPECT_EQ(VXSystemWnd::FromHandle(window), nullptr);
}

// Three ways of holding the same window: by object, by handle, and by handle with a type check.
TEST_F(Toolkit, WindowPointerClearsWhenItsWindowIsDeleted) {
    auto* popup = new RecordingPopup();
    ASSERT_TRUE(popup->CreatePopup(nullptr));
    VXWndPtr byObject(popup);
    VXWndPtr byHandle;
    byHandle.SetHandle(popup->GetHandle());
    VXTypedWndPtr<VXPopupWnd> typed;
    typed.SetHandle(popup->GetHandle());
    EXPECT_EQ(byObject.Get(), popup);
    EXPECT_EQ(byHandle.Get(), popup);
    // A handle of a toolkit-made window is found as its own object, not as a foreign one.
    EXPECT_FALSE(byHandle.IsForeign());
    EXPECT_EQ(typed.Get(), popup);
    VXWndPtr copy = byObject;
    // Deleting the object, without calling Destroy first, clears every pointer, the copy included.
    delete popup;
    EXPECT_TRUE(byObject.IsEmpty());
    EXPECT_TRUE(byHandle.IsEmpty());
    EXPECT_TRUE(typed.IsEmpty());
    EXPECT_TRUE(copy.IsEmpty());
}

TEST_F(Toolkit, WindowPointerWrapsAForeignWindow) {
    // A plain system STATIC window that the toolkit did not create.
    HWND foreign = ::CreateWindowExW(0, L"STATIC", L"foreign", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    VXWndPtr ptr;
    ptr.SetHandle(foreign);
    EXPECT_TRUE(ptr.IsForeign());
    ASSERT_FALSE(ptr.IsEmpty());
    EXPECT_EQ(ptr.GetHandle(), foreign);
    // The foreign window is presented through a VXBasicWnd wrapper.
    EXPECT_EQ(std::u16string_view(ptr->ClassName()), u"VXBasicWnd");
    VXTypedWndPtr<VXPopupWnd> typed;
    typed.SetHandle(foreign);
    // The typed pointer stays empty because the wrapper is not a VXPopupWnd.
    EXPECT_TRUE(typed.IsEmpty());
    ptr.Reset();
    EXPECT_TRUE(::IsWindow(foreign));  // the wrapper never owned the window
    ::DestroyWindow(foreign);
}

TEST_F(Toolkit, DispatcherRoutesPrivateMessagesAndCommandCodes) {
    RecordingPopup popup;
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    const HWND window = popup.GetHandle();
    // WM_APP + 2200 answers with the window's VXWnd pointer.
    EXPECT_EQ(::SendMessageW(window, WM_APP + 2200, 0, 0), reinterpret_cast<LRESULT>(static_cast<VXWnd*>(&popup)));
    // WM_APP + 1000 reaches OnPrivateCommand with both parameters unchanged, so 3 + 4 returns 7.
    EXPECT_EQ(::SendMessageW(window, WM_APP + 1000, 3, 4), 7);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(42, 6144), 0);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(43, BN_CLICKED), 0);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(44, 0x1801), 0);
    // Traced routing: notify code 6144 (0x1800) goes to OnToolkitCommand with the id alone.
    // BN_CLICKED (0) goes to OnCommand as code 0, and 0x1801 goes to OnCommand as 6145.
    const std::vector<std::wstring> expected = {L"private 3 4", L"toolkit 42", L"command 43 0", L"command 44 6145"};
    EXPECT_EQ(popup.events, expected);
    EXPECT_EQ(VXSystemWnd::FromHandle(window), &popup);
    // Destroy removes the handle mapping and clears the object's handle, while the object itself
    // lives on.
    popup.Destroy();
    EXPECT_EQ(VXSystemWnd::FromHandle(window), nullptr);
    EXPECT_EQ(popup.GetHandle(), nullptr);
}

TEST_F(Toolkit, ModalRunOfAPopupThatCannotBeCreatedReturnsMinusOne) {
    RecordingPopup popup;
    popup.refuseCreate = true;
    // With OnCreate refusing, DoModal returns -1 and no window is left behind.
    EXPECT_EQ(popup.DoModal(nullptr), -1);
    EXPECT_FALSE(popup.Exists());
}

struct OwnerCase {
    const char* name;
    bool ownerEnabledBefore;
    bool popupDisables;
};

// Looks at its owner from inside its modal run, then closes with result 7.
class OwnerWatchingPopup : public VXPopupWnd {
public:
    // Both flags are recorded from inside the modal run, where the owner's state can still be
    // seen.
    bool ownerDisabledDuringRun = false;
    bool disabledFlagDuringRun = false;

protected:
    LRESULT OnPrivateCommand(WPARAM, LPARAM) override {
        ownerDisabledDuringRun = !::IsWindowEnabled(GetOwner());
        disabledFlagDuringRun = DisabledOwner();
        // Ends the modal loop, and DoModal returns 7.
        EndPopup(7);
        return 0;
    }
};

TEST_F(Toolkit, ModalRunGivesBackOnlyAnOwnerItDisabled) {
    // In both cases the owner is disabled during the run. DisabledOwner is set only when the popup
    // itself did the disabling, which happens only when the owner was enabled to begin with.
    const OwnerCase cases[] = {{"enabled owner", true, true}, {"disabled owner", false, false}};
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        VXPopupWnd owner;
        ASSERT_TRUE(owner.CreatePopup(nullptr));
        ::EnableWindow(owner.GetHandle(), c.ownerEnabledBefore ? TRUE : FALSE);
        OwnerWatchingPopup popup;
        // Created with its owner first so the posted message below has a window to be queued for.
        ASSERT_TRUE(popup.CreatePopup(owner.GetHandle()));
        ::PostMessageW(popup.GetHandle(), WM_APP + 1000, 0, 0);
        EXPECT_EQ(popup.DoModal(owner.GetHandle()), 7);
        EXPECT_TRUE(popup.ownerDisabledDuringRun);
        EXPECT_EQ(popup.disabledFlagDuringRun, c.popupDisables);
        // Afterwards the owner is back in its earlier state: it is re-enabled only if the popup
        // disabled it.
        EXPECT_EQ(::IsWindowEnabled(owner.GetHandle()) != FALSE, c.ownerEnabledBefore);
        EXPECT_FALSE(popup.Exists());
    }
}

struct FeedbackLog {
    std::vector<UINT> beeps;
    std::vector<FLASHWINFO> flashes;
};
// A global because the feedback hooks are plain function pointers with no context argument.
FeedbackLog g_feedbackLog;
// Stands in for the beep: it records the type and reports success.
BOOL WINAPI RecordBeep(UINT type) {
    g_feedbackLog.beeps.push_back(type);
    return TRUE;
}
// Copies the whole flash request so its fields can be checked after the run.
BOOL WINAPI RecordFlash(PFLASHWINFO info) {
    g_feedbackLog.flashes.push_back(*info);
    return TRUE;
}

// While it runs modally, sends the owner the cursor message a click on a disabled window brings.
class ClickOwnerPopup : public VXPopupWnd {
public:
    HWND owner = nullptr;
    LRESULT answer = 0;

protected:
    LRESULT OnPrivateCommand(WPARAM, LPARAM) override {
        // HTERROR with WM_LBUTTONDOWN is the cursor message that a click on a disabled window
        // produces.
        answer = ::SendMessageW(owner, WM_SETCURSOR, reinterpret_cast<WPARAM>(owner),
                                MAKELPARAM(static_cast<WORD>(HTERROR), WM_LBUTTONDOWN));
        EndPopup(3);
        return 0;
    }
};

TEST_F(Toolkit, ClickOnTheDisabledOwnerBringsTheModalPopupForward) {
    // Clears anything left over from an earlier run of this test.
    g_feedbackLog = FeedbackLog{};
    // The previous hooks are kept so they can be put back.
    const VXPopupFeedback previous = VXSetPopupFeedback(VXPopupFeedback{&RecordBeep, &RecordFlash});
    VXPopupWnd owner;
    ASSERT_TRUE(owner.CreatePopup(nullptr));
    ::ShowWindow(owner.GetHandle(), SW_SHOW);
    // Without a modal popup the rule does not apply.
    EXPECT_EQ(::SendMessageW(owner.GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(owner.GetHandle()),
                             MAKELPARAM(static_cast<WORD>(HTERROR), WM_LBUTTONDOWN)),
              0);
    // A click on the owner while no modal popup is running gives no beep.
    EXPECT_TRUE(g_feedbackLog.beeps.empty());
    ClickOwnerPopup popup;
    popup.owner = owner.GetHandle();
    ASSERT_TRUE(popup.CreatePopup(owner.GetHandle()));
    const HWND popupWindow = popup.GetHandle();
    ::PostMessageW(popupWindow, WM_APP + 1000, 0, 0);
    EXPECT_EQ(popup.DoModal(owner.GetHandle()), 3);
    // Restored before the ASSERTs below, so a failing check cannot leave the recording hooks
    // installed.
    VXSetPopupFeedback(previous);
    // TRUE means the owner's window procedure handled the cursor message itself.
    EXPECT_EQ(popup.answer, TRUE);
    ASSERT_EQ(g_feedbackLog.beeps.size(), 1u);
    // Exactly one beep of type 48, and one flash of the popup (not the owner): caption and taskbar
    // button, 3 times, 150 ms apart.
    EXPECT_EQ(g_feedbackLog.beeps[0], 48u);
    ASSERT_EQ(g_feedbackLog.flashes.size(), 1u);
    EXPECT_EQ(g_feedbackLog.flashes[0].hwnd, popupWindow);
    EXPECT_EQ(g_feedbackLog.flashes[0].dwFlags, static_cast<DWORD>(FLASHW_CAPTION | FLASHW_TRAY));
    EXPECT_EQ(g_feedbackLog.flashes[0].uCount, 3u);
    EXPECT_EQ(g_feedbackLog.flashes[0].dwTimeout, 150u);
    // The owner is enabled again once the modal run is over.
    EXPECT_TRUE(::IsWindowEnabled(owner.GetHandle()));
}

struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool doneMode;
    int result;
};

TEST_F(Toolkit, OkCancelPopupClosesWithItsResult) {
    // Traced results: WM_APP + 2203 gives 1 and WM_APP + 2204 gives 2. WM_APP + 2202 returns its
    // wParam, here 9. WM_CLOSE gives 2, or 1 in done mode, and the buttons with ids 1 and 2 give
    // their own ids.
    const CloseCase cases[] = {
        {"OK message", WM_APP + 2203, 0, false, 1},
        {"Cancel message", WM_APP + 2204, 0, false, 2},
        {"end message", WM_APP + 2202, 9, false, 9},
        {"close box", WM_CLOSE, 0, false, 2},
        {"close box in done mode", WM_CLOSE, 0, true, 1},
        {"OK button", WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), false, 1},
        {"Cancel button", WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), false, 2},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        VXOkCancelPopupWnd popup;
        // Done mode is set before the window exists, and WM_CLOSE still honours it.
        popup.SetDoneMode(c.doneMode);
        ASSERT_TRUE(popup.CreatePopup(nullptr));
        ::PostMessageW(popup.GetHandle(), c.message, c.wParam, 0);
        EXPECT_EQ(popup.DoModal(nullptr), c.result);
    }
}

TEST_F(Toolkit, OkCancelPopupMakesTheButtonsItIsAskedFor) {
    // Each flag adds one button to the bar, with a fixed id.
    VXOkCancelPopupWnd popup(kVXButtonOk | kVXButtonCancel | kVXButtonApply | kVXButtonHelp | kVXButtonLeft);
    IVXButtonBar* bar = popup.GetButtonBar();
    ASSERT_NE(bar, nullptr);
    // Ids 1 and 2 are the same ones the OK and Cancel closing cases use.
    const std::pair<int, const char16_t*> expected[] = {{1, u"OK"}, {2, u"Cancel"}, {101, u"Apply"}, {9, u"Help"}, {100, u"Left"}};
    for (const auto& [id, text] : expected) {
        ASSERT_NE(bar->GetButton(id), nullptr) << id;
        EXPECT_EQ(bar->GetButton(id)->GetText(), VXString(text)) << id;
    }
    popup.SetDoneMode(true);
    // Switching to done mode on an existing bar relabels button 1 in place.
    EXPECT_EQ(bar->GetButton(1)->GetText(), VXString(u"Done"));
    VXOkCancelPopupWnd plain(kVXButtonOk);
    // Only the buttons that were asked for are made.
    EXPECT_EQ(plain.GetButtonBar()->GetButton(2), nullptr);
}

// A focusable test control.
class FocusControl : public VXControlWnd {
public:
    bool AcceptsFocus() const override { return IsReallyVisible() && IsReallyEnabled(); }
};

TEST_F(Toolkit, TabVisitsControlsInAscendingTabIndex) {
    VXPopupWnd popup;
    // The controls are heap objects, since one of them is deleted by hand below.
    auto* a = new FocusControl();
    auto* b = new FocusControl();
    auto* c = new FocusControl();
    auto* hidden = new FocusControl();
    popup.AddControl(a, true, 2);
    popup.AddControl(b, true, 0);
    popup.AddControl(c, true, 1);
    popup.AddControl(hidden, true, 3);
    // Hidden before creation; a hidden control is left out of the focus order.
    hidden->Show(false);
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    const std::vector<VXControlWnd*> order = popup.GetFocusOrder();
    // Ordered by tab index rather than by the order they were added: b is 0, c is 1, a is 2.
    const std::vector<VXControlWnd*> expected = {b, c, a};
    EXPECT_EQ(order, expected);
    popup.SetFocusControl(b);
    popup.MoveFocus(true);
    EXPECT_EQ(popup.GetFocusControl(), c);
    popup.MoveFocus(true);
    EXPECT_EQ(popup.GetFocusControl(), a);
    popup.MoveFocus(true);
    EXPECT_EQ(popup.GetFocusControl(), b);  // wraps
    // Moving backward from b wraps around to the last control, a.
    popup.MoveFocus(false);
    EXPECT_EQ(popup.GetFocusControl(), a);
    // A deleted control is forgotten by the host.
    delete a;
    // a held the focus, so the host's focus becomes null rather than a dangling pointer.
    EXPECT_EQ(popup.GetFocusControl(), nullptr);
    // b, c and the hidden control remain.
    EXPECT_EQ(popup.GetControlCount(), 3);
}

}  // namespace

namespace {

TEST_F(Toolkit, TheFiveClassesRegisterOnceAndATakenNameFallsBackToStatic) {
    for (const wchar_t* name : {VX_CLASS_POPUP, VX_CLASS_MENU, VX_CLASS_TOOLTIP, VX_CLASS_EDIT, VX_CLASS_MIDDLE_SCROLL}) {
        // Registering returns the class name that windows should use.
        EXPECT_STREQ(VXRegisterToolkitClass(name), name);
        EXPECT_TRUE(VXIsToolkitClassRegistered(name));
        EXPECT_STREQ(VXRegisterToolkitClass(name), name);  // once per process
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), name, &info));
        // Every toolkit class is given the tools module's window procedure and the standard arrow
        // cursor.
        EXPECT_EQ(info.lpfnWndProc, vxtest::LoadToolsForToolkit()->GetWindowService()->GetWindowProcedure());
        EXPECT_EQ(info.hCursor, ::LoadCursorW(nullptr, IDC_ARROW));
    }
    // A class of that name that is not ours cannot be taken over: "STATIC" is used instead.
    WNDCLASSEXW taken{};
    taken.cbSize = sizeof(taken);
    taken.lpfnWndProc = &::DefWindowProcW;
    taken.hInstance = ::GetModuleHandleW(nullptr);
    taken.lpszClassName = L"VX Test Taken Class";
    ASSERT_TRUE(::RegisterClassExW(&taken));
    // The name belongs to a class the toolkit did not register, so "STATIC" is returned instead.
    EXPECT_STREQ(VXRegisterToolkitClass(L"VX Test Taken Class"), L"STATIC");
    // The taken name is never recorded as a toolkit class.
    EXPECT_FALSE(VXIsToolkitClassRegistered(L"VX Test Taken Class"));
}

TEST_F(Toolkit, AWindowOfAForeignClassIsSubclassedAsItIsCreated) {
    // Created with "STATIC" (the fallback): the CBT hook attaches and subclasses it before its first
    // message, so the object sees its creation and its private messages like any other.
    RecordingPopup popup;
    ASSERT_TRUE(popup.CreateWithParentHandle(0, L"STATIC", VXString(u"fallback"), WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0,
                                             nullptr, false));
    const HWND window = popup.GetHandle();
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    // The system reports its own spelling of the class name, "Static".
    EXPECT_STREQ(name, L"Static");
    EXPECT_TRUE(popup.sawCreate);
    EXPECT_EQ(VXSystemWnd::FromHandle(window), &popup);
    // Private messages reach the object, so 1 + 2 returns 3.
    EXPECT_EQ(::SendMessageW(window, WM_APP + 1000, 1, 2), 3);
    // The default procedure is the class's own: STATIC keeps its text.
    ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"still static"));
    // The text set through STATIC's own procedure is read back through the object.
    EXPECT_EQ(popup.GetText(), VXString(u"still static"));
    popup.Destroy();
    EXPECT_EQ(VXSystemWnd::FromHandle(window), nullptr);
}

// Counts each OnDraw call and then draws as usual.
class PaintCounter : public VXPopupWnd {
public:
    int paints = 0;

protected:
    void OnDraw(HDC dc, const RECT& client) override {
        ++paints;
        VXPopupWnd::OnDraw(dc, client);
    }
};

TEST_F(Toolkit, SuppressedPaintingValidatesWithoutDrawing) {
    PaintCounter popup;
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    ::ShowWindow(popup.GetHandle(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(popup.GetHandle());
    const int before = popup.paints;
    // Showing and updating the window paints it at least once.
    EXPECT_GE(before, 1);
    popup.SuppressPainting(true);
    ::InvalidateRect(popup.GetHandle(), nullptr, FALSE);
    ::UpdateWindow(popup.GetHandle());
    // While painting is suppressed, the update runs without reaching OnDraw.
    EXPECT_EQ(popup.paints, before);
    RECT update{};
    EXPECT_FALSE(::GetUpdateRect(popup.GetHandle(), &update, FALSE));  // validated all the same
    popup.SuppressPainting(false);
    ::InvalidateRect(popup.GetHandle(), nullptr, FALSE);
    ::UpdateWindow(popup.GetHandle());
    // Turning suppression off brings back exactly one draw per update.
    EXPECT_EQ(popup.paints, before + 1);
}

}  // namespace

namespace {

TEST_F(Toolkit, PopupIconIsApplicationIcoFromTheProductsArt) {
    // The data folder follows the second program path: point it at a scratch folder whose custom art
    // has the icon and whose default art has a file that is no icon at all.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the folder name keeps test runs apart.
    const std::wstring root = std::wstring(temp) + L"vx-toolkit-art-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    const std::wstring data = root + L"Data\\";
    // Parents come first because CreateDirectoryW makes only one level.
    for (const std::wstring& folder : {root, data, data + L"Custom Art\\", data + L"Default Art\\"}) {
        ::CreateDirectoryW(folder.c_str(), nullptr);
    }
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring icon = program;
    // A real icon, taken from the sample setup relative to the test program's folder.
    icon = icon.substr(0, icon.find_last_of(L'\\') + 1) + L"..\\sample-setup\\Playvane\\Data\\Default Art\\Application.ico";
    VXLocationService& location = VXLocationService::Instance();
    // Saved so the global location service can be put back after the cases.
    const VXString savedSecond = location.SecondProgramPath();
    location.SetSecondProgramPath(VXString(AsU16(root.c_str())));
    struct Case {
        const char* name;
        bool customIcon;
        bool expectIcon;
    };
    // With the icon in custom art, the popup gets one. With only the empty default file, it gets
    // none.
    for (const Case& c : {Case{"custom art icon", true, true}, Case{"only a broken default", false, false}}) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW((data + L"Custom Art\\Application.ico").c_str());
        if (c.customIcon) {
            ASSERT_TRUE(::CopyFileW(icon.c_str(), (data + L"Custom Art\\Application.ico").c_str(), FALSE));
        }
        // CREATE_ALWAYS with no writes leaves an empty file, which is not an icon.
        HANDLE broken = ::CreateFileW((data + L"Default Art\\Application.ico").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, 0, nullptr);
        ::CloseHandle(broken);
        VXPopupWnd popup;
        ASSERT_TRUE(popup.CreatePopup(nullptr));
        const auto big = reinterpret_cast<HICON>(::SendMessageW(popup.GetHandle(), WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(::SendMessageW(popup.GetHandle(), WM_GETICON, ICON_SMALL, 0));
        EXPECT_EQ(big != nullptr, c.expectIcon);
        // Only the big icon is set; the small one is always left null here.
        EXPECT_EQ(small, nullptr);
        if (big) {
            ICONINFO info{};
            // GetIconInfo hands back bitmap copies, which are deleted below.
            ASSERT_TRUE(::GetIconInfo(big, &info));
            BITMAP bitmap{};
            ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
            // The icon is loaded at 32 pixels wide.
            EXPECT_EQ(bitmap.bmWidth, 32);
            if (info.hbmColor) ::DeleteObject(info.hbmColor);
            if (info.hbmMask) ::DeleteObject(info.hbmMask);
        }
    }
    // Restored before cleanup so later tests see the original data folder.
    location.SetSecondProgramPath(savedSecond);
    for (const std::wstring& file : {data + L"Custom Art\\Application.ico", data + L"Default Art\\Application.ico"}) {
        ::DeleteFileW(file.c_str());
    }
    // Removed children first because RemoveDirectoryW needs an empty folder.
    for (const std::wstring& folder : {data + L"Custom Art\\", data + L"Default Art\\", data, root}) {
        ::RemoveDirectoryW(folder.c_str());
    }
}

}  // namespace

namespace {

class CountingPopup : public VXPopupWnd {
public:
    int commands = 0;
    // When set, the flag is raised on the second private command.
    volatile LONG* stopAfterTwo = nullptr;

protected:
    LRESULT OnPrivateCommand(WPARAM, LPARAM) override {
        ++commands;
        if (stopAfterTwo && commands == 2) *stopAfterTwo = 1;
        return 0;
    }
};

TEST_F(Toolkit, PumpDispatchesWhatIsQueuedWithoutWaitingAndHonoursTheStopFlag) {
    CountingPopup popup;
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    const HWND window = popup.GetHandle();
    // Drains whatever creation queued, so the counts below reflect only the messages posted here.
    VXSystemWnd::PumpMessages(nullptr, nullptr);  // whatever creation queued
    for (int i = 0; i < 3; ++i) ::PostMessageW(window, WM_APP + 1000, 0, 0);
    // Dispatches everything already queued and returns without waiting for more.
    VXSystemWnd::PumpMessages(window, nullptr);
    EXPECT_EQ(popup.commands, 3);
    VXSystemWnd::PumpMessages(window, nullptr);  // an empty queue returns at once
    EXPECT_EQ(popup.commands, 3);
    volatile LONG stop = 0;
    popup.stopAfterTwo = &stop;
    popup.commands = 0;
    for (int i = 0; i < 3; ++i) ::PostMessageW(window, WM_APP + 1000, 0, 0);
    // The flag is checked between messages. After the second one raises it, the third stays
    // queued.
    VXSystemWnd::PumpMessages(window, &stop);
    EXPECT_EQ(popup.commands, 2);
    // The third message is still queued, so the first discard finds it and the second finds
    // nothing.
    EXPECT_TRUE(popup.DiscardPendingMessages(WM_APP + 1000));
    EXPECT_FALSE(popup.DiscardPendingMessages(WM_APP + 1000));
    // Run messages with a time limit returns after it even when nothing comes.
    VXSystemWnd::RunMessages(nullptr, window, 50);
    EXPECT_TRUE(::IsWindow(window));
}

TEST_F(Toolkit, DiscardRemovesOneOrAllQueuedMessagesOfANumber) {
    CountingPopup popup;
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    const HWND window = popup.GetHandle();
    for (int i = 0; i < 3; ++i) ::PostMessageW(window, WM_APP + 1000, 0, 0);
    ::PostMessageW(window, WM_APP + 1001, 0, 0);
    // With false only one message is removed, leaving two WM_APP + 1000 messages.
    EXPECT_TRUE(popup.DiscardPendingMessages(WM_APP + 1000, false));
    VXSystemWnd::PumpMessages(window, nullptr);
    // The WM_APP + 1001 message does not reach OnPrivateCommand, so the count is 2.
    EXPECT_EQ(popup.commands, 2);
    for (int i = 0; i < 3; ++i) ::PostMessageW(window, WM_APP + 1000, 0, 0);
    // With true all three are removed. commands is not reset, so it stays at 2.
    EXPECT_TRUE(popup.DiscardPendingMessages(WM_APP + 1000, true));
    VXSystemWnd::PumpMessages(window, nullptr);
    EXPECT_EQ(popup.commands, 2);
}

}  // namespace

namespace {

TEST_F(Toolkit, UnregisteringForgetsTheClassesAndTheNextWindowRegistersAgain) {
    EXPECT_STREQ(VXRegisterToolkitClass(VX_CLASS_MENU), VX_CLASS_MENU);
    // Unregisters every toolkit class, and the system class goes too.
    VXUnregisterToolkitClasses();
    EXPECT_FALSE(VXIsToolkitClassRegistered(VX_CLASS_MENU));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), VX_CLASS_MENU, &info));
    VXPopupWnd popup;
    // Creating a popup registers its class again without any explicit call.
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    wchar_t name[64] = {};
    ::GetClassNameW(popup.GetHandle(), name, 64);
    EXPECT_STREQ(name, VX_CLASS_POPUP);
}

}  // namespace
