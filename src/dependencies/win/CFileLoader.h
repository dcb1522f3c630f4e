// The resource loader: the bytes of a local file or of an "http://" / "https://" resource (anything
// containing "://" is a URL) into a memory buffer, a string or a local file, through the reader
// streams of the reader module. Every request advertises gzip; a body that arrives encoded is inflated
// here, never beyond the load's maximum.
//
// Files are never left half-written: a new body goes to a sibling file created new beside the target
// and replaces the target (VXFileSystem::SafeReplaceFile) only when it is complete, so a failed load
// or a "304" leaves the target as it was. A resume appends to a partial file only after a "206" whose
// Content-Range begins exactly at the partial length; otherwise the body is fetched again from byte 0.
//
// Failures are results (false, or the result codes of CInternetHelper); nothing is shown to the user
// and nothing is thrown.
// Thread: a load runs on the caller's thread and blocks it. SetCancel/Cancel may be called from any
// other thread: they close the running request so that a blocking read returns at once.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "dependencies/LoaderRules.h"
#include "foundation/VXString.h"
#include "foundation/win/VXSupportInterfaces.h"

class VXXMLDocument;

// Told when a loader resets the cancel flag it shares (with the new value).
class ICancelHelperCallback {
public:
    virtual void SetCancel(bool cancel) = 0;

protected:
    ~ICancelHelperCallback() = default;
};

// A cancel flag that several loaders may share: one SetCancel cancels them all.
struct CCancelRecord {
    std::atomic<bool> cancelled{false};
    ICancelHelperCallback* callback = nullptr;
};

// Reports the fraction loaded (0..1, rate-limited) and is asked after every chunk whether to stop.
class IFileLoaderProgressCallback {
public:
    virtual bool IsCancelled() = 0;
    virtual void OnProgress(float fraction) = 0;

protected:
    ~IFileLoaderProgressCallback() = default;
};

// Content check of loads into memory (see the validation point).
class IFileLoaderValidator {
public:
    virtual bool Check(const std::vector<uint8_t>& buffer, void* context) = 0;

protected:
    ~IFileLoaderValidator() = default;
};

// How LoadToFile treats the target file.
enum LoadToFileMode : int {
    LOAD_PLAIN = 0,        // fetch and replace the target
    LOAD_UNIQUE_NAME = 1,  // pick a free variant of the target name first
    LOAD_RESUME = 2,       // continue a partial target; a failure deletes it
    LOAD_IF_MODIFIED = 3,  // only when the resource changed since the target's last write; keeps its time
    LOAD_RESUME_KEEP = 4,  // as LOAD_RESUME, but a failure keeps the partial file
};

class CFileLoaderRoot {
public:
    virtual void Cancel() = 0;

protected:
    ~CFileLoaderRoot() = default;
};

class CFileLoader : public CFileLoaderRoot, public ICancelHelperCallback {
public:
    CFileLoader();
    virtual ~CFileLoader();
    CFileLoader(const CFileLoader&) = delete;
    CFileLoader& operator=(const CFileLoader&) = delete;

    // --- Settings (set before a load; the request options apply to the next load only) ---
    CCancelRecord ownCancel;
    CCancelRecord* activeCancel = &ownCancel;  // point at a shared record to cancel several loaders at once
    IFileLoaderProgressCallback* progressCallback = nullptr;
    int64_t maximumBytes = -1;        // -1: none (memory loads then take at most kDefaultMemoryLoadMaximum)
    bool failWhenLarger = false;      // with a maximum: a larger resource fails instead of being cut
    int64_t startOffset = 0;          // local files: first byte to take
    IFileLoaderValidator* validator = nullptr;
    void* validatorContext = nullptr;
    int32_t validationPoint = 0;      // validate once this many bytes are in (0: after the first chunk)
    bool validateAtEnd = true;        // also when the resource ends before the validation point
    VXString requiredMarker;          // must occur in the bytes (narrow or UTF-16 form)
    bool showProgressWindow = false;  // the tools module's progress window, when it offers one
    int32_t progressWindowDelay = 4000;
    bool progressWindowFlag = true;
    bool customLabel = false;
    VXString title;
    VXString progressText = VXString(u"Working...");
    bool allowInternet = true;
    bool useReaderForLocalFiles = true;
    int32_t timeoutMs = 20000;

    // --- Request options (Algorithms of the option list: see CRequestOptions) ---
    bool SetPostData(const uint8_t* bytes, int32_t length);
    void SetOption(std::u16string_view key, std::u16string_view value) { options_.Set(key, value); }
    VXString GetOption(std::u16string_view key) const { return options_.Get(key); }
    void SetInfoHeaders(const VXStringArray& headers) { options_.SetInfoHeaders(headers); }
    void AddInfoHeader(std::u16string_view name, std::u16string_view value) { options_.AddInfoHeader(name, value); }
    // Value of a header of the last reply; "" when absent.
    VXString GetHeaderValue(std::u16string_view name) const { return HeaderValueOf(allHeaders_.View(), name); }
    const VXString& StatusCode() const { return statusCode_; }
    const VXString& Location() const { return location_; }
    const VXString& AllHeaders() const { return allHeaders_; }

    // --- Loads ---
    // Into |buffer| (emptied on failure).
    bool LoadToBuffer(const VXString& source, std::vector<uint8_t>& buffer);
    // Into |text| through the byte-to-text conversion with |encodingHint| (0 detect, 1 ANSI, 2 UTF-8,
    // 3 UTF-16...). |text| is emptied first.
    bool LoadToString(const VXString& source, VXString& text, int encodingHint);
    // Into the file |target| (in/out: mode LOAD_UNIQUE_NAME changes it; emptied on failure).
    bool LoadToFile(const VXString& source, VXString& target, int mode);

    // ICancelHelperCallback: stores |cancel| in the active record; true closes the running request.
    void SetCancel(bool cancel) override;
    void Cancel() override { SetCancel(true); }
    bool IsBusy() const { return busy_.load(); }
    bool IsCancelled() const { return activeCancel->cancelled.load(); }

    // The unit of local times handed to the not-modified check: seconds since 1970-01-01 UTC.
    static double FileTimeToUnixSeconds(const FILETIME& time);

private:
    class Target;
    bool Load(const VXString& source, std::vector<uint8_t>* buffer, Target* target, bool* resume, double localTime);
    bool Transfer(const VXString& source, std::vector<uint8_t>* buffer, Target* target, bool* resume,
                  double localTime);
    bool ReadLocalDirectly(const VXString& source, std::vector<uint8_t>& buffer);
    bool ReadLoop(IVXReaderStream* reader, bool isUrl, bool known, int64_t bound, int64_t ceiling,
                  std::vector<uint8_t>* buffer, Target* target);
    bool Validate(const std::vector<uint8_t>& buffer) const;
    bool Inflate(std::vector<uint8_t>* buffer, Target* target);
    void ReleaseReader();

    CRequestOptions options_;
    const uint8_t* postData_ = nullptr;
    int32_t postLength_ = 0;
    VXString location_;
    VXString allHeaders_;
    VXString statusCode_;
    VXString contentEncoding_;
    CRITICAL_SECTION lock_;
    IVXReaderStream* reader_ = nullptr;
    std::atomic<bool> busy_{false};
    bool rangeRefused_ = false;  // the last resume was answered with something other than the range asked for
};

// Downloads through one CFileLoader with result codes that tell a dead network from a failed server.
class CInternetHelper : public IFileLoaderProgressCallback {
public:
    enum Result : int {
        kOk = 0,
        kFailed = -1,        // failed while the network is up (also: completed but cancelled meanwhile)
        kCancelled = -2,
        kNoNetwork = -3,
        kNotXml = -4,        // the downloaded file is not a loadable XML document
        kNotText = -5,       // the downloaded file could not be read as text
    };
    CInternetHelper();
    virtual ~CInternetHelper();

    bool IsCancelled() override;
    void OnProgress(float) override {}

    // |path| in/out: empty picks a new file in the temporary folder. |mode| 1 a free variant of the
    // name, 2 resume, anything else a plain download.
    virtual int Download(const VXString& url, VXString& path, int mode);
    virtual int DownloadToString(const VXString& url, VXString& text, int encodingHint);
    virtual int DownloadToXML(const VXString& url, VXXMLDocument& document);
    // The downloaded file's path, or empty.
    virtual VXString DownloadToTempFile(const VXString& url);
    virtual bool DownloadToBuffer(const VXString& url, std::vector<uint8_t>& buffer);

    // Cancels a running download and waits until it ended; then clears the cancel flag.
    void CancelAndWait();

    CFileLoader loader;
    IFileLoaderProgressCallback* progressCallback = nullptr;  // null: the helper itself
    HANDLE cancelEvent = nullptr;                             // not owned; signalled: cancelled
    bool showProgress = false;
    bool delayedProgress = true;
    VXString title = VXString(u"Vexton Download");

    // Whether the machine has a network (IsNetworkAlive); tests replace it.
    using NetworkProbe = bool (*)();
    static void SetNetworkProbe(NetworkProbe probe);

private:
    std::atomic<int> busy_{0};
};

// Loads a local or remote text file into |text| with a temporary loader; an empty name clears |text|
// and succeeds. |encodingHint| as CFileLoader::LoadToString.
bool LoadTextFile(const VXString& pathOrUrl, VXString& text, int encodingHint);

// "Thu, 1 Jan 2015 08:05:03 GMT" with the tools module's day and month names (English when the
// module is not loaded).
VXString HttpDateText(const SYSTEMTIME& utc);
