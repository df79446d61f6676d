// The vehicle list: the site's known vehicles with their categories and dates, read from
// bin\Vehicles.csv, and the lookup of a plate read by a camera in it, exact or tolerant.
//
// The file: CRLF lines, RFC 4180 quoting, a header line, then one vehicle per line with the
// columns 车牌, 类别, 姓名, 电话, 单位, 起始日期, 截止日期, 备注. Categories 月租车, 免费车,
// 储值车, 黑名单; dates yyyy-mm-dd or yyyy/m/d, an empty start meaning always and an empty end no
// end (the end day included). The station writes it in GBK (as UTF-8 after its byte-order mark
// when a vehicle holds a character GBK has no code for); it reads it as UTF-8 when the file
// starts with UTF-8's byte-order mark or when most of its lines with bytes above 0x7F are valid
// UTF-8 (a spreadsheet's "CSV UTF-8"), GBK otherwise, and a line not valid in that encoding in the
// other one (vehicles/VehicleListCsv.h).
//
// A list is immutable once built: the recognition callback looks plates up in it on the
// library's thread while a reload builds the next one (vehicles/VehicleListHolder.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/VehicleTerms.h"
#include "vehicles/PlateIndex.h"

namespace tavo {

// The list's file, relative to the program folder.
constexpr GbkView kVehicleListPath = "bin\\Vehicles.csv";
// Vehicles one list holds at most.
constexpr std::size_t kMostVehicles = 100000;
// Bytes of a list file read at most; a larger one is refused before it is parsed.
constexpr std::size_t kMostVehicleListBytes = 64u << 20;
// Unusable lines of one reading kept with their line and reason; the rest are only counted.
constexpr std::size_t kMostSkippedKept = 1000;

// One listed vehicle; texts GBK, as the list writes them (trimmed).
struct Vehicle {
    friend bool operator==(const Vehicle&, const Vehicle&) = default;
    GbkBytes Plate;
    VehicleCategory Category = VehicleCategory::Monthly;
    GbkBytes Name;
    GbkBytes Phone;
    GbkBytes Unit;
    std::optional<CalendarDate> ValidFrom; // none: always
    std::optional<CalendarDate> ValidTo;   // none: no end; the day itself is included
    GbkBytes Note;
};

struct VehicleMatch {
    const Vehicle* Found = nullptr; // null for MatchKind::None
    MatchKind Kind = MatchKind::None;
    // A tolerant step found a 黑名单 vehicle among its candidates: Found is that vehicle, and
    // the plate read may be that car misread (it is never taken for another listed vehicle).
    bool Suspect = false;
};

// A vehicle left out of a list because its plate is empty (after normalising), too long, or the
// same as one before it.
struct DroppedVehicle {
    std::size_t Position = 0;                  // in the vehicles given
    std::optional<std::size_t> SameAsPosition; // the earlier vehicle kept, for a duplicate
};

class VehicleList {
public:
    VehicleList() = default;
    // The list of the vehicles in their order. A vehicle whose plate normalises to nothing or to
    // more than PlateKey::kSize bytes is left out, and so is one whose plate normalises like an
    // earlier one's (the first is kept); `dropped`, when given, receives them in order.
    explicit VehicleList(std::vector<Vehicle> vehicles,
                         std::vector<DroppedVehicle>* dropped = nullptr);

    const std::vector<Vehicle>& Vehicles() const { return vehicles_; }

    // The vehicle of a plate read. Exact first; when none and `tolerant`, the look-alike step,
    // then the province step, each tried only when the one before found nothing. A tolerant step
    // compares only plates of at least kLeastTolerantCharacters characters (the read's and the
    // listed one's). When a 黑名单 vehicle is among a step's candidates, the matching ends there
    // with that vehicle as Suspect; otherwise the step matches only when exactly one vehicle
    // matches in it (two or more: no match, and no further step). A 黑名单 vehicle is matched as
    // itself only exactly. Allocates nothing.
    VehicleMatch Find(GbkView plate, bool tolerant) const noexcept;

private:
    std::vector<Vehicle> vehicles_;
    PlateIndex index_;
};

// What the station does with a plate on a day, and the vehicle that decided it (null for
// Unknown).
struct PlateDecision {
    VehicleDecision Decision = VehicleDecision::Unknown;
    const Vehicle* Found = nullptr;
    MatchKind Kind = MatchKind::None;
};

// Characters (GBK) of a normalised plate.
std::size_t PlateCharacters(const PlateKey& key) noexcept;

// The decision for a listed vehicle on `today`. 黑名单: denied between its dates, unknown
// outside them. Others: notyet before the start, expired after the end, expiring when the end is
// at most remindDays days away, allowed otherwise.
VehicleDecision DecideForVehicle(const Vehicle& vehicle, const CalendarDate& today,
                                 std::int32_t remindDays) noexcept;

// The decision for a plate read: none for a plate that is empty after trimming blanks, else
// the decision of the vehicle it finds (unknown when it finds none). A tolerant step that meets a
// 黑名单 vehicle between its dates gives suspect (Found is the 黑名单 vehicle), one outside its
// dates unknown. Allocates nothing.
std::optional<PlateDecision> DecidePlate(const VehicleList& list, GbkView plate,
                                         const CalendarDate& today, bool tolerant,
                                         std::int32_t remindDays) noexcept;

// The category's name in the file (GBK).
GbkView CategoryName(VehicleCategory category);

// A line of the file that was not used, and why (GBK).
struct SkippedLine {
    std::int32_t Line = 0; // 1 is the header line
    GbkBytes Reason;
};

// One reading of the list's file.
struct VehicleListReading {
    // False when the reading is refused: the file could not be read, or its bytes look broken
    // (too large, no header of the list, a quote that never closes, more unusable lines than
    // usable ones). A refused reading is never used nor written anywhere: the list in use stays.
    bool Usable = false;
    // The file is not there (not Usable either).
    bool Missing = false;
    // The parse ended because the station is stopping (not Usable either).
    bool Stopped = false;
    // Why it is not usable, for one error-log line (GBK).
    GbkBytes Failure;
    VehicleList List;
    // The first kMostSkippedKept lines left out, in the order of the file.
    std::vector<SkippedLine> Skipped;
    // Every line left out, counted.
    std::size_t SkippedCount = 0;
};

// Asked now and then during a long parse: true when the station is stopping.
using StopAsked = std::function<bool()>;

// Parses the bytes of a list file (a server's body alike). Memory stays within a few times the
// bytes' size.
VehicleListReading ParseVehicleList(std::string_view bytes, const StopAsked& stopping = {});
// Reads and parses the list's file at a host path; a file over kMostVehicleListBytes is refused
// unread.
VehicleListReading ReadVehicleListFile(const std::filesystem::path& path,
                                       const StopAsked& stopping = {});

// The error-log lines for the skipped lines: one per line for the first 20, then one with the
// count of them all (`total`, when more were counted than kept).
std::vector<GbkBytes> SkippedLineLogLines(const std::vector<SkippedLine>& skipped,
                                          std::size_t total = 0);

// The whole file for these vehicles, in GBK with CRLF: the header line, then one line each. A
// list holding a character GBK has no code for (a four-byte code, common/GbkText.h) is written
// whole as UTF-8 after its byte-order mark instead, never with '?'.
// With no vehicles it is the header line alone, which the station writes when the file is
// missing.
Bytes VehicleListFileText(const std::vector<Vehicle>& vehicles);

} // namespace tavo
