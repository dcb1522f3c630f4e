#include "foundation/win/VXSharedMemory.h"

#include <windows.h>

VXSharedMemory::~VXSharedMemory() { Close(); }

void VXSharedMemory::Close() {
    // The view first: it keeps the section referenced until it is unmapped.
    view_.reset();
    mapping_.reset();
    size_ = 0;
    createdNew_ = false;
}

bool VXSharedMemory::Create(const VXString& name, uint32_t size) {
    Close();
    if (name.IsEmpty()) return false;
    name_ = name;

    mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.wc_str()));
    if (!mapping_) return false;
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;

    view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    if (!view_) {
        Close();
        return false;
    }

    // An existing block keeps the size its creator gave. The view covers whole pages of it; a block
    // whose pages cannot hold |size| bytes would let this caller write past its end.
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(view_.get(), &region, sizeof region) != sizeof region || region.RegionSize < size) {
        Close();
        return false;
    }
    size_ = region.RegionSize;
    createdNew_ = !existed;
    return true;
}
