// Sonarel.exe, the product's main program in its first form: what the installer relies on.
//
//   Sonarel.exe            one instance at a time: a second start brings the first one's window to
//                          the front and ends. The top-level window of class "PVFrame" is the running
//                          product for the installer; it closes on WM_CLOSE.
//   Sonarel.exe /Register  registers the program (its App Paths entry, so "Sonarel.exe" starts from
//                          the Run box and the shell) and ends at once, without a window.
//   /KeepOpen              (tests) the window refuses WM_CLOSE, as a program busy with a person's work
//                          would; it still ends with the session.
//
// Every start is noted in "%TEMP%\Sonarel Sample Programs.log" with its command line.
#include <windows.h>

#include <string>

#include "../common/ProgramNote.h"
#include "foundation/win/ScopedHandle.h"

namespace {

constexpr wchar_t kWindowClass[] = L"PVFrame";
constexpr wchar_t kInstanceMutex[] = L"Local\\Sonarel 22 Main Program";
constexpr wchar_t kAppPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Sonarel.exe";

bool g_keepOpen = false;


// Whether |commandLine| holds the option |name| ("/Register") as a word of its own, without regard to case.
bool HasOption(const std::wstring& commandLine, const wchar_t* name) {
    const std::wstring option(name);
    for (size_t at = 0; at + option.size() <= commandLine.size(); ++at) {
        if (::CompareStringOrdinal(commandLine.c_str() + at, static_cast<int>(option.size()), option.c_str(),
                                   static_cast<int>(option.size()), TRUE) != CSTR_EQUAL) {
            continue;
        }
        const size_t end = at + option.size();
        const bool startsWord = at == 0 || commandLine[at - 1] == L' ' || commandLine[at - 1] == L'"';
        const bool endsWord = end == commandLine.size() || commandLine[end] == L' ' || commandLine[end] == L'"';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

int Register() {
    const std::wstring self = OwnProgramPath();
    if (self.empty()) return 1;
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS) {
        NoteProgramRun(self + L" /Register: the App Paths entry cannot be written");
        return 1;
    }
    ScopedKey key(opened);
    const bool written = SetText(opened, nullptr, self) && SetText(opened, L"Path", folder);
    NoteProgramRun(self + (written ? L" /Register: registered" : L" /Register: the App Paths entry cannot be written"));
    return written ? 0 : 1;
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            if (g_keepOpen) {
                NoteProgramRun(L"PVFrame: WM_CLOSE refused (/KeepOpen)");
                return 0;
            }
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

int Run(HINSTANCE instance, int show) {
    ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, kInstanceMutex));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        // One instance at a time: the running one is brought to the front instead.
        if (HWND running = ::FindWindowW(kWindowClass, nullptr)) ::SetForegroundWindow(running);
        NoteProgramRun(L"Sonarel is running already: the second start ends");
        return 0;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FrameProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&windowClass)) return 1;
    HWND frame = ::CreateWindowExW(0, kWindowClass, L"Sonarel 22", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   640, 480, nullptr, nullptr, instance, nullptr);
    if (!frame) return 1;
    ::ShowWindow(frame, show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    NoteProgramRun(L"Sonarel ended");
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
    const std::wstring arguments = commandLine ? commandLine : L"";
    NoteProgramRun(OwnProgramPath() + L" " + arguments);
    if (HasOption(arguments, L"/Register")) return Register();
    g_keepOpen = HasOption(arguments, L"/KeepOpen");
    return Run(instance, show);
}
