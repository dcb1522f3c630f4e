/*
 * Resolves the user's skin folder. VXLookUpSkin reads a product-named entry from the Properties
 * store, adds a trailing backslash, and keeps the folder only when VXIsValidSkin accepts its
 * main.xml under the product's style rules.
 */
#include "toolkit/VXSkinLookup.h"

#include "foundation/VXPathText.h"
#include "foundation/win/VXSupportModules.h"
#include "toolkit/core/VXSkinRules.h"

bool VXIsValidSkin(const VXString& folder) {
    if (folder.IsEmpty()) return false;
    VXXMLDocument document;
    if (!document.Load(VXWithTrailingBackslash(folder.View()) + u"main.xml")) return false;
    return VXIsValidSkinDocument(document.Text(), VXProductSetting(u"/*/General/MegaSkinStyles").View());
}

VXString VXLookUpSkin() {
    const VXString name = VXProductSetting(u"/*/General/MegaSkinKey", u"Standard View Skin");
    VXSettingsKeyPtr properties = VXOpenSettingsGroup(u"Properties", false);
    const VXString stored = VXReadText(properties.get(), name.View());
    // No stored value means the user made no choice.
    if (stored.IsEmpty()) return VXString();
    const VXString folder = VXWithTrailingBackslash(stored.View());
    return VXIsValidSkin(folder) ? folder : VXString();
}
