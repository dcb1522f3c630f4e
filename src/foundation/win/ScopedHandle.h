// Move-only owners for Windows handles: the handle is closed exactly once, when its owner goes.
//
//   ScopedHandle   kernel objects (process, thread, event, mutex, file mapping); null is "none"
//   ScopedFile     CreateFileW handles; INVALID_HANDLE_VALUE is "none"
//   ScopedKey      registry keys (never closes the predefined roots)
//   ScopedModule   LoadLibrary modules
//   ScopedFind     FindFirstFileW searches
//   ScopedGdi<T>   GDI objects (pens, brushes, fonts, bitmaps, regions)
//   ScopedMapView  MapViewOfFile views
// Thread: an owner is used by one thread at a time.
#pragma once

#include <windows.h>

template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle h) : h_(h) {}
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return h_; }
    explicit operator bool() const { return Traits::IsValid(h_); }
    // Gives up ownership without closing.
    Handle release() {
        Handle h = h_;
        h_ = Traits::Null();
        return h;
    }
    void reset(Handle h = Traits::Null()) {
        if (Traits::IsValid(h_)) Traits::Close(h_);
        h_ = h;
    }
    // For out-parameters of creating calls: closes the current handle first.
    Handle* receive() {
        reset();
        return &h_;
    }

private:
    Handle h_ = Traits::Null();
};

struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Null() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::CloseHandle(h); }
};
struct FileHandleTraits : KernelHandleTraits {
    static Handle Null() { return INVALID_HANDLE_VALUE; }
};
struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle Null() { return nullptr; }
    // Predefined roots (HKEY_LOCAL_MACHINE and the others) have the top bit set and are never closed.
    static bool IsValid(Handle h) {
        return h != nullptr && (reinterpret_cast<ULONG_PTR>(h) & 0x80000000u) == 0;
    }
    static void Close(Handle h) { ::RegCloseKey(h); }
};
struct ModuleTraits {
    using Handle = HMODULE;
    static Handle Null() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::FreeLibrary(h); }
};
struct FindTraits {
    using Handle = HANDLE;
    static Handle Null() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::FindClose(h); }
};
template <class T>
struct GdiTraits {
    using Handle = T;
    static Handle Null() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::DeleteObject(h); }
};
struct MapViewTraits {
    using Handle = void*;
    static Handle Null() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::UnmapViewOfFile(h); }
};

using ScopedHandle = UniqueHandle<KernelHandleTraits>;
using ScopedFile = UniqueHandle<FileHandleTraits>;
using ScopedKey = UniqueHandle<RegistryKeyTraits>;
using ScopedModule = UniqueHandle<ModuleTraits>;
using ScopedFind = UniqueHandle<FindTraits>;
template <class T>
using ScopedGdi = UniqueHandle<GdiTraits<T>>;
using ScopedMapView = UniqueHandle<MapViewTraits>;
