// A reference to a window that never dangles.
//
//   empty           refers to nothing
//   toolkit window  refers to a toolkit object and watches it with a delete probe: when the object is
//                   deleted the pointer becomes empty
//   foreign window  refers to a handle that belongs to no toolkit object; the pointer owns a
//                   VXBasicWnd wrapper for it and deletes the wrapper when it lets go
//
// Thread: the thread of the window it refers to.
#pragma once

#include <windows.h>

#include <memory>

#include "runtime/VXDeleteProbe.h"
#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXWnd.h"

class VXWndPtr {
public:
    VXWndPtr() = default;
    explicit VXWndPtr(VXWnd* window) { Set(window); }
    ~VXWndPtr() { Reset(); }
    VXWndPtr(const VXWndPtr& other) { CopyFrom(other); }
    VXWndPtr& operator=(const VXWndPtr& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    // Refers to |window| (null: empty).
    void Set(VXWnd* window) {
        Reset();
        if (!window) return;
        window_ = window;
        probe_ = std::make_unique<VXWndDeleteProbe>(window);
    }
    // Refers to the toolkit object of |window| when it has one (and is not itself a wrapper), else
    // wraps the handle. A null or dead handle gives an empty pointer.
    void SetHandle(HWND window) {
        Reset();
        if (!window || !::IsWindow(window)) return;
        VXSystemWnd* object = VXSystemWnd::FromHandle(window);
        if (object) {
            Set(object);
            return;
        }
        foreign_ = std::make_unique<VXBasicWnd>(window);
    }
    void Reset() {
        probe_.reset();
        foreign_.reset();
        window_ = nullptr;
    }

    // The window, or null (also once a referred toolkit object was deleted).
    VXWnd* Get() const {
        if (foreign_) return foreign_.get();
        if (!window_ || !probe_ || probe_->IsDeleted()) return nullptr;
        return window_;
    }
    HWND GetHandle() const {
        VXWnd* window = Get();
        return window ? window->GetHandle() : nullptr;
    }
    bool IsEmpty() const { return Get() == nullptr; }
    bool IsForeign() const { return foreign_ != nullptr; }
    explicit operator bool() const { return !IsEmpty(); }
    VXWnd* operator->() const { return Get(); }

private:
    void CopyFrom(const VXWndPtr& other) {
        if (other.foreign_) {
            HWND handle = other.foreign_->GetHandle();
            Reset();
            foreign_ = std::make_unique<VXBasicWnd>(handle);
        } else {
            Set(other.Get());
        }
    }
    VXWnd* window_ = nullptr;
    std::unique_ptr<VXWndDeleteProbe> probe_;
    std::unique_ptr<VXBasicWnd> foreign_;
};

// A VXWndPtr to a toolkit window of class |T|; a window of another kind leaves it empty.
template <class T>
class VXTypedWndPtr {
public:
    VXTypedWndPtr() = default;
    explicit VXTypedWndPtr(T* window) { Set(window); }
    void Set(T* window) { ptr_.Set(window); }
    void Reset() { ptr_.Reset(); }
    // Refers to the toolkit object of |window| when it is a T.
    void SetHandle(HWND window) {
        ptr_.Reset();
        VXSystemWnd* object = VXSystemWnd::FromHandle(window);
        if (object) {
            if (T* typed = dynamic_cast<T*>(static_cast<VXWnd*>(object))) ptr_.Set(typed);
        }
    }
    T* Get() const { return static_cast<T*>(ptr_.Get()); }
    T* operator->() const { return Get(); }
    bool IsEmpty() const { return ptr_.IsEmpty(); }
    explicit operator bool() const { return !IsEmpty(); }

private:
    VXWndPtr ptr_;
};
