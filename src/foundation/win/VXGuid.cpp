/*
 * Creates a GUID with CoCreateGuid and formats it with StringFromGUID2; either call failing
 * returns an empty string.
 */
#include "foundation/win/VXGuid.h"

#include <objbase.h>
#include <windows.h>

VXString VXNewGuidString() {
    GUID guid{};
    if (FAILED(::CoCreateGuid(&guid))) return VXString();
    wchar_t text[40] = {};
    if (::StringFromGUID2(guid, text, 40) <= 0) return VXString();
    return VXString(text);
}
