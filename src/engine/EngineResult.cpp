/*
 * Builds the pending entries the engine records for completion, choosing each entry's kind from
 * the call and its arguments.
 */
#include "engine/EngineResult.h"

CPendingEntry PendingCopy(std::u16string_view kept, std::u16string_view target, bool nativeView) {
    CPendingEntry entry;
    // An empty target makes a kept package rather than a copy.
    entry.kind = target.empty() ? kPendingKeptOnly : kPendingCopy;
    entry.first = VXString(kept);
    entry.second = VXString(target);
    // A kept package has no target, so no view either.
    entry.nativeView = nativeView && !target.empty();
    return entry;
}

// A deletion leaves the second field empty and never sets the native view.
CPendingEntry PendingDeletion(std::u16string_view path) {
    CPendingEntry entry;
    entry.kind = kPendingDelete;
    entry.first = VXString(path);
    return entry;
}

CPendingEntry PendingRegistration(std::u16string_view target, bool nativeView) {
    CPendingEntry entry;
    entry.kind = kPendingRegister;
    entry.first = VXString(target);
    entry.nativeView = nativeView;
    return entry;
}
