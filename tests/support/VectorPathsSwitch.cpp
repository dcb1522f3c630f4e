// Linked into test programs that run a second time with the SSE2 twins of the scanning loops turned
// off (VX_TEST_PORTABLE_PATHS=1 in that run's environment), so that the very same tests check the
// portable twins too. Set before main, so before any test runs.
#include <cstdlib>
#include <cstring>

#include "foundation/VXVectorPaths.h"

namespace {

const bool kPortable = [] {
    const char* value = std::getenv("VX_TEST_PORTABLE_PATHS");
    const bool portable = value && std::strcmp(value, "1") == 0;
    if (portable) VXSetVectorPathsEnabled(false);
    return portable;
}();

}  // namespace

bool VXTestRunsPortablePaths() { return kPortable; }
