/*
 * Holds the installer's look and offers a language choice. The look is a skin folder, checked by
 * its main.xml and put to a listener that may refuse it, plus a title-bar icon loaded from that
 * folder per size and cached. Every change of skin or icon name empties the icon cache, so the
 * next request loads again from the current folder. The language choice is a modal dialog built in
 * memory. It lists the languages the translation offers, preselects the stored or current one,
 * applies the one picked and writes it to the installer settings.
 */
#include "Appearance.h"

#include <vector>

#include "Log.h"
#include "Messages.h"
#include "ModuleText.h"
#include "Settings.h"
#include "Translation.h"
#include "foundation/VXXMLDocument.h"

namespace vxtools {
namespace {

constexpr const wchar_t* kSource = L"VXAppearance";

// The folder must already end in a backslash, because main.xml is appended directly; SetSkin adds
// the backslash first. The root element name is compared without regard to case.
bool IsSkinFolder(const std::wstring& folder) {
    VXXMLDocument document;
    if (!document.Load(vxmod::V(folder + L"main.xml")) || !document.IsWellFormed()) return false;
    return document.FindElement() && document.GetElementName().EqualsNoCase(u"PVMS");
}

}  // namespace

AppearanceService::~AppearanceService() { DropIcons(); }

// Destroys each cached icon, skipping null entries cached for sizes that failed to load.
void AppearanceService::DropIcons() {
    for (auto& [size, icon] : icons_) {
        if (icon) ::DestroyIcon(icon);
    }
    icons_.clear();
}

// The name is a file stem inside the skin folder, so backslashes, slashes and colons are refused.
// Only a 32-pixel probe is loaded, to test the name. With the built-in look, skin_ is empty and
// LoadIcon returns null, so this returns false while still keeping the name.
bool AppearanceService::SetTitleBarIcon(const wchar_t* name) {
    const std::wstring wanted(vxmod::In(name));
    if (wanted.empty() || wanted.find_first_of(L"\\/:") != std::wstring::npos) return false;
    HICON probe = LoadIcon(skin_, wanted, 32);
    if (!probe) {
        log_.Line(kSource, L"No title-bar icon \"" + wanted + L"\" in the skin " + (skin_.empty() ? L"(built-in)" : skin_));
        // Kept: a skin set afterwards may have it.
        iconName_ = wanted;
        DropIcons();
        return false;
    }
    ::DestroyIcon(probe);
    iconName_ = wanted;
    DropIcons();
    return true;
}

// The path is skin + name + ".ico"; for example, skin "C:\S\" and name "app" give "C:\S\app.ico".
// Each icon returned is new, and the caller owns it.
HICON AppearanceService::LoadIcon(const std::wstring& skin, const std::wstring& name, int size) const {
    if (skin.empty() || name.empty()) return nullptr;
    return static_cast<HICON>(::LoadImageW(nullptr, (skin + name + L".ico").c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
}

// Sizes 1 to 256 only. A null result is cached too, so a missing icon is not retried until the
// skin or the name changes. The service keeps ownership of every icon it hands out.
HICON AppearanceService::GetTitleBarIcon(int size) {
    if (size <= 0 || size > 256) return nullptr;
    auto found = icons_.find(size);
    if (found != icons_.end()) return found->second;
    HICON icon = LoadIcon(skin_, iconName_, size);
    icons_[size] = icon;
    return icon;
}

// An empty folder always selects the built-in look: the listener is told, but its answer is
// ignored. For a folder, skin_ changes only after the folder check and the listener both accept
// it.
bool AppearanceService::SetSkin(const wchar_t* folder) {
    std::wstring wanted(vxmod::In(folder));
    if (wanted.empty()) {
        if (listener_) listener_(std::wstring());
        skin_.clear();
        DropIcons();
        log_.Line(kSource, L"Skin: the built-in look");
        return true;
    }
    wanted = vxmod::WithBackslash(wanted);
    if (!IsSkinFolder(wanted)) {
        log_.Line(kSource, L"Not a skin (no readable main.xml with the root PVMS): " + wanted, kVXLogWarning);
        return false;
    }
    if (listener_ && !listener_(wanted)) {
        log_.Line(kSource, L"The drawing refused the skin: " + wanted, kVXLogWarning);
        return false;
    }
    skin_ = wanted;
    DropIcons();
    log_.Line(kSource, L"Skin: " + skin_);
    return true;
}

// An empty text means the built-in look.
bool AppearanceService::GetSkin(IVXDllString* out) { return vxmod::Out(out, skin_); }

// ---------------------------------------------------------------------------------------------------
// The language selection: a dialog from an in-memory template, so the module needs no resources.

namespace {

constexpr int kIdList = 100;
constexpr int kIdPrompt = 101;

// Builds the bytes of a dialog template: a header with its menu, class, caption and font, then one
// record per control. Each record starts on a 4-byte boundary, as the dialog manager requires.
// Begin must come once, before any Item.
class DialogTemplate {
public:
    void Begin(const std::wstring& caption, short width, short height) {
        Align(4);
        DLGTEMPLATE header{};
        header.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        header.cx = width;
        header.cy = height;
        countAt_ = offsetof(DLGTEMPLATE, cdit);
        Append(&header, sizeof(header));
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(caption);
        Word(9);  // point size of the font
        Text(L"Segoe UI");
    }
    // The control class is given as 0xFFFF followed by a predefined class atom (0x0080 button,
    // 0x0082 static, 0x0083 list box). The header is looked up again after appending, because the
    // vector may have moved, and its control count is raised by one.
    void Item(WORD classAtom, const std::wstring& text, DWORD style, short x, short y, short cx, short cy, WORD id) {
        Align(4);
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Append(&item, sizeof(item));
        Word(0xFFFF);
        Word(classAtom);
        Text(text);
        Word(0);  // no creation data
        auto* header = reinterpret_cast<DLGTEMPLATE*>(bytes_.data());
        ++header->cdit;
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void Append(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Word(WORD value) { Append(&value, sizeof(value)); }
    // Includes the terminating zero, which the template format uses to end each string.
    void Text(const std::wstring& text) { Append(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }
    void Align(size_t to) {
        while (bytes_.size() % to) bytes_.push_back(0);
    }
    std::vector<unsigned char> bytes_;
    size_t countAt_ = 0;
};

// A text out-parameter over a std::wstring.
class TextOut final : public IVXDllString {
public:
    const char16_t* VXDLLCALL GetChars() const override { return reinterpret_cast<const char16_t*>(text.c_str()); }
    // A null pointer clears the text; a negative count reads up to the terminating zero.
    bool VXDLLCALL Set(const char16_t* chars, int count) override {
        if (!chars) {
            text.clear();
        } else if (count < 0) {
            text.assign(reinterpret_cast<const wchar_t*>(chars));
        } else {
            text.assign(reinterpret_cast<const wchar_t*>(chars), static_cast<size_t>(count));
        }
        return true;
    }
    void VXDLLCALL Empty() override { text.clear(); }
    // The text grows to minLength but never shrinks here; ReleaseBuffer sets the final length, and
    // a negative length measures up to the first zero.
    char16_t* VXDLLCALL GetBuffer(int minLength, bool keepContent) override {
        if (!keepContent) text.clear();
        if (static_cast<int>(text.size()) < minLength) text.resize(static_cast<size_t>(minLength));
        return reinterpret_cast<char16_t*>(text.data());
    }
    int VXDLLCALL ReleaseBuffer(int newLength) override {
        text.resize(newLength < 0 ? wcslen(text.c_str()) : static_cast<size_t>(newLength));
        return static_cast<int>(text.size());
    }
    std::wstring text;
};

// SelectionState lives on ShowSelection's stack for as long as the modal dialog runs, and reaches
// the dialog through lParam.
struct SelectionState {
    std::vector<std::wstring> languages;
    std::wstring preselected;
    std::wstring chosen;
};

// The state pointer is stored in DWLP_USER at WM_INITDIALOG. Messages that arrive earlier read
// null, so WM_COMMAND checks it before use.
INT_PTR CALLBACK SelectionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        auto* state = reinterpret_cast<SelectionState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        switch (message) {
            case WM_INITDIALOG: {
                state = reinterpret_cast<SelectionState*>(lParam);
                ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
                HWND list = ::GetDlgItem(dialog, kIdList);
                // The last case-insensitive match wins, or the first entry when nothing matches.
                // For example, with English and German, the preselection "german" selects index 1.
                int selected = 0;
                for (size_t i = 0; i < state->languages.size(); ++i) {
                    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->languages[i].c_str()));
                    if (vxmod::EqualsNoCase(state->languages[i], state->preselected)) selected = static_cast<int>(i);
                }
                ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
                ::SetFocus(list);
                // Returning FALSE keeps the system from moving the focus away from the list.
                return FALSE;  // the focus was set here
            }
            case WM_COMMAND: {
                const int id = LOWORD(wParam);
                const bool doubleClick = id == kIdList && HIWORD(wParam) == LBN_DBLCLK;
                // With no selection, OK only beeps and the dialog stays open.
                if (id == IDOK || doubleClick) {
                    const LRESULT index = ::SendDlgItemMessageW(dialog, kIdList, LB_GETCURSEL, 0, 0);
                    if (state && index >= 0 && static_cast<size_t>(index) < state->languages.size()) {
                        state->chosen = state->languages[static_cast<size_t>(index)];
                        ::EndDialog(dialog, IDOK);
                    } else {
                        ::MessageBeep(MB_ICONEXCLAMATION);
                    }
                    return TRUE;
                }
                if (id == IDCANCEL) {
                    ::EndDialog(dialog, IDCANCEL);
                    return TRUE;
                }
                return FALSE;
            }
            default:
                return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

// When silent, returns false without showing anything. Languages are asked for until the
// translation has no more, skipping empty names, with at most 502 indices (0 to 501). The stored
// Installer setting is preferred for the preselection, and the current language is the fallback.
// The choice is written back only after SetLanguage accepts it.
bool LanguageChooser::ShowSelection(HWND owner, IVXDllString* chosen) {
    if (messages_.IsSilent()) {
        log_.Line(kSource, L"Silent: the language selection is not shown, the current language stays");
        return false;
    }
    SelectionState state;
    for (int i = 0;; ++i) {
        TextOut out;
        if (!translation_.GetAvailableLanguage(i, &out)) break;
        if (!out.text.empty()) state.languages.push_back(out.text);
        if (i > 500) break;
    }
    if (state.languages.empty()) {
        log_.Line(kSource, L"No languages to choose from", kVXLogWarning);
        return false;
    }
    std::wstring current;
    if (IVXSettingsKey* installer = settings_.OpenGroup(L"Installer", false)) {
        TextOut stored;
        installer->ReadText(L"Language", L"", kVXTextPlain, &stored);
        installer->Release();
        current = stored.text;
    }
    if (current.empty()) current = translation_.CurrentLanguage();
    state.preselected = current;

    DialogTemplate dialog;
    dialog.Begin(translation_.TranslateText(L"Language"), 200, 150);
    dialog.Item(0x0082, translation_.TranslateText(L"Choose the language of the setup:"), SS_LEFT, 7, 7, 186, 10, kIdPrompt);
    dialog.Item(0x0083, L"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 186, 100, kIdList);
    dialog.Item(0x0080, translation_.TranslateText(L"OK"), BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 128, 50, 14, IDOK);
    dialog.Item(0x0080, translation_.TranslateText(L"Cancel"), BS_PUSHBUTTON | WS_TABSTOP, 143, 128, 50, 14, IDCANCEL);
    // Returns -1 when the dialog could not be created, which the log line below tells apart from a
    // cancel.
    const INT_PTR answer = ::DialogBoxIndirectParamW(module_, dialog.Get(), owner, &SelectionProc, reinterpret_cast<LPARAM>(&state));
    if (answer != IDOK || state.chosen.empty()) {
        log_.Line(kSource, answer == -1 ? L"The language selection could not be shown (error " +
                                              std::to_wstring(::GetLastError()) + L")"
                                        : L"Language selection cancelled");
        return false;
    }
    if (!translation_.SetLanguage(state.chosen.c_str())) {
        log_.Line(kSource, L"Language not available: " + state.chosen, kVXLogWarning);
        return false;
    }
    // Opened with creation allowed, so the group is made if it does not yet exist.
    if (IVXSettingsKey* installer = settings_.OpenGroup(L"Installer", true)) {
        installer->WriteText(L"Language", state.chosen.c_str(), kVXTextPlain);
        installer->Release();
    }
    log_.Line(kSource, L"Language chosen: " + state.chosen);
    if (chosen) vxmod::Out(chosen, state.chosen);
    return true;
}

}  // namespace vxtools
