// VXDynamicLibrary: a library loaded at run time, and the functions looked up in it.
//
// Functions that older Windows versions lack, and whole system libraries the installer must not
// depend on at load time ("Version.dll", "setupapi.dll", "PowrProf.dll"), are reached through this
// holder: a missing library or a missing function is a null answer that callers test, meaning the
// feature is not available on this system. The library is unloaded when the holder goes.
//
// Thread: loading and unloading on one thread; Find and the function pointers it returns may be
// used from any thread while the holder lives.
// Failures: Load returns false and keeps the system's error code (LoadError); nothing throws.
#pragma once

#include <windows.h>

#include "foundation/win/ScopedHandle.h"

class VXDynamicLibrary {
public:
    VXDynamicLibrary() = default;
    VXDynamicLibrary(VXDynamicLibrary&&) noexcept = default;
    VXDynamicLibrary& operator=(VXDynamicLibrary&&) noexcept = default;
    ~VXDynamicLibrary() = default;

    // Loads |path| with the extended loader and |flags| (LoadLibraryExW). A relative name is found
    // along the loader's search path; prefer LoadFromSystemFolder for system libraries.
    bool Load(const wchar_t* path, DWORD flags = 0) {
        Unload();
        module_.reset(::LoadLibraryExW(path, nullptr, flags));
        error_ = module_ ? ERROR_SUCCESS : ::GetLastError();
        if (!module_ && error_ == ERROR_SUCCESS) error_ = ERROR_MOD_NOT_FOUND;
        return static_cast<bool>(module_);
    }

    // Loads the system library |fileName| by its full path in the system folder, so that a file of
    // the same name in the current or the program's folder is never picked up instead.
    bool LoadFromSystemFolder(const wchar_t* fileName) {
        wchar_t path[MAX_PATH + 1] = {};
        UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
        size_t nameLength = 0;
        while (fileName && fileName[nameLength]) ++nameLength;
        if (length == 0 || length >= MAX_PATH || nameLength == 0 || length + 1 + nameLength >= MAX_PATH) {
            Unload();
            error_ = length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE;
            if (nameLength == 0) error_ = ERROR_INVALID_PARAMETER;
            return false;
        }
        if (path[length - 1] != L'\\') path[length++] = L'\\';
        for (size_t i = 0; i < nameLength; ++i) path[length + i] = fileName[i];
        path[length + nameLength] = L'\0';
        return Load(path, LOAD_WITH_ALTERED_SEARCH_PATH);
    }

    void Unload() {
        module_.reset();
        error_ = ERROR_SUCCESS;
    }

    bool IsLoaded() const { return static_cast<bool>(module_); }
    HMODULE Handle() const { return module_.get(); }
    // The system error code of the last failed Load (ERROR_SUCCESS after a successful one).
    DWORD LoadError() const { return error_; }

    // The exported function |name| as a pointer of type |Fn|, or null when the library is not loaded
    // or does not export it.
    template <class Fn>
    Fn Find(const char* name) const {
        if (!module_ || !name) return nullptr;
        // Through void*: a direct cast between unrelated function pointer types is what
        // -Wcast-function-type rejects, and FARPROC is such a type.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), name)));
    }

    // Looks |name| up into |slot|; returns whether it was found.
    template <class Fn>
    bool Resolve(Fn& slot, const char* name) const {
        slot = Find<Fn>(name);
        return slot != nullptr;
    }

private:
    ScopedModule module_;
    DWORD error_ = ERROR_SUCCESS;
};
