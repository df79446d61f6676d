// What the vehicle window does to the list and shows of it, apart from the window: renewal dates,
// the change log's lines, the filter and the sort, and the count line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vehicles/VehicleList.h"

namespace tavo {

// The date `months` months after `date`; a day the month does not have becomes its last day
// (31 January + 1 month = 28 or 29 February).
CalendarDate AddMonths(const CalendarDate& date, std::int32_t months);

// The last day a list can hold.
constexpr CalendarDate kLastListDate{9999, 12, 31};

// The end date after renewing by `months` months from the later of today and the current end,
// never past kLastListDate (`capped`, when given, is set when it stopped there). None for a
// vehicle without an end date (it is not renewed).
std::optional<CalendarDate> RenewedEnd(const Vehicle& vehicle, const CalendarDate& today,
                                       std::int32_t months, bool* capped = nullptr);

// Days from today to the end date (0 on the end day, negative after it); none without an end.
std::optional<std::int32_t> DaysLeft(const Vehicle& vehicle, const CalendarDate& today);

// The debug log's line for one change (GBK):
//   added:   车辆名单添加 闽A12345：类别 月租车，姓名 张三，…
//   removed: 车辆名单删除 闽A12345（月租车，张三）
//   edited:  车辆名单修改 闽A12345：截止日期：2026-01-31 → 2026-02-28，姓名：（空） → 李四
// `how` names the change's origin when not empty (续期, 导入), after the verb. An edit that
// changes nothing gives an empty text.
GbkBytes VehicleChangeLine(const Vehicle* before, const Vehicle* after, GbkView how = {});

// The change lines between two lists, vehicles matched by their normalised plates: the removed
// ones, then the changed and the added ones in the order of `after`.
std::vector<GbkBytes> ListChangeLines(const std::vector<Vehicle>& before,
                                      const std::vector<Vehicle>& after, GbkView how = {});

// A change made from `base` to `mine` (vehicles named by their normalised plates: added, edited or
// removed) applied to `theirs`, a newer list the change did not start from (another program's
// save read meanwhile). Vehicles the change does not touch keep theirs' form and order; added
// ones follow. A vehicle the change touches that `theirs` has changed too (or removed, or added)
// is a conflict, named in Conflicts by its plate, unless `mineWins`, when the change's form is
// taken. Full when the result would hold more than kMostVehicles.
struct RebasedChange {
    std::vector<Vehicle> Vehicles;
    std::vector<GbkBytes> Conflicts;
    bool Full = false;
};
RebasedChange RebaseChange(const std::vector<Vehicle>& base, const std::vector<Vehicle>& mine,
                           const std::vector<Vehicle>& theirs, bool mineWins);

enum class ValidityFilter : std::uint8_t {
    All,
    Expiring, // an end date from today to RemindDays days away
    Expired,  // an end date before today
};

struct VehicleFilter {
    GbkBytes Search; // matched against the plate (normalised), name, unit and phone
    std::optional<VehicleCategory> Category;
    ValidityFilter Validity = ValidityFilter::All;
};

enum class VehicleSort : std::uint8_t { Plate, Name, ValidTo };

// True when the vehicle passes the filter on `today`.
bool VehicleMatchesFilter(const Vehicle& vehicle, const VehicleFilter& filter,
                          const CalendarDate& today, std::int32_t remindDays);

// The positions of the vehicles that pass the filter, in the sort's order (ties by plate; no end
// date sorts after every date); `descending` reverses it.
std::vector<std::uint32_t> FilterVehicles(const std::vector<Vehicle>& vehicles,
                                          const VehicleFilter& filter, const CalendarDate& today,
                                          std::int32_t remindDays, VehicleSort sort,
                                          bool descending);

// "共 M 辆，显示 N 辆" (GBK).
GbkBytes VehicleCountText(std::size_t total, std::size_t shown);

} // namespace tavo
