/*
 * Keeps the rows in one flat vector, where each row stores its parent's index and a list of its
 * children, so the tree is walked by index. AddRow links a new row to an earlier one.
 * SetCheckState pushes a state down to the leaves, and ChecksChanged then recomputes group states,
 * repaints, raises an accessible event, runs the OnChecksChanged hook and notifies the parent.
 * Geometry flows from GetRowHeight and the scroll offset top_ through GetRowRect and GetCheckRect,
 * which drawing, hit testing and accessibility all share. The mouse, wheel and key handlers only
 * turn input into SelectRow, ScrollTo and ToggleCheck calls.
 */
#include "toolkit/VXReportCtrl.h"

#include <algorithm>

#include "toolkit/VXSkinPaint.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXToolkit.h"

namespace {

// Indent per level and the gap between check box and text, in units.
constexpr int kIndentUnits = 18;
constexpr int kGapUnits = 5;
// Minimum row height in units; GetRowHeight scales it by dpi/96, so 20 becomes 30 at 144 dpi.
constexpr int kRowUnits = 20;

// Maps a check state to the skin image name OnDraw asks for; kVXReportNoCheck and any other value
// fall to the unchecked image, though OnDraw draws no box for state 3.
const wchar_t* CheckImage(int state) {
    switch (state) {
        case kVXReportChecked: return L"Checked";
        case kVXReportPartly: return L"GrayedCheck";
        default: return L"Unchecked";
    }
}

}  // namespace

VXReportCtrl::VXReportCtrl() = default;

// Called first in the destructor so a VXWndDeleteProbe held across a callback, as in
// ChecksChanged, can tell the control is gone.
VXReportCtrl::~VXReportCtrl() { NotifyProbesDeleted(); }

int VXReportCtrl::Dpi() const { return VXGetDpi(GetHandle()); }

int VXReportCtrl::AddRow(const VXString& text, int parent, int check) {
    // A parent must already exist, so every parent index is lower than its child's; this keeps the
    // tree free of cycles and lets the parent walks and the ComputeGroup recursion end. A parent
    // of -1 makes a top-level row.
    if (parent < -1 || parent >= GetRowCount()) return -1;
    // An out-of-range check becomes 3 (no check box) rather than failing the call.
    if (check < kVXReportUnchecked || check > kVXReportNoCheck) check = kVXReportNoCheck;
    const int index = GetRowCount();
    rows_.push_back(Row{text, parent, check, {}});
    // Children are appended in index order, which is also the order ComputeGroup visits them.
    if (parent >= 0) rows_[static_cast<size_t>(parent)].children.push_back(index);
    // A new leaf can change its group's state at once: adding an unchecked row under a fully
    // checked group turns the group to partly checked (2).
    if (checkBoxes_ && groupStates_) RecomputeGroups();
    Invalidate();
    return index;
}

void VXReportCtrl::RemoveAllRows() {
    // Selection and scroll are reset with the rows so both stay in range; no check notification is
    // sent.
    rows_.clear();
    selected_ = -1;
    top_ = 0;
    Invalidate();
}

VXString VXReportCtrl::GetRowText(int row) const {
    return row >= 0 && row < GetRowCount() ? rows_[static_cast<size_t>(row)].text : VXString();
}

int VXReportCtrl::GetRowParent(int row) const {
    return row >= 0 && row < GetRowCount() ? rows_[static_cast<size_t>(row)].parent : -1;
}

int VXReportCtrl::GetRowDepth(int row) const {
    int depth = 0;
    // Counts ancestors by following parent links until -1; a row that does not exist gets -1 from
    // GetRowParent and so depth 0.
    for (int parent = GetRowParent(row); parent >= 0; parent = GetRowParent(parent)) ++depth;
    return depth;
}

bool VXReportCtrl::HasChildRows(int row) const {
    return row >= 0 && row < GetRowCount() && !rows_[static_cast<size_t>(row)].children.empty();
}

int VXReportCtrl::GetCheckState(int row) const {
    return row >= 0 && row < GetRowCount() ? rows_[static_cast<size_t>(row)].check : kVXReportNoCheck;
}

// Only leaves store the state; a row with children passes it to each child and keeps its own value
// until RecomputeGroups derives it. The row must be a valid index.
void VXReportCtrl::SetStateBelow(int row, int state) {
    Row& r = rows_[static_cast<size_t>(row)];
    if (r.children.empty()) {
        r.check = state;
        return;
    }
    for (int child : r.children) SetStateBelow(child, state);
}

bool VXReportCtrl::SetCheckState(int row, int state) {
    // State 3 is accepted here, so a whole subtree can be set to have no check box.
    if (row < 0 || row >= GetRowCount() || state < kVXReportUnchecked || state > kVXReportNoCheck) return false;
    SetStateBelow(row, state);
    // Group recomputation, repaint and every notification follow from this one call.
    ChecksChanged();
    return true;
}

bool VXReportCtrl::ToggleCheck(int row) {
    // Toggles are refused while IsReallyEnabled is false, whichever path calls in: mouse, keyboard
    // or the accessible default action.
    if (!IsReallyEnabled()) return false;
    const int state = GetCheckState(row);
    if (row < 0 || row >= GetRowCount() || state == kVXReportNoCheck) return false;
    // Only checked goes to unchecked; unchecked and partly checked both become checked, so
    // toggling a partly checked group checks every row below it.
    return SetCheckState(row, state == kVXReportChecked ? kVXReportUnchecked : kVXReportChecked);
}

void VXReportCtrl::EnableCheckBoxes(bool enable) {
    checkBoxes_ = enable;
    Invalidate();
}

// Only stores the flag; states are not recomputed until the next row is added or a check changes.
void VXReportCtrl::EnableGroupStates(bool enable) { groupStates_ = enable; }

int VXReportCtrl::ComputeGroup(int row) {
    Row& r = rows_[static_cast<size_t>(row)];
    if (r.children.empty()) {
        // A leaf counts as a group only when IsGroupRow says so (in VXFileAssociationsReportCtrl,
        // a top-level row with no types), and then it is forced to unchecked.
        if (IsGroupRow(row)) r.check = kVXReportUnchecked;
        return r.check;
    }
    // Children first: a group's state rests on its rows' final states.
    int state = -1;
    for (int child : r.children) {
        const int childState = ComputeGroup(child);
        // A state of -1 means no child seen yet. The first child's state is taken as is, and any
        // later different state gives partly checked: children 1, 1, 0 give 1, then 2. The loop
        // does not stop at the first difference, because every child subtree must still be
        // recomputed.
        if (state == -1) {
            state = childState;
        } else if (state != childState) {
            state = kVXReportPartly;
        }
    }
    r.check = state;
    return state;
}

void VXReportCtrl::RecomputeGroups() {
    // Walks the roots in index order; since ComputeGroup recurses, each row is visited once per
    // call.
    for (int row = 0; row < GetRowCount(); ++row) {
        if (rows_[static_cast<size_t>(row)].parent == -1) ComputeGroup(row);
    }
}

void VXReportCtrl::ChecksChanged() {
    // States are recomputed before the repaint and the accessible event, so both see the final
    // group states.
    if (checkBoxes_ && groupStates_) RecomputeGroups();
    Invalidate();
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
    // The hook may destroy the control; the probe tells whether it is still alive before the
    // parent is sent the command.
    VXWndDeleteProbe probe(this);
    OnChecksChanged();
    if (!probe.IsDeleted()) SendCommandToParent(GetId(), kVXReportCheckChanged);
}

int VXReportCtrl::GetRowHeight() const {
    const int dpi = Dpi();
    // Measures a sample line in the plain font. A row is the larger of the scaled minimum and the
    // text height plus a 4-unit margin: at 96 dpi with a 16-pixel line, max(20, 20) = 20.
    const SIZE text = VXMeasurePlainText(VXString(u"Ag"), 0, 0, DT_SINGLELINE, dpi);
    return std::max<int>(::MulDiv(kRowUnits, dpi, 96), text.cy + ::MulDiv(4, dpi, 96));
}

int VXReportCtrl::VisibleRowCount() const {
    const int height = GetRowHeight();
    // The 2 pixels are the top and bottom border. A 162-pixel tall control with 20-pixel rows
    // shows 8 rows; at least 1 is reported even when the control is shorter than a row.
    return height > 0 ? std::max(1, static_cast<int>(rect_.bottom - rect_.top - 2) / height) : 1;
}

void VXReportCtrl::ScrollTo(int firstRow) {
    // The last valid first row still leaves a full page visible: 12 rows with 8 visible allow top_
    // from 0 to 4.
    const int last = std::max(0, GetRowCount() - VisibleRowCount());
    const int top = std::clamp(firstRow, 0, last);
    if (top == top_) return;
    top_ = top;
    Invalidate();
}

RECT VXReportCtrl::GetRowRect(int row) const {
    const int height = GetRowHeight();
    // Positions are relative to top_, so rows scrolled above the page get tops above the control;
    // the 1-pixel inset keeps rows inside the border.
    const int top = rect_.top + 1 + (row - top_) * height;
    return RECT{rect_.left + 1, top, rect_.right - 1, top + height};
}

RECT VXReportCtrl::GetCheckRect(int row) const {
    const int dpi = Dpi();
    const RECT line = GetRowRect(row);
    // The box takes the skin's "Checked" element size, or 13 by 13 units scaled, and is indented 4
    // units plus 18 per depth level. At 96 dpi a depth-2 row's box starts 40 pixels into the row.
    const SIZE box = VXSkinElementSize(L"Checked", dpi, SIZE{::MulDiv(13, dpi, 96), ::MulDiv(13, dpi, 96)});
    const int left = line.left + ::MulDiv(4, dpi, 96) + GetRowDepth(row) * ::MulDiv(kIndentUnits, dpi, 96);
    // Centres the box vertically in the row.
    const int top = line.top + (line.bottom - line.top - box.cy) / 2;
    return RECT{left, top, left + box.cx, top + box.cy};
}

int VXReportCtrl::RowFromPoint(POINT point, bool* onCheck) const {
    if (onCheck) *onCheck = false;
    if (!::PtInRect(&rect_, point)) return -1;
    const int height = GetRowHeight();
    if (height <= 0) return -1;
    // Integer division maps the y offset to a row. A point on the top border gives -1 / height,
    // which truncates to 0, so it counts as the first visible row.
    const int row = top_ + static_cast<int>(point.y - rect_.top - 1) / height;
    // Points past the last row, or below the visible page, hit no row, even where a partial row is
    // drawn.
    if (row < 0 || row >= GetRowCount() || row >= top_ + VisibleRowCount()) return -1;
    if (onCheck && checkBoxes_ && GetCheckState(row) != kVXReportNoCheck) {
        RECT box = GetCheckRect(row);
        // The box is grown by 2 units on each side to make it easier to hit.
        const int slack = ::MulDiv(2, Dpi(), 96);
        ::InflateRect(&box, slack, slack);
        *onCheck = ::PtInRect(&box, point) != FALSE;
    }
    return row;
}

void VXReportCtrl::SelectRow(int row) {
    // A row of -1 clears the selection; selecting the current row again does nothing and raises no
    // accessible event.
    if (row < -1 || row >= GetRowCount() || row == selected_) return;
    selected_ = row;
    // Before the control has its place there is nothing to scroll into view.
    if (row >= 0 && !::IsRectEmpty(&rect_)) {
        // Scrolls just enough: a row above the page becomes the first, a row below becomes the
        // last. With 8 visible rows and top_ 0, selecting row 10 scrolls to 3.
        if (row < top_) ScrollTo(row);
        if (row >= top_ + VisibleRowCount()) ScrollTo(row - VisibleRowCount() + 1);
    }
    Invalidate();
    NotifyAccessibleEvent(EVENT_OBJECT_SELECTION);
}

// Eight rows plus the 2-pixel border, so VisibleRowCount gives exactly 8 at this height.
int VXReportCtrl::GetPreferredHeight(int) const { return GetRowHeight() * 8 + 2; }

void VXReportCtrl::OnDraw(HDC dc) {
    const int dpi = Dpi();
    const bool enabled = IsReallyEnabled();
    // The background is filled first, then the skin draws the frame; without a skin element a
    // sunken system edge is drawn.
    HBRUSH back = ::CreateSolidBrush(VXSkinColor(L"Report", L"BackColor", ::GetSysColor(COLOR_WINDOW)));
    ::FillRect(dc, &rect_, back);
    ::DeleteObject(back);
    if (!VXDrawSkinElement(dc, rect_, L"Report", enabled ? kVXStateNormal : kVXStateDisabled, dpi)) {
        RECT edge = rect_;
        ::DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    }
    const COLORREF text = enabled ? VXSkinColor(L"Report", L"TextColor", ::GetSysColor(COLOR_WINDOWTEXT))
                                  : VXSkinColor(L"Frame", L"DisabledTextColor", ::GetSysColor(COLOR_GRAYTEXT));
    // Group rows use their own skin colour only while enabled; when disabled, every row uses the
    // disabled text colour.
    const COLORREF groupText = enabled ? VXSkinColor(L"Report", L"GroupTextColor", text) : text;
    const int save = ::SaveDC(dc);
    ::IntersectClipRect(dc, rect_.left + 1, rect_.top + 1, rect_.right - 1, rect_.bottom - 1);
    // One row beyond the page is drawn so that a partly visible last row shows, clipped.
    const int last = std::min(GetRowCount(), top_ + VisibleRowCount() + 1);
    for (int row = top_; row < last; ++row) {
        const RECT line = GetRowRect(row);
        if (row == selected_) {
            RECT mark = line;
            // The selection uses the system highlight while focused and a fixed light grey
            // otherwise.
            HBRUSH selection = ::CreateSolidBrush(HasFocus() ? ::GetSysColor(COLOR_HIGHLIGHT) : RGB(0xE4, 0xE8, 0xED));
            ::FillRect(dc, &mark, selection);
            ::DeleteObject(selection);
        }
        RECT label = line;
        const RECT box = GetCheckRect(row);
        // The text starts where the box would be even when there is none, so rows without check
        // boxes keep their indentation.
        label.left = box.left;
        if (checkBoxes_ && GetCheckState(row) != kVXReportNoCheck) {
            const int state = GetCheckState(row);
            if (!VXDrawSkinImage(dc, box, CheckImage(state), dpi)) {
                RECT fallback = box;
                // Without the skin image the system check box is drawn; partly checked uses the
                // three-state button in its checked look.
                UINT flags = state == kVXReportPartly ? (DFCS_BUTTON3STATE | DFCS_CHECKED) : DFCS_BUTTONCHECK;
                if (state == kVXReportChecked) flags |= DFCS_CHECKED;
                ::DrawFrameControl(dc, &fallback, DFC_BUTTON, flags);
            }
            label.left = box.right + ::MulDiv(kGapUnits, dpi, 96);
        }
        const bool group = HasChildRows(row);
        // Selected text gets the highlight text colour only while focused; group rows (those with
        // children) are drawn bold.
        const COLORREF color = row == selected_ && HasFocus() ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : (group ? groupText : text);
        VXDrawPlainText(dc, label, rows_[static_cast<size_t>(row)].text, group ? kVXFontBold : 0, color,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, dpi);
    }
    ::RestoreDC(dc, save);
}

bool VXReportCtrl::OnLButtonDown(POINT point, UINT) {
    bool onCheck = false;
    const int row = RowFromPoint(point, &onCheck);
    // Clicks outside every row are still reported as handled.
    if (row < 0) return true;
    SelectRow(row);
    // Selects first, so a click on a box both selects and toggles its row.
    if (onCheck) ToggleCheck(row);
    return true;
}

bool VXReportCtrl::OnLButtonDblClk(POINT point, UINT) {
    // A double click on the text toggles the row as a click on its box would.
    bool onCheck = false;
    const int row = RowFromPoint(point, &onCheck);
    // onCheck is not used, so a double click anywhere on a row toggles it.
    if (row >= 0) ToggleCheck(row);
    return true;
}

bool VXReportCtrl::OnMouseWheel(POINT, int delta, UINT) {
    // One wheel notch (120) moves three rows, and ScrollTo clamps the result. Deltas smaller than
    // a notch truncate to no movement.
    ScrollTo(top_ - delta / WHEEL_DELTA * 3);
    return true;
}

bool VXReportCtrl::OnKeyDown(UINT key, int, UINT) {
    const int count = GetRowCount();
    if (count == 0) return false;
    switch (key) {
        // With nothing selected (-1), both Up and Down select row 0.
        case VK_UP: SelectRow(std::max(0, selected_ - 1)); return true;
        case VK_DOWN: SelectRow(std::min(count - 1, selected_ + 1)); return true;
        case VK_HOME: SelectRow(0); return true;
        case VK_END: SelectRow(count - 1); return true;
        case VK_PRIOR: SelectRow(std::max(0, selected_ - VisibleRowCount())); return true;
        // From no selection, Page Down starts at row 0 and moves a page from there.
        case VK_NEXT: SelectRow(std::min(count - 1, std::max(0, selected_) + VisibleRowCount())); return true;
        case VK_SPACE:
            if (selected_ >= 0) ToggleCheck(selected_);
            return true;
        default: return false;
    }
}

long VXReportCtrl::GetAccessibleRowRole(int row) const {
    // Rows are reported as check buttons only while check boxes are shown and the row has one.
    if (checkBoxes_ && GetCheckState(row) != kVXReportNoCheck) return ROLE_SYSTEM_CHECKBUTTON;
    return ROLE_SYSTEM_OUTLINEITEM;
}

long VXReportCtrl::GetAccessibleRowState(int row) const {
    long state = STATE_SYSTEM_SELECTABLE;
    if (row == selected_) state |= STATE_SYSTEM_SELECTED;
    // Rows outside the scrolled page are reported as invisible and offscreen.
    if (row < top_ || row >= top_ + VisibleRowCount()) state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    if (checkBoxes_) {
        if (GetCheckState(row) == kVXReportChecked) state |= STATE_SYSTEM_CHECKED;
        if (GetCheckState(row) == kVXReportPartly) state |= STATE_SYSTEM_MIXED;
    }
    return state;
}

RECT VXReportCtrl::GetAccessibleRowRect(int row) const { return GetRowRect(row); }

int VXFileAssociationsReportCtrl::AddType(int group, const VXString& text, bool checked) {
    // Types go only under top-level rows, so a type is never nested under another type.
    if (group < 0 || group >= GetRowCount() || GetRowParent(group) != -1) return -1;
    return AddRow(text, group, checked ? kVXReportChecked : kVXReportUnchecked);
}

std::vector<int> VXFileAssociationsReportCtrl::GetGroups() const {
    std::vector<int> groups;
    for (int row = 0; row < GetRowCount(); ++row) {
        // Group indices come out in ascending order.
        if (GetRowParent(row) == -1) groups.push_back(row);
    }
    return groups;
}
