// Program images on disk: which processor a file is built for, and the switch that lets a 32-bit
// process see the native system folder of 64-bit Windows for one file operation.
//
// Thread: any; CRedirectionOff acts on the calling thread only.
#pragma once

#include <functional>
#include <optional>

#include "foundation/ProgramImage.h"
#include "foundation/VXString.h"

// The kind of program image |path| is (CImageKind); kImageNone when it cannot be read.
CImageKind ReadFileImageKind(const VXString& path);

// Switches file-system redirection off for the calling thread while it lives, when |active| and the
// system offers it; reverts it on destruction. Keep it around one file operation only.
class CRedirectionOff {
public:
    explicit CRedirectionOff(bool active);
    ~CRedirectionOff();
    CRedirectionOff(const CRedirectionOff&) = delete;
    CRedirectionOff& operator=(const CRedirectionOff&) = delete;
    bool IsOff() const { return off_; }
    // Whether the system offers switching redirection off (64-bit Windows, or a kernel32 that has it).
    static bool IsAvailable();

private:
    void* old_ = nullptr;
    bool off_ = false;
};

// Redirection off for the life of the object when |active|: through |hook| (a test standing in for the
// switch; it answers whether it switched) when there is one, else through the system. Wrap one
// operation on a target, nothing more: a registrar started, a library loaded or the log written
// meanwhile must see the normal view. |hook| must outlive the object.
class CNativeViewScope {
public:
    CNativeViewScope(const std::function<bool(bool off)>& hook, bool active) : hook_(hook) {
        if (!active) return;
        if (hook_) {
            hooked_ = hook_(true);
            return;
        }
        system_.emplace(true);
    }
    ~CNativeViewScope() {
        if (hooked_) hook_(false);
    }
    CNativeViewScope(const CNativeViewScope&) = delete;
    CNativeViewScope& operator=(const CNativeViewScope&) = delete;

private:
    const std::function<bool(bool off)>& hook_;
    bool hooked_ = false;
    std::optional<CRedirectionOff> system_;
};

class VXLocationService;
// The location service's install path and second program path, reached from here so that callers
// need not see the location service's own declarations.
VXString LocationInstallPath(VXLocationService& location);
void LocationSetSecondProgramPath(VXLocationService& location, const VXString& folder);
