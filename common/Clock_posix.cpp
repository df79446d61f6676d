// The local clock on Linux.
#include "common/Clock.h"

#include <ctime>

namespace tavo::detail {

LocalTime SystemLocalTime() {
    timespec now{};
    // localtime_r turns the seconds into local fields without shared static state; tm_year counts
    // from 1900 and tm_mon from 0, hence the additions below, and the milliseconds are the
    // nanoseconds cut down, 999999999 giving 999.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return LocalTime{local.tm_year + 1900,
                     local.tm_mon + 1,
                     local.tm_mday,
                     local.tm_hour,
                     local.tm_min,
                     local.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000)};
}

} // namespace tavo::detail
