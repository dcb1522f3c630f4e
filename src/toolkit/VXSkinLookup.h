// Finding the user's skin: the folder stored under the name "/*/General/MegaSkinKey" names in the
// "Properties" settings store, when it holds a valid skin (VXSkinRules).
// Thread: any (reads files and settings through the support modules). Failures give empty results.
#pragma once

#include "foundation/VXString.h"

// True when |folder| is not empty and its "main.xml" is a valid skin for the product setting
// "/*/General/MegaSkinStyles".
bool VXIsValidSkin(const VXString& folder);
// The user's chosen skin folder with a trailing backslash, or empty when there is no choice or the
// folder is not a valid skin.
VXString VXLookUpSkin();
