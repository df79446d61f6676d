// What the station needs of the platform it runs on, filled in by the program's window side
// (app/ on Windows) and by a fake in the tests: the window thread's timers, a message posted to
// the window thread from another thread, this computer's name, and the transport of the
// station's own server clients. The station calls it; it never calls back into the station: a
// timer's tick and a posted message come back as the window thread's own call of Station::Timer
// and Station::Message.
#pragma once

#include <chrono>
#include <memory>

#include "common/GbkBytes.h"
#include "upload/HttpTransport.h"

namespace tavo {

// The station's repeating timers on the window thread; each value is its window timer's id. The
// window's own timers take other ids (app/WindowMessages.h has the window's own).
enum class StationTimer : unsigned {
    CameraWatch = 1,
    // Tries the daily index's waiting lines and the events waiting for the outbox again.
    IndexRetry = 2,
    // Lets the vehicle lists replaced go once no waiting result holds them, without waiting for a
    // car.
    ListRelease = 4,
    Heartbeat = 32,
    // (Car park) Hands the index lines whose stays the store has committed to the index, and lets
    // the replaced cars inside go.
    ParkingCommits = 64,
};

// What a thread of the station's posts to the window thread.
enum class StationMessage {
    // The event feed's delivery has failed long: its alarm goes to a balloon.
    UploadAlarm,
    // The vehicle list from the site's server has failed long: its alarm goes to a balloon.
    ListAlarm,
};

class StationPlatform {
public:
    virtual ~StationPlatform() = default;
    // Window thread: starts (or starts again) a repeating timer; false when the platform could
    // not start it.
    virtual bool StartTimer(StationTimer timer, std::chrono::milliseconds interval) = 0;
    // Window thread: stops the timer; nothing when it does not run.
    virtual void StopTimer(StationTimer timer) = 0;
    // Any thread: the window thread is asked to hand the message to Station::Message.
    virtual void Post(StationMessage message) = 0;
    // This computer's name (GBK), the station's name in events and heartbeats; empty when it
    // cannot be told.
    virtual GbkBytes ComputerName() const = 0;
    // Any thread: a transport of its own for one of the station's server clients.
    virtual std::unique_ptr<HttpTransport> MakeTransport() const = 0;
};

} // namespace tavo
