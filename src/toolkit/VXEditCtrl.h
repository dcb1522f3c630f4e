// The edit field and the read-only text view (the licence): unlike the other controls these are real
// child windows of the system's edit control under the toolkit's class "Vexton Universal Edit Class",
// so typing, selection, the clipboard, input methods and screen readers behave as everywhere else in
// Windows. The control itself is windowless like the others: pages lay it out, it draws the skin's
// "Frame::Edit" around its window and moves, shows, hides, enables and focuses the window with it.
//
// The window is made when the control has a host whose window exists (on the first SetRect or
// Show after that) and goes with the control. Its accessible object is the control's: the name comes
// from the label attached to the control (VXCompositeWnd::AttachLabel), the role is editable text,
// the value is the text.
// Changes of the text are sent to the parent as a command with the control's id and EN_CHANGE.
// Thread: the host's user-interface thread.
#pragma once

#include <windows.h>

#include <memory>

#include "toolkit/VXControlWnd.h"

class VXEditCtrl : public VXControlWnd {
public:
    VX_DECLARE_WND_CLASS(VXEditCtrl, VXControlWnd)
    enum class Kind {
        kField,         // one line, editable
        kReadOnlyText,  // many lines, read only, scrolls (the licence)
    };
    explicit VXEditCtrl(Kind kind = Kind::kField);
    ~VXEditCtrl() override;

    Kind GetKind() const { return kind_; }
    bool IsReadOnly() const { return kind_ == Kind::kReadOnlyText; }
    // The text of the window (or the text it will get when it is made). A read-only text has its lone
    // "\n" line breaks made "\r\n".
    VXString GetText() const override;
    void SetText(const VXString& text) override;
    // The height a read-only text asks for (pixels); a field asks for one line of the skin's
    // "Frame::Edit".
    void SetTextViewHeight(int pixels) { textViewHeight_ = pixels; }

    HWND GetChildWindow() const override;
    // Makes the window when the host's window exists. True when it exists afterwards.
    bool EnsureWindow();

    bool AcceptsFocus() const override { return IsReallyEnabled() && IsReallyVisible(); }
    void SetRect(const RECT& rect) override;
    void OnShownOrEnabledChanged() override;
    void OnSetFocus() override;
    void OnDraw(HDC dc) override;
    int GetPreferredHeight(int width) const override;
    bool OnChildCommand(int code) override;
    HBRUSH OnChildColor(HDC dc) override;

    long GetAccessibleRole() const override { return ROLE_SYSTEM_TEXT; }
    long GetAccessibleState() const override { return IsReadOnly() ? STATE_SYSTEM_READONLY : 0; }
    VXString GetAccessibleValue() const override { return GetText(); }
    bool SetAccessibleValue(const VXString& value) override;

private:
    class Window;
    RECT WindowRect() const;
    int Dpi() const;
    const Kind kind_;
    std::unique_ptr<Window> window_;
    int textViewHeight_ = 0;
    HBRUSH background_ = nullptr;
    COLORREF backgroundColor_ = 0;
};
