// The car park's tariff: how long a stay was, and what it costs. Money is whole fen, and a stay's
// minutes are measured between two UTC instants (the times in the recognitions' ids), so that a
// clock change or a daylight-saving step does not bend them.
//
// The fee: 0 when the minutes are at most FreeStayMinutes. Otherwise, with P(0) = 0,
// P(r) = FirstFee when r <= FirstMinutes, else FirstFee + ceil((r - FirstMinutes) / NextMinutes)
// x NextFee. Without a cap the fee is P(minutes); with DayCap it is
// floor(minutes / 1440) x DayCap + min(DayCap, P(minutes mod 1440)).
#pragma once

#include <cstdint>

namespace tavo {

struct Tariff {
    std::int32_t FreeStayMinutes = 15; // 0..1440
    std::int32_t FirstMinutes = 60;    // 1..1440
    std::int64_t FirstFeeFen = 500;    // 0..999990
    std::int32_t NextMinutes = 60;     // 1..1440
    std::int64_t NextFeeFen = 200;     // 0..999990
    std::int64_t DayCapFen = 0;        // 0..999990; 0 = no cap
};

// The minutes from the entry to the exit (milliseconds since 1970, UTC), rounded up to a whole
// minute, at least 1 (also when the exit's clock reads earlier than the entry's).
std::int64_t StayMinutes(std::int64_t entryUtcMilliseconds, std::int64_t exitUtcMilliseconds);

// What a stay of that many minutes costs, in fen (0 for 0 minutes or fewer).
std::int64_t DueFen(const Tariff& tariff, std::int64_t minutes);

} // namespace tavo
