// The bounded gzip inflater: whole bodies, bodies fed in small pieces, several members, damaged and
// truncated bodies, and bodies that would inflate beyond their bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "dependencies/GzipInflater.h"

namespace {

// windowBits of 16 + MAX_WBITS makes zlib write a gzip header and trailer instead of a zlib one,
// so the result is what CGzipInflater reads; the output buffer is deflateBound plus 32 spare bytes
// so that the single Z_FINISH call can finish the stream, and the string is then cut to total_out.
std::string Gzip(const std::string& data) {
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Builds a body of known bytes, each (i * 131 + 7) mod 256: i = 0 gives 7, i = 1 gives 138, i = 2
// gives 269 mod 256 = 13.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) % 256);
    return s;
}

// Runs one body through a fresh inflater in pieces of |piece| bytes and returns true only when
// every Feed and the Finish report kOk; |out| keeps whatever the sink received before a failure,
// which the bomb test measures.
bool Inflate(const std::string& packed, int64_t limit, std::string* out, size_t piece = 0) {
    CGzipInflater inflater(limit);
    out->clear();
    // The sink always accepts, so any failure seen here comes from the inflater itself.
    const auto sink = [&](const uint8_t* b, size_t n) {
        out->append(reinterpret_cast<const char*>(b), n);
        return true;
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());
    // Piece 0 feeds everything at once; an empty body gets piece 1 so the step stays nonzero, and
    // then only Finish runs, which must fail for "empty input".
    if (piece == 0) piece = packed.size() ? packed.size() : 1;
    // The last piece is shortened: 10 bytes in pieces of 7 are fed as 7 and then 3.
    for (size_t at = 0; at < packed.size(); at += piece)
        if (inflater.Feed(bytes + at, std::min(piece, packed.size() - at), sink) != CGzipInflater::kOk) return false;
    return inflater.Finish() == CGzipInflater::kOk;
}

// Each case runs whole and in pieces of 1, 7 and 4096 bytes, so a result must not depend on where
// the input is split; limit 0 cuts nothing, as "whole" shows, and a limit equal to the body size
// still passes while one byte less fails.
TEST(GzipInflater, TableOfBodies) {
    const std::string body = Pattern(300000);
    const std::string packed = Gzip(body);
    struct Case { const char* name; std::string packed; int64_t limit; bool ok; std::string out; };
    const Case cases[] = {
        {"whole", packed, 0, true, body},
        {"bounded exactly", packed, 300000, true, body},
        {"one byte too large", packed, 299999, false, ""},
        {"two members", Gzip("first;") + Gzip("second"), 0, true, "first;second"},
        {"trailing bytes ignored", Gzip("data") + std::string("\0\0\0\0", 4), 0, true, "data"},
        {"empty member", Gzip(""), 0, true, ""},
        {"truncated", packed.substr(0, packed.size() / 2), 0, false, ""},
        {"not gzip", body.substr(0, 1000), 0, false, ""},
        {"empty input", "", 0, false, ""},
        {"damaged", packed.substr(0, 20) + std::string(200, 'x'), 0, false, ""},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(4096)}) {
            // Bodies over 20000 packed bytes skip byte-by-byte feeding; the other three splits
            // still run.
            if (piece == 1 && c.packed.size() > 20000) continue;
            std::string out;
            const bool ok = Inflate(c.packed, c.limit, &out, piece);
            EXPECT_EQ(ok, c.ok) << c.name << " piece " << piece;
            // Output is compared only when both expected and actual results are success.
            if (ok && c.ok) {
                EXPECT_TRUE(out == c.out) << c.name << " piece " << piece;
            }
        }
    }
}

// The bound of 1 MiB lies far below the 64 MiB the body would give; the streaming inflater may
// pass it by at most 16384 bytes, and the whole-buffer GunzipBytes must fail with nothing in its
// vector.
TEST(GzipInflater, ABombStopsAtItsBound) {
    const std::string packed = Gzip(std::string(64 << 20, '\0'));  // 64 MiB of zeros in about 64 KiB
    // Stops the test if the body does not compress to a bomb-like ratio.
    ASSERT_LT(packed.size(), 100000u);
    std::string out;
    EXPECT_FALSE(Inflate(packed, 1 << 20, &out));
    EXPECT_LE(out.size(), size_t(1 << 20) + 16384) << "stops within one block of the bound";
    std::vector<uint8_t> whole;
    EXPECT_FALSE(GunzipBytes(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), 1 << 20, whole));
    EXPECT_TRUE(whole.empty());
}

// With limit 0 the bound cannot be the cause, so kSinkFailed can only come from the sink returning
// false, and Finish reports the same status again.
TEST(GzipInflater, ASinkFailureStops) {
    const std::string packed = Gzip(Pattern(100000));
    CGzipInflater inflater(0);
    EXPECT_EQ(inflater.Feed(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                            [](const uint8_t*, size_t) { return false; }),
              CGzipInflater::kSinkFailed);
    EXPECT_EQ(inflater.Finish(), CGzipInflater::kSinkFailed);
}

}  // namespace
