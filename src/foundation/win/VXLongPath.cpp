/*
 * Makes paths usable by Windows file calls at any length: VXFullPath resolves a path against the
 * current folder with GetFullPathNameW, and VXLongPath uses that absolute form to put the raw
 * prefix on long drive or network paths, leaving short and already-raw paths as they are.
 */
#include "foundation/win/VXLongPath.h"

#include <windows.h>

#include "foundation/win/WinText.h"

namespace {

bool IsRaw(const VXString& path) { return path.StartsWith(u"\\\\?\\") || path.StartsWith(u"\\\\.\\"); }

}  // namespace

VXString VXFullPath(const VXString& path) {
    if (path.IsEmpty()) return path;
    DWORD needed = ::GetFullPathNameW(path.wc_str(), 0, nullptr, nullptr);
    // The current folder may change between the two calls (another thread): retry until it fits.
    for (int attempt = 0; attempt < 4 && needed > 0; ++attempt) {
        VXString full;
        wchar_t* buffer = full.GetBufferW(static_cast<int>(needed));
        DWORD written = ::GetFullPathNameW(path.wc_str(), needed, buffer, nullptr);
        // A result below the buffer size means the path fit, for example 299 characters in a
        // buffer of 300; otherwise the result is the larger size now needed, and the next attempt
        // uses it.
        if (written > 0 && written < needed) {
            full.ReleaseBuffer(static_cast<int>(written));
            return full;
        }
        full.ReleaseBuffer(0);
        needed = written;
    }
    return path;
}

VXString VXLongPath(const VXString& path) {
    if (path.Length() < kVXLongPathThreshold || IsRaw(path)) return path;
    VXString full = VXFullPath(path);
    if (IsRaw(full)) return full;
    // A network path drops its two leading backslashes, so "\\server\share\a" becomes
    // "\\?\UNC\server\share\a".
    if (full.StartsWith(u"\\\\")) return u"\\\\?\\UNC\\" + full.Mid(2);
    if (full.Length() >= 3 && full[1] == u':' && full[2] == u'\\') return u"\\\\?\\" + full;
    return path;  // not a form the raw prefix can carry
}
