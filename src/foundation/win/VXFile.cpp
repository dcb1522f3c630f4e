/*
 * Maps the class's portable access, sharing, creation and option flags onto CreateFileW values,
 * keeps one handle and records the Windows error of the last failed call in lastError_. Write
 * loops until every byte is taken, asking a process-wide byte budget first, so tests can make any
 * VXFile run out of disk at a chosen point. ReadChunk adapts Read to the data-source interface.
 */
#include "foundation/win/VXFile.h"

#include <atomic>

#include "foundation/win/VXLongPath.h"

namespace {

// Bytes left before the simulated full disk; negative means the seam is off.
std::atomic<int64_t> g_diskFullAfter{-1};

// Takes |size| bytes from the simulated disk; the number that still fit.
uint32_t TakeSimulatedSpace(uint32_t size) {
    // A failed compare_exchange_weak reloads |left|, so the loop retries with the current budget;
    // a negative value (seam off) grants the whole request. Example: 10 left, 16 asked gives 10
    // and leaves 0.
    int64_t left = g_diskFullAfter.load();
    while (left >= 0) {
        int64_t granted = left < static_cast<int64_t>(size) ? left : static_cast<int64_t>(size);
        if (g_diskFullAfter.compare_exchange_weak(left, left - granted)) return static_cast<uint32_t>(granted);
    }
    return size;
}

}  // namespace

// Every negative value is stored as -1, the single "off" value TakeSimulatedSpace tests for.
void VXFileSimulateDiskFullAfter(int64_t bytes) { g_diskFullAfter.store(bytes < 0 ? -1 : bytes); }

DWORD VXFile::DesiredAccess(uint32_t access) {
    DWORD result = 0;
    if (access & kAccessRead) result |= GENERIC_READ;
    if (access & kAccessWrite) result |= GENERIC_WRITE;
    if (access & kAccessReadAttributes) result |= FILE_READ_ATTRIBUTES;
    return result;
}

DWORD VXFile::ShareMode(uint32_t sharing) {
    DWORD result = 0;
    if (sharing & kShareRead) result |= FILE_SHARE_READ;
    if (sharing & kShareWrite) result |= FILE_SHARE_WRITE;
    if (sharing & kShareDelete) result |= FILE_SHARE_DELETE;
    return result;
}

DWORD VXFile::CreationDisposition(int creation) {
    switch (creation) {
        case kCreateAlways:
            return CREATE_ALWAYS;
        case kCreateNew:
            return CREATE_NEW;
        case kOpenAlways:
            return OPEN_ALWAYS;
        case kTruncateExisting:
            return TRUNCATE_EXISTING;
        default:
            // kOpenExisting and any unlisted value both land here.
            return OPEN_EXISTING;
    }
}

DWORD VXFile::FlagsAndAttributes(uint32_t options) {
    DWORD result = FILE_ATTRIBUTE_NORMAL;
    if (options & kRandomAccess) result |= FILE_FLAG_RANDOM_ACCESS;
    if (options & kSequentialScan) result |= FILE_FLAG_SEQUENTIAL_SCAN;
    if (options & kDeleteOnClose) result |= FILE_FLAG_DELETE_ON_CLOSE;
    return result;
}

bool VXFile::Open() {
    // Releases a handle from an earlier Open before the new one replaces it.
    Close();
    lastError_ = 0;
    if (path_.IsEmpty()) {
        lastError_ = ERROR_INVALID_NAME;
        return false;
    }
    DWORD access = DesiredAccess(access_);
    // Delete on close needs the right to delete; Windows refuses the flag without it.
    if (options_ & kDeleteOnClose) access |= DELETE;
    // Long paths only open in the raw "\\?\" form.
    VXString path = VXLongPath(path_);
    handle_.reset(::CreateFileW(path.wc_str(), access, ShareMode(sharing_), nullptr,
                                CreationDisposition(creation_), FlagsAndAttributes(options_), nullptr));
    if (!handle_) {
        lastError_ = ::GetLastError();
        return false;
    }
    return true;
}

bool VXFile::Open(const VXString& path, uint32_t access, uint32_t sharing, int creation, uint32_t options) {
    path_ = path;
    access_ = access;
    sharing_ = sharing;
    creation_ = creation;
    options_ = options;
    return Open();
}

void VXFile::Close() { handle_.reset(); }

int64_t VXFile::Seek(int64_t distance, SeekOrigin origin) {
    if (!handle_) return -1;
    // Any origin other than current or end moves from the start.
    DWORD method = origin == kFromCurrent ? FILE_CURRENT : origin == kFromEnd ? FILE_END : FILE_BEGIN;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(handle_.get(), move, &position, method)) {
        lastError_ = ::GetLastError();
        return -1;
    }
    return position.QuadPart;
}

int64_t VXFile::Size() const {
    LARGE_INTEGER size;
    // Being const, Size leaves lastError_ untouched on failure.
    if (!handle_ || !::GetFileSizeEx(handle_.get(), &size)) return -1;
    return size.QuadPart;
}

bool VXFile::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
    DWORD got = 0;
    if (bytesRead) *bytesRead = 0;
    if (!handle_) {
        lastError_ = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!::ReadFile(handle_.get(), buffer, size, &got, nullptr)) {
        lastError_ = ::GetLastError();
        return false;
    }
    if (bytesRead) *bytesRead = got;
    return true;
}

bool VXFile::Write(const void* buffer, uint32_t size) {
    if (!handle_) {
        lastError_ = ERROR_INVALID_HANDLE;
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        // With a budget of 10 and 16 bytes asked, 10 are written and the next check reports
        // ERROR_DISK_FULL; with 0 left, WriteFile is skipped and the same check fires at once.
        uint32_t allowed = TakeSimulatedSpace(size);
        DWORD written = 0;
        if (allowed > 0 && !::WriteFile(handle_.get(), bytes, allowed, &written, nullptr)) {
            lastError_ = ::GetLastError();
            return false;
        }
        if (allowed < size && written == allowed) {
            lastError_ = ERROR_DISK_FULL;
            return false;
        }
        // Guards the loop: without it a zero-byte write would repeat forever with |size|
        // unchanged.
        if (written == 0) {  // Windows took nothing: do not spin
            lastError_ = ERROR_WRITE_FAULT;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool VXFile::Flush() {
    if (!handle_) {
        lastError_ = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!::FlushFileBuffers(handle_.get())) {
        lastError_ = ::GetLastError();
        return false;
    }
    return true;
}

int32_t VXFile::ReadChunk(void* buffer, int32_t size) {
    // A zero or negative size returns 0 without touching the file, which callers read as end of
    // data.
    if (size <= 0) return 0;
    uint32_t got = 0;
    // Read failures become -1, the interface's error value, while the cause stays in lastError_.
    if (!Read(buffer, static_cast<uint32_t>(size), &got)) return -1;
    return static_cast<int32_t>(got);
}
