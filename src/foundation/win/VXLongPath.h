// Paths as Windows file calls want them. Plain Win32 paths stop at MAX_PATH (and folders at 248
// characters, room for an 8.3 name); longer paths work only in the raw "\\?\" form, which must be
// absolute because Windows no longer resolves ".", ".." or "/" in it.
//
// Thread: any (GetFullPathNameW reads the process's current folder; relative paths are resolved
// against it at the time of the call).
#pragma once

#include "foundation/VXString.h"

// Paths at or above this length get the raw prefix.
constexpr int kVXLongPathThreshold = 248;

// |path| unchanged when shorter than kVXLongPathThreshold or already raw ("\\?\", "\\.\"); otherwise
// its absolute form with "\\?\" in front, or "\\?\UNC\server\share\..." for a network path.
// Falls back to |path| when the absolute form cannot be built.
VXString VXLongPath(const VXString& path);

// The absolute form of |path| (GetFullPathNameW), any length; |path| itself when that fails.
VXString VXFullPath(const VXString& path);
