// The resource loader's rules: the option list, reply headers, the resume check, the progress gate
// and text, and the bounds of a load.
#include <gtest/gtest.h>

#include <limits>

#include "dependencies/LoaderRules.h"

namespace {

// Converts to UTF-8 so that gtest can compare and print the values.
std::string U8(const VXString& s) { return s.ToUtf8(); }

// A fresh list holds just the gzip header line; keys match in any case and a later Set replaces
// the value; AddInfoHeader appends a line to INFO_HEADERS; Joined writes key|value pairs with
// INFO_HEADERS first; Reset(true) clears the rest and starts a POST list with Content-Type ahead
// of the gzip line.
TEST(RequestOptions, AFreshListAdvertisesGzipOnly) {
    CRequestOptions options;
    EXPECT_EQ(U8(options.Joined()), "INFO_HEADERS|Accept-Encoding: gzip");
    options.Set(u"RANGE_START", u"10");
    options.Set(u"range_start", u"20");  // same key, other case: replaced
    EXPECT_EQ(U8(options.Get(u"Range_Start")), "20");
    options.AddInfoHeader(u"If-Range", u"\"abc\"");
    EXPECT_EQ(U8(options.Joined()), "INFO_HEADERS|Accept-Encoding: gzip\nIf-Range: \"abc\"|RANGE_START|20");
    options.Reset(true);
    EXPECT_EQ(U8(options.Joined()), "HTTPREQUEST_TYPE|POST|INFO_HEADERS|Content-Type: text/xml\nAccept-Encoding: gzip");
    EXPECT_EQ(U8(options.Get(u"RANGE_START")), "");
}

// Empty lines and repeated lines are dropped and first-seen order is kept, so a gzip line given by
// the caller appears once.
TEST(RequestOptions, InfoHeadersDropEmptyAndRepeatedLines) {
    CRequestOptions options;
    options.SetInfoHeaders(VXStringArray{u"A: 1", u"", u"A: 1", u"Accept-Encoding: gzip", u"B: 2"});
    EXPECT_EQ(U8(options.Get(u"INFO_HEADERS")), "A: 1\nAccept-Encoding: gzip\nB: 2");
}

// A name matches only as a whole header name at a line start, in any case; the value is trimmed,
// as the two blanks before and one after Last-Modified's value show; an empty name finds nothing.
TEST(ReplyHeaders, ValuesAreReadByWholeNameAtTheStartOfALine) {
    const char16_t* headers =
        u"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nlast-modified:  Thu, 01 Jan 2015 08:00:00 GMT \r\n"
        u"X-Range: no\r\nETag: \"e\"";
    struct Case { const char16_t* name; const char* value; };
    const Case cases[] = {
        {u"Content-Range", "bytes 5-9/10"},
        {u"Last-Modified", "Thu, 01 Jan 2015 08:00:00 GMT"},
        {u"Range", ""},  // never the value of Content-Range or X-Range
        {u"etag", "\"e\""},
        {u"Missing", ""},
        {u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(HeaderValueOf(headers, c.name)), c.value) << U8(VXString(c.name));
}

// Start and total come from "bytes first-last/total"; a "*" total, an unsatisfied range, first
// greater than last or another unit all give -1.
TEST(ReplyHeaders, ContentRangeAndTheResumeCheck) {
    EXPECT_EQ(ContentRangeStart(u"bytes 100-199/200"), 100);
    EXPECT_EQ(ContentRangeTotal(u"bytes 100-199/200"), 200);
    EXPECT_EQ(ContentRangeTotal(u"bytes 100-199/*"), -1);
    EXPECT_EQ(ContentRangeStart(u"bytes */200"), -1);
    EXPECT_EQ(ContentRangeStart(u"bytes 9-3/200"), -1);
    EXPECT_EQ(ContentRangeStart(u"items 1-2/3"), -1);
    // Appending is right only for a 206 reply whose range starts exactly at the partial length,
    // and only when a partial part exists: 3000 against 3000 appends, 0 against 3000 does not.
    struct Case { const char16_t* status; const char16_t* range; int64_t partial; bool appends; };
    const Case cases[] = {
        {u"206", u"bytes 3000-9999/10000", 3000, true},
        {u"206", u"bytes 0-9999/10000", 3000, false},  // a range that starts elsewhere
        {u"200", u"", 3000, false},                    // a server that ignores Range
        {u"206", u"bytes 3000-9999/10000", 0, false},
        {u"416", u"bytes */10000", 3000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ResumeContinuesAt(c.status, c.range, c.partial), c.appends) << U8(VXString(c.range));
}

// After the first call a value passes once about half a second and a change of 0.01 have both
// passed; 0.312 after 0.31 is too small a change; an exact 0 or 1 passes at once unless it
// repeats; 0.5 at 1700 is 470 ms after the pass at 1230 and fails, at 1731 it passes.
TEST(ProgressGate, PassesTheEndsAndLimitsTheRest) {
    struct Step { double value; double nowMs; bool passes; };
    const Step steps[] = {
        {0.30, 0, true},      // the first call always passes
        {0.31, 100, false},   // too soon
        {0.31, 600, true},    // 0.5 s later and 1 % more
        {0.312, 1200, false}, // not enough change
        {0.0, 1210, true},    // an exact end passes at once
        {0.0, 1220, false},   // unless it repeats
        {1.0, 1230, true},
        {1.0, 1240, false},
        {0.5, 1700, false},   // 470 ms after the last pass
        {0.5, 1731, true},
    };
    ProgressGate gate;
    int i = 0;
    for (const Step& s : steps) EXPECT_EQ(gate.Pass(s.value, s.nowMs), s.passes) << "step " << i++;
    // Calls counts every call, passing or not.
    EXPECT_EQ(gate.Calls(), 10);
}

// Totals beyond 32 bits still give exact percents, an unknown total (-1) gives 0, and values near
// the int64 maximum give 99, rounded down without overflow; the text shows 1536 as 1.5 KB and
// 1048576 as 1.0 MB, a true flag shows the title alone unless it is empty, and an unknown or zero
// total shows the count in bytes only.
TEST(ProgressText, PercentAndTextOnSeveralGigabytes) {
    const int64_t total = 6ll * 1024 * 1024 * 1024;
    EXPECT_EQ(ProgressPercent(0, total), 0);
    EXPECT_EQ(ProgressPercent(total / 2, total), 50);
    EXPECT_EQ(ProgressPercent(total, total), 100);
    EXPECT_EQ(ProgressPercent(10, -1), 0);
    EXPECT_EQ(ProgressPercent(std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::max()), 99);
    EXPECT_EQ(U8(ProgressText(u"Downloading", u"a.exe", false, 1536, 1048576, u"of")),
              "Downloading 'a.exe'  (1.5 KB of 1.0 MB)");
    EXPECT_EQ(U8(ProgressText(u"Reading", u"Title", true, 500, -1, u"of")), "Title  (500 bytes)");
    EXPECT_EQ(U8(ProgressText(u"Reading", u"", true, 500, 0, u"of")), "Reading ''  (500 bytes)");
}

// A maximum of -1 means none and the bound is the total, even an unknown -1; an unknown total is
// bound by the maximum; a larger total is cut to the maximum, or fails when failWhenLarger is set.
TEST(LoadBounds, MaximumCutsOrFails) {
    struct Case { int64_t total; int64_t maximum; bool failWhenLarger; bool ok; int64_t bound; };
    const Case cases[] = {
        {1000, -1, false, true, 1000}, {-1, -1, false, true, -1},  {-1, 500, false, true, 500},
        {1000, 500, false, true, 500}, {1000, 500, true, false, 0}, {400, 500, true, true, 400},
    };
    for (const Case& c : cases) {
        int64_t bound = 0;
        EXPECT_EQ(BoundLoadSize(c.total, c.maximum, c.failWhenLarger, &bound), c.ok);
        if (c.ok) {
            EXPECT_EQ(bound, c.bound);
        }
    }
}

}  // namespace
