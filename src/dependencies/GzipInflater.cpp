/*
 * Decompresses gzip input that arrives in pieces through one zlib stream, hands each output block
 * to a caller's sink and counts the output against a limit. Feed keeps state between calls:
 * whether a member is open, whether one has ended, and up to two bytes held back to test for the
 * next member's magic. Once a status other than kOk is set it sticks, so later Feed and Finish
 * calls return it. Finish only judges whether the input ended after a whole member. GunzipBytes
 * runs one inflater over a whole buffer in memory.
 */
#include "dependencies/GzipInflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

// Holds the zlib state behind the header's pointer; ready records whether inflateInit2 succeeded,
// so the destructor calls inflateEnd only on an initialised stream.
struct CGzipInflater::Stream {
    z_stream z = {};
    bool ready = false;
    ~Stream() {
        if (ready) inflateEnd(&z);
    }
};

CGzipInflater::CGzipInflater(int64_t limit) : stream_(new Stream), limit_(limit) {
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer with the largest window. A failed
    // init leaves the inflater kDamaged, so every Feed returns at once.
    stream_->ready = inflateInit2(&stream_->z, 16 + MAX_WBITS) == Z_OK;
    if (!stream_->ready) status_ = kDamaged;
}

CGzipInflater::~CGzipInflater() = default;

CGzipInflater::Status CGzipInflater::Feed(const uint8_t* bytes, size_t size, const Sink& sink) {
    if (status_ != kOk) return status_;
    // After non-member bytes followed a complete member, all further input is dropped without
    // inflating.
    if (ignoreRest_ || size == 0) return status_;
    z_stream& z = stream_->z;
    // One 16 KiB output block on the stack, reused each inflate round and given to the sink before
    // it is overwritten.
    uint8_t out[16384];
    while (size > 0) {
        if (!inMember_) {
            // Between members: another one starts only with the gzip magic bytes.
            while (lookahead_.size() < 2 && size > 0) {
                lookahead_.push_back(*bytes++);
                --size;
            }
            // Only one byte has arrived: it waits in lookahead_ for the next Feed to bring the
            // second.
            if (lookahead_.size() < 2) return status_;
            if (lookahead_[0] != 0x1F || lookahead_[1] != 0x8B) {
                // Bad magic before any member ended means the body is not gzip; after one ended,
                // it is trailing data.
                if (!anyMember_) return status_ = kDamaged;
                ignoreRest_ = true;
                return status_;
            }
            // inflateReset readies the stream for the next member after Z_STREAM_END; the first
            // member uses the freshly initialised stream.
            if (anyMember_) inflateReset(&z);
            inMember_ = true;
            const uint8_t magic[2] = {lookahead_[0], lookahead_[1]};
            lookahead_.clear();
            // The magic bytes go through zlib like the rest of the member.
            z.next_in = const_cast<uint8_t*>(magic);
            z.avail_in = 2;
            z.next_out = out;
            z.avail_out = sizeof(out);
            if (inflate(&z, Z_NO_FLUSH) != Z_OK) return status_ = kDamaged;
        }
        // At most 1 MiB per round keeps the count within uInt even where size_t is wider.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 20));
        z.next_in = const_cast<uint8_t*>(bytes);
        z.avail_in = chunk;
        int result = Z_OK;
        do {
            z.next_out = out;
            z.avail_out = sizeof(out);
            result = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with the current buffers, not
            // damage.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return status_ = kDamaged;
            const size_t n = sizeof(out) - z.avail_out;
            produced_ += static_cast<int64_t>(n);
            // The limit is checked before the sink sees the block: with limit 20000, the first
            // 16384 bytes go out, the next block brings produced_ to 32768 and kTooLarge is
            // returned without sending it.
            if (limit_ > 0 && produced_ > limit_) return status_ = kTooLarge;
            if (n > 0 && !sink(out, n)) return status_ = kSinkFailed;
            if (result == Z_BUF_ERROR && n == 0) break;  // needs more input
        } while (result != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
        // Only consumed bytes advance the input; after Z_STREAM_END the rest of the chunk stays
        // and the outer loop looks for another member's magic.
        const size_t used = chunk - z.avail_in;
        bytes += used;
        size -= used;
        if (result == Z_STREAM_END) {
            inMember_ = false;
            anyMember_ = true;
        }
    }
    return status_;
}

CGzipInflater::Status CGzipInflater::Finish() const {
    if (status_ != kOk) return status_;
    // An open member means truncated input; no ended member means an empty or non-gzip body.
    if (inMember_ || !anyMember_) return kDamaged;
    // One stray byte after a complete member is ignored like any other trailing bytes.
    return kOk;
}

bool GunzipBytes(const uint8_t* bytes, size_t size, int64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    CGzipInflater inflater(limit);
    const auto sink = [&](const uint8_t* data, size_t n) {
        out.insert(out.end(), data, data + n);
        return true;
    };
    // Finish runs only after Feed returned kOk, catching a body that stopped inside a member.
    if (inflater.Feed(bytes, size, sink) != CGzipInflater::kOk || inflater.Finish() != CGzipInflater::kOk) {
        out.clear();
        return false;
    }
    return true;
}
