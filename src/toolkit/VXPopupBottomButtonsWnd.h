// The bottom button bar of the toolkit's popups, drawn with the skin: a left group of buttons placed
// from the left edge rightwards and a right group placed from the right edge leftwards (its last
// button rightmost). Each button is a VXButton that sends its id to the popup. This is the bar the
// popups get from VXCreateButtonBar.
// Thread: the popup's user-interface thread.
#pragma once

#include <vector>

#include "toolkit/VXButtonBar.h"
#include "toolkit/VXButtons.h"

class VXPopupBottomButtonsWnd : public VXControlWnd, public IVXButtonBar {
public:
    VX_DECLARE_WND_CLASS(VXPopupBottomButtonsWnd, VXControlWnd)
    VXPopupBottomButtonsWnd() = default;
    ~VXPopupBottomButtonsWnd() override;

    bool IsAccessible() const override { return false; }
    void Layout() override;

    VXControlWnd* GetControl() override { return this; }
    bool AddButton(int id, const VXString& text, bool left) override;
    bool SetButtonText(int id, const VXString& text) override;
    bool EnableButton(int id, bool enable) override;
    bool ShowButton(int id, bool show) override;
    VXControlWnd* GetButton(int id) override;
    // The height of the skin's "Frame::Button" at the window's DPI (23 units when the skin leaves it
    // open).
    int GetButtonHeight(HWND window) const override;
    // The width of one button: the element's width, or wider for a long label.
    int GetButtonWidth(HWND window, const VXButton* button) const;
    int GetPreferredHeight(int) const override { return GetButtonHeight(GetHandle()); }

private:
    struct Entry {
        int id;
        bool left;
        VXButton* button;  // owned through the control list
    };
    std::vector<Entry> entries_;
};
