/*
 * Keeps a layout rectangle that shrinks as pieces are taken from it. Each Take method returns a
 * strip from one edge and moves that edge inward by the strip plus the gap. The edge never passes
 * the opposite one, so the remaining rectangle never inverts. PlaceBox only computes a box and
 * leaves the edges alone. AddControl asks a control for its preferred width, then for its height
 * at that width, places it at the top and moves the top down. Indent shifts the left edge without
 * clamping, so every width or height is read through RectWidth or RectHeight, which floor at zero.
 */
#include "toolkit/CLayoutHelper.h"

#include <algorithm>

#include "toolkit/VXControlWnd.h"
#include "toolkit/VXToolkit.h"

namespace {

int RectWidth(const RECT& r) { return std::max(0, static_cast<int>(r.right - r.left)); }
int RectHeight(const RECT& r) { return std::max(0, static_cast<int>(r.bottom - r.top)); }

}  // namespace

// A negative gap becomes 0, and an inverted area collapses to zero width or height at its left or
// top edge.
CLayoutHelper::CLayoutHelper(const RECT& area, int gap) : rect_(area), gap_(gap < 0 ? 0 : gap) {
    if (rect_.right < rect_.left) rect_.right = rect_.left;
    if (rect_.bottom < rect_.top) rect_.bottom = rect_.top;
}

CLayoutHelper CLayoutHelper::ForWindow(HWND window, const RECT& area) { return CLayoutHelper(area, VXScaleUnits(window, 8)); }

RECT CLayoutHelper::TakeLeft(int width) {
    width = std::clamp(width, 0, RectWidth(rect_));
    const RECT strip{rect_.left, rect_.top, rect_.left + width, rect_.bottom};
    // The gap is added only while room is left. Example: left 0, right 100, gap 8: TakeLeft(30)
    // gives 0..30 and moves left to 38; a later TakeLeft(200) is clamped to the 62 left, gives
    // 38..100, and left stops at 100 rather than 108.
    rect_.left = std::min<LONG>(rect_.right, strip.right + gap_);
    return strip;
}

RECT CLayoutHelper::TakeRight(int width) {
    width = std::clamp(width, 0, RectWidth(rect_));
    const RECT strip{rect_.right - width, rect_.top, rect_.right, rect_.bottom};
    rect_.right = std::max<LONG>(rect_.left, strip.left - gap_);
    return strip;
}

RECT CLayoutHelper::TakeTop(int height, bool moveEdge) {
    height = std::clamp(height, 0, RectHeight(rect_));
    const RECT strip{rect_.left, rect_.top, rect_.right, rect_.top + height};
    if (moveEdge) rect_.top = std::min<LONG>(rect_.bottom, strip.bottom + gap_);
    return strip;
}

RECT CLayoutHelper::TakeBottom(int height) {
    height = std::clamp(height, 0, RectHeight(rect_));
    const RECT strip{rect_.left, rect_.bottom - height, rect_.right, rect_.bottom};
    rect_.bottom = std::max<LONG>(rect_.top, strip.top - gap_);
    return strip;
}

RECT CLayoutHelper::PlaceBox(Edge edge, SIZE size, bool centred, bool fit) const {
    int w = std::max(0, static_cast<int>(size.cx));
    int h = std::max(0, static_cast<int>(size.cy));
    const int availableW = RectWidth(rect_);
    const int availableH = RectHeight(rect_);
    // Cross-multiplied in 64 bits so large sizes cannot overflow. Example: a 200x100 box in a
    // 100x100 space: 200*100 > 100*100, so the width is the tighter side and the box becomes
    // 100x50.
    if (fit && w > 0 && h > 0 && (w > availableW || h > availableH)) {
        // Scaled down by the tighter side, proportions kept.
        if (static_cast<long long>(w) * availableH > static_cast<long long>(h) * availableW) {
            h = static_cast<int>(static_cast<long long>(h) * availableW / w);
            w = availableW;
        } else {
            w = static_cast<int>(static_cast<long long>(w) * availableH / h);
            h = availableH;
        }
    }
    // Without fit, or with a zero side, an oversized box is simply clipped to the space left.
    w = std::min(w, availableW);
    h = std::min(h, availableH);
    int left = rect_.left;
    int top = rect_.top;
    switch (edge) {
        case kLeft:
        case kRight:
            left = edge == kLeft ? rect_.left : rect_.right - w;
            top = centred ? rect_.top + (availableH - h) / 2 : rect_.top;
            break;
        case kTop:
        case kBottom:
            top = edge == kTop ? rect_.top : rect_.bottom - h;
            left = centred ? rect_.left + (availableW - w) / 2 : rect_.left;
            break;
    }
    return RECT{left, top, left + w, top + h};
}

RECT CLayoutHelper::AddControl(VXControlWnd* control, int gapBelow, Width width) {
    if (!control) return RECT{rect_.left, rect_.top, rect_.left, rect_.top};
    const int available = RectWidth(rect_);
    int w = available;
    if (width != kFullWidth) {
        const int preferred = control->GetPreferredWidth();
        // A preferred width of zero or less falls back to the full remaining width.
        if (preferred > 0) w = std::min(preferred, available);
    }
    const int h = std::min(control->GetPreferredHeight(w), RectHeight(rect_));
    // A control that needs no height gets an empty rectangle at the current top, and the top does
    // not move, so it takes neither room nor a gap.
    if (h <= 0) {
        const RECT empty{rect_.left, rect_.top, rect_.left, rect_.top};
        control->SetRect(empty);
        return empty;
    }
    const int left = width == kPreferredCentred ? rect_.left + (available - w) / 2 : rect_.left;
    const RECT placed{left, rect_.top, left + w, rect_.top + h};
    control->SetRect(placed);
    // The gap below is also cut off at the bottom edge, so the top never passes the bottom.
    rect_.top = std::min<LONG>(rect_.bottom, placed.bottom + (gapBelow < 0 ? gap_ : gapBelow));
    return placed;
}

// Not clamped, so an Outdent always undoes its Indent; a left edge beyond the right one leaves no width.
void CLayoutHelper::Indent(int pixels) { rect_.left += pixels; }
