/*
 * Resolves the product's numbered settings. GetInteger and GetText start from the built-in
 * default. ConfiguredIntegerDefault and ConfiguredTextDefault replace it with the setup's
 * configured value when the setting has a key, and the stored property in the "Properties" group
 * is read last, with the lower layers as its fallback. The group is opened without creating it at
 * construction, and only the Set methods create it. Settings are looked up by number in a
 * one-entry table, so any other number has no property and no key.
 */
#include "shell/win/CSettingsHelper.h"

#include "foundation/VXDllString.h"

namespace {

constexpr const char16_t* kSetSource = u"CSettingsHelper::Set";
constexpr std::u16string_view kPropertiesGroup = u"Properties";
constexpr std::u16string_view kDefaultSettingsPath = u"/*/DefaultSettings/";
constexpr std::u16string_view kContextMenuHandlers = u"*\\shellex\\ContextMenuHandlers\\";

// Links a setting number to the property name it is stored under and to the key of its configured
// default.
struct SettingRecord {
    int number;
    const char16_t* property;
    const char16_t* defaultKey;
};
constexpr SettingRecord kSettings[] = {
    {kSettingEnableShellIntegration, u"General - Enable Shell Integration", u"ENABLESHELLINTEGRATION"},
};

// Linear search; null for a number not in the table, which the callers turn into an empty name or
// key.
const SettingRecord* Find(int setting) {
    for (const SettingRecord& record : kSettings) {
        if (record.number == setting) return &record;
    }
    return nullptr;
}

}  // namespace

// A null registry gets a new CShellRegistry of its own; properties_ stays null when the group does
// not exist yet.
CSettingsHelper::CSettingsHelper(std::shared_ptr<CShellRegistry> registry)
    : registry_(registry ? std::move(registry) : std::make_shared<CShellRegistry>()),
      properties_(VXOpenSettingsGroup(kPropertiesGroup, false)) {}

CSettingsHelper::~CSettingsHelper() = default;

IVXSettingsKey* CSettingsHelper::Properties(bool create) {
    // Once opened, the group is kept. A read (create false) never makes it, so a product that
    // never stored anything reads its defaults.
    if (!properties_ && create) properties_ = VXOpenSettingsGroup(kPropertiesGroup, true);
    return properties_.get();
}

VXString CSettingsHelper::PropertyName(int setting) const {
    const SettingRecord* record = Find(setting);
    return record ? VXString(record->property) : VXString();
}

VXString CSettingsHelper::DefaultSettingsKey(int setting) const {
    const SettingRecord* record = Find(setting);
    return record ? VXString(record->defaultKey) : VXString();
}

int CSettingsHelper::IntegerDefault(int setting) {
    int value = 0;
    if (setting == kSettingEnableShellIntegration) {
        // Enabled by default when the product's context-menu handler is registered (and writable,
        // as the product needs it to be to switch the integration off again).
        const VXString product = VXProductName(kVXNameShort);
        if (!product.IsEmpty()) {
            const VXString path = VXString(kContextMenuHandlers) + product;
            // Opened read-write with create false: a missing handler key, or one that cannot be
            // opened for writing, gives 0.
            value = registry_->Open(CShellRoot::kClassesRoot, path.View(), CShellAccess::kReadWrite, false) ? 1 : 0;
        }
    }
    return ConfiguredIntegerDefault(setting, value);
}

VXString CSettingsHelper::TextDefault(int setting) {
    // A text read of a number setting gives the number's decimal text.
    const VXString value = Find(setting) ? VXString::FromInt(IntegerDefault(setting)) : VXString();
    return ConfiguredTextDefault(setting, value);
}

int CSettingsHelper::ConfiguredIntegerDefault(int setting, int fallback) {
    const VXString key = DefaultSettingsKey(setting);
    if (key.IsEmpty()) return fallback;
    return VXProductSettingInt((VXString(kDefaultSettingsPath) + key).View(), fallback);
}

VXString CSettingsHelper::ConfiguredTextDefault(int setting, const VXString& fallback) {
    const VXString key = DefaultSettingsKey(setting);
    if (key.IsEmpty()) return fallback;
    return VXProductSetting((VXString(kDefaultSettingsPath) + key).View(), fallback.View());
}

int CSettingsHelper::GetInteger(int setting, int /*extra*/) {
    // The default is worked out before the stored property is read, so every read probes the
    // registry, even when a stored value replaces the default.
    const int fallback = IntegerDefault(setting);
    const VXString property = PropertyName(setting);
    IVXSettingsKey* group = Properties(false);
    if (property.IsEmpty() || !group) return fallback;
    return group->ReadInt(property.wc_str(), fallback);
}

VXString CSettingsHelper::GetText(int setting, int /*extra*/) {
    const VXString fallback = TextDefault(setting);
    const VXString property = PropertyName(setting);
    IVXSettingsKey* group = Properties(false);
    if (property.IsEmpty() || !group) return fallback;
    return VXReadText(group, property.View(), fallback.View());
}

bool CSettingsHelper::SetInteger(int setting, int value, int /*extra*/) {
    const VXString property = PropertyName(setting);
    if (property.IsEmpty()) return false;
    IVXSettingsKey* group = Properties(true);
    // A group that cannot be made and a failed write are both logged as warnings and return false.
    if (!group || !group->WriteInt(property.wc_str(), value)) {
        VXLog(kSetSource, VXString::Formatted(u"Cannot store \"%s\" = %d", property, value).View(), kVXLogWarning);
        return false;
    }
    VXLog(kSetSource, VXString::Formatted(u"\"%s\" = %d", property, value).View());
    return true;
}

bool CSettingsHelper::SetText(int setting, std::u16string_view value, int /*extra*/) {
    const VXString property = PropertyName(setting);
    if (property.IsEmpty()) return false;
    IVXSettingsKey* group = Properties(true);
    const VXString text(value);
    if (!group || !group->WriteText(property.wc_str(), text.wc_str(), kVXTextPlain)) {
        VXLog(kSetSource, VXString::Formatted(u"Cannot store \"%s\" = \"%s\"", property, text).View(), kVXLogWarning);
        return false;
    }
    VXLog(kSetSource, VXString::Formatted(u"\"%s\" = \"%s\"", property, text).View());
    return true;
}
