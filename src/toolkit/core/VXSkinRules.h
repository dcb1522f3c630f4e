// The rules of a skin folder, without the file system: what makes a skin's "main.xml" valid, and the
// skin name the installer takes from a looked-up skin folder.
// Thread: any. Pure functions.
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXXMLDocument.h"

// |mainXml| (the text of a skin's "main.xml") describes a valid skin when it is a well-formed document
// whose root element is "PVMS" (any case), whose "version" attribute read as a number lies within 0.01
// of 3, whose "style" attribute (empty when absent) equals, ignoring case, one of the entries of
// |stylesSetting| split at ";" (an empty setting is one empty entry), and whose root has a child
// element "MAINFRAME" (any case).
bool VXIsValidSkinDocument(const VXString& mainXml, std::u16string_view stylesSetting);

// The last component of |folder| split at backslashes (a trailing empty component dropped) when there
// are two or more components; empty otherwise.
VXString VXSkinNameFromFolder(std::u16string_view folder);
