// New GUIDs in registry form.
#pragma once

#include "foundation/VXString.h"

// A new GUID from the system's generator as "{8-4-4-4-12}" in upper-case hexadecimal, the form the
// registry uses; empty when the system cannot make one.
// Thread: any.
VXString VXNewGuidString();
