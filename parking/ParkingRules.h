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
    // Out, a 储值车 with a balance: what its balance pays of DueFen (never more than the balance)
    // and the balance left; the rest, DueFen - FromBalanceFen, is the guard's to take.
    std::int64_t FromBalanceFen = 0;
    std::int64_t BalanceLeftFen = 0;
    // Spaces left after the step; none when they are not counted.
    std::optional<std::int32_t> SpacesLeft;
};

GateStep DecideGate(const GateRead& read, const CarsInside& inside,
                    const ParkingSettings& settings) noexcept;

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

} // namespace tavo
