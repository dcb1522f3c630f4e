// Drives Setup.exe's wizard from another process, as a person would, through the wizard's own
// messages: WM_APP + 2206 is Next and WM_APP + 2205 Back, the Cancel command is WM_COMMAND with
// IDCANCEL; choices are made with their accessible default action, a folder is typed with WM_SETTEXT
// into the path field. The page on show is known by the header's accessible name (title, a blank,
// subtitle). Message boxes are found by the process id, read, and answered by a button's label.
//
// Every wait has a limit; the program runs in a job that ends it with the test, and a program still
// running at the end of WaitForExit is killed.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <string>
#include <vector>

#include "foundation/win/ScopedHandle.h"
#include "support/DialogWindows.h"

namespace e2e {

inline std::string Utf8Of(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

class WizardDriver {
public:
    WizardDriver() {
        job_.reset(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    ~WizardDriver() {
        if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.get(), 999);
        ::CoUninitialize();
    }
    WizardDriver(const WizardDriver&) = delete;
    WizardDriver& operator=(const WizardDriver&) = delete;

    // Starts |program| (a full path) with |arguments| in |folder|.
    bool Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder) {
        std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              folder.c_str(), &startup, &process)) {
            return false;
        }
        process_.reset(process.hProcess);
        ScopedHandle thread(process.hThread);
        processId_ = process.dwProcessId;
        ::AssignProcessToJobObject(job_.get(), process_.get());
        ::ResumeThread(thread.get());
        return true;
    }
    DWORD ProcessId() const { return processId_; }
    bool Running() const { return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

    // The wizard's window (the visible popup of the program that is not a message box); null when it
    // did not appear within |limitMs|.
    HWND Wizard(DWORD limitMs = 60000) {
        const DWORD start = ::GetTickCount();
        do {
            Search search{processId_, nullptr};
            ::EnumWindows(MatchPopup, reinterpret_cast<LPARAM>(&search));
            if (search.found) return wizard_ = search.found;
            ::Sleep(20);
        } while (Running() && ::GetTickCount() - start < limitMs);
        return nullptr;
    }

    // The header's accessible name: the page's title, a blank and its subtitle. Empty when the wizard
    // cannot be read.
    std::wstring Header() {
        if (!wizard_ || !::IsWindow(wizard_)) return L"";
        IAccessible* client = nullptr;
        if (FAILED(::AccessibleObjectFromWindow(wizard_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&client))) ||
            !client) {
            return L"";
        }
        std::wstring name = NameOf(client, 1);
        client->Release();
        return name;
    }
    // Waits until the header begins with |title|; false after |limitMs| or when the program ended.
    bool WaitForPage(const std::wstring& title, DWORD limitMs = 60000) {
        const DWORD start = ::GetTickCount();
        do {
            if (Header().rfind(title, 0) == 0) {
                // The click guard and the page's first paint.
                ::Sleep(150);
                return true;
            }
            ::Sleep(30);
        } while (Running() && ::GetTickCount() - start < limitMs);
        // What the wizard showed instead, for the failure message.
        wchar_t caption[256] = {};
        if (wizard_) ::GetWindowTextW(wizard_, caption, 256);
        IAccessible* probe = nullptr;
        const HRESULT got = ::AccessibleObjectFromWindow(wizard_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                         reinterpret_cast<void**>(&probe));
        long count = -1;
        if (probe) {
            probe->get_accChildCount(&count);
            probe->Release();
        }
        lastHeader_ = Header() + L" [window \"" + caption + L"\", object " + std::to_wstring(static_cast<long>(got)) +
                      L", " + std::to_wstring(count) + L" children:";
        for (const std::wstring& name : ChildNames()) lastHeader_ += L" \"" + name + L"\"";
        lastHeader_ += L"]";
        return false;
    }
    std::wstring LastHeader() const { return lastHeader_; }

    void Next() { ::PostMessageW(wizard_, WM_APP + 2206, 0, 0); }
    void Back() { ::PostMessageW(wizard_, WM_APP + 2205, 0, 0); }
    void Cancel() { ::PostMessageW(wizard_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

    // The accessible child of the wizard named |name| (the first one) does its default action.
    bool DoDefaultAction(const std::wstring& name) {
        IAccessible* client = nullptr;
        if (FAILED(::AccessibleObjectFromWindow(wizard_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&client))) ||
            !client) {
            return false;
        }
        long count = 0;
        client->get_accChildCount(&count);
        bool done = false;
        for (long id = 1; id <= count && !done; ++id) {
            if (Visible(client, id) && NameOf(client, id) == name) done = SUCCEEDED(client->accDoDefaultAction(Child(id)));
        }
        client->Release();
        return done;
    }
    // The names of the wizard's visible accessible children (the page on show and the frame), in order.
    std::vector<std::wstring> ChildNames() {
        std::vector<std::wstring> names;
        IAccessible* client = nullptr;
        if (FAILED(::AccessibleObjectFromWindow(wizard_, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&client))) ||
            !client) {
            return names;
        }
        long count = 0;
        client->get_accChildCount(&count);
        for (long id = 1; id <= count; ++id) {
            if (Visible(client, id)) names.push_back(NameOf(client, id));
        }
        client->Release();
        return names;
    }

    // Waits until the wizard has an accessible child named |name| (a page's control).
    bool WaitForChild(const std::wstring& name, DWORD limitMs = 30000) {
        const DWORD start = ::GetTickCount();
        do {
            for (const std::wstring& child : ChildNames()) {
                if (child == name) return true;
            }
            ::Sleep(30);
        } while (Running() && ::GetTickCount() - start < limitMs);
        return false;
    }
    // Types |text| into the page's path field (the wizard's child edit window; hidden pages keep
    // theirs hidden).
    bool TypeIntoPathField(const std::wstring& text) {
        HWND field = nullptr;
        for (HWND child = ::FindWindowExW(wizard_, nullptr, L"Vexton Universal Edit Class", nullptr); child;
             child = ::FindWindowExW(wizard_, child, L"Vexton Universal Edit Class", nullptr)) {
            const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
            if (::IsWindowVisible(child) && !(style & ES_READONLY)) field = child;
        }
        if (!field) return false;
        return ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != FALSE;
    }
    HWND Window() const { return wizard_; }

    // Waits for a message box of the program, reads it and presses the button labelled |answer|.
    vxtest::SeenDialog Answer(const std::wstring& answer, DWORD limitMs = 60000) {
        vxtest::SeenDialog seen;
        const DWORD start = ::GetTickCount();
        do {
            if (HWND box = vxtest::FindDialogOf(processId_)) {
                ::Sleep(100);  // the box's controls are made after it appears
                HWND button = vxtest::ReadDialog(box, answer, &seen);
                vxtest::PressButton(box, button);
                // Until the box is gone, so the next wait does not find it again.
                const DWORD pressed = ::GetTickCount();
                while (::IsWindow(box) && ::IsWindowVisible(box) && ::GetTickCount() - pressed < 10000) ::Sleep(20);
                return seen;
            }
            ::Sleep(20);
        } while (Running() && ::GetTickCount() - start < limitMs);
        return seen;
    }

    // Waits for the program to end and answers its exit code; a program still running after |limitMs|
    // is ended and the answer is 999.
    DWORD WaitForExit(DWORD limitMs = 120000) {
        if (!process_) return 998;
        if (::WaitForSingleObject(process_.get(), limitMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process_.get(), 999);
            ::WaitForSingleObject(process_.get(), 5000);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    struct Search {
        DWORD pid;
        HWND found;
    };
    static BOOL CALLBACK MatchPopup(HWND window, LPARAM parameter) {
        auto* search = reinterpret_cast<Search*>(parameter);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (pid == search->pid && std::wstring(name) == L"Vexton Popup Class" && ::IsWindowVisible(window)) {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }
    static VARIANT Child(long id) {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    }
    static bool Visible(IAccessible* object, long id) {
        VARIANT state;
        ::VariantInit(&state);
        if (FAILED(object->get_accState(Child(id), &state)) || state.vt != VT_I4) return false;
        return !(state.lVal & STATE_SYSTEM_INVISIBLE);
    }
    static std::wstring NameOf(IAccessible* object, long id) {
        BSTR name = nullptr;
        if (FAILED(object->get_accName(Child(id), &name)) || !name) return L"";
        std::wstring text(name, ::SysStringLen(name));
        ::SysFreeString(name);
        return text;
    }

    ScopedHandle job_;
    ScopedHandle process_;
    DWORD processId_ = 0;
    HWND wizard_ = nullptr;
    std::wstring lastHeader_;
};

}  // namespace e2e
