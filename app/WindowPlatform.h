// The platform's side of the station on Windows: the station's timers are the main window's timers
// (their WM_TIMER ids are the StationTimer values), its threads' messages are posted to the main
// window, the computer's name comes from Windows and each server client gets a WinHTTP transport.
// The main window hands the ticks and the messages back to the station.
#pragma once

#include <windows.h>

#include <optional>

#include "app/WindowMessages.h"
#include "station/StationPlatform.h"

namespace tavo {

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
