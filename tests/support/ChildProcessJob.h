// Puts the test process into a job that ends every process it starts (and theirs) when the test process
// ends, however it ends: a test that fails or is killed by its time limit leaves no programs running.
//
// Add once per test program:  static const bool kJob = PutTestProcessIntoKillingJob();
#pragma once

#include <windows.h>

inline bool PutTestProcessIntoKillingJob() {
    // The handle is deliberately never closed: closing it would end this process too. The system
    // closes it when the process ends, and that ends the children.
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) return false;
    return ::AssignProcessToJobObject(job, ::GetCurrentProcess()) != FALSE;
}
