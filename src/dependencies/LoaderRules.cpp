/*
 * Implements the loader's text and number rules without platform calls. CRequestOptions keeps a
 * flat array in which the value of the key at index i sits at i + 1; Set, Get, SetInfoHeaders and
 * AddInfoHeader all rely on that layout. The header and Content-Range parsers work on string views
 * and signal absence with an empty string or -1, and ContentRangeTotal and ResumeContinuesAt build
 * on ContentRangeStart. ProgressGate carries the last passed value and time from call to call; the
 * other functions keep no state.
 */
#include "dependencies/LoaderRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/VXChar.h"
#include "foundation/VXPathText.h"

namespace {

// Returns a view into the caller's text, so that text must outlive the result.
std::u16string_view TrimView(std::u16string_view text) {
    while (!text.empty() && VXIsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && VXIsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return VXEqualsNoCase(a, b); }

// Digits only, at most 18 of them (no overflow); -1 otherwise.
int64_t ParseDecimal(std::u16string_view text) {
    text = TrimView(text);
    // Eighteen digits stay below 10^18, well under the int64_t maximum of about 9.2 * 10^18, so
    // the loop cannot overflow.
    if (text.empty() || text.size() > 18) return -1;
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

void CRequestOptions::Reset(bool hasBody) {
    entries_.RemoveAll();
    // Everything is cleared first, so a POST type left from an earlier body never survives into a
    // request without one.
    if (hasBody) Set(kOptionRequestType, u"POST");
    VXStringArray headers;
    if (hasBody) headers.Add(VXString(u"Content-Type: text/xml"));
    SetInfoHeaders(headers);
}

void CRequestOptions::Set(std::u16string_view key, std::u16string_view value) {
    for (int i = 0; i < entries_.Count(); ++i) {
        // A key found at the last index has no value slot yet, so the value is appended after it.
        if (EqualsNoCase(entries_[i].View(), key)) {
            if (i + 1 < entries_.Count()) {
                entries_.SetAt(i + 1, VXString(value));
            } else {
                entries_.Add(VXString(value));
            }
            return;
        }
    }
    // A new key is appended together with its value as a pair.
    entries_.Add(VXString(key));
    entries_.Add(VXString(value));
}

VXString CRequestOptions::Get(std::u16string_view key) const {
    // Stopping one before the end keeps entries_[i + 1] in range.
    for (int i = 0; i + 1 < entries_.Count(); ++i)
        if (EqualsNoCase(entries_[i].View(), key)) return entries_[i + 1];
    return VXString();
}

void CRequestOptions::SetInfoHeaders(const VXStringArray& headers) {
    VXStringArray lines;
    auto add = [&](std::u16string_view line) {
        // Repeats are exact, case-sensitive line matches; the first occurrence keeps its place.
        if (line.empty()) return;
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].View() == line) return;
        lines.Add(VXString(line));
    };
    for (int i = 0; i < headers.Count(); ++i) add(headers[i].View());
    // Added last, so an identical line already in headers keeps its position and is not repeated.
    add(kAcceptGzipHeader);
    Set(kOptionInfoHeaders, lines.Join(u"\n").View());
}

void CRequestOptions::AddInfoHeader(std::u16string_view name, std::u16string_view value) {
    VXString text = Get(kOptionInfoHeaders);
    // Unlike SetInfoHeaders there is no duplicate check: adding the same name twice gives two
    // lines.
    if (!text.IsEmpty()) text += u'\n';
    text += name;
    text += u": ";
    text += value;
    Set(kOptionInfoHeaders, text.View());
}

VXString CRequestOptions::Joined() const { return entries_.Join(u"|"); }

VXString HeaderValueOf(std::u16string_view allHeaders, std::u16string_view name) {
    if (name.empty()) return VXString();
    size_t lineStart = 0;
    // The <= lets an empty header block be examined once as a single empty line.
    while (lineStart <= allHeaders.size()) {
        size_t lineEnd = allHeaders.find(u'\n', lineStart);
        if (lineEnd == std::u16string_view::npos) lineEnd = allHeaders.size();
        std::u16string_view line = allHeaders.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(u':');
        // Both the name part and the wanted name are compared after trimming and without case, so
        // " etag : x" matches "ETag".
        if (colon != std::u16string_view::npos && EqualsNoCase(TrimView(line.substr(0, colon)), name)) {
            return VXString(TrimView(line.substr(colon + 1)));
        }
        // The last line has no line feed; breaking here keeps lineStart from moving past the end.
        if (lineEnd == allHeaders.size()) break;
        lineStart = lineEnd + 1;
    }
    return VXString();
}

int64_t ContentRangeStart(std::u16string_view value) {
    value = TrimView(value);
    constexpr std::u16string_view kUnit = u"bytes";
    // The size test demands something after the unit, so the bare text "bytes" is refused.
    if (value.size() <= kUnit.size() || !EqualsNoCase(value.substr(0, kUnit.size()), kUnit)) return -1;
    value = TrimView(value.substr(kUnit.size()));
    const size_t dash = value.find(u'-');
    const size_t slash = value.find(u'/');
    // The dash must precede the slash: after the unit is trimmed, "100-199/200" has its dash at 3
    // and its slash at 7.
    if (dash == std::u16string_view::npos || slash == std::u16string_view::npos || dash > slash) return -1;
    const int64_t first = ParseDecimal(value.substr(0, dash));
    const int64_t last = ParseDecimal(value.substr(dash + 1, slash - dash - 1));
    // A range whose last byte precedes its first, such as "200-100/300", is refused.
    if (first < 0 || last < first) return -1;
    return first;
}

int64_t ContentRangeTotal(std::u16string_view value) {
    if (ContentRangeStart(value) < 0) return -1;
    const size_t slash = value.find(u'/');
    // ContentRangeStart already proved a slash exists; "*" or other non-digit totals parse to -1.
    return ParseDecimal(value.substr(slash + 1));
}

bool ResumeContinuesAt(std::u16string_view statusCode, std::u16string_view contentRange, int64_t partialLength) {
    // Partial length 0 never resumes, as there is nothing to continue; the status must be exactly
    // "206" after trimming.
    return partialLength > 0 && TrimView(statusCode) == u"206" && ContentRangeStart(contentRange) == partialLength;
}

bool ProgressGate::Pass(double value, double nowMs) {
    ++calls_;
    bool pass;
    // The first call always passes, so the starting value is reported whatever it is.
    if (calls_ == 1) {
        pass = true;
    } else if (value == 0.0 || value == 1.0) {
        // The ends skip the time and change rules: after 0.999 passed, 1.0 passes at once, but a
        // second 1.0 does not.
        pass = value != last_;
    } else {
        // Both thresholds must be cleared: with the defaults, 0.300 after 0.298 fails on the
        // change of 0.002 even a second later.
        pass = std::fabs(value - last_) >= minChange_ && nowMs - lastPassMs_ > minIntervalMs_;
    }
    if (pass) {
        last_ = value;
        lastPassMs_ = nowMs;
    }
    return pass;
}

int ProgressPercent(int64_t done, int64_t total) {
    if (total < 1 || done <= 0) return 0;
    if (done >= total) return 100;
    // Below max/100 the exact integer form is used: 50 of 200 gives 5000 / 200 = 50.
    if (done <= std::numeric_limits<int64_t>::max() / 100) return static_cast<int>(done * 100 / total);
    // done * 100 would overflow near the top of the range; long double holds 64 bits of mantissa.
    return std::min(99, static_cast<int>(static_cast<long double>(done) * 100 / static_cast<long double>(total)));
}

VXString ProgressText(std::u16string_view verb, std::u16string_view title, bool customLabel, int64_t done,
                      int64_t total, std::u16string_view of) {
    VXString text;
    if (customLabel && !title.empty()) {
        text.Append(title);
    } else {
        text.Append(verb);
        text.Append(u" '");
        text.Append(title);
        text.Append(u"'");
    }
    text.Append(u"  (");
    text.Append(VXSizeText(done).View());
    // The int64_t maximum also counts as unknown, so a read-to-the-end total is never shown.
    if (total > 0 && total != std::numeric_limits<int64_t>::max()) {
        text.Append(u' ');
        text.Append(of);
        text.Append(u' ');
        text.Append(VXSizeText(total).View());
    }
    text.Append(u')');
    return text;
}

bool BoundLoadSize(int64_t total, int64_t maximum, bool failWhenLarger, int64_t* bound) {
    *bound = total < 0 ? -1 : total;
    // Without a maximum the total passes through, with -1 for any negative value.
    if (maximum <= 0) return true;
    if (total < 0) {
        *bound = maximum;
    } else if (total > maximum) {
        // Example: total 500 and maximum 300 give a bound of 300, or false when failWhenLarger is
        // set.
        if (failWhenLarger) return false;
        *bound = maximum;
    }
    return true;
}
