// Who pays, the step of a read at a gate, its voice and the spaces.
#include "parking/ParkingRules.h"

#include <algorithm>

namespace tavo {

namespace {

bool Counted(const ParkingSettings& settings) {
    return settings.Spaces > 0;
}

// Works in 64 bits, clamps at 0, then narrows. For example, 10 spaces with 12 taken gives 0.
std::int32_t Left(std::int64_t spaces, std::int64_t taken) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, spaces - taken));
}

GateStep Entry(const GateRead& read, const CarsInside& inside, const ParkingSettings& settings) {
    GateStep step;
    step.Pays = PaysForStay(read.Decision, read.Category);
    // An entry looks only for the exact plate; the tolerant steps are used at exits alone.
    step.Found = inside.FindExact(read.Key);
    if (step.Found != nullptr)
        step.FoundBy = MatchKind::Exact;
    // The car's own old stay, closed by this entry, gives its space back.
    const std::int64_t taken = static_cast<std::int64_t>(inside.PayingCount()) -
                               (step.Found != nullptr && step.Found->Pays ? 1 : 0);
    // A car already inside that pays frees its own old space first. For example, with 10 spaces,
    // 10 paying stays and this car among them, taken is 9, so it opens as NoExit instead of Full.
    if (Counted(settings) && step.Pays && taken >= settings.Spaces) {
        step.Outcome = ParkingOutcome::Full;
        // Clearing Found means a Full step closes nothing. Its spaces count all paying stays,
        // because nothing changes.
        step.Found = nullptr;
        step.FoundBy = MatchKind::None;
        step.SpacesLeft = Left(settings.Spaces, static_cast<std::int64_t>(inside.PayingCount()));
        return step;
    }
    step.Outcome = step.Found != nullptr ? ParkingOutcome::NoExit : ParkingOutcome::In;
    step.OpensStay = true;
    // Counts the new stay when the car pays. For example, 10 spaces, 7 paying stays inside and a
    // new paying car give 10 - 8 = 2.
    if (Counted(settings))
        step.SpacesLeft = Left(settings.Spaces, taken + (step.Pays ? 1 : 0));
    return step;
}

// A 储值车 allowed or expiring, with a fee and a balance: the balance goes first, never below 0.
void PayFromBalance(GateStep& step, const GateRead& read, const StoredBalances& balances) {
    if (step.DueFen <= 0 || read.Category != VehicleCategory::Stored ||
        (read.Decision != VehicleDecision::Allowed && read.Decision != VehicleDecision::Expiring))
        return;
    const std::optional<std::int64_t> balance =
        balances.Find(read.ListedKey.Size > 0 ? read.ListedKey : read.Key);
    if (!balance)
        return;
    step.HasBalance = true;
    // With a balance of 30 and a fee of 50, 30 is paid and 0 left; with 80 and 50, 50 is paid and
    // 30 left. A negative balance pays 0 and leaves 0.
    step.FromBalanceFen = std::clamp<std::int64_t>(*balance, 0, step.DueFen);
    step.BalanceLeftFen = std::max<std::int64_t>(0, *balance - step.FromBalanceFen);
}

GateStep Exit(const GateRead& read, const CarsInside& inside, const ParkingSettings& settings,
              const StoredBalances* balances) {
    GateStep step;
    step.Pays = PaysForStay(read.Decision, read.Category);
    step.Found = inside.FindForExit(read.Key, step.FoundBy);
    std::int64_t taken = static_cast<std::int64_t>(inside.PayingCount());
    if (step.Found == nullptr) {
        step.Outcome = ParkingOutcome::NoEntry;
    } else {
        step.Outcome = ParkingOutcome::Out;
        // The fee follows whether the exit read's car pays, not the found stay's Pays flag.
        step.Minutes = StayMinutes(step.Found->EntryUtcMilliseconds, read.UtcMilliseconds);
        step.DueFen = step.Pays ? DueFen(settings.Fees, step.Minutes) : 0;
        if (balances != nullptr)
            PayFromBalance(step, read, *balances);
        // Only a closed stay of a paying car gives a space back. When nothing is found, taken
        // stays at the full paying count.
        if (step.Found->Pays)
            --taken;
    }
    if (Counted(settings))
        step.SpacesLeft = Left(settings.Spaces, taken);
    return step;
}

} // namespace

bool PaysForStay(VehicleDecision decision, VehicleCategory category) noexcept {
    switch (decision) {
    case VehicleDecision::Unknown:
    case VehicleDecision::Suspect: // let in as no listed car: a 临时车
    case VehicleDecision::Expired:
    case VehicleDecision::NotYet:
        return true;
    case VehicleDecision::Allowed:
    case VehicleDecision::Expiring:
        return category == VehicleCategory::Stored;
    case VehicleDecision::Denied:
        break;
    }
    return false;
}

GateStep DecideGate(const GateRead& read, const CarsInside& inside, const ParkingSettings& settings,
                    const StoredBalances* balances) noexcept {
    // A denied read, an empty plate, or a lane that is neither In nor Out all return the default
    // step: Outcome None, nothing opened, no spaces.
    if (read.Decision == VehicleDecision::Denied || read.Key.Size == 0)
        return {};
    if (read.Side == Lane::In)
        return Entry(read, inside, settings);
    if (read.Side == Lane::Out)
        return Exit(read, inside, settings, balances);
    return {};
}

std::optional<std::int32_t> SpacesLeft(const CarsInside& inside, const ParkingSettings& settings) {
    if (!Counted(settings))
        return std::nullopt;
    return Left(settings.Spaces, static_cast<std::int64_t>(inside.PayingCount()));
}

ParkingVoice VoiceFor(const GateStep& step, VehicleDecision decision) {
    switch (step.Outcome) {
    case ParkingOutcome::Full:
        return ParkingVoice::Full;
    case ParkingOutcome::Out:
        // When a fee is due and a balance is held, the balance decides the voice. Covering the fee
        // in full is BalancePaid; anything less, including a balance of 0, is BalanceShort.
        if (step.DueFen > 0 && step.HasBalance)
            return step.FromBalanceFen >= step.DueFen ? ParkingVoice::BalancePaid
                                                      : ParkingVoice::BalanceShort;
        if (step.DueFen > 0)
            return ParkingVoice::Due;
        // A 临时车 within the free minutes hears how long it stayed.
        return decision == VehicleDecision::Unknown ? ParkingVoice::FreeStay
                                                    : ParkingVoice::AsToday;
    case ParkingOutcome::NoEntry:
        // A listed car that owes nothing is greeted as without the car park.
        return step.Pays ? ParkingVoice::NoEntry : ParkingVoice::AsToday;
    case ParkingOutcome::None:
    case ParkingOutcome::In:
    case ParkingOutcome::NoExit:
    case ParkingOutcome::Repeat:
        break;
    }
    return ParkingVoice::AsToday;
}

StayColumns ColumnsOf(const GateStep& step, ParkingVoice voice) noexcept {
    StayColumns columns;
    columns.Outcome = step.Outcome;
    columns.Voice = voice;
    columns.Minutes = step.Minutes;
    columns.DueFen = step.DueFen;
    columns.FromBalanceFen = step.FromBalanceFen;
    columns.BalanceLeftFen = step.BalanceLeftFen;
    if (step.Found != nullptr) {
        columns.StayId = step.Found->StayId;
        columns.EntryId = step.Found->EntryId;
    }
    return columns;
}

ParkingVoice RepeatVoice(const StayColumns& first, const ReadId& firstId,
                         const SettledStays* settled) noexcept {
    // A repeat of an entry, or of a step with no stay, always keeps the voice of its first read.
    if (first.Outcome != ParkingOutcome::Out && first.Outcome != ParkingOutcome::NoEntry)
        return first.Voice;
    // BalancePaid counts as settled by itself. Otherwise the guard's settled stays are asked by
    // stay id and read id, and a null `settled` means nothing is settled there.
    if (first.Voice == ParkingVoice::BalancePaid ||
        (settled != nullptr && settled->Holds(first.StayId, firstId)))
        return ParkingVoice::Settled;
    return first.Voice;
}

InsideCar OpenedStay(const GateRead& read, GbkView plate, const ReadId& readId,
                     std::uint64_t stayId) {
    InsideCar car;
    car.StayId = stayId;
    car.Key = read.Key;
    car.Plate = GbkBytes(plate);
    car.EntryUtcMilliseconds = read.UtcMilliseconds;
    car.EntryId = readId;
    car.Blacklisted = read.Blacklisted;
    // Pays is computed from the read with the same rule as step.Pays, so the stay's space
    // accounting matches the entry decision.
    car.Pays = PaysForStay(read.Decision, read.Category);
    return car;
}

} // namespace tavo
