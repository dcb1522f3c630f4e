// The look of the program's windows (the skin folder and the title-bar icon) and the setup's language
// selection popup.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;
class MessageService;
class SettingsService;
class TranslationService;

// A skin folder is taken when its "main.xml" is a well-formed document with the root "PVMS"; what the
// skin's elements look like is the drawing's affair. The title-bar icon is "<name>.ico" in the
// current skin folder, loaded on request at the size asked for.
class AppearanceService final : public IVXAppearance {
public:
    explicit AppearanceService(LogService& log) : log_(log) {}
    ~AppearanceService();
    AppearanceService(const AppearanceService&) = delete;
    AppearanceService& operator=(const AppearanceService&) = delete;

    bool VXCALL SetTitleBarIcon(const wchar_t* name) override;
    HICON VXCALL GetTitleBarIcon(int size) override;
    bool VXCALL SetSkin(const wchar_t* folder) override;
    bool VXCALL GetSkin(IVXDllString* out) override;

    std::wstring SkinFolder() const { return skin_; }
    // Told of every skin change (folder with a trailing backslash, empty for the built-in look), so
    // that the drawing reads the same skin; its answer false refuses the skin.
    void SetSkinListener(std::function<bool(const std::wstring& folder)> listener) { listener_ = std::move(listener); }

private:
    HICON LoadIcon(const std::wstring& skin, const std::wstring& name, int size) const;
    void DropIcons();

    LogService& log_;
    std::wstring skin_;
    std::wstring iconName_;
    std::map<int, HICON> icons_;
    std::function<bool(const std::wstring&)> listener_;
};

// A dialog that lists the languages the translation service found beside the module. The choice is
// stored in the "Installer" settings group as "Language" and preselected on the next run.
class LanguageChooser final : public IVXLanguageChooser {
public:
    LanguageChooser(LogService& log, TranslationService& translation, SettingsService& settings, MessageService& messages,
                    HINSTANCE module)
        : log_(log), translation_(translation), settings_(settings), messages_(messages), module_(module) {}

    bool VXCALL ShowSelection(HWND owner, IVXDllString* chosen) override;

private:
    LogService& log_;
    TranslationService& translation_;
    SettingsService& settings_;
    MessageService& messages_;
    HINSTANCE module_;
};

}  // namespace vxtools
