// Small windowless controls for the toolkit's tests: each states only its accessible name, role,
// state, value and default action, as the real controls do.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <vector>

#include "toolkit/VXButtonBar.h"
#include "toolkit/VXControlWnd.h"

namespace vxtest {

class TestCheck : public VXControlWnd {
public:
    bool checked = false;
    // Takes focus only while IsReallyVisible and IsReallyEnabled both hold.
    bool AcceptsFocus() const override { return IsReallyVisible() && IsReallyEnabled(); }
    bool Click() override {
        // A disabled check refuses the click and keeps its state.
        if (!IsReallyEnabled()) return false;
        checked = !checked;
        Invalidate();
        // Raised after the toggle so accessibility clients read the new checked state.
        NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
        return true;
    }
    bool OnLButtonUp(POINT, UINT) override { return Click(); }
    long GetAccessibleRole() const override { return ROLE_SYSTEM_CHECKBUTTON; }
    long GetAccessibleState() const override { return checked ? STATE_SYSTEM_CHECKED : 0; }
    // The action name describes what the next click will do.
    VXString GetDefaultActionName() const override { return VXString(checked ? u"Uncheck" : u"Check"); }
    void OnDraw(HDC dc) override {
        // Draws a square box of the control's height at its left edge. For a rect of 10,0 to
        // 200,16 the box is 10,0 to 26,16.
        RECT box{rect_.left, rect_.top, rect_.left + (rect_.bottom - rect_.top), rect_.bottom};
        ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
    }
};

class TestProgress : public VXControlWnd {
public:
    int percent = 40;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_PROGRESSBAR; }
    // The doubled percent sign prints a literal one, so the default value reads "40%".
    VXString GetAccessibleValue() const override { return VXString::Formatted(u"%d%%", percent); }
};

class TestPath : public VXControlWnd {
public:
    VXString path = VXString(u"C:\\Program Files\\Quorvel\\");
    bool AcceptsFocus() const override { return true; }
    long GetAccessibleRole() const override { return ROLE_SYSTEM_TEXT; }
    VXString GetAccessibleValue() const override { return path; }
    // Accepts any text, including empty, and always reports success.
    bool SetAccessibleValue(const VXString& value) override {
        path = value;
        return true;
    }
};

class TestLabel : public VXControlWnd {
public:
    // Only the role is overridden; every other accessible answer comes from VXControlWnd.
    long GetAccessibleRole() const override { return ROLE_SYSTEM_STATICTEXT; }
};

// A list whose rows have check boxes: rows are the control's accessible children.
class TestList : public VXControlWnd {
public:
    struct Row {
        VXString name;
        bool checked;
    };
    // Row indices passed to the row methods below are not range-checked against this vector.
    std::vector<Row> rows;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_LIST; }
    int GetAccessibleRowCount() const override { return static_cast<int>(rows.size()); }
    VXString GetAccessibleRowName(int row) const override { return rows[static_cast<size_t>(row)].name; }
    long GetAccessibleRowRole(int) const override { return ROLE_SYSTEM_CHECKBUTTON; }
    long GetAccessibleRowState(int row) const override {
        return rows[static_cast<size_t>(row)].checked ? STATE_SYSTEM_CHECKED : 0;
    }
    RECT GetAccessibleRowRect(int row) const override {
        // Each row is a 20-pixel band across the control. For row 2 with rect_.top 100, the band
        // runs from 140 to 160.
        return RECT{rect_.left, rect_.top + row * 20, rect_.right, rect_.top + row * 20 + 20};
    }
    // Toggles the row's check and always reports success.
    bool DoAccessibleRowDefaultAction(int row) override {
        rows[static_cast<size_t>(row)].checked = !rows[static_cast<size_t>(row)].checked;
        return true;
    }
};

}  // namespace vxtest
