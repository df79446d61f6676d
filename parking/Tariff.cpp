// Minutes of a stay and its fee, in integers.
#include "parking/Tariff.h"

#include <algorithm>

namespace tavo {

namespace {

constexpr std::int64_t kMillisecondsPerMinute = 60 * 1000;
constexpr std::int64_t kMinutesPerDay = 24 * 60;

// P(r): the first period and each further one begun.
std::int64_t PeriodsFen(const Tariff& tariff, std::int64_t minutes) {
    if (minutes <= 0)
        return 0;
    if (minutes <= tariff.FirstMinutes)
        return tariff.FirstFeeFen;
    // NextMinutes is clamped to at least 1 so the division below cannot divide by zero.
    const std::int64_t next = std::max<std::int64_t>(tariff.NextMinutes, 1);
    // This is a ceiling division. With FirstMinutes 60, NextMinutes 60 and 125 minutes, (125 - 60
    // + 59) / 60 = 2 periods, so the defaults give 500 + 2 x 200 = 900 fen.
    const std::int64_t begun = (minutes - tariff.FirstMinutes + next - 1) / next;
    return tariff.FirstFeeFen + begun * tariff.NextFeeFen;
}

} // namespace

std::int64_t StayMinutes(std::int64_t entryUtcMilliseconds, std::int64_t exitUtcMilliseconds) {
    const std::int64_t span = exitUtcMilliseconds - entryUtcMilliseconds;
    if (span <= 0)
        return 1;
    // This rounds up. For 90,001 ms, (90,001 + 59,999) / 60,000 = 2 minutes.
    return std::max<std::int64_t>(1, (span + kMillisecondsPerMinute - 1) / kMillisecondsPerMinute);
}

std::int64_t DueFen(const Tariff& tariff, std::int64_t minutes) {
    // The free stay is checked first, so with the default 15, a stay of 15 minutes costs 0 even
    // under a cap.
    if (minutes <= tariff.FreeStayMinutes)
        return 0;
    if (tariff.DayCapFen == 0)
        return PeriodsFen(tariff, minutes);
    // With DayCapFen 2000, a stay of 1500 minutes costs 1 x 2000 + min(2000, P(60) = 500) = 2500
    // fen.
    return minutes / kMinutesPerDay * tariff.DayCapFen +
           std::min(tariff.DayCapFen, PeriodsFen(tariff, minutes % kMinutesPerDay));
}

} // namespace tavo
