// A sequential source of bytes, read in chunks: what "save through a temporary file" copies from
// (a download, a buffer, an open file).
//
// Thread: one thread at a time per source.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/VXString.h"

class IVXDataSource {
public:
    // Reads up to |size| bytes into |buffer|: the number read, 0 at the end of the data, or -1 when
    // the source failed (the copy is then abandoned).
    virtual int32_t ReadChunk(void* buffer, int32_t size) = 0;
    // The source's own name (a path or URL); used as the target when the caller gives none.
    virtual VXString SourceName() const = 0;

protected:
    ~IVXDataSource() = default;
};

// Bytes held in memory by the caller (not copied: they must outlive the source).
class VXMemoryDataSource : public IVXDataSource {
public:
    VXMemoryDataSource(const void* data, size_t size, VXString name = VXString())
        : data_(static_cast<const uint8_t*>(data)), size_(size), name_(name) {}

    int32_t ReadChunk(void* buffer, int32_t size) override {
        if (size <= 0) return 0;
        size_t count = size_ - position_;
        if (count > static_cast<size_t>(size)) count = static_cast<size_t>(size);
        if (count > 0) std::memcpy(buffer, data_ + position_, count);
        position_ += count;
        return static_cast<int32_t>(count);
    }
    VXString SourceName() const override { return name_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    VXString name_;
};
