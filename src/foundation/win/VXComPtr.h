// Owners for COM: an interface pointer released exactly once, and the COM apartment of a piece of
// work that may run before or without the installer's own OLE start.
//
// Thread: a pointer is used by the thread (apartment) that obtained it; a VXComApartment by the
// thread that made it.
#pragma once

#include <objbase.h>

template <class T>
class VXComPtr {
public:
    VXComPtr() = default;
    VXComPtr(VXComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    VXComPtr& operator=(VXComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    VXComPtr(const VXComPtr&) = delete;
    VXComPtr& operator=(const VXComPtr&) = delete;
    ~VXComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    // For out-parameters (CoCreateInstance, QueryInterface): releases the current pointer first.
    void** receive() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    // Asks this object for |iid| into |out|; E_POINTER when this holds nothing.
    template <class U>
    HRESULT As(REFIID iid, VXComPtr<U>& out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, out.receive());
    }

private:
    T* p_ = nullptr;
};

// Enters a single-threaded apartment for the life of the object and leaves it again only when this
// object entered it (S_OK or S_FALSE), so it nests inside the installer's OleInitialize. A thread in a
// multithreaded apartment stays there (RPC_E_CHANGED_MODE) and may still use COM.
class VXComApartment {
public:
    VXComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~VXComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    VXComApartment(const VXComApartment&) = delete;
    VXComApartment& operator=(const VXComApartment&) = delete;

    // False when COM cannot be used on this thread at all.
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};
