// The reader module: reader streams for the resource loader. CreateGenericReaderDLL gives a stream over
// a local file (read, or written as a download target, with resume through CanAppend) or, for an
// "http://" or "https://" URL, the internet stream of InternetStream.h; CreateInternetReaderDLL gives
// only internet streams.
#include <windows.h>

#include <string>

#include "InternetStream.h"
#include "ModuleText.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"
#include "foundation/win/VXSupportInterfaces.h"

namespace {

// Counts initialise calls minus uninitialise calls; the decrement below is undone if it would
// leave the count under zero, so extra uninitialise calls cannot push it negative.
volatile LONG g_initializations = 0;

bool IsUrl(std::wstring_view text) { return text.find(L"://") != std::wstring_view::npos; }

// A stream over a local file. Every method that touches the handle takes lock_, so a Close from
// another thread waits for a Read already in progress to finish rather than cutting it short. It
// starts with one reference and deletes itself when the last reference is released.
class FileStream final : public IVXReaderStream {
public:
    explicit FileStream(std::wstring path) : path_(std::move(path)) { ::InitializeCriticalSection(&lock_); }

    long VXCALL AddRef() override { return ::InterlockedIncrement(&references_); }
    long VXCALL Release() override {
        const long left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    // Reopens an existing file for reading and writing, without truncating it, to resume a
    // download. The new handle starts at offset 0, so the caller seeks before writing. The call
    // fails when the file is missing or the stream was closed.
    bool VXCALL CanAppend() override {
        CriticalSectionLock guard(lock_);
        if (closed_) return false;
        if (!file_ || !writable_) {
            file_.reset(::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
            writable_ = static_cast<bool>(file_);
        }
        return writable_;
    }

    // Write sharing lets another handle write the same file while this one reads. The status kept
    // here is what GetInfo reports. An already open handle, writable or not, is reused as it is.
    bool VXCALL Open() override {
        CriticalSectionLock guard(lock_);
        if (closed_) return false;
        if (file_) return true;
        file_.reset(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        writable_ = false;
        status_ = file_ ? L"200" : L"404";
        return static_cast<bool>(file_);
    }

    // Closing is final: closed_ is never reset, so Open, CanAppend, Write and Read all fail or
    // return 0 afterwards.
    void VXCALL Close() override {
        CriticalSectionLock guard(lock_);
        closed_ = true;
        file_.reset();
    }

    // Returns 0 at the end of the file, before Open and after Close; it returns -1 only when
    // ReadFile itself fails.
    int VXCALL Read(uint8_t* bytes, int count) override {
        CriticalSectionLock guard(lock_);
        if (closed_ || !file_ || !bytes || count <= 0) return 0;
        DWORD got = 0;
        if (!::ReadFile(file_.get(), bytes, static_cast<DWORD>(count), &got, nullptr)) return -1;
        return static_cast<int>(got);
    }

    // Without a writable handle, the first Write creates or truncates the file, even for a count
    // of 0, which then returns 0.
    int VXCALL Write(const uint8_t* bytes, int count) override {
        CriticalSectionLock guard(lock_);
        if (closed_ || !bytes || count < 0) return -1;
        if (!file_ || !writable_) {
            // A new download target: written from the start.
            file_.reset(::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
            writable_ = static_cast<bool>(file_);
            if (!file_) return -1;
        }
        DWORD written = 0;
        if (count > 0 && !::WriteFile(file_.get(), bytes, static_cast<DWORD>(count), &written, nullptr)) return -1;
        return static_cast<int>(written);
    }

    // Works before Open as well, by asking for the path's attributes; -1 when the file cannot be
    // found. For example, high 1 and low 0 give 4294967296.
    int64_t VXCALL GetSize() override {
        CriticalSectionLock guard(lock_);
        LARGE_INTEGER size = {};
        if (file_ && ::GetFileSizeEx(file_.get(), &size)) return size.QuadPart;
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!::GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return -1;
        return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    int64_t VXCALL GetPosition() override {
        CriticalSectionLock guard(lock_);
        LARGE_INTEGER zero = {};
        LARGE_INTEGER position = {};
        if (!file_ || !::SetFilePointerEx(file_.get(), zero, &position, FILE_CURRENT)) return -1;
        return position.QuadPart;
    }

    // Origin 2 means from the end, 1 means from the current position, and anything else means from
    // the start. The low part is taken unsigned, so high 0 with low -1 gives 4294967295, not -1.
    bool VXCALL Seek(LONG low, LONG high, int origin) override {
        CriticalSectionLock guard(lock_);
        if (!file_) return false;
        const DWORD method = origin == 2 ? FILE_END : origin == 1 ? FILE_CURRENT : FILE_BEGIN;
        LARGE_INTEGER distance;
        distance.QuadPart = (static_cast<LONGLONG>(high) << 32) | static_cast<DWORD>(low);
        return ::SetFilePointerEx(file_.get(), distance, nullptr, method) != FALSE;
    }

    bool VXCALL GetInfo(const wchar_t* name, IVXDllString* out) override {
        // A local file has no reply headers; the status tells whether Open found it.
        if (vxmod::EqualsNoCase(vxmod::In(name), L"StatusCode")) return vxmod::Out(out, status_);
        if (out) out->Empty();
        return false;
    }

    void VXCALL SetTimeout(int) override {}
    void VXCALL SetPostData(const uint8_t*, int) override {}
    void VXCALL SetOptions(const wchar_t*) override {}
    bool VXCALL IsClosed() override {
        CriticalSectionLock guard(lock_);
        return closed_;
    }

private:
    ~FileStream() { ::DeleteCriticalSection(&lock_); }

    volatile LONG references_ = 1;
    CRITICAL_SECTION lock_;
    std::wstring path_;
    ScopedFile file_;
    bool writable_ = false;
    bool closed_ = false;
    std::wstring status_;
};

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI VXReaderInitialize() {
    ::InterlockedIncrement(&g_initializations);
    return TRUE;
}

extern "C" __declspec(dllexport) void WINAPI VXReaderUninitialize() {
    if (::InterlockedDecrement(&g_initializations) < 0) ::InterlockedIncrement(&g_initializations);
}

// Gives only http or https streams; every other text returns null.
extern "C" __declspec(dllexport) IVXReaderStream* WINAPI CreateInternetReaderDLL(const wchar_t* url) {
    try {
        return vxreader::CreateInternetStream(vxmod::In(url));
    } catch (...) {
        return nullptr;
    }
}

// An empty text returns null. A URL with a scheme other than http or https also returns null.
// Anything else is taken as a file path, and the file is not touched until Open, CanAppend or
// Write.
extern "C" __declspec(dllexport) IVXReaderStream* WINAPI CreateGenericReaderDLL(const wchar_t* urlOrPath) {
    try {
        const std::wstring_view target = vxmod::In(urlOrPath);
        if (target.empty()) return nullptr;
        if (IsUrl(target)) return vxreader::CreateInternetStream(target);
        return new FileStream(std::wstring(target));
    } catch (...) {
        return nullptr;
    }
}
