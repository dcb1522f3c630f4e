// Report controls: rows of text with a check column, as the association page shows them.
//
//   VXReportCtrl                  rows in a tree (group rows with their rows below them), each with a
//                                 check state: 0 unchecked, 1 checked, 2 partly checked, 3 no check box
//   VXListReportCtrl              a flat list: every row is top level
//   VXFileAssociationsReportCtrl  the top-level rows are the groups (media kinds), their rows the file
//                                 types
//
// Check rules:
//  1. Activating a row's check box (a click on it, Space, the toggle operation, the accessible default
//     action): state 3 does nothing; 1 becomes 0; 0 and 2 become 1.
//  2. Setting a state on a row with rows below it sets it on every row below it, recursively; the
//     group's own state then follows from them. Any other row stores the state.
//  3. After a change, with check boxes and group states switched on, every group's state is computed
//     again from the bottom up: no rows below it: unchecked; all rows below it alike: their state;
//     otherwise partly checked.
//  4. The states are drawn with the skin images "Checked", "GrayedCheck" and "Unchecked".
// A change is sent to the parent as a command with the control's id and kVXReportCheckChanged.
// Rows are the control's accessible children (check buttons with checked and mixed states).
// Thread: the host's user-interface thread.
#pragma once

#include <vector>

#include "toolkit/VXControlWnd.h"

enum VXReportCheck : int { kVXReportUnchecked = 0, kVXReportChecked = 1, kVXReportPartly = 2, kVXReportNoCheck = 3 };
// The notification code of a check change.
constexpr int kVXReportCheckChanged = 0x4001;

class VXReportCtrl : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXReportCtrl, VXControlWnd)
    VXReportCtrl();
    ~VXReportCtrl() override;

    // Adds a row below |parent| (-1: top level). Returns its index, or -1 for a parent that does not
    // exist. |check| outside 0..3 is taken as 3.
    int AddRow(const VXString& text, int parent = -1, int check = kVXReportUnchecked);
    void RemoveAllRows();
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    VXString GetRowText(int row) const;
    int GetRowParent(int row) const;
    int GetRowDepth(int row) const;
    bool HasChildRows(int row) const;

    // Check states (rules above). Set and Toggle return false for a row that does not exist; Toggle
    // also for a row without a check box.
    int GetCheckState(int row) const;
    bool SetCheckState(int row, int state);
    bool ToggleCheck(int row);
    // Rule 3 is applied only while both are on (both are on by default).
    void EnableCheckBoxes(bool enable);
    void EnableGroupStates(bool enable);
    bool CheckBoxesEnabled() const { return checkBoxes_; }
    // Computes every group's state from the bottom up (rule 3).
    void RecomputeGroups();

    int GetSelectedRow() const { return selected_; }
    void SelectRow(int row);
    // The row at a point (host client coordinates), -1 for none; whether the point is on its check box.
    int RowFromPoint(POINT point, bool* onCheck) const;
    int GetRowHeight() const;
    RECT GetRowRect(int row) const;
    RECT GetCheckRect(int row) const;
    int GetFirstVisibleRow() const { return top_; }
    void ScrollTo(int firstRow);

    bool AcceptsFocus() const override { return IsReallyEnabled() && IsReallyVisible(); }
    int GetPreferredHeight(int) const override;
    void OnDraw(HDC dc) override;
    bool OnLButtonDown(POINT point, UINT keys) override;
    bool OnLButtonDblClk(POINT point, UINT keys) override;
    bool OnMouseWheel(POINT point, int delta, UINT keys) override;
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;

    long GetAccessibleRole() const override { return ROLE_SYSTEM_OUTLINE; }
    int GetAccessibleRowCount() const override { return GetRowCount(); }
    VXString GetAccessibleRowName(int row) const override { return GetRowText(row); }
    long GetAccessibleRowRole(int row) const override;
    long GetAccessibleRowState(int row) const override;
    RECT GetAccessibleRowRect(int row) const override;
    bool DoAccessibleRowDefaultAction(int row) override { return ToggleCheck(row); }

protected:
    struct Row {
        VXString text;
        int parent;
        int check;
        std::vector<int> children;
    };
    // Hook after any check change (before the parent is told).
    virtual void OnChecksChanged() {}
    // Whether |row| is a group (its state follows its rows; with none it is unchecked): by default a
    // row with rows below it.
    virtual bool IsGroupRow(int row) const { return HasChildRows(row); }
    std::vector<Row> rows_;

private:
    void SetStateBelow(int row, int state);
    int ComputeGroup(int row);
    void ChecksChanged();
    int VisibleRowCount() const;
    int Dpi() const;
    bool checkBoxes_ = true;
    bool groupStates_ = true;
    int selected_ = -1;
    int top_ = 0;
};

class VXListReportCtrl : public VXReportCtrl {
public:
    VX_DECLARE_WND_CLASS(VXListReportCtrl, VXReportCtrl)
    VXListReportCtrl() { EnableGroupStates(false); }
    // A top-level row.
    int AddItem(const VXString& text, bool checked) {
        return AddRow(text, -1, checked ? kVXReportChecked : kVXReportUnchecked);
    }
    long GetAccessibleRole() const override { return ROLE_SYSTEM_LIST; }
};

class VXFileAssociationsReportCtrl : public VXReportCtrl {
public:
    VX_DECLARE_WND_CLASS(VXFileAssociationsReportCtrl, VXReportCtrl)
    // A group (a media kind); its state follows its file types.
    int AddGroup(const VXString& name) { return AddRow(name, -1, kVXReportUnchecked); }
    // A file type of |group|: "mp3 - MP3 audio" style text, checked or not. -1 when |group| is not a
    // group row.
    int AddType(int group, const VXString& text, bool checked);
    // The groups (top-level rows) in order.
    std::vector<int> GetGroups() const;

protected:
    // Every top-level row is a group, also while it has no file types.
    bool IsGroupRow(int row) const override { return row >= 0 && GetRowParent(row) == -1; }
};
