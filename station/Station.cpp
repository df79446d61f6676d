// The station's running parts: their start in one order and their stop in the reverse.
#include "station/Station.h"

#include <chrono>
#include <exception>
#include <string_view>

#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/StationName.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"
#include "records/DecisionText.h"
#include "records/ParkingText.h"
#include "records/ResultIndex.h"
#include "upload/Heartbeat.h"

namespace tavo {

namespace {

// The archive sweep runs this long after start, then every hour.
constexpr std::chrono::seconds kFirstSweepDelay{5};
constexpr std::chrono::hours kSweepInterval{1};

// How often the daily index's waiting lines and the events waiting for the outbox are tried again.
constexpr std::chrono::milliseconds kIndexRetryInterval{10000};
// How often the vehicle lists replaced are let go when no result holds them.
constexpr std::chrono::milliseconds kListReleaseInterval{2000};
// How often the index lines waiting for their stays look at the store's commits.
constexpr std::chrono::milliseconds kParkingCommitsInterval{200};

Balloon StationBalloon(GbkBytes text, bool warning) {
    return Balloon{Utf8ToGbk(kStationName), std::move(text), warning};
}

} // namespace

void StationShown::Append(StationShown more) {
    for (RecordsRow& row : more.Rows)
        Rows.push_back(std::move(row));
    if (more.Tip)
        Tip = std::move(more.Tip);
    for (Balloon& balloon : more.Balloons)
        Balloons.push_back(std::move(balloon));
    for (EditText& edit : more.Edits)
        Edits.push_back(std::move(edit));
    ExitWaitingChanged = ExitWaitingChanged || more.ExitWaitingChanged;
}

GbkBytes ShownBalloonLogText(const Balloon& balloon, bool shown) {
    return Utf8ToGbk("托盘气泡：") + balloon.Text +
           (shown ? GbkBytes() : Utf8ToGbk("（未能显示）"));
}

GbkBytes ShownTipLogText(GbkView tip, bool set) {
    return Utf8ToGbk("托盘提示：") + GbkBytes(tip) + (set ? GbkBytes() : Utf8ToGbk("（未能设置）"));
}

void StartOptionalPart(std::string_view utf8Name, const std::function<void()>& start) {
    try {
        start();
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk(utf8Name) + Utf8ToGbk("未能启动，本次运行不用它：") +
                 AsGbk(error.what()));
    } catch (...) {
        ErrorLog(Utf8ToGbk(utf8Name) + Utf8ToGbk("未能启动，本次运行不用它"));
    }
}

Station::~Station() {
    Drain();
    Stop();
}

void Station::Prepare(StationPlatform& platform, std::uintptr_t notifyWindow) {
    platform_ = &platform;
    cameras_ = std::make_unique<CameraSet>();
    cameras_->Camera3->NotifyWindow = notifyWindow;
    cameras_->Camera13->NotifyWindow = notifyWindow;
    settings_ = ReadStationSettings();
    StartOptionalPart("车辆名单", [this] { StartVehicles(); });
    StartOptionalPart("停车场", [this] { StartParking(); });
    StartOptionalPart("存档清理", [this] { StartArchiveSweep(); });
    StartOptionalPart("事件上传", [this] {
        try {
            upload_.Start(settings_, *platform_);
        } catch (...) {
            upload_.Stop();
            throw;
        }
    });
    StartOptionalPart("岗亭", [this] { StartBooth(); });
    StartOptionalPart("识别索引", [this] { StartIndex(); });
    StartRetryTimer();
}

StationShown Station::Run(std::vector<WatchedCamera> opened) {
    opened_ = std::move(opened);
    StartOptionalPart("摄像头检查", [this] { StartCameraWatch(); });
    StartOptionalPart("心跳", [this] {
        // The first heartbeat says at once that the station is up.
        if (heartbeat_.Start(settings_, *platform_))
            Heartbeat();
    });
    StartOptionalPart("车辆名单获取", [this] { listFetch_.Start(vehicles_, *platform_); });
    StationShown shown = std::move(started_);
    started_ = {};
    try {
        // The tip tells the spaces left from the start.
        if (parking_.SpacesLeft())
            shown.Tip = TipText();
    } catch (...) {
        // Out of memory: the tip is set with the next car.
    }
    return shown;
}

StationShown Station::Drain() {
    StationShown shown;
    if (drained_)
        return shown;
    drained_ = true;
    listFetch_.Stop();
    heartbeat_.Stop();
    StopCameraWatch();
    if (platform_) {
        platform_->StopTimer(StationTimer::IndexRetry);
        if (settings_.VehicleList)
            platform_->StopTimer(StationTimer::ListRelease);
        if (parking_.On())
            platform_->StopTimer(StationTimer::ParkingCommits);
    }
    if (!cameras_)
        return shown;
    // Every result the cameras delivered gets its index line and its event before those close.
    try {
        const std::uintptr_t ids[] = {static_cast<std::uintptr_t>(cameras_->Camera3->CameraId),
                                      static_cast<std::uintptr_t>(cameras_->Camera13->CameraId)};
        // The results that wait now are handled as always. Their messages went to a loop that no
        // longer runs: they are taken from the cameras directly. At most as many as can wait, so
        // that a camera that goes on delivering cannot hold the exit.
        for (const std::uintptr_t id : ids)
            for (int taken = 0; taken < TVerizCamera::kWaitingSlots; ++taken)
                if (!DoPlateResultWork(HandleWaitingResult(*cameras_, id), shown))
                    break;
        // The library calls back no more once both are closed.
        cameras_->Camera3->CloseCamera();
        cameras_->Camera13->CloseCamera();
        // What arrived meanwhile cannot be sent to a closed camera: it is archived and recorded
        // as dropped. Nothing more arrives, so no more than the slots hold can wait.
        for (const std::uintptr_t id : ids)
            for (int taken = 0; taken <= TVerizCamera::kWaitingSlots; ++taken)
                if (!DoPlateResultWork(DropWaitingResult(*cameras_, id), shown))
                    break;
    } catch (...) {
        // Out of memory at the very end: the stop goes on, and the set's end closes the cameras.
    }
    return shown;
}

void Station::Stop() {
    Drain();
    try {
        // The booth's events waiting in memory are tried once more while the store still takes
        // that they are in the outbox (those that are not go at the next start).
        if (booth_) {
            upload_.Retry();
            booth_->EventsRetried();
        }
        // The stays of the results recorded are committed before their index lines go.
        parking_.Stop(index_ ? &*index_ : nullptr);
    } catch (...) {
        // The stop goes on.
    }
    StopIndex();
    try {
        // The events waiting in memory are written; what waits stays in the outbox for the next
        // start.
        upload_.Stop();
    } catch (...) {
        // The stop goes on.
    }
    sweeper_.reset();
    cameras_.reset();
    vehicles_.Stop();
    // No result holds a list any more.
    vehicles_.ReleaseRetired();
}

StationShown Station::PlateResult(std::uintptr_t cameraId, std::intptr_t ticket) {
    StationShown shown;
    if (!cameras_)
        return shown;
    DoPlateResultWork(HandlePlateResult(*cameras_, cameraId, ticket), shown);
    return shown;
}

bool Station::DoPlateResultWork(const PlateResultWork& work, StationShown& shown) {
    std::optional<RecordParking> shownParking;
    for (std::size_t i = 0; i < work.Records.size(); ++i) {
        if (!parking_.On()) {
            ResultRecorded(work.Records[i], 0, shown);
            continue;
        }
        // What the callback decided at the gate is recorded as it was decided and spoken.
        static const std::optional<GateDecision> kNoGate;
        const std::optional<GateDecision>& gate = i < work.Gates.size() ? work.Gates[i] : kNoGate;
        std::uint64_t ticket = 0;
        std::optional<TResultRecord> record;
        try {
            record = work.Records[i];
            ticket = parking_.Apply(*record, gate);
        } catch (const std::exception& error) {
            ErrorLog(Utf8ToGbk("停车记录出错：") + AsGbk(error.what()));
        }
        ResultRecorded(record ? *record : work.Records[i], ticket, shown);
        // The booth after the read's own event: a car at the exit waits for the guard.
        if (booth_ && record) {
            try {
                if (booth_->Recorded(*record, gate))
                    shown.ExitWaitingChanged = true;
            } catch (const std::exception& error) {
                ErrorLog(Utf8ToGbk("岗亭记录出错：") + AsGbk(error.what()));
            }
        }
        if (record && i + 1 == work.Records.size())
            shownParking = record->Parking;
    }
    if (parking_.On()) {
        try {
            parking_.WriteCommitted(index_ ? &*index_ : nullptr);
            if (!work.Records.empty() && parking_.SpacesLeft())
                shown.Tip = TipText();
        } catch (...) {
            // Out of memory for the tip: it is set with the next car.
        }
    }
    if (work.Shown) {
        try {
            // The decision first, so that a program watching the plate's edit finds it ready;
            // then the stay's, so that it finds the fee ready too.
            if (vehicles_.On() && work.Shown->Decision)
                shown.Edits.push_back(
                    {ShownEdit::Decision, DecisionEditText(*work.Shown->Decision)});
            if (parking_.On() && shownParking)
                shown.Edits.push_back({ShownEdit::Parking, ParkingEditText(*shownParking)});
            shown.Edits.push_back({ShownEdit::Plate, work.Shown->Plate});
            shown.Edits.push_back({ShownEdit::ImagePath, work.Shown->ImagePath});
        } catch (const std::exception& error) {
            ErrorLog(Utf8ToGbk("车牌自动识别报错！") + AsGbk(error.what()));
        } catch (...) {
            ErrorLog(Utf8ToGbk("车牌自动识别报错！unknown error"));
        }
    }
    // A picture that could not be written may mean a full drive: sweep at once.
    if (work.ArchiveWriteFailed && sweeper_)
        sweeper_->RequestSweep();
    // The lists replaced meanwhile go once the results taken here no longer hold them.
    if (vehicles_.On())
        vehicles_.ReleaseRetired();
    return work.ResultTaken;
}

StationShown Station::Timer(StationTimer timer) {
    switch (timer) {
    case StationTimer::IndexRetry:
        RetryWaiting();
        return {};
    case StationTimer::CameraWatch:
        return CheckCameras();
    case StationTimer::ListRelease:
        vehicles_.ReleaseRetired();
        return {};
    case StationTimer::Heartbeat:
        Heartbeat();
        return {};
    case StationTimer::ParkingCommits:
        parking_.WriteCommitted(index_ ? &*index_ : nullptr);
        return {};
    }
    return {};
}

StationShown Station::Message(StationMessage message) {
    switch (message) {
    case StationMessage::UploadAlarm:
        return Alarm(upload_.AlarmText());
    case StationMessage::ListAlarm:
        return Alarm(listFetch_.AlarmText());
    }
    return {};
}

void Station::ResultRecorded(const TResultRecord& record, std::uint64_t stayTicket,
                             StationShown& shown) {
    // The event is queued (written, or waiting in memory to be written before any newer one)
    // before the index line, so that what the index shows reaches the server; with the car park
    // the line waits for its stay too.
    upload_.Record(record);
    heartbeat_.Recorded(record);
    const IndexColumns columns = IndexColumnsInUse();
    if (index_) {
        if (parking_.On())
            parking_.Index(*index_, record, stayTicket);
        else
            WriteIndexLine(*index_, record, columns);
    }
    try {
        shown.Rows.push_back(RecordsRow{record, index_.has_value(), columns});
    } catch (...) {
        // Out of memory for the row: the window shows it when the day is read again.
    }
    ReportDecision(record, shown);
}

IndexColumns Station::IndexColumnsInUse() const {
    if (parking_.On())
        return IndexColumns::Parking;
    return settings_.VehicleList ? IndexColumns::Vehicle : IndexColumns::Basic;
}

void Station::StartParking() {
    GbkBytes balloon = parking_.Start(settings_, *cameras_);
    if (!parking_.On())
        return;
    if (!balloon.empty())
        started_.Balloons.push_back(StationBalloon(std::move(balloon), true));
    // Without the timer, the waiting lines still go with the next result and at exit.
    if (!platform_->StartTimer(StationTimer::ParkingCommits, kParkingCommitsInterval))
        ErrorLog(Utf8ToGbk("停车记录定时器无法启动"));
}

GbkBytes Station::TipText() const {
    GbkBytes tip = WatchTipText(watch_ ? watch_->OfflineSides() : std::vector<GbkBytes>{});
    if (const std::optional<std::int32_t> left = parking_.SpacesLeft())
        tip += Utf8ToGbk(" 余位 ") + DecimalText(*left);
    return tip;
}

void Station::StartBooth() {
    if (!parking_.On())
        return;
    auto booth = std::make_unique<Booth>(parking_, upload_, vehicles_);
    booth->Start();
    booth_ = std::move(booth);
}

void Station::StartVehicles() {
    // While the list comes from the site's server, a change of the file is not read.
    const bool fromServer = listFetch_.Configure(settings_);
    if (!settings_.VehicleList)
        return;
    vehicles_.Start(settings_, !fromServer);
    // Without the timer, replaced lists still go at the next result.
    if (!platform_->StartTimer(StationTimer::ListRelease, kListReleaseInterval))
        ErrorLog(Utf8ToGbk("车辆名单释放定时器无法启动"));
    CameraVehicleRules rules;
    rules.Holder = &vehicles_.Holder();
    rules.Tolerant = settings_.VehicleTolerance;
    rules.RemindDays = settings_.RemindDays;
    rules.Greeting = settings_.LeftLane;
    cameras_->Camera3->Vehicles = rules;
    rules.Greeting = settings_.RightLane;
    cameras_->Camera13->Vehicles = rules;
}

void Station::ReportDecision(const TResultRecord& record, StationShown& shown) {
    // A result handled again was decided and reported the first time; without the list (the car
    // park's 临时车) there is nothing of the list to report.
    if (!vehicles_.On() || !record.Decision || record.State == ResultState::Again)
        return;
    try {
        DebugLog(DecisionLogText(record));
        GbkBytes text = DecisionAlertText(record);
        if (text.empty())
            return;
        ErrorLog(text);
        shown.Balloons.push_back(StationBalloon(std::move(text), true));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("车辆名单判定报告出错：") + AsGbk(error.what()));
    }
}

void Station::StartRetryTimer() {
    if (!index_ && !upload_.On())
        return;
    // Without the timer, waiting lines and events are still written at the next result and
    // kept at exit.
    if (!platform_->StartTimer(StationTimer::IndexRetry, kIndexRetryInterval))
        ErrorLog(Utf8ToGbk("识别索引重试定时器无法启动"));
}

void Station::StartIndex() {
    if (!settings_.RecognitionIndex)
        return;
    // A day's file begun before the list was turned on keeps its header.
    index_.emplace(HostIndexFiles(IndexColumnsInUse()));
}

void Station::StopIndex() {
    if (!index_)
        return;
    try {
        // Lines still waiting go to a file of their own beside the day's.
        index_->FlushAtExit();
    } catch (...) {
        // Out of memory at the very end: the stop goes on.
    }
    index_.reset();
}

void Station::RetryWaiting() {
    // The events first: an index line is written only after its event.
    upload_.Retry();
    if (booth_)
        booth_->EventsRetried();
    if (!index_)
        return;
    try {
        index_->Retry();
    } catch (...) {
        // Out of memory: the lines keep waiting for the next try.
    }
}

void Station::StartArchiveSweep() {
    const SweepRules rules{settings_.KeepDays, settings_.MinFreeMB};
    if (!rules.Any())
        return;
    sweeper_ =
        std::make_unique<ArchiveSweeper>(rules, DriveFreeSpace, kFirstSweepDelay, kSweepInterval);
    if (!sweeper_->Start())
        sweeper_.reset();
}

void Station::StartCameraWatch() {
    if (settings_.CameraCheckSeconds <= 0 || opened_.empty())
        return;
    watch_ = std::make_unique<CameraWatch>(opened_);
    if (!platform_->StartTimer(StationTimer::CameraWatch,
                               std::chrono::seconds(settings_.CameraCheckSeconds))) {
        ErrorLog(Utf8ToGbk("摄像头检查定时器无法启动"));
        watch_.reset();
    }
}

void Station::StopCameraWatch() {
    if (!watch_)
        return;
    platform_->StopTimer(StationTimer::CameraWatch);
    watch_.reset();
}

StationShown Station::CheckCameras() {
    StationShown shown;
    if (!watch_)
        return shown;
    try {
        const std::vector<WatchChange> changes = watch_->Check(std::chrono::steady_clock::now());
        if (changes.empty())
            return shown;
        // The tip names the sides that are offline; each change gets a balloon.
        shown.Tip = TipText();
        for (const WatchChange& change : changes)
            shown.Balloons.push_back(StationBalloon(change.Text, !change.Online));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("摄像头检查出错：") + AsGbk(error.what()));
    }
    return shown;
}

void Station::Heartbeat() {
    if (!heartbeat_.On() || !cameras_)
        return;
    try {
        HeartbeatState state;
        for (const WatchedCamera& camera : opened_) {
            HeartbeatCamera entry;
            entry.Side =
                std::string(camera.Camera == cameras_->Camera3 ? kLeftSide.Key : kRightSide.Key);
            entry.Address = camera.Address;
            // The watch's state when it watches; otherwise the library is asked here, on the
            // window thread, and never by the heartbeat's thread.
            const std::optional<bool> watched =
                watch_ ? watch_->OnlineOf(camera.Camera) : std::nullopt;
            entry.Online =
                watched ? *watched
                        : camera.Camera->CurrentHandle() != 0 && camera.Camera->QueryOnline();
            state.Cameras.push_back(std::move(entry));
        }
        state.OutboxWaiting = static_cast<std::int64_t>(upload_.Undelivered());
        state.Rejected = static_cast<std::int64_t>(upload_.Rejected());
        state.IndexWaiting =
            index_ ? static_cast<std::int64_t>(index_->WaitingLines() + parking_.WaitingLines())
                   : 0;
        const std::optional<std::uint64_t> free = DriveFreeSpace(ProgramPath("Log"));
        state.FreeDiskMB = free ? static_cast<std::int64_t>(*free / (1024 * 1024)) : -1;
        if (vehicles_.On()) {
            state.VehicleCount =
                static_cast<std::int64_t>(vehicles_.Holder().Current()->Vehicles().size());
            state.VehicleListVersion = listFetch_.ETag();
            if (state.VehicleListVersion.empty())
                state.VehicleListVersion = VehicleFileTimeText();
        }
        if (parking_.On()) {
            state.CarsInside = static_cast<std::int64_t>(parking_.CarsInsideCount());
            if (const std::optional<std::int32_t> left = parking_.SpacesLeft())
                state.SpacesLeft = *left;
        }
        heartbeat_.Offer(std::move(state));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("心跳状态出错：") + AsGbk(error.what()));
    }
}

StationShown Station::Alarm(const GbkBytes& text) {
    StationShown shown;
    if (!text.empty())
        shown.Balloons.push_back(StationBalloon(text, true));
    return shown;
}

} // namespace tavo
