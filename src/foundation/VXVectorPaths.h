// Which twin of the library's hot scanning loops runs.
//
// A few loops (the UTF-8 decoder's ASCII runs, the XML reader's search for "<") have an SSE2 twin
// beside a portable one; both give the same result. The SSE2 twin is compiled only for x86 processors
// and runs only when the processor has SSE2. The 32-bit product is not compiled for SSE2 as a whole:
// the environment check must be able to tell a user whose processor lacks it, which it could not do
// from a program that faults on its first SSE2 instruction.
//
// Tests and fuzz targets turn the SSE2 twins off to check the portable ones (under the sanitizers in
// the host build, where the SSE2 twins would otherwise hide them). The product never turns them off.
//
// Thread: any; the setting is one relaxed atomic flag, read once per scanning call.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define VX_SSE2_TWINS 1
// For functions that hold an SSE2 twin: compiled for SSE2 whatever the build's own target.
#define VX_TARGET_SSE2 __attribute__((target("sse2")))
#else
#define VX_SSE2_TWINS 0
#endif

// True if this build has the SSE2 twins and the processor can run them.
bool VXVectorPathsAvailable();

// True if the SSE2 twins are available and not turned off.
bool VXVectorPathsEnabled();

// Turns the SSE2 twins off (false) or back on (true, where available). Returns the previous setting.
bool VXSetVectorPathsEnabled(bool enabled);
