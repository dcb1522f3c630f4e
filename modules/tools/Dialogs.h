// The file-open, file-save and folder dialogs: the shell's common item dialog (IFileOpenDialog,
// IFileSaveDialog, FOS_PICKFOLDERS for folders), and the older dialogs (GetOpenFileNameW,
// GetSaveFileNameW, SHBrowseForFolderW) where the item dialog cannot be created or shown. A cancelled
// dialog is an answer, not a failure: it never opens the older dialog as a second try.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;
class TranslationService;

// "Description|*.a;*.b|Description|*.c" into (description, pattern) pairs; an odd last entry is a
// pattern without a description. Empty entries are dropped.
std::vector<std::pair<std::wstring, std::wstring>> ParseDialogFilter(std::wstring_view filter);

// The folder a dialog starts in for |path|: the path itself when it is an existing folder, else the
// nearest existing folder above it; empty when none exists.
std::wstring NearestExistingFolder(std::wstring_view path);

class DialogService final : public IVXDialogs {
public:
    explicit DialogService(LogService& log) : log_(log) {}

    bool VXCALL OpenFile(HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                         IVXDllString* out) override;
    bool VXCALL SaveFile(HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
                         IVXDllString* out) override;
    bool VXCALL ChooseFolder(HWND owner, const wchar_t* title, const wchar_t* initialFolder,
                             IVXDllString* out) override;

private:
    enum class Kind { kOpen, kSave, kFolder };
    bool Run(Kind kind, HWND owner, const wchar_t* title, const wchar_t* initialPath, const wchar_t* filter,
             IVXDllString* out);

    LogService& log_;
};

}  // namespace vxtools
