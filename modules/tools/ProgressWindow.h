// The progress window: a top-level window of the module's own class on a thread of its own, with the
// text, the sub-text, the skin's progress bar and a Cancel button. Created hidden; shown when the show
// delay has passed. Cancel (or the close box) disables the button and calls the caller's
// SetCancel(true) once, on the window's thread.
#pragma once

#include <windows.h>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;
class TranslationService;
class DrawingService;

// Window class of the progress window (tests find the window by it).
#define VX_PROGRESS_WINDOW_CLASS L"Vexton Progress Window Class"
constexpr int kProgressCancelId = IDCANCEL;

class ProgressWindowFactory final : public IVXProgressWindowFactory {
public:
    ProgressWindowFactory(LogService& log, TranslationService& translation, DrawingService& drawing, HINSTANCE module)
        : log_(log), translation_(translation), drawing_(drawing), module_(module) {}

    IVXProgressWindow* VXCALL Create(HWND owner, const wchar_t* title, const wchar_t* text, int showDelayMs,
                                     IVXCancelTarget* cancel) override;

private:
    LogService& log_;
    TranslationService& translation_;
    DrawingService& drawing_;
    HINSTANCE module_;
};

}  // namespace vxtools
