// CSettingsHelper: the installer's reader of the installed product's own settings.
//
// A setting is known by its number. Its value comes from three layers, each replacing the one below
// when it has a value:
//   1. the built-in default (IntegerDefault / TextDefault);
//   2. the setup's configured default, the product setting "/*/DefaultSettings/" + the setting's key;
//   3. the value the product stored under the setting's property name in its "Properties" group.
// The installer asks one question: whether the product's Explorer integration (its context-menu
// handler) is enabled, which decides whether the shell extension modules are registered.
//
// The operations are virtual so that the product's other setting readers can share the layering.
// Thread: the thread that made the helper. Failures: a missing layer falls back to the one below;
// nothing is reported; an unknown number has no property and no key and reads its built-in default.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/VXString.h"
#include "foundation/win/VXSupportModules.h"
#include "shell/win/CShellRegistry.h"

// Setting numbers.
enum CSettingNumber : int {
    kSettingEnableShellIntegration = 5,  // "General - Enable Shell Integration"
};

class CSettingsHelper {
public:
    // Opens the product's "Properties" group (without creating it). |registry|: where the built-in
    // defaults look (null: the machine's own roots).
    explicit CSettingsHelper(std::shared_ptr<CShellRegistry> registry = nullptr);
    // Releases the group.
    virtual ~CSettingsHelper();
    CSettingsHelper(const CSettingsHelper&) = delete;
    CSettingsHelper& operator=(const CSettingsHelper&) = delete;

    // The value of |setting| through the three layers. |extra| is passed on unchanged to the stored
    // property's read and plays no part in the product's own settings store.
    virtual VXString GetText(int setting, int extra = 0);
    virtual int GetInteger(int setting, int extra = 0);
    // Stores the value as the product's property (the group is created when missing). False for an
    // unknown setting or when the group cannot be opened; logged under "CSettingsHelper::Set".
    virtual bool SetInteger(int setting, int value, int extra = 0);
    virtual bool SetText(int setting, std::u16string_view value, int extra = 0);
    // Built-in defaults, handed on to the configured-default layer.
    virtual int IntegerDefault(int setting);
    virtual VXString TextDefault(int setting);
    // The product property that stores |setting|; empty for an unknown number.
    virtual VXString PropertyName(int setting) const;
    // The key of the setup's configured default ("/*/DefaultSettings/" + key); empty when unknown.
    virtual VXString DefaultSettingsKey(int setting) const;
    // The configured default, or |fallback| when the setup configures none.
    virtual VXString ConfiguredTextDefault(int setting, const VXString& fallback);
    virtual int ConfiguredIntegerDefault(int setting, int fallback);

    // True when the product's Explorer integration is enabled (setting 5 is not 0).
    bool IsShellIntegrationEnabled() { return GetInteger(kSettingEnableShellIntegration, 0) != 0; }
    // True while the "Properties" group is open.
    bool HasProperties() const { return static_cast<bool>(properties_); }

private:
    IVXSettingsKey* Properties(bool create);

    std::shared_ptr<CShellRegistry> registry_;
    VXSettingsKeyPtr properties_;
};
