// Placing controls in a rectangle: pages and popups carve their controls out of a layout rectangle
// (pixels, the host's client coordinates) with a default gap.
//
//   strips   TakeLeft/TakeRight(width), TakeTop/TakeBottom(height): the strip at that edge; the edge
//            then moves inward by the size plus the gap (TakeTop may leave the edge where it is)
//   boxes    PlaceBox: a box of a given size at an edge, optionally centred across it or scaled down
//            to fit while keeping its proportions; the edges stay
//   controls AddControl: top to bottom, each control gets the remaining width (or its preferred width,
//            left-aligned or centred), the height it needs at that width and a gap below it; a control
//            that needs no height gets an empty rectangle and takes no room
//   groups   Indent/Outdent move the left edge inward for a group of choices and back
//
// Sizes never go negative: a strip larger than what is left gets what is left.
// Thread: any (no windows are touched except the controls AddControl places).
#pragma once

#include <windows.h>

class VXControlWnd;

class CLayoutHelper {
public:
    enum Edge { kLeft, kTop, kRight, kBottom };
    enum Width { kFullWidth, kPreferredLeft, kPreferredCentred };

    // |gap|: pixels between pieces (and below controls unless AddControl is given another).
    CLayoutHelper(const RECT& area, int gap);
    // The gap of 8 units scaled for |window| (null: the primary screen).
    static CLayoutHelper ForWindow(HWND window, const RECT& area);

    RECT GetRect() const { return rect_; }
    int GetGap() const { return gap_; }
    void SetGap(int gap) { gap_ = gap < 0 ? 0 : gap; }
    bool IsEmpty() const { return rect_.right <= rect_.left || rect_.bottom <= rect_.top; }

    RECT TakeLeft(int width);
    RECT TakeRight(int width);
    RECT TakeTop(int height, bool moveEdge = true);
    RECT TakeBottom(int height);
    RECT PlaceBox(Edge edge, SIZE size, bool centred, bool fit) const;

    // Places |control| below what was placed before (see above) and returns its rectangle. |gapBelow|
    // negative: the default gap.
    RECT AddControl(VXControlWnd* control, int gapBelow = -1, Width width = kFullWidth);

    void Indent(int pixels);
    void Outdent(int pixels) { Indent(-pixels); }

private:
    RECT rect_;
    int gap_;
};
