// Facts about the running Windows: its version record and whether it is 64-bit.
//
// Thread: any. The process-wide answers are computed on first use and kept for the life of the
// process. Failures: a failed version query gives the "Unknown OS" record (code 0).
#pragma once

#include "foundation/VXVersion.h"

// The Windows version record of this system, queried once per process.
const VXWindowsVersion& VXGetWindowsVersion();

// Queries the version afresh. The kernel's own answer is preferred, because the documented query
// reports the newest Windows it was told about by the calling program's manifest rather than the
// real one; the documented query with the extended structure is the fall-back.
VXWindowsVersion VXQueryWindowsVersion();

// True when this process is a 32-bit process under 64-bit Windows (IsWow64Process, looked up at run
// time; false when the system lacks it, which only 32-bit Windows does). Always false in a 64-bit
// build. Computed once.
bool VXIsWow64Process();

// True when the system is 64-bit Windows: always in a 64-bit build, otherwise VXIsWow64Process().
// This is the "64-bit Windows" test of the installer (for example whether 64-bit files install).
bool VXIsWindows64Bit();
