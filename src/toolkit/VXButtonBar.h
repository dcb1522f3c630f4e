// The bottom button bar of a popup, as the popups use it: buttons by command id in a left and a right
// group. The popups talk to their bar only through this interface, so a skinned bar can replace the
// plain one (VXSetButtonBarFactory) without the popups changing.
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

// Makes a bar for a popup. The default factory makes the plain bar (VXSimpleButtonBar).
using VXButtonBarFactory = std::unique_ptr<IVXButtonBar> (*)();
// Replaces the factory (null: back to the plain bar); returns the previous one.
VXButtonBarFactory VXSetButtonBarFactory(VXButtonBarFactory factory);
std::unique_ptr<IVXButtonBar> VXCreateButtonBar();

// A plain push button drawn with the system's look: clicked with the mouse, Enter or Space, it sends
// its id to its parent. Used by the plain bar until a skinned one replaces it.
class VXSimpleButton : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXSimpleButton, VXControlWnd)
    bool AcceptsFocus() const override { return IsReallyEnabled() && IsReallyVisible(); }
    void OnDraw(HDC dc) override;
    bool OnLButtonDown(POINT point, UINT keys) override;
    bool OnLButtonUp(POINT point, UINT keys) override;
    void OnCaptureLost() override;
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;
    bool Click() override;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }
    VXString GetDefaultActionName() const override { return VXString(u"Press"); }

private:
    bool pressed_ = false;
};

class VXSimpleButtonBar : public VXControlWnd, public IVXButtonBar {
public:
    VX_DECLARE_WND_CLASS(VXSimpleButtonBar, VXControlWnd)
    bool IsAccessible() const override { return false; }
    void Layout() override;

    VXControlWnd* GetControl() override { return this; }
    bool AddButton(int id, const VXString& text, bool left) override;
    bool SetButtonText(int id, const VXString& text) override;
    bool EnableButton(int id, bool enable) override;
    bool ShowButton(int id, bool show) override;
    VXControlWnd* GetButton(int id) override;
    int GetButtonHeight(HWND window) const override;

private:
    struct Entry {
        int id;
        bool left;
        VXSimpleButton* button;
    };
    std::vector<Entry> entries_;
};
