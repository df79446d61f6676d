// The car park's words.
#include "common/ParkingTerms.h"

namespace tavo {

// Each outcome but None has its own word; None, and any value outside the enumerators, falls
// through to the empty text.
std::string_view ParkingWord(ParkingOutcome outcome) {
    switch (outcome) {
    case ParkingOutcome::In:
        return "in";
    case ParkingOutcome::Out:
        return "out";
    case ParkingOutcome::Full:
        return "full";
    case ParkingOutcome::NoEntry:
        return "noentry";
    case ParkingOutcome::NoExit:
        return "noexit";
    case ParkingOutcome::Repeat:
        return "repeat";
    case ParkingOutcome::None:
        break;
    }
    return "";
}

namespace {

// StayStateOfWord searches this list, so a state missing from it can be written but never read
// back.
constexpr StayState kStates[] = {StayState::Inside, StayState::Out, StayState::NoExit,
                                 StayState::NoEntry, StayState::Removed};

} // namespace

std::string_view StayStateWord(StayState state) {
    switch (state) {
    case StayState::Inside:
        return "inside";
    case StayState::Out:
        return "out";
    case StayState::NoExit:
        return "noexit";
    case StayState::NoEntry:
        return "noentry";
    case StayState::Removed:
        break;
    }
    // Removed, and any value that is none of the cases, gives "removed".
    return "removed";
}

// The word must match exactly, case included. For example, "Out" is refused while "out" gives
// StayState::Out; `state` is left alone on false.
bool StayStateOfWord(std::string_view word, StayState& state) {
    for (const StayState candidate : kStates)
        if (StayStateWord(candidate) == word) {
            state = candidate;
            return true;
        }
    return false;
}

} // namespace tavo
