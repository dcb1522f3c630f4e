// Delete probes: noticing that an object was destroyed while one of its callbacks ran.
//
// A caller that calls out of an object (a command handler, a window procedure) and must touch the
// object afterwards puts a probe on its stack first:
//
//     VXDeleteProbe probe(this);
//     OnCommand(cmd);                  // may destroy |this|
//     if (probe.IsDeleted()) return;   // |this| is gone: touch nothing of it
//
// The host's destruction marks every attached probe; a probe that outlives its host never touches the
// host again. Attaching, detaching and marking share one process-wide lock, so a host may be destroyed
// on another thread than the one holding a probe (the object itself still needs its own rules for that).
#pragma once

#include <atomic>
#include <vector>

class IVXDeleteProbe {
public:
    virtual bool IsDeleted() const = 0;

protected:
    friend class VXDeleteProbeHost;
    virtual void OnHostDeleted() = 0;
    ~IVXDeleteProbe() = default;
};

class VXDeleteProbeHost {
public:
    VXDeleteProbeHost() = default;
    // Probes watch one object; a copy starts without any.
    VXDeleteProbeHost(const VXDeleteProbeHost&) {}
    VXDeleteProbeHost& operator=(const VXDeleteProbeHost&) { return *this; }
    ~VXDeleteProbeHost() { NotifyProbesDeleted(); }

    // Marks every attached probe deleted and detaches it. A host's owner calls this at the start of its
    // destructor when callbacks might look before the host part itself goes; calling it again is harmless.
    void NotifyProbesDeleted();

private:
    friend class VXDeleteProbe;
    std::vector<IVXDeleteProbe*>* probes_ = nullptr;  // created on first use
};

class VXDeleteProbe : public IVXDeleteProbe {
public:
    explicit VXDeleteProbe(VXDeleteProbeHost* host);
    ~VXDeleteProbe();
    VXDeleteProbe(const VXDeleteProbe&) = delete;
    VXDeleteProbe& operator=(const VXDeleteProbe&) = delete;

    bool IsDeleted() const override { return deleted_.load(); }

protected:
    void OnHostDeleted() override;

private:
    VXDeleteProbeHost* host_;
    std::atomic<bool> deleted_{false};
};

// The same for windows of the toolkit.
using IVXWndDeleteProbe = IVXDeleteProbe;
using VXWndDeleteProbe = VXDeleteProbe;
