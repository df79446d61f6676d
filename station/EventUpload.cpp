// The event feed wired to the station.
#include "app/StationUpload.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"
#include "tavoVersion.h"
#include "upload/WinHttpTransport.h"

namespace tavo {

GbkBytes ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length))
        return GbkBytes();
    return Utf16ToGbk(std::u16string(name, name + length));
}

namespace {

// "yyyy-mm-dd", empty for none.
std::string DateText(const std::optional<CalendarDate>& date) {
    if (!date)
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date->Year),
                  static_cast<int>(date->Month), static_cast<int>(date->Day));
    return text;
}

EventVehicle VehicleOfRecord(const TResultRecord& record) {
    EventVehicle vehicle;
    if (!record.Decision)
        return vehicle;
    vehicle.Category = record.Decision->Category;
    vehicle.Owner = record.Decision->Name;
    vehicle.ListedPlate = record.Decision->ListedPlate;
    vehicle.Decision = std::string(DecisionWord(record.Decision->Decision));
    vehicle.ValidTo = DateText(record.Decision->ValidTo);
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

StationUpload::~StationUpload() {
    feed_.Stop();
}

void StationUpload::Start(const StationSettings& settings, HWND alarmWindow) {
    alarmWindow_ = alarmWindow;
    station_ = ComputerName();
    vehicleList_ = settings.VehicleList;
    FeedSettings feed;
    feed.Url = settings.UploadUrl;
    feed.Token = settings.UploadToken;
    feed.Pictures = settings.UploadPictures;
    feed.Keep = settings.UploadKeep;
    feed_.Start(
        feed, ProgramPath("Log\\Outbox"),
        [] { return MakeWinHttpTransport("tavoCamera/" TAVO_VERSION_TEXT); }, ReadArchivePicture);
}

EventQueued StationUpload::Record(const TResultRecord& record) {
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

void StationUpload::Retry() {
    try {
        feed_.Retry();
    } catch (const std::exception& error) {
        // Out of memory: the events keep waiting for the next try.
        ErrorLog(Utf8ToGbk("上传事件未能写入：") + AsGbk(error.what()));
    }
}

void StationUpload::Stop() {
    feed_.Stop();
}

void StationUpload::UploadError(const GbkBytes& gbkLine) {
    ErrorLog(gbkLine);
}

void StationUpload::UploadDebug(const GbkBytes& gbkLine) {
    DebugLog(gbkLine);
}

void StationUpload::UploadAlarm(const GbkBytes& gbkText) {
    // The sender's thread never touches the window: the balloon is shown on the window thread.
    std::lock_guard lock(alarmMutex_);
    alarmText_ = gbkText;
    if (alarmWindow_ != nullptr)
        PostMessageW(alarmWindow_, WM_UPLOAD_ALARM, 0, 0);
}

GbkBytes StationUpload::AlarmText() const {
    std::lock_guard lock(alarmMutex_);
    return alarmText_;
}

} // namespace tavo
