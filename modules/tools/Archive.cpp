/*
 * Unpacks zip archives and decompresses gzip files with zlib. Unzip finds the end record in the
 * file's tail, loads the central directory, and checks and decodes every entry into a list. Only
 * after that does it create folders and write files, copying stored data directly or passing
 * deflated data through Inflate, while a sink lambda writes the bytes and updates a CRC.
 * GunzipFile and GunzipToBuffer feed a whole file to the same Inflate in gzip mode; their sinks
 * write to a file or append to memory. The public methods return false on failure and catch
 * exceptions; when copying or inflating fails, the partial output file is deleted.
 */
#include "Archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "Log.h"
#include "ModuleText.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {

// Record signatures of the zip format, compared against U32 reads of the little-endian headers.
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
// The fixed part of the end record and the largest comment its 16-bit length field allows;
// together they bound how far from the file's end the record can sit.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxComment = 0xFFFF;
// Largest central directory Unzip will load into memory (64 MiB); a larger recorded size is
// treated as damage.
constexpr uint32_t kMaxDirectorySize = 64u << 20;
// Size of each input read and of the inflate output buffer.
constexpr DWORD kChunk = 64 * 1024;

// Little-endian field readers, independent of host byte order; for example, the bytes 0x34 0x12
// give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly |size| bytes at |offset|, looping because ReadFile may return fewer. A zero-byte
// read (end of file) counts as failure, so a truncated archive fails instead of looping forever.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!::ReadFile(file, static_cast<uint8_t*>(buffer) + done, size - done, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

// Writes in pieces of at most 1 MiB so that each count fits a DWORD; any short write is a failure.
bool WriteAll(HANDLE file, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, p, chunk, &written, nullptr) || written != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// One checked central directory record, kept until the write phase. Sizes and offsets fit 32 bits
// because ZIP64 archives are refused.
struct Entry {
    std::wstring name;      // relative, with backslashes
    bool folder = false;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t packedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;
};

// A name that stays inside the target folder: relative, no ".." step, nothing Windows would reinterpret
// (drive letters, stream names, device-like trailing dots or blanks, reserved characters).
bool SafeRelativeName(const std::wstring& name) {
    // Empty names and names starting with a backslash (root-relative or UNC forms) are refused at
    // once.
    if (name.empty() || name[0] == L'\\') return false;
    size_t start = 0;
    // Visits each backslash-separated part. The "<=" lets the empty part after a final backslash
    // (a folder entry) be visited and skipped.
    while (start <= name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring::npos) end = name.size();
        const std::wstring_view part = std::wstring_view(name).substr(start, end - start);
        // Empty parts (from doubled or trailing backslashes) and "." do not move the path, so they
        // are skipped.
        if (!part.empty() && part != L".") {
            if (part.find_first_not_of(L". ") == std::wstring_view::npos) return false;  // "..", "...", ". ."
            // Windows strips trailing dots and blanks, so "a." would open a different name than
            // the one checked.
            if (part.back() == L'.' || part.back() == L' ') return false;
            for (wchar_t c : part) {
                // Control characters and reserved characters are refused; the colon covers both
                // drive letters and stream names.
                if (c < 32 || std::wstring_view(L"<>:\"|?*/").find(c) != std::wstring_view::npos) return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// Converts a raw entry name to UTF-16 and turns slashes into backslashes. With the UTF-8 flag set,
// an invalid sequence fails the entry. Otherwise code page 437 is tried first, and the system OEM
// code page is used when 437 yields nothing.
bool DecodeName(const uint8_t* bytes, size_t length, bool utf8, std::wstring* name) {
    if (length == 0) return false;
    const UINT codePage = utf8 ? CP_UTF8 : 437;  // the zip format's historical code page
    const DWORD flags = utf8 ? MB_ERR_INVALID_CHARS : 0;
    const auto* text = reinterpret_cast<const char*>(bytes);
    int n = ::MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), nullptr, 0);
    UINT used = codePage;
    if (n <= 0 && !utf8) {
        used = CP_OEMCP;
        n = ::MultiByteToWideChar(used, 0, text, static_cast<int>(length), nullptr, 0);
    }
    if (n <= 0) return false;
    name->assign(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(used, flags, text, static_cast<int>(length), name->data(), n);
    // An embedded zero character would cut the name short in Windows calls, so such names are
    // refused.
    if (name->find(L'\0') != std::wstring::npos) return false;
    std::replace(name->begin(), name->end(), L'/', L'\\');
    return true;
}

// Returns the absolute form of |path|, with "." and ".." resolved as text, or an empty string on
// failure. The first call reports the size including the terminator; a second result of n or more
// means the buffer did not suffice.
std::wstring FullPath(const std::wstring& path) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (m == 0 || m >= n) return std::wstring();
    full.resize(m);
    return full;
}

// Inflates |packed| bytes read from |file| at its current position (raw deflate when |raw|, else gzip
// members one after the other) and hands the output to |sink|. |limit|: most bytes expected (0 none).
// Returns false on damaged or truncated data, on a sink failure, or when cancelled.
bool Inflate(HANDLE file, uint64_t packed, bool raw, uint64_t limit, IVXCancelCheck* cancel,
             const std::function<bool(const uint8_t*, size_t)>& sink, uint64_t* produced, std::wstring* error) {
    z_stream z = {};
    // Negative window bits select raw deflate, as stored in zip entries; 16 + MAX_WBITS makes zlib
    // expect and check a gzip header and trailer.
    if (inflateInit2(&z, raw ? -MAX_WBITS : 16 + MAX_WBITS) != Z_OK) {
        *error = L"cannot start decompression";
        return false;
    }
    // Ends the stream on every return path, including an exception thrown from the sink.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<uint8_t> in(kChunk);
    std::vector<uint8_t> out(kChunk);
    uint64_t left = packed;
    bool finished = false;  // a complete stream (gzip: member) has been read
    bool pending = false;   // the last call filled the output: zlib may hold more without new input
    *produced = 0;
    // Reads more input behind what is still unread in the buffer.
    auto refill = [&]() -> bool {
        // Stops once |packed| bytes have been consumed, so reading never runs into the bytes that
        // follow an entry.
        if (left == 0) return false;
        // Unconsumed input is moved to the buffer's start so that the new read lands behind it;
        // room is what remains of the 64 KiB.
        if (z.avail_in > 0) memmove(in.data(), z.next_in, z.avail_in);
        const DWORD room = kChunk - z.avail_in;
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(left, room));
        DWORD got = 0;
        if (!::ReadFile(file, in.data() + z.avail_in, want, &got, nullptr) || got == 0) return false;
        left -= got;
        z.next_in = in.data();
        z.avail_in += got;
        return true;
    };
    for (;;) {
        if (cancel && cancel->IsCancelled()) {
            *error = L"cancelled";
            return false;
        }
        // New input is fetched only when zlib holds none and the last call did not fill the
        // output. Being finished with no input left means the data ended exactly at a stream's
        // end.
        if (!pending && z.avail_in == 0) {
            if (finished) return true;
            if (!refill()) {
                *error = L"the compressed data is truncated";
                return false;
            }
        }
        if (finished) {
            if (raw) return true;
            // More gzip members may follow; anything else after a complete member is ignored, as gzip does.
            if (z.avail_in < 2 && !refill()) return true;
            // 0x1F 0x8B are gzip's identification bytes; without them the rest is trailing data
            // and decompression ends successfully.
            if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) return true;
            // inflateReset keeps gzip mode, so the next member's header is parsed afresh.
            inflateReset(&z);
            finished = false;
        }
        z.next_out = out.data();
        z.avail_out = kChunk;
        const int result = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means this call could make no progress (for example, input ran out
        // mid-stream). It is tolerated so the loop can read more; a real end of input is then
        // reported by refill.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            *error = L"the compressed data is damaged";
            return false;
        }
        const size_t n = kChunk - z.avail_out;
        *produced += n;
        // Checked before the sink runs, so excess bytes never reach the output. For example, a zip
        // entry recorded as 1000 bytes that inflates to 1001 fails here.
        if (limit && *produced > limit) {
            *error = L"the data is larger than its recorded size";
            return false;
        }
        if (n > 0 && !sink(out.data(), n)) {
            *error = L"write error";
            return false;
        }
        pending = result != Z_STREAM_END && z.avail_out == 0;
        // In raw mode the first stream end finishes; any leftover bytes in the packed range are
        // ignored.
        if (result == Z_STREAM_END) {
            finished = true;
            if (raw) return true;
        }
    }
}

}  // namespace

// Trailing separators are stripped, but a root such as "C:\" (3 characters) keeps its own. An
// existing non-folder at the path fails. Parents are created first by recursion.
bool CreateFolderTree(const std::wstring& folder) {
    std::wstring path = folder;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty()) return false;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = path.find_last_of(L"\\/");
    // A separator at position 0 leaves no parent to create.
    if (slash != std::wstring::npos && slash > 0 && !CreateFolderTree(path.substr(0, slash + 1))) return false;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    // CreateDirectoryW can fail because the folder appeared in the meantime; an existing folder
    // still counts as success.
    attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool VXCALL ArchiveService::Unzip(const wchar_t* zipPath, const wchar_t* folder, IVXDllString* errorText) {
    try {
        const std::wstring zip(vxmod::In(zipPath));
        std::wstring error;
        // Records and logs the reason, copies it to |errorText|, and returns false, so "return
        // fail(...)" ends Unzip.
        auto fail = [&](const std::wstring& reason) {
            error = reason;
            log_.Line(L"Unzip", zip + L": " + reason, kVXLogError);
            if (errorText) vxmod::Out(errorText, reason);
            return false;
        };

        // The target is a full path ending in a backslash, so the prefix test below cannot match a
        // sibling: "C:\out2\x" does not start with "C:\out\".
        const std::wstring target = FullPath(vxmod::WithBackslash(vxmod::In(folder)));
        if (target.empty() || zip.empty()) return fail(L"no archive or target folder given");
        ScopedFile file(::CreateFileW(zip.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) return fail(L"cannot open the archive (error " + std::to_wstring(::GetLastError()) + L")");
        LARGE_INTEGER fileSize = {};
        if (!::GetFileSizeEx(file.get(), &fileSize)) return fail(L"cannot read the archive's size");
        const uint64_t size = static_cast<uint64_t>(fileSize.QuadPart);
        // A file shorter than 22 bytes cannot hold an end record.
        if (size < kEndRecordSize) return fail(L"not a zip archive");

        // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
        const DWORD tailSize = static_cast<DWORD>(std::min<uint64_t>(size, kEndRecordSize + kMaxComment));
        std::vector<uint8_t> tail(tailSize);
        if (!ReadAt(file.get(), size - tailSize, tail.data(), tailSize)) return fail(L"cannot read the archive");
        size_t record = SIZE_MAX;
        // Scans backwards from the last position where a whole record fits, so the record nearest
        // the end wins. A candidate whose comment length (at offset 20) would run past the file is
        // skipped. For example, with a 100-byte tail, i runs from 78 down to 0.
        for (size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
            if (U32(&tail[i]) == kEndOfDirectory && i + kEndRecordSize + U16(&tail[i + 20]) <= tailSize) {
                record = i;
                break;
            }
        }
        if (record == SIZE_MAX) return fail(L"not a zip archive (no central directory)");
        const uint8_t* end = &tail[record];
        // The record's position in the file; the central directory must end before it.
        const uint64_t recordOffset = size - tailSize + record;
        const uint16_t disk = U16(end + 4), directoryDisk = U16(end + 6);
        const uint16_t entriesHere = U16(end + 8), entryCount = U16(end + 10);
        const uint32_t directorySize = U32(end + 12), directoryOffset = U32(end + 16);
        // All-ones values are the format's markers that the real numbers live in ZIP64 records.
        if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
            return fail(L"ZIP64 archives are not supported");
        }
        if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount) {
            return fail(L"split archives are not supported");
        }
        // The addition is done in 64 bits so that a huge offset cannot wrap below recordOffset.
        if (static_cast<uint64_t>(directoryOffset) + directorySize > recordOffset || directorySize > kMaxDirectorySize) {
            return fail(L"the central directory is damaged");
        }
        std::vector<uint8_t> directory(directorySize);
        if (directorySize > 0 && !ReadAt(file.get(), directoryOffset, directory.data(), directorySize)) {
            return fail(L"cannot read the central directory");
        }

        // Check every entry before anything is written.
        std::vector<Entry> entries;
        size_t p = 0;
        for (uint32_t i = 0; i < entryCount; ++i) {
            // 46 bytes is the fixed part of a directory entry. p never passes the directory's size
            // because of the check at 347, so the subtraction cannot underflow.
            if (directory.size() - p < 46 || U32(&directory[p]) != kDirectoryEntry) {
                return fail(L"the central directory is damaged");
            }
            const uint8_t* h = &directory[p];
            const uint16_t flags = U16(h + 8);
            Entry entry;
            entry.method = U16(h + 10);
            entry.crc = U32(h + 16);
            entry.packedSize = U32(h + 20);
            entry.size = U32(h + 24);
            const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
            entry.localOffset = U32(h + 42);
            // Name, extra field and comment must fit in the remaining directory bytes before any
            // of them is read.
            if (directory.size() - p - 46 < nameLength + extraLength + commentLength) {
                return fail(L"the central directory is damaged");
            }
            // Flag bit 0x0800 marks a UTF-8 name.
            if (!DecodeName(h + 46, nameLength, (flags & 0x0800) != 0, &entry.name)) {
                return fail(L"entry " + std::to_wstring(i) + L" has an unreadable name");
            }
            p += 46 + nameLength + extraLength + commentLength;
            // back() is valid because DecodeName refuses empty names; a trailing backslash marks a
            // folder entry.
            entry.folder = entry.name.back() == L'\\';
            if (!SafeRelativeName(entry.name)) return fail(L"refused entry \"" + entry.name + L"\": it would leave the target folder");
            // A second containment check on the resolved path, case-insensitive like Windows
            // paths. With target "C:\out\", the entry "a\b.txt" gives "C:\out\a\b.txt" and passes.
            // The entry "." resolves to "C:\out", is not longer than the target, and is refused.
            const std::wstring full = FullPath(target + entry.name);
            if (full.size() <= target.size() || !vxmod::EqualsNoCase(std::wstring_view(full).substr(0, target.size()), target)) {
                return fail(L"refused entry \"" + entry.name + L"\": it would leave the target folder");
            }
            if (flags & 0x0001) return fail(L"entry \"" + entry.name + L"\" is encrypted");
            // Method 0 is stored data and Z_DEFLATED is deflate. Folder entries carry no data, so
            // their method is not checked.
            if (!entry.folder && entry.method != 0 && entry.method != Z_DEFLATED) {
                return fail(L"entry \"" + entry.name + L"\" uses the unsupported method " + std::to_wstring(entry.method));
            }
            // Stored bytes are copied as they are, so their packed and unpacked sizes must match.
            if (entry.method == 0 && entry.packedSize != entry.size) {
                return fail(L"entry \"" + entry.name + L"\" is damaged");
            }
            // Local headers lie in front of the central directory.
            if (entry.localOffset > directoryOffset) return fail(L"entry \"" + entry.name + L"\" is damaged");
            entries.push_back(std::move(entry));
        }

        // The write phase starts only after every entry has passed the checks above.
        if (!CreateFolderTree(target)) return fail(L"cannot create the folder " + target);
        for (const Entry& entry : entries) {
            const std::wstring path = target + entry.name;
            if (entry.folder) {
                if (!CreateFolderTree(path)) return fail(L"cannot create the folder " + path);
                continue;
            }
            uint8_t local[30];
            // A local header has a 30-byte fixed part. Its own name and extra lengths (at offsets
            // 26 and 28) may differ from the directory's, so the data start is computed from them.
            if (!ReadAt(file.get(), entry.localOffset, local, sizeof local) || U32(local) != kLocalHeader) {
                return fail(L"entry \"" + entry.name + L"\" is damaged");
            }
            const uint64_t dataStart = static_cast<uint64_t>(entry.localOffset) + 30 + U16(local + 26) + U16(local + 28);
            // For example, localOffset 100 with a 10-byte name and no extra field gives dataStart
            // 140; with packedSize 500 the data must end by directoryOffset 640.
            if (dataStart + entry.packedSize > directoryOffset) return fail(L"entry \"" + entry.name + L"\" is damaged");
            if (!CreateFolderTree(vxmod::FolderOf(path))) return fail(L"cannot create the folder of " + path);
            // CREATE_ALWAYS replaces an existing file of the same name.
            ScopedFile out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!out) return fail(L"cannot create " + path + L" (error " + std::to_wstring(::GetLastError()) + L")");
            LARGE_INTEGER position;
            position.QuadPart = static_cast<LONGLONG>(dataStart);
            // The CRC starts from zlib's initial value and is updated in the sink as bytes are
            // written; it is compared with the recorded CRC below.
            uLong crc = crc32(0L, Z_NULL, 0);
            uint64_t produced = 0;
            std::wstring reason;
            bool ok = ::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN) != FALSE;
            auto sink = [&](const uint8_t* data, size_t n) {
                crc = crc32(crc, data, static_cast<uInt>(n));
                return WriteAll(out.get(), data, n);
            };
            if (!ok) {
                reason = L"read error";
            } else if (entry.method == 0) {
                std::vector<uint8_t> buffer(kChunk);
                uint64_t left = entry.packedSize;
                while (ok && left > 0) {
                    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(left, kChunk));
                    DWORD got = 0;
                    // Any short read or failed write stops the copy.
                    ok = ::ReadFile(file.get(), buffer.data(), want, &got, nullptr) && got == want && sink(buffer.data(), got);
                    left -= want;
                    produced += got;
                }
                if (!ok) reason = L"read or write error";
            } else {
                // Raw deflate with the recorded size as limit; zip extraction takes no cancel
                // check.
                ok = Inflate(file.get(), entry.packedSize, true, entry.size, nullptr, sink, &produced, &reason);
            }
            // A longer result is already caught by Inflate's limit; this catches a shorter one.
            if (ok && produced != entry.size) {
                ok = false;
                reason = L"the entry is shorter than its recorded size";
            }
            if (ok && crc != entry.crc) {
                ok = false;
                reason = L"checksum mismatch";
            }
            if (!ok) {
                // The handle is closed first so that DeleteFileW can remove the partial file.
                out.reset();
                ::DeleteFileW(path.c_str());
                return fail(L"entry \"" + entry.name + L"\": " + reason);
            }
        }
        log_.Line(L"Unzip", zip + L": " + std::to_wstring(entries.size()) + L" entries into " + target);
        if (errorText) errorText->Empty();
        return true;
    } catch (...) {
        if (errorText) vxmod::Out(errorText, L"out of memory");
        return false;
    }
}

// Source and target are compared as case-insensitive full paths, because opening the target with
// CREATE_ALWAYS would truncate the source. The whole file is the packed input with no size limit,
// and concatenated gzip members are decompressed into one file.
bool VXCALL ArchiveService::GunzipFile(const wchar_t* sourcePath, const wchar_t* targetPath, IVXCancelCheck* cancel) {
    try {
        const std::wstring source(vxmod::In(sourcePath));
        const std::wstring target(vxmod::In(targetPath));
        if (source.empty() || target.empty() || vxmod::EqualsNoCase(FullPath(source), FullPath(target))) return false;
        ScopedFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!in) return false;
        LARGE_INTEGER size = {};
        if (!::GetFileSizeEx(in.get(), &size)) return false;
        ScopedFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) return false;
        uint64_t produced = 0;
        std::wstring reason;
        const bool ok = Inflate(
            in.get(), static_cast<uint64_t>(size.QuadPart), false, 0, cancel,
            [&](const uint8_t* data, size_t n) { return WriteAll(out.get(), data, n); }, &produced, &reason);
        // The caller only sees false; the reason goes to the log and the partial target is
        // deleted.
        if (!ok) {
            out.reset();
            ::DeleteFileW(target.c_str());
            log_.Line(L"Gunzip", source + L": " + reason, kVXLogError);
        }
        return ok;
    } catch (...) {
        return false;
    }
}

// Decompresses into memory, up to 0x7FFFFFFF bytes (the largest positive 32-bit value). The result
// is then copied into |out| in one step, so |out| is left untouched when decompression fails.
bool VXCALL ArchiveService::GunzipToBuffer(const wchar_t* sourcePath, IVXDllBuffer* out, IVXCancelCheck* cancel) {
    try {
        if (!out) return false;
        const std::wstring source(vxmod::In(sourcePath));
        ScopedFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!in) return false;
        LARGE_INTEGER size = {};
        if (!::GetFileSizeEx(in.get(), &size)) return false;
        std::vector<uint8_t> data;
        uint64_t produced = 0;
        std::wstring reason;
        const bool ok = Inflate(
            in.get(), static_cast<uint64_t>(size.QuadPart), false, 0x7FFFFFFF, cancel,
            [&](const uint8_t* bytes, size_t n) {
                data.insert(data.end(), bytes, bytes + n);
                return true;
            },
            &produced, &reason);
        if (!ok) {
            log_.Line(L"Gunzip", source + L": " + reason, kVXLogError);
            return false;
        }
        if (!out->SetSize(static_cast<int64_t>(data.size()))) return false;
        if (!data.empty()) memcpy(out->GetData(), data.data(), data.size());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vxtools
