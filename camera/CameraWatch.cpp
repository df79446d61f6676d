// The camera watch's checks, state changes and reopens, on the window thread.
#include "camera/CameraWatch.h"

#include <string>

#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/StationName.h"
#include "common/tavoLogUnit.h"

namespace tavo {

CameraWatch::CameraWatch(std::vector<WatchedCamera> cameras) {
    // One state per watched camera, kept in the order given, which is also the order OfflineSides
    // lists them in.
    for (WatchedCamera& camera : cameras)
        states_.push_back(State{std::move(camera)});
}

std::vector<WatchChange> CameraWatch::Check(TimePoint now) {
    std::vector<WatchChange> changes;
    for (State& state : states_) {
        TVerizCamera& camera = *state.Watched.Camera;
        // A zero handle counts as offline without asking the camera; QueryOnline is called only
        // when a handle exists.
        const bool online = camera.CurrentHandle() != 0 && camera.QueryOnline();
        const GbkBytes named = state.Watched.Side + Utf8ToGbk("摄像头");
        if (online) {
            // Any online check resets the count, so a reopen needs kOfflineChecksBeforeReopen
            // offline checks in a row.
            state.OfflineChecks = 0;
            if (!state.Online) {
                state.Online = true;
                WatchChange change{true, named + Utf8ToGbk("恢复在线：") + state.Watched.Address};
                DebugLog(change.Text);
                changes.push_back(std::move(change));
            }
            continue;
        }
        ++state.OfflineChecks;
        // The change and the error-log line come only on the transition; later offline checks just
        // add to the count.
        if (state.Online) {
            state.Online = false;
            WatchChange change{false, named + Utf8ToGbk("离线：") + state.Watched.Address};
            ErrorLog(change.Text);
            changes.push_back(std::move(change));
        }
        // The first reopen comes as soon as the count reaches the threshold. Reopened is not
        // cleared when the camera comes back, so after any earlier reopen the next one also waits
        // kReopenSpacing from LastReopen.
        if (state.OfflineChecks >= kOfflineChecksBeforeReopen &&
            (!state.Reopened || now - state.LastReopen >= kReopenSpacing))
            Reopen(state, now);
    }
    return changes;
}

void CameraWatch::Reopen(State& state, TimePoint now) {
    // These are set before the attempt, so a failed open also counts for the spacing.
    state.Reopened = true;
    state.LastReopen = now;
    TVerizCamera& camera = *state.Watched.Camera;
    // The camera is closed first, then opened with the same address and video window it was
    // watched with.
    camera.CloseCamera();
    const bool opened = camera.OpenCamera(state.Watched.Address, state.Watched.VideoWindow);
    DebugLog(Utf8ToGbk("重新打开") + state.Watched.Side + Utf8ToGbk("摄像头：") +
             state.Watched.Address + Utf8ToGbk(opened ? "，成功" : "，失败"));
}

std::vector<GbkBytes> CameraWatch::OfflineSides() const {
    std::vector<GbkBytes> sides;
    for (const State& state : states_)
        if (!state.Online)
            sides.push_back(state.Watched.Side);
    return sides;
}

// Nullopt when the camera is not one of the watched ones.
std::optional<bool> CameraWatch::OnlineOf(const TVerizCamera* camera) const {
    for (const State& state : states_)
        if (state.Watched.Camera == camera)
            return state.Online;
    return std::nullopt;
}

GbkBytes WatchTipText(const std::vector<GbkBytes>& offlineSides) {
    GbkBytes tip = Utf8ToGbk(std::string("【") + std::string(kStationName) + "】");
    // With no offline sides the tip is only the bracketed station name. Sides A and B give
    // 【name】A、B离线.
    if (offlineSides.empty())
        return tip;
    for (std::size_t i = 0; i < offlineSides.size(); ++i) {
        if (i > 0)
            tip += Utf8ToGbk("、");
        tip += offlineSides[i];
    }
    return tip + Utf8ToGbk("离线");
}

} // namespace tavo
