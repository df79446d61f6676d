// The words the vehicle list, its decision and the camera's announcement share: a listed
// vehicle's category, the decision made for a plate, the lane a camera watches, and calendar
// dates counted in days. Here so that records/ (the list), protocol/ (the phrases) and camera/
// (the callback) speak of the same things without depending on one another.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

namespace tavo {

// A listed vehicle's category; the list file writes them as 月租车, 免费车, 储值车, 黑名单.
enum class VehicleCategory : std::uint8_t { Monthly, Free, Stored, Blacklist };

// What the station decides for a plate that is not empty.
enum class VehicleDecision : std::uint8_t {
    Allowed,  // listed, between its dates
    Expiring, // listed, its end date at most RemindDays days away
    Expired,  // listed, after its end date
    NotYet,   // listed, before its start date
    Denied,   // 黑名单, between its dates
    Unknown,  // not listed (or 黑名单 outside its dates)
    Suspect,  // read tolerantly, it may be a 黑名单 vehicle misread: the attendant decides
};

// A decision's words are records/DecisionText's.

// The lane a camera watches ([STATION] LeftLane / RightLane): it chooses the greeting.
enum class Lane : std::uint8_t { None, In, Out };

// A day of the calendar (proleptic Gregorian).
struct CalendarDate {
    std::int32_t Year = 0;
    std::int32_t Month = 0; // 1..12
    std::int32_t Day = 0;   // 1..31
    friend constexpr auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// True when the date exists (years 1..9999).
bool IsValidDate(const CalendarDate& date);
// Days from 1970-01-01 to the date (negative before it); the date must be valid.
std::int32_t DaysSinceEpoch(const CalendarDate& date);
// The date that many days after 1970-01-01.
CalendarDate DateOfDays(std::int32_t days);

} // namespace tavo
