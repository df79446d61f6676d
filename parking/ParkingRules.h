// The car park's rules as pure functions: who pays, what a decided read at a gate does to the
// stays (opens, closes, both, or nothing), what it costs, what the camera says about it, and the
// spaces left. The callback decides with the cars inside it holds; the window thread records
// exactly what was decided (the stay found, the minutes, the fee) and builds the next cars inside.
//
// - An entry (a read on an `in` lane, decision not denied) opens a stay, unless the car pays and
//   no space is left (`full`: nothing opened). A car with an open stay (found exactly) closes it
//   as `noexit` (nothing due) and opens a new one.
// - An exit (an `out` lane) finds the open stay exactly, else tolerantly among the cars inside
//   (CarsInside::FindForExit) and closes it (`out`) with the fee; none found is `noentry`.
// - A denied car gets no stay on either lane; a camera with no lane changes nothing.
// - A 储值车 (allowed or expiring) that owes a fee at the exit pays it from its balance, when the
//   balances hold one: all of it when the balance is enough (nothing is left for the guard),
//   else the whole balance, the guard taking the rest; a balance of 0 pays nothing and is told.
//   One without a balance is asked its fee as a 临时车 is.
// Every read that was decided counts, also one whose result was dropped or not delivered; a
// repeat (RepeatRule.h) and a result handed again change nothing: the station does not call
// DecideParking for them.
#pragma once

#include <cstdint>
#include <optional>

#include "common/ParkingTerms.h"
#include "parking/CarsInside.h"
#include "parking/ParkingSettings.h"
#include "parking/RepeatRule.h"
#include "parking/SettledStays.h"
#include "parking/StoredBalances.h"

namespace tavo {

// Whether a car pays for its stay: a 临时车 (unknown), a 储值车, and a listed car expired or
// not yet valid (as a 临时车, for the whole stay). A 月租车 or 免费车 allowed or expiring owes
// nothing; a denied car is not charged (the guard decides).
bool PaysForStay(VehicleDecision decision, VehicleCategory category) noexcept;

// A decided read at a gate.
struct GateRead {
    Lane Side = Lane::None;
    PlateKey Key; // the plate read, normalised
    VehicleDecision Decision = VehicleDecision::Unknown;
    VehicleCategory Category = VehicleCategory::Monthly; // the listed vehicle's; any for unknown
    // The plate is a 黑名单 vehicle's, also outside its dates (its stay is found only exactly).
    bool Blacklisted = false;
    std::int64_t UtcMilliseconds = 0; // the read's time, from its id
    // The listed vehicle's plate, normalised (empty without one): a 储值车's balance is found by
    // it, so that a plate misread but found tolerantly pays from its own balance.
    PlateKey ListedKey;
};

// What a read does to the stays, decided without allocating.
struct GateStep {
    ParkingOutcome Outcome = ParkingOutcome::None;
    // The open stay the read found: closed by an exit (Out), closed as noexit by an entry
    // (NoExit). Points into the cars inside the decision was made with.
    const InsideCar* Found = nullptr;
    MatchKind FoundBy = MatchKind::None;
    bool OpensStay = false;   // In, NoExit
    bool Pays = false;        // the read's car pays (PaysForStay)
    std::int64_t Minutes = 0; // Out: the stay's
    std::int64_t DueFen = 0;  // Out: what it costs (0 for a car that does not pay)
    // Out, a 储值车 with a balance (HasBalance: the balances hold one for it, 0 too): what its
    // balance pays of DueFen (never more than the balance) and the balance left; the rest,
    // DueFen - FromBalanceFen, is the guard's to take.
    bool HasBalance = false;
    std::int64_t FromBalanceFen = 0;
    std::int64_t BalanceLeftFen = 0;
    // Spaces left after the step; none when they are not counted.
    std::optional<std::int32_t> SpacesLeft;
};

// `balances` (none: no 储值车 pays from a balance) are the 储值车's, found by the read's
// ListedKey (else its Key): an exit (Out) of a 储值车 allowed or expiring with a fee and a balance
// pays min(balance, DueFen) from it.
GateStep DecideGate(const GateRead& read, const CarsInside& inside, const ParkingSettings& settings,
                    const StoredBalances* balances = nullptr) noexcept;

// Spaces left with these cars inside: Spaces minus the open stays of cars that pay, never below
// 0; none when not counted (Spaces 0).
std::optional<std::int32_t> SpacesLeft(const CarsInside& inside, const ParkingSettings& settings);

// What the camera says after the plate for a step (ParkingAnnouncement.h's table).
ParkingVoice VoiceFor(const GateStep& step, VehicleDecision decision);

// The stay a step opens, for the window thread to add to the cars inside and the store.
InsideCar OpenedStay(const GateRead& read, GbkView plate, const ReadId& readId,
                     std::uint64_t stayId);

// What the recognition callback decided for a read at a gate, carried with its result to the
// window thread, which records exactly that: the read, its step (or, for a repeat, the first read's
// columns) and the cars inside the step was decided with, which keep Step.Found valid.
struct GateDecision {
    GateRead Read;
    GateStep Step;
    CarsInsideSnapshot Inside;
    ParkingVoice Voice = ParkingVoice::AsToday;
    // A repeat of the camera's last read: nothing decided; the first read's id and columns.
    bool Repeat = false;
    ReadId FirstId{};
    StayColumns First;
};

// The columns a first read leaves for its repeats.
StayColumns ColumnsOf(const GateStep& step, ParkingVoice voice) noexcept;

// What a repeat says: what its first read said, but Settled for an exit that is settled: paid in
// full from the balance, or decided by the guard (in `settled`, by the stay or the exit read's
// id). Allocates nothing.
ParkingVoice RepeatVoice(const StayColumns& first, const ReadId& firstId,
                         const SettledStays* settled) noexcept;

} // namespace tavo
