// What the camera says after a plate when the vehicle list is on: the decision's phrase numbers,
// appended to the plate's phrase number list in one list, so that the camera speaks both in one
// broadcast. Built in an area the caller owns (the recognition callback's stack): nothing is
// allocated.
//
// | decision | phrases after the plate                                        |
// |----------|----------------------------------------------------------------|
// | allowed  | category (138 月租车, 139 免费车, 141 储值车), greeting          |
// | expiring | category, greeting, 23 有效期到, the end date, 144 请尽快延期    |
// | expired  | category, 23 有效期到, the end date                              |
// | notyet   | category, 71 当前时间段未授权                                    |
// | denied   | 63 无授权, 64 值班员请确认放行                                    |
// | suspect  | 140 临时车, 64 值班员请确认放行                                   |
// | unknown  | 140 临时车, greeting                                             |
// The greeting is 45 欢迎光临 on an `in` lane, 46 一路顺风 on an `out` lane, none otherwise.
#pragma once

#include <cstddef>

#include "common/Bytes.h"
#include "common/VehicleTerms.h"

namespace tavo {

// A phrase number list written into a fixed area: numbers joined by ",", as the camera takes
// them. The area may already hold a list (the plate's), which the numbers are added to.
class PhraseListWriter {
public:
    // `used` bytes of the area hold a list already.
    PhraseListWriter(char* area, std::size_t capacity, std::size_t used = 0)
        : area_(area), capacity_(capacity), size_(used) {}

    // Adds one phrase number (0..145), after a "," when the list is not empty. False, and
    // nothing added, when it does not fit.
    bool AddNumber(int phrase);

    std::size_t Size() const { return size_; }
    GbkView View() const { return AsGbk(std::string_view(area_, size_)); }
    // Takes the list back to an earlier size (what was added since is dropped).
    void Rewind(std::size_t size) {
        if (size < size_)
            size_ = size;
    }

private:
    char* area_;
    std::size_t capacity_;
    std::size_t size_;
};

// What the camera is told of a decision.
struct SpokenDecision {
    VehicleDecision Decision = VehicleDecision::Unknown;
    // The listed vehicle's category (not looked at for denied, suspect and unknown).
    VehicleCategory Category = VehicleCategory::Monthly;
    Lane Greeting = Lane::None;
    // The listed end date, spoken for expiring and expired (which have one).
    CalendarDate ValidTo;
};

// The most bytes AppendDecisionPhrases adds ("," included): an area this much larger than the
// plate's list always has room.
constexpr std::size_t kMostDecisionPhraseBytes = 64;

// Adds the decision's phrase numbers to the list, all or none: false, and the list as it was,
// when they do not fit.
bool AppendDecisionPhrases(PhraseListWriter& list, const SpokenDecision& spoken);

// Adds a number from 1 to 99 as the camera says it: 1..9 its digit, 10 十, 11..19 十 and the
// digit, 20, 30, ... the digit and 十, 21..29, 31, ... the digit, 十 and the digit.
bool AddSpokenNumber(PhraseListWriter& list, int number);

// Adds a date: the year digit by digit, 13 年, the month as a number, 14 月, the day as a
// number, 15 日.
bool AddSpokenDate(PhraseListWriter& list, const CalendarDate& date);

} // namespace tavo
