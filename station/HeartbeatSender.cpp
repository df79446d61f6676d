// The heartbeat's thread and its timer.
#include "station/HeartbeatSender.h"

#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"
#include "tavoVersion.h"
#include "upload/ServerTarget.h"
#include "upload/UploadEvent.h"

namespace tavo {

HeartbeatSender::~HeartbeatSender() {
    Stop();
}

bool HeartbeatSender::Start(const StationSettings& settings, StationPlatform& platform) {
    UploadTarget target;
    std::string token;
    // When no target can be read, this returns false with nothing set up. poster_ stays empty, so
    // Stop and the destructor do nothing.
    if (!ReadServerTarget("HeartbeatUrl", settings.HeartbeatUrl, settings.UploadToken,
                          Utf8ToGbk("，不发送心跳"), *this, target, token))
        return false;
    platform_ = &platform;
    station_ = platform.ComputerName();
    // This is the start point from which Offer counts the uptime.
    started_ = std::chrono::steady_clock::now();
    transport_ = platform.MakeTransport();
    poster_ =
        std::make_unique<HeartbeatPoster>(*transport_, *this, std::move(target), std::move(token));
    // The poster holds a reference to *transport_, so on failure the poster is released before the
    // transport.
    if (!worker_.Start([this] { Run(); })) {
        poster_.reset();
        transport_.reset();
        return false;
    }
    // A timer that will not start is not fatal; the sender still counts as started.
    if (!platform.StartTimer(StationTimer::Heartbeat,
                             std::chrono::seconds(settings.HeartbeatSeconds)))
        ErrorLog(Utf8ToGbk("心跳定时器无法启动，只在启动时发送一次心跳"));
    return true;
}

void HeartbeatSender::Stop() {
    // poster_ doubles as the started flag, so calling Stop after a failed start or a second time
    // returns here.
    if (!poster_)
        return;
    // The timer stops first so that no new heartbeats are offered. The poster is cancelled so that
    // a post in progress returns, and the join comes before the poster and transport are freed,
    // which the worker still uses.
    platform_->StopTimer(StationTimer::Heartbeat);
    worker_.RequestStop();
    poster_->Cancel();
    worker_.Join();
    poster_.reset();
    transport_.reset();
}

void HeartbeatSender::Recorded(const TResultRecord& record) {
    // A result handled again is the same car, not a new result of its camera.
    if (!On() || record.State == ResultState::Again)
        return;
    lastResults_[SideKeyOf(record.CameraId)] =
        LastResult{record.ReceivedAt, LocalUtcOffsetMinutes(record.ReceivedAt)};
}

void HeartbeatSender::Offer(HeartbeatState state) {
    if (!On())
        return;
    state.Station = station_;
    state.Version = TAVO_VERSION_TEXT;
    state.Time = NowLocal();
    state.UtcOffsetMinutes = LocalUtcOffsetMinutes(state.Time);
    state.UptimeSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now() - started_)
                              .count();
    // A camera with no result since start is sent with HasResult false and no time.
    for (HeartbeatCamera& camera : state.Cameras) {
        const auto last = lastResults_.find(camera.Side);
        camera.HasResult = last != lastResults_.end();
        if (camera.HasResult) {
            camera.LastResultTime = last->second.Time;
            camera.LastResultUtcOffsetMinutes = last->second.UtcOffsetMinutes;
        }
    }
    // Several offers made before the worker wakes collapse into a single post: the flag is only
    // set, and the worker posts whichever state is latest.
    poster_->Offer(std::move(state));
    {
        const auto lock = worker_.Lock();
        offered_ = true;
    }
    worker_.Wake();
}

void HeartbeatSender::Run() {
    for (;;) {
        {
            auto lock = worker_.Lock();
            // Wait returns false once a stop is requested, and that ends the thread.
            if (!worker_.Wait(lock, [this] { return offered_; }))
                return;
            offered_ = false;
        }
        // An error in one post is logged and the loop goes on waiting for the next offer.
        RunGuarded(
            [this] { poster_->PostLatest(); },
            [](const Raised& raised) { ErrorLog(Utf8ToGbk("心跳线程出错：") + raised.What); });
    }
}

void HeartbeatSender::UploadError(const GbkBytes& gbkLine) {
    ErrorLog(gbkLine);
}

void HeartbeatSender::UploadDebug(const GbkBytes& gbkLine) {
    DebugLog(gbkLine);
}

void HeartbeatSender::UploadAlarm(const GbkBytes&) {
    // The heartbeat raises no alarm: a failing one is its error line.
}

} // namespace tavo
