/*
 * Shows open, save and folder choice dialogs for the public DialogService methods. Each call goes
 * through Run, which initialises COM for the thread, parses the "description|pattern" filter text,
 * and derives a start folder and a file name from the initial path. Run tries the common item
 * dialog first and falls back to SHBrowseForFolderW or GetOpenFileNameW/GetSaveFileNameW only when
 * that dialog cannot be created or shown. The runners share Outcome so that a user's cancel is
 * never taken for an unavailable dialog. Chosen folders are returned with a trailing backslash.
 */
#include "Dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "Log.h"
#include "ModuleText.h"

namespace vxtools {

namespace {

constexpr const wchar_t* kSource = L"Dialogs";
// Long enough for long paths; the older dialogs fail cleanly when a choice does not fit.
constexpr DWORD kPathBuffer = 32768;

// Owns one COM reference and releases it on scope exit. Copying is deleted so the reference cannot
// be released twice; Out passes the pointer's address to creation calls.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** Out() { return &p; }
    T* operator->() const { return p; }
};

// CoUninitialize runs only when CoInitializeEx succeeded, which includes the case of a thread
// already initialised the same way, so the calls stay balanced.
struct ComScope {
    bool initialised;
    ComScope() : initialised(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialised) ::CoUninitialize();
    }
};

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The part after the last separator, or the whole path when there is none.
std::wstring FileNameOf(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"\\/");
    return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

enum class Outcome { kChosen, kCancelled, kUnavailable };

// The common item dialog. kUnavailable when it cannot be created or shown (not when cancelled).
Outcome RunItemDialog(bool save, bool folder, HWND owner, const std::wstring& title, const std::wstring& start,
                      const std::wstring& fileName,
                      const std::vector<std::pair<std::wstring, std::wstring>>& filters, std::wstring* chosen) {
    ComPtr<IFileDialog> dialog;
    HRESULT hr = ::CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileDialog, reinterpret_cast<void**>(dialog.Out()));
    if (FAILED(hr)) return Outcome::kUnavailable;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_FORCEFILESYSTEM ensures the result has a file system path for SIGDN_FILESYSPATH;
    // FOS_NOCHANGEDIR keeps the process's current directory unchanged.
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
    if (folder) options |= FOS_PICKFOLDERS;
    if (!save && !folder) options |= FOS_FILEMUSTEXIST;
    if (save) options |= FOS_OVERWRITEPROMPT;
    if (FAILED(dialog->SetOptions(options))) return Outcome::kUnavailable;
    if (!title.empty()) dialog->SetTitle(title.c_str());
    // The specs point into |filters|' strings, which outlive the dialog call.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& [description, pattern] : filters) specs.push_back({description.c_str(), pattern.c_str()});
    if (!folder && !specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (!start.empty()) {
        ComPtr<IShellItem> item;
        // The start folder is set only when the shell can parse it; otherwise the dialog chooses
        // its own default.
        if (SUCCEEDED(::SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(item.Out())))) {
            dialog->SetFolder(item.p);
        }
    }
    if (!fileName.empty()) dialog->SetFileName(fileName.c_str());
    hr = dialog->Show(owner);
    // A user's cancel arrives as the HRESULT form of ERROR_CANCELLED.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Outcome::kCancelled;
    if (FAILED(hr)) return Outcome::kUnavailable;
    ComPtr<IShellItem> result;
    // After the dialog has been shown, a missing result or a path that is not a file system path
    // counts as a cancel, so the older dialog is not shown as well.
    if (FAILED(dialog->GetResult(result.Out()))) return Outcome::kCancelled;
    wchar_t* path = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return Outcome::kCancelled;
    *chosen = path;
    ::CoTaskMemFree(path);
    return chosen->empty() ? Outcome::kCancelled : Outcome::kChosen;
}

// Once the folder dialog is ready, this preselects the path string whose pointer arrives in
// |data|; TRUE tells the dialog it is a path and not an item list.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data) ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

Outcome RunOlderFolderDialog(HWND owner, const std::wstring& title, const std::wstring& start, std::wstring* chosen) {
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&info);
    if (!list) return Outcome::kCancelled;
    std::wstring buffer(kPathBuffer, L'\0');
    // A failure, such as a virtual folder with no file system path, is treated as a cancel.
    const BOOL ok = ::SHGetPathFromIDListEx(list, buffer.data(), kPathBuffer, GPFIDL_DEFAULT);
    ::CoTaskMemFree(list);
    if (!ok) return Outcome::kCancelled;
    // Cuts the buffer at the terminator the call wrote.
    buffer.resize(wcslen(buffer.c_str()));
    *chosen = buffer;
    return chosen->empty() ? Outcome::kCancelled : Outcome::kChosen;
}

Outcome RunOlderFileDialog(bool save, HWND owner, const std::wstring& title, const std::wstring& start,
                           const std::wstring& fileName,
                           const std::vector<std::pair<std::wstring, std::wstring>>& filters, std::wstring* chosen) {
    // The older dialog takes zero-separated pairs ended by an extra zero; {"Text", "*.txt"}
    // becomes "Text\0*.txt\0\0".
    std::wstring filterText;
    for (const auto& [description, pattern] : filters) filterText += description + L'\0' + pattern + L'\0';
    if (!filterText.empty()) filterText.push_back(L'\0');
    std::wstring buffer(kPathBuffer, L'\0');
    // The file name is prefilled only when it fits; otherwise the buffer starts empty.
    if (fileName.size() < kPathBuffer) std::copy(fileName.begin(), fileName.end(), buffer.begin());
    OPENFILENAMEW info = {};
    info.lStructSize = sizeof info;
    info.hwndOwner = owner;
    info.lpstrFilter = filterText.empty() ? nullptr : filterText.c_str();
    info.lpstrFile = buffer.data();
    info.nMaxFile = kPathBuffer;
    info.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    info.lpstrTitle = title.c_str();
    info.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL ok = save ? ::GetSaveFileNameW(&info) : ::GetOpenFileNameW(&info);
    // A false result covers both a cancel and a choice too long for the buffer.
    if (!ok) return Outcome::kCancelled;
    buffer.resize(wcslen(buffer.c_str()));
    *chosen = buffer;
    return chosen->empty() ? Outcome::kCancelled : Outcome::kChosen;
}

}  // namespace

// Splits "description|pattern|..." into pairs. A lone item without a pattern serves as both
// description and pattern, and empty pairs are dropped. For example, "Text files|*.txt|*.log"
// gives ("Text files", "*.txt") and ("*.log", "*.log").
std::vector<std::pair<std::wstring, std::wstring>> ParseDialogFilter(std::wstring_view filter) {
    const std::vector<std::wstring> parts = vxmod::Split(filter, L'|', false);
    std::vector<std::pair<std::wstring, std::wstring>> result;
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::wstring description = vxmod::Trim(parts[i]);
        std::wstring pattern = i + 1 < parts.size() ? vxmod::Trim(parts[i + 1]) : std::wstring();
        if (pattern.empty()) std::swap(description, pattern);
        if (pattern.empty()) continue;
        if (description.empty()) description = pattern;
        result.emplace_back(std::move(description), std::move(pattern));
    }
    return result;
}

// Walks up from |path| to the first folder that exists and returns it with a backslash, or empty
// when no separator remains. For example, "C:\data\new\file.txt" with only "C:\data" existing
// tries "C:\data\new\file.txt", then "C:\data\new", and returns "C:\data\".
std::wstring NearestExistingFolder(std::wstring_view path) {
    std::wstring folder = vxmod::Trim(path);
    while (!folder.empty()) {
        while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        if (IsFolder(folder)) return vxmod::WithBackslash(folder);
        const size_t slash = folder.find_last_of(L"\\/");
        if (slash == std::wstring::npos || slash + 1 >= folder.size()) return std::wstring();
        folder.resize(slash + 1);
        // Roots of three characters or fewer are settled here. An existing root is returned as is;
        // a missing one ends the search empty on the next pass.
        if (folder.size() <= 3 && IsFolder(folder)) return folder;
    }
    return std::wstring();
}

// An existing folder as the initial path only sets the start folder. For open and save, any other
// path gives the nearest existing folder above it plus its file name; for example,
// "C:\docs\report.txt" gives start "C:\docs\" and file name "report.txt".
bool DialogService::Run(Kind kind, HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                        IVXDllString* out) {
    try {
        // COM stays initialised for the whole call, covering both the item dialog and the
        // fallback.
        ComScope com;
        const std::wstring titleText(vxmod::In(title));
        const std::wstring initial = vxmod::Trim(vxmod::In(initialPath));
        const auto filters = ParseDialogFilter(vxmod::In(filter));
        std::wstring start;
        std::wstring fileName;
        if (kind == Kind::kFolder || IsFolder(initial)) {
            start = NearestExistingFolder(initial);
        } else if (!initial.empty()) {
            start = NearestExistingFolder(vxmod::FolderOf(initial));
            fileName = FileNameOf(initial);
        }
        std::wstring chosen;
        const bool save = kind == Kind::kSave;
        const bool folder = kind == Kind::kFolder;
        Outcome outcome = RunItemDialog(save, folder, owner, titleText, start, fileName, filters, &chosen);
        // The fallback is logged so that a missing item dialog can be noticed.
        if (outcome == Outcome::kUnavailable) {
            log_.Line(kSource, L"The item dialog is not available; the older dialog is shown");
            outcome = folder ? RunOlderFolderDialog(owner, titleText, start, &chosen)
                             : RunOlderFileDialog(save, owner, titleText, start, fileName, filters, &chosen);
        }
        if (outcome != Outcome::kChosen) return false;
        if (folder) chosen = vxmod::WithBackslash(chosen);
        // Success depends on the copy into |out| succeeding as well.
        return vxmod::Out(out, chosen);
    } catch (...) {
        return false;
    }
}

bool VXCALL DialogService::OpenFile(HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                                    IVXDllString* out) {
    return Run(Kind::kOpen, owner, title, initialPath, filter, out);
}

bool VXCALL DialogService::SaveFile(HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                                    IVXDllString* out) {
    return Run(Kind::kSave, owner, title, initialPath, filter, out);
}

// Folder choice takes no filter, so nullptr is passed in its place.
bool VXCALL DialogService::ChooseFolder(HWND owner, const wchar_t* title, const wchar_t* initialFolder,
                                        IVXDllString* out) {
    return Run(Kind::kFolder, owner, title, initialFolder, nullptr, out);
}

}  // namespace vxtools
