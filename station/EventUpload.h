// The station's side of the event feed: turns the record of each handled result into an event for
// the outbox, gives the feed the platform's transport and the archive's pictures, and writes the
// feed's lines to the logs (from the window thread or the sender's, one line at a time).
#pragma once

#include <mutex>

#include "common/Bytes.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"
#include "station/StationPlatform.h"
#include "upload/EventFeed.h"
#include "upload/UploadEvent.h"

namespace tavo {

// The event of a result record: the recognition's id, side (SideKeyOf: the same rule as the
// index's), address, plate as the camera gave it, time with its offset, state and the archived
// pictures' paths, from the station `station`; with `vehicleList` also the record's decision
// (category, owner, listedPlate, decision, validTo; empty for an empty plate); with the car park's
// columns in the record (Parking=1) those too, and the car park's (stayId, entryId, entryTime,
// minutes, dueFen, stayState, spacesLeft when counted).
UploadEvent EventOfRecord(const TResultRecord& record, const GbkBytes& station,
                          bool vehicleList = false);

class EventUpload final : public UploadReports {
public:
    EventUpload() = default;
    ~EventUpload() override;
    EventUpload(const EventUpload&) = delete;
    EventUpload& operator=(const EventUpload&) = delete;

    // Window thread, in the creation step: switches the feed on when UploadUrl is set. A long
    // failure of delivery posts StationMessage::UploadAlarm through `platform`, which gives the
    // transport and the station's name too.
    void Start(const StationSettings& settings, StationPlatform& platform);
    // Whether the feed is on.
    bool On() const { return feed_.On(); }
    // Window thread, after each result: the event goes to the outbox (nothing when off, and
    // nothing for a result handled again or a repeat: NotQueued). Waiting: the outbox cannot take
    // it now; it waits in memory and is written before any newer event, so the result's index line
    // may be written. Nothing is raised.
    EventQueued Record(const TResultRecord& record);
    // Window thread, for the booth: an event of its own (a payment, a stay change) under its id,
    // the same way. Nothing is raised.
    EventQueued RecordBoothEvent(std::string id, std::string json);
    // The events waiting in memory for the outbox.
    std::size_t WaitingEvents() const { return feed_.WaitingEvents(); }
    // The computer's name the events carry.
    const GbkBytes& StationName() const { return station_; }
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
    StationPlatform* platform_ = nullptr;
    mutable std::mutex alarmMutex_;
    GbkBytes alarmText_;
    EventFeed feed_{*this};
};

} // namespace tavo
