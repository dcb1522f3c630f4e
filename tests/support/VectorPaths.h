// Helpers for tests of code with SSE2 twins (foundation/VXVectorPaths.h).
#pragma once

#include <gtest/gtest.h>

#include "foundation/VXVectorPaths.h"

// Runs |body| once with each twin this build and processor have: the portable one, then the SSE2
// one where available. The setting is restored afterwards.
template <class Body>
void ForEachVectorPath(Body body) {
    const bool previous = VXSetVectorPathsEnabled(false);
    {
        SCOPED_TRACE("portable twins");
        body();
    }
    if (VXVectorPathsAvailable()) {
        VXSetVectorPathsEnabled(true);
        SCOPED_TRACE("SSE2 twins");
        body();
    }
    VXSetVectorPathsEnabled(previous);
}

// True in the run of a test program that has the SSE2 twins turned off throughout
// (tests/support/VectorPathsSwitch.cpp, linked into that program).
bool VXTestRunsPortablePaths();
