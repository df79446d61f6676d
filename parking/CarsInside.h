// The cars inside: the open stays as the recognition callback reads them (to find an exit's entry
// and speak its fee) while the window thread changes them. Immutable once built: each change
// builds the next whole (After) and replaces it in the holder (common/SnapshotHolder.h), so the
// callback never allocates, never waits on a lock the window thread can hold, and an old one is
// freed only on the window thread once no callback holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/ResultId.h"
#include "common/SnapshotHolder.h"
#include "common/VehicleTerms.h"
#include "vehicles/PlateIndex.h"

namespace tavo {

// A recognition's id in a fixed area, NUL-terminated ("" for none).
using ReadId = std::array<char, kResultIdSize>;

// An open stay.
struct InsideCar {
    std::uint64_t StayId = 0;
    PlateKey Key;   // the entry's plate, normalised
    GbkBytes Plate; // as the entry camera read it
    std::int64_t EntryUtcMilliseconds = 0;
    ReadId EntryId{};
    // The entry's vehicle: a 黑名单 one is found only exactly; a car that pays takes a space.
    bool Blacklisted = false;
    bool Pays = true;
};

class CarsInside {
public:
    CarsInside() = default;
    // The cars in any order; of two with the same key the later is kept (one open stay a plate).
    explicit CarsInside(std::vector<InsideCar> cars);

    const std::vector<InsideCar>& Cars() const { return cars_; }
    // The open stays of cars that pay (those that take a space).
    std::size_t PayingCount() const { return paying_; }

    // The open stay of a plate read on an exit: exact first (normalised as the list does), then
    // the list's look-alike and province steps among the cars inside (exactly one candidate,
    // never a 黑名单 one). Null when none; `kind` says how. Allocates nothing.
    const InsideCar* FindForExit(const PlateKey& key, MatchKind& kind) const noexcept;
    // The open stay of exactly this plate (an entry of a car already inside). Allocates nothing.
    const InsideCar* FindExact(const PlateKey& key) const noexcept;

    // The cars after a change: the stay `closed` (when given) gone, `opened` (when given) added.
    CarsInside After(std::optional<std::uint64_t> closed, const InsideCar* opened) const;

private:
    std::vector<InsideCar> cars_;
    PlateIndex index_;
    std::size_t paying_ = 0;
};

using CarsInsideSnapshot = std::shared_ptr<const CarsInside>;
// Holds no car at first.
using CarsInsideHolder = SnapshotHolder<CarsInside>;

} // namespace tavo
