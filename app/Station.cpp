// The station's running parts: their start in one order and their stop in the reverse.
#include "app/Station.h"

#include <chrono>
#include <exception>
#include <string_view>

#include "app/WinText.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/StationName.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"
#include "records/ResultIndex.h"
#include "upload/Heartbeat.h"

namespace tavo {

namespace {

// The archive sweep runs this long after start, then every hour.
constexpr std::chrono::seconds kFirstSweepDelay{5};
constexpr std::chrono::hours kSweepInterval{1};

// The window timer of the camera watch.
constexpr UINT_PTR kCameraWatchTimerId = 1;
// The window timer that tries the daily index's waiting lines and the events waiting for the
// outbox again, and how often.
constexpr UINT_PTR kIndexRetryTimerId = 2;
constexpr UINT kIndexRetryMilliseconds = 10000;
// The window timer that tries again to add a tray icon the shell did not take, and how often.
constexpr UINT_PTR kTrayRetryTimerId = 3;
constexpr UINT kTrayRetryMilliseconds = 5000;

// The message the shell broadcasts when the taskbar is made anew (Explorer restarted): every
// tray icon is gone then.
UINT TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// Runs the start of a part the station can run without: what it raises is one error-log line
// naming the part, and the station goes on.
template <typename StartPart> void StartOptionalPart(std::string_view utf8Name, StartPart start) {
    try {
        start();
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk(utf8Name) + Utf8ToGbk("未能启动，本次运行不用它：") +
                 AsGbk(error.what()));
    } catch (...) {
        ErrorLog(Utf8ToGbk(utf8Name) + Utf8ToGbk("未能启动，本次运行不用它"));
    }
}

} // namespace

Station::~Station() {
    Stop();
}

void Station::Start(StationWindow& window) {
    window_ = &window;
    hwnd_ = window.Hwnd();
    cameras_ = std::make_unique<CameraSet>();
    window.CamerasCreated(*cameras_);
    settings_ = ReadStationSettings();
    StartOptionalPart("车辆名单", [this, &window] { StartVehicles(window); });
    StartOptionalPart("存档清理", [this] { StartArchiveSweep(); });
    StartOptionalPart("事件上传", [this] {
        try {
            upload_.Start(settings_, hwnd_);
        } catch (...) {
            upload_.Stop();
            throw;
        }
    });
    StartOptionalPart("识别索引", [this] { StartIndex(); });
    StartRetryTimer();
    tray_.SetWindow(hwnd_);
    TaskbarCreatedMessage();
    ShowTrayIcon();
    window.StationReady(*cameras_);
    StartOptionalPart("摄像头检查", [this, &window] { StartCameraWatch(window); });
    StartOptionalPart("心跳", [this] {
        // The first heartbeat says at once that the station is up.
        if (heartbeat_.Start(settings_, hwnd_))
            Heartbeat();
    });
    StartOptionalPart("车辆名单获取", [this] { listServer_.Start(vehicles_, hwnd_); });
    // The list is the server's only while its fetch runs (a usable URL); otherwise it is kept
    // here, as without one, and a records row can be added to it.
    if (vehicles_.On() && !listServer_.On())
        records_.SetAddToList([this](GbkView plate) {
            OpenVehicles();
            if (vehicleWindow_)
                vehicleWindow_->AddPlate(plate);
        });
}

void Station::Stop() {
    StopLeavingWindows();
    // No loop of a tool window or of a dialog over it is on the stack any more.
    vehicleWindow_.reset();
    records_.Close();
}

void Station::StopLeavingWindows() {
    // Whichever way the run ends, the icon does not outlive it.
    closing_ = true;
    KillTimer(hwnd_, kTrayRetryTimerId);
    tray_.Remove();
    // The vehicle window first: a save in hand ends, and nothing is changed there any more.
    if (vehicleWindow_)
        vehicleWindow_->End();
    records_.StopReading();
    listServer_.Stop();
    heartbeat_.Stop();
    StopCameraWatch();
    KillTimer(hwnd_, kIndexRetryTimerId);
    // Every result the cameras delivered gets its index line and its event before those close.
    try {
        DrainCameras();
    } catch (...) {
        // Out of memory at the very end: the stop goes on, and the set's end closes the cameras.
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

void Station::DrainCameras() {
    if (!cameras_)
        return;
    const std::uintptr_t ids[] = {static_cast<std::uintptr_t>(cameras_->Camera3->CameraId),
                                  static_cast<std::uintptr_t>(cameras_->Camera13->CameraId)};
    // The results that wait now are handled as always. Their messages went to a loop that no
    // longer runs: they are taken from the cameras directly. At most as many as can wait, so that
    // a camera that goes on delivering cannot hold the exit.
    for (const std::uintptr_t id : ids)
        for (int taken = 0; taken < TVerizCamera::kWaitingSlots; ++taken)
            if (!DoPlateResultWork(HandleWaitingResult(*cameras_, id)))
                break;
    // The library calls back no more once both are closed.
    cameras_->Camera3->CloseCamera();
    cameras_->Camera13->CloseCamera();
    // What arrived meanwhile cannot be sent to a closed camera: it is archived and recorded as
    // dropped. Nothing more arrives, so no more than the slots hold can wait.
    for (const std::uintptr_t id : ids)
        for (int taken = 0; taken <= TVerizCamera::kWaitingSlots; ++taken)
            if (!DoPlateResultWork(DropWaitingResult(*cameras_, id)))
                break;
}

void Station::PlateResult(WPARAM cameraId, LPARAM ticket) {
    if (!cameras_)
        return;
    DoPlateResultWork(HandlePlateResult(*cameras_, static_cast<std::uintptr_t>(cameraId),
                                        static_cast<std::intptr_t>(ticket)));
}

bool Station::DoPlateResultWork(const PlateResultWork& work) {
    for (const TResultRecord& record : work.Records)
        ResultRecorded(record);
    if (work.Shown) {
        try {
            // The decision first, so that a program watching the plate's edit finds it ready.
            if (vehicles_.On() && work.Shown->Decision)
                window_->ShowDecision(DecisionEditText(*work.Shown->Decision));
            window_->ShowPlate(*work.Shown);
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

bool Station::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == TaskbarCreatedMessage() && message != 0) {
        // The shell was made anew without our icon.
        if (!closing_)
            ShowTrayIcon();
        return true;
    }
    if (message == WM_UPLOAD_ALARM) {
        ShowAlarm(upload_.AlarmText());
        return true;
    }
    if (message == WM_LIST_ALARM) {
        ShowAlarm(listServer_.AlarmText());
        return true;
    }
    if (message != WM_TIMER)
        return false;
    switch (wParam) {
    case kIndexRetryTimerId:
        RetryWaiting();
        return true;
    case kTrayRetryTimerId:
        if (!closing_)
            ShowTrayIcon();
        return true;
    case kCameraWatchTimerId:
        CheckCameras();
        return true;
    case kHeartbeatTimerId:
        Heartbeat();
        return true;
    default:
        return false;
    }
}

void Station::RestoreTrayIcon() {
    if (!closing_)
        ShowTrayIcon();
}

void Station::Closing() {
    closing_ = true;
    KillTimer(hwnd_, kTrayRetryTimerId);
    tray_.Remove();
    // The close may come inside the loop of a dialog over the vehicle window, which the quit
    // then ends: what was being chosen there is not applied.
    if (vehicleWindow_)
        vehicleWindow_->End();
}

void Station::ShowTrayIcon() {
    // An add fails while the icon is there, so a failed add asks the shell whether it is.
    const bool shown = tray_.Add() || tray_.Present();
    if (shown == !trayMissing_)
        return;
    trayMissing_ = !shown;
    if (shown) {
        KillTimer(hwnd_, kTrayRetryTimerId);
        DebugLog(Utf8ToGbk("托盘图标已添加"));
        return;
    }
    ErrorLog(Utf8ToGbk("托盘图标无法添加，将再试，直到添加"));
    if (SetTimer(hwnd_, kTrayRetryTimerId, kTrayRetryMilliseconds, nullptr) == 0)
        ErrorLog(Utf8ToGbk("托盘图标重试定时器无法启动"));
}

void Station::ResultRecorded(const TResultRecord& record) {
    // The event is queued (written, or waiting in memory to be written before any newer one)
    // before the index line, so that what the index shows reaches the server.
    upload_.Record(record);
    heartbeat_.Recorded(record);
    const IndexColumns columns =
        settings_.VehicleList ? IndexColumns::Vehicle : IndexColumns::Basic;
    if (index_)
        WriteIndexLine(*index_, record, columns);
    try {
        records_.Recorded(record, index_.has_value(), columns);
    } catch (...) {
        // Out of memory for the row: the window shows it when the day is read again.
    }
    ReportDecision(record);
}

void Station::StartVehicles(StationWindow& window) {
    // While the list comes from the site's server, a change of the file is not read.
    const bool fromServer = listServer_.Configure(settings_);
    if (!settings_.VehicleList)
        return;
    vehicles_.Start(settings_, !fromServer);
    window.VehicleListOn();
    CameraVehicleRules rules;
    rules.Holder = &vehicles_.Holder();
    rules.Tolerant = settings_.VehicleTolerance;
    rules.RemindDays = settings_.RemindDays;
    rules.Greeting = settings_.LeftLane;
    cameras_->Camera3->Vehicles = rules;
    rules.Greeting = settings_.RightLane;
    cameras_->Camera13->Vehicles = rules;
}

void Station::ReportDecision(const TResultRecord& record) {
    // A result handled again was decided and reported the first time.
    if (!record.Decision || record.State == ResultState::Again)
        return;
    try {
        DebugLog(DecisionLogText(record));
        if (record.Decision->Decision != VehicleDecision::Denied)
            return;
        const GbkBytes text = DeniedText(record);
        ErrorLog(text);
        const bool shown = tray_.ShowBalloon(Utf8ToGbk(kStationName), text, true);
        DebugLog(Utf8ToGbk("托盘气泡：") + text + (shown ? GbkBytes() : Utf8ToGbk("（未能显示）")));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("车辆名单判定报告出错：") + AsGbk(error.what()));
    }
}

void Station::StartRetryTimer() {
    if (!index_ && !upload_.On())
        return;
    // Without the timer, waiting lines and events are still written at the next result and
    // kept at exit.
    if (SetTimer(hwnd_, kIndexRetryTimerId, kIndexRetryMilliseconds, nullptr) == 0)
        ErrorLog(Utf8ToGbk("识别索引重试定时器无法启动"));
}

void Station::StartIndex() {
    if (!settings_.RecognitionIndex)
        return;
    // A day's file begun before the list was turned on keeps its header.
    index_.emplace(
        HostIndexFiles(settings_.VehicleList ? IndexColumns::Vehicle : IndexColumns::Basic));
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
    if (!index_)
        return;
    try {
        index_->Retry();
    } catch (...) {
        // Out of memory: the lines keep waiting for the next try.
    }
}

void Station::OpenRecords(const CameraAddresses& addresses) {
    if (closing_)
        return;
    StartOptionalPart("记录查询", [this, &addresses] { records_.Open(addresses); });
}

void Station::OpenVehicles() {
    if (!vehicles_.On() || closing_)
        return;
    if (!vehicleWindow_) {
        // Read-only while the list is the server's (its fetch runs).
        vehicleWindow_ =
            std::make_unique<VehicleWindow>(vehicles_, settings_.RemindDays, listServer_.On());
        // The server's list is shown with the time the station last had it from the server.
        vehicleWindow_->SetServerUpdate(listServer_.LastUpdate());
        vehicleWindow_->SetServerUpdateSource([this] { return listServer_.LastUpdate(); });
    }
    vehicleWindow_->Open();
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

void Station::StartCameraWatch(StationWindow& window) {
    if (settings_.CameraCheckSeconds <= 0)
        return;
    std::vector<WatchedCamera> watched = window.OpenedCameras(*cameras_);
    if (watched.empty())
        return;
    watch_ = std::make_unique<CameraWatch>(std::move(watched));
    const UINT interval = static_cast<UINT>(settings_.CameraCheckSeconds) * 1000;
    if (SetTimer(hwnd_, kCameraWatchTimerId, interval, nullptr) == 0) {
        ErrorLog(Utf8ToGbk("摄像头检查定时器无法启动"));
        watch_.reset();
    }
}

void Station::StopCameraWatch() {
    if (!watch_)
        return;
    KillTimer(hwnd_, kCameraWatchTimerId);
    watch_.reset();
}

void Station::CheckCameras() {
    if (!watch_)
        return;
    try {
        const std::vector<WatchChange> changes = watch_->Check(std::chrono::steady_clock::now());
        if (changes.empty())
            return;
        // The tip names the sides that are offline; each change gets a balloon.
        const GbkBytes tip = WatchTipText(watch_->OfflineSides());
        const bool tipSet = tray_.SetTip(tip);
        DebugLog(Utf8ToGbk("托盘提示：") + tip + (tipSet ? GbkBytes() : Utf8ToGbk("（未能设置）")));
        for (const WatchChange& change : changes) {
            const bool shown =
                tray_.ShowBalloon(Utf8ToGbk(kStationName), change.Text, !change.Online);
            DebugLog(Utf8ToGbk("托盘气泡：") + change.Text +
                     (shown ? GbkBytes() : Utf8ToGbk("（未能显示）")));
        }
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("摄像头检查出错：") + AsGbk(error.what()));
    }
}

void Station::Heartbeat() {
    if (!heartbeat_.On() || !cameras_)
        return;
    try {
        HeartbeatState state;
        for (const WatchedCamera& camera : window_->OpenedCameras(*cameras_)) {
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
        state.IndexWaiting = index_ ? static_cast<std::int64_t>(index_->WaitingLines()) : 0;
        const std::optional<std::uint64_t> free = DriveFreeSpace(ProgramPath("Log"));
        state.FreeDiskMB = free ? static_cast<std::int64_t>(*free / (1024 * 1024)) : -1;
        if (vehicles_.On()) {
            state.VehicleCount =
                static_cast<std::int64_t>(vehicles_.Holder().Current()->Vehicles().size());
            state.VehicleListVersion = listServer_.ETag();
            if (state.VehicleListVersion.empty())
                state.VehicleListVersion = VehicleFileTimeText();
        }
        heartbeat_.Offer(std::move(state));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("心跳状态出错：") + AsGbk(error.what()));
    }
}

void Station::ShowAlarm(const GbkBytes& text) {
    if (text.empty())
        return;
    const bool shown = tray_.ShowBalloon(Utf8ToGbk(kStationName), text, true);
    DebugLog(Utf8ToGbk("托盘气泡：") + text + (shown ? GbkBytes() : Utf8ToGbk("（未能显示）")));
}

} // namespace tavo
