// Streaming gzip decompression with a bound on the output, for bodies that arrived with
// "Content-Encoding: gzip". A small hostile body can inflate to gigabytes: every caller states the
// most bytes it accepts, and the inflater stops with kTooLarge as soon as the output passes it.
// Members written one after the other are read as one body; bytes after a complete member that do not
// start another member are ignored, as gzip itself does.
// Thread: one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CGzipInflater {
public:
    enum Status { kOk, kDamaged, kTooLarge, kSinkFailed };
    using Sink = std::function<bool(const uint8_t* bytes, size_t size)>;

    // |limit|: most output bytes accepted; 0 or less means none.
    explicit CGzipInflater(int64_t limit);
    ~CGzipInflater();
    CGzipInflater(const CGzipInflater&) = delete;
    CGzipInflater& operator=(const CGzipInflater&) = delete;

    // Inflates the next |size| input bytes and hands the output to |sink| (false from the sink stops
    // with kSinkFailed). After any status but kOk further calls return that status.
    Status Feed(const uint8_t* bytes, size_t size, const Sink& sink);
    // kOk when the input so far ended exactly after at least one complete member; kDamaged for a
    // truncated or empty body; otherwise the status that stopped the inflater.
    Status Finish() const;
    int64_t Produced() const { return produced_; }

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    int64_t limit_;
    int64_t produced_ = 0;
    Status status_ = kOk;
    bool inMember_ = false;    // a member has begun and not ended
    bool anyMember_ = false;   // at least one member ended
    bool ignoreRest_ = false;  // something that is not a member followed a complete member
    std::vector<uint8_t> lookahead_;  // up to two bytes after a member, to see whether another follows
};

// Inflates a whole gzip body in memory; false (|out| emptied) when it is damaged, truncated or would
// exceed |limit| (0 or less: none).
bool GunzipBytes(const uint8_t* bytes, size_t size, int64_t limit, std::vector<uint8_t>& out);
