// The identity of a recognition: made once when the result reaches the station, it stays with the
// result, its index line and its event, so that the site's server can tell one car from two.
//
// "<UTC yyyymmddThhmmssmmmZ>-<sequence, 8 digits>-<run, 8 hex>", for example
// "20240305T060709123Z-00000001-1a2b3c4d". Ids sorted as text come out in the order they were
// made (the clock permitting), and the run's random part keeps two runs apart even when the clock
// is set back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tavo {

// The id's 37 characters and its NUL.
constexpr std::size_t kResultIdSize = 38;

// Makes the ids of one run. Next may be called from any thread at once, and allocates nothing, so
// the recognition callback calls it on the library's thread.
class ResultIds {
public:
    explicit ResultIds(std::uint32_t run);
    ResultIds(const ResultIds&) = delete;
    ResultIds& operator=(const ResultIds&) = delete;

    // Writes the next id for a result received at this UTC time (milliseconds since 1970) into
    // `id`, NUL-terminated. A moment before 1970 or after 9999 is written as the nearest one.
    void Next(std::int64_t utcMilliseconds, char (&id)[kResultIdSize]);

private:
    const std::uint32_t run_;
    std::atomic<std::uint32_t> sequence_{0};
};

// Milliseconds since 1970 in UTC, from the system clock (or what the test clock says).
std::int64_t UtcMillisecondsNow();

// Replaces the UTC clock with a plain function (no state, so that the callback's thread reads it
// without a lock or an allocation); null puts the system clock back. Tests let hours pass so.
void SetUtcClockForTesting(std::int64_t (*clock)());

// A random number for ResultIds, from the system's random source.
std::uint32_t RandomRunNumber();

} // namespace tavo
