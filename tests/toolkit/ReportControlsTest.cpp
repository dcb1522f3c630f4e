// The check column of the report controls (states 0 to 3, groups computed from the bottom up) and the
// file-name field's Browse (a chosen path stays whole; a cancelled dialog changes nothing).
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "foundation/VXDllString.h"
#include "toolkit/VXFilenameWnd.h"
#include "toolkit/VXPopupWnd.h"
#include "toolkit/VXReportCtrl.h"
#include "toolkit/VXSkinPaint.h"

namespace {

// Checks the report controls' check states and the file-name field's Browse. Each test builds its
// controls directly; the ones that need windows put them in a CommandPopup, which records every
// command the children send. The States helper reads a control's states as a vector in row order,
// where 0 is unchecked, 1 checked and 2 partly checked. The Browse test replaces the toolkit's
// dialog service with ScriptedDialogs through VXToolkitSetDrawingServices and puts the tools' own
// service back at the end.
class ReportControls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(vxtest::LoadToolsForToolkit(), nullptr) << "VXTools.dll did not load"; }
};

// Reads GetCheckState for rows 0 to GetRowCount()-1, so each expected vector below lists one state
// per row, in order.
std::vector<int> States(const VXReportCtrl& report) {
    std::vector<int> states;
    for (int row = 0; row < report.GetRowCount(); ++row) states.push_back(report.GetCheckState(row));
    return states;
}

TEST_F(ReportControls, AGroupFollowsItsRows) {
    VXFileAssociationsReportCtrl report;
    const int audio = report.AddGroup(VXString(u"Audio"));
    const int mp3 = report.AddType(audio, VXString(u"mp3"), false);
    const int flac = report.AddType(audio, VXString(u"flac"), false);
    // A type row cannot be a parent: AddType given the mp3 row returns -1 and adds no row, so four
    // rows remain.
    EXPECT_EQ(report.AddType(mp3, VXString(u"nested"), true), -1) << "file types belong to groups";
    const int empty = report.AddGroup(VXString(u"Playlists"));
    EXPECT_EQ(States(report), (std::vector<int>{0, 0, 0, 0}));

    // Checking one row makes the group partly checked.
    EXPECT_TRUE(report.ToggleCheck(mp3));
    // Only mp3 of audio's two rows is checked, so audio becomes 2 (partly); flac and the empty
    // group stay 0.
    EXPECT_EQ(States(report), (std::vector<int>{2, 1, 0, 0}));
    // Activating the partly checked group checks both rows.
    EXPECT_TRUE(report.ToggleCheck(audio));
    EXPECT_EQ(States(report), (std::vector<int>{1, 1, 1, 0}));
    // Activating it again unchecks both.
    EXPECT_TRUE(report.ToggleCheck(audio));
    EXPECT_EQ(States(report), (std::vector<int>{0, 0, 0, 0}));
    // A group without rows stays unchecked whatever is set on it.
    EXPECT_TRUE(report.SetCheckState(empty, kVXReportChecked));
    EXPECT_EQ(report.GetCheckState(empty), kVXReportUnchecked);
    // GetGroups lists only the group rows, in the order they were added; the earlier toggles left
    // flac unchecked.
    EXPECT_EQ(report.GetGroups(), (std::vector<int>{audio, empty}));
    EXPECT_EQ(report.GetCheckState(flac), kVXReportUnchecked);
}

struct ToggleCase {
    int before;
    int after;
    bool changes;
};

TEST_F(ReportControls, TogglingFollowsTheCheckRule) {
    // A partly checked row toggles to checked, not to unchecked, and a row with no check box
    // neither changes nor reports a change.
    const ToggleCase cases[] = {
        {kVXReportUnchecked, kVXReportChecked, true},
        {kVXReportChecked, kVXReportUnchecked, true},
        {kVXReportPartly, kVXReportChecked, true},
        {kVXReportNoCheck, kVXReportNoCheck, false},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.before);
        VXListReportCtrl list;
        const int row = list.AddRow(VXString(u"Row"), -1, c.before);
        EXPECT_EQ(list.ToggleCheck(row), c.changes);
        EXPECT_EQ(list.GetCheckState(row), c.after);
    }
    VXListReportCtrl list;
    EXPECT_FALSE(list.ToggleCheck(0)) << "no such row";
    // Parent 4 does not exist in the empty list, so AddRow refuses the row; state 9 is out of
    // range and is stored as no check.
    EXPECT_EQ(list.AddRow(VXString(u"Orphan"), 4), -1);
    EXPECT_EQ(list.GetCheckState(list.AddRow(VXString(u"Odd"), -1, 9)), kVXReportNoCheck);
}

TEST_F(ReportControls, DeepGroupsAreComputedFromTheBottomUp) {
    VXReportCtrl tree;
    const int root = tree.AddRow(VXString(u"All"));
    const int video = tree.AddRow(VXString(u"Video"), root);
    const int mkv = tree.AddRow(VXString(u"mkv"), video);
    const int avi = tree.AddRow(VXString(u"avi"), video);
    const int audio = tree.AddRow(VXString(u"Audio"), root);
    const int ogg = tree.AddRow(VXString(u"ogg"), audio, kVXReportChecked);
    // Trace: ogg is audio's only row and is checked, so audio is 1; video's rows are both 0, so
    // video is 0; root has one checked group and one unchecked, so root is 2.
    EXPECT_EQ(States(tree), (std::vector<int>{2, 0, 0, 0, 1, 1}));
    tree.SetCheckState(video, kVXReportChecked);
    // Setting a group pushes the state down to mkv and avi, and then root sees both groups at 1.
    EXPECT_EQ(States(tree), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    tree.SetCheckState(avi, kVXReportUnchecked);
    // With avi cleared, video has one row of each and becomes 2; root follows and also becomes 2.
    EXPECT_EQ(States(tree), (std::vector<int>{2, 2, 1, 0, 1, 1}));
    // With group states switched off, the groups keep what they had.
    tree.EnableGroupStates(false);
    tree.SetCheckState(mkv, kVXReportUnchecked);
    EXPECT_EQ(tree.GetCheckState(video), kVXReportPartly);
    tree.EnableGroupStates(true);
    tree.RecomputeGroups();
    // RecomputeGroups rebuilds every group from its rows: mkv and avi are 0, so video is 0, and
    // root is 2 again because audio is still 1.
    EXPECT_EQ(States(tree), (std::vector<int>{2, 0, 0, 0, 1, 1}));
    EXPECT_EQ(tree.GetCheckState(ogg), kVXReportChecked);
    // The accessible state reports partly as STATE_SYSTEM_MIXED and checked as
    // STATE_SYSTEM_CHECKED.
    EXPECT_EQ(tree.GetAccessibleRowState(root) & STATE_SYSTEM_MIXED, STATE_SYSTEM_MIXED);
    EXPECT_EQ(tree.GetAccessibleRowState(ogg) & STATE_SYSTEM_CHECKED, STATE_SYSTEM_CHECKED);
}

// Records each (id, code) before passing it to the base class, so tests can check which
// notifications reached the parent and in what order.
class CommandPopup : public VXOkCancelPopupWnd {
public:
    CommandPopup() : VXOkCancelPopupWnd(kVXButtonOk) { SetClientSizeUnits(400, 300); }
    ~CommandPopup() override { Destroy(); }
    std::vector<std::pair<int, int>> commands;

protected:
    bool OnCommand(int id, int code) override {
        commands.emplace_back(id, code);
        return VXOkCancelPopupWnd::OnCommand(id, code);
    }
};

TEST_F(ReportControls, AClickOnACheckBoxTogglesTheRowAndTellsTheParent) {
    CommandPopup popup;
    auto* report = new VXFileAssociationsReportCtrl();
    report->SetId(77);
    const int group = report->AddGroup(VXString(u"Video"));
    const int mkv = report->AddType(group, VXString(u"mkv"), true);
    report->AddType(group, VXString(u"avi"), true);
    popup.AddControl(report, true);
    ASSERT_TRUE(popup.CreatePopup(nullptr));
    ::ShowWindow(popup.GetHandle(), SW_SHOW);
    // The rect is set after the popup exists, so that GetCheckRect works in the same client
    // coordinates that the mouse messages below use.
    report->SetRect(RECT{10, 10, 300, 200});
    const RECT box = report->GetCheckRect(mkv);
    // Aims at the centre of mkv's check box; MAKELPARAM puts x in the low word and y in the high
    // word, as WM_LBUTTONDOWN expects.
    const LPARAM at = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    ::SendMessageW(popup.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(popup.GetHandle(), WM_LBUTTONUP, 0, at);
    // Both types were added checked, so one click clears mkv and the group drops to partly.
    EXPECT_EQ(report->GetCheckState(mkv), kVXReportUnchecked);
    EXPECT_EQ(report->GetCheckState(group), kVXReportPartly);
    ASSERT_FALSE(popup.commands.empty());
    EXPECT_EQ(popup.commands.back(), std::make_pair(77, kVXReportCheckChanged));
    // A click on the text selects without toggling; Space toggles the selection.
    const RECT line = report->GetRowRect(mkv);
    ::SendMessageW(popup.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(line.right - 10, line.top + 2));
    EXPECT_EQ(report->GetSelectedRow(), mkv);
    EXPECT_EQ(report->GetCheckState(mkv), kVXReportUnchecked);
    ::SendMessageW(popup.GetHandle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(report->GetCheckState(mkv), kVXReportChecked);
    EXPECT_EQ(report->GetCheckState(group), kVXReportChecked);
    // The group is fully checked at this point, so its default action clears the group and both of
    // its rows.
    EXPECT_TRUE(report->DoAccessibleRowDefaultAction(group));
    EXPECT_EQ(States(*report), (std::vector<int>{0, 0, 0}));
}

// A dialog service that answers what the test says, and records what it was asked.
class ScriptedDialogs final : public IVXDialogs {
public:
    // When answer is false, each dialog returns false and leaves out untouched, which stands for a
    // cancelled dialog.
    bool answer = true;
    std::wstring chosen;
    std::wstring title;
    std::wstring initial;
    std::string called;
    bool VXCALL OpenFile(HWND, const wchar_t* t, const wchar_t* i, const wchar_t*, IVXDllString* out) override {
        return Answer("open", t, i, out);
    }
    bool VXCALL SaveFile(HWND, const wchar_t* t, const wchar_t* i, const wchar_t*, IVXDllString* out) override {
        return Answer("save", t, i, out);
    }
    bool VXCALL ChooseFolder(HWND, const wchar_t* t, const wchar_t* i, IVXDllString* out) override {
        return Answer("folder", t, i, out);
    }

private:
    bool Answer(const char* kind, const wchar_t* t, const wchar_t* i, IVXDllString* out) {
        called = kind;
        title = t ? t : L"";
        initial = i ? i : L"";
        if (!answer) return false;
        // The cast depends on wchar_t being 16 bits, as it is on Windows.
        out->Set(reinterpret_cast<const char16_t*>(chosen.c_str()), static_cast<int>(chosen.size()));
        return true;
    }
};

// dialog is the kind that ScriptedDialogs should record; title is the caption the field is
// expected to pass.
struct BrowseCase {
    VXFilenameWnd::BrowseKind kind;
    const char* dialog;
    const wchar_t* title;
    const wchar_t* chosen;
};

TEST_F(ReportControls, BrowseTakesTheChosenPathWholeAndACancelChangesNothing) {
    ScriptedDialogs dialogs;
    IVXTools* tools = vxtest::LoadToolsForToolkit();
    // From here on, every Browse reaches ScriptedDialogs instead of a real dialog.
    VXToolkitSetDrawingServices(tools->GetDrawing(), &dialogs);
    // Each chosen path contains a semicolon or ends in a backslash; the test expects the full text
    // as the path with no properties split off.
    const BrowseCase cases[] = {
        {VXFilenameWnd::BrowseKind::kFolder, "folder", L"Select Path", L"D:\\Apps\\v1.2;beta"},
        {VXFilenameWnd::BrowseKind::kFolder, "folder", L"Select Path", L"D:\\Apps\\v1.2;beta\\"},
        {VXFilenameWnd::BrowseKind::kOpenFile, "open", L"Select Filename", L"C:\\Music\\a.mp3;extra"},
        {VXFilenameWnd::BrowseKind::kSaveFile, "save", L"Select Filename", L"C:\\Lists\\mix.m3u"},
    };
    for (const BrowseCase& c : cases) {
        SCOPED_TRACE(c.dialog);
        CommandPopup popup;
        auto* field = new VXFilenameWnd(c.kind);
        field->SetId(88);
        popup.AddControl(field, true);
        ASSERT_TRUE(popup.CreatePopup(nullptr));
        field->SetRect(RECT{10, 10, 400, 40});
        field->SetFilename(VXFilename(u"C:\\Program Files\\Sonarel\\"));
        EXPECT_EQ(field->GetBrowseButton()->GetText(), VXString(u"Browse"));

        // Cancel first: the dialog must still be asked with the field's title and current path,
        // and the field must neither change nor notify.
        dialogs.answer = false;
        popup.commands.clear();
        EXPECT_FALSE(field->Browse());
        EXPECT_EQ(dialogs.called, c.dialog);
        EXPECT_EQ(dialogs.title, c.title);
        EXPECT_EQ(dialogs.initial, L"C:\\Program Files\\Sonarel\\");
        EXPECT_EQ(field->GetFilename().Path(), VXString(u"C:\\Program Files\\Sonarel\\")) << "cancelled: unchanged";
        EXPECT_TRUE(popup.commands.empty());

        // Then accept: the field takes the path and sends exactly one EN_CHANGE with its id, 88.
        dialogs.answer = true;
        dialogs.chosen = c.chosen;
        EXPECT_TRUE(field->Browse());
        const VXFilename chosen = field->GetFilename();
        EXPECT_EQ(std::wstring(chosen.Path().wc_str()), c.chosen) << "the whole path, nothing taken off";
        EXPECT_EQ(chosen.Properties().Count(), 0);
        ASSERT_EQ(popup.commands.size(), 1u);
        EXPECT_EQ(popup.commands[0], std::make_pair(88, static_cast<int>(EN_CHANGE)));
    }
    // Puts back the tools' own dialog service so that later tests do not use the scripted one.
    VXToolkitSetDrawingServices(tools->GetDrawing(), tools->GetDialogs());
}

}  // namespace
