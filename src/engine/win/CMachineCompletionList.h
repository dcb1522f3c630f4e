// The machine's copy of the completion list (see kMachineCompletionKey): written by the installer next
// to the user's "Installer\Finalize", read by the package installer, which carries out only entries
// found in both. Below HKEY_LOCAL_MACHINE only administrators can write, so a program running as the
// user cannot add to it what the completion run would then do with an administrator's rights.
//
// Every access uses the 32-bit registry view (KEY_WOW64_32KEY) explicitly, so a 32-bit and a 64-bit
// build of either side meet in one place.
//
// Thread: any; each call opens and closes its own key.
#pragma once

#include <windows.h>

#include <vector>

#include "engine/CompletionRules.h"
#include "foundation/VXString.h"
#include "foundation/win/VXRegistry.h"

class CMachineCompletionList {
public:
    // The list lives below the local-machine root of |registry| (tests: a scratch key).
    // |productKeyName|: the product's key name (name code 3); with a name unfit for a key every call
    // fails and Read answers nothing.
    CMachineCompletionList(const VXRegistryRoots& registry, const VXString& productKeyName);

    // Makes the list hold exactly |values| (no values: empties a list that exists, creates none).
    // False, with the reason logged, when the key cannot be created or a value cannot be written or
    // removed.
    bool Replace(const std::vector<CCompletionValue>& values) const;
    // The text values of the list; empty when it does not exist or cannot be read.
    std::vector<CCompletionValue> Read() const;
    // Removes the value |name|. True when it is gone afterwards (also when it was never there).
    bool Remove(const VXString& name) const;

    const VXString& KeyPath() const { return path_; }

private:
    VXRegistryRoots registry_;
    VXString path_;
};
