// The booth's sums: a shift's takings (交班) and a range's days (报表), from the stays and the
// payments of the time they cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parking/BoothTerms.h"
#include "parking/ParkingStore.h"

namespace tavo {

// What the sums count, the same for a shift and a day:
//   - an entry: a stay whose entry read fell in the time (a stay removed by hand was never a car
//     and counts none), under the stay's category (临时车 when it has none);
//   - an exit: a stay closed `out` or `noentry` whose exit read fell in the time;
//   - a decision: the payment rows of one id (both rows of a fee shared by a balance and cash are
//     one decision), in the time by each row's own time. Its due counts once, its paid per way;
//     a decision with a `cancelled` row counts nothing at all. A released (免费放行) or reduced
//     (减免) decision waives its due beyond what its rows paid (a balance's part included).
// A shift's time runs from its opening (included) to its closing (excluded; no end while open),
// compared in UTC milliseconds; a day is the local date of the reads' and payments' local times.

// A shift's takings from the stays that entered or left during it and the payments made in it.
// ByCategory: the categories that had an entry or an exit, in the list's order (月租车, 免费车,
// 储值车, 黑名单), then 临时车, then any other by its bytes. DueFen: the decisions' dues;
// CashFen, QrFen, BalanceFen: what their rows paid that way; ReducedFen: what reductions waived;
// FreeCount, FreeFen: the releases and what they waived, FreeReasons their reasons with counts,
// most given first, then by the reason's bytes. NoEntryCount: the `noentry` exits. NoExitCount:
// the stays closed as `noexit` by an entry in the shift (the next stay of the same plate among
// `stays`; when that is not there, the stay's entry time and minutes tell). `carsInsideNow` is
// the count at the hand-over.
ShiftTakings SumShift(const Shift& shift, const std::vector<StayRecord>& stays,
                      const std::vector<Payment>& payments, std::int64_t carsInsideNow);

// The days from `firstDate` to `lastDate` (yyyy-mm-dd, local, both included), one row a day and
// category that had anything (a row of zeros is left out), in date order and then the categories'
// order as above. Entries and exits under the stay's category, a decision under its payment's.
// ReceivedFen: paid by cash, 扫码 and balance; FreeFen: waived by releases and reductions.
std::vector<ReportDay> SumReport(const std::vector<StayRecord>& stays,
                                 const std::vector<Payment>& payments, const std::string& firstDate,
                                 const std::string& lastDate);

// The rows of two SumReport results of different stays and payments (a decision's rows all in
// one) as one: the rows of the same day and category added, in SumReport's order.
std::vector<ReportDay> MergeReportDays(const std::vector<ReportDay>& a,
                                       const std::vector<ReportDay>& b);

} // namespace tavo
