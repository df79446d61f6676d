// The heartbeat: every HeartbeatSeconds one JSON object (UTF-8) posted to HeartbeatUrl, so that
// the site's server knows which stations are alive, with their cameras, queue and disk, without
// waiting for a car.
//
// {"type":"heartbeat","station":"GATE-3","version":"1.4.0","time":"2024-03-05T14:07:09.123+08:00",
//  "uptimeSeconds":3600,"cameras":[{"side":"left","address":"192.168.1.100","online":true,
//  "lastResultTime":"2024-03-05T14:06:59.001+08:00"}],"outboxWaiting":0,"rejected":0,
//  "indexWaiting":0,"freeDiskMB":51200,"vehicleCount":120,"vehicleListVersion":"\"v7\""}
//
// The window thread fills a HeartbeatState (it alone knows the cameras; the poster never calls the
// camera library) and offers it; the poster's thread posts the latest state offered, once. A
// heartbeat is never queued or repeated: a state not yet posted is replaced by the next, and a
// failed post is simply followed by the next heartbeat. Its transport is its own, so it never
// waits for events nor delays them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "upload/HttpTransport.h"
#include "upload/UploadSender.h"
#include "upload/UploadUrl.h"

namespace tavo {

struct HeartbeatCamera {
    std::string Side;       // "left" or "right"
    GbkBytes Address;       // GBK, as set
    bool Online = false;    // what the window thread last learned
    bool HasResult = false; // a result arrived from it in this run
    LocalTime LastResultTime;
    int LastResultUtcOffsetMinutes = 0;
};

struct HeartbeatState {
    GbkBytes Station;    // GBK: the computer's name
    std::string Version; // ASCII: the station's version
    LocalTime Time;      // when the state was taken, local time
    int UtcOffsetMinutes = 0;
    std::int64_t UptimeSeconds = 0;
    std::vector<HeartbeatCamera> Cameras;
    std::int64_t OutboxWaiting = 0;
    std::int64_t Rejected = 0;
    std::int64_t IndexWaiting = 0;
    std::int64_t FreeDiskMB = 0; // of the archive's drive
    std::int64_t VehicleCount = 0;
    std::string VehicleListVersion; // UTF-8: the list's last ETag, or its file's time
    // With the car park on: the open stays, and the spaces left when they are counted.
    std::optional<std::int64_t> CarsInside;
    std::optional<std::int64_t> SpacesLeft;
};

// The heartbeat as one JSON object in UTF-8, fields in the order above: texts as strings, counts
// as numbers, `online` as true/false, `time` and `lastResultTime` as events write times
// (`lastResultTime` empty before the camera's first result).
std::string HeartbeatJson(const HeartbeatState& state);

class HeartbeatPoster {
public:
    // The transport (the heartbeat's own) and reports outlive the poster. `token`: header-safe,
    // empty for none.
    HeartbeatPoster(HttpTransport& transport, UploadReports& reports, UploadTarget target,
                    std::string token);

    // Window thread: the state for the next heartbeat, replacing one not posted yet.
    void Offer(HeartbeatState state);

    // Poster's thread: posts the latest state offered, once, and forgets it. False when none
    // was waiting or the server did not take it (2xx). Failing is one error line when it
    // starts and one debug line when it ends.
    bool PostLatest();

    // From any thread: ends a post under way, and every later one, without a line.
    void Cancel();

private:
    HttpTransport& transport_;
    UploadReports& reports_;
    const UploadTarget target_;
    const std::string token_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::optional<HeartbeatState> latest_;
    bool failing_ = false; // poster's thread only
};

} // namespace tavo
