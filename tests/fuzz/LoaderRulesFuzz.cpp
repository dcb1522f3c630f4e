// The loader's reply readers over arbitrary header blocks: header values, Content-Range and the resume
// check never crash, and what they answer is consistent with the text they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dependencies/LoaderRules.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte splits the input into a header name and a header block.
    const size_t split = std::min<size_t>(data[0], size - 1);
    std::vector<char16_t> name(data + 1, data + 1 + split);
    std::vector<char16_t> block(data + 1 + split, data + size);
    const std::u16string_view headers(block.data(), block.size());
    const VXString value = HeaderValueOf(headers, std::u16string_view(name.data(), name.size()));
    Check(value.Length() <= static_cast<int>(block.size()));
    Check(value.IsEmpty() || headers.find(value.View()) != std::u16string_view::npos);

    const int64_t start = ContentRangeStart(headers);
    const int64_t total = ContentRangeTotal(headers);
    Check(start >= -1 && total >= -1);
    if (start < 0) Check(total == -1);
    Check(!ResumeContinuesAt(u"206", headers, start) || start > 0);
    Check(!ResumeContinuesAt(u"200", headers, start));

    CRequestOptions options;
    options.AddInfoHeader(std::u16string_view(name.data(), name.size()), headers);
    Check(options.Get(kOptionInfoHeaders).StartsWith(kAcceptGzipHeader));
    return 0;
}
