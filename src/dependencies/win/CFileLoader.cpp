/*
 * Loads a local file or a URL into memory or onto a file, with cancellation, progress reports,
 * resume and gzip decoding. Load is the one entry point: it refuses a second concurrent call
 * through busy_, links the active cancel state to this loader, then either reads a local file in
 * one call or runs Transfer. Transfer opens a reader stream, chooses between a new sibling file
 * and appending to the partial target, bounds the size and drives ReadLoop; Inflate and
 * Target::Commit follow only once the whole body is read. SetCancel may come from another thread,
 * so reader_ is shared under lock_. CInternetHelper wraps the loader for downloads and turns
 * failures into result codes.
 */
#include "dependencies/win/CFileLoader.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "dependencies/GzipInflater.h"
#include "foundation/VXDllString.h"
#include "foundation/VXTextEncoding.h"
#include "foundation/VXXMLDocument.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"
#include "foundation/win/VXTimer.h"

namespace {

constexpr int32_t kChunkLocal = 1048576;
constexpr int32_t kChunkInternet = 1048576;
constexpr DWORD kInflateBlock = 16384;

bool IsUrl(std::u16string_view text) { return text.find(u"://") != std::u16string_view::npos; }

struct ReaderRelease {
    void operator()(IVXReaderStream* reader) const {
        if (reader) reader->Release();
    }
};
using ReaderPtr = std::unique_ptr<IVXReaderStream, ReaderRelease>;

// Reads one reply value by name through the VXDllString adapter bound to value.
VXString ReplyValue(IVXReaderStream* reader, const wchar_t* name) {
    VXString value;
    VXDllString out(value);
    reader->GetInfo(name, &out);
    return value;
}

// Eight random hex digits for names that must not be guessed ahead of time.
VXString RandomPart() {
    uint32_t value = 0;
    // When the system generator fails, tick count, thread id and a stack address are mixed so a
    // name is still produced.
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof(value),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        value = ::GetTickCount() ^ (::GetCurrentThreadId() << 16) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&value));
    return VXString::FromInt(value, 16, 8);
}

// A new file beside |path| ("<path>.<random>.<extension>"), created new so that nobody else's file is
// ever taken over. Empty when none could be created.
VXString CreateSibling(const VXString& path, std::u16string_view extension, ScopedFile* handle) {
    // Up to 16 names are tried; only a clash with an existing file leads to another try, any other
    // error stops at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        VXString name = path;
        name += u'.';
        name += RandomPart();
        name += extension;
        // CREATE_NEW fails when the name exists; other handles may read the new file but not write
        // it.
        ScopedFile file(::CreateFileW(name.wc_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            if (handle) *handle = std::move(file);
            return name;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return VXString();
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        // Each WriteFile takes at most 1 GiB, which fits its DWORD length.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        // A short write counts as failure.
        if (!::WriteFile(file, bytes, want, &written, nullptr) || written != want) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

void DeleteQuietly(const VXString& path) {
    // Empty paths are skipped; attributes are reset to normal before deleting so a read-only file
    // is removed too.
    if (path.IsEmpty()) return;
    ::SetFileAttributesW(path.wc_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.wc_str());
}

// Inflates the gzip file |source| block by block into |sink|, never beyond |limit| bytes (0: none).
bool InflateFile(const VXString& source, int64_t limit, const std::atomic<bool>& cancel, const CGzipInflater::Sink& sink) {
    ScopedFile in(::CreateFileW(source.wc_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return false;
    CGzipInflater inflater(limit);
    std::vector<uint8_t> block(kInflateBlock);
    for (;;) {
        // Cancellation is checked between 16 KiB blocks.
        if (cancel.load()) return false;
        DWORD got = 0;
        if (!::ReadFile(in.get(), block.data(), kInflateBlock, &got, nullptr)) return false;
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        if (inflater.Feed(block.data(), got, sink) != CGzipInflater::kOk) return false;
    }
    // Finish rejects a file that stopped inside a member or held none.
    return inflater.Finish() == CGzipInflater::kOk;
}

bool IsGzip(const VXString& encoding) {
    VXString e = encoding;
    e.Trim();
    // Compared after trimming and without case; "x-gzip" is accepted as well as "gzip".
    return e.EqualsNoCase(u"gzip") || e.EqualsNoCase(u"x-gzip");
}

bool ParseHttpTime(const VXString& text, double* unixSeconds, FILETIME* fileTime) {
    if (text.IsEmpty()) return false;
    IVXDateService* dates = VXSupportModules::Get().Dates();
    SYSTEMTIME utc = {};
    // Without the date service nothing parses, so the checks that depend on a server time are
    // skipped.
    if (!dates || !dates->ParseHttpDate(text.wc_str(), &utc)) return false;
    FILETIME ft = {};
    if (!::SystemTimeToFileTime(&utc, &ft)) return false;
    if (unixSeconds) *unixSeconds = CFileLoader::FileTimeToUnixSeconds(ft);
    if (fileTime) *fileTime = ft;
    return true;
}

// Set through SetNetworkProbe; when not null it replaces the sensapi lookup.
CInternetHelper::NetworkProbe g_networkProbe = nullptr;

bool NetworkIsAlive() {
    if (g_networkProbe) return g_networkProbe();
    // sensapi has no import library for MinGW: looked up at run time; without it, assume a network.
    HMODULE sensapi = ::LoadLibraryExW(L"sensapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without sensapi the network counts as present, so a failed download reports kFailed rather
    // than kNoNetwork.
    if (!sensapi) return true;
    // The holder frees the library when the function returns, after alive has been called.
    ScopedModule holder(sensapi);
    using Fn = BOOL(WINAPI*)(LPDWORD);
    auto alive = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(sensapi, "IsNetworkAlive")));
    DWORD flags = 0;
    // A missing export also counts as a live network.
    return !alive || alive(&flags) != FALSE;
}

}  // namespace

// Where the bytes of a file load go: a sibling created new beside the target (committed over the
// target when complete), or the partial target itself when a resume continues it.
class CFileLoader::Target {
public:
    VXString path;
    int64_t partial = 0;     // length of the partial target a resume continues
    int64_t localSize = -1;  // size of the existing target, for the not-modified check
    // True when bytes go straight into the target; Commit then has nothing to move.
    bool appending = false;
    // The ".part" file being written, or after Inflate the decoded ".tmp" file; emptied once
    // committed or discarded.
    VXString sibling;
    ScopedFile file;

    bool BeginNew() {
        appending = false;
        // The sibling is named "<path>.<8 hex digits>.part".
        sibling = CreateSibling(path, u".part", &file);
        return !sibling.IsEmpty();
    }
    bool BeginAppend() {
        file.reset(::CreateFileW(path.wc_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER end = {};
        // The file must end exactly at partial; a target whose length differs from the measured
        // one is not appended to.
        if (!file || !::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END) || end.QuadPart != partial) {
            file.reset();
            return false;
        }
        appending = true;
        return true;
    }
    bool Write(const uint8_t* bytes, size_t size) { return file && WriteAll(file.get(), bytes, size); }
    void CloseFile() { file.reset(); }
    // After Commit the sibling is already empty, so Discard then only closes the handle.
    void Discard() {
        file.reset();
        DeleteQuietly(sibling);
        sibling.Empty();
    }
    // The complete body stands under the target name.
    bool Commit() {
        file.reset();
        // A continued target already holds the body; only a new body is moved over the target.
        if (appending) return true;
        const bool ok = VXFileSystem::SafeReplaceFile(path, sibling);  // deletes the sibling on failure
        sibling.Empty();
        return ok;
    }
};

CFileLoader::CFileLoader() {
    ::InitializeCriticalSection(&lock_);
    // Resets the option list to its defaults without a body.
    SetPostData(nullptr, 0);
}

CFileLoader::~CFileLoader() {
    ReleaseReader();
    ::DeleteCriticalSection(&lock_);
}

double CFileLoader::FileTimeToUnixSeconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // 116444736000000000 is the count of 100 ns ticks between the FILETIME origin and the Unix
    // origin; dividing by 10^7 gives seconds.
    return (static_cast<double>(ticks) - 116444736000000000.0) / 10000000.0;
}

bool CFileLoader::SetPostData(const uint8_t* bytes, int32_t length) {
    // A null pointer or a non-positive length both mean no body: the options return to their
    // defaults without a request type or Content-Type.
    const bool body = bytes && length > 0;
    options_.Reset(body);
    // Only the pointer is kept, so the bytes must stay valid until the load ends; Load clears it
    // afterwards.
    postData_ = body ? bytes : nullptr;
    postLength_ = body ? length : 0;
    return true;
}

void CFileLoader::SetCancel(bool cancel) {
    IVXReaderStream* reader = nullptr;
    {
        CriticalSectionLock guard(lock_);
        // The flag is set even when no reader exists yet; Transfer checks it right after creating
        // one.
        activeCancel->cancelled.store(cancel);
        // An extra reference keeps the reader alive after the lock is released, even if the
        // loading thread then releases its own.
        if (cancel && reader_ && !reader_->IsClosed()) {
            reader = reader_;
            reader->AddRef();
        }
    }
    // Closed outside the lock: the loading thread takes the lock to release the reader as soon as its
    // read returns, and must never wait for the transport to finish closing.
    if (reader) {
        reader->Close();
        reader->Release();
    }
}

void CFileLoader::ReleaseReader() {
    IVXReaderStream* reader = nullptr;
    {
        CriticalSectionLock guard(lock_);
        // reader_ is taken and cleared under the lock, so SetCancel never picks up a reader that
        // is being released.
        reader = reader_;
        reader_ = nullptr;
    }
    if (reader) reader->Release();
}

bool CFileLoader::LoadToBuffer(const VXString& source, std::vector<uint8_t>& buffer) {
    return Load(source, &buffer, nullptr, nullptr, 0.0);
}

bool CFileLoader::LoadToString(const VXString& source, VXString& text, int encodingHint) {
    text.Empty();
    std::vector<uint8_t> bytes;
    if (!LoadToBuffer(source, bytes)) return false;
    // Decodes the bytes into text with encodingHint.
    text = VXTextFromBytes(bytes.data(), bytes.size(), encodingHint);
    return true;
}

bool CFileLoader::Load(const VXString& source, std::vector<uint8_t>* buffer, Target* target, bool* resume,
                       double localTime) {
    // A cancel set on a shared cancel state refuses the load at once, while the loader's own flag
    // is cleared below so a cancel left from an earlier load does not stop this one.
    // busy_.exchange makes a second concurrent Load fail instead of waiting.
    if ((activeCancel != &ownCancel && activeCancel->cancelled.load()) || busy_.exchange(true)) {
        if (resume) *resume = false;
        return false;
    }
    {
        CriticalSectionLock guard(lock_);
        // A reader left from an earlier load is released before this one starts.
        if (reader_) {
            reader_->Release();
            reader_ = nullptr;
        }
        activeCancel->callback = this;
        // Clearing the own flag also lifts the cancel of another loader recorded as its callback.
        if (ownCancel.cancelled.exchange(false) && ownCancel.callback && ownCancel.callback != this)
            ownCancel.callback->SetCancel(false);
    }
    if (buffer) buffer->clear();
    rangeRefused_ = false;
    if (showProgressWindow && title.IsEmpty())
        title = VXTranslate(IsUrl(source.View()) ? u"Internet resource" : u"Local resource");
    // The tools module does not offer a progress window yet (GetProgressWindowFactory answers null):
    // the progress text is then only built for the callback's caller, never shown.

    bool ok = false;
    try {
        // Only memory loads of local paths, unless useReaderForLocalFiles is set, skip the reader
        // and read the file in one call.
        if (!useReaderForLocalFiles && !target && buffer && !IsUrl(source.View()))
            ok = ReadLocalDirectly(source, *buffer);
        else
            ok = Transfer(source, buffer, target, resume, localTime);
    } catch (...) {
        // Any exception counts as failure, so the cleanup below always runs and busy_ is released.
        ok = false;
    }
    // A failed memory load never leaves partial bytes in the buffer.
    if (!ok && buffer) buffer->clear();
    // Post data and the options built for it apply to one load only.
    SetPostData(nullptr, 0);
    ReleaseReader();
    {
        CriticalSectionLock guard(lock_);
        if (activeCancel->callback == this) activeCancel->callback = nullptr;
    }
    // busy_ is cleared last, after the reader and the callback are let go, so a caller polling
    // IsBusy finds nothing left in use.
    busy_.store(false);
    return ok;
}

bool CFileLoader::ReadLocalDirectly(const VXString& source, std::vector<uint8_t>& buffer) {
    ScopedFile file(::CreateFileW(source.wc_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size)) return false;
    int64_t total = size.QuadPart;
    // An offset beyond the file reads nothing: it clamps to the size and leaves total 0.
    int64_t offset = std::min(startOffset, total);
    if (offset > 0) {
        LARGE_INTEGER to;
        to.QuadPart = offset;
        if (!::SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN)) return false;
    }
    total -= std::max<int64_t>(offset, 0);
    int64_t bound = 0;
    // Direct reads always have a maximum: the caller's, or the default of 256 MiB.
    if (!BoundLoadSize(total, maximumBytes > 0 ? maximumBytes : kDefaultMemoryLoadMaximum, failWhenLarger, &bound))
        return false;
    // A single ReadFile takes a DWORD count, so bounds of 4 GiB minus 1 and above are refused.
    if (bound >= 0xFFFFFFFFll) return false;
    buffer.resize(static_cast<size_t>(bound));
    DWORD got = 0;
    if (bound > 0 && !::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(bound), &got, nullptr)) return false;
    // A read that returns fewer bytes than bound fails the load.
    return static_cast<int64_t>(got) == bound;
}

bool CFileLoader::Transfer(const VXString& source, std::vector<uint8_t>* buffer, Target* target, bool* resume,
                           double localTime) {
    const bool isUrl = IsUrl(source.View());
    // The request is read once and the flag reset, so it reports true only when a resume actually
    // began.
    const bool resumeAsked = resume && *resume;
    if (resume) *resume = false;
    location_.Empty();
    allHeaders_.Empty();
    statusCode_.Empty();
    contentEncoding_.Empty();
    if (isUrl && !allowInternet) return false;

    IVXReaderStream* reader = VXSupportModules::Get().CreateGenericReader(source);
    if (!reader) return false;
    {
        CriticalSectionLock guard(lock_);
        reader_ = reader;
        // A cancel that came before the reader existed still counts.
        if (activeCancel->cancelled.load()) reader_->Close();
    }
    // Timeout, body and options apply to URLs only; a local path never receives them.
    if (isUrl) {
        reader->SetTimeout(timeoutMs);
        reader->SetPostData(postData_, postLength_);
        reader->SetOptions(options_.Joined().wc_str());
    }
    const bool ok = reader->Open();
    // Reply values are read even when Open failed, so callers can see the status code of a refused
    // request.
    location_ = ReplyValue(reader, L"Location");
    allHeaders_ = ReplyValue(reader, L"AllHeaders");
    statusCode_ = ReplyValue(reader, L"StatusCode");

    // A Last-Modified no later than the local write time together with an equal size counts as
    // unchanged: statusCode_ becomes "304" and false is returned, which LoadToFile reports as the
    // file being current.
    if (ok && localTime != 0.0 && target) {
        double modified = 0;
        if (ParseHttpTime(GetHeaderValue(u"Last-Modified"), &modified, nullptr) && localTime >= modified &&
            reader->GetSize() == target->localSize) {
            statusCode_ = u"304";
            return false;
        }
    }
    if (!ok || IsCancelled()) return false;

    if (target) {
        bool begun = false;
        if (resumeAsked) {
            // For a URL the reply must be a 206 starting at the partial length; a local source
            // always continues.
            if (isUrl ? ResumeContinuesAt(statusCode_.View(), GetHeaderValue(u"Content-Range").View(), target->partial)
                      : true) {
                begun = target->BeginAppend();
                if (begun && !isUrl) {
                    // A local source continues where the partial file ends.
                    reader->Seek(static_cast<LONG>(target->partial & 0xFFFFFFFF), static_cast<LONG>(target->partial >> 32), 0);
                }
                if (begun) *resume = true;
            } else if (statusCode_ == u"200") {
                // The server ignored the range: this is the whole body, from byte 0.
                begun = target->BeginNew();
            } else {
                // Neither a matching 206 nor a 200: LoadToFile sees rangeRefused_ and fetches
                // again from byte 0 without a range.
                rangeRefused_ = true;
                return false;
            }
        } else {
            begun = target->BeginNew();
        }
        // Without a file to write into the load ends before any byte is read.
        if (!begun) return false;
    }

    int64_t total = reader->GetSize();
    // startOffset applies to local sources that are not being continued; a known size clamps it,
    // so size 100 with offset 150 seeks to 100 and leaves total 0.
    if (!isUrl && startOffset > 0 && !(target && target->appending)) {
        int64_t offset = startOffset;
        if (total >= 0 && total < offset) offset = total;
        if (total >= 0) total -= offset;
        reader->Seek(static_cast<LONG>(offset & 0xFFFFFFFF), static_cast<LONG>(offset >> 32), 0);
    } else if (!isUrl && target && target->appending && total >= 0) {
        total -= target->partial;
    }
    // A maximum the caller set cuts the resource there; memory loads without one are refused beyond
    // the default maximum instead of being cut.
    const bool callerMaximum = maximumBytes > 0;
    // The ceiling covers memory loads without a caller maximum only: 256 MiB, checked up front
    // when the size is known and while reading when it is not.
    const int64_t ceiling = !callerMaximum && buffer ? kDefaultMemoryLoadMaximum : -1;
    // A known size above the ceiling is refused before any byte is read.
    if (ceiling > 0 && total > ceiling) return false;
    int64_t bound = 0;
    if (!BoundLoadSize(total, maximumBytes, failWhenLarger, &bound)) return false;
    if (!ReadLoop(reader, isUrl, total >= 0, bound, ceiling, buffer, target)) return false;
    contentEncoding_ = ReplyValue(reader, L"ContentEncoding");
    // Closed first: InflateFile opens the encoded file sharing only reading, which fails while
    // this write handle is still open.
    if (target) target->CloseFile();
    if (IsCancelled()) return false;
    // Any Content-Encoding leads to Inflate, which accepts only gzip, so another encoding fails
    // the load.
    if (!contentEncoding_.IsEmpty() && !Inflate(buffer, target)) return false;
    if (target && !target->Commit()) return false;
    return true;
}

bool CFileLoader::ReadLoop(IVXReaderStream* reader, bool isUrl, bool known, int64_t bound, int64_t ceiling,
                           std::vector<uint8_t>* buffer, Target* target) {
    // |bound|: the bytes to take (the known size, or a maximum's cut); negative: up to the end.
    const int64_t total = bound < 0 ? (ceiling > 0 ? ceiling + 1 : std::numeric_limits<int64_t>::max()) : bound;
    const int32_t chunk = !isUrl && known ? kChunkLocal : kChunkInternet;
    int64_t counter = 0;
    bool validated = false;
    std::vector<uint8_t> scratch;
    // File loads read into a scratch block and then write it; memory loads read straight into the
    // growing buffer.
    if (!buffer) scratch.resize(static_cast<size_t>(chunk));
    ProgressGate gate;
    VXTimer clock;
    for (;;) {
        // Each read asks for at most a chunk and never past total: total 1.5 MiB gives 1 MiB, then
        // 0.5 MiB.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(chunk, total - counter));
        if (!validated && validationPoint > 0 && buffer)
            n = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(n, validationPoint - counter)));
        int got = 0;
        if (n > 0) {
            if (buffer) {
                const size_t before = buffer->size();
                buffer->resize(before + static_cast<size_t>(n));
                got = reader->Read(buffer->data() + before, n);
                // Shrinks by exactly what was not delivered: an error (negative) gives back the whole growth.
                buffer->resize(before + static_cast<size_t>(std::max(got, 0)));
            } else {
                got = reader->Read(scratch.data(), n);
                // target is set whenever buffer is not: Load's callers pass one or the other.
                if (got > 0 && !target->Write(scratch.data(), static_cast<size_t>(got))) return false;
            }
            if (got < 0) return false;
        }
        counter += got;
        if (ceiling > 0 && counter > ceiling) return false;

        if (progressCallback) {
            // With an unknown size the fraction stays 0; otherwise it is counter / total, so 3 MiB
            // of 12 MiB gives 0.25.
            const float fraction = bound > 0 ? static_cast<float>(static_cast<double>(counter) / static_cast<double>(total)) : 0.0f;
            if (gate.Pass(fraction, clock.GetElapsed())) progressCallback->OnProgress(fraction);
            // A cancel asked through the callback becomes SetCancel, which closes the reader so a
            // blocked read returns.
            if (progressCallback->IsCancelled() && !activeCancel->cancelled.load()) SetCancel(true);
        }

        if (buffer && !validated) {
            const bool atPoint = counter >= validationPoint;
            // With validateAtEnd a body shorter than validationPoint is still checked once it
            // ends.
            const bool atEnd = validateAtEnd && (counter >= total || got < n);
            if (atPoint || atEnd) {
                validated = true;
                if (!Validate(*buffer)) return false;
            }
        }
        if (IsCancelled()) return false;
        if (counter < total) {
            // A full read continues with the next chunk.
            if (got == n && n > 0) continue;
            // A short read ends the body: a failure when the length was known (a dropped connection
            // ends like a normal body) or nothing came at all.
            return !known && counter > 0;
        }
        // An unknown size read up to total without a bound means the ceiling + 1 target was
        // reached.
        if (!known && bound < 0) {
            // Only a ceiling ended the loop: the resource is larger than a memory load may be.
            return false;
        }
        return true;
    }
}

bool CFileLoader::Validate(const std::vector<uint8_t>& buffer) const {
    if (validator && !validator->Check(buffer, validatorContext)) return false;
    if (requiredMarker.IsEmpty()) return true;
    // The marker is searched as UTF-8 first, then as the raw bytes of the UTF-16 string, so files
    // in either encoding match.
    const std::string narrow = requiredMarker.ToUtf8();
    const auto begin = buffer.begin();
    if (std::search(begin, buffer.end(), narrow.begin(), narrow.end()) != buffer.end()) return true;
    const auto* wide = reinterpret_cast<const uint8_t*>(requiredMarker.c_str());
    const size_t wideBytes = static_cast<size_t>(requiredMarker.Length()) * 2;
    return std::search(begin, buffer.end(), wide, wide + wideBytes) != buffer.end();
}

bool CFileLoader::Inflate(std::vector<uint8_t>* buffer, Target* target) {
    if (!IsGzip(contentEncoding_)) return false;  // no other encoding is ever asked for
    // Memory inflation defaults to the 256 MiB limit; file inflation has none unless maximumBytes
    // is set, as 0 means none to CGzipInflater.
    const int64_t limit = maximumBytes > 0 ? maximumBytes : (buffer ? kDefaultMemoryLoadMaximum : 0);
    if (buffer) {
        // The encoded buffer is written to a temporary file and inflated through the same block
        // path as files; TRUNCATE_EXISTING requires the returned file to exist already.
        const VXString temporary = VXFileSystem::TemporaryName(VXString(), VXString(u"File Loader Decompress"),
                                                              VXString(u"dat"), true);
        if (temporary.IsEmpty()) return false;
        bool ok;
        {
            ScopedFile out(::CreateFileW(temporary.wc_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                         FILE_ATTRIBUTE_TEMPORARY, nullptr));
            ok = out && WriteAll(out.get(), buffer->data(), buffer->size());
        }
        if (ok) {
            std::vector<uint8_t> inflated;
            // Inflation watches the same cancel flag as the transfer.
            ok = InflateFile(temporary, limit, activeCancel->cancelled, [&](const uint8_t* bytes, size_t n) {
                inflated.insert(inflated.end(), bytes, bytes + n);
                return true;
            });
            // The buffer takes the inflated bytes only on success; on failure it keeps the encoded
            // body, which Load then clears.
            if (ok) buffer->swap(inflated);
        }
        DeleteQuietly(temporary);
        return ok;
    }
    // A file: the whole encoded file (a continued partial file included) inflates into a sibling that
    // takes its place.
    const VXString encoded = target->appending ? target->path : target->sibling;
    ScopedFile out;
    // The decoded file is "<path>.<8 hex digits>.tmp", created new beside the target.
    const VXString decoded = CreateSibling(target->path, u".tmp", &out);
    if (decoded.IsEmpty()) return false;
    const bool ok = InflateFile(encoded, limit, activeCancel->cancelled,
                                [&](const uint8_t* bytes, size_t n) { return WriteAll(out.get(), bytes, n); });
    // Closed before the file is moved into place, so the decoded bytes are written out and the
    // file is free.
    out.reset();
    if (!ok) {
        DeleteQuietly(decoded);
        return false;
    }
    // A continued target is replaced by its decoded form here; a new body just swaps the sibling
    // so Commit moves the decoded file.
    if (target->appending) return VXFileSystem::SafeReplaceFile(target->path, decoded);
    DeleteQuietly(target->sibling);
    target->sibling = decoded;
    return true;
}

bool CFileLoader::LoadToFile(const VXString& source, VXString& target, int mode) {
    if (target.IsEmpty()) return false;
    if (mode == LOAD_UNIQUE_NAME) {
        // The unique name is written back into target, so the caller learns it.
        VXFileSystem::MakeUniqueName(target);
        mode = LOAD_PLAIN;
    }
    Target t;
    t.path = target;
    bool resume = false;
    double localTime = 0.0;
    if (mode == LOAD_RESUME || mode == LOAD_RESUME_KEEP) {
        // A missing or empty target gives no resume, and the load starts from scratch.
        const int64_t length = VXFileSystem::FileExists(target) ? VXFileSystem::FileSize(target) : -1;
        if (length > 0) {
            // The remote size and a validator, asked without a body.
            int64_t remote = -1;
            VXString validator;
            if (IsUrl(source.View())) {
                // A separate HEAD request with its own options learns the remote size without
                // touching this loader's options.
                ReaderPtr head(VXSupportModules::Get().CreateGenericReader(source));
                if (head) {
                    CRequestOptions headOptions;
                    headOptions.Set(kOptionRequestType, u"HEAD");
                    head->SetTimeout(timeoutMs);
                    head->SetOptions(headOptions.Joined().wc_str());
                    if (head->Open()) {
                        remote = head->GetSize();
                        const VXString headers = ReplyValue(head.get(), L"AllHeaders");
                        const VXString etag = HeaderValueOf(headers.View(), u"ETag");
                        // A strong ETag is preferred; a weak one, starting "W/", falls back to
                        // Last-Modified.
                        validator = !etag.IsEmpty() && !etag.StartsWith(u"W/") ? etag
                                                                               : HeaderValueOf(headers.View(), u"Last-Modified");
                    }
                }
            } else {
                remote = VXFileSystem::FileSize(source);
            }
            // Equal sizes count as complete and nothing is downloaded; an unknown remote size of
            // -1 never equals a positive length.
            if (remote == length) return true;  // complete already
            SetOption(kOptionRangeStart, VXString::FromInt(length).View());
            // If-Range asks the server for the whole body with a 200 when the validator no longer
            // matches, which Transfer then writes to a new sibling.
            if (!validator.IsEmpty()) AddInfoHeader(u"If-Range", validator.View());
            t.partial = length;
            resume = true;
        }
    } else if (mode == LOAD_IF_MODIFIED) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (::GetFileAttributesExW(target.wc_str(), GetFileExInfoStandard, &data) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            const FILETIME& written = data.ftLastWriteTime;
            // Only a non-empty file with a write time set sends the conditional request.
            if (size > 0 && (written.dwLowDateTime || written.dwHighDateTime)) {
                SYSTEMTIME utc = {};
                if (::FileTimeToSystemTime(&written, &utc)) AddInfoHeader(u"If-Modified-Since", HttpDateText(utc).View());
                SetOption(kOptionUseCache, u"1");
                // Transfer compares this with the reply's Last-Modified to detect an unchanged
                // file.
                localTime = FileTimeToUnixSeconds(written);
                t.localSize = size;
            }
        }
    }
    bool ok = Load(source, nullptr, &t, resume ? &resume : nullptr, localTime);
    // Retried once without resume, only after a refused range and never after a cancel.
    if (!ok && rangeRefused_ && !IsCancelled()) {
        // The range was answered with some other part: fetch the whole body again from byte 0.
        t.partial = 0;
        ok = Load(source, nullptr, &t, nullptr, 0.0);
    }
    // Removes any sibling left by a failure; after Commit there is none to remove.
    t.Discard();
    if (ok && mode == LOAD_IF_MODIFIED) {
        FILETIME modified = {};
        if (ParseHttpTime(GetHeaderValue(u"Last-Modified"), nullptr, &modified)) {
            ScopedFile file(::CreateFileW(target.wc_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            // The file takes the server's Last-Modified as its write time, so the next
            // LOAD_IF_MODIFIED compares against the server's clock.
            if (file) ::SetFileTime(file.get(), nullptr, nullptr, &modified);
        }
    }
    if (ok) return true;
    if (mode == LOAD_IF_MODIFIED && statusCode_ == u"304") return true;  // the file is current
    // Only LOAD_RESUME deletes a partial target after a failed resume; LOAD_RESUME_KEEP keeps it.
    if (mode == LOAD_RESUME && t.partial > 0) DeleteQuietly(target);
    // An empty target tells the caller that nothing was loaded.
    target.Empty();
    return false;
}

// ---------------------------------------------------------------------------------------------------

CInternetHelper::CInternetHelper() = default;

// Cancels and waits, so no load still uses the loader while it is destroyed.
CInternetHelper::~CInternetHelper() { CancelAndWait(); }

void CInternetHelper::SetNetworkProbe(NetworkProbe probe) { g_networkProbe = probe; }

bool CInternetHelper::IsCancelled() {
    if (!cancelEvent) return false;
    // A zero timeout only polls the event, without waiting.
    return ::WaitForSingleObject(cancelEvent, 0) == WAIT_OBJECT_0;
}

void CInternetHelper::CancelAndWait() {
    // Waits in 10 ms steps until neither this helper nor its loader is busy, then clears the
    // cancel so the next load can run.
    loader.SetCancel(true);
    while (busy_.load() != 0 || loader.IsBusy()) ::Sleep(10);
    loader.SetCancel(false);
}

int CInternetHelper::Download(const VXString& url, VXString& path, int mode) {
    // Any download still running on this helper is stopped before the next starts.
    CancelAndWait();
    VXString target = path;
    if (target.IsEmpty()) {
        target = VXFileSystem::TemporaryName(VXString(), VXString(u"VX Download"), VXString(u"dat"), true);
        if (target.IsEmpty()) return kFailed;
    }
    // Caller mode 1 maps to a unique name, 2 to resume and anything else to a plain load.
    const int loaderMode = mode == 1 ? LOAD_UNIQUE_NAME : mode == 2 ? LOAD_RESUME : LOAD_PLAIN;
    const int slash = target.ReverseFind(u'\\');
    // The folder part, trailing backslash included, is created first; a path without a backslash
    // after its first character skips this.
    if (slash > 0) VXFileSystem::CreateFolderTree(target.Left(slash + 1));
    busy_.store(1);
    // Without an external callback the helper itself receives progress.
    loader.progressCallback = progressCallback ? progressCallback : this;
    loader.showProgressWindow = showProgress;
    loader.progressWindowDelay = delayedProgress ? 4000 : 0;
    loader.progressWindowFlag = true;
    loader.title = title;
    loader.customLabel = false;
    loader.progressText = u"Working...";
    // Only a temporary name made here is deleted on failure; a caller's path is left alone.
    const VXString claimed = path.IsEmpty() ? target : VXString();
    int result;
    if (loader.LoadToFile(url, target, loaderMode)) {
        // A load that finished while a cancel arrived still reports kFailed and leaves path
        // unchanged.
        if (loader.IsCancelled()) {
            result = kFailed;
        } else {
            path = target;
            result = kOk;
        }
    } else {
        result = loader.IsCancelled() ? kCancelled : NetworkIsAlive() ? kFailed : kNoNetwork;
        // The empty file that claimed a temporary name is not left behind.
        if (!claimed.IsEmpty()) DeleteQuietly(claimed);
    }
    busy_.store(0);
    return result;
}

int CInternetHelper::DownloadToString(const VXString& url, VXString& text, int encodingHint) {
    text.Empty();
    VXString path;
    int result = Download(url, path, 0);
    if (result != kOk) return result;
    // The downloaded file is read back as text, then removed either way.
    if (!LoadTextFile(path, text, encodingHint)) result = kNotText;
    DeleteQuietly(path);
    return result;
}

int CInternetHelper::DownloadToXML(const VXString& url, VXXMLDocument& document) {
    VXString path;
    int result = Download(url, path, 0);
    if (result != kOk) return result;
    if (!document.Load(path)) result = kNotXml;
    DeleteQuietly(path);
    return result;
}

VXString CInternetHelper::DownloadToTempFile(const VXString& url) {
    VXString path;
    if (Download(url, path, 0) != kOk) path.Empty();
    return path;
}

bool CInternetHelper::DownloadToBuffer(const VXString& url, std::vector<uint8_t>& buffer) {
    buffer.clear();
    const VXString path = DownloadToTempFile(url);
    if (path.IsEmpty()) return false;
    // A second loader reads the temporary file, leaving the helper's loader untouched; its default
    // 256 MiB memory bound applies.
    CFileLoader reader;
    const bool ok = reader.LoadToBuffer(path, buffer);
    DeleteQuietly(path);
    if (!ok) buffer.clear();
    return ok;
}

bool LoadTextFile(const VXString& pathOrUrl, VXString& text, int encodingHint) {
    // An empty source yields empty text and counts as success.
    if (pathOrUrl.IsEmpty()) {
        text.Empty();
        return true;
    }
    CFileLoader loader;
    loader.progressText = u"Working...";
    return loader.LoadToString(pathOrUrl, text, encodingHint);
}

VXString HttpDateText(const SYSTEMTIME& utc) {
    static const char16_t* const kDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    // The day of the week from the date itself: a SYSTEMTIME's own field may be left unset.
    SYSTEMTIME normal = utc;
    FILETIME ft = {};
    if (::SystemTimeToFileTime(&utc, &ft)) ::FileTimeToSystemTime(&ft, &normal);
    // The % 7 and the month check keep the table indexes in range even when the conversion failed
    // and the fields were left as given.
    const int day = normal.wDayOfWeek % 7;
    const int month = normal.wMonth >= 1 && normal.wMonth <= 12 ? normal.wMonth : 1;
    VXString dayName(kDays[day]);
    VXString monthName(kMonths[month - 1]);
    if (IVXDateService* dates = VXSupportModules::Get().Dates()) {
        VXString name;
        VXDllString out(name);
        // Names from the date service replace the table's only when it returns a non-empty one.
        if (dates->GetDayName(day, &out) && !name.IsEmpty()) dayName = name;
        name.Empty();
        if (dates->GetMonthName(month, &out) && !name.IsEmpty()) monthName = name;
    }
    // The day of the month is not padded, while the hour, minute and second always take two
    // digits.
    return VXString::Formatted(u"%s, %d %s %d %02d:%02d:%02d GMT", dayName, static_cast<int>(normal.wDay), monthName,
                               static_cast<int>(normal.wYear), static_cast<int>(normal.wHour),
                               static_cast<int>(normal.wMinute), static_cast<int>(normal.wSecond));
}
