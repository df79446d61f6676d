// The booth's events for the site's server, beside the recognitions' (upload/UploadEvent.h): one
// flat JSON object of strings with a "type" ("payment", "stayChange"), as the heartbeat has its
// type, and an id from the same sequence as the recognitions' so the server drops a second copy.
#pragma once

#include <string>
#include <vector>

#include "common/Bytes.h"
#include "parking/BoothTerms.h"

namespace tavo {

// The event of one decision at the exit: its rows (one, or two when a balance and cash shared
// the fee), all of one id. UTF-8 JSON, every value a string, in this order: type "payment", id,
// station, time (the decision's, ISO 8601 with the offset), stayId (empty for none), exitId,
// plate (as read), plateCorrected, category, action (BoothActionWord), way (the guard's row's;
// "balance" when the balance paid it all), dueFen, paidFen (of all rows), balanceFen (the
// balance's row's part, "0" without one), reason, operator, shift (empty for none). No rows: an
// empty text (no event).
// {"type":"payment","id":"20261213T060709123Z-00000007-1a2b3c4d","station":"GATE-PC",
//  "time":"2026-12-13T14:07:09.123+08:00","stayId":"42","exitId":"...","plate":"闽AR2S46",
//  "plateCorrected":"闽AR2346","category":"储值车","action":"paid","way":"cash","dueFen":"900",
//  "paidFen":"900","balanceFen":"400","reason":"","operator":"张三","shift":"3"}
std::string PaymentEventJson(const std::vector<Payment>& rows, const GbkBytes& station,
                             int utcOffsetMinutes);

// The event of one change among the cars inside. UTF-8 JSON, every value a string, in this
// order: type "stayChange", id, station, time, change (StayChangeWord), stayId, plate, oldPlate
// (a correction's plate before), entryTime (a manual entry's, ISO 8601; empty otherwise), reason,
// operator, shift.
std::string StayChangeEventJson(const StayChange& change, const GbkBytes& station,
                                int utcOffsetMinutes);

} // namespace tavo
