#include "InternetStream.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ModuleText.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"

namespace vxreader {
namespace {

constexpr DWORD kBlock = 1048576;
// Beyond WinHTTP's own time-outs: a request that neither completes nor fails within this much longer
// than the stream's time-out is given up, so no caller waits for ever on a stalled transport.
constexpr DWORD kBackstopMs = 5000;

std::wstring QueryHeader(HINTERNET request, DWORD level) {
    DWORD bytes = 0;
    ::WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::wstring();
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!::WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return std::wstring();
    text.resize(size / sizeof(wchar_t));
    return text;
}

// Decimal, no sign: the length headers. -1 when it is not a plain number or does not fit.
int64_t ParseLength(std::wstring_view text) {
    const std::wstring trimmed = vxmod::Trim(text);
    if (trimmed.empty() || trimmed.size() > 18) return -1;
    int64_t value = 0;
    for (wchar_t c : trimmed) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

class InternetStream final : public IVXReaderStream {
public:
    explicit InternetStream(std::wstring url) : url_(std::move(url)) {
        ::InitializeCriticalSection(&lock_);
        done_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        closed_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }

    bool Usable() const { return done_ && closed_; }

    long VXCALL AddRef() override { return ::InterlockedIncrement(&references_); }
    long VXCALL Release() override {
        const long left = ::InterlockedDecrement(&references_);
        if (left == 0) {
            // The last caller let go: end the transfer; the object lives on until WinHTTP said it let go
            // of the request too (its callbacks write into this object).
            Close();
            DropLife();
        }
        return left;
    }

    bool VXCALL CanAppend() override { return false; }  // an internet stream is never a download target

    bool VXCALL Open() override {
        try {
            return OpenRequest();
        } catch (...) {
            return false;
        }
    }

    void VXCALL Close() override {
        HINTERNET request = nullptr;
        HINTERNET connection = nullptr;
        HINTERNET session = nullptr;
        {
            CriticalSectionLock guard(lock_);
            if (closedFlag_) return;
            closedFlag_ = true;
            request = request_;
            connection = connection_;
            session = session_;
            request_ = connection_ = session_ = nullptr;
        }
        ::SetEvent(closed_.get());
        if (!request && !connection && !session) return;
        // Closing a request whose read is pending can wait inside WinHTTP until the transport gives up
        // (a stalled server: the whole time-out). A worker closes the handles, so that neither a
        // canceller nor the reading thread (woken by the event above) waits for it.
        auto* handles = new (std::nothrow) Handles{this, request, connection, session};
        ::InterlockedIncrement(&life_);
        if (!handles || !::QueueUserWorkItem(&InternetStream::CloseHandles, handles, WT_EXECUTELONGFUNCTION)) {
            delete handles;
            CloseHandles(request, connection, session);
            DropLife();
        }
    }

    int VXCALL Read(uint8_t* bytes, int count) override {
        if (!bytes || count <= 0) return 0;
        try {
            int got = 0;
            while (got < count) {
                const int n = ReadOnce(bytes + got, count - got);
                if (n < 0) return -1;
                if (n == 0) break;
                got += n;
            }
            return got;
        } catch (...) {
            return -1;
        }
    }

    int VXCALL Write(const uint8_t*, int) override { return -1; }
    int64_t VXCALL GetSize() override { return size_; }
    int64_t VXCALL GetPosition() override { return position_; }
    bool VXCALL Seek(LONG, LONG, int) override { return false; }  // ranges go through "RANGE_START"

    bool VXCALL GetInfo(const wchar_t* name, IVXDllString* out) override {
        const std::wstring_view key = vxmod::In(name);
        CriticalSectionLock guard(lock_);
        const std::wstring* value = nullptr;
        if (vxmod::EqualsNoCase(key, L"Location")) value = &location_;
        else if (vxmod::EqualsNoCase(key, L"AllHeaders")) value = &allHeaders_;
        else if (vxmod::EqualsNoCase(key, L"StatusCode")) value = &statusCode_;
        else if (vxmod::EqualsNoCase(key, L"StatusText")) value = &statusText_;
        else if (vxmod::EqualsNoCase(key, L"ContentEncoding")) value = &contentEncoding_;
        if (!value) {
            if (out) out->Empty();
            return false;
        }
        return vxmod::Out(out, *value);
    }

    void VXCALL SetTimeout(int milliseconds) override { timeoutMs_ = milliseconds > 0 ? milliseconds : 20000; }
    void VXCALL SetPostData(const uint8_t* bytes, int length) override {
        post_ = length > 0 ? bytes : nullptr;
        postLength_ = bytes && length > 0 ? static_cast<DWORD>(length) : 0;
    }
    void VXCALL SetOptions(const wchar_t* options) override {
        try {
            options_ = vxmod::Split(vxmod::In(options), L'|', false);
        } catch (...) {
            options_.clear();
        }
    }
    bool VXCALL IsClosed() override {
        CriticalSectionLock guard(lock_);
        return closedFlag_;
    }

private:
    ~InternetStream() { ::DeleteCriticalSection(&lock_); }

    struct Handles {
        InternetStream* self;
        HINTERNET request;
        HINTERNET connection;
        HINTERNET session;
    };
    static void CloseHandles(HINTERNET request, HINTERNET connection, HINTERNET session) {
        // The request first: its closing callback is what releases the object's hold on itself.
        if (request) ::WinHttpCloseHandle(request);
        if (connection) ::WinHttpCloseHandle(connection);
        if (session) ::WinHttpCloseHandle(session);
    }
    static DWORD WINAPI CloseHandles(void* context) {
        auto* handles = static_cast<Handles*>(context);
        CloseHandles(handles->request, handles->connection, handles->session);
        handles->self->DropLife();
        delete handles;
        return 0;
    }

    void DropLife() {
        if (::InterlockedDecrement(&life_) == 0) delete this;
    }

    std::wstring Option(std::wstring_view key) const {
        for (size_t i = 0; i + 1 < options_.size(); i += 2)
            if (vxmod::EqualsNoCase(options_[i], key)) return options_[i + 1];
        return std::wstring();
    }

    static void CALLBACK Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
        auto* self = reinterpret_cast<InternetStream*>(context);
        if (!self) return;
        try {
            self->OnStatus(status, info, length);
        } catch (...) {
        }
    }

    void OnStatus(DWORD status, LPVOID info, DWORD length) {
        switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE: {
            HINTERNET request = nullptr;
            {
                CriticalSectionLock guard(lock_);
                request = request_;
            }
            if (!request || !::WinHttpReceiveResponse(request, nullptr)) Complete(false, 0);
            break;
        }
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            Complete(true, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            Complete(true, info && length >= sizeof(DWORD) ? *static_cast<const DWORD*>(info) : 0);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            Complete(true, length);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
            error_ = result ? result->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
            Complete(false, 0);
            break;
        }
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            DropLife();
            break;
        default:
            break;
        }
    }

    void Complete(bool ok, DWORD bytes) {
        completedOk_ = ok;
        completedBytes_ = bytes;
        ::SetEvent(done_.get());
    }

    // Waits for the pending operation. False when it failed, the stream was closed or nothing came
    // within the time-out and its backstop.
    bool Wait() {
        HANDLE handles[2] = {done_.get(), closed_.get()};
        const DWORD result = ::WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeoutMs_) + kBackstopMs);
        if (result != WAIT_OBJECT_0) {
            if (result == WAIT_TIMEOUT) Close();
            return false;
        }
        return completedOk_ && !IsClosed();
    }

    bool OpenRequest() {
        if (!Usable() || IsClosed()) return false;
        URL_COMPONENTS parts = {};
        parts.dwStructSize = sizeof(parts);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        if (!::WinHttpCrackUrl(url_.c_str(), static_cast<DWORD>(url_.size()), 0, &parts)) return false;
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
        object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (object.empty()) object = L"/";

        std::wstring verb = Option(L"HTTPREQUEST_TYPE");
        if (verb.empty()) verb = postLength_ ? L"POST" : L"GET";

        std::wstring headers;
        for (const std::wstring& line : vxmod::Split(Option(L"INFO_HEADERS"), L'\n')) {
            const std::wstring trimmed = vxmod::Trim(line);
            if (trimmed.empty()) continue;
            headers += trimmed;
            headers += L"\r\n";
        }
        const int64_t rangeStart = ParseLength(Option(L"RANGE_START"));
        if (rangeStart > 0) headers += L"Range: bytes=" + std::to_wstring(rangeStart) + L"-\r\n";

        // The life of the request handle holds the object: callbacks may still arrive after a Close.
        ::InterlockedIncrement(&life_);
        {
            CriticalSectionLock guard(lock_);
            if (closedFlag_) {
                ::InterlockedDecrement(&life_);
                return false;
            }
            session_ = ::WinHttpOpen(L"Sonarel Setup", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
            if (session_) {
                ::WinHttpSetTimeouts(session_, timeoutMs_, timeoutMs_, timeoutMs_, timeoutMs_);
                ::WinHttpSetStatusCallback(session_, &InternetStream::Callback,
                                           WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
                connection_ = ::WinHttpConnect(session_, host.c_str(), parts.nPort, 0);
            }
            if (connection_)
                request_ = ::WinHttpOpenRequest(connection_, verb.c_str(), object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
            if (request_) {
                DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
                ::WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
            }
        }
        if (!request_) {
            ::InterlockedDecrement(&life_);  // no request handle: no closing callback will come
            Close();
            return false;
        }
        ::ResetEvent(done_.get());
        if (!::WinHttpSendRequest(request_, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                  headers.empty() ? 0 : static_cast<DWORD>(-1),
                                  const_cast<uint8_t*>(post_), postLength_, postLength_,
                                  reinterpret_cast<DWORD_PTR>(this)))
            return false;
        if (!Wait()) return false;

        HINTERNET request = nullptr;
        {
            CriticalSectionLock guard(lock_);
            request = request_;
        }
        if (!request) return false;
        DWORD code = 0;
        DWORD codeSize = sizeof(code);
        ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &code, &codeSize, WINHTTP_NO_HEADER_INDEX);
        std::wstring finalUrl;
        DWORD urlBytes = 0;
        ::WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &urlBytes);
        if (urlBytes > 0) {
            finalUrl.assign(urlBytes / sizeof(wchar_t) + 1, L'\0');
            DWORD size = static_cast<DWORD>(finalUrl.size() * sizeof(wchar_t));
            if (::WinHttpQueryOption(request, WINHTTP_OPTION_URL, finalUrl.data(), &size))
                finalUrl.resize(wcsnlen(finalUrl.c_str(), finalUrl.size()));
            else
                finalUrl.clear();
        }
        const std::wstring length = QueryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH);
        {
            CriticalSectionLock guard(lock_);
            statusCode_ = std::to_wstring(code);
            statusText_ = QueryHeader(request, WINHTTP_QUERY_STATUS_TEXT);
            allHeaders_ = QueryHeader(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
            contentEncoding_ = vxmod::Trim(QueryHeader(request, WINHTTP_QUERY_CONTENT_ENCODING));
            location_ = finalUrl;
        }
        // A body of unknown length (chunked, or up to the end of the connection) reports -1.
        size_ = length.empty() ? -1 : ParseLength(length);
        if (vxmod::EqualsNoCase(verb, L"HEAD") && size_ < 0) size_ = -1;
        return code >= 200 && code < 300;
    }

    int ReadOnce(uint8_t* bytes, int count) {
        if (ended_) return 0;
        HINTERNET request = nullptr;
        {
            CriticalSectionLock guard(lock_);
            if (closedFlag_) return -1;
            request = request_;
            if (buffer_.empty()) buffer_.resize(kBlock);
        }
        if (!request) return -1;
        // Some WinHTTP implementations (Wine's) serve a read synchronously on the calling thread once
        // any data is buffered and then block there until the whole count came, where no Close can
        // reach them. So a read is asked for only in two safe forms: exactly what has arrived (known
        // from a query, served from the buffer at once), or, once that buffer was emptied, a whole
        // block, which then runs on WinHTTP's own thread while this one waits in Wait. The block read
        // moves up to 64 KiB per round trip instead of one buffer's worth.
        DWORD want = std::min<DWORD>(static_cast<DWORD>(count), kBlock);
        const bool blockRead = drained_;
        DWORD available = 0;
        if (!blockRead) {
            ::ResetEvent(done_.get());
            if (!::WinHttpQueryDataAvailable(request, nullptr)) return -1;
            if (!Wait()) return -1;
            available = completedBytes_.load();
            if (available == 0) {
                ended_ = true;
                return 0;
            }
            want = std::min(want, available);
        }
        ::ResetEvent(done_.get());
        // WinHTTP writes into the object's own block, which lives as long as the request handle: a
        // read that completes after a Close never touches the caller's memory.
        if (!::WinHttpReadData(request, buffer_.data(), want, nullptr)) return -1;
        if (!Wait()) return -1;
        const DWORD n = std::min<DWORD>(completedBytes_.load(), want);
        if (n == 0) {
            ended_ = true;
            return 0;
        }
        // A read of all that had arrived empties the buffer; a block read may leave the rest of its last
        // receive there, so the next read asks first.
        drained_ = !blockRead && n == available;
        memcpy(bytes, buffer_.data(), n);
        position_ += n;
        return static_cast<int>(n);
    }

    volatile LONG references_ = 1;
    volatile LONG life_ = 1;  // the callers' references as one, plus the request handle while it lives
    CRITICAL_SECTION lock_;
    std::wstring url_;
    ScopedHandle done_;
    ScopedHandle closed_;
    bool closedFlag_ = false;
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    std::vector<uint8_t> buffer_;
    std::atomic<bool> completedOk_{false};
    std::atomic<DWORD> completedBytes_{0};
    std::atomic<DWORD> error_{0};
    bool ended_ = false;
    bool drained_ = false;  // WinHTTP's buffer is known to be empty: a block read runs on its thread
    int timeoutMs_ = 20000;
    const uint8_t* post_ = nullptr;
    DWORD postLength_ = 0;
    std::vector<std::wstring> options_;
    int64_t size_ = -1;
    int64_t position_ = 0;
    std::wstring location_;
    std::wstring allHeaders_;
    std::wstring statusCode_;
    std::wstring statusText_;
    std::wstring contentEncoding_;
};

}  // namespace

bool IsInternetUrl(std::wstring_view text) {
    const size_t mark = text.find(L"://");
    if (mark == std::wstring_view::npos) return false;
    const std::wstring_view scheme = text.substr(0, mark);
    return vxmod::EqualsNoCase(scheme, L"http") || vxmod::EqualsNoCase(scheme, L"https");
}

IVXReaderStream* CreateInternetStream(std::wstring_view url) {
    if (!IsInternetUrl(url)) return nullptr;
    try {
        auto* stream = new InternetStream(std::wstring(url));
        if (!stream->Usable()) {
            stream->Release();
            return nullptr;
        }
        return stream;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vxreader
