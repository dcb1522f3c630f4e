#include "foundation/win/VXFilenameFiles.h"

#include <windows.h>

#include <memory>

#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXLongPath.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/WinText.h"

namespace {

// Example: a high word of 1 and a low word of 5 give 0x100000005, which is 4294967301.
uint64_t Combine(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// Releases a reader stream exactly once.
struct ReaderRelease {
    // Used as the deleter of a unique_ptr, so every return from VXFilenameSize releases the
    // reader.
    void operator()(IVXReaderStream* stream) const {
        if (stream) stream->Release();
    }
};

}  // namespace

VXString VXFilenamePreparedPath(const VXFilename& name) {
    // The drive of the running installer's own file (the same answer the location service gives,
    // without making that service just for one drive letter).
    wchar_t program[MAX_PATH + 1] = {};
    // When the path does not fit, the returned length is the buffer size, MAX_PATH + 1, and the
    // test below rejects it.
    DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    std::u16string_view drive;
    // "C:\Setup\setup.exe" gives the drive "C:". A UNC path or a path cut short gives an empty
    // view.
    if (length >= 2 && length <= MAX_PATH && program[1] == L':') drive = std::u16string_view(AsU16(program), 2);
    return name.PreparedPath(drive);
}

bool VXFilenameExists(const VXFilename& name, bool useService) {
    if (name.IsEmpty()) return false;
    VXString path = VXFilenamePreparedPath(name);
    if (useService) {
        if (IVXFileSystem* service = VXSupportModules::Get().FileSystem()) {
            // A "no" from the service is not final; the file check still follows.
            if (service->FolderExists(path.wc_str())) return true;
        }
    }
    return VXFileSystem::FileExists(path);
}

int64_t VXFilenameSize(const VXFilename& name, bool allowRemote) {
    if (name.IsEmpty()) return -1;
    if (name.IsUrl() && !name.Path().StartsWith(u"file://", true)) {
        if (!allowRemote) return -1;
        std::unique_ptr<IVXReaderStream, ReaderRelease> reader(
            VXSupportModules::Get().CreateInternetReader(name.Path()));
        if (!reader) return -1;
        // A HEAD request fetches only the headers, so the size comes without the body.
        reader->SetOptions(L"HTTPREQUEST_TYPE|HEAD");
        int64_t size = reader->Open() ? reader->GetSize() : -1;
        reader->Close();
        return size < 0 ? -1 : size;
    }
    VXFileInfo info;
    if (!VXFilenameFileInfo(name, &info)) return -1;
    return info.size;
}

bool VXFilenameFileInfo(const VXFilename& name, VXFileInfo* info) {
    if (name.IsEmpty() || !info) return false;
    VXString path = VXFilenamePreparedPath(name);
    // FindFirstFileExW would treat these as a pattern and could match some other entry.
    if (path.FindOneOf(u"*?") >= 0) return false;  // a search pattern, not a name
    // A folder given as "C:\Data\" is asked about as "C:\Data".
    VXString bare = VXWithoutTrailingBackslash(path.View());
    VXString raw = VXLongPath(bare);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(raw.wc_str(), GetFileExInfoStandard, &data)) return false;
    VXFileInfo result;
    result.attributes = data.dwFileAttributes;
    result.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                      ? 0
                      : static_cast<int64_t>(Combine(data.nFileSizeHigh, data.nFileSizeLow));
    result.lastWriteTime =
        VXFileTimeToUnixSeconds(Combine(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime));
    // The name as the disk spells it (a drive root has none to search for).
    WIN32_FIND_DATAW entry;
    // For a drive root the search finds nothing, so the name comes from the path text instead.
    ScopedFind search(::FindFirstFileExW(raw.wc_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    result.name = search ? VXString(entry.cFileName) : VXString(VXFileNameOf(bare.View()));
    // Example: the folder "C:\Data" gets the name "Data\".
    if ((result.attributes & FILE_ATTRIBUTE_DIRECTORY) && !result.name.EndsWith(u"\\")) result.name += u'\\';
    *info = result;
    return true;
}
