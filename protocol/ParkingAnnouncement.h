// What the camera says after a plate at the car park's gates: the stay's time and its fee, in the
// camera's phrases, added to the plate's phrase list in the caller's fixed area (the recognition
// callback's stack): nothing is allocated.
//
// | voice    | phrases after the plate                                                   |
// |----------|---------------------------------------------------------------------------|
// | AsToday  | the decision's phrases (VehicleAnnouncement.h), with the lane's greeting   |
// | Full     | the decision's phrases without the greeting, 73 车位已满                  |
// | FreeStay | 140 临时车, 34 停车, the time, 46 一路顺风                                  |
// | Due      | the decision's phrases without the greeting, 34 停车, the time, 143 请缴费, |
// |          | the amount                                                                |
// | NoEntry  | 140 临时车, 64 值班员请确认放行                                             |
// | Balance- | the decision's phrases without the greeting, 34 停车, the time, 35 消费,     |
// | Paid     | the amount, 54 卡上余额, the balance left, 46 一路顺风                      |
// | Balance- | the decision's phrases without the greeting, 47 余额不足，卡上余额只有, the  |
// | Short    | balance, 143 请缴费, the rest (the amount less the balance)                |
// | Settled  | 46 一路顺风                                                                |
//
// The time: the days and 67 天 when at least one day, the hours and 16 小时 when not 0, the
// minutes and 17 分钟 when not 0. The amount: the 元 and 19 元, left out when the 元 are 0 and
// there are 角; then, when the 角 are not 0, their digit and 142 角 (12.5 元: 10,2,19,5,142).
// A balance and the rest are amounts too, but one below 1 角 is said 0 元 (0,19), so that a
// balance of nothing is told.
#pragma once

#include <cstdint>

#include "common/ParkingTerms.h"
#include "protocol/VehicleAnnouncement.h"

namespace tavo {

// The most bytes AppendParkingPhrases adds ("," included) for a stay of at most 9999 days and an
// amount below 10^12 元: an area this much larger than the plate's list always has room.
constexpr std::size_t kMostParkingPhraseBytes = kMostDecisionPhraseBytes + 224;

// What the camera is told at a gate of the car park.
struct SpokenParking {
    ParkingVoice Voice = ParkingVoice::AsToday;
    // The decision, its Greeting the lane's (left out where the table says so).
    SpokenDecision Decision;
    std::int64_t Minutes = 0; // the stay, for FreeStay and Due
    std::int64_t DueFen = 0;  // for Due, BalancePaid, BalanceShort; only whole 角 are spoken
    // For BalancePaid (the balance left) and BalanceShort (the balance, all of it paid).
    std::int64_t FromBalanceFen = 0;
    std::int64_t BalanceLeftFen = 0;
};

// Adds the phrases to the list, all or none: false, and the list as it was, when they do not fit
// (or a number cannot be said).
bool AppendParkingPhrases(PhraseListWriter& list, const SpokenParking& spoken);

// Adds a number of 1 or more as Chinese reads it: 1..99 as AddSpokenNumber; 100..9999 the
// thousands and 12 千, the hundreds and 11 百, the tens and 10 十, the units, each left out when 0,
// with one 0 where zeros stand between two spoken places, and a tens digit 1 said 1,10 after 百 or
// 千 (105: 1,11,0,5; 1010: 1,12,0,1,10); 10000 and more digit by digit.
bool AddChineseNumber(PhraseListWriter& list, std::int64_t number);

// Adds a stay's time of 1 minute or more: days, hours, minutes as the table above says.
bool AddSpokenStay(PhraseListWriter& list, std::int64_t minutes);

// Adds an amount of 1 角 or more (the fen under a 角 are not said).
bool AddSpokenAmount(PhraseListWriter& list, std::int64_t fen);

// Adds an amount of 0 or more: below 1 角 as 0 元 (0,19), else as AddSpokenAmount.
bool AddSpokenMoney(PhraseListWriter& list, std::int64_t fen);

} // namespace tavo
