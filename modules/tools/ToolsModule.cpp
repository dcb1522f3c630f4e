// The tools module: GetVXToolsDLL hands out one IVXTools object whose services live until the module
// is unloaded. Files it reads sit beside the module: the product description "Product.xml" and the
// language files "Language <name>.xml".
#include <windows.h>

#include "Appearance.h"
#include "Archive.h"
#include "Dialogs.h"
#include "Drawing.h"
#include "Log.h"
#include "Messages.h"
#include "ModuleText.h"
#include "ProductInfo.h"
#include "ProgressWindow.h"
#include "Services.h"
#include "Settings.h"
#include "Translation.h"
#include "WindowService.h"

namespace vxtools {
namespace {

HINSTANCE g_module = nullptr;

class Tools final : public IVXTools {
public:
    Tools()
        : folder_(vxmod::ModuleFolder(reinterpret_cast<const void*>(&g_module))),
          product_(log_, folder_),
          translation_(log_),
          settings_(log_, product_),
          messages_(log_, translation_, g_module),
          locks_(log_),
          archive_(log_),
          location_(log_),
          windows_(log_),
          pump_(windows_),
          appearance_(log_),
          languages_(log_, translation_, settings_, messages_, g_module),
          drawing_(log_),
          dialogs_(log_),
          progress_(log_, translation_, drawing_, g_module) {
        product_.SetReadyHook([this] {
            const std::wstring language = product_.Identity(L"Language");
            if (!language.empty()) translation_.SetLanguage(language.c_str());
        });
        translation_.Initialize(folder_, std::wstring());
        // The drawing reads the skin the appearance takes. A skin the drawing cannot read is refused,
        // and the drawing goes back to the skin the appearance keeps, so both always agree.
        appearance_.SetSkinListener([this](const std::wstring& folder) {
            if (drawing_.LoadSkin(folder.c_str())) return true;
            drawing_.LoadSkin(appearance_.SkinFolder().c_str());
            return false;
        });
    }

    bool VXCALL Initialize(int hostValue, HINSTANCE instance) override {
        log_.Line(L"VXTools", L"Initialised by host " + std::to_wstring(hostValue) + L" (instance " +
                                  std::to_wstring(reinterpret_cast<uintptr_t>(instance)) + L") from " + folder_);
        host_ = instance;
        return true;
    }
    void VXCALL InstanceLeaving(HINSTANCE instance) override {
        if (instance == host_) host_ = nullptr;
        log_.Line(L"VXTools", L"Host instance leaving");
    }
    void VXCALL OnProductInfoReinitialized(int value) override {
        log_.Line(L"VXTools", L"Product information initialised again (" + std::to_wstring(value) + L")");
    }
    IVXProductInfo* VXCALL GetProductInfo() override { return &product_; }
    IVXSettings* VXCALL GetSettings() override { return &settings_; }
    IVXRegistry* VXCALL GetRegistry() override { return &registry_; }
    IVXTextService* VXCALL GetTextService() override { return &text_; }
    IVXFileSystem* VXCALL GetFileSystem() override { return &files_; }
    IVXDateService* VXCALL GetDateService() override { return &dates_; }
    IVXMessageService* VXCALL GetMessageService() override { return &messages_; }
    IVXTranslation* VXCALL GetTranslation() override { return &translation_; }
    IVXLog* VXCALL GetLog() override { return &log_; }
    IVXLocks* VXCALL GetLocks() override { return &locks_; }
    IVXArchive* VXCALL GetArchive() override { return &archive_; }
    IVXLocation* VXCALL GetLocation() override { return &location_; }
    IVXAppearance* VXCALL GetAppearance() override { return &appearance_; }
    IVXLanguageChooser* VXCALL GetLanguageChooser() override { return &languages_; }
    IVXMessagePump* VXCALL GetMessagePump() override { return &pump_; }
    IVXWindowService* VXCALL GetWindowService() override { return &windows_; }
    IVXDrawing* VXCALL GetDrawing() override { return &drawing_; }
    IVXDialogs* VXCALL GetDialogs() override { return &dialogs_; }
    IVXProgressWindowFactory* VXCALL GetProgressWindowFactory() override { return &progress_; }
    // Not built yet: the plug-in host comes with the issue that needs it (null: the service is absent).
    IVXPluginHost* VXCALL GetPluginHost() override { return nullptr; }

private:
    std::wstring folder_;
    HINSTANCE host_ = nullptr;
    LogService log_;
    ProductInfoService product_;
    TranslationService translation_;
    SettingsService settings_;
    RegistryService registry_;
    TextService text_;
    FileSystemService files_;
    DateService dates_;
    MessageService messages_;
    LockService locks_;
    ArchiveService archive_;
    LocationService location_;
    WindowService windows_;
    MessagePump pump_;
    AppearanceService appearance_;
    LanguageChooser languages_;
    DrawingService drawing_;
    DialogService dialogs_;
    ProgressWindowFactory progress_;
};

}  // namespace
}  // namespace vxtools

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        vxtools::g_module = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) IVXTools* WINAPI GetVXToolsDLL(int interfaceVersion) {
    if (interfaceVersion != kVXToolsInterfaceVersion) return nullptr;
    try {
        // Built on first request, not in DllMain (no loader lock held while files are read).
        static vxtools::Tools tools;
        return &tools;
    } catch (...) {
        return nullptr;
    }
}
