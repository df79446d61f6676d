// The station's running parts: their start in one order and their stop in the reverse.
#include "app/Station.h"

#include <chrono>
#include <exception>

#include "app/WinText.h"
#include "camera/UnitVerizCamera.h"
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
// The window timer that tries the daily index's waiting lines again, and how often.
constexpr UINT_PTR kIndexRetryTimerId = 2;
constexpr UINT kIndexRetryMilliseconds = 10000;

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
    StartArchiveSweep();
    upload_.Start(settings_, hwnd_);
    StartIndex();
    tray_.SetWindow(hwnd_);
    tray_.Add();
    window.StationReady(*cameras_);
    StartCameraWatch(window);
    // The first heartbeat says at once that the station is up.
    if (heartbeat_.Start(settings_, hwnd_))
        Heartbeat();
}

void Station::Stop() {
    // Whichever way the run ends, the icon does not outlive it.
    tray_.Remove();
    records_.Close();
    heartbeat_.Stop();
    StopCameraWatch();
    StopIndex();
    try {
        // What waits stays in the outbox for the next start.
        upload_.Stop();
    } catch (...) {
        // The stop goes on.
    }
    sweeper_.reset();
    cameras_.reset();
}

void Station::PlateResult(WPARAM cameraId, LPARAM ticket) {
    if (!cameras_)
        return;
    const PlateResultWork work = HandlePlateResult(*cameras_, static_cast<std::uintptr_t>(cameraId),
                                                   static_cast<std::intptr_t>(ticket));
    for (const TResultRecord& record : work.Records)
        ResultRecorded(record);
    if (work.Shown) {
        try {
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
}

bool Station::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_UPLOAD_ALARM) {
        ShowUploadAlarm();
        return true;
    }
    if (message != WM_TIMER)
        return false;
    switch (wParam) {
    case kIndexRetryTimerId:
        RetryIndex();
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
    tray_.Add();
}

void Station::Closing() {
    tray_.Remove();
}

void Station::ResultRecorded(const TResultRecord& record) {
    upload_.Record(record);
    heartbeat_.Recorded(record);
    if (index_)
        WriteIndexLine(*index_, record);
}

void Station::StartIndex() {
    if (!settings_.RecognitionIndex)
        return;
    index_.emplace();
    // Without the timer, waiting lines are still written at the next result and kept at exit.
    if (SetTimer(hwnd_, kIndexRetryTimerId, kIndexRetryMilliseconds, nullptr) == 0)
        ErrorLog(Utf8ToGbk("识别索引重试定时器无法启动"));
}

void Station::StopIndex() {
    if (!index_)
        return;
    KillTimer(hwnd_, kIndexRetryTimerId);
    try {
        // Lines still waiting go to a file of their own beside the day's.
        index_->FlushAtExit();
    } catch (...) {
        // Out of memory at the very end: the stop goes on.
    }
    index_.reset();
}

void Station::RetryIndex() {
    if (!index_)
        return;
    try {
        index_->Retry();
    } catch (...) {
        // Out of memory: the lines keep waiting for the next try.
    }
}

void Station::OpenRecords(const CameraAddresses& addresses) {
    records_.Open(addresses);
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
        heartbeat_.Offer(std::move(state));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("心跳状态出错：") + AsGbk(error.what()));
    }
}

void Station::ShowUploadAlarm() {
    const GbkBytes text = upload_.AlarmText();
    if (text.empty())
        return;
    const bool shown = tray_.ShowBalloon(Utf8ToGbk(kStationName), text, true);
    DebugLog(Utf8ToGbk("托盘气泡：") + text + (shown ? GbkBytes() : Utf8ToGbk("（未能显示）")));
}

} // namespace tavo
