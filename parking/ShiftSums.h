// The booth's sums: a shift's takings (交班) and a range's days (报表), from the stays and the
// payments of the time they cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parking/BoothTerms.h"
#include "parking/ParkingStore.h"

namespace tavo {

// A shift's takings from the stays that entered or left during it and the payments made in it
// (both rows of a shared fee, one decision). Entries count the stays whose entry fell in the
// shift, exits those whose exit did (out and noentry); the due is summed once a decision;
// cancelled decisions count nothing. `carsInsideNow` is the count at the hand-over.
ShiftTakings SumShift(const Shift& shift, const std::vector<StayRecord>& stays,
                      const std::vector<Payment>& payments, std::int64_t carsInsideNow);

// The days from `firstDate` to `lastDate` (yyyy-mm-dd, local, both included), one row a day and
// category that had anything, in date order and then the categories' order.
std::vector<ReportDay> SumReport(const std::vector<StayRecord>& stays,
                                 const std::vector<Payment>& payments, const std::string& firstDate,
                                 const std::string& lastDate);

} // namespace tavo
