// Whole-file reads and writes for the platform-free core (documents, property files).
//
// Paths are the system's own: Windows paths in the product, POSIX paths (UTF-8) in the host build.
// Thread: any. Both block on file I/O.
#pragma once

#include <string>
#include <string_view>

#include "foundation/VXString.h"

// Reads the whole file at |path| into |bytes|. Returns false, leaving |bytes| unchanged, when the
// file cannot be opened or read, or is too large to hold as text (2 GB or more).
bool VXReadWholeFile(const VXString& path, std::string& bytes);

// Replaces the file at |path| with |bytes| as a whole: the bytes go to a new temporary file in the
// same folder, which is flushed to disk and then moved over the target in one step, so that neither
// a reader nor a crash ever sees a half-written file. Returns false, leaving the target as it was
// and no temporary file behind, when any step fails (folder missing, target read-only, disk full).
bool VXWriteWholeFile(const VXString& path, std::string_view bytes);
