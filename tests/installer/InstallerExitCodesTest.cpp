#include <gtest/gtest.h>

#include "installer/core/InstallerExitCodes.h"

// Deployment tools read the exit code: a failed step is 1603 whatever its reason, and a step with
// nothing to do is as successful as one that did its work.
TEST(InstallerExitCodes, StepOutcomesMapToTheWindowsInstallerCodes) {
    struct Case {
        const char* what;
        CStepOutcome outcome;
        int exitCode;
    };
    const Case cases[] = {
        {"done", CStepOutcome::Done(), 0},
        {"nothing to do", CStepOutcome::NothingToDo(VXString(u"portable install")), 0},
        {"failed", CStepOutcome::Failed(VXString(u"support modules not copied")), 1603},
        {"failed without a reason", CStepOutcome::Failed(), 1603},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExitCodeFor(c.outcome), c.exitCode);
        EXPECT_EQ(ExitCodeFor(c.outcome.result), c.exitCode);
    }
    static_assert(ExitCodeFor(CStepResult::kFailed) == kExitInstallFailed);
}
