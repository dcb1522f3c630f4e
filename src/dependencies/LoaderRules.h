// The resource loader's platform-free rules: the request option list handed to the reader, reply
// header values, the resume check, the progress text, the rate limit of progress reports and the
// bounds of a load. The Windows loader (win/CFileLoader.h) drives the transfer with them.
// Thread: any; objects are used by one thread at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// Request option keys.
inline constexpr std::u16string_view kOptionRequestType = u"HTTPREQUEST_TYPE";
inline constexpr std::u16string_view kOptionInfoHeaders = u"INFO_HEADERS";
inline constexpr std::u16string_view kOptionUseCache = u"USE_CACHE";
inline constexpr std::u16string_view kOptionRangeStart = u"RANGE_START";
// Every request advertises gzip: the loader inflates such a body itself.
inline constexpr std::u16string_view kAcceptGzipHeader = u"Accept-Encoding: gzip";

// The flat option list: key, value, key, value... Keys are matched as whole entries without regard to
// case. A fresh list (and one after Reset) holds exactly INFO_HEADERS = "Accept-Encoding: gzip".
class CRequestOptions {
public:
    CRequestOptions() { Reset(false); }
    // Clears every option; with |hasBody|, HTTPREQUEST_TYPE = POST and the header list gets
    // "Content-Type: text/xml" before the gzip header.
    void Reset(bool hasBody);
    void Set(std::u16string_view key, std::u16string_view value);
    // "" when absent.
    VXString Get(std::u16string_view key) const;
    // |headers| plus the gzip header, empty and repeated entries dropped, joined by line feeds.
    void SetInfoHeaders(const VXStringArray& headers);
    // Appends "name: value" as a new line of INFO_HEADERS.
    void AddInfoHeader(std::u16string_view name, std::u16string_view value);
    // The list joined with "|" between all entries, as the reader takes it.
    VXString Joined() const;
    const VXStringArray& Entries() const { return entries_; }

private:
    VXStringArray entries_;
};

// The value of header |name| in a reply's header block (lines "Name: value", CR LF or LF): the text
// after the colon up to the end of the line, trimmed; "" when absent. The name must begin a line, so
// "Range" never reads the value of "Content-Range".
VXString HeaderValueOf(std::u16string_view allHeaders, std::u16string_view name);

// The first byte position of a "Content-Range" value ("bytes 100-199/200"); -1 when it is not one.
int64_t ContentRangeStart(std::u16string_view value);
// The complete length it names after the "/" ("bytes 100-199/200" -> 200); -1 when unknown ("*").
int64_t ContentRangeTotal(std::u16string_view value);

// Whether a resumed request may append to a partial file of |partialLength| bytes: only a "206"
// answer whose Content-Range begins exactly there. Anything else (a 200 with the whole body from a
// server that ignores Range, a range that starts elsewhere) means starting again at 0.
bool ResumeContinuesAt(std::u16string_view statusCode, std::u16string_view contentRange, int64_t partialLength);

// Rate limit for progress reports: at most one report per |minIntervalMs| and per |minChange|, but
// the exact ends 0 and 1 always pass (unless they repeat the last passed value). The clock is the
// caller's (milliseconds, any origin, never going back).
class ProgressGate {
public:
    explicit ProgressGate(double minIntervalMs = 500.0, double minChange = 0.005)
        : minIntervalMs_(minIntervalMs), minChange_(minChange) {}
    // True when |value| at time |nowMs| is to be reported; a pass stores the value and the time.
    bool Pass(double value, double nowMs);
    int Calls() const { return calls_; }

private:
    double minIntervalMs_;
    double minChange_;
    double last_ = -1.0;
    double lastPassMs_ = 0.0;
    int calls_ = 0;
};

// Percentage of |done| in |total| on full 64-bit values (0..100); 0 when the total is unknown (< 1).
int ProgressPercent(int64_t done, int64_t total);

// Progress window text: "<verb> '<title>'  (<size>" or, with |customLabel| and a title,
// "<title>  (<size>"; then " <of> <total size>" when the total is known (> 0), then ")". |of| is the
// translated word "of".
VXString ProgressText(std::u16string_view verb, std::u16string_view title, bool customLabel, int64_t done,
                      int64_t total, std::u16string_view of);

// Bytes a load may take: |total| (negative: unknown) against |maximum| (<= 0: none). Unknown with a
// maximum becomes the maximum; above the maximum becomes the maximum, or fails (returns false) when
// |failWhenLarger|. |*bound| gets the result (-1 for unknown without a maximum).
bool BoundLoadSize(int64_t total, int64_t maximum, bool failWhenLarger, int64_t* bound);

// Memory loads without a maximum of their own take at most this much, so that a hostile or broken
// server cannot exhaust the installer's memory.
inline constexpr int64_t kDefaultMemoryLoadMaximum = 256ll * 1024 * 1024;
