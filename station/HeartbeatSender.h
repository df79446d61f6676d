// The heartbeat wired to the station: with HeartbeatUrl set, a thread of its own with its own
// transport from the platform (WinHTTP, timeouts of 5 s) posts the latest state the window thread
// offered. The window thread fills the state every HeartbeatSeconds, on a window timer, and at
// start: it alone asks the cameras, so the poster's thread never calls the camera library, never
// touches the window and writes only through the logs. A heartbeat is never queued or repeated (a
// state not yet posted is replaced by the next one), and it shares nothing with the event feed, so
// it never waits for events nor delays them.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "common/BackgroundWorker.h"
#include "common/Bytes.h"
#include "common/GbkText.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"
#include "station/StationPlatform.h"
#include "upload/Heartbeat.h"
#include "upload/HttpTransport.h"

namespace tavo {

class HeartbeatSender final : public UploadReports {
public:
    HeartbeatSender() = default;
    ~HeartbeatSender() override;
    HeartbeatSender(const HeartbeatSender&) = delete;
    HeartbeatSender& operator=(const HeartbeatSender&) = delete;

    // Window thread: with HeartbeatUrl set (and it and UploadToken usable: else one error line),
    // starts the poster's thread and the platform's timer StationTimer::Heartbeat, whose tick the
    // station answers with Offer. False when it stays off.
    bool Start(const StationSettings& settings, StationPlatform& platform);
    bool On() const { return poster_ != nullptr; }
    // Window thread: the timer, then the poster's thread, a post under way cancelled at once.
    // A second call does nothing.
    void Stop();

    // Window thread, for each recorded result: the camera's last result time.
    void Recorded(const TResultRecord& record);
    // Window thread: fills in what the heartbeat knows itself (station, version, time, uptime,
    // each camera's last result time by its side) and has the thread post the state.
    void Offer(HeartbeatState state);

    void UploadError(const GbkBytes& gbkLine) override;
    void UploadDebug(const GbkBytes& gbkLine) override;
    void UploadAlarm(const GbkBytes& gbkText) override;

private:
    struct LastResult {
        LocalTime Time;
        int UtcOffsetMinutes = 0;
    };

    void Run();

    StationPlatform* platform_ = nullptr;
    GbkBytes station_;
    std::chrono::steady_clock::time_point started_;
    std::map<std::string, LastResult> lastResults_; // by side key; window thread only
    std::unique_ptr<HttpTransport> transport_;
    std::unique_ptr<HeartbeatPoster> poster_;
    BackgroundWorker worker_{Utf8ToGbk("心跳线程")};
    bool offered_ = false; // under worker_.Lock()
};

} // namespace tavo
