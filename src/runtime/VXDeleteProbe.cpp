#include "runtime/VXDeleteProbe.h"

#include <windows.h>

#include <algorithm>

namespace {

// One lock for every host and probe: probes are few and short-lived, and one lock makes marking (on
// the destroying thread) and detaching (on the probing thread) safe against each other.
SRWLOCK g_probeLock = SRWLOCK_INIT;

class ProbeLockHold {
public:
    ProbeLockHold() { ::AcquireSRWLockExclusive(&g_probeLock); }
    ~ProbeLockHold() { ::ReleaseSRWLockExclusive(&g_probeLock); }
    ProbeLockHold(const ProbeLockHold&) = delete;
    ProbeLockHold& operator=(const ProbeLockHold&) = delete;
};

}  // namespace

void VXDeleteProbeHost::NotifyProbesDeleted() {
    std::vector<IVXDeleteProbe*>* probes = nullptr;
    {
        ProbeLockHold hold;
        probes = probes_;
        probes_ = nullptr;
        if (probes) {
            for (IVXDeleteProbe* probe : *probes) probe->OnHostDeleted();
        }
    }
    delete probes;
}

VXDeleteProbe::VXDeleteProbe(VXDeleteProbeHost* host) : host_(host) {
    if (!host_) {
        deleted_ = true;
        return;
    }
    ProbeLockHold hold;
    if (!host_->probes_) host_->probes_ = new std::vector<IVXDeleteProbe*>();
    host_->probes_->push_back(this);
}

VXDeleteProbe::~VXDeleteProbe() {
    ProbeLockHold hold;
    if (deleted_.load() || !host_ || !host_->probes_) return;
    auto& probes = *host_->probes_;
    probes.erase(std::remove(probes.begin(), probes.end(), static_cast<IVXDeleteProbe*>(this)), probes.end());
}

void VXDeleteProbe::OnHostDeleted() {
    deleted_ = true;
}
