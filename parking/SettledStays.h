// The exits the guard has decided lately, as the recognition callback reads them: a repeat of a
// settled exit's read wishes the car a good journey instead of asking its fee again. An immutable
// value of a fixed size, replaced whole in its holder (common/SnapshotHolder.h) on the window
// thread; the callback looks in it without allocating. Only the newest are kept: a repeat follows
// its first read within seconds, so an exit settled long ago has no repeat left to answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/SnapshotHolder.h"
#include "parking/CarsInside.h"

namespace tavo {

class SettledStays {
public:
    static constexpr std::size_t kKept = 32;

    // These stays and one more: the stay (0: none, a noentry exit) and its exit read's id ("" when
    // not known); the oldest is let go when kKept are kept.
    SettledStays With(std::uint64_t stayId, const ReadId& exitId) const noexcept;

    // Whether the exit a repeat names (its first read's stay and id) is settled: the same stay (not
    // 0) or the same exit read (not ""). Allocates nothing.
    bool Holds(std::uint64_t stayId, const ReadId& exitId) const noexcept;

    std::size_t Size() const { return size_; }

private:
    struct Entry {
        std::uint64_t StayId = 0;
        ReadId ExitId{};
    };
    std::array<Entry, kKept> entries_{};
    std::size_t size_ = 0;
    std::size_t next_ = 0; // where the next one goes (over the oldest when full)
};

using SettledStaysSnapshot = std::shared_ptr<const SettledStays>;
// Holds no stay at first.
using SettledStaysHolder = SnapshotHolder<SettledStays>;

} // namespace tavo
