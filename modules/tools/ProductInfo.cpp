/*
 * Reads the product description from the module's folder and answers questions about it: names,
 * identity texts, settings, features, and whether the product's main window exists. Initialize
 * loads and checks the document, swaps it in under the lock, and keeps it only when a key name
 * exists and matches the requested product, then sets ready_. Each reader takes the same lock and
 * answers empty or false until ready_ is set. This is needed because queries move the document's
 * current-element cursor. GetMainWindow, IsRunning and CloseRunning find the running product by
 * the window class that the description names.
 */
#include "ProductInfo.h"

#include "Log.h"
#include "ModuleText.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {
constexpr const wchar_t* kSource = L"ProductInfo";
constexpr const wchar_t* kDescriptionFile = L"Product.xml";

// Version attribute as a decimal number ("1", "1.0", "2.5"); missing or not numeric: 0.
double VersionNumber(const std::wstring& text) {
    double value = 0;
    double scale = 0;
    bool digits = false;
    for (wchar_t c : vxmod::Trim(text)) {
        if (c >= L'0' && c <= L'9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - L'0');
            } else {
                value += (c - L'0') * scale;
                scale /= 10;
            }
        } else if (c == L'.' && scale == 0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    return digits ? value : 0;
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    // The call returns 0 on failure and a size above the buffer when the buffer is too small, and
    // both cases give an empty folder.
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    return (n > 0 && n <= MAX_PATH) ? vxmod::WithBackslash(std::wstring(folder, n)) : std::wstring();
}
}  // namespace

ProductInfoService::ProductInfoService(LogService& log, std::wstring folder) : log_(log), folder_(std::move(folder)) {
    ::InitializeCriticalSection(&lock_);
}

ProductInfoService::~ProductInfoService() { ::DeleteCriticalSection(&lock_); }

bool VXCALL ProductInfoService::Initialize(const wchar_t* productName, IVXDllString* errorText) {
    try {
        // folder_ is joined as given, so it must already end with a backslash.
        const std::wstring path = folder_ + kDescriptionFile;
        // Every refusal is logged as an error and, when the caller passed a string, copied into
        // it.
        auto fail = [&](const std::wstring& reason) {
            log_.Line(kSource, reason, kVXLogError);
            if (errorText) vxmod::Out(errorText, reason);
            return false;
        };
        // Checked first so that a missing file gets its own message instead of a parser error.
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return fail(L"The product description " + path + L" is missing.");
        }
        auto document = std::make_unique<VXXMLDocument>();
        if (!document->Load(vxmod::V(path))) {
            const std::wstring why = document->ErrorText().IsEmpty() ? L"unreadable" : vxmod::W(document->ErrorText());
            return fail(L"The product description " + path + L" cannot be read: " + why + L".");
        }
        // Moves the cursor to the root element so that the version attribute is read from it. A
        // version below 1.0, or one that is not numeric, is refused.
        document->FindElement(u"/*");
        if (VersionNumber(vxmod::W(document->GetAttribute(u"version"))) < 1.0) {
            return fail(L"The product description " + path + L" has no supported version.");
        }
        if (!document->FindElement(u"/*/Identity")) {
            return fail(L"The product description " + path + L" has no Identity element.");
        }
        // The new document goes in before the names are read, because IdentityItems reads
        // document_. On a refusal, restore puts the old document back.
        std::unique_ptr<VXXMLDocument> previous;
        std::wstring keyName;
        std::wstring shortName;
        {
            CriticalSectionLock guard(lock_);
            previous = std::move(document_);
            document_ = std::move(document);
            for (const Item& name : IdentityItems(u"Name", u"code")) {
                // The first Name for each of the two codes wins, and later duplicates are ignored.
                if (vxmod::ToInt(name.key) == kVXNameKey && keyName.empty()) keyName = name.text;
                if (vxmod::ToInt(name.key) == kVXNameShort && shortName.empty()) shortName = name.text;
            }
            auto restore = [&] { document_ = std::move(previous); };
            const std::wstring wanted(vxmod::In(productName));
            if (keyName.empty()) {
                restore();
                return fail(L"The product description " + path + L" does not name the product (code 3).");
            }
            // An empty productName accepts any description. Otherwise the name must equal the key
            // name or the short name, ignoring case.
            if (!wanted.empty() && !vxmod::EqualsNoCase(wanted, keyName) && !vxmod::EqualsNoCase(wanted, shortName)) {
                restore();
                return fail(L"The product description " + path + L" does not describe " + wanted + L".");
            }
            // A refused call leaves ready_ as it was, so an earlier success stays usable with its
            // restored document.
            ready_ = true;
        }
        log_.Line(kSource, L"Product information of " + keyName + L" read from " + path);
        // The hook runs after the lock has been released.
        if (readyHook_) readyHook_();
        return true;
    } catch (...) {
        if (errorText) vxmod::Out(errorText, L"Out of memory reading the product description.");
        return false;
    }
}

bool VXCALL ProductInfoService::IsInitialized() {
    CriticalSectionLock guard(lock_);
    return ready_;
}

std::vector<ProductInfoService::Item> ProductInfoService::IdentityItems(std::u16string_view element,
                                                                        std::u16string_view attribute) {
    // The caller holds the lock. Walks the children of Identity named |element| in order, pairing
    // each child's |attribute| with its text. No document or no Identity element gives an empty
    // list.
    std::vector<Item> items;
    if (!document_ || !document_->FindElement(u"/*/Identity")) return items;
    while (document_->FindChildElement(element)) {
        document_->EnterElement();
        items.push_back({vxmod::W(document_->GetAttribute(attribute)), vxmod::W(document_->GetElementText())});
        document_->LeaveElement();
    }
    return items;
}

std::wstring ProductInfoService::Name(int code) {
    CriticalSectionLock guard(lock_);
    // Names without a code attribute are skipped, and the first Name with a matching code answers.
    if (!ready_) return std::wstring();
    for (const Item& name : IdentityItems(u"Name", u"code")) {
        if (!name.key.empty() && vxmod::ToInt(name.key) == code) return name.text;
    }
    return std::wstring();
}

std::wstring ProductInfoService::Identity(const wchar_t* element) {
    CriticalSectionLock guard(lock_);
    if (!ready_) return std::wstring();
    return vxmod::W(document_->GetTextAtPath(vxmod::V(std::wstring(L"/*/Identity/") + element).View()));
}

std::wstring ProductInfoService::SettingsKey() {
    // A SettingsKey in the description wins. Otherwise a key under Software is built from the key
    // name. In both cases trailing backslashes are removed.
    std::wstring key = Identity(L"SettingsKey");
    if (key.empty()) {
        const std::wstring name = Name(kVXNameKey);
        if (name.empty()) return std::wstring();
        key = L"Software\\Quorvel\\" + name;
    }
    while (!key.empty() && key.back() == L'\\') key.pop_back();
    return key;
}

bool ProductInfoService::Setting(std::wstring_view path, std::wstring* value) {
    // Absolute paths only ("/*/Group/Name": the first step matches the root whatever its name).
    if (!path.starts_with(L"/") || path.size() < 2) return false;
    CriticalSectionLock guard(lock_);
    if (!ready_) return false;
    const VXString text = document_->GetTextAtPath(vxmod::V(path).View());
    // The text is empty both for a missing element and for an empty one, and only the cursor tells
    // them apart. An empty element therefore still counts as found.
    if (document_->CurrentElement() == 0) return false;  // nothing found
    *value = vxmod::W(text);
    return true;
}

bool ProductInfoService::IdentityText(const wchar_t* element, IVXDllString* out) {
    try {
        // Before initialisation the output is cleared as well, so callers never see a stale value.
        if (!IsInitialized()) {
            vxmod::Out(out, L"");
            return false;
        }
        return vxmod::Out(out, Identity(element));
    } catch (...) {
        return false;
    }
}

bool VXCALL ProductInfoService::GetName(int code, IVXDllString* out) {
    try {
        const std::wstring name = Name(code);
        vxmod::Out(out, name);
        // The name is written even when it is empty, and false tells the caller that none was
        // found.
        return !name.empty();
    } catch (...) {
        return false;
    }
}

bool VXCALL ProductInfoService::GetVersion(IVXDllString* out) { return IdentityText(L"Version", out); }
bool VXCALL ProductInfoService::GetWebAddress(IVXDllString* out) { return IdentityText(L"WebAddress", out); }
bool VXCALL ProductInfoService::GetMainProgram(IVXDllString* out) { return IdentityText(L"MainProgram", out); }
bool VXCALL ProductInfoService::GetLauncherName(IVXDllString* out) { return IdentityText(L"LauncherName", out); }
bool VXCALL ProductInfoService::GetDocumentExtension(IVXDllString* out) {
    return IdentityText(L"DocumentExtension", out);
}
bool VXCALL ProductInfoService::GetMimeTypes(IVXDllString* out) { return IdentityText(L"MimeTypes", out); }
bool VXCALL ProductInfoService::GetUrlProtocols(IVXDllString* out) { return IdentityText(L"UrlProtocols", out); }
bool VXCALL ProductInfoService::GetStartMenuFolder(IVXDllString* out) { return IdentityText(L"StartMenuFolder", out); }
bool VXCALL ProductInfoService::GetStartMenuVersion(IVXDllString* out) {
    return IdentityText(L"StartMenuVersion", out);
}

bool VXCALL ProductInfoService::GetLauncherPath(IVXDllString* out) {
    try {
        std::wstring path = Identity(L"LauncherPath");
        const std::wstring macro = L"[System]";
        // Only a path that starts with the macro is expanded. The system folder ends with a
        // backslash, so "[System]tool.exe" becomes that folder followed by tool.exe.
        if (vxmod::FindNoCase(path, macro) == 0) path = SystemFolder() + path.substr(macro.size());
        return vxmod::Out(out, path);
    } catch (...) {
        return false;
    }
}

bool VXCALL ProductInfoService::GetTextItem(int number, IVXDllString* out) {
    try {
        CriticalSectionLock guard(lock_);
        if (ready_) {
            // The first TextItem whose number attribute equals |number| answers. When none does,
            // or before initialisation, the output is cleared and false is returned.
            for (const Item& item : IdentityItems(u"TextItem", u"number")) {
                if (!item.key.empty() && vxmod::ToInt(item.key) == number) return vxmod::Out(out, item.text);
            }
        }
        vxmod::Out(out, L"");
        return false;
    } catch (...) {
        return false;
    }
}

bool VXCALL ProductInfoService::GetSettingText(const wchar_t* path, const wchar_t* defaultValue, IVXDllString* out) {
    try {
        std::wstring value;
        // A missing element or an invalid path gives the caller's default, while an element that
        // is present but empty gives an empty text.
        if (!Setting(vxmod::In(path), &value)) value = vxmod::In(defaultValue);
        return vxmod::Out(out, value);
    } catch (...) {
        return false;
    }
}

int VXCALL ProductInfoService::GetSettingInt(const wchar_t* path, int defaultValue) {
    try {
        std::wstring value;
        // A missing element, or one holding only whitespace, gives the default. Any other text
        // goes through ToInt as it is.
        if (!Setting(vxmod::In(path), &value) || vxmod::Trim(value).empty()) return defaultValue;
        return vxmod::ToInt(value);
    } catch (...) {
        return defaultValue;
    }
}

bool VXCALL ProductInfoService::HasFeature(int feature) {
    try {
        // Features is a list of numbers separated by semicolons, so "3;7;12" includes feature 7.
        for (const std::wstring& item : vxmod::Split(Identity(L"Features"), L';')) {
            if (vxmod::ToInt(item) == feature) return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

namespace {

// Passed to EnumWindows through the LPARAM: the class to look for goes in, and the first matching
// window comes out.
struct WindowSearch {
    const std::wstring* windowClass;
    HWND found;
};

// A top-level window of exactly |windowClass|: the product's frame. Message-only windows are never
// enumerated here, so a helper window of the same class cannot pass for the running product.
BOOL CALLBACK MatchFrame(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    // 256 characters plus the terminator hold the longest class name. The comparison below is
    // exact and case-sensitive.
    wchar_t name[257] = {};
    const int length = ::GetClassNameW(window, name, 257);
    if (length > 0 && search->windowClass->compare(0, std::wstring::npos, name, static_cast<size_t>(length)) == 0) {
        search->found = window;
        // Returning FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND VXCALL ProductInfoService::GetMainWindow() {
    try {
        const std::wstring windowClass = Identity(L"MainWindowClass");
        // With no MainWindowClass in the description, or before initialisation, the product is
        // never reported as running.
        if (windowClass.empty()) return nullptr;
        WindowSearch search{&windowClass, nullptr};
        ::EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&search));
        return search.found;
    } catch (...) {
        return nullptr;
    }
}

bool VXCALL ProductInfoService::IsRunning() { return GetMainWindow() != nullptr; }

void VXCALL ProductInfoService::CloseRunning() {
    try {
        HWND window = GetMainWindow();
        if (!window) return;
        // The process is opened before the window is asked to close, so the handle is held while
        // the process ends. No handle is taken for this process itself or for an unknown id.
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        // The product's files are free only once its process has ended, not when its window went.
        ScopedHandle process(processId != 0 && processId != ::GetCurrentProcessId()
                                 ? ::OpenProcess(SYNCHRONIZE, FALSE, processId)
                                 : nullptr);
        log_.Line(kSource, L"Asking the running product to close (process " + std::to_wstring(processId) + L")");
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        // Bounded wait: the caller asks again and shows its own message when the product stays.
        constexpr DWORD kLimitMs = 10000;
        // Differences of GetTickCount stay right across its wraparound, because unsigned
        // subtraction wraps as well.
        const DWORD start = ::GetTickCount();
        while (::IsWindow(window) && ::GetTickCount() - start < kLimitMs) ::Sleep(50);
        // Whatever remains of the 10 seconds after the window has gone is spent waiting for the
        // process. With 3000 ms already used, the wait is at most 7000 ms.
        if (process && !::IsWindow(window)) {
            const DWORD spent = ::GetTickCount() - start;
            ::WaitForSingleObject(process.get(), spent < kLimitMs ? kLimitMs - spent : 0);
        }
        // Closed only means the window is gone, and the log does not say whether the process has
        // ended.
        const bool closed = !::IsWindow(window);
        log_.Line(kSource, closed ? L"The running product closed its window after " +
                                        std::to_wstring(::GetTickCount() - start) + L" ms"
                                  : L"The running product did not close within 10 s",
                  closed ? kVXLogInfo : kVXLogWarning);
    } catch (...) {
        // A failed close leaves the product running; the caller asks again.
    }
}

}  // namespace vxtools
