// Copies that never leave a partial file under a real name.
//
// Every copy is written to a temporary file in the target's own folder, named by one recognisable
// pattern, "<target name>~vxcopy<8 hex digits>.tmp", and takes the target's name only once it is
// complete (one rename in the same folder). A copy that fails (a full disk, an unreadable source, a
// write error) deletes its temporary file before it returns. A copy cut short by the end of the
// process (killed, power lost) leaves only a file of that pattern, which VXRemoveStagedCopies removes
// at the next run; the target keeps its old content (or stays absent) in every case.
//
// Data is written through VXFile, so VXFileSimulateDiskFullAfter (VXFile.h) makes any of these copies
// fail part-way in tests. The copy gets the source's last-write time; its attributes are normal.
//
// Failures are results (false with a Windows error); nothing is thrown. Thread: any; temporary names
// are claimed with CREATE_NEW, so two threads or processes never share one. Blocks on file I/O.
#pragma once

#include <string_view>

#include "foundation/VXString.h"

// True for a file name of the temporary pattern above ("VXImage.dll~vxcopy0123abcd.tmp").
bool VXIsStagedCopyName(std::u16string_view fileName);

// Copies |source| into a new temporary file beside |target| and returns its path in |staged|. The
// target itself is not touched. On false nothing is left behind and |error| (may be null) says why.
// The caller owns the staged file: it renames it over the target or deletes it.
bool VXStageCopyBeside(const VXString& source, const VXString& target, VXString* staged, unsigned long* error);

// Copies |source| to |target| through a staged file. With |replaceExisting| an existing target is
// replaced in one rename (a read-only target is refused: ERROR_ACCESS_DENIED); without, an existing
// target makes the copy fail with ERROR_FILE_EXISTS and stays as it is. True when the complete copy
// stands under the target name. On false the staged file is gone and the target unchanged.
bool VXCopyFileIntoPlace(const VXString& source, const VXString& target, bool replaceExisting = true,
                         unsigned long* error = nullptr);

// Removes the staged files an interrupted run left in |folder| (and, with |recurse|, below it): only
// names of the pattern above, never through a link (a link in the tree is not entered; |folder| itself
// being a link removes nothing). Files still open elsewhere (a copy in progress) stay. Returns how
// many were removed.
int VXRemoveStagedCopies(const VXString& folder, bool recurse);
