// A [STATION] URL key of the site's server (VehicleListUrl, HeartbeatUrl) with UploadToken, taken
// apart as UploadUrl is, for the vehicle list's fetch and the heartbeat.
#pragma once

#include <string>

#include "common/Bytes.h"
#include "upload/UploadSender.h"
#include "upload/UploadUrl.h"

namespace tavo {

// Takes `url` (the value of the key named `key`) apart by the rules of ParseUploadUrl, and the
// token (printable ASCII, empty for none). True with both. False, with one error line that names
// the key and ends with `consequence` (GBK, e.g. "，不发送心跳"), when the URL or the token
// cannot be used; an empty URL is false without a line (the part stays off).
bool ReadServerTarget(GbkView key, GbkView url, GbkView token, GbkView consequence,
                      UploadReports& reports, UploadTarget& target, std::string& headerToken);

} // namespace tavo
