// What became of one result a camera delivered: the record that the window thread hands on once
// the result is handled (or known to be lost), for the daily recognition index and the event feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/ParkingTerms.h"
#include "common/VehicleTerms.h"

namespace tavo {

enum class ResultState : std::uint8_t {
    Handled, // the camera was online: archived, shown and sent as far as each step succeeded
    Offline, // the camera was offline when the result was handled: nothing archived or sent
    Dropped, // lost while waiting: the waiting results were full, or no message announced it
    Again,   // handled once more at another program's request: the same recognition, no new car
    Repeat,  // (car park) the same plate by the same camera again soon: no new car
};

// The state's name in the daily index and in events: "handled", "offline", "dropped", "again" or
// "repeat".
constexpr GbkView ResultStateName(ResultState state) {
    switch (state) {
    case ResultState::Offline:
        return "offline";
    case ResultState::Dropped:
        return "dropped";
    case ResultState::Again:
        return "again";
    case ResultState::Repeat:
        return "repeat";
    case ResultState::Handled:
        break;
    }
    return "handled";
}

// The vehicle list's decision for a result, as its record carries it: whole texts, copied from
// the listed vehicle on the window thread.
struct RecordDecision {
    VehicleDecision Decision = VehicleDecision::Unknown;
    GbkBytes Category;                   // the listed category (GBK), 临时车 for unknown
    GbkBytes Name;                       // the listed name (GBK), empty for unknown
    GbkBytes ListedPlate;                // the plate as the list writes it (GBK), empty for unknown
    std::optional<CalendarDate> ValidTo; // the listed end date, none for unknown or no end
    bool Tolerant = false;               // found by a look-alike or a misread province
};

// What a read did at the car park's gates, as its record carries it (with Parking=1): what the
// callback decided and spoke, and the stay the window thread opened or closed for it.
struct RecordParking {
    ParkingOutcome Outcome = ParkingOutcome::None; // Repeat for a repeat
    std::uint64_t StayId = 0; // the stay the read opened, closed (out) or made (noentry); 0 none
    GbkBytes EntryId; // the entry read's id of the stay closed; a repeat's: the first read's
    std::int64_t EntryUtcMilliseconds = 0; // that entry's time (0: none)
    std::int64_t ReadUtcMilliseconds = 0;  // this read's time, from its id
    bool Closed = false; // the read closed a stay (out, noexit): minutes and due are its
    std::int64_t Minutes = 0;
    std::int64_t DueFen = 0;
    // An exit of a 储值车 with a balance: what the balance paid of DueFen and the balance left, as
    // the camera said them (the rest, DueFen - FromBalanceFen, is the guard's to take).
    bool HasBalance = false;
    std::int64_t FromBalanceFen = 0;
    std::int64_t BalanceLeftFen = 0;
    std::optional<StayState> State;         // the stay's state after the read (none: no stay)
    std::optional<std::int32_t> SpacesLeft; // after the read, when spaces are counted
};

struct TResultRecord {
    GbkBytes Id;                 // the recognition's id, made when it arrived (ASCII)
    std::int32_t CameraId = 0;   // 3 for the left camera, 13 for the right one
    GbkBytes Address;            // GBK, as the camera gave it
    GbkBytes Plate;              // GBK, as the camera gave it (not trimmed)
    LocalTime ReceivedAt;        // when the result reached the station
    bool Online = false;         // the camera's state when the result was handled
    GbkBytes FullPicturePath;    // relative to the program folder; empty when not archived
    GbkBytes CloseUpPicturePath; // likewise
    // Results of the sends; empty when the send was not made.
    std::optional<bool> Broadcast; // the spoken phrase list (library thread)
    std::optional<bool> Serial;    // the bare plate text to the serial port (library thread)
    std::optional<bool> Command48;
    std::optional<bool> Command98;
    // A result handled again keeps its id and its time of arrival.
    ResultState State = ResultState::Handled;
    // The callback's decision; none when the vehicle list is off or the plate is empty.
    std::optional<RecordDecision> Decision;
    // The car park's part; none with it off.
    std::optional<RecordParking> Parking;
};

} // namespace tavo
