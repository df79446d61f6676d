// The event feed wired to the station.
#include "station/EventUpload.h"

#include <chrono>
#include <exception>
#include <string>

#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"
#include "records/DecisionText.h"

namespace tavo {

namespace {

// A record without a decision gives an empty vehicle, so its event carries no category, owner,
// listed plate, decision or validity.
EventVehicle VehicleOfRecord(const TResultRecord& record) {
    EventVehicle vehicle;
    if (!record.Decision)
        return vehicle;
    DecisionEventFields fields = EventFieldsOf(*record.Decision);
    vehicle.Category = std::move(fields.Category);
    vehicle.Owner = std::move(fields.Owner);
    vehicle.ListedPlate = std::move(fields.ListedPlate);
    vehicle.Decision = std::move(fields.Decision);
    vehicle.ValidTo = std::move(fields.ValidTo);
    return vehicle;
}

std::string NumberText(std::int64_t value) {
    return std::to_string(value);
}

// A UTC instant (milliseconds since 1970) as events write times: "2024-03-05T08:00:00.000+00:00".
std::string UtcText(std::int64_t utcMilliseconds) {
    using namespace std::chrono;
    // The day is taken with floor rather than truncation, so an instant before 1970 still falls on
    // its own day: -1 ms gives 1969-12-31, 23:59:59.999. The hours, minutes, seconds and
    // milliseconds come from what is left after that day's midnight.
    const sys_time<milliseconds> instant{milliseconds(utcMilliseconds)};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{instant - day};
    LocalTime time;
    time.year = static_cast<int>(date.year());
    time.month = static_cast<int>(static_cast<unsigned>(date.month()));
    time.day = static_cast<int>(static_cast<unsigned>(date.day()));
    time.hour = static_cast<int>(clock.hours().count());
    time.minute = static_cast<int>(clock.minutes().count());
    time.second = static_cast<int>(clock.seconds().count());
    time.millisecond = static_cast<int>(clock.subseconds().count());
    // The fields are already UTC, so they are written with offset 0.
    return IsoLocalTime(time, 0);
}

EventParking ParkingOfRecord(const TResultRecord& record) {
    // This needs record.Parking to be set; EventOfRecord calls this only when it is.
    const RecordParking& parking = *record.Parking;
    EventParking event;
    // A StayId of 0 means no stay. stayId stays empty, and so do entryId and entryTime (see the
    // test below).
    if (parking.StayId != 0)
        event.StayId = NumberText(static_cast<std::int64_t>(parking.StayId));
    // The entry of the stay named: this read for the stay it opened, else the one it found.
    const bool opened = parking.State == StayState::Inside;
    // When this read opened the stay (state Inside), the entry is the read itself: its own id and
    // read time. Otherwise the entry is the one the read found, with that entry's id and time.
    const std::string entryId = opened ? GbkToUtf8(record.Id) : GbkToUtf8(parking.EntryId);
    const std::int64_t entryUtc =
        opened ? parking.ReadUtcMilliseconds : parking.EntryUtcMilliseconds;
    if (parking.StayId != 0 && !entryId.empty()) {
        event.EntryId = entryId;
        event.EntryTime = UtcText(entryUtc);
    }
    // Minutes and the due are written only for a stay this read closed (Out).
    if (parking.State == StayState::Out) {
        event.Minutes = NumberText(parking.Minutes);
        event.DueFen = NumberText(parking.DueFen);
    }
    if (parking.State)
        event.StayState = std::string(StayStateWord(*parking.State));
    if (parking.SpacesLeft)
        event.SpacesLeft = NumberText(*parking.SpacesLeft);
    return event;
}

} // namespace

// The vehicle part is filled when the list is on or car-park columns are present. The car-park
// part is filled only when they are present.
UploadEvent EventOfRecord(const TResultRecord& record, const GbkBytes& station, bool vehicleList) {
    UploadEvent event;
    event.Id = GbkToUtf8(record.Id);
    event.Station = station;
    event.Side = SideKeyOf(record.CameraId);
    event.CameraAddress = record.Address;
    event.Plate = record.Plate;
    event.Time = record.ReceivedAt;
    // The offset is worked out for ReceivedAt itself, so it is the offset in force at that local
    // time.
    event.UtcOffsetMinutes = LocalUtcOffsetMinutes(record.ReceivedAt);
    event.State = GbkToUtf8(ResultStateName(record.State));
    event.FullPicture = record.FullPicturePath;
    event.CloseUpPicture = record.CloseUpPicturePath;
    if (vehicleList || record.Parking)
        event.Vehicle = VehicleOfRecord(record);
    if (record.Parking)
        event.Parking = ParkingOfRecord(record);
    return event;
}

EventUpload::~EventUpload() {
    feed_.Stop();
}

void EventUpload::Start(const StationSettings& settings, StationPlatform& platform) {
    platform_ = &platform;
    station_ = platform.ComputerName();
    vehicleList_ = settings.VehicleList;
    FeedSettings feed;
    feed.Url = settings.UploadUrl;
    feed.Token = settings.UploadToken;
    feed.Pictures = settings.UploadPictures;
    feed.Keep = settings.UploadKeep;
    // The platform is captured by reference for the feed's transports, so it has to outlive the
    // feed.
    feed_.Start(
        feed, ProgramPath("Log\\Outbox"), [&platform] { return platform.MakeTransport(); },
        ReadArchivePicture);
}

EventQueued EventUpload::Record(const TResultRecord& record) {
    // A result handled again is the same car: the server has its event already.
    if (!feed_.On() || record.State == ResultState::Again || record.State == ResultState::Repeat)
        return EventQueued::NotQueued;
    // Any exception is logged and reported as NotQueued, so a failed write reaches the caller as
    // an event not queued.
    try {
        return feed_.Add(EventOfRecord(record, station_, vehicleList_));
    } catch (const std::exception& error) {
        // The result itself is handled; only its event is lost.
        ErrorLog(Utf8ToGbk("上传事件未能写入：") + AsGbk(error.what()));
        return EventQueued::NotQueued;
    }
}

// Unlike Record, this checks neither feed_.On() nor the result's state; what is queued is left to
// feed_.AddJson.
EventQueued EventUpload::RecordBoothEvent(std::string id, std::string json) {
    try {
        return feed_.AddJson(std::move(id), std::move(json));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("上传事件未能写入：") + AsGbk(error.what()));
        return EventQueued::NotQueued;
    }
}

void EventUpload::Retry() {
    try {
        feed_.Retry();
    } catch (const std::exception& error) {
        // Out of memory: the events keep waiting for the next try.
        ErrorLog(Utf8ToGbk("上传事件未能写入：") + AsGbk(error.what()));
    }
}

void EventUpload::Stop() {
    feed_.Stop();
}

void EventUpload::UploadError(const GbkBytes& gbkLine) {
    ErrorLog(gbkLine);
}

void EventUpload::UploadDebug(const GbkBytes& gbkLine) {
    DebugLog(gbkLine);
}

void EventUpload::UploadAlarm(const GbkBytes& gbkText) {
    // The sender's thread never touches the window: the balloon is shown on the window thread.
    std::lock_guard lock(alarmMutex_);
    alarmText_ = gbkText;
    // Before Start there is no platform: the text is kept but no message is posted.
    if (platform_ != nullptr)
        platform_->Post(StationMessage::UploadAlarm);
}

GbkBytes EventUpload::AlarmText() const {
    std::lock_guard lock(alarmMutex_);
    return alarmText_;
}

} // namespace tavo
