// The event the station posts for every result it handles: what it is made of, its JSON text
// (UTF-8, one flat object of strings), and the reading back of that text from the outbox.
//
// {"id":"20240305T060709123Z-00000001-1a2b3c4d","station":"GATE-PC","side":"left",
//  "cameraAddress":"192.168.1.100","plate":"闽AR2346","time":"2024-03-05T14:07:09.123+08:00",
//  "state":"handled","fullPicture":"Log\\192.168.1.100\\2024\\03\\05\\...jpg",
//  "closeUpPicture":"Log\\192.168.1.100\\2024\\03\\05\\..._plate.jpg"}
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/Clock.h"

namespace tavo {

// The vehicle list's fields of an event, present only with the list on; all empty for an empty
// plate, which gets no decision.
struct EventVehicle {
    GbkBytes Category;    // GBK: the listed category, 临时车 for a vehicle not listed
    GbkBytes Owner;       // GBK: the listed name
    GbkBytes ListedPlate; // GBK: the plate as the list writes it
    std::string
        Decision; // "allowed", "expiring", "expired", "notyet", "denied", "suspect", "unknown"
    std::string ValidTo; // "yyyy-mm-dd", empty when the vehicle has no end date
};

// The car park's fields of an event, present only with the car park on (a repeat makes no event).
// Every value a string, as every event field is; empty where the read has none.
struct EventParking {
    std::string StayId;    // the stay the read opened, closed or made
    std::string EntryId;   // the entry read's id of that stay
    std::string EntryTime; // its time, ISO 8601 in UTC ("...Z" as +00:00)
    std::string Minutes;   // for a read that closed a stay
    std::string DueFen;    // likewise, whole fen
    std::string StayState; // "inside", "out", "noexit", "noentry"; empty for no stay (full)
    std::optional<std::string> SpacesLeft; // when spaces are counted
};

struct UploadEvent {
    std::string Id;           // ASCII: the recognition's id, made when the result arrived
    GbkBytes Station;         // GBK: the computer's name
    std::string Side;         // "left" or "right" (a camera of neither side: its number)
    GbkBytes CameraAddress;   // GBK, as the camera gave it
    GbkBytes Plate;           // GBK
    LocalTime Time;           // when the result reached the station, local time
    int UtcOffsetMinutes = 0; // the local time's offset from UTC then (east positive)
    std::string State;        // "handled", "offline" or "dropped" (a re-handle makes no event)
    GbkBytes FullPicture;     // GBK path relative to the program folder; empty when not archived
    GbkBytes CloseUpPicture;  // likewise
    // Then, with the vehicle list on: category, owner, listedPlate, decision, validTo.
    std::optional<EventVehicle> Vehicle;
    // Then, with the car park on: stayId, entryId, entryTime, minutes, dueFen, stayState,
    // spacesLeft (when counted).
    std::optional<EventParking> Parking;
};

// The event as one JSON object in UTF-8, its fields in the order above.
std::string EventJson(const UploadEvent& event);

// "2024-03-05T14:07:09.123+08:00": ISO 8601 with milliseconds and the offset ("+00:00" for UTC).
std::string IsoLocalTime(const LocalTime& time, int utcOffsetMinutes);

// A text as the contents of a JSON string (without the quotes): '"', '\' and control characters
// escaped, everything else as it is. The text must be UTF-8.
std::string JsonEscape(std::string_view utf8);

// Reads one JSON object whose values are all strings into `fields` (UTF-8, escapes undone).
// False when the text is anything else (another value type, a repeated key, trailing text, a
// malformed escape); `fields` is then unspecified.
bool ReadFlatJson(std::string_view json, std::map<std::string, std::string>& fields);

// Whether a text is an event as the outbox keeps it: one flat JSON object of strings (as
// ReadFlatJson takes it) with a non-empty "id" of printable ASCII without '\', '/', ':' or '"' (so
// it can name a file and stand in a header). True with the id.
bool EventIdOf(std::string_view json, std::string& id);

// The offset from UTC, in minutes east, of this computer's local time at that moment
// (UploadEvent_posix.cpp, UploadEvent_win.cpp). 0 when it cannot be told.
int LocalUtcOffsetMinutes(const LocalTime& time);

} // namespace tavo
