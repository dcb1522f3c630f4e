// IVXDllString and IVXDllBuffer: the only way text and bytes cross into and out of the support modules.
//
// A support module has its own heap and its own string manager, so it must never free, grow or share a
// caller's VXString or byte buffer directly. Instead the caller hands it one of these small objects and
// the module fills it through the calls below, which run in the caller's module with the caller's
// allocator. The implementations over VXString and byte vectors are in VXDllString.h; this header has
// no dependencies, so the modules compile against it alone.
//
// Layout rules (fixed, other modules are compiled against them): no data members, no virtual
// destructor (its slot layout differs between compilers), operations in exactly this order, new
// operations only ever appended. Calls never throw: an allocation failure is reported as nullptr or false.
//
// Platform-free: characters are char16_t (on Windows the same UTF-16 units as wchar_t).
// Thread: an object is used by one thread at a time (the thread that made the call it was passed to).
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VXDLLCALL __stdcall
#else
#define VXDLLCALL
#endif

class IVXDllString {
public:
    // The current characters, zero-terminated. Never null.
    virtual const char16_t* VXDLLCALL GetChars() const = 0;
    // Replaces the text with |count| characters of |chars|; |count| -1 means up to the terminator.
    // Null |chars| gives the empty text. False only when memory ran out (the text is then unchanged).
    virtual bool VXDLLCALL Set(const char16_t* chars, int count) = 0;
    virtual void VXDLLCALL Empty() = 0;
    // A writable buffer of at least |minLength| characters plus the terminator, old text kept when
    // |keepContent|. Must be followed by ReleaseBuffer. Null when memory ran out.
    virtual char16_t* VXDLLCALL GetBuffer(int minLength, bool keepContent) = 0;
    // Ends the writing: |newLength| characters, or -1 to measure up to the first zero. Returns the length.
    virtual int VXDLLCALL ReleaseBuffer(int newLength) = 0;

protected:
    ~IVXDllString() = default;
};

class IVXDllBuffer {
public:
    // Growing keeps the content (new bytes are zero); shrinking only lowers the size; a size of 0 or
    // less empties the buffer. False when memory ran out (the buffer is then unchanged).
    virtual bool VXDLLCALL SetSize(int64_t bytes) = 0;
    // The first byte; null when the buffer is empty.
    virtual uint8_t* VXDLLCALL GetData() = 0;
    virtual int64_t VXDLLCALL GetSize() const = 0;

protected:
    ~IVXDllBuffer() = default;
};
