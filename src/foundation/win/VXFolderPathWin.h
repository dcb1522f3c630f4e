// Folder paths in their real form on this machine: the lexical form of VXNormalizeFolderPath
// (foundation/VXFolderPath.h) made full by Windows (GetFullPathNameW) and with the part that exists on
// disk in its long form (GetLongPathNameW), so an 8.3 short name ("C:\PROGRA~1\") of an existing folder
// names the folder as Windows lists it ("C:\Program Files\"). Components that do not exist yet are
// kept as written: they will be created with exactly those names.
//
// Thread: any (reads the disk; GetFullPathNameW needs no current folder for a full path).
// Failures: the issue of the lexical form; a failing Windows call leaves that part as it was.
#pragma once

#include "foundation/VXFolderPath.h"
#include "foundation/VXString.h"

VXFolderPath VXResolveFolderPath(std::u16string_view text);

// The first existing folder of normalised |folder| (from its root down, the root itself not counted)
// that is a reparse point: a junction, a symbolic link or a mount point, whose real place may be
// anywhere. Empty when the existing part of the path holds none.
VXString VXFirstLinkInFolderPath(const VXString& folder);
