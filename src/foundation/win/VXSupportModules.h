// The support-module loader: loads the tools module and the other support modules from the setup's
// module folder by full path, calls their entry points, hands out their services and unloads them at
// exit. Lives in the foundation so that every layer (engine, shell, runtime, wizard) reaches the
// settings, registry, log, translation and message services through it.
//
// Thread: one instance per process, created on first use. Loading and unloading are serialised by one
// critical section; the service getters may be called from any thread while the modules are loaded.
// Services obtained here must not be used after Unload().
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string_view>

#include "foundation/VXDllString.h"
#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportInterfaces.h"

struct VXSupportLoadSettings {
    // Folder the modules are loaded from (the location service's third program path), with or without
    // a trailing backslash. Must be a full path: modules are never looked for through the search path.
    VXString moduleFolder;
    // The installer's instance handle, handed to the tools module.
    HINSTANCE instance = nullptr;
    // When set, the "Critical Error" message is logged instead of shown: a silent install never waits
    // for a person.
    bool silent = false;
    // Log file written when the tools module's log is not available; empty: %TEMP%\Sonarel Setup.log.
    VXString fallbackLogPath;
};

class VXSupportModules {
public:
    static VXSupportModules& Get();

    VXSupportModules();
    ~VXSupportModules();
    VXSupportModules(const VXSupportModules&) = delete;
    VXSupportModules& operator=(const VXSupportModules&) = delete;

    // Loads the tools module and initialises the product information of the default product, then
    // the optional modules (reader, disc, player, image, television, factory; a missing one is
    // logged, not an error). On failure shows (or, silent, logs) "Critical Error" and returns false
    // with nothing loaded. Loading twice without Unload returns the first result. Once loaded, the
    // text service's search and comparison serve VXString's search without regard to case and
    // VXStringArraySort (VXSetStringSortCompare).
    bool Load(const VXSupportLoadSettings& settings);
    // Tells the tools module the instance is leaving, uninitialises the reader and disc modules and
    // frees every module; the string library's search and sort comparison go back to their built-in
    // forms first. Safe to call when nothing is loaded.
    void Unload();
    bool IsLoaded() const;

    // After the options were parsed: silent mode for the message service.
    void SetSilent(bool silent);

    // Services; null when not loaded or not offered.
    IVXTools* Tools() const;
    IVXProductInfo* ProductInfo() const;
    IVXSettings* Settings() const;
    IVXRegistry* Registry() const;
    IVXTextService* Text() const;
    IVXFileSystem* FileSystem() const;
    IVXDateService* Dates() const;
    IVXMessageService* Messages() const;
    IVXTranslation* Translation() const;
    IVXLog* Log() const;
    IVXLocks* Locks() const;
    IVXArchive* Archive() const;
    IVXLocation* Location() const;
    IVXPlayerModule* Player() const;
    IVXImageModule* Image() const;
    IVXTelevisionModule* Television() const;
    // Reader streams of the reader module (one reference, release it); null when unavailable.
    IVXReaderStream* CreateInternetReader(const VXString& url) const;
    IVXReaderStream* CreateGenericReader(const VXString& urlOrPath) const;

    // Re-initialises the product information of the default product (portable install) and, when
    // that succeeds, notifies the tools module. False when it failed or nothing is loaded.
    bool ReinitializeProductInfo();

    // Full path of the module file |name| in |folder|: names with a drive (":\\" at index 1) or
    // starting with "\\\\" are returned unchanged.
    static VXString ModulePath(std::u16string_view folder, std::u16string_view name);
    // The tools module's file name, stored scrambled.
    static VXString ToolsModuleName();
    // The seven support modules in the order the engine copies them (tools module first).
    static int ModuleCount();
    static VXString ModuleName(int index);
    // Full path of the loaded module with |name| (any of the seven); empty when not loaded.
    VXString LoadedModulePath(std::u16string_view name) const;

    // "Critical Error" text for the installer's path and the module's error text (empty: "Unknown
    // error loading product information").
    static VXString CriticalErrorText(const VXString& installerPath, const VXString& moduleError);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------------
// Shortcuts for the common calls. Each works without the modules (the fallback is named).

// The text in the user's language; the text itself when no translation service is loaded.
VXString VXTranslate(std::u16string_view text);
// One log line under |source|: to the sink installed with VXSetLogSink when there is one, otherwise to
// the tools module's log, and to the debugger's output (OutputDebugStringW) while no log is loaded.
void VXLog(std::u16string_view source, std::u16string_view message, int level = kVXLogInfo);
// Formats |format| with VXString::Format and writes the line.
template <class... Args>
void VXLogFormat(std::u16string_view source, std::u16string_view format, const Args&... args) {
    VXLog(source, VXString::Formatted(format, args...).View());
}
// Receives every log line instead of the tools module's log while installed: tests collect the lines a
// component writes through it. |context| is handed back on each call. The sink may be called from any
// thread, also while it is being replaced, so it must stay callable until the process ends or the
// caller knows no other thread logs. Returns the previous sink (null: none).
using VXLogSinkFn = void (*)(void* context, std::u16string_view source, std::u16string_view message, int level);
struct VXLogSink {
    VXLogSinkFn write = nullptr;
    void* context = nullptr;
};
VXLogSink VXSetLogSink(VXLogSink sink);
// Product name by code; empty when unavailable.
VXString VXProductName(int code);
// Numbered text item of the product information (15: download address of dependency setup
// programs); empty when absent or unavailable.
VXString VXProductTextItem(int number);
// Product settings by "/*/Group/Name"; the default when unavailable.
VXString VXProductSetting(std::u16string_view path, std::u16string_view defaultValue = {});
int VXProductSettingInt(std::u16string_view path, int defaultValue);
// Feature test; false when unavailable.
bool VXProductFeature(int feature);
// Message box through the message service: returns the chosen label, empty when nothing could be shown.
VXString VXShowMessage(HWND owner, std::u16string_view caption, std::u16string_view text,
                       std::initializer_list<std::u16string_view> labels, std::u16string_view defaultLabel,
                       std::u16string_view cancelLabel = {});

// Owner of a key object: released exactly once.
struct VXSettingsKeyRelease {
    void operator()(IVXSettingsKey* key) const {
        if (key) key->Release();
    }
};
using VXSettingsKeyPtr = std::unique_ptr<IVXSettingsKey, VXSettingsKeyRelease>;
// A settings group of the product (null when unavailable) and a registry key.
VXSettingsKeyPtr VXOpenSettingsGroup(std::u16string_view name, bool create);
VXSettingsKeyPtr VXOpenRegistryKey(HKEY root, std::u16string_view path, bool create, int view = kVXViewDefault);
// Reads through a key object into VXString (the default when the key is null or the value absent).
VXString VXReadText(IVXSettingsKey* key, std::u16string_view name, std::u16string_view defaultValue = {},
                    int kind = kVXTextPlain);
