// CStepOutcome: how one step or stage of the install ended. Every step of the install sequence returns
// one; whether a failure stops the install is the sequence's decision, not the step's, and what a
// failure means to the process (its exit code) is the installer's.
//
// Platform-free. A plain value: copy it freely.
#pragma once

#include <utility>

#include "foundation/VXString.h"

enum class CStepResult {
    kDone,         // the work asked for was done
    kNothingToDo,  // nothing was asked for, or this build has no such step
    kFailed,       // the work asked for could not be done
};

struct CStepOutcome {
    CStepResult result = CStepResult::kDone;
    // Why there was nothing to do or why the step failed, for the log; may be empty.
    VXString reason;

    static CStepOutcome Done() { return {}; }
    static CStepOutcome NothingToDo(VXString why = {}) { return {CStepResult::kNothingToDo, std::move(why)}; }
    static CStepOutcome Failed(VXString why = {}) { return {CStepResult::kFailed, std::move(why)}; }

    bool IsFailed() const { return result == CStepResult::kFailed; }
};
