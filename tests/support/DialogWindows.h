// Finding, reading and answering the modal dialogs (message boxes and our own "#32770" dialogs) that
// the code under test shows, from a watcher thread of the test, so that no dialog waits for a person.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace vxtest {

// What a watcher saw of a dialog.
struct SeenDialog {
    bool found = false;
    std::wstring caption;
    std::wstring text;                  // the static control with id 0xFFFF
    std::vector<std::wstring> buttons;  // push buttons, in z-order (creation order)
};

inline std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Enumeration callbacks are named functions: they must be CALLBACK (stdcall on 32-bit Windows).
struct DialogSearch {
    DWORD processId;
    HWND found;
};

inline BOOL CALLBACK MatchDialogOfProcess(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD pid = 0;
    wchar_t name[16] = {};
    ::GetWindowThreadProcessId(window, &pid);
    ::GetClassNameW(window, name, 16);
    if (pid == search->processId && wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

inline BOOL CALLBACK CollectPushButtons(HWND child, LPARAM parameter) {
    wchar_t name[16] = {};
    ::GetClassNameW(child, name, 16);
    const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
    if (_wcsicmp(name, L"Button") == 0 && (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON)) {
        reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(child);
    }
    return TRUE;
}

// A visible top-level dialog of the process |processId|, or null.
inline HWND FindDialogOf(DWORD processId) {
    DialogSearch search{processId, nullptr};
    ::EnumWindows(MatchDialogOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A visible top-level dialog of this process, or null.
inline HWND FindOwnDialog() { return FindDialogOf(::GetCurrentProcessId()); }

// Reads |dialog| into |seen| and returns its push button labelled |answer| (null when none is).
inline HWND ReadDialog(HWND dialog, const std::wstring& answer, SeenDialog* seen) {
    seen->found = true;
    seen->caption = WindowText(dialog);
    if (HWND body = ::GetDlgItem(dialog, 0xFFFF)) seen->text = WindowText(body);
    std::vector<HWND> buttons;
    ::EnumChildWindows(dialog, CollectPushButtons, reinterpret_cast<LPARAM>(&buttons));
    HWND chosen = nullptr;
    for (HWND button : buttons) {
        seen->buttons.push_back(WindowText(button));
        if (!answer.empty() && seen->buttons.back() == answer) chosen = button;
    }
    return chosen;
}

// Presses |button| of |dialog|, or cancels the dialog when |button| is null.
inline void PressButton(HWND dialog, HWND button) {
    if (button) {
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
    } else {
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

}  // namespace vxtest
