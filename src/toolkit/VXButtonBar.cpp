/*
 * A process-wide factory pointer decides which bar VXCreateButtonBar makes. It starts as the
 * skinned bar, and setting null restores that default.
 */
#include "toolkit/VXButtonBar.h"

#include <algorithm>

#include "toolkit/VXPopupBottomButtonsWnd.h"

namespace {

std::unique_ptr<IVXButtonBar> MakeSkinnedBar() { return std::make_unique<VXPopupBottomButtonsWnd>(); }

VXButtonBarFactory g_factory = &MakeSkinnedBar;

}  // namespace

VXButtonBarFactory VXSetButtonBarFactory(VXButtonBarFactory factory) {
    VXButtonBarFactory previous = g_factory;
    g_factory = factory ? factory : &MakeSkinnedBar;
    return previous;
}

std::unique_ptr<IVXButtonBar> VXCreateButtonBar() { return g_factory(); }
