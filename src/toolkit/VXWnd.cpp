/*
 * Keeps a composite's child list, its attached labels and its control timers, and a callback
 * window's list of callbacks. Each child carries a tab index and an owned flag. Removing a child
 * drops every label pairing that names it, calls OnControlRemoved, clears its parent and deletes
 * it when owned. Control timers always end up on the host: a composite that is not its own host
 * forwards the call, and the host maps each (control, id) pair to a system timer id of its own on
 * its handle. Destructors notify delete probes before touching children.
 */
#include "toolkit/VXWnd.h"

#include <algorithm>

#include "toolkit/VXControlWnd.h"
#include "toolkit/VXSystemWnd.h"

VXWnd::~VXWnd() { NotifyProbesDeleted(); }

VXCompositeWnd::~VXCompositeWnd() {
    // Probes first: code that watches this composite must not reach it through a child's callbacks.
    NotifyProbesDeleted();
    // Children go last to first, each owned one deleted, so no remaining child keeps this
    // composite as its parent.
    RemoveAllControls();
}

bool VXCompositeWnd::AddControl(VXControlWnd* control, bool owned, int tabIndex) {
    // The parent check also refuses adding the same control twice, since the first add set its
    // parent.
    if (!control || control == this || control->GetParentWnd()) return false;
    // Explicit indexes (a button bar placed last with a high one) leave the running count alone.
    if (tabIndex < 0) tabIndex = nextTabIndex_++;
    // Example: A added with -1 gets 0, a bar with 100 keeps 100, then C with -1 gets 1, so tab
    // order is A, C, bar.
    controls_.push_back(CControl{control, tabIndex, owned});
    control->SetParentWnd(this);
    return true;
}

bool VXCompositeWnd::RemoveControl(VXControlWnd* control) {
    auto found = std::find_if(controls_.begin(), controls_.end(), [&](const CControl& c) { return c.control == control; });
    if (found == controls_.end()) return false;
    // Copied before the erase, because the owned flag is still needed at the end.
    const CControl entry = *found;
    controls_.erase(found);
    labels_.erase(std::remove_if(labels_.begin(), labels_.end(),
                                 [&](const VXControlAttachedLabelInfo& l) { return l.control == control || l.label == control; }),
                  labels_.end());
    // The hook runs while the control still has this parent; only afterwards is the parent cleared
    // and an owned control deleted.
    OnControlRemoved(control);
    control->SetParentWnd(nullptr);
    if (entry.owned) delete control;
    return true;
}

// Unlike RemoveControl, this leaves the control's parent pointer alone, never deletes it and drops
// every entry for it.
void VXCompositeWnd::ForgetChild(VXControlWnd* control) {
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [&](const CControl& c) { return c.control == control; }),
                    controls_.end());
    labels_.erase(std::remove_if(labels_.begin(), labels_.end(),
                                 [&](const VXControlAttachedLabelInfo& l) { return l.control == control || l.label == control; }),
                  labels_.end());
    OnControlRemoved(control);
}

void VXCompositeWnd::RemoveAllControls() {
    while (!controls_.empty()) RemoveControl(controls_.back().control);
}

VXControlWnd* VXCompositeWnd::GetControl(int index) const {
    // Indexes follow the order of addition, not tab order.
    if (index < 0 || index >= static_cast<int>(controls_.size())) return nullptr;
    return controls_[static_cast<size_t>(index)].control;
}

std::vector<VXControlWnd*> VXCompositeWnd::GetControlsInTabOrder() const {
    // The copy is sorted; the stable sort keeps the order of addition among equal tab indexes.
    std::vector<CControl> sorted = controls_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CControl& a, const CControl& b) { return a.tabIndex < b.tabIndex; });
    std::vector<VXControlWnd*> result;
    result.reserve(sorted.size());
    for (const CControl& c : sorted) result.push_back(c.control);
    return result;
}

void VXCompositeWnd::AttachLabel(VXControlWnd* control, VXControlWnd* label) {
    // A control keeps one entry: attaching again replaces its label, and a null label is stored as
    // given.
    for (VXControlAttachedLabelInfo& info : labels_) {
        if (info.control == control) {
            info.label = label;
            return;
        }
    }
    labels_.push_back(VXControlAttachedLabelInfo{control, label});
}

VXControlWnd* VXCompositeWnd::GetAttachedLabel(const VXControlWnd* control) const {
    for (const VXControlAttachedLabelInfo& info : labels_) {
        if (info.control == control) return info.label;
    }
    return nullptr;
}

bool VXCompositeWnd::SetControlTimer(VXControlWnd* control, UINT_PTR id, UINT interval) {
    VXControlsWnd* host = GetHost();
    // Without a host, the timer cannot be set.
    if (!host || host != this) return host ? host->SetControlTimer(control, id, interval) : false;
    HWND window = GetHandle();
    if (!window) return false;
    for (CControlTimer& timer : timers_) {
        // Setting a known (control, id) again reuses its system id, so SetTimer replaces that
        // timer's interval. An interval of 0 becomes 1 ms.
        if (timer.control == control && timer.id == id) return ::SetTimer(window, timer.systemId, interval ? interval : 1, nullptr) != 0;
    }
    // System ids count up per host from 0x7001.
    const UINT_PTR systemId = ++nextTimerId_;
    if (!::SetTimer(window, systemId, interval ? interval : 1, nullptr)) return false;
    // The pair is recorded only when SetTimer succeeded.
    timers_.push_back(CControlTimer{control, id, systemId});
    return true;
}

bool VXCompositeWnd::KillControlTimer(VXControlWnd* control, UINT_PTR id) {
    VXControlsWnd* host = GetHost();
    if (!host || host != this) return host ? host->KillControlTimer(control, id) : false;
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->control == control && it->id == id) {
            // The table entry goes even when there is no handle to kill the timer on.
            if (GetHandle()) ::KillTimer(GetHandle(), it->systemId);
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

void VXCompositeWnd::KillControlTimers(VXControlWnd* control) {
    VXControlsWnd* host = GetHost();
    if (!host) return;
    if (host != this) {
        host->KillControlTimers(control);
        return;
    }
    // Every timer of the control goes, whatever its id.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->control == control) {
            if (GetHandle()) ::KillTimer(GetHandle(), it->systemId);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

int VXCallbackWnd::AddCallback(int event, Callback callback) {
    // Ids start at 1, so the 0 returned here never names a registered callback.
    if (!callback) return 0;
    const int id = nextCallbackId_++;
    callbacks_.push_back(Registered{id, VXCallbackInformation{event, std::move(callback)}});
    return id;
}

void VXCallbackWnd::RemoveCallback(int id) {
    // An unknown id changes nothing.
    callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(), [&](const Registered& r) { return r.id == id; }),
                     callbacks_.end());
}

void VXCallbackWnd::FireCallbacks(int event) {
    // A copy: callbacks may add or remove callbacks, or delete this window.
    const std::vector<Registered> callbacks = callbacks_;
    VXDeleteProbe probe(this);
    for (const Registered& r : callbacks) {
        // Because the loop runs over the copy, a callback added during firing waits for the next
        // event, and one removed during firing is still called this time.
        if (r.information.event != event) continue;
        r.information.callback(this, event);
        if (probe.IsDeleted()) return;
    }
}
