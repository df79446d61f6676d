// The station's side of the event feed: turns the record of each handled result into an event for
// the outbox, gives the feed the WinHTTP transport and the archive's pictures, and writes the
// feed's lines to the logs (from the window thread or the sender's, one line at a time).
#pragma once

#include <windows.h>

#include <mutex>

#include "common/Bytes.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"
#include "upload/EventFeed.h"
#include "upload/UploadEvent.h"

namespace tavo {

// Posted to the window given to StationUpload::Start when delivery has failed for a long time;
// its handler shows StationUpload::AlarmText in a tray balloon. wParam and lParam are 0.
constexpr UINT WM_UPLOAD_ALARM = WM_USER + 118; // 0x476

// This computer's name (GBK): the station's name in events and heartbeats.
GbkBytes ComputerName();

// The event of a result record: the recognition's id, side (SideKeyOf: the same rule as the
// index's), address, plate as the camera gave it, time with its offset, state and the archived
// pictures' paths, from the station `station`; with `vehicleList` also the record's decision
// (category, owner, listedPlate, decision, validTo; empty for an empty plate).
UploadEvent EventOfRecord(const TResultRecord& record, const GbkBytes& station,
                          bool vehicleList = false);

class StationUpload final : public UploadReports {
public:
    StationUpload() = default;
    ~StationUpload() override;
    StationUpload(const StationUpload&) = delete;
    StationUpload& operator=(const StationUpload&) = delete;

    // Window thread, in the creation step: switches the feed on when UploadUrl is set.
    // `alarmWindow` receives WM_UPLOAD_ALARM.
    void Start(const StationSettings& settings, HWND alarmWindow);
    // Whether the feed is on.
    bool On() const { return feed_.On(); }
    // Window thread, after each result: the event goes to the outbox (nothing when off, and
    // nothing for a result handled again: NotQueued). Waiting: the outbox cannot take it now; it
    // waits in memory and is written before any newer event, so the result's index line may be
    // written. Nothing is raised.
    EventQueued Record(const TResultRecord& record);
    // Window thread, on a retry timer: events waiting in memory are written, as far as the
    // outbox takes them now.
    void Retry();
    // Window thread, in the destroy step: writes the events waiting in memory (one more try) and
    // stops the sender; what waits stays in the outbox.
    void Stop();
    // Window thread, for the heartbeat: the events not yet delivered, and those in rejected\.
    std::size_t Undelivered() const { return feed_.Undelivered(); }
    std::size_t Rejected() const { return feed_.Rejected(); }

    void UploadError(const GbkBytes& gbkLine) override;
    void UploadDebug(const GbkBytes& gbkLine) override;
    void UploadAlarm(const GbkBytes& gbkText) override;
    // The text of the last alarm (GBK), for the balloon.
    GbkBytes AlarmText() const;

private:
    GbkBytes station_;
    bool vehicleList_ = false;
    HWND alarmWindow_ = nullptr;
    mutable std::mutex alarmMutex_;
    GbkBytes alarmText_;
    EventFeed feed_{*this};
};

} // namespace tavo
