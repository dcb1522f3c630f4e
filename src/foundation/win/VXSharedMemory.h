// VXSharedMemory: a named block of memory shared between processes.
//
// A block is backed by the system page file, mapped for reading and writing, and mapped whole. Every
// process that creates or opens a block under the same name sees the same bytes, so the layout of each
// block is an interface between processes, fixed by its user (the process information block, the
// package error block, the post-string channels, the crash information).
//
// When the name already exists the existing block is opened and the size the later caller gives does
// not change it; Size() tells how many bytes are really mapped.
//
// Ownership: the object owns its mapping and view; Close or the destructor unmaps and closes them.
// The block itself lives while any process holds it open.
// Thread: the object takes no lock; users guard the content with their own named locks or write it
// from one thread only.
// Failures: Create returns false and holds nothing; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"

class VXSharedMemory {
public:
    VXSharedMemory() = default;
    VXSharedMemory(const VXSharedMemory&) = delete;
    VXSharedMemory& operator=(const VXSharedMemory&) = delete;
    virtual ~VXSharedMemory();

    // Creates the block |name| of |size| bytes, or opens it when it exists, and maps all of it. Whatever
    // the object held before is closed first. Returns false for an empty name, when the mapping or the
    // view cannot be made, or when an existing block is smaller than |size| (so no caller ever writes
    // past the end of a block another process made smaller); nothing stays open then.
    bool Create(const VXString& name, uint32_t size);

    // Unmaps the view and closes the mapping; harmless when nothing is mapped.
    void Close();

    // The mapped view, or null.
    void* GetData() const { return view_.get(); }
    // Bytes mapped (whole pages as the system reports them; at least the size asked for), 0 when
    // nothing is mapped.
    size_t Size() const { return size_; }
    // True when the last successful Create made a new block, false when it opened an existing one.
    bool CreatedNew() const { return createdNew_; }
    const VXString& Name() const { return name_; }

private:
    VXString name_;
    ScopedHandle mapping_;
    ScopedMapView view_;
    size_t size_ = 0;
    bool createdNew_ = false;
};
