// The words the car park's parts share: what became of a read at the gate (the index's 停车
// column), the states of a stay in the store, and what the camera is to say about it. Here so that
// parking/ (the rules), protocol/ (the phrases) and camera/ (the callback) speak of the same
// things without depending on one another.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavo {

// What a decided read did to the stays.
enum class ParkingOutcome : std::uint8_t {
    None,    // nothing: no lane, a 黑名单 car (denied), or parking off
    In,      // an entry opened a stay
    Out,     // an exit closed its stay
    Full,    // an entry of a car that pays, no space left: no stay opened
    NoEntry, // an exit with no open stay found
    NoExit,  // an entry of a car already inside: the old stay closed as noexit, a new one opened
    Repeat,  // the same plate by the same camera again soon: nothing changed
};

// The outcome's word in the index and the event ("in", "out", ...); empty for None. ASCII.
std::string_view ParkingWord(ParkingOutcome outcome);

// A stay's state in the store.
enum class StayState : std::uint8_t {
    Inside,  // open
    Out,     // closed by its exit read
    NoExit,  // closed by a later entry of the same car
    NoEntry, // an exit that found no entry: kept as a stay of its own, closed
    Removed, // closed by hand (a stay that was never real)
};

// The state's word in the store ("inside", "out", "noexit", "noentry", "removed"). ASCII.
std::string_view StayStateWord(StayState state);
// The state of a word; false for any other word.
bool StayStateOfWord(std::string_view word, StayState& state);

// What the camera says after the plate, beside the vehicle list's decision.
enum class ParkingVoice : std::uint8_t {
    AsToday,  // the decision's phrases with the lane's greeting, as without the car park
    Full,     // the decision's phrases without the greeting, then 车位已满
    FreeStay, // a 临时车 out within the free minutes: 临时车, 停车, the time, 一路顺风
    Due,     // the decision's phrases without the greeting, 停车, the time, 请缴费, the amount
    NoEntry, // 临时车, 值班员请确认放行
    // A 储值车 whose balance pays the whole fee: the decision's phrases without the greeting,
    // 停车, the time, 消费, the amount, 卡上余额, the balance left, 一路顺风
    BalancePaid,
    // A 储值车 whose balance pays part of it: the decision's phrases without the greeting,
    // 余额不足，卡上余额只有, the balance, 请缴费, the rest
    BalanceShort,
    // A repeat of an exit the guard has settled (or the balance paid): 一路顺风 after the plate
    Settled,
};

} // namespace tavo
