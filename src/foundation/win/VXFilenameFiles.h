// What the disk and the network say about a VXFilename: existence, size and file information.
//
// Every function works on the prepared path (VXFilename::PreparedPath with the drive of the installer's
// own folder for "(Install Drive):"); paths longer than MAX_PATH are handled.
// Thread: any. Size() of a URL blocks on a network request.
#pragma once

#include <cstdint>

#include "foundation/VXFilename.h"
#include "foundation/VXPathText.h"

// The prepared path (see above).
VXString VXFilenamePreparedPath(const VXFilename& name);

// An empty path does not exist. With |useService| and the support modules' file-system service loaded,
// a folder the service knows counts too; otherwise only an existing file counts (VXFileSystem::FileExists).
bool VXFilenameExists(const VXFilename& name, bool useService);

// Size in bytes; -1 when unknown. A URL is asked with an HTTP HEAD request through the reader module,
// and only when |allowRemote|; a local path gives the size of its file information.
int64_t VXFilenameSize(const VXFilename& name, bool allowRemote);

// Attributes, size, last-write time (seconds since 1970, rounded) and the entry's name as the disk
// spells it (a folder's with a trailing backslash). False when the path does not exist or holds a
// wildcard.
bool VXFilenameFileInfo(const VXFilename& name, VXFileInfo* info);
