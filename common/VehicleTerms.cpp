// Calendar arithmetic (days from the civil date and back, the well-known
// era-based algorithm: 400-year eras of 146097 days, years starting on March 1st).
#include "common/VehicleTerms.h"

namespace tavo {

namespace {

// The Gregorian rule: every fourth year is a leap year, but a century is one only when divisible
// by 400, so 1900 is common and 2000 is leap.
bool IsLeapYear(std::int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

bool IsValidDate(const CalendarDate& date) {
    constexpr std::int32_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Out-of-range parts are rejected before kMonthDays is indexed, so Month is 1..12 whenever it
    // is used as an index.
    if (date.Year < 1 || date.Year > 9999 || date.Month < 1 || date.Month > 12 || date.Day < 1)
        return false;
    const std::int32_t days =
        kMonthDays[date.Month - 1] + (date.Month == 2 && IsLeapYear(date.Year) ? 1 : 0);
    return date.Day <= days;
}

std::int32_t DaysSinceEpoch(const CalendarDate& date) {
    // Years are counted from March, so January and February belong to the year before, and the
    // leap day falls at the end of its year.
    const std::int32_t year = date.Year - (date.Month <= 2 ? 1 : 0);
    // Subtracting 399 makes the division round down for negative years. For example, year -1 gives
    // era -1 and yearOfEra 399.
    const std::int32_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int32_t yearOfEra = year - era * 400;
    const std::int32_t monthFromMarch = date.Month + (date.Month > 2 ? -3 : 9);
    // (153*m+2)/5 is the number of days before month m counted from March. For example, m=10
    // (January) gives 306.
    const std::int32_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.Day - 1;
    const std::int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The offset makes 1970-01-01 day 0: that date gives year 1969, era 4, yearOfEra 369,
    // dayOfYear 306 and dayOfEra 135080, and 4*146097+135080-719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

CalendarDate DateOfDays(std::int32_t days) {
    days += 719468;
    const std::int32_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int32_t dayOfEra = days - era * 146097;
    const std::int32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CalendarDate date;
    date.Day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    date.Month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    date.Year = yearOfEra + era * 400 + (date.Month <= 2 ? 1 : 0);
    return date;
}

} // namespace tavo
