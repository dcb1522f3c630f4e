// The wizard's buttons: push buttons, check boxes and radio buttons, windowless controls drawn with the
// skin's elements.
//
//   VXButtonBase  label, visual state (0 normal, 1 pointer over it, 2 pressed, 3 disabled), skin element
//                 (default "Frame::Button"), label colour from the element's "TextColor" and its
//                 variants, pointer capture while pressed, a repeat timer (id 5005), Enter and Space
//   VXButton      sends its command id to its parent when clicked
//   VXCheckbox    checked, unchecked or partly checked; toggles on activation ("CheckBox" and
//                 "Frame::Checkbox")
//   VXRadio       selected or not; selecting one clears the others of its VXRadioArray ("RadioButton"
//                 and "Frame::RadioButton")
//
// Labels are shown as written: every "&" is doubled before drawing, so a label never shows a mnemonic
// underline and a single "&" is an "&". Callers translate labels before setting them.
// Activation (a click, Enter, Space, the accessible default action) sends the control's id to its
// parent with BN_CLICKED after the control changed its own state.
// Thread: the host's user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "toolkit/VXControlWnd.h"

// The timer that repeats the command of a held button.
constexpr UINT_PTR kVXButtonRepeatTimer = 5005;

// Whether Space activates a focused button, from the two values the product's modules publish in the
// process information block (offsets 3160 and 3164): not when the second is 0 and the first at most
// 9999. The installer writes -1 to both, so Space works.
bool VXSpaceActivatesButtons(int32_t valueAt3160, int32_t valueAt3164);

class VXButtonBase : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXButtonBase, VXControlWnd)
    VXButtonBase();
    ~VXButtonBase() override;

    // The skin element the button is drawn with (and whose colours its label takes).
    const VXString& GetElementName() const { return element_; }
    void SetElementName(const VXString& name);
    // 0 normal, 1 pointer over it, 2 pressed (and the pointer over it), 3 disabled.
    int GetVisualState() const;
    // While the left button holds the button down, its command repeats every |milliseconds| (0: no
    // repeat, the default).
    void SetRepeatInterval(UINT milliseconds) { repeatMs_ = milliseconds; }
    UINT GetRepeatInterval() const { return repeatMs_; }

    // The label as it is drawn: every "&" doubled.
    static VXString DrawnLabel(const VXString& label);
    // The colour name for a visual state: "TextColor", "OverTextColor", "PressedTextColor",
    // "DisabledTextColor".
    static const wchar_t* LabelColorName(int visualState);
    // The label's colour for the current state: the state's colour of the element when the element
    // defines it, else its "TextColor", else the system's.
    COLORREF GetLabelColor() const;

    bool AcceptsFocus() const override { return IsReallyEnabled() && IsReallyVisible(); }
    // The default action: what a click does. False when disabled.
    bool Click() override;
    int GetPreferredHeight(int width) const override;
    int GetPreferredWidth() const override;

    bool OnLButtonDown(POINT point, UINT keys) override;
    bool OnLButtonUp(POINT point, UINT keys) override;
    bool OnLButtonDblClk(POINT point, UINT keys) override { return OnLButtonDown(point, keys); }
    bool OnMouseMove(POINT point, UINT keys) override;
    void OnMouseLeave() override;
    void OnCaptureLost() override;
    bool OnKeyDown(UINT key, int repeat, UINT flags) override;
    void OnTimer(UINT_PTR id) override;
    void OnKillFocus() override;
    void OnDraw(HDC dc) override;

    // The name as shown (an "&" is an "&"), or the attached label's.
    VXString GetAccessibleName() const override;
    long GetAccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }
    VXString GetDefaultActionName() const override;

protected:
    // What activation does beyond telling the parent (a check box toggles first).
    virtual void OnActivate() {}
    // Draws the face (element and label) for the current state at |dpi|.
    virtual void DrawButton(HDC dc, int dpi);
    // The element whose colours the label takes (the button's own element by default).
    virtual VXString GetColorElementName() const { return element_; }
    int Dpi() const;

private:
    void EndPress();
    VXString element_;
    UINT repeatMs_ = 0;
    bool pressed_ = false;  // the left button went down on it and is still held
    bool over_ = false;     // the pointer is over it
    bool keyDown_ = false;  // Space went down on it
};

class VXButton : public VXButtonBase {
public:
    VX_DECLARE_WND_CLASS(VXButton, VXButtonBase)
    VXButton() = default;
    VXButton(int id, const VXString& label) {
        SetId(id);
        SetText(label);
    }
};

// Check states of a VXCheckbox.
enum VXCheckState : int { kVXUnchecked = 0, kVXChecked = 1, kVXPartlyChecked = 2 };

class VXCheckbox : public VXButtonBase {
public:
    VX_DECLARE_WND_CLASS(VXCheckbox, VXButtonBase)
    VXCheckbox();
    explicit VXCheckbox(const VXString& label, bool checked = false);

    bool IsChecked() const { return state_ == kVXChecked; }
    int GetCheckState() const { return state_; }
    void SetChecked(bool checked) { SetCheckState(checked ? kVXChecked : kVXUnchecked); }
    // 0, 1 or 2; anything else is ignored.
    void SetCheckState(int state);

    long GetAccessibleRole() const override { return ROLE_SYSTEM_CHECKBUTTON; }
    long GetAccessibleState() const override;
    VXString GetDefaultActionName() const override;
    int GetPreferredWidth() const override;

protected:
    // Checked becomes unchecked; unchecked and partly checked become checked.
    void OnActivate() override { SetCheckState(state_ == kVXChecked ? kVXUnchecked : kVXChecked); }
    void DrawButton(HDC dc, int dpi) override;
    VXString GetColorElementName() const override { return VXString(u"Frame::Checkbox"); }

private:
    int state_ = kVXUnchecked;
};

class VXRadioArray;

class VXRadio : public VXButtonBase {
public:
    VX_DECLARE_WND_CLASS(VXRadio, VXButtonBase)
    VXRadio();
    explicit VXRadio(const VXString& label);
    ~VXRadio() override;

    bool IsSelected() const { return selected_; }
    // Selecting clears the other radios of the array.
    void SetSelected(bool selected);
    VXRadioArray* GetArray() const { return array_; }

    long GetAccessibleRole() const override { return ROLE_SYSTEM_RADIOBUTTON; }
    long GetAccessibleState() const override { return selected_ ? STATE_SYSTEM_CHECKED : 0; }
    VXString GetDefaultActionName() const override;
    int GetPreferredWidth() const override;

protected:
    void OnActivate() override { SetSelected(true); }
    void DrawButton(HDC dc, int dpi) override;
    VXString GetColorElementName() const override { return VXString(u"Frame::RadioButton"); }

private:
    friend class VXRadioArray;
    bool selected_ = false;
    VXRadioArray* array_ = nullptr;
};

// A group of radios of which at most one is selected. Does not own the radios (their page does); a
// radio leaves its array when it is deleted, and the array lets go of its radios when it goes.
class VXRadioArray {
public:
    VXRadioArray() = default;
    ~VXRadioArray();
    VXRadioArray(const VXRadioArray&) = delete;
    VXRadioArray& operator=(const VXRadioArray&) = delete;

    // Adds |radio| (false for null or a radio that is already in an array). A selected radio added
    // clears the others.
    bool Add(VXRadio* radio);
    void Remove(VXRadio* radio);
    int GetCount() const { return static_cast<int>(radios_.size()); }
    VXRadio* Get(int index) const;
    // The index of the selected radio, -1 for none.
    int GetSelectedIndex() const;
    // Selects the radio at |index| (clearing the others); -1 clears all. False when out of range.
    bool Select(int index);

private:
    friend class VXRadio;
    void OnSelected(VXRadio* radio);
    std::vector<VXRadio*> radios_;
};
