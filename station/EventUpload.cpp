// The event feed wired to the station.
#include "station/EventUpload.h"

#include <exception>
#include <string>

#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"
#include "records/DecisionText.h"

namespace tavo {

namespace {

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

} // namespace

UploadEvent EventOfRecord(const TResultRecord& record, const GbkBytes& station, bool vehicleList) {
    UploadEvent event;
    event.Id = GbkToUtf8(record.Id);
    event.Station = station;
    event.Side = SideKeyOf(record.CameraId);
    event.CameraAddress = record.Address;
    event.Plate = record.Plate;
    event.Time = record.ReceivedAt;
    event.UtcOffsetMinutes = LocalUtcOffsetMinutes(record.ReceivedAt);
    event.State = GbkToUtf8(ResultStateName(record.State));
    event.FullPicture = record.FullPicturePath;
    event.CloseUpPicture = record.CloseUpPicturePath;
    if (vehicleList)
        event.Vehicle = VehicleOfRecord(record);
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
    feed_.Start(
        feed, ProgramPath("Log\\Outbox"), [&platform] { return platform.MakeTransport(); },
        ReadArchivePicture);
}

EventQueued EventUpload::Record(const TResultRecord& record) {
    // A result handled again is the same car: the server has its event already.
    if (!feed_.On() || record.State == ResultState::Again)
        return EventQueued::NotQueued;
    try {
        return feed_.Add(EventOfRecord(record, station_, vehicleList_));
    } catch (const std::exception& error) {
        // The result itself is handled; only its event is lost.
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
    if (platform_ != nullptr)
        platform_->Post(StationMessage::UploadAlarm);
}

GbkBytes EventUpload::AlarmText() const {
    std::lock_guard lock(alarmMutex_);
    return alarmText_;
}

} // namespace tavo
