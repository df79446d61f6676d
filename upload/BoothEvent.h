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
// the fee), all of one id. UTF-8 JSON.
std::string PaymentEventJson(const std::vector<Payment>& rows, const GbkBytes& station,
                             int utcOffsetMinutes);

// The event of one change among the cars inside. UTF-8 JSON.
std::string StayChangeEventJson(const StayChange& change, const GbkBytes& station,
                                int utcOffsetMinutes);

} // namespace tavo
