// The file object: a path plus the access, sharing, creation and option settings it is opened with.
// This is how the system opens files for reading and writing (the resource loader, the dependency
// step, the file-system helpers).
//
// Opening closes a handle that is still open; paths of kVXLongPathThreshold characters or more are
// opened in their absolute "\\?\" form. Closing is safe when nothing is open; the destructor closes.
// Failures are results (false, -1); GetLastErrorCode() tells why the last call failed.
// Thread: one thread at a time per object.
#pragma once

#include <windows.h>

#include <cstdint>

#include "foundation/VXDataSource.h"
#include "foundation/VXString.h"
#include "foundation/win/ScopedHandle.h"

class VXFile : public IVXDataSource {
public:
    // Access flags, combined.
    enum Access : uint32_t { kAccessRead = 1, kAccessWrite = 2, kAccessReadAttributes = 4 };
    // What other handles may do while this one is open, combined.
    enum Sharing : uint32_t { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
    // Creation modes; any value not listed opens an existing file.
    enum Creation : int {
        kCreateAlways = 0,     // create, replacing an existing file
        kCreateNew = 1,        // create, fail if it exists
        kOpenAlways = 2,       // open, create if missing
        kOpenExisting = 3,     // open, fail if missing
        kTruncateExisting = 4  // open an existing file and cut it to 0 bytes (needs write access)
    };
    // Hints and behaviour, combined.
    enum Options : uint32_t { kRandomAccess = 1, kSequentialScan = 2, kDeleteOnClose = 4 };
    enum SeekOrigin : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    VXFile() = default;
    explicit VXFile(const VXString& path) : path_(path) {}
    VXFile(const VXFile&) = delete;
    VXFile& operator=(const VXFile&) = delete;
    ~VXFile() { Close(); }

    void SetPath(const VXString& path) { path_ = path; }
    const VXString& Path() const { return path_; }
    void SetAccess(uint32_t access) { access_ = access; }
    void SetSharing(uint32_t sharing) { sharing_ = sharing; }
    void SetCreation(int creation) { creation_ = creation; }
    void SetOptions(uint32_t options) { options_ = options; }
    uint32_t AccessFlags() const { return access_; }
    uint32_t SharingFlags() const { return sharing_; }
    int CreationMode() const { return creation_; }
    uint32_t OptionFlags() const { return options_; }

    // Opens Path() with the current settings. True if the handle is valid.
    bool Open();
    // Sets path and settings, then opens.
    bool Open(const VXString& path, uint32_t access, uint32_t sharing, int creation, uint32_t options = 0);
    void Close();
    bool IsOpen() const { return static_cast<bool>(handle_); }
    HANDLE Handle() const { return handle_.get(); }

    // The new position, or -1 when not open or the move failed.
    int64_t Seek(int64_t distance, SeekOrigin origin);
    // The file's size, or -1 when not open.
    int64_t Size() const;
    // Reads up to |size| bytes; |bytesRead| gets the count (0 at the end of the file).
    bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);
    // Writes all |size| bytes (several calls if Windows takes fewer); false if any byte was not written.
    bool Write(const void* buffer, uint32_t size);
    // Forces written data to the disk.
    bool Flush();
    DWORD GetLastErrorCode() const { return lastError_; }

    // IVXDataSource: reads from the current position; the source name is the path.
    int32_t ReadChunk(void* buffer, int32_t size) override;
    VXString SourceName() const override { return path_; }

    // Windows' values for the settings (exposed for tests and for callers that open handles themselves).
    static DWORD DesiredAccess(uint32_t access);
    static DWORD ShareMode(uint32_t sharing);
    static DWORD CreationDisposition(int creation);
    static DWORD FlagsAndAttributes(uint32_t options);

private:
    VXString path_;
    uint32_t access_ = kAccessRead;
    uint32_t sharing_ = kShareRead;
    int creation_ = kOpenExisting;
    uint32_t options_ = 0;
    ScopedFile handle_;
    DWORD lastError_ = 0;
};

// Test seam for failures that are hard to produce on purpose (a full disk): after |bytes| more bytes
// have been written through VXFile::Write in this process, further writes fail with ERROR_DISK_FULL.
// A negative value switches the seam off (the default). Tests only.
void VXFileSimulateDiskFullAfter(int64_t bytes);
