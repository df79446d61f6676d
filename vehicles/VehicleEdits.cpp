// Renewal dates, the change log's lines, the window's filter, sort and count.
#include "vehicles/VehicleEdits.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "common/GbkText.h"
#include "vehicles/VehicleListCsv.h"

namespace tavo {

namespace {

// Each fixed text here is written in UTF-8 and turned into GBK at each call, because the list's
// texts and the change lines are GBK.
GbkBytes Text(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

// Tries days 31, 30 and 29 in turn and returns the first one IsValidDate accepts, so a month's
// length follows the same rule the list uses to check dates. For February 2024, days 31 and 30
// fail and 29 is returned. For February 2023 the loop ends and 28 is returned.
std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
    for (std::int32_t day = 31; day > 28; --day)
        if (IsValidDate({year, month, day}))
            return day;
    return 28;
}

// A field's text in a change line: 空 shown for nothing.
GbkBytes Shown(GbkView text) {
    // An empty field shows as （空）, so a change such as 姓名：（空） → 李四 reads plainly as a field that
    // was blank.
    return text.empty() ? Text("（空）") : GbkBytes(text);
}

// One text per list column, in the order of kVehicleColumnNamesUtf8, so two vehicles can be
// compared and described column by column.
struct FieldTexts {
    std::array<GbkBytes, kVehicleColumnCount> Of;
};

// The initialiser must follow the column order: plate, category, name, phone, unit, from, to,
// note. Dates are compared in their ListDateText form, not as CalendarDate values.
FieldTexts TextsOf(const Vehicle& vehicle) {
    return {{vehicle.Plate, GbkBytes(CategoryName(vehicle.Category)), vehicle.Name, vehicle.Phone,
             vehicle.Unit, ListDateText(vehicle.ValidFrom), ListDateText(vehicle.ValidTo),
             vehicle.Note}};
}

// A GBK text contains another, matched character by character (never in the middle of a
// double-byte character).
bool ContainsText(GbkView text, GbkView part) {
    // An empty part is contained in every text.
    if (part.empty())
        return true;
    // The start moves by whole characters through GbkCharacterLength, so a match can only begin on
    // a character's first byte. A one-byte search equal to the second byte of a Chinese character
    // is never found inside that character.
    for (std::size_t at = 0; at + part.size() <= text.size(); at += GbkCharacterLength(text, at))
        if (text.bytes().substr(at, part.size()) == part.bytes())
            return true;
    return false;
}

} // namespace

CalendarDate AddMonths(const CalendarDate& date, std::int32_t months) {
    // Counts months from year 0. For example, 31 January 2025 + 1 month gives 2025*12 + 0 + 1 =
    // 24301, which is year 24301/12 = 2025 and month 24301%12 + 1 = 2.
    const std::int64_t wanted = std::int64_t{date.Year} * 12 + (date.Month - 1) + months;
    // Clamped from January of year 1 (index 12) to December of kLastListDate's year. A large or
    // negative `months` therefore never gives year 0 or a year past the list's last one, and the
    // int32 cast cannot overflow.
    const std::int32_t index = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(wanted, 12, std::int64_t{kLastListDate.Year} * 12 + 11));
    CalendarDate result;
    result.Year = index / 12;
    result.Month = index % 12 + 1;
    // Keeps the day when the month has it. In the example above the day is min(31, 28) = 28,
    // giving 28 February 2025.
    result.Day = std::min(date.Day, DaysInMonth(result.Year, result.Month));
    return result;
}

std::optional<CalendarDate> RenewedEnd(const Vehicle& vehicle, const CalendarDate& today,
                                       std::int32_t months, bool* capped) {
    if (!vehicle.ValidTo)
        return std::nullopt;
    // Counts from today for an expired vehicle and from the current end otherwise, so the renewed
    // months never start in the past.
    const CalendarDate from = std::max(today, *vehicle.ValidTo);
    // Months past the list's last day: it stops there (a year 10000 would be written as 0000).
    const std::int64_t monthsLeft =
        (std::int64_t{kLastListDate.Year} - from.Year) * 12 + (kLastListDate.Month - from.Month);
    // From 2025-03-15 there are (9999-2025)*12 + (12-3) = 95697 months left. Renewing by more than
    // that jumps straight to 9999-12-31 and sets capped. Renewing by exactly that goes through
    // AddMonths and lands in December 9999.
    const bool past = months > monthsLeft;
    if (capped)
        *capped = past;
    return past ? kLastListDate : AddMonths(from, months);
}

namespace {

// Uses the normalised bytes when normalising succeeds and the raw bytes otherwise, so vehicles are
// matched across lists as the index compares plates: "闽a 12345" and "闽A12345" get one key.
std::string PlateKeyText(const Vehicle& vehicle) {
    PlateKey key;
    return NormalisePlate(vehicle.Plate, key) ? std::string(key.View().bytes())
                                              : std::string(vehicle.Plate.bytes());
}

std::unordered_map<std::string, const Vehicle*> ByPlate(const std::vector<Vehicle>& vehicles) {
    std::unordered_map<std::string, const Vehicle*> byPlate;
    byPlate.reserve(vehicles.size());
    // emplace keeps the first vehicle of a key, so a later vehicle with the same normalised plate
    // in the same list is not looked at here.
    for (const Vehicle& vehicle : vehicles)
        byPlate.emplace(PlateKeyText(vehicle), &vehicle);
    return byPlate;
}

const Vehicle* Of(const std::unordered_map<std::string, const Vehicle*>& byPlate,
                  const std::string& key) {
    const auto found = byPlate.find(key);
    return found == byPlate.end() ? nullptr : found->second;
}

// Two missing vehicles count as the same. Otherwise both must exist and compare equal with
// Vehicle's ==.
bool SameOrBothNone(const Vehicle* a, const Vehicle* b) {
    return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && *a == *b);
}

} // namespace

RebasedChange RebaseChange(const std::vector<Vehicle>& base, const std::vector<Vehicle>& mine,
                           const std::vector<Vehicle>& theirs, bool mineWins) {
    RebasedChange result;
    // When theirs still equals the base, nothing else changed the list, so mine is taken whole, in
    // its own order.
    if (base == theirs) {
        result.Vehicles = mine;
        result.Full = mine.size() > kMostVehicles;
        return result;
    }
    const auto baseOf = ByPlate(base);
    const auto mineOf = ByPlate(mine);
    const auto theirsOf = ByPlate(theirs);
    // The plates the change touches.
    std::unordered_map<std::string, bool> touched;
    // A plate is touched when mine removed or edited it (the base has it and mine differs or lacks
    // it), or when mine added it (only mine has it).
    for (const auto& [key, vehicle] : baseOf)
        if (!SameOrBothNone(vehicle, Of(mineOf, key)))
            touched.emplace(key, true);
    for (const auto& [key, vehicle] : mineOf)
        if (!baseOf.contains(key))
            touched.emplace(key, true);
    for (const auto& [key, unused] : touched) {
        const Vehicle* now = Of(theirsOf, key);
        // A conflict needs theirs to differ from both the base and mine, so a plate theirs left
        // alone, or changed to exactly mine's form, is none. For example, if mine renames 张三 to 李四
        // and theirs deletes the vehicle, `now` is null and differs from both. Here at least one
        // of now and the base's vehicle exists, since both missing would equal each other.
        if (!SameOrBothNone(now, Of(baseOf, key)) && !SameOrBothNone(now, Of(mineOf, key)) &&
            !mineWins)
            result.Conflicts.push_back(now ? now->Plate : Of(baseOf, key)->Plate);
    }
    // Any conflict ends the rebase with Vehicles left empty. The plates are sorted so they are
    // reported in a steady order.
    if (!result.Conflicts.empty()) {
        std::sort(result.Conflicts.begin(), result.Conflicts.end());
        return result;
    }
    result.Vehicles.reserve(theirs.size() + mine.size());
    // Walks theirs to keep its order. An untouched vehicle stays in theirs' form, a touched one is
    // replaced by mine's form, or dropped when mine removed it.
    for (const Vehicle& vehicle : theirs) {
        const std::string key = PlateKeyText(vehicle);
        if (!touched.contains(key))
            result.Vehicles.push_back(vehicle);
        else if (const Vehicle* changed = Of(mineOf, key))
            result.Vehicles.push_back(*changed);
    }
    // Then mine's touched vehicles that theirs lacks are appended in mine's order. These are
    // mine's additions and, with mineWins, vehicles theirs removed but mine kept.
    for (const Vehicle& vehicle : mine) {
        const std::string key = PlateKeyText(vehicle);
        if (touched.contains(key) && !theirsOf.contains(key))
            result.Vehicles.push_back(vehicle);
    }
    // Full only reports the size; the vehicles are kept even past kMostVehicles.
    result.Full = result.Vehicles.size() > kMostVehicles;
    return result;
}

std::optional<std::int32_t> DaysLeft(const Vehicle& vehicle, const CalendarDate& today) {
    if (!vehicle.ValidTo)
        return std::nullopt;
    return DaysSinceEpoch(*vehicle.ValidTo) - DaysSinceEpoch(today);
}

GbkBytes VehicleChangeLine(const Vehicle* before, const Vehicle* after, GbkView how) {
    // The origin goes in full-width brackets right after the verb, as in 车辆名单修改（续期） 闽A12345.
    const GbkBytes origin = how.empty() ? GbkBytes() : Text("（") + how + Text("）");
    if (!before && !after)
        return {};
    if (!before) {
        const FieldTexts texts = TextsOf(*after);
        GbkBytes line = Text("车辆名单添加") + origin + ' ' + after->Plate + Text("：");
        // An added vehicle lists every column from the category on, with blanks shown as （空）. The
        // plate already heads the line.
        for (std::size_t column = kCategoryColumn; column < kVehicleColumnCount; ++column) {
            if (column > kCategoryColumn)
                line = std::move(line) + Text("，");
            line = std::move(line) + Utf8ToGbk(kVehicleColumnNamesUtf8[column]) + ' ' +
                   Shown(texts.Of[column]);
        }
        return line;
    }
    if (!after) {
        // A removed vehicle gets only its category and, when it has one, its name.
        GbkBytes line = Text("车辆名单删除") + origin + ' ' + before->Plate + Text("（") +
                        CategoryName(before->Category);
        if (!before->Name.empty())
            line = std::move(line) + Text("，") + before->Name;
        return std::move(line) + Text("）");
    }
    const FieldTexts old = TextsOf(*before);
    const FieldTexts now = TextsOf(*after);
    GbkBytes changes;
    // An edit lists only the columns whose texts differ. This includes the plate when its spelling
    // changed but its normalised key did not. When no column differs, the line is empty.
    for (std::size_t column = 0; column < kVehicleColumnCount; ++column) {
        if (old.Of[column] == now.Of[column])
            continue;
        if (!changes.empty())
            changes = std::move(changes) + Text("，");
        changes = std::move(changes) + Utf8ToGbk(kVehicleColumnNamesUtf8[column]) + Text("：") +
                  Shown(old.Of[column]) + Text(" → ") + Shown(now.Of[column]);
    }
    if (changes.empty())
        return {};
    return Text("车辆名单修改") + origin + ' ' + after->Plate + Text("：") + changes;
}

std::vector<GbkBytes> ListChangeLines(const std::vector<Vehicle>& before,
                                      const std::vector<Vehicle>& after, GbkView how) {
    const auto keyOf = PlateKeyText;
    std::unordered_map<std::string, const Vehicle*> old;
    old.reserve(before.size());
    for (const Vehicle& vehicle : before)
        old.emplace(keyOf(vehicle), &vehicle);
    std::unordered_map<std::string, const Vehicle*> now;
    now.reserve(after.size());
    for (const Vehicle& vehicle : after)
        now.emplace(keyOf(vehicle), &vehicle);
    std::vector<GbkBytes> lines;
    // Removed vehicles come first, in before's order. Then each vehicle of after, in its order,
    // gives an added or edited line.
    for (const Vehicle& vehicle : before)
        if (!now.contains(keyOf(vehicle)))
            lines.push_back(VehicleChangeLine(&vehicle, nullptr, how));
    for (const Vehicle& vehicle : after) {
        const auto found = old.find(keyOf(vehicle));
        GbkBytes line =
            VehicleChangeLine(found == old.end() ? nullptr : found->second, &vehicle, how);
        // Vehicles that did not change give empty lines, which are left out.
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

bool VehicleMatchesFilter(const Vehicle& vehicle, const VehicleFilter& filter,
                          const CalendarDate& today, std::int32_t remindDays) {
    if (filter.Category && vehicle.Category != *filter.Category)
        return false;
    // Any validity choice leaves out vehicles without an end date. Expiring covers 0 to remindDays
    // days inclusive: with 30, a vehicle ending today or 30 days away is shown, and one ending 31
    // days away is not.
    if (filter.Validity != ValidityFilter::All) {
        const std::optional<std::int32_t> left = DaysLeft(vehicle, today);
        if (!left)
            return false;
        if (filter.Validity == ValidityFilter::Expired && *left >= 0)
            return false;
        if (filter.Validity == ValidityFilter::Expiring && (*left < 0 || *left > remindDays))
            return false;
    }
    // A search of only blanks, or an empty one, passes every vehicle that got this far.
    const GbkBytes search = TrimText(filter.Search);
    if (search.empty())
        return true;
    PlateKey searchKey;
    PlateKey plateKey;
    // The plate is searched with both sides normalised, so "a 123" becomes "A123" and finds
    // 闽A12345. Size > 0 keeps a search made only of separators, such as "-", from matching every
    // plate.
    if (NormalisePlate(search, searchKey) && searchKey.Size > 0 &&
        NormalisePlate(vehicle.Plate, plateKey) && ContainsText(plateKey.View(), searchKey.View()))
        return true;
    // Name, unit and phone are searched with the trimmed text as typed, not normalised.
    return ContainsText(vehicle.Name, search) || ContainsText(vehicle.Unit, search) ||
           ContainsText(vehicle.Phone, search);
}

std::vector<std::uint32_t> FilterVehicles(const std::vector<Vehicle>& vehicles,
                                          const VehicleFilter& filter, const CalendarDate& today,
                                          std::int32_t remindDays, VehicleSort sort,
                                          bool descending) {
    std::vector<std::uint32_t> shown;
    for (std::size_t i = 0; i < vehicles.size(); ++i)
        if (VehicleMatchesFilter(vehicles[i], filter, today, remindDays))
            shown.push_back(static_cast<std::uint32_t>(i));
    auto byPlate = [&](std::uint32_t a, std::uint32_t b) {
        return vehicles[a].Plate < vehicles[b].Plate;
    };
    // Ties in every sort, and the Plate sort itself, fall back to the raw plate bytes, not the
    // normalised key.
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        const Vehicle& x = vehicles[a];
        const Vehicle& y = vehicles[b];
        switch (sort) {
        case VehicleSort::Name:
            if (x.Name != y.Name)
                return x.Name < y.Name;
            break;
        case VehicleSort::ValidTo:
            if (x.ValidTo != y.ValidTo) {
                // The != of std::optional also treats two missing end dates as equal, so those
                // fall through to the plate.
                if (!x.ValidTo || !y.ValidTo)
                    return static_cast<bool>(x.ValidTo); // no end after every date
                return *x.ValidTo < *y.ValidTo;
            }
            break;
        case VehicleSort::Plate:
            break;
        }
        return byPlate(a, b);
    };
    // stable_sort keeps the list's order for vehicles that are equal under `less`, that is, with
    // the same raw plate.
    std::stable_sort(shown.begin(), shown.end(), less);
    // Reversing after sorting also flips the ties, so descending by name orders equal names by
    // plate descending as well.
    if (descending)
        std::reverse(shown.begin(), shown.end());
    return shown;
}

GbkBytes VehicleCountText(std::size_t total, std::size_t shown) {
    return Text("共 ") + DecimalText(static_cast<long long>(total)) + Text(" 辆，显示 ") +
           DecimalText(static_cast<long long>(shown)) + Text(" 辆");
}

} // namespace tavo
