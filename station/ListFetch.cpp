// The vehicle list's fetch from the site's server, on its thread.
#include "app/StationListServer.h"

#include <cstdio>

#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "common/tavoLogUnit.h"
#include "vehicles/VehicleList.h"
#include "tavoVersion.h"
#include "upload/ServerTarget.h"
#include "upload/WinHttpTransport.h"

namespace tavo {

StationListServer::~StationListServer() {
    Stop();
}

bool StationListServer::Configure(const StationSettings& settings) {
    if (settings.VehicleListUrl.empty())
        return false;
    if (!settings.VehicleList) {
        ErrorLog(Utf8ToGbk("设置了 [STATION] VehicleListUrl，但车辆名单未开启（VehicleList=1），"
                           "不从服务器获取车辆名单"));
        return false;
    }
    std::string token;
    if (!ReadServerTarget("VehicleListUrl", settings.VehicleListUrl, settings.UploadToken,
                          Utf8ToGbk("，不从服务器获取车辆名单"), *this, settings_.Target, token))
        return false;
    settings_.Token = std::move(token);
    interval_ = std::chrono::seconds(settings.VehicleListSeconds);
    configured_ = true;
    return true;
}

void StationListServer::Start(StationVehicles& vehicles, HWND alarmWindow) {
    if (!configured_ || fetch_)
        return;
    vehicles_ = &vehicles;
    alarmWindow_ = alarmWindow;
    transport_ = MakeWinHttpTransport("tavoCamera/" TAVO_VERSION_TEXT);
    fetch_ = std::make_unique<VehicleListFetch>(
        *transport_, *this, settings_,
        [this](const std::string& body, GbkBytes& why) { return Take(body, why); });
    if (!worker_.Start([this] { Run(); })) {
        fetch_.reset();
        transport_.reset();
    }
}

void StationListServer::Stop() {
    if (!fetch_)
        return;
    worker_.RequestStop();
    fetch_->Cancel();
    worker_.Join();
    fetch_.reset();
    transport_.reset();
}

std::string StationListServer::ETag() const {
    const std::lock_guard lock(mutex_);
    return etag_;
}

GbkBytes StationListServer::LastUpdate() const {
    const std::lock_guard lock(mutex_);
    return lastUpdate_;
}

GbkBytes StationListServer::AlarmText() const {
    const std::lock_guard lock(mutex_);
    return alarmText_;
}

void StationListServer::Run() {
    for (;;) {
        RunGuarded(
            [this] {
                const ListCheck check = fetch_->Check(std::chrono::steady_clock::now());
                if (check != ListCheck::Failed) {
                    GbkBytes now = TrimText(LogLineStamp(NowLocal()));
                    const std::lock_guard lock(mutex_);
                    lastUpdate_ = std::move(now);
                    if (check == ListCheck::Taken)
                        etag_ = fetch_->ETag();
                }
                PutBackFile();
            },
            [](const Raised& raised) { ErrorLog(Utf8ToGbk("车辆名单获取出错：") + raised.What); });
        auto lock = worker_.Lock();
        if (!worker_.WaitUntil(lock, std::chrono::steady_clock::now() + interval_,
                               [] { return false; }))
            return;
    }
}

bool StationListServer::Take(const std::string& body, GbkBytes& why) {
    if (body == lastBody_)
        return true; // the list in use (a server without ETags sends it whole each time)
    VehicleListReading reading = ParseVehicleList(body);
    if (!reading.Usable) {
        why = reading.Failure;
        return false;
    }
    // Told once for each version of the list.
    for (const GbkBytes& line : SkippedLineLogLines(reading.Skipped))
        ErrorLog(Utf8ToGbk("服务器的") + line);
    Bytes text = VehicleListFileText(reading.List.Vehicles());
    const std::filesystem::path path = ProgramPath(kVehicleListPath);
    Bytes onDisk;
    if (ReadWholeHostFile(path, onDisk) && onDisk == text)
        vehicles_->Use(std::move(reading.List)); // the file holds it already: Vehicles.bak stays
    else
        vehicles_->UseAndSave(std::move(reading.List));
    written_ = std::move(text);
    lastBody_ = body;
    return true;
}

void StationListServer::PutBackFile() {
    if (lastBody_.empty())
        return;
    const std::filesystem::path path = ProgramPath(kVehicleListPath);
    Bytes onDisk;
    if (ReadWholeHostFile(path, onDisk) && onDisk == written_)
        return;
    if (SaveVehicleListFile(path, written_))
        DebugLog(Utf8ToGbk("车辆名单文件与服务器的名单不同（名单由服务器管理），已恢复：") +
                 GbkBytes(kVehicleListPath));
    else
        ErrorLog(Utf8ToGbk("车辆名单文件无法恢复为服务器的名单：") + GbkBytes(kVehicleListPath));
}

void StationListServer::UploadError(const GbkBytes& gbkLine) {
    ErrorLog(gbkLine);
}

void StationListServer::UploadDebug(const GbkBytes& gbkLine) {
    DebugLog(gbkLine);
}

void StationListServer::UploadAlarm(const GbkBytes& gbkText) {
    // The fetch's thread never touches the window: the balloon is shown on the window thread.
    const std::lock_guard lock(mutex_);
    alarmText_ = gbkText;
    if (alarmWindow_ != nullptr)
        PostMessageW(alarmWindow_, WM_LIST_ALARM, 0, 0);
}

std::string VehicleFileTimeText() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME time{};
    if (!GetFileAttributesExW(ProgramPath(kVehicleListPath).c_str(), GetFileExInfoStandard,
                              &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &time))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    return text;
}

} // namespace tavo
