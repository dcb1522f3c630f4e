/*
 * Shows a modal question built at run time from a dialog template held in memory, and maps the
 * pressed button back to the caller's untranslated label. Show checks the labels and resolves the
 * default and cancel indexes. In silent mode it logs and returns the default at once; otherwise it
 * translates the labels, writes the template with TemplateWriter and runs DialogBoxIndirectParamW
 * with a DialogState. DialogProc keeps that state in DWLP_USER, sizes and places the controls
 * through Layout on WM_INITDIALOG, and ends the dialog with a button index that Show turns into
 * the answer.
 */
#include "Messages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Log.h"
#include "ModuleText.h"
#include "Translation.h"

namespace vxtools {

namespace {

constexpr const wchar_t* kSource = L"MessageBox";
// Show refuses more than eight labels, which keeps every button id well inside the WORD that the
// template stores.
constexpr int kMaxButtons = 8;

// Shared between Show and DialogProc through the dialog parameter. It lives on Show's stack, which
// outlasts the modal dialog.
struct DialogState {
    std::vector<std::wstring> labels;  // as shown (translated)
    // Index of the button that Enter presses. A cancelIndex of -1 means no label answers Escape or
    // the close box.
    int defaultIndex = 0;
    int cancelIndex = -1;
};

// Appends to a dialog template: every item is WORD-aligned, item headers DWORD-aligned.
class TemplateWriter {
public:
    // Pads with zero bytes up to the next multiple of |to|, so at 6 bytes Align(4) adds two.
    void Align(size_t to) {
        while (bytes_.size() % to) bytes_.push_back(0);
    }
    void Word(WORD w) { Raw(&w, sizeof w); }
    void Dword(DWORD d) { Raw(&d, sizeof d); }
    // Writes the string together with its terminating zero, as the text fields of a template
    // require.
    void Text(const std::wstring& s) {
        Raw(s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Writes one control: style, extended style, a placeholder position and size, the id, 0xFFFF
    // followed by a predefined class atom, the title, and an empty creation-data size.
    void Item(DWORD style, WORD id, WORD classAtom, const std::wstring& title) {
        Align(4);
        Dword(style);
        Dword(0);  // extended style
        Word(0);   // x, y, cx, cy: laid out in WM_INITDIALOG
        Word(0);
        Word(10);
        Word(10);
        Word(id);
        // 0xFFFF marks the next word as a class atom instead of a class name string.
        Word(0xFFFF);
        Word(classAtom);
        Text(title);
        Word(0);  // no creation data
    }
    // The template must be DWORD-aligned in memory: std::vector<uint8_t> storage comes from the heap.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    std::vector<uint8_t> bytes_;
};

// Sizes the dialog to its contents. The text is wrapped at no more than three fifths of the
// monitor's work area, and never narrower than 200 pixels. The buttons sit in a centred row below
// the text. The window is centred on a visible owner, or else on the work area, and is then kept
// inside the work area.
void Layout(HWND dialog, const DialogState& state) {
    HWND text = ::GetDlgItem(dialog, kMessageTextId);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    // MapDialogRect converts each field to pixels for this dialog's font, treating the four fields
    // as independent lengths.
    RECT units = {7, 7, 50, 14};  // margin, minimum button width and height, in dialog units
    ::MapDialogRect(dialog, &units);
    const int margin = units.left;
    const int minButton = units.right;
    const int buttonHeight = units.bottom;
    // For example, a 14-pixel margin gives an 8-pixel gap between buttons.
    const int gap = margin / 2 + 1;

    HMONITOR monitor = ::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    const int workWidth = info.rcWork.right - info.rcWork.left;
    // On a 1920-pixel work area the text is at most 1152 pixels wide.
    const int maxText = std::max(200, workWidth * 3 / 5);

    HDC dc = ::GetDC(dialog);
    HGDIOBJ old = ::SelectObject(dc, font);
    const int length = ::GetWindowTextLengthW(text);
    std::wstring body(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(text, body.data(), length + 1);
    body.resize(static_cast<size_t>(length));
    // With DT_CALCRECT and DT_WORDBREAK nothing is drawn; the width stays at most maxText and the
    // bottom is set to the height of the wrapped text.
    RECT textRect = {0, 0, maxText, 0};
    ::DrawTextW(dc, body.c_str(), static_cast<int>(body.size()), &textRect,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
    std::vector<int> widths;
    int buttonsWidth = 0;
    for (const std::wstring& label : state.labels) {
        SIZE size = {};
        ::GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
        // Each button is at least the minimum width, and is otherwise its label width plus one
        // margin on each side.
        widths.push_back(std::max(minButton, static_cast<int>(size.cx) + 2 * margin));
        buttonsWidth += widths.back();
    }
    // n buttons have n-1 gaps between them. The guard keeps an empty list from multiplying by -1.
    buttonsWidth += gap * static_cast<int>(state.labels.size() > 0 ? state.labels.size() - 1 : 0);
    ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);

    const int textWidth = static_cast<int>(textRect.right - textRect.left);
    // The text area is never shorter than one button height, so a one-line message still gets
    // room.
    const int textHeight = std::max(static_cast<int>(textRect.bottom - textRect.top), buttonHeight);
    const int clientWidth = std::max(textWidth, buttonsWidth) + 2 * margin;
    const int clientHeight = margin + textHeight + margin + buttonHeight + margin;

    ::MoveWindow(text, margin, margin, textWidth, textHeight, FALSE);
    // Centres the button row, so when the text is wider the row is offset by half the difference.
    int x = (clientWidth - buttonsWidth) / 2;
    const int y = margin + textHeight + margin;
    for (size_t i = 0; i < state.labels.size(); ++i) {
        ::MoveWindow(::GetDlgItem(dialog, kMessageFirstButtonId + static_cast<int>(i)), x, y, widths[i], buttonHeight,
                     FALSE);
        x += widths[i] + gap;
    }

    // Grows the client size by the caption and frame of the dialog's actual styles, which gives
    // the outer size that SetWindowPos needs.
    RECT frame = {0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT around = info.rcWork;
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    // A hidden or minimised owner gives no useful centre, so the work area is used instead.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
    int left = around.left + ((around.right - around.left) - width) / 2;
    int top = around.top + ((around.bottom - around.top) - height) / 2;
    // The max is applied last, so when the dialog is larger than the work area its left and top
    // edges stay on the work area.
    left = std::max(static_cast<int>(info.rcWork.left), std::min(left, static_cast<int>(info.rcWork.right) - width));
    top = std::max(static_cast<int>(info.rcWork.top), std::min(top, static_cast<int>(info.rcWork.bottom) - height));
    ::SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
            case WM_INITDIALOG: {
                auto* state = reinterpret_cast<DialogState*>(lParam);
                ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
                Layout(dialog, *state);
                const int defaultId = kMessageFirstButtonId + state->defaultIndex;
                ::SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
                if (state->cancelIndex < 0 && state->labels.size() > 1) {
                    // Without a cancel answer the close box would have nothing to answer.
                    ::EnableMenuItem(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
                }
                ::SetForegroundWindow(dialog);
                ::SetFocus(::GetDlgItem(dialog, defaultId));
                return FALSE;  // focus set here
            }
            case WM_COMMAND: {
                auto* state = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                if (!state) return FALSE;
                const int id = LOWORD(wParam);
                const int count = static_cast<int>(state->labels.size());
                // Button ids map straight to indexes, so id 1002 ends the dialog with 2.
                if (id >= kMessageFirstButtonId && id < kMessageFirstButtonId + count) {
                    ::EndDialog(dialog, id - kMessageFirstButtonId);
                    return TRUE;
                }
                // Escape and the close box send IDCANCEL. With several buttons and no cancel label
                // it is swallowed, and the dialog stays open.
                if (id == IDCANCEL) {
                    if (state->cancelIndex >= 0) {
                        ::EndDialog(dialog, state->cancelIndex);
                    } else if (count == 1) {
                        ::EndDialog(dialog, 0);
                    }
                    return TRUE;
                }
                if (id == IDOK) {
                    ::EndDialog(dialog, state->defaultIndex);
                    return TRUE;
                }
                return FALSE;
            }
            default:
                return FALSE;
        }
    } catch (...) {
        ::EndDialog(dialog, -1);
        // An EndDialog value of -1 reaches Show as a result below 0, which Show logs as a failure
        // and answers with -1.
        return TRUE;
    }
}

// Matches exactly and with case. With duplicate labels the first one wins, and -1 means the label
// is absent.
int IndexOf(const std::vector<std::wstring>& labels, std::wstring_view label) {
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == label) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int VXCALL MessageService::Show(HWND owner, const wchar_t* caption, const wchar_t* text, const wchar_t* const* labels,
                                int labelCount, const wchar_t* defaultLabel, const wchar_t* cancelLabel,
                                IVXDllString* chosen) {
    try {
        if (!labels || labelCount < 1 || labelCount > kMaxButtons) return -1;
        std::vector<std::wstring> given;
        for (int i = 0; i < labelCount; ++i) given.emplace_back(vxmod::In(labels[i]));
        DialogState state;
        // An unknown or missing default label falls back to the first button.
        state.defaultIndex = std::max(0, IndexOf(given, vxmod::In(defaultLabel)));
        state.cancelIndex = cancelLabel ? IndexOf(given, vxmod::In(cancelLabel)) : -1;
        const std::wstring captionText(vxmod::In(caption));
        const std::wstring bodyText(vxmod::In(text));

        // Silent mode builds nothing and answers with the untranslated default label.
        if (silent_) {
            const std::wstring& answer = given[static_cast<size_t>(state.defaultIndex)];
            log_.Line(kSource, L"(silent) " + captionText + L": " + bodyText + L" -> " + answer);
            vxmod::Out(chosen, answer);
            return state.defaultIndex;
        }

        // Only the labels that are shown are translated. given keeps the caller's text, which is
        // what the answer reports.
        for (const std::wstring& label : given) state.labels.push_back(translation_.TranslateText(label));
        TemplateWriter t;
        // Dialog header: style, extended style, item count for the text plus the buttons, position
        // and size in dialog units, menu and class words of 0, the caption, and then the point
        // size and face name that DS_SHELLFONT requires.
        t.Dword(DS_SHELLFONT | DS_MODALFRAME | DS_NOFAILCREATE | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        t.Dword(0);
        t.Word(static_cast<WORD>(1 + state.labels.size()));
        t.Word(0);  // x, y, cx, cy
        t.Word(0);
        t.Word(200);
        t.Word(80);
        t.Word(0);  // no menu
        t.Word(0);  // standard dialog class
        t.Text(captionText);
        t.Word(8);
        t.Text(L"MS Shell Dlg");
        // 0x0082 is the predefined static class and 0x0080 the button class.
        t.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, static_cast<WORD>(kMessageTextId), 0x0082,
               bodyText);
        for (size_t i = 0; i < state.labels.size(); ++i) {
            // Only the default button gets BS_DEFPUSHBUTTON, and the first button starts the tab
            // group.
            const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                (static_cast<int>(i) == state.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                                (i == 0 ? WS_GROUP : 0);
            t.Item(style, static_cast<WORD>(kMessageFirstButtonId + i), 0x0080, state.labels[i]);
        }

        log_.Line(kSource, captionText + L": " + bodyText);
        // Runs a modal loop until EndDialog is called, and state stays valid for that whole time.
        const INT_PTR result = ::DialogBoxIndirectParamW(module_, t.Get(), owner, DialogProc, reinterpret_cast<LPARAM>(&state));
        // Any value outside 0..labelCount-1 is a failure, including -1 when the dialog could not
        // be created.
        if (result < 0 || result >= labelCount) {
            log_.Line(kSource, L"The message could not be shown (error " + std::to_wstring(::GetLastError()) + L")",
                      kVXLogError);
            return -1;
        }
        const std::wstring& answer = given[static_cast<size_t>(result)];
        log_.Line(kSource, L"Answer: " + answer);
        vxmod::Out(chosen, answer);
        return static_cast<int>(result);
    } catch (...) {
        return -1;
    }
}

}  // namespace vxtools
