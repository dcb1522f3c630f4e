/*
 * Creates the installer's named mutex and records CreateMutexW's error.
 */
#include "installer/InstanceMutex.h"

InstanceMutex::InstanceMutex(const wchar_t* name) {
    ::SetLastError(ERROR_SUCCESS);
    handle_.reset(::CreateMutexW(nullptr, FALSE, name));
    error_ = ::GetLastError();
}
