// The wizard's controls in a real popup: labels with "&", label colours by state from the skin, press,
// capture, release and the repeat timer, Enter and Space, check boxes with three states, radio
// groups, links (with and without a scheme, failing), the progress bar's share, the header's size,
// the layout helper and the edit field as a real child window.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/win/VXSupportModules.h"
#include "modules/ModuleTestSupport.h"
#include "toolkit/CLayoutHelper.h"
#include "toolkit/VXButtons.h"
#include "toolkit/VXEditCtrl.h"
#include "toolkit/VXPopupBottomButtonsWnd.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXStatics.h"
#include "toolkit/VXToolkit.h"

using vxtest::ScratchFolder;
using vxtest::ScratchKey;

namespace {

// A skin whose colours the tests can tell apart; "Frame::Checkbox" defines no colour for the pointer.
const char kSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<PVMS version="3.0" style="">
  <MAINFRAME Font="Tahoma" FontSize="9"><Color Name="BackColor" Value="#FAFAFA"/></MAINFRAME>
  <Element Name="Frame">
    <Part Name="Button" Width="80" Height="25">
      <Color Name="TextColor" Value="#102030"/>
      <Color Name="OverTextColor" Value="#405060"/>
      <Color Name="PressedTextColor" Value="#708090"/>
      <Color Name="DisabledTextColor" Value="#A0B0C0"/>
      <Look Fill="#FFFFFF" Border="#808080"/>
    </Part>
    <Part Name="Checkbox">
      <Color Name="TextColor" Value="#112233"/>
      <Color Name="DisabledTextColor" Value="#445566"/>
    </Part>
  </Element>
  <Element Name="Static">
    <Color Name="TextColor" Value="#010203"/>
    <Color Name="LinkColor" Value="#0000F0"/>
  </Element>
</PVMS>
)";

// Builds the product description written to Product.xml. Only the settings key varies; it is set
// to the suite's scratch key, converted to UTF-8.
std::string Description(const std::wstring& settingsKey) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VXProduct version=\"1.0\"><Identity>"
           "<Name code=\"3\">Fixturon 7</Name><SettingsKey>" + vxtest::Utf8(settingsKey) + "</SettingsKey>"
           "</Identity></VXProduct>\n";
}

// A popup that holds whatever controls a test adds and records the commands that reach it.
class ControlsPopup : public VXOkCancelPopupWnd {
public:
    // The bar of this popup has only an OK button.
    ControlsPopup() : VXOkCancelPopupWnd(kVXButtonOk) {
        SetText(VXString(u"Controls"));
        SetClientSizeUnits(400, 300);
    }
    ~ControlsPopup() override { Destroy(); }
    std::vector<std::pair<int, int>> commands;

protected:
    // Every command is recorded before the base class handles it, so tests see each command even
    // when the base reacts to it.
    bool OnCommand(int id, int code) override {
        commands.emplace_back(id, code);
        return VXOkCancelPopupWnd::OnCommand(id, code);
    }
};

class Controls : public ::testing::Test {
protected:
    // Runs once for the suite. A scratch folder receives a copy of VXTools.dll, the product
    // description and the skin, and the support modules are loaded from it. loaded_ keeps the
    // result, so each test fails with a message instead of the suite aborting.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder(L"controls");
        key_ = new ScratchKey(L"controls");
        ::CopyFileW((vxtest::BinFolder() + L"VXTools.dll").c_str(), (*folder_ / L"VXTools.dll").c_str(), FALSE);
        vxtest::WriteBytes(*folder_ / L"Product.xml", Description(key_->Path()));
        ::CreateDirectoryW((*folder_ / L"Skin").c_str(), nullptr);
        vxtest::WriteBytes(*folder_ / L"Skin\\main.xml", kSkin);
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(folder_->Path().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;  // a failed load is reported by the test, not by a box
        loaded_ = VXSupportModules::Get().Load(settings);
        // The link's message must be shown, so the test can find and answer it.
        if (loaded_) VXSupportModules::Get().SetSilent(false);
    }
    static void TearDownTestSuite() {
        // The modules are unloaded before the scratch key and folder are deleted, since the folder
        // holds the copied DLL they were loaded from.
        VXSupportModules::Get().Unload();
        delete key_;
        delete folder_;
    }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << "the support modules did not load";
        ASSERT_NE(VXToolkitDrawing(), nullptr);
        // The skin is loaded anew for every test, from the Skin folder written in SetUpTestSuite;
        // the trailing backslash is part of the path.
        ASSERT_TRUE(VXToolkitDrawing()->LoadSkin((*folder_ / L"Skin\\").c_str()));
    }
    void TearDown() override { VXToolkitDrawing()->LoadSkin(nullptr); }
    // Creates and shows the popup and pumps its pending messages, so it is ready before a test
    // sends messages. An ASSERT in a helper only returns from the helper, hence
    // ASSERT_NO_FATAL_FAILURE at every caller.
    static void Open(ControlsPopup& popup) {
        ASSERT_TRUE(popup.CreatePopup(nullptr));
        ::ShowWindow(popup.GetHandle(), SW_SHOW);
        ::SetForegroundWindow(popup.GetHandle());
        VXSystemWnd::PumpMessages(nullptr, nullptr);
    }
    // A client point dx, dy inside the rectangle's top-left corner; RECT{20, 20, 120, 50} gives
    // (24, 24).
    static LPARAM At(const RECT& r, int dx = 4, int dy = 4) { return MAKELPARAM(r.left + dx, r.top + dy); }

    static ScratchFolder* folder_;
    static ScratchKey* key_;
    static bool loaded_;
};
ScratchFolder* Controls::folder_ = nullptr;
ScratchKey* Controls::key_ = nullptr;
bool Controls::loaded_ = false;

struct LabelCase {
    const char16_t* label;
    const char16_t* drawn;
};

// DrawnLabel doubles every ampersand, so "Rock && Roll" gets four in a row and the text is drawn
// as written, with no mnemonic. The accessible name keeps the label unchanged, as the loop checks
// for a button built with it.
TEST_F(Controls, AnAmpersandInALabelIsShownAsItself) {
    const LabelCase cases[] = {
        {u"Save & Exit", u"Save && Exit"},
        {u"&Next", u"&&Next"},
        {u"Rock && Roll", u"Rock &&&& Roll"},
        {u"Trailing&", u"Trailing&&"},
        {u"No marker", u"No marker"},
        {u"", u""},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(VXString(c.label).ToUtf8());
        EXPECT_EQ(VXButtonBase::DrawnLabel(VXString(c.label)), VXString(c.drawn));
        VXButton button(7, VXString(c.label));
        EXPECT_EQ(button.GetAccessibleName(), VXString(c.label));
    }
}

TEST_F(Controls, TheLabelTakesTheColourOfTheStateWhenTheElementDefinesIt) {
    ControlsPopup popup;
    auto* button = new VXButton(40, VXString(u"Go"));
    auto* check = new VXCheckbox(VXString(u"Option"));
    popup.AddControl(button, true);
    popup.AddControl(check, true);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    // Rectangles are given in multiples of Scale(1), so the points sent below stay inside the
    // controls at any DPI.
    const int unit = popup.Scale(1);
    button->SetRect(RECT{10 * unit, 10 * unit, 90 * unit, 35 * unit});
    check->SetRect(RECT{10 * unit, 50 * unit, 200 * unit, 70 * unit});
    HWND window = popup.GetHandle();

    EXPECT_EQ(button->GetVisualState(), kVXStateNormal);
    EXPECT_EQ(button->GetLabelColor(), RGB(0x10, 0x20, 0x30));
    ::SendMessageW(window, WM_MOUSEMOVE, 0, At(button->GetRect()));
    EXPECT_EQ(button->GetVisualState(), kVXStateHot);
    EXPECT_EQ(button->GetLabelColor(), RGB(0x40, 0x50, 0x60));
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(button->GetRect()));
    EXPECT_EQ(button->GetVisualState(), kVXStatePressed);
    EXPECT_EQ(button->GetLabelColor(), RGB(0x70, 0x80, 0x90));
    ::SendMessageW(window, WM_LBUTTONUP, 0, At(button->GetRect()));
    // The release comes before disabling, so no press is left pending on a disabled button.
    button->Enable(false);
    EXPECT_EQ(button->GetVisualState(), kVXStateDisabled);
    EXPECT_EQ(button->GetLabelColor(), RGB(0xA0, 0xB0, 0xC0));

    // The check box's element has no colour for the pointer: its text colour stays.
    ::SendMessageW(window, WM_MOUSEMOVE, 0, At(check->GetRect()));
    EXPECT_EQ(check->GetVisualState(), kVXStateHot);
    EXPECT_EQ(check->GetLabelColor(), RGB(0x11, 0x22, 0x33));
    // Disabling uses the part's DisabledTextColor, which this element does define.
    check->Enable(false);
    EXPECT_EQ(check->GetLabelColor(), RGB(0x44, 0x55, 0x66));
}

TEST_F(Controls, APressCapturesThePointerAndOnlyAReleaseOverTheButtonClicks) {
    ControlsPopup popup;
    auto* button = new VXButton(41, VXString(u"Press me"));
    popup.AddControl(button, true);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    button->SetRect(RECT{20, 20, 120, 50});
    HWND window = popup.GetHandle();

    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(button->GetRect()));
    // The capture is held by the popup window, and the popup remembers which control owns it.
    EXPECT_EQ(::GetCapture(), window);
    EXPECT_EQ(popup.GetCaptureControl(), button);
    // Only the release over the button below produces BN_CLICKED with its id 41.
    EXPECT_TRUE(popup.commands.empty()) << "a press alone does not click";
    ::SendMessageW(window, WM_LBUTTONUP, 0, At(button->GetRect()));
    EXPECT_NE(::GetCapture(), window);
    ASSERT_EQ(popup.commands.size(), 1u);
    EXPECT_EQ(popup.commands[0], std::make_pair(41, static_cast<int>(BN_CLICKED)));

    // Pressed, moved away and released outside: withdrawn.
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(button->GetRect()));
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    // Moving a held button away shows it as normal again. The release outside then adds no command
    // and clears the capture control.
    EXPECT_EQ(button->GetVisualState(), kVXStateNormal);
    ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    EXPECT_EQ(popup.commands.size(), 1u);
    EXPECT_EQ(popup.GetCaptureControl(), nullptr);
}

TEST_F(Controls, AHeldButtonRepeatsItsCommandOnItsTimer) {
    ControlsPopup popup;
    auto* button = new VXButton(42, VXString(u"+"));
    // The long interval keeps the real timer from firing during the test.
    button->SetRepeatInterval(10000);  // the test runs the ticks itself
    popup.AddControl(button, true);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    button->SetRect(RECT{20, 20, 60, 50});
    HWND window = popup.GetHandle();
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(button->GetRect()));
    // Ticks are driven by calling OnTimer directly. Each tick while the button is held over it
    // sends one command.
    button->OnTimer(kVXButtonRepeatTimer);
    button->OnTimer(kVXButtonRepeatTimer);
    EXPECT_EQ(popup.commands.size(), 2u);
    // Held outside the button the repeat pauses.
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    button->OnTimer(kVXButtonRepeatTimer);
    // While held outside the button, the tick adds nothing.
    EXPECT_EQ(popup.commands.size(), 2u);
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(button->GetRect()));
    ::SendMessageW(window, WM_LBUTTONUP, 0, At(button->GetRect()));
    EXPECT_EQ(popup.commands.size(), 3u) << "the release completes the click";
    button->OnTimer(kVXButtonRepeatTimer);
    EXPECT_EQ(popup.commands.size(), 3u) << "no repeat after the release";
}

struct SpaceCase {
    int32_t at3160;
    int32_t at3164;
    bool activates;
};

TEST_F(Controls, EnterAndSpaceActivateTheFocusedButton) {
    // The table pins VXSpaceActivatesButtons. It is true for (-1, -1), (10000, 0) and (5, 1), and
    // false for (0, 0), (9999, 0) and (-5, 0), so the step from 9999 to 10000 matters.
    const SpaceCase cases[] = {
        {-1, -1, true}, {0, 0, false}, {9999, 0, false}, {10000, 0, true}, {-5, 0, false}, {5, 1, true},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at3160 << " " << c.at3164);
        EXPECT_EQ(VXSpaceActivatesButtons(c.at3160, c.at3164), c.activates);
    }
    ControlsPopup popup;
    auto* button = new VXButton(43, VXString(u"Keys"));
    popup.AddControl(button, true, 0);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    button->SetRect(RECT{20, 20, 120, 50});
    button->SetFocus();
    ASSERT_TRUE(button->HasFocus());
    ::SendMessageW(popup.GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageW(popup.GetHandle(), WM_KEYDOWN, VK_SPACE, 0);
    // Enter and Space each send one command, both with the button's id 43.
    EXPECT_EQ(popup.commands.size(), 2u);
    for (const auto& command : popup.commands) EXPECT_EQ(command.first, 43);
}

struct CheckCase {
    int before;
    int after;
};

TEST_F(Controls, ActivatingACheckBoxChecksUncheckedAndPartlyCheckedAndUnchecksChecked) {
    // Activation moves unchecked and partly checked to checked, and checked to unchecked. The
    // accessible state is STATE_SYSTEM_CHECKED only when the result is checked.
    const CheckCase cases[] = {{kVXUnchecked, kVXChecked}, {kVXChecked, kVXUnchecked}, {kVXPartlyChecked, kVXChecked}};
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.before);
        VXCheckbox check(VXString(u"Box"));
        check.SetCheckState(c.before);
        EXPECT_TRUE(check.Click());
        EXPECT_EQ(check.GetCheckState(), c.after);
        EXPECT_EQ(check.GetAccessibleState(), c.after == kVXChecked ? STATE_SYSTEM_CHECKED : 0);
    }
    VXCheckbox mixed(VXString(u"Some"));
    mixed.SetCheckState(kVXPartlyChecked);
    // A partly checked box reports STATE_SYSTEM_MIXED and no checked bit.
    EXPECT_EQ(mixed.GetAccessibleState(), STATE_SYSTEM_MIXED);
    mixed.SetCheckState(7);
    EXPECT_EQ(mixed.GetCheckState(), kVXPartlyChecked) << "an unknown state is ignored";
    mixed.Enable(false);
    EXPECT_FALSE(mixed.Click());
    EXPECT_EQ(mixed.GetCheckState(), kVXPartlyChecked) << "a disabled box does not change";
}

TEST_F(Controls, SelectingARadioClearsTheOthersOfItsArray) {
    VXRadio typical(VXString(u"Typical"));
    VXRadio custom(VXString(u"Custom"));
    VXRadio other(VXString(u"Elsewhere"));
    VXRadioArray array;
    ASSERT_TRUE(array.Add(&typical));
    ASSERT_TRUE(array.Add(&custom));
    // Adding the same radio twice is refused; an empty selection reads as -1.
    EXPECT_FALSE(array.Add(&typical)) << "a radio is in one array";
    EXPECT_EQ(array.GetSelectedIndex(), -1);
    typical.Click();
    EXPECT_EQ(array.GetSelectedIndex(), 0);
    custom.Click();
    EXPECT_FALSE(typical.IsSelected());
    EXPECT_TRUE(custom.IsSelected());
    EXPECT_EQ(custom.GetAccessibleState(), STATE_SYSTEM_CHECKED);
    // Selecting a radio outside the array leaves the array's selection alone.
    other.SetSelected(true);
    EXPECT_TRUE(custom.IsSelected()) << "a radio outside the array clears nothing";
    EXPECT_TRUE(array.Select(0));
    EXPECT_FALSE(custom.IsSelected());
    // Select takes an index into the array; 5 is past its two radios and is refused.
    EXPECT_FALSE(array.Select(5));
    {
        VXRadio gone(VXString(u"Gone"));
        array.Add(&gone);
        EXPECT_EQ(array.GetCount(), 3);
    }
    // A radio removes itself from its array when destroyed, so the count drops from 3 back to 2
    // when the inner block ends.
    EXPECT_EQ(array.GetCount(), 2) << "a deleted radio leaves its array";
}

struct AddressCase {
    const char16_t* address;
    const char16_t* full;
    bool openable;
};

TEST_F(Controls, LinkAddressesGetASchemeAndOnlyWebAddressesOpen) {
    const AddressCase cases[] = {
        {u"www.vexton.com/support", u"http://www.vexton.com/support", true},
        {u"https://vexton.com", u"https://vexton.com", true},
        {u"HTTP://VEXTON.COM", u"HTTP://VEXTON.COM", true},
        {u"ftp://files.vexton.com", u"ftp://files.vexton.com", false},
        {u"file://C:/Windows/System32/calc.exe", u"file://C:/Windows/System32/calc.exe", false},
        {u"C:\\Windows\\notepad.exe", u"http://C:\\Windows\\notepad.exe", true},
        {u"cmd.exe /c del x", u"http://cmd.exe /c del x", false},
        {u"http://", u"http://", false},
        {u"", u"http://", false},
        {u"vexton.com\r\nx", u"http://vexton.com\r\nx", false},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(VXString(c.address).ToUtf8());
        const VXString full = VXLinkFullAddress(VXString(c.address));
        EXPECT_EQ(full, VXString(c.full));
        EXPECT_EQ(VXIsOpenableLinkAddress(full), c.openable);
    }
}

VXString g_opened;
bool g_openResult = true;
// Stores the address it was given and returns g_openResult, letting a test choose success or
// failure without opening anything.
bool RecordingOpener(const VXString& address) {
    g_opened = address;
    return g_openResult;
}

TEST_F(Controls, LinksSendCommand70OrOpenTheirAddress) {
    ControlsPopup popup;
    auto* command = new VXStatic(VXString(u"More options"));
    command->SetLink(VXLinkKind::kCommand);
    auto* address = new VXStatic(VXString(u"Vexton on the web"));
    address->SetLink(VXLinkKind::kAddress, VXString(u"www.vexton.com"));
    popup.AddControl(command, true);
    popup.AddControl(address, true);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    command->SetRect(RECT{10, 10, 200, 30});
    address->SetRect(RECT{10, 40, 200, 60});
    // VXSetLinkOpener returns the opener it replaces, which is put back at the end of the test.
    const VXLinkOpener previous = VXSetLinkOpener(&RecordingOpener);

    ::SendMessageW(popup.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, At(command->GetRect()));
    ::SendMessageW(popup.GetHandle(), WM_LBUTTONUP, 0, At(command->GetRect()));
    ASSERT_EQ(popup.commands.size(), 1u);
    // A click on the command link sends kVXIdLinkCommand to the popup.
    EXPECT_EQ(popup.commands[0].first, kVXIdLinkCommand);

    g_openResult = true;
    EXPECT_TRUE(address->Activate());
    EXPECT_EQ(g_opened, VXString(u"http://www.vexton.com"));
    EXPECT_TRUE(address->IsVisited());
    EXPECT_EQ(address->GetAccessibleRole(), ROLE_SYSTEM_LINK);
    EXPECT_NE(address->GetAccessibleState() & STATE_SYSTEM_TRAVERSED, 0);
    VXSetLinkOpener(previous);
}

TEST_F(Controls, ALinkThatCannotOpenSaysSoAndStaysUnvisited) {
    ControlsPopup popup;
    auto* address = new VXStatic(VXString(u"Help"));
    address->SetLink(VXLinkKind::kAddress, VXString(u"help.vexton.com/setup"));
    popup.AddControl(address, true);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    const VXLinkOpener previous = VXSetLinkOpener(&RecordingOpener);
    g_openResult = false;
    // The opener fails, so the link shows an information box. The driver answers it with OK and
    // records its caption and text.
    vxtest::DialogDriver driver(L"OK");
    EXPECT_FALSE(address->Activate());
    const vxtest::SeenDialog& seen = driver.Seen();
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, L"Information");
    EXPECT_NE(seen.text.find(L"Can't open link:"), std::wstring::npos) << vxtest::Utf8(seen.text);
    EXPECT_NE(seen.text.find(L"http://help.vexton.com/setup"), std::wstring::npos) << vxtest::Utf8(seen.text);
    EXPECT_FALSE(address->IsVisited());
    VXSetLinkOpener(previous);
    // Restored so the tests that follow see a succeeding opener.
    g_openResult = true;
}

struct ProgressCase {
    int minimum, maximum, position;
    int percent;
    int filledWidth;  // of a bar 200 pixels wide
};

TEST_F(Controls, TheProgressBarFillsThePositionsShareOfTheRange) {
    // The cases fit percent = (position - minimum) × 100 / (maximum - minimum), kept within
    // 0..100, with the filled width that share of 200 pixels. For example, 10..20 at 15 gives 5 /
    // 10 = 50%, which is 100 pixels. An empty or inverted range gives 0. The last case fails if
    // position × 100 is formed in a 32-bit int, since 1000000000 × 100 exceeds it.
    const ProgressCase cases[] = {
        {0, 100, 0, 0, 0},     {0, 100, 50, 50, 100},   {0, 100, 100, 100, 200}, {0, 100, 150, 100, 200},
        {0, 100, -5, 0, 0},    {10, 20, 15, 50, 100},   {0, 0, 5, 0, 0},         {5, 1, 3, 0, 0},
        {0, 2000000000, 1000000000, 50, 100},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.position);
        VXProgressCtrl bar;
        bar.SetRange(c.minimum, c.maximum);
        bar.SetPosition(c.position);
        EXPECT_EQ(bar.GetPercent(), c.percent);
        const RECT filled = bar.FilledRect(RECT{10, 0, 210, 16});
        // The filled part always starts at the bar's left edge, 10.
        EXPECT_EQ(filled.left, 10);
        EXPECT_EQ(filled.right - filled.left, c.filledWidth);
        EXPECT_EQ(bar.GetAccessibleValue(), VXString::Formatted(u"%d%%", c.percent));
    }
}

TEST_F(Controls, TheHeaderIsAsHighAsItsImageOrItsTextPlusItsMargins) {
    VXDialogHeaderCtrl header;
    header.SetText(VXString(u"<b>Title</b>"));
    // At 96 dpi the header is 50 + 16 high. At 144 dpi both parts grow by 144 / 96 = 1.5, to 75 +
    // 24. Twelve extra subtitle lines make the text taller than the image and raise the height.
    EXPECT_EQ(header.GetHeightForWidth(400, 96), 50 + 16);
    EXPECT_EQ(header.GetHeightForWidth(400, 144), 75 + 24);
    VXString longText(u"<b>Title</b>");
    for (int i = 0; i < 12; ++i) longText += VXString(u"\r\n\tA line of the subtitle");
    header.SetText(longText);
    EXPECT_GT(header.GetHeightForWidth(400, 96), 50 + 16);
    RECT image{};
    RECT text{};
    // With the image shown, it is 50 pixels wide and the text starts at or right of it. When
    // hidden, the image rectangle is empty and the text starts at 8.
    header.GetLayout(RECT{0, 0, 400, 66}, 96, &image, &text);
    EXPECT_EQ(image.right - image.left, 50);
    EXPECT_GE(text.left, image.right);
    header.ShowImage(false);
    header.GetLayout(RECT{0, 0, 400, 66}, 96, &image, &text);
    EXPECT_TRUE(::IsRectEmpty(&image));
    EXPECT_EQ(text.left, 8);
    // The accessible name leaves out the markup.
    EXPECT_EQ(header.GetAccessibleName().Find(u"<b>"), -1);
}

TEST_F(Controls, TheWizardPopupUsesTheSkinnedHeaderAndButtons) {
    VXWizardPopupWnd wizard;
    auto* page = new VXWizardPageWnd();
    // A wizard with one page must provide the skinned header, a bottom button bar and Back, Next
    // and Cancel buttons.
    wizard.AddPage(page);
    ASSERT_TRUE(wizard.SetCurrentPage(0));
    ASSERT_NE(wizard.GetHeader(), nullptr);
    EXPECT_TRUE(wizard.GetHeader()->IsKindOf(u"VXDialogHeaderCtrl"));
    EXPECT_TRUE(wizard.GetButtonBar()->GetControl()->IsKindOf(u"VXPopupBottomButtonsWnd"));
    for (int id : {kVXIdWizardBack, kVXIdWizardNext, kVXIdWizardCancel}) {
        ASSERT_NE(wizard.GetButtonBar()->GetButton(id), nullptr);
        EXPECT_TRUE(wizard.GetButtonBar()->GetButton(id)->IsKindOf(u"VXButton"));
    }
    // Each flag gives a button with a fixed id and text: OK 1, Cancel 2, Apply 101, Help 9, Left
    // 100. Done mode renames OK to "Done".
    VXOkCancelPopupWnd all(kVXButtonOk | kVXButtonCancel | kVXButtonApply | kVXButtonHelp | kVXButtonLeft);
    const std::pair<int, const char16_t*> texts[] = {
        {1, u"OK"}, {2, u"Cancel"}, {101, u"Apply"}, {9, u"Help"}, {100, u"Left"}};
    for (const auto& [id, text] : texts) {
        ASSERT_NE(all.GetButtonBar()->GetButton(id), nullptr) << id;
        EXPECT_EQ(all.GetButtonBar()->GetButton(id)->GetText(), VXString(text));
    }
    all.SetDoneMode(true);
    EXPECT_EQ(all.GetButtonBar()->GetButton(1)->GetText(), VXString(u"Done"));
}

TEST_F(Controls, TheBottomBarPlacesTheLeftGroupFromTheLeftAndTheRightGroupFromTheRight) {
    ControlsPopup popup;
    // The bar is a local declared after the popup, so it is destroyed first. It is added with
    // false and removed at the end of the test, before that happens.
    VXPopupBottomButtonsWnd bar;
    bar.AddButton(100, VXString(u"Left"), true);
    bar.AddButton(9, VXString(u"Help"), false);
    bar.AddButton(1, VXString(u"OK"), false);
    bar.AddButton(2, VXString(u"Cancel"), false);
    // A second button with id 1 is refused.
    EXPECT_FALSE(bar.AddButton(1, VXString(u"Again"), false));
    popup.AddControl(&bar, false);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    bar.SetRect(RECT{10, 200, 590, 240});
    const RECT left = bar.GetButton(100)->GetRect();
    const RECT help = bar.GetButton(9)->GetRect();
    const RECT ok = bar.GetButton(1)->GetRect();
    const RECT cancel = bar.GetButton(2)->GetRect();
    // The left group starts at the bar's left edge and the right group ends at its right edge.
    // From left to right the order is Left, Help, OK, Cancel.
    EXPECT_EQ(left.left, 10);
    EXPECT_EQ(cancel.right, 590) << "the right group's last button is rightmost";
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_LT(help.right, ok.left);
    EXPECT_LT(left.right, help.left);
    const int dpi = VXGetDpi(popup.GetHandle());
    // The height is the skin's Height 25 scaled by MulDiv; at 120 dpi, 25 × 120 / 96 = 31.25
    // rounds to 31.
    EXPECT_EQ(cancel.bottom - cancel.top, ::MulDiv(25, dpi, 96)) << "the skin's button height";
    ::SendMessageW(popup.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, At(help));
    ::SendMessageW(popup.GetHandle(), WM_LBUTTONUP, 0, At(help));
    ASSERT_FALSE(popup.commands.empty());
    EXPECT_EQ(popup.commands.back().first, 9);
    popup.RemoveControl(&bar);
}

// A stub control whose preferred height and width are fixed, for the layout helper.
class FixedHeight : public VXControlWnd {
public:
    FixedHeight(int height, int width = 0) : height_(height), width_(width) {}
    int GetPreferredHeight(int) const override { return height_; }
    int GetPreferredWidth() const override { return width_; }

private:
    int height_;
    int width_;
};

TEST_F(Controls, TheLayoutHelperCarvesStripsBoxesAndControls) {
    // The helper starts from 0..400 × 0..300 with a gap of 8. TakeLeft(50) returns 0..50 and the
    // remainder starts at 50 + 8 = 58. TakeRight(40) returns 360..400 and leaves 352.
    // TakeBottom(30) returns 270..300 and leaves 262.
    CLayoutHelper layout(RECT{0, 0, 400, 300}, 8);
    EXPECT_EQ(layout.TakeLeft(50).right, 50);
    EXPECT_EQ(layout.GetRect().left, 58);
    EXPECT_EQ(layout.TakeRight(40).left, 360);
    EXPECT_EQ(layout.GetRect().right, 352);
    // With false the strip is returned but not removed from the remainder.
    const RECT peek = layout.TakeTop(20, false);
    EXPECT_EQ(peek.bottom, 20);
    EXPECT_EQ(layout.GetRect().top, 0) << "a top strip may leave the edge";
    EXPECT_EQ(layout.TakeBottom(30).top, 270);
    EXPECT_EQ(layout.GetRect().bottom, 262);
    EXPECT_EQ(layout.TakeLeft(5000).right, 352) << "never more than what is left";

    CLayoutHelper boxes(RECT{0, 0, 200, 100}, 8);
    // Centred on the top edge: (200 - 50) / 2 = 75. The fitted box 400 × 100 shrinks to the width
    // 200 and, keeping 4:1, to 50 high.
    const RECT centred = boxes.PlaceBox(CLayoutHelper::kTop, SIZE{50, 20}, true, false);
    EXPECT_EQ(centred.left, 75);
    EXPECT_EQ(centred.top, 0);
    const RECT fitted = boxes.PlaceBox(CLayoutHelper::kLeft, SIZE{400, 100}, false, true);
    EXPECT_EQ(fitted.right - fitted.left, 200);
    EXPECT_EQ(fitted.bottom - fitted.top, 50) << "proportions kept";
    const RECT bottom = boxes.PlaceBox(CLayoutHelper::kBottom, SIZE{10, 10}, false, false);
    EXPECT_EQ(bottom.bottom, 100);

    // For the page 10..410 × 10..310, the first control fills the width and moves the top to 10 +
    // 20 + 8 = 38. A control of height 0 gets an empty rectangle and leaves the top at 38.
    CLayoutHelper page(RECT{10, 10, 410, 310}, 8);
    FixedHeight first(20);
    FixedHeight nothing(0);
    FixedHeight narrow(20, 100);
    FixedHeight centredControl(20, 100);
    EXPECT_EQ(page.AddControl(&first).right, 410);
    const RECT empty = page.AddControl(&nothing);
    EXPECT_TRUE(::IsRectEmpty(&empty));
    EXPECT_EQ(page.GetRect().top, 38) << "a control of no height takes no room";
    page.Indent(16);
    // The indent of 16 puts the narrow control at 10 + 16 = 26, with its preferred width 100. Its
    // spacing of 4 replaces the gap, so the top becomes 38 + 20 + 4 = 62.
    const RECT indented = page.AddControl(&narrow, 4, CLayoutHelper::kPreferredLeft);
    EXPECT_EQ(indented.left, 26);
    EXPECT_EQ(indented.right, 126);
    page.Outdent(16);
    EXPECT_EQ(page.GetRect().top, 62);
    // Centred at its preferred width: 10 + (400 - 100) / 2 = 160.
    const RECT centredRect = page.AddControl(&centredControl, -1, CLayoutHelper::kPreferredCentred);
    EXPECT_EQ(centredRect.left, 160);
}

TEST_F(Controls, TheEditFieldIsARealChildWindowNamedByItsLabel) {
    ControlsPopup popup;
    auto* label = new VXStatic(VXString(u"Destination folder"));
    auto* field = new VXEditCtrl();
    field->SetId(55);
    field->SetText(VXString(u"C:\\Program Files\\Sonarel\\"));
    popup.AddControl(label, true);
    popup.AddControl(field, true);
    popup.AttachLabel(field, label);
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    label->SetRect(RECT{10, 10, 300, 30});
    field->SetRect(RECT{10, 34, 300, 60});
    // The edit control owns a real window of the toolkit's edit class, whose parent is the popup
    // window itself.
    HWND window = field->GetChildWindow();
    ASSERT_NE(window, nullptr);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    EXPECT_STREQ(name, L"Vexton Universal Edit Class");
    EXPECT_EQ(::GetParent(window), popup.GetHandle());
    EXPECT_EQ(vxtest::Utf8(std::wstring(field->GetText().wc_str())), "C:\\Program Files\\Sonarel\\");

    // The edit field's notifications reach its control, never the popup as commands: with the id 1 an
    // EN_UPDATE would otherwise be the popup's OK.
    field->SetId(kVXIdOk);
    ::SetWindowLongPtrW(window, GWLP_ID, kVXIdOk);
    ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Typed"));
    ::SendMessageW(window, WM_KEYDOWN, VK_HOME, 0);
    // With the id 1 the popup must still exist after the edit window's notifications. The last
    // recorded command is (1, EN_CHANGE).
    EXPECT_TRUE(::IsWindow(popup.GetHandle())) << "the popup was closed by its edit field";
    ASSERT_FALSE(popup.commands.empty());
    EXPECT_EQ(popup.commands.back(), std::make_pair(kVXIdOk, static_cast<int>(EN_CHANGE)));
    // The id is restored on both the control and its window, so the checks below use 55.
    field->SetId(55);
    ::SetWindowLongPtrW(window, GWLP_ID, 55);

    popup.commands.clear();
    ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"D:\\Apps\\"));
    // Text set on the window is what the control returns, and the change reaches the popup as (55,
    // EN_CHANGE).
    EXPECT_EQ(field->GetText(), VXString(u"D:\\Apps\\"));
    ASSERT_FALSE(popup.commands.empty());
    EXPECT_EQ(popup.commands.back(), std::make_pair(55, static_cast<int>(EN_CHANGE)));

    IAccessible* object = nullptr;
    // The accessible object of the child window itself is named by the attached label and has the
    // text role.
    ASSERT_EQ(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&object)),
              S_OK);
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR accName = nullptr;
    ASSERT_EQ(object->get_accName(self, &accName), S_OK);
    EXPECT_STREQ(accName, L"Destination folder");
    ::SysFreeString(accName);
    VARIANT role;
    ::VariantInit(&role);
    ASSERT_EQ(object->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);
    object->Release();

    // Show and Enable on the control are applied to its window.
    field->Show(false);
    EXPECT_FALSE(::IsWindowVisible(window));
    field->Show(true);
    field->Enable(false);
    EXPECT_FALSE(::IsWindowEnabled(window));
}

TEST_F(Controls, TheTextViewIsReadOnlyAndFollowsItsPage) {
    ControlsPopup popup;
    auto* page = new VXWizardPageWnd();
    // A read-only text view placed inside a page, which is inside the popup.
    auto* licence = new VXEditCtrl(VXEditCtrl::Kind::kReadOnlyText);
    page->AddControl(licence, true);
    popup.AddControl(page, true);
    licence->SetText(VXString(u"First line\nSecond line"));
    ASSERT_NO_FATAL_FAILURE(Open(popup));
    page->SetRect(RECT{0, 0, 400, 200});
    licence->SetRect(RECT{10, 10, 390, 190});
    HWND window = licence->GetChildWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(::GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY, 0);
    // The "\n" written reads back as "\r\n".
    EXPECT_EQ(licence->GetText(), VXString(u"First line\r\nSecond line"));
    // Accessibility cannot set the value, and the state reports STATE_SYSTEM_READONLY.
    EXPECT_FALSE(licence->SetAccessibleValue(VXString(u"changed")));
    EXPECT_EQ(licence->GetAccessibleState() & STATE_SYSTEM_READONLY, STATE_SYSTEM_READONLY);
    page->Show(false);
    EXPECT_FALSE(::IsWindowVisible(window)) << "hiding the page hides the window";
    page->Show(true);
    EXPECT_TRUE(::IsWindowVisible(window));
}

}  // namespace
