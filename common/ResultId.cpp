// Recognition ids, written digit by digit into a fixed area.
#include "common/ResultId.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace tavo {

namespace {

// Writes `value` as `width` digits of `base`, leading zeros included, and moves `out` past them.
void PutDigits(char*& out, std::uint64_t value, int width, unsigned base) {
    // Lowercase hex, so `base` may be at most 16.
    constexpr char digits[] = "0123456789abcdef";
    // The digits are filled in from the right. A value with more digits than `width` loses its
    // high ones, so 123 at width 2 becomes "23".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = digits[value % base];
        value /= base;
    }
    out += width;
}

} // namespace

ResultIds::ResultIds(std::uint32_t run) : run_(run) {}

void ResultIds::Next(std::int64_t utcMilliseconds, char (&id)[kResultIdSize]) {
    using namespace std::chrono;
    // 0001-01-01 .. 9999-12-31 keeps every field at its width.
    constexpr std::int64_t first = 0;
    // Clamping to these moments keeps the year at four digits and every field at its fixed width.
    constexpr std::int64_t last = 253402300799999; // 9999-12-31 23:59:59.999
    const sys_time<milliseconds> moment{milliseconds{std::clamp(utcMilliseconds, first, last)}};
    // Flooring to whole days leaves a time of day that is never negative for hh_mm_ss to split.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss clock{moment - day};
    // Each call gets its own number, starting at 1. Relaxed order is enough because only
    // distinctness is needed, not ordering with other memory.
    const std::uint32_t sequence = sequence_.fetch_add(1, std::memory_order_relaxed) + 1;

    char* out = id;
    // The 8 + 1 + 9 + 1 digits of the time, '-', 8 sequence digits, '-' and 8 hex digits make 37
    // characters, plus the NUL written last.
    PutDigits(out, static_cast<unsigned>(static_cast<int>(date.year())), 4, 10);
    PutDigits(out, static_cast<unsigned>(date.month()), 2, 10);
    PutDigits(out, static_cast<unsigned>(date.day()), 2, 10);
    *out++ = 'T';
    PutDigits(out, static_cast<std::uint64_t>(clock.hours().count()), 2, 10);
    PutDigits(out, static_cast<std::uint64_t>(clock.minutes().count()), 2, 10);
    PutDigits(out, static_cast<std::uint64_t>(clock.seconds().count()), 2, 10);
    PutDigits(out, static_cast<std::uint64_t>(clock.subseconds().count()), 3, 10);
    *out++ = 'Z';
    *out++ = '-';
    // After 99999999 ids the sequence starts over from 00000000.
    PutDigits(out, sequence % 100000000u, 8, 10);
    *out++ = '-';
    // Eight hex digits hold all 32 bits of the run.
    PutDigits(out, run_, 8, 16);
    *out = '\0';
}

namespace {
// An atomic function pointer, so the callback's thread can read it without a lock.
std::atomic<std::int64_t (*)()> testUtcClock{nullptr};
} // namespace

void SetUtcClockForTesting(std::int64_t (*clock)()) {
    testUtcClock.store(clock);
}

std::int64_t UtcMillisecondsNow() {
    if (const auto clock = testUtcClock.load())
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint32_t RandomRunNumber() {
    std::random_device source;
    return static_cast<std::uint32_t>(source());
}

} // namespace tavo
