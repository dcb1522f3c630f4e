// Every windowless control is reachable by accessibility tools: from another process, the host
// popup's client object lists one child per control with its name, role, state and value; the default
// action of a check box toggles it; a value can be set; a list's rows are the children of its control;
// moving the focus raises EVENT_OBJECT_FOCUS for the control's child id.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/win/ScopedHandle.h"

namespace {

// Returns the executable's folder with its trailing backslash, so file names can be appended. With
// no backslash, find_last_of gives npos, npos + 1 wraps to 0, and the result is empty.
std::wstring BinFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

struct WindowSearch {
    DWORD pid;
    HWND found;
};

// EnumWindows callback. It stops the enumeration by returning FALSE at the first visible top-level
// window that belongs to the wanted process and has the popup class. That window is stored in the
// search. Class names are read into 64 characters, so longer names are cut and never match.
BOOL CALLBACK FindPopupOf(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (pid == search->pid && std::wstring(name) == L"Vexton Popup Class" && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Builds a VT_I4 variant naming a child by its 1-based id; CHILDID_SELF (0) names the object
// itself.
VARIANT Child(long id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// An empty string stands for a failed call and for a null name alike. An expected empty name
// therefore also passes when the property is missing.
std::wstring Name(IAccessible* object, long id) {
    BSTR name = nullptr;
    if (FAILED(object->get_accName(Child(id), &name)) || !name) return L"";
    std::wstring text(name, ::SysStringLen(name));
    ::SysFreeString(name);
    return text;
}

// Same contract as Name, for the value property: failure and null both give an empty string.
std::wstring Value(IAccessible* object, long id) {
    BSTR value = nullptr;
    if (FAILED(object->get_accValue(Child(id), &value)) || !value) return L"";
    std::wstring text(value, ::SysStringLen(value));
    ::SysFreeString(value);
    return text;
}

// Returns -1 when the call fails or the role is not an integer. No ROLE_SYSTEM constant is
// negative, so a failure never matches an expected role.
long Role(IAccessible* object, long id) {
    VARIANT role;
    ::VariantInit(&role);
    return SUCCEEDED(object->get_accRole(Child(id), &role)) && role.vt == VT_I4 ? role.lVal : -1;
}

// The failure value -1 has every bit set. In the tests it passes every "must be set" check but
// fails any non-zero "must not be set" mask.
long State(IAccessible* object, long id) {
    VARIANT state;
    ::VariantInit(&state);
    return SUCCEEDED(object->get_accState(Child(id), &state)) && state.vt == VT_I4 ? state.lVal : -1;
}

// Kept global because a WinEvent callback receives no user pointer. The focus test resets it
// before installing the hook.
struct FocusEvents {
    HWND window = nullptr;
    std::vector<long> children;
};
FocusEvents g_focus;

// Keeps only focus events on the host popup's client object, in arrival order. The child id
// recorded is the control's index as an accessible child.
void CALLBACK OnFocusEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (event == EVENT_OBJECT_FOCUS && window == g_focus.window && object == OBJID_CLIENT) g_focus.children.push_back(child);
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        // With KILL_ON_JOB_CLOSE the host dies when job_ is closed, so a host left behind by a
        // failed test ends with the fixture.
        job_.reset(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        const std::wstring program = BinFolder() + L"toolkit_accessibility_host.exe";
        // CreateProcessW may write into the command line, hence the writable string. Arguments()
        // is virtual and called here rather than in a constructor, so a derived fixture's
        // arguments take effect.
        std::wstring commandLine = L"\"" + program + L"\"" + Arguments();
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // The host starts suspended so it is in the job before it runs any code.
        ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                     BinFolder().c_str(), &startup, &process));
        process_.reset(process.hProcess);
        ScopedHandle thread(process.hThread);
        ::AssignProcessToJobObject(job_.get(), process_.get());
        ::ResumeThread(thread.get());
        // Polls every 20 ms for up to 30 seconds until the popup is visible. It gives up early if
        // the host has already exited, for instance with code 90 when its tools fail to load.
        WindowSearch search{process.dwProcessId, nullptr};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!search.found && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::EnumWindows(&FindPopupOf, reinterpret_cast<LPARAM>(&search));
            if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) break;
        }
        ASSERT_NE(search.found, nullptr) << "the host popup did not appear";
        window_ = search.found;
        // A short pause after the popup turns visible, before the tests query it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // What the host program is told to show ("": the test controls).
    virtual std::wstring Arguments() const { return L""; }
    void TearDown() override {
        // The wParam 5 is the exit code checked below. The host must end within 20 seconds.
        if (window_) ::PostMessageW(window_, WM_APP + 2202, 5, 0);
        if (process_) {
            EXPECT_EQ(::WaitForSingleObject(process_.get(), 20000), WAIT_OBJECT_0);
            DWORD code = 0;
            ::GetExitCodeProcess(process_.get(), &code);
            EXPECT_EQ(code, 5u);
        }
        ::CoUninitialize();
    }

    HWND window_ = nullptr;
    ScopedHandle job_;
    ScopedHandle process_;
};

// One expected accessible child. Every bit of stateFlags must be present and no bit of
// absentFlags. An empty value also matches a failed read (see Value).
struct ChildCase {
    const wchar_t* name;
    long role;
    long stateFlags;  // flags that must be set
    long absentFlags; // flags that must not be set
    const wchar_t* value;
};

TEST_F(Accessibility, AnotherProcessReadsAndDrivesTheControls) {
    IAccessible* raw = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&raw)),
              S_OK);
    ASSERT_NE(raw, nullptr);
    long count = 0;
    ASSERT_EQ(raw->get_accChildCount(&count), S_OK);
    // Check box, progress, label, path, list, then the bar's OK and Cancel.
    const ChildCase expected[] = {
        {L"Start the program", ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED, L""},
        {L"Progress", ROLE_SYSTEM_PROGRESSBAR, 0, STATE_SYSTEM_FOCUSABLE, L"40%"},
        {L"Install folder", ROLE_SYSTEM_STATICTEXT, 0, STATE_SYSTEM_UNAVAILABLE, L""},
        {L"Install folder", ROLE_SYSTEM_TEXT, STATE_SYSTEM_FOCUSABLE, 0, L"C:\\Program Files\\Quorvel\\"},
        {L"Media types", ROLE_SYSTEM_LIST, 0, 0, L""},
        {L"OK", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE, L""},
        {L"Cancel", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE, L""},
    };
    // The client object must have exactly the seven listed children. Ids run from 1, so child id
    // is expected[id - 1].
    ASSERT_EQ(count, static_cast<long>(std::size(expected)));
    for (long id = 1; id <= count; ++id) {
        const ChildCase& c = expected[id - 1];
        SCOPED_TRACE(id);
        EXPECT_EQ(Name(raw, id), c.name);
        EXPECT_EQ(Role(raw, id), c.role);
        const long state = State(raw, id);
        EXPECT_EQ(state & c.stateFlags, c.stateFlags);
        EXPECT_EQ(state & c.absentFlags, 0);
        EXPECT_EQ(Value(raw, id), c.value);
        long left = 0, top = 0, width = 0, height = 0;
        // A positive width shows that every child, the bar's buttons included, was given a place
        // by the layout.
        EXPECT_EQ(raw->accLocation(&left, &top, &width, &height, Child(id)), S_OK);
        EXPECT_GT(width, 0);
    }
    EXPECT_EQ(Role(raw, CHILDID_SELF), ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(Name(raw, CHILDID_SELF), L"Accessibility Host");

    // The default action of the check box is a click: it toggles.
    EXPECT_EQ(raw->accDoDefaultAction(Child(1)), S_OK);
    // One default action checks the box and a second clears it again.
    EXPECT_NE(State(raw, 1) & STATE_SYSTEM_CHECKED, 0);
    EXPECT_EQ(raw->accDoDefaultAction(Child(1)), S_OK);
    EXPECT_EQ(State(raw, 1) & STATE_SYSTEM_CHECKED, 0);
    // A progress bar has no default action.
    EXPECT_NE(raw->accDoDefaultAction(Child(2)), S_OK);
    // The path takes a value.
    BSTR path = ::SysAllocString(L"D:\\Apps\\v1.2;beta\\");
    EXPECT_EQ(raw->put_accValue(Child(4), path), S_OK);
    ::SysFreeString(path);
    // The value set through accessibility is read back unchanged, separators included.
    EXPECT_EQ(Value(raw, 4), L"D:\\Apps\\v1.2;beta\\");
    // Children out of range are refused.
    BSTR none = nullptr;
    // Valid ids run from 1 to count, so the first id past the end must be refused with
    // E_INVALIDARG.
    EXPECT_EQ(raw->get_accName(Child(count + 1), &none), E_INVALIDARG);

    // The list as an object of its own: its rows are its children.
    IDispatch* listDispatch = nullptr;
    // Child 5 is the list, an object of its own. get_accChild returns an IDispatch, which is
    // queried for IAccessible and then released.
    ASSERT_EQ(raw->get_accChild(Child(5), &listDispatch), S_OK);
    ASSERT_NE(listDispatch, nullptr);
    IAccessible* list = nullptr;
    ASSERT_EQ(listDispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&list)), S_OK);
    listDispatch->Release();
    long rows = 0;
    ASSERT_EQ(list->get_accChildCount(&rows), S_OK);
    ASSERT_EQ(rows, 2);
    // The rows come from the host's list_.rows: "Music" starts checked and "Video" unchecked,
    // until Video's default action checks it.
    EXPECT_EQ(Name(list, 1), L"Music");
    EXPECT_NE(State(list, 1) & STATE_SYSTEM_CHECKED, 0);
    EXPECT_EQ(Name(list, 2), L"Video");
    EXPECT_EQ(State(list, 2) & STATE_SYSTEM_CHECKED, 0);
    EXPECT_EQ(list->accDoDefaultAction(Child(2)), S_OK);
    EXPECT_NE(State(list, 2) & STATE_SYSTEM_CHECKED, 0);
    EXPECT_EQ(Role(list, CHILDID_SELF), ROLE_SYSTEM_LIST);
    list->Release();
    raw->Release();
}

TEST_F(Accessibility, MovingTheFocusRaisesTheFocusEventForTheControl) {
    IAccessible* raw = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&raw)),
              S_OK);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window_, &pid);
    g_focus = FocusEvents{window_, {}};
    // An out-of-context hook delivers its events through this thread's message queue, hence the
    // message pump below. The hook is limited to the host's process id.
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &OnFocusEvent, pid, 0,
                                           WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // Focus moves to the path (4) and then to the check box (1), so exactly the events 4 then 1
    // are expected.
    EXPECT_EQ(raw->accSelect(SELFLAG_TAKEFOCUS, Child(4)), S_OK);
    EXPECT_EQ(raw->accSelect(SELFLAG_TAKEFOCUS, Child(1)), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to 5 seconds for both events, pumping messages every 10 ms so the hook callback can
    // run.
    while (g_focus.children.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::UnhookWinEvent(hook);
    const std::vector<long> expected = {4, 1};
    EXPECT_EQ(g_focus.children, expected);
    VARIANT focus;
    ::VariantInit(&focus);
    // get_accFocus is checked only when it answers S_OK. The focused state of child 1 is required
    // either way.
    if (raw->get_accFocus(&focus) == S_OK) {
        EXPECT_EQ(focus.vt, VT_I4);
        EXPECT_EQ(focus.lVal, 1);
    }
    EXPECT_NE(State(raw, 1) & STATE_SYSTEM_FOCUSED, 0);
    raw->Release();
}

// The wizard's own controls, read and driven the same way.
class RealControlsAccessibility : public Accessibility {
protected:
    // The leading space separates the argument from the quoted program path in SetUp.
    std::wstring Arguments() const override { return L" real"; }
};

TEST_F(RealControlsAccessibility, TheWizardsControlsAreReadAndDrivenFromAnotherProcess) {
    IAccessible* raw = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&raw)),
              S_OK);
    ASSERT_NE(raw, nullptr);
    // Ten children: the eight controls in the host's Controls() order, then OK and Cancel. The
    // value 25% is position 50 of the range 0..200.
    const ChildCase expected[] = {
        {L"Start Sonarel & its server", ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_MIXED,
         STATE_SYSTEM_CHECKED, L""},
        {L"Typical", ROLE_SYSTEM_RADIOBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED, 0, L""},
        {L"Custom", ROLE_SYSTEM_RADIOBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED, L""},
        {L"Details", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE, L""},
        {L"Vexton on the web", ROLE_SYSTEM_LINK, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED, STATE_SYSTEM_TRAVERSED, L""},
        {L"Progress", ROLE_SYSTEM_PROGRESSBAR, 0, STATE_SYSTEM_FOCUSABLE, L"25%"},
        {L"Install folder", ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, STATE_SYSTEM_FOCUSABLE, L""},
        {L"Install folder", ROLE_SYSTEM_TEXT, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_READONLY, L"C:\\Program Files\\Sonarel\\"},
        {L"OK", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE, L""},
        {L"Cancel", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_UNAVAILABLE, L""},
    };
    long count = 0;
    ASSERT_EQ(raw->get_accChildCount(&count), S_OK);
    ASSERT_EQ(count, static_cast<long>(std::size(expected)));
    for (long id = 1; id <= count; ++id) {
        const ChildCase& c = expected[id - 1];
        SCOPED_TRACE(id);
        EXPECT_EQ(Name(raw, id), c.name);
        EXPECT_EQ(Role(raw, id), c.role);
        const long state = State(raw, id);
        EXPECT_EQ(state & c.stateFlags, c.stateFlags);
        EXPECT_EQ(state & c.absentFlags, 0);
        EXPECT_EQ(Value(raw, id), c.value);
    }

    // The check box: partly checked, a click checks it, the next one unchecks it.
    EXPECT_EQ(raw->accDoDefaultAction(Child(1)), S_OK);
    // Masking both bits shows the partly checked state turns into a plain check, and the next
    // click leaves neither bit set.
    EXPECT_EQ(State(raw, 1) & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED), STATE_SYSTEM_CHECKED);
    EXPECT_EQ(raw->accDoDefaultAction(Child(1)), S_OK);
    EXPECT_EQ(State(raw, 1) & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED), 0);
    // Selecting the second radio clears the first.
    EXPECT_EQ(raw->accDoDefaultAction(Child(3)), S_OK);
    EXPECT_NE(State(raw, 3) & STATE_SYSTEM_CHECKED, 0);
    EXPECT_EQ(State(raw, 2) & STATE_SYSTEM_CHECKED, 0);

    // The edit field is a real child window of the toolkit's edit class; its own object is named by
    // the label, and a value set through the host's object reaches the window.
    HWND edit = ::FindWindowExW(window_, nullptr, L"Vexton Universal Edit Class", nullptr);
    ASSERT_NE(edit, nullptr);
    IAccessible* field = nullptr;
    ASSERT_EQ(::AccessibleObjectFromWindow(edit, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&field)),
              S_OK);
    EXPECT_EQ(Name(field, CHILDID_SELF), L"Install folder");
    EXPECT_EQ(Role(field, CHILDID_SELF), ROLE_SYSTEM_TEXT);
    field->Release();
    BSTR path = ::SysAllocString(L"D:\\Apps\\v1.2;beta\\");
    // Child 8 is the edit field. A value put through the popup's object must reach the child
    // window. It is read back with WM_GETTEXT into 64 characters, with a 5 second limit so a hung
    // host cannot block the test.
    EXPECT_EQ(raw->put_accValue(Child(8), path), S_OK);
    ::SysFreeString(path);
    wchar_t text[64] = {};
    ::SendMessageTimeoutW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    EXPECT_STREQ(text, L"D:\\Apps\\v1.2;beta\\");
    raw->Release();
}

}  // namespace
