// Dates for HTTP headers (If-Modified-Since and the like): "Thu, 1 Jan 2015 08:05:03 GMT", English
// day and month names whatever the user's language.
// Thread: any.
#pragma once

#include <cstdint>

#include "foundation/VXString.h"

// |month| 1-12, |day| 1-31, UTC. The day of the week is computed from the date. Fields out of range
// give an empty string.
VXString VXFormatHttpDate(int year, int month, int day, int hour, int minute, int second);
// The same for seconds since 1970-01-01 00:00:00 UTC.
VXString VXFormatHttpDateFromUnixTime(int64_t seconds);
