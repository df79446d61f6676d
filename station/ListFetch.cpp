// The vehicle list's fetch from the site's server, on its thread.
#include "station/ListFetch.h"

#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "common/tavoLogUnit.h"
#include "upload/ServerTarget.h"
#include "vehicles/VehicleList.h"

namespace tavo {

// Stop does nothing when the thread never started, so destroying an unstarted fetch is fine;
// otherwise the thread is joined before the members it uses go away.
ListFetch::~ListFetch() {
    Stop();
}

bool ListFetch::Configure(const StationSettings& settings) {
    // An empty URL leaves the server list off without any log line; the URL without VehicleList=1
    // costs one error line.
    if (settings.VehicleListUrl.empty())
        return false;
    if (!settings.VehicleList) {
        ErrorLog(Utf8ToGbk("设置了 [STATION] VehicleListUrl，但车辆名单未开启（VehicleList=1），"
                           "不从服务器获取车辆名单"));
        return false;
    }
    std::string token;
    // ReadServerTarget fills settings_.Target and the token; when it fails, configured_ stays
    // false and a later Start does nothing.
    if (!ReadServerTarget("VehicleListUrl", settings.VehicleListUrl, settings.UploadToken,
                          Utf8ToGbk("，不从服务器获取车辆名单"), *this, settings_.Target, token))
        return false;
    settings_.Token = std::move(token);
    // Configure sets the wait between checks here; the 300 s default applies only when this line
    // is never reached.
    interval_ = std::chrono::seconds(settings.VehicleListSeconds);
    configured_ = true;
    return true;
}

void ListFetch::Start(ListInUse& vehicles, StationPlatform& platform) {
    // Start runs only after a successful Configure and only once; a non-null fetch_ is what marks
    // the thread as running.
    if (!configured_ || fetch_)
        return;
    vehicles_ = &vehicles;
    platform_ = &platform;
    transport_ = platform.MakeTransport();
    // Each body the fetch accepts goes to Take, on the fetch's thread.
    fetch_ = std::make_unique<VehicleListFetch>(
        *transport_, *this, settings_,
        [this](const std::string& body, GbkBytes& why) { return Take(body, why); });
    // If the thread cannot start, both objects are dropped, so On() is false and Stop does
    // nothing.
    if (!worker_.Start([this] { Run(); })) {
        fetch_.reset();
        transport_.reset();
    }
}

void ListFetch::Stop() {
    if (!fetch_)
        return;
    // The stop request ends the wait between checks and Cancel ends a post under way. Join comes
    // before the resets because the thread uses fetch_, and fetch_ holds *transport_, so fetch_
    // goes first.
    worker_.RequestStop();
    fetch_->Cancel();
    worker_.Join();
    fetch_.reset();
    transport_.reset();
}

std::string ListFetch::ETag() const {
    const std::lock_guard lock(mutex_);
    return etag_;
}

GbkBytes ListFetch::LastUpdate() const {
    const std::lock_guard lock(mutex_);
    return lastUpdate_;
}

GbkBytes ListFetch::AlarmText() const {
    const std::lock_guard lock(mutex_);
    return alarmText_;
}

void ListFetch::Run() {
    for (;;) {
        RunGuarded(
            [this] {
                // A Failed check leaves lastUpdate_ and etag_ unchanged. Any other outcome means
                // the list in use is the server's, so the time is stamped, and only Taken brings a
                // new ETag.
                const ListCheck check = fetch_->Check(std::chrono::steady_clock::now());
                if (check != ListCheck::Failed) {
                    // The stamp is made before the lock so that the lock covers only the
                    // assignments.
                    GbkBytes now = TrimText(LogLineStamp(NowLocal()));
                    const std::lock_guard lock(mutex_);
                    lastUpdate_ = std::move(now);
                    if (check == ListCheck::Taken)
                        etag_ = fetch_->ETag();
                }
                // Runs after every check, failed or not, so a hand edit is undone even while the
                // server cannot be reached.
                PutBackFile();
            },
            [](const Raised& raised) { ErrorLog(Utf8ToGbk("车辆名单获取出错：") + raised.What); });
        auto lock = worker_.Lock();
        // The predicate is never true, so the wait lasts the interval unless a stop cuts it short;
        // a false return ends the thread.
        if (!worker_.WaitUntil(lock, std::chrono::steady_clock::now() + interval_,
                               [] { return false; }))
            return;
    }
}

bool ListFetch::Take(const std::string& body, GbkBytes& why) {
    // A body equal to the last one taken is accepted without parsing or writing anything.
    if (body == lastBody_)
        return true; // the list in use (a server without ETags sends it whole each time)
    // A refused body changes nothing: the list in use stays, and nothing is written.
    VehicleListReading reading = ParseVehicleList(body, [this] { return worker_.StopRequested(); });
    if (!reading.Usable) {
        why = reading.Failure;
        return false;
    }
    // Told once for each version of the list.
    for (const GbkBytes& line : SkippedLineLogLines(reading.Skipped, reading.SkippedCount))
        ErrorLog(Utf8ToGbk("服务器的") + line);
    Bytes text = VehicleListFileText(reading.List.Vehicles());
    const std::filesystem::path path = ProgramPath(kVehicleListPath);
    Bytes onDisk;
    // When the file already holds exactly this text it is not rewritten; otherwise UseAndSave
    // writes it, and its result is not checked here.
    if (ReadWholeHostFile(path, onDisk) && onDisk == text)
        vehicles_->Use(std::move(reading.List)); // the file holds it already: Vehicles.bak stays
    else
        vehicles_->UseAndSave(std::move(reading.List));
    // written_ is kept even when the write failed, so the next PutBackFile sees the difference and
    // tries again.
    written_ = std::move(text);
    lastBody_ = body;
    return true;
}

void ListFetch::PutBackFile() {
    // Until a body has been taken there is no server version to put back.
    if (lastBody_.empty())
        return;
    const std::filesystem::path path = ProgramPath(kVehicleListPath);
    Bytes onDisk;
    if (ReadWholeHostFile(path, onDisk) && onDisk == written_)
        return;
    if (vehicles_->PutBack(written_))
        DebugLog(Utf8ToGbk("车辆名单文件与服务器的名单不同（名单由服务器管理），已恢复：") +
                 GbkBytes(kVehicleListPath));
    else
        ErrorLog(Utf8ToGbk("车辆名单文件无法恢复为服务器的名单：") + GbkBytes(kVehicleListPath));
}

void ListFetch::UploadError(const GbkBytes& gbkLine) {
    ErrorLog(gbkLine);
}

void ListFetch::UploadDebug(const GbkBytes& gbkLine) {
    DebugLog(gbkLine);
}

// The text is stored under the lock before the post, so the window thread's AlarmText reads it.
// Before Start platform_ is null, so the text is kept but nothing is posted.
void ListFetch::UploadAlarm(const GbkBytes& gbkText) {
    // The fetch's thread never touches the window: the balloon is shown on the window thread.
    const std::lock_guard lock(mutex_);
    alarmText_ = gbkText;
    if (platform_ != nullptr)
        platform_->Post(StationMessage::ListAlarm);
}

} // namespace tavo
