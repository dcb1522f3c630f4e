// At 144 DPI ("LogPixels" of the user's desktop settings) every size the toolkit states in units is
// 1.5 times its 96 DPI size: units, outer window sizes, the wizard's layout, with nothing overlapping.
// Run in a prefix of its own (tools/run-e2e): the test sets LogPixels there and runs itself again,
// because a process reads the setting when it starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "foundation/win/ScopedHandle.h"
#include "toolkit/VXPopupWnd.h"

namespace {

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// Sets LogPixels to 144 and runs this test again in a new process; its exit code is the answer.
DWORD RunAgainAt144() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return 201;
    }
    const DWORD dpi = 144;
    ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    ::RegCloseKey(key);
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = std::wstring(L"\"") + program + L"\" --gtest_brief=1";
    ::SetEnvironmentVariableW(L"VX_DPI_CHILD", L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(L"VX_DPI_CHILD", nullptr);  // only the child is the run at 144 DPI
    if (!started) return 202;
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle thread(process.hThread);
    if (::WaitForSingleObject(processHandle.get(), 90000) != WAIT_OBJECT_0) {
        ::TerminateProcess(processHandle.get(), 203);
        return 203;
    }
    DWORD code = 204;
    ::GetExitCodeProcess(processHandle.get(), &code);
    return code;
}

bool IsChild() {
    wchar_t value[4] = {};
    return ::GetEnvironmentVariableW(L"VX_DPI_CHILD", value, 4) > 0;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both;
    return ::IntersectRect(&both, &a, &b) != FALSE;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

class Dpi : public ::testing::Test {
protected:
    void SetUp() override {
        if (ScreenDpi() != 144) {
            if (IsChild()) FAIL() << "LogPixels 144 was not honoured (DPI " << ScreenDpi() << ")";
            runAgain_ = true;
            return;
        }
        ASSERT_NE(vxtest::LoadToolsForToolkit(), nullptr);
    }
    // In the first process: the child's verdict instead of our own.
    bool Delegated() {
        if (!runAgain_) return false;
        static const DWORD verdict = RunAgainAt144();
        EXPECT_EQ(verdict, 0u) << "the run at 144 DPI failed (its output is above)";
        return true;
    }
    bool runAgain_ = false;
};

TEST_F(Dpi, UnitsAndOuterSizesScaleByOneAndAHalf) {
    if (Delegated()) return;
    EXPECT_EQ(VXGetDpi(nullptr), 144);
    struct UnitCase {
        int units;
        int pixels;
    };
    for (const UnitCase& c : {UnitCase{8, 12}, UnitCase{60, 90}, UnitCase{500, 750}, UnitCase{300, 450}, UnitCase{23, 35}}) {
        EXPECT_EQ(VXScaleUnits(nullptr, c.units), c.pixels) << c.units;
    }
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    const SIZE insets = VXFrameInsets(style, 0, 144);
    const SIZE plain = VXOuterSize(nullptr, 400, 200, style, 0, false);
    EXPECT_EQ(plain.cx - insets.cx, 600);
    EXPECT_EQ(plain.cy - insets.cy, 300);
    const SIZE margin = VXOuterSize(nullptr, 400, 200, style, 0, true);
    EXPECT_EQ(margin.cx - insets.cx, 600 + 2 * 12);
    EXPECT_EQ(margin.cy - insets.cy, 300 + 2 * 12);

    VXWizardPopupWnd wizard;
    const SIZE outer = wizard.GetOuterSizeForPage(nullptr, 500, 300);
    const SIZE frame = VXFrameInsets(wizard.GetPopupStyle(), wizard.GetPopupExStyle(), 144);
    EXPECT_EQ(outer.cx, 750 + frame.cx);
    // Page, two gaps, a button, the header, a gap and two pixels.
    EXPECT_EQ(outer.cy, 450 + frame.cy + 12 + 12 + 35 + 90 + 12 + 2);
}

class SizedPage : public VXWizardPageWnd {};

TEST_F(Dpi, WizardLayoutAtScaleHasNoOverlap) {
    if (Delegated()) return;
    VXWizardPopupWnd wizard;
    auto* first = new SizedPage();
    wizard.AddPage(first);
    wizard.AddPage(new SizedPage());
    const SIZE outer = wizard.GetOuterSizeForPage(nullptr, 500, 300);
    wizard.SetClientSizeUnits(500, 300);
    ASSERT_TRUE(wizard.CreatePopup(nullptr));
    ::SetWindowPos(wizard.GetHandle(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    RECT client{};
    ::GetClientRect(wizard.GetHandle(), &client);
    const RECT header = wizard.GetHeader()->GetRect();
    const RECT page = first->GetRect();
    const RECT bar = wizard.GetButtonBar()->GetControl()->GetRect();
    EXPECT_EQ(header.left, 12);
    EXPECT_EQ(header.top, 12);
    EXPECT_EQ(header.bottom - header.top, 90);
    EXPECT_EQ(bar.bottom - bar.top, 35);
    EXPECT_EQ(client.bottom - bar.bottom, 12);
    for (const RECT& r : {header, page, bar}) EXPECT_TRUE(Inside(r, client));
    EXPECT_FALSE(Overlap(header, page));
    EXPECT_FALSE(Overlap(page, bar));
    EXPECT_GE(page.bottom - page.top, 450);  // the page area the outer size was made for
    std::vector<RECT> buttons;
    for (int id : {kVXIdWizardBack, kVXIdWizardNext, kVXIdWizardCancel}) {
        const RECT button = wizard.GetButtonBar()->GetButton(id)->GetRect();
        EXPECT_EQ(button.right - button.left, 113) << id;
        EXPECT_TRUE(Inside(button, bar)) << id;
        for (const RECT& other : buttons) EXPECT_FALSE(Overlap(button, other)) << id;
        buttons.push_back(button);
    }
}

}  // namespace
