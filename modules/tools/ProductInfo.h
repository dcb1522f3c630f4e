// Product information read from the product description beside the module ("Product.xml").
//
// The description is an XML file whose root (any name; "VXProduct" by convention, attribute
// "version" 1.0 or more) holds an element "Identity" with the product's fixed facts, and any number of
// settings groups that the "/*/Group/Name" paths read:
//
//   <VXProduct version="1.0">
//     <Identity>
//       <Name code="0">Sonarel</Name> ... codes 0, 1, 2, 3, 5
//       <Version>22.0.0.0</Version>  <WebAddress>...</WebAddress>
//       <MainProgram>...</MainProgram>  <LauncherName>...</LauncherName>
//       <LauncherPath>[System]Sonarel Launcher.exe</LauncherPath>   ([System]: the system folder)
//       <DocumentExtension>...</DocumentExtension>  <MimeTypes>a;b</MimeTypes>  <UrlProtocols>a;b</UrlProtocols>
//       <StartMenuFolder>...</StartMenuFolder>  <StartMenuVersion>...</StartMenuVersion>
//       <TextItem number="15">...</TextItem>
//       <Features>2;18;19</Features>                 numbers of the features the product has
//       <MainWindowClass>...</MainWindowClass>       class of the running product's top-level window
//       <SettingsKey>Software\Quorvel\Sonarel 22</SettingsKey>   below HKEY_CURRENT_USER; default
//                                                    "Software\Quorvel\" + name code 3
//       <Language>German</Language>                  optional: language to start with
//     </Identity>
//     <Installer><ShowLanguageSelection>0</ShowLanguageSelection></Installer>
//   </VXProduct>
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VXXMLDocument.h"
#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;

class ProductInfoService final : public IVXProductInfo {
public:
    ProductInfoService(LogService& log, std::wstring folder);
    ~ProductInfoService();
    ProductInfoService(const ProductInfoService&) = delete;
    ProductInfoService& operator=(const ProductInfoService&) = delete;

    bool VXCALL Initialize(const wchar_t* productName, IVXDllString* errorText) override;
    bool VXCALL IsInitialized() override;
    bool VXCALL GetName(int code, IVXDllString* out) override;
    bool VXCALL GetVersion(IVXDllString* out) override;
    bool VXCALL GetWebAddress(IVXDllString* out) override;
    bool VXCALL GetMainProgram(IVXDllString* out) override;
    bool VXCALL GetLauncherName(IVXDllString* out) override;
    bool VXCALL GetLauncherPath(IVXDllString* out) override;
    bool VXCALL GetDocumentExtension(IVXDllString* out) override;
    bool VXCALL GetMimeTypes(IVXDllString* out) override;
    bool VXCALL GetUrlProtocols(IVXDllString* out) override;
    bool VXCALL GetStartMenuFolder(IVXDllString* out) override;
    bool VXCALL GetStartMenuVersion(IVXDllString* out) override;
    bool VXCALL GetTextItem(int number, IVXDllString* out) override;
    bool VXCALL GetSettingText(const wchar_t* path, const wchar_t* defaultValue, IVXDllString* out) override;
    int VXCALL GetSettingInt(const wchar_t* path, int defaultValue) override;
    bool VXCALL HasFeature(int feature) override;
    bool VXCALL IsRunning() override;
    HWND VXCALL GetMainWindow() override;
    void VXCALL CloseRunning() override;

    // For the module's other services. Empty when not initialised.
    std::wstring Name(int code);
    std::wstring SettingsKey();
    std::wstring Identity(const wchar_t* element);
    // The setting at |path| ("/*/Group/Name"); false when absent.
    bool Setting(std::wstring_view path, std::wstring* value);
    // Called after every successful Initialize.
    void SetReadyHook(std::function<void()> hook) { readyHook_ = std::move(hook); }

private:
    struct Item {
        std::wstring key;   // the attribute asked for
        std::wstring text;
    };
    bool IdentityText(const wchar_t* element, IVXDllString* out);
    // The |element| children of Identity with their |attribute| and text. Caller holds the lock.
    std::vector<Item> IdentityItems(std::u16string_view element, std::u16string_view attribute);

    LogService& log_;
    std::wstring folder_;
    CRITICAL_SECTION lock_;
    // Read under lock_: the document's navigation state changes with every lookup.
    std::unique_ptr<VXXMLDocument> document_;
    bool ready_ = false;
    std::function<void()> readyHook_;
};

}  // namespace vxtools
