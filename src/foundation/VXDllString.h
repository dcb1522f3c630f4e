// VXDllString and VXDllBuffer: the caller-side implementations of IVXDllString and IVXDllBuffer (see
// IVXDllString.h) over a VXString and a byte vector.
// Thread: an object is used by one thread at a time (the thread that made the call it was passed to).
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "foundation/IVXDllString.h"
#include "foundation/VXString.h"

// IVXDllString over a caller's VXString. The VXString must outlive the call it is passed to.
class VXDllString final : public IVXDllString {
public:
    explicit VXDllString(VXString& target) : target_(target) {}
    VXDllString(const VXDllString&) = delete;
    VXDllString& operator=(const VXDllString&) = delete;

    const char16_t* VXDLLCALL GetChars() const override { return target_.c_str(); }
    bool VXDLLCALL Set(const char16_t* chars, int count) override {
        try {
            if (!chars || count == 0) {
                target_.Empty();
            } else if (count < 0) {
                target_ = chars;
            } else {
                target_ = VXString(chars, count);
            }
            return true;
        } catch (...) {
            return false;
        }
    }
    void VXDLLCALL Empty() override { target_.Empty(); }
    char16_t* VXDLLCALL GetBuffer(int minLength, bool keepContent) override {
        try {
            return target_.GetBuffer(minLength < 0 ? 0 : minLength, false, keepContent);
        } catch (...) {
            return nullptr;
        }
    }
    int VXDLLCALL ReleaseBuffer(int newLength) override {
        target_.ReleaseBuffer(newLength);
        return target_.Length();
    }

private:
    VXString& target_;
};

// IVXDllBuffer over a caller's byte vector. The vector must outlive the call it is passed to.
class VXDllBuffer final : public IVXDllBuffer {
public:
    explicit VXDllBuffer(std::vector<uint8_t>& target) : target_(target) {}
    VXDllBuffer(const VXDllBuffer&) = delete;
    VXDllBuffer& operator=(const VXDllBuffer&) = delete;

    bool VXDLLCALL SetSize(int64_t bytes) override {
        if (bytes <= 0) {
            target_.clear();
            return true;
        }
        if (static_cast<uint64_t>(bytes) > target_.max_size()) return false;
        try {
            target_.resize(static_cast<size_t>(bytes));
            return true;
        } catch (...) {
            return false;
        }
    }
    uint8_t* VXDLLCALL GetData() override { return target_.empty() ? nullptr : target_.data(); }
    int64_t VXDLLCALL GetSize() const override { return static_cast<int64_t>(target_.size()); }

private:
    std::vector<uint8_t>& target_;
};
