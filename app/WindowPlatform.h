// The platform's side of the station on Windows: the station's timers are the main window's timers
// (their WM_TIMER ids are the StationTimer values), its threads' messages are posted to the main
// window, the computer's name comes from Windows and each server client gets a WinHTTP transport.
// The main window hands the ticks and the messages back to the station.
#pragma once

#include <windows.h>

#include <optional>

#include "station/StationPlatform.h"

namespace tavo {

// Posted by the event sender's thread when delivery has failed for a long time; the station's
// answer is the alarm's balloon. wParam and lParam are 0.
constexpr UINT WM_UPLOAD_ALARM = WM_USER + 118; // 0x476
// Posted by the list's fetch thread when the list has failed for a long time; likewise.
constexpr UINT WM_LIST_ALARM = WM_USER + 119; // 0x477

// The main window's own timer that tries again to add a tray icon the shell did not take; the
// station's timers take the ids of StationTimer.
constexpr UINT_PTR kTrayRetryTimerId = 3;

class WindowPlatform final : public StationPlatform {
public:
    explicit WindowPlatform(HWND window) : window_(window) {}

    bool StartTimer(StationTimer timer, std::chrono::milliseconds interval) override;
    void StopTimer(StationTimer timer) override;
    void Post(StationMessage message) override;
    GbkBytes ComputerName() const override;
    std::unique_ptr<HttpTransport> MakeTransport() const override;

private:
    HWND window_;
};

// The station's timer with this WM_TIMER id, if it is one.
std::optional<StationTimer> StationTimerOf(WPARAM timerId);
// The station's message posted as this window message, if it is one.
std::optional<StationMessage> StationMessageOf(UINT message);

} // namespace tavo
