/*
 * Formats UTC dates as HTTP header text with English day and month names. VXFormatHttpDate checks
 * each field, including the month's length in leap years, derives the weekday from the day count
 * that DaysFromCivil gives, and then formats. VXFormatHttpDateFromUnixTime splits seconds into
 * whole days and a time of day, turns the days back into a date with CivilFromDays, and hands the
 * fields to VXFormatHttpDate.
 */
#include "foundation/VXHttpDate.h"

namespace {

const char16_t* const kDays[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so February's leap day falls at the end of a year. The era is a
    // 400-year cycle of 146097 days, floored for negative years.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

VXString VXFormatHttpDate(int year, int month, int day, int hour, int minute, int second) {
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A second of 60 is accepted, for a leap second.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60) {
        return VXString();
    }
    const int monthDays = kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (day > monthDays) return VXString();
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The % of a negative count is negative, so adding 7 keeps the result in range. Day 0 gives
    // (0+7+4)%7 = 4, Thursday; day -1 gives (-1+7+4)%7 = 3, Wednesday.
    const int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    return VXString::Formatted(u"%s, %d %s %d %02d:%02d:%02d GMT", kDays[weekday], day, kMonths[month - 1], year,
                               hour, minute, second);
}

VXString VXFormatHttpDateFromUnixTime(int64_t seconds) {
    // Years 1 to 9999 only; anything else is not a date a server will read.
    if (seconds < -62135596800LL || seconds > 253402300799LL) return VXString();
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so a negative remainder is moved into the previous day. For
    // -1 seconds, days 0 and rest -1 become rest 86399 and days -1, which is 23:59:59 on the day
    // before the epoch.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    return VXFormatHttpDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                            static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}
