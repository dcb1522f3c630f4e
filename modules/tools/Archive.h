// Zip unpacking and gzip decompression (through zlib).
//
// Zip files are read through their central directory, with every offset and size checked against the
// file before it is used. Before anything is written the whole directory is checked: an archive with an
// entry whose name would leave the target folder (a ".." step, an absolute or drive path, a device or
// stream name), an encrypted entry, an unsupported method or a split or ZIP64 archive is refused as a
// whole. Stored and deflated entries are written with their size and CRC checked; a damaged entry's
// partial file is deleted.
#pragma once

#include <string>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;

class ArchiveService final : public IVXArchive {
public:
    explicit ArchiveService(LogService& log) : log_(log) {}

    bool VXCALL Unzip(const wchar_t* zipPath, const wchar_t* folder, IVXDllString* errorText) override;
    bool VXCALL GunzipFile(const wchar_t* sourcePath, const wchar_t* targetPath, IVXCancelCheck* cancel) override;
    bool VXCALL GunzipToBuffer(const wchar_t* sourcePath, IVXDllBuffer* out, IVXCancelCheck* cancel) override;

private:
    LogService& log_;
};

// Creates every missing level of |folder|. True when it exists afterwards.
bool CreateFolderTree(const std::wstring& folder);

}  // namespace vxtools
