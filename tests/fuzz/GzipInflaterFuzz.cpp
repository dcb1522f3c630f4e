// The bounded inflater over arbitrary bodies, fed whole and in pieces: never crashes, never hands out
// more than its bound, and both ways of feeding agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dependencies/GzipInflater.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t kBound = 1 << 20;
    std::vector<uint8_t> whole;
    const bool ok = GunzipBytes(data, size, kBound, whole);
    Check(static_cast<int64_t>(whole.size()) <= kBound);
    if (!ok) Check(whole.empty());

    CGzipInflater pieces(kBound);
    std::vector<uint8_t> out;
    const auto sink = [&](const uint8_t* b, size_t n) {
        out.insert(out.end(), b, b + n);
        return true;
    };
    CGzipInflater::Status status = CGzipInflater::kOk;
    for (size_t at = 0; at < size && status == CGzipInflater::kOk; at += 13)
        status = pieces.Feed(data + at, std::min<size_t>(13, size - at), sink);
    const bool piecesOk = status == CGzipInflater::kOk && pieces.Finish() == CGzipInflater::kOk;
    Check(piecesOk == ok);
    if (ok) Check(out == whole);
    Check(pieces.Produced() <= kBound + 16384);
    return 0;
}
