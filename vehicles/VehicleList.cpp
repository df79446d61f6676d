// The vehicle list: its vehicles keyed by plate, the decision, and the
// list's file read and written.
#include "vehicles/VehicleList.h"

#include <algorithm>
#include <cstring>

#include "common/GbkText.h"
#include "common/HostFile.h"

namespace tavo {

namespace {

// Compared as unsigned so that GBK bytes from 0x80 up are never taken for blanks at or below 0x20.
unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

} // namespace

// Plates are normalised and stable-sorted by key; the first vehicle of each run of equal keys is
// kept. Kept vehicles are then moved in their given order, and the index is built from the sorted
// keys with each vehicle's new place.
VehicleList::VehicleList(std::vector<Vehicle> vehicles, std::vector<DroppedVehicle>* dropped) {
    struct Keyed {
        PlateKey Key;
        std::size_t Position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(vehicles.size());
    std::vector<bool> keep(vehicles.size(), false);
    std::vector<DroppedVehicle> left;
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        Keyed entry{{}, i};
        // A plate that fails to normalise, or normalises to nothing, is dropped with no
        // SameAsPosition.
        if (NormalisePlate(vehicles[i].Plate, entry.Key) && entry.Key.Size > 0)
            keyed.push_back(entry);
        else
            left.push_back({i, std::nullopt});
    }
    // Stable, so vehicles with equal keys stay in their given order and the earliest leads its
    // run.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return PlateKeyLess(a.Key, b.Key); });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && PlateKeyEqual(keyed[i].Key, keyed[i - 1].Key)) {
            // The first of equal keys is the earliest (a stable sort), and stays.
            std::size_t first = i - 1;
            // Walks back to the start of the run, so every duplicate names the kept vehicle. With
            // positions 2, 5 and 9 sharing a key, both 5 and 9 name 2, not 5.
            while (first > 0 && PlateKeyEqual(keyed[first - 1].Key, keyed[i].Key))
                --first;
            left.push_back({keyed[i].Position, keyed[first].Position});
        } else {
            keep[keyed[i].Position] = true;
        }
    }
    // Vehicles keep their order; the entries name them by their new places.
    std::vector<std::uint32_t> place(vehicles.size(), 0);
    // Every vehicle not kept is in `left`, so the difference is the kept count.
    vehicles_.reserve(vehicles.size() - left.size());
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        if (!keep[i])
            continue;
        // Maps a given position to its place in vehicles_: with vehicle 0 dropped and vehicle 1
        // kept, place[1] is 0.
        place[i] = static_cast<std::uint32_t>(vehicles_.size());
        vehicles_.push_back(std::move(vehicles[i]));
    }
    std::vector<PlateIndex::Item> items;
    items.reserve(vehicles_.size());
    // `keyed` is in key order, so the items reach PlateIndex sorted by key.
    for (const Keyed& entry : keyed)
        if (keep[entry.Position]) {
            const std::uint32_t at = place[entry.Position];
            // A 黑名单 vehicle is matched as itself only exactly; fitting a tolerant step, it
            // makes the read a suspect.
            items.push_back(
                {entry.Key, at, false, vehicles_[at].Category == VehicleCategory::Blacklist});
        }
    index_ = PlateIndex(items);
    // `left` was filled in two passes (bad plates in given order, then duplicates in key order),
    // so it is sorted by position to give them in order.
    if (dropped != nullptr) {
        std::sort(left.begin(), left.end(), [](const DroppedVehicle& a, const DroppedVehicle& b) {
            return a.Position < b.Position;
        });
        *dropped = std::move(left);
    }
}

VehicleMatch VehicleList::Find(GbkView plate, bool tolerant) const noexcept {
    const PlateIndex::Found found = index_.Find(plate, tolerant);
    if (found.Kind == MatchKind::None)
        return {};
    return {&vehicles_[found.Position], found.Kind, found.Suspect};
}

VehicleDecision DecideForVehicle(const Vehicle& vehicle, const CalendarDate& today,
                                 std::int32_t remindDays) noexcept {
    // Both ends are inclusive: on the ValidTo day itself afterEnd is false.
    const bool beforeStart = vehicle.ValidFrom && today < *vehicle.ValidFrom;
    const bool afterEnd = vehicle.ValidTo && today > *vehicle.ValidTo;
    if (vehicle.Category == VehicleCategory::Blacklist)
        return beforeStart || afterEnd ? VehicleDecision::Unknown : VehicleDecision::Denied;
    if (beforeStart)
        return VehicleDecision::NotYet;
    if (afterEnd)
        return VehicleDecision::Expired;
    // The gap in days to the end: with an end 10 days away, remindDays 10 gives Expiring and 9
    // gives Allowed. On the end day the gap is 0.
    if (vehicle.ValidTo && DaysSinceEpoch(*vehicle.ValidTo) - DaysSinceEpoch(today) <= remindDays)
        return VehicleDecision::Expiring;
    return VehicleDecision::Allowed;
}

std::optional<PlateDecision> DecidePlate(const VehicleList& list, GbkView plate,
                                         const CalendarDate& today, bool tolerant,
                                         std::int32_t remindDays) noexcept {
    // An empty plate is blank as well, since all_of holds on no bytes.
    const bool blank =
        std::all_of(plate.begin(), plate.end(), [](char c) { return Byte(c) <= 0x20; });
    if (blank)
        return std::nullopt;
    const VehicleMatch match = list.Find(plate, tolerant);
    if (match.Found == nullptr)
        return PlateDecision{};
    const VehicleDecision decision = DecideForVehicle(*match.Found, today, remindDays);
    // A 黑名单 vehicle outside its dates gives Unknown with no vehicle, even when its match was
    // Suspect.
    if (decision == VehicleDecision::Unknown)
        return PlateDecision{};
    // Checked after Unknown, so Suspect is only given for a 黑名单 vehicle between its dates.
    if (match.Suspect)
        return PlateDecision{VehicleDecision::Suspect, match.Found, match.Kind};
    return PlateDecision{decision, match.Found, match.Kind};
}

} // namespace tavo
