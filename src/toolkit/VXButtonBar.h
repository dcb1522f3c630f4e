// The bottom button bar of a popup, as the popups use it: buttons by command id in a left and a right
// group. The popups talk to their bar only through this interface, so a skinned bar can replace the
// default one (VXSetButtonBarFactory) without the popups changing.
// Thread: the popup's user-interface thread.
#pragma once

#include <memory>

#include "foundation/VXString.h"
#include "toolkit/VXControlWnd.h"

class IVXButtonBar {
public:
    virtual ~IVXButtonBar() = default;
    // The bar as a control of its popup (owned by the bar object).
    virtual VXControlWnd* GetControl() = 0;
    // Adds a button that sends |id| to the popup when clicked. |left|: in the left group (placed from
    // the left edge rightwards), else in the right group (its last button rightmost). |text| is shown
    // as given (callers translate). False when |id| is already there.
    virtual bool AddButton(int id, const VXString& text, bool left) = 0;
    virtual bool SetButtonText(int id, const VXString& text) = 0;
    virtual bool EnableButton(int id, bool enable) = 0;
    virtual bool ShowButton(int id, bool show) = 0;
    // The button control of |id|, or null.
    virtual VXControlWnd* GetButton(int id) = 0;
    // Height of one button in pixels for the bar's popup window (|window| may be null before creation).
    virtual int GetButtonHeight(HWND window) const = 0;
};

// Makes a bar for a popup. The default factory makes the skinned bar (VXPopupBottomButtonsWnd).
using VXButtonBarFactory = std::unique_ptr<IVXButtonBar> (*)();
// Replaces the factory (null: back to the skinned bar); returns the previous one.
VXButtonBarFactory VXSetButtonBarFactory(VXButtonBarFactory factory);
std::unique_ptr<IVXButtonBar> VXCreateButtonBar();
