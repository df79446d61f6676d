// The repeat rule, per camera: a read of the same normalised plate (or its look-alike form) by
// the same camera within RepeatSeconds of its last read is a repeat. A repeat is spoken as the
// first read was, opens or closes no stay and makes no event; its index line says `repeat` and
// carries the first read's id and stay columns. Each repeat moves the time on, so a car standing
// at the gate stays one read.
//
// The state is the camera's own, kept by the recognition callback under the camera's lock: fixed
// areas, nothing allocated.
#pragma once

#include <cstdint>

#include "common/ParkingTerms.h"
#include "parking/CarsInside.h"

namespace tavo {

// What a first read decided for the stays, as its repeats carry it.
struct StayColumns {
    ParkingOutcome Outcome = ParkingOutcome::None;
    std::uint64_t StayId = 0; // 0: none
    ReadId EntryId{};         // the entry read's id, on an exit
    std::int64_t Minutes = 0;
    std::int64_t DueFen = 0;
    ParkingVoice Voice = ParkingVoice::AsToday;
    // What a 储值车's balance paid of DueFen and the balance left (GateStep's).
    std::int64_t FromBalanceFen = 0;
    std::int64_t BalanceLeftFen = 0;
};

class RepeatRule {
public:
    // Whether a read is a repeat of this camera's last one; `seconds` 0 never is. A read whose
    // time is before the last one's (a clock set back) is not a repeat.
    bool IsRepeat(const PlateKey& key, std::int64_t utcMilliseconds,
                  std::int32_t seconds) const noexcept;
    // Notes a first read (not a repeat) with what it decided.
    void NoteFirst(const PlateKey& key, std::int64_t utcMilliseconds, const ReadId& id,
                   const StayColumns& columns) noexcept;
    // Notes a repeat: its time is the last one's now.
    void NoteRepeat(std::int64_t utcMilliseconds) noexcept;

    // The first read's id and columns, which a repeat carries.
    const ReadId& FirstId() const { return firstId_; }
    const StayColumns& FirstColumns() const { return columns_; }

private:
    bool noted_ = false;
    PlateKey key_;
    PlateKey lookAlike_;
    std::int64_t lastUtcMilliseconds_ = 0;
    ReadId firstId_{};
    StayColumns columns_;
};

} // namespace tavo
