/*
 * Runs a progress window on a thread of its own and lets any thread feed it. The caller's thread
 * only writes under lock_ and posts private messages. The window thread reads those values, sizes
 * and paints the window, and reports Cancel back through IVXCancelTarget. Create constructs the
 * object and waits in Start until the window exists. Release closes the window, waits for the
 * thread to end and then deletes the object, so the caller must not touch the object after
 * Release.
 */
#include "ProgressWindow.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "Drawing.h"
#include "GdiScope.h"
#include "Log.h"
#include "ModuleText.h"
#include "Translation.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {

// Source name for every log line written from this file.
constexpr const wchar_t* kSource = L"ProgressWindow";
// Control IDs of the two text lines; Update sets their text through SetDlgItemTextW with these
// IDs.
constexpr int kTextId = 100;
constexpr int kSubTextId = 101;
// The one-shot timer that shows the window once the delay has passed; Show kills it.
constexpr UINT kShowTimer = 1;
// Other threads post these two private messages so that every change to the window happens on the
// window's own thread.
constexpr UINT kUpdateMessage = WM_APP + 1;
constexpr UINT kCloseMessage = WM_APP + 2;
// How long Create waits for the window's thread to make the window, and Release for it to end.
constexpr DWORD kThreadWait = 10000;
// Layout in units.
constexpr int kClientWidth = 360;
// Units are pixels at 96 dpi; Px scales them to the screen's dpi.
constexpr int kMargin = 11;
constexpr int kBarHeight = 15;

// The object owns itself: it is deleted only in Release, and only once its thread has ended.
class ProgressWindow final : public IVXProgressWindow {
public:
    // A negative delay is treated as 0, which means "show at once". Whether the Cancel button
    // exists is fixed here: it exists only when a cancel target is given.
    ProgressWindow(LogService& log, TranslationService& translation, DrawingService& drawing, HINSTANCE module,
                   HWND owner, std::wstring title, std::wstring text, int delay, IVXCancelTarget* cancel)
        : log_(log),
          translation_(translation),
          drawing_(drawing),
          module_(module),
          owner_(owner),
          title_(std::move(title)),
          text_(std::move(text)),
          delay_(std::max(0, delay)),
          cancel_(cancel),
          cancelButton_(cancel != nullptr) {
        ::InitializeCriticalSection(&lock_);
    }

    ~ProgressWindow() { ::DeleteCriticalSection(&lock_); }

    // The manual-reset event wakes Start, and so does the end of the thread if Run fails. Success
    // is judged only by whether window_ was set, so a timeout after kThreadWait is also a failure.
    bool Start() {
        ready_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!ready_) return false;
        thread_.reset(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
        if (!thread_) return false;
        const HANDLE waits[2] = {ready_.get(), thread_.get()};
        ::WaitForMultipleObjects(2, waits, FALSE, kThreadWait);
        return window_.load() != nullptr;
    }

    // Release waits for the thread before deleting. Without that wait, the window procedure and
    // message loop would go on using a freed object.
    void VXCALL Release() override {
        {
            CriticalSectionLock lock(lock_);
            // Clearing this under the lock also waits for any SetCancel call that Cancel has in
            // progress.
            cancel_ = nullptr;  // the caller's object may be gone once Release returns
        }
        if (HWND window = window_.load()) ::PostMessageW(window, kCloseMessage, 0, 0);
        // If Start failed before a thread existed, thread_ is empty and the object is deleted at
        // once.
        if (thread_ && ::WaitForSingleObject(thread_.get(), kThreadWait) != WAIT_OBJECT_0) {
            // A thread that does not end keeps its object: freeing it under a running window would
            // crash later instead of leaking now.
            log_.Line(kSource, L"The window's thread did not end", kVXLogError);
            return;
        }
        delete this;
    }

    // A null text or sub-text keeps the current one. The percent is clamped, so 150 shows as 100
    // and -5 as 0. Exceptions from copying the strings are swallowed.
    void VXCALL SetProgress(const wchar_t* text, const wchar_t* subText, int percent) override {
        try {
            {
                CriticalSectionLock lock(lock_);
                if (text) text_ = text;
                if (subText) subText_ = subText;
                percent_ = std::clamp(percent, 0, 100);
            }
            // Before the window exists nothing is posted; Build picks up text_ when the window is
            // made.
            if (HWND window = window_.load()) ::PostMessageW(window, kUpdateMessage, 0, 0);
        } catch (...) {
        }
    }

    // Atomic, so any thread may poll it while the window thread sets it.
    bool VXCALL IsCancelled() override { return cancelled_.load(); }
    HWND VXCALL GetWindow() override { return window_.load(); }

private:
    // If Run throws, window_ is cleared so that Start reports failure. SetEvent is called again
    // even after Run succeeded, which is harmless for a manual-reset event.
    static DWORD WINAPI ThreadProc(void* parameter) {
        auto* self = static_cast<ProgressWindow*>(parameter);
        try {
            self->Run();
        } catch (...) {
            self->window_.store(nullptr);
        }
        ::SetEvent(self->ready_.get());
        return 0;
    }

    // The object pointer comes from CreateWindowExW's last argument and is stored at WM_NCCREATE.
    // Messages that arrive before that go to DefWindowProcW. Exceptions are caught here so that
    // none crosses the window procedure.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<ProgressWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
        try {
            return self->Handle(window, message, wParam, lParam);
        } catch (...) {
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // The class may already be registered by an earlier progress window, so
    // ERROR_CLASS_ALREADY_EXISTS is accepted.
    void Run() {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = module_;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = VX_PROGRESS_WINDOW_CLASS;
        if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            log_.Line(kSource, L"The window class cannot be registered (error " + std::to_wstring(::GetLastError()) + L")",
                      kVXLogError);
            return;
        }
        ScreenDc screen;
        // The vertical dpi of the screen drives all layout; 96 is used when no screen DC is
        // available.
        dpi_ = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
        const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
        // 100 by 100 is only a first size; Build sets the real size and position.
        HWND window = ::CreateWindowExW(WS_EX_DLGMODALFRAME, VX_PROGRESS_WINDOW_CLASS, title_.c_str(), style,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner_, nullptr, module_, this);
        if (!window) {
            log_.Line(kSource, L"The window cannot be created (error " + std::to_wstring(::GetLastError()) + L")",
                      kVXLogError);
            return;
        }
        Build(window);
        // window_ is published only after Build, so SetProgress never posts to a half-built
        // window.
        window_.store(window);
        if (delay_ == 0) {
            Show(window);
        } else {
            ::SetTimer(window, kShowTimer, static_cast<UINT>(delay_), nullptr);
        }
        ::SetEvent(ready_.get());
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            // IsDialogMessageW gives tab moves and turns Esc into a WM_COMMAND with IDCANCEL,
            // which equals kProgressCancelId, so Esc cancels just as the button does.
            if (!::IsDialogMessageW(window, &message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        // The loop ends on the WM_QUIT that WM_DESTROY posts.
        window_.store(nullptr);
    }

    // For example, at 144 dpi Px(360) is 540.
    int Px(int units) const { return ::MulDiv(units, dpi_, 96); }

    // The layout, top to bottom, is: text line, 4 units, sub-text line, 8 units, bar, margin, then
    // the button when there is one. At 96 dpi with 13-pixel lines, the bar spans y 49 to 64 and
    // the client area is 109 high, or 75 high without the button.
    void Build(HWND window) {
        HFONT font = drawing_.GetFont(dpi_, 0);
        SIZE textSize = {};
        drawing_.MeasureFormattedText(nullptr, L"Ag", 0, 0, kVXTextSingleLine, dpi_, &textSize);
        lineHeight_ = std::max(static_cast<int>(textSize.cy), Px(13));
        SIZE button = {};
        // When the skin gives no usable button size, 75 by 23 units is used.
        if (!drawing_.GetElementSize(L"Frame::Button", dpi_, &button) || button.cx <= 0 || button.cy <= 0) {
            button = {Px(75), Px(23)};
        }
        const int width = Px(kClientWidth);
        const int margin = Px(kMargin);
        int y = margin;
        auto child = [&](const wchar_t* className, const wchar_t* label, DWORD style, int id, int x, int top, int w,
                         int h) {
            HWND control = ::CreateWindowExW(0, className, label, WS_CHILD | WS_VISIBLE | style, x, top, w, h, window,
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module_, nullptr);
            if (control && font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            return control;
        };
        std::wstring text;
        {
            CriticalSectionLock lock(lock_);
            text = text_;
        }
        const DWORD textStyle = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS;
        child(L"STATIC", text.c_str(), textStyle, kTextId, margin, y, width - 2 * margin, lineHeight_);
        y += lineHeight_ + Px(4);
        child(L"STATIC", L"", textStyle, kSubTextId, margin, y, width - 2 * margin, lineHeight_);
        y += lineHeight_ + Px(8);
        bar_ = {margin, y, width - margin, y + Px(kBarHeight)};
        y = bar_.bottom + margin;
        DWORD buttonStyle = WS_TABSTOP | BS_PUSHBUTTON;
        // The child lambda always adds WS_VISIBLE, so a button without a cancel target is hidden
        // again afterwards.
        if (!cancelButton_) buttonStyle &= ~static_cast<DWORD>(WS_VISIBLE);
        HWND cancel = child(L"BUTTON", translation_.TranslateText(L"Cancel").c_str(), buttonStyle, kProgressCancelId,
                            width - margin - button.cx, y, button.cx, button.cy);
        if (!cancelButton_ && cancel) ::ShowWindow(cancel, SW_HIDE);
        const int height = cancelButton_ ? y + button.cy + margin : y;
        // AdjustWindowRectEx turns the client size into the outer size for the window's own
        // styles.
        RECT frame = {0, 0, width, height};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
        const int outerWidth = frame.right - frame.left;
        const int outerHeight = frame.bottom - frame.top;
        RECT around = {};
        // The window is centred over a visible owner, and otherwise over the work area.
        if (owner_ && ::IsWindowVisible(owner_)) {
            ::GetWindowRect(owner_, &around);
        } else {
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
        }
        ::SetWindowPos(window, nullptr, around.left + ((around.right - around.left) - outerWidth) / 2,
                       around.top + ((around.bottom - around.top) - outerHeight) / 2, outerWidth, outerHeight,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        // The brush is made once and serves both WM_ERASEBKGND and the static controls.
        if (!background_) {
            COLORREF color = RGB(240, 240, 240);
            drawing_.GetColor(L"MAINFRAME", L"BackColor", &color);
            background_.reset(::CreateSolidBrush(color));
        }
    }

    // Killing the timer makes the delayed show happen only once. It also covers the case where
    // Show is called before the timer fires.
    void Show(HWND window) {
        ::KillTimer(window, kShowTimer);
        ::ShowWindow(window, SW_SHOWNORMAL);
        ::UpdateWindow(window);
    }

    // The values are copied under the lock and the window is updated outside it. shownPercent_
    // belongs to the window thread so that WM_PAINT reads it without locking.
    void Update(HWND window) {
        std::wstring text;
        std::wstring subText;
        {
            CriticalSectionLock lock(lock_);
            text = text_;
            subText = subText_;
            shownPercent_ = percent_;
        }
        ::SetDlgItemTextW(window, kTextId, text.c_str());
        ::SetDlgItemTextW(window, kSubTextId, subText.c_str());
        ::InvalidateRect(window, &bar_, FALSE);
    }

    void Cancel(HWND window) {
        // exchange makes a second click, or the close box after the button, do nothing.
        if (cancelled_.exchange(true)) return;
        ::EnableWindow(::GetDlgItem(window, kProgressCancelId), FALSE);
        log_.Line(kSource, L"Cancelled by the user");
        CriticalSectionLock lock(lock_);
        // The cancel target is called under the lock, so Release cannot return while this call is
        // running.
        if (cancel_) cancel_->SetCancel(true);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_TIMER:
                if (wParam == kShowTimer) Show(window);
                return 0;
            case kUpdateMessage:
                Update(window);
                return 0;
            case kCloseMessage:
                ::DestroyWindow(window);
                return 0;
            case WM_COMMAND:
                if (LOWORD(wParam) == kProgressCancelId && cancelButton_) Cancel(window);
                return 0;
            // Without a cancel target, the close box does nothing.
            case WM_CLOSE:
                // The close box cancels; the window itself goes when its owner releases it.
                if (cancelButton_) Cancel(window);
                return 0;
            case WM_CTLCOLORSTATIC: {
                COLORREF text = RGB(0, 0, 0);
                drawing_.GetColor(L"MAINFRAME", L"TextColor", &text);
                COLORREF back = RGB(240, 240, 240);
                drawing_.GetColor(L"MAINFRAME", L"BackColor", &back);
                ::SetTextColor(reinterpret_cast<HDC>(wParam), text);
                ::SetBkColor(reinterpret_cast<HDC>(wParam), back);
                // The returned brush paints the static controls' background in the skin colour.
                return reinterpret_cast<LRESULT>(background_.get());
            }
            case WM_ERASEBKGND: {
                RECT client = {};
                ::GetClientRect(window, &client);
                ::FillRect(reinterpret_cast<HDC>(wParam), &client, background_.get());
                // Returning 1 tells Windows the background is already erased.
                return 1;
            }
            case WM_PAINT: {
                PAINTSTRUCT paint = {};
                HDC dc = ::BeginPaint(window, &paint);
                if (dc) {
                    drawing_.DrawElement(dc, &bar_, L"ProgressBar::Back", 0, dpi_);
                    RECT front = bar_;
                    // At 96 dpi the bar is 338 wide, so 40 percent fills MulDiv(338, 40, 100) =
                    // 135 pixels.
                    front.right = front.left + ::MulDiv(bar_.right - bar_.left, shownPercent_, 100);
                    if (front.right > front.left) drawing_.DrawElement(dc, &front, L"ProgressBar::Front", 0, dpi_);
                }
                ::EndPaint(window, &paint);
                return 0;
            }
            // Quitting here ends Run's message loop and with it the thread.
            case WM_DESTROY:
                ::PostQuitMessage(0);
                return 0;
            default:
                return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    LogService& log_;
    TranslationService& translation_;
    DrawingService& drawing_;
    HINSTANCE module_;
    HWND owner_;
    std::wstring title_;
    CRITICAL_SECTION lock_;
    std::wstring text_;      // guarded by lock_
    std::wstring subText_;   // guarded by lock_
    int percent_ = 0;        // guarded by lock_
    int shownPercent_ = 0;   // window thread
    int delay_;
    IVXCancelTarget* cancel_;  // guarded by lock_ once the window runs
    const bool cancelButton_;
    std::atomic<bool> cancelled_{false};
    std::atomic<HWND> window_{nullptr};
    ScopedHandle ready_;
    ScopedHandle thread_;
    ScopedGdi<HBRUSH> background_;
    int dpi_ = 96;
    int lineHeight_ = 0;
    RECT bar_ = {};
};

}  // namespace

// If Start fails, Release still waits for the thread before deleting the object. Any exception,
// including a failed allocation, yields nullptr.
IVXProgressWindow* VXCALL ProgressWindowFactory::Create(HWND owner, const wchar_t* title, const wchar_t* text,
                                                        int showDelayMs, IVXCancelTarget* cancel) {
    try {
        auto* window = new ProgressWindow(log_, translation_, drawing_, module_, owner, std::wstring(vxmod::In(title)),
                                          std::wstring(vxmod::In(text)), showDelayMs, cancel);
        if (!window->Start()) {
            log_.Line(kSource, L"No progress window could be made", kVXLogError);
            window->Release();
            return nullptr;
        }
        return window;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vxtools
