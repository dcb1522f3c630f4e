// File versions from version resources.
//
// The version functions are reached through "Version.dll", loaded at run time from the system folder
// (VXVersionFunctions), so a system without them still runs: every call then reports failure.
// The answer comes from the file's fixed version information (the root block "\").
//
// Thread: any. Blocks on file I/O.
// Failures: false (or 0) when the file does not exist, is a folder, has no version information, or the
// version functions are missing.
#pragma once

#include "foundation/VXString.h"
#include "foundation/VXVersion.h"

// The file version of |path| as "major.minor.build.revision", or "major.minor.build" with
// |fourParts| false. |text| is emptied on failure.
bool VXGetFileVersionText(const VXString& path, VXString& text, bool fourParts = true);

// The file version of |path| as a version value; |value| is 0 on failure.
bool VXGetFileVersion(const VXString& path, VXVersionValue& value);

// The file version of |path|, or 0 when it cannot be read (a missing file counts as the oldest).
VXVersionValue VXFileVersionOrZero(const VXString& path);
