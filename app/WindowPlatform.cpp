// The station's timers, messages, name and transports on Windows.
#include "app/WindowPlatform.h"

#include "common/GbkText.h"
#include "tavoVersion.h"
#include "upload/WinHttpTransport.h"

namespace tavo {

bool WindowPlatform::StartTimer(StationTimer timer, std::chrono::milliseconds interval) {
    // The StationTimer value is the WM_TIMER id, so starting a running timer again replaces its
    // interval. A zero return from SetTimer, meaning Windows did not start it, gives false.
    return SetTimer(window_, static_cast<UINT_PTR>(timer), static_cast<UINT>(interval.count()),
                    nullptr) != 0;
}

void WindowPlatform::StopTimer(StationTimer timer) {
    KillTimer(window_, static_cast<UINT_PTR>(timer));
}

void WindowPlatform::Post(StationMessage message) {
    // Only two station messages exist: any value other than UploadAlarm is posted as
    // WM_LIST_ALARM, with wParam and lParam both 0.
    PostMessageW(window_, message == StationMessage::UploadAlarm ? WM_UPLOAD_ALARM : WM_LIST_ALARM,
                 0, 0);
}

GbkBytes WindowPlatform::ComputerName() const {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // On entry length is the buffer's size in characters. On success it is the name's length
    // without the terminator, so name + length leaves the null out.
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length))
        return GbkBytes();
    return Utf16ToGbk(std::u16string(name, name + length));
}

std::unique_ptr<HttpTransport> WindowPlatform::MakeTransport() const {
    return MakeWinHttpTransport("tavoCamera/" TAVO_VERSION_TEXT);
}

std::optional<StationTimer> StationTimerOf(WPARAM timerId) {
    // Only these five ids map back. Any other WM_TIMER id of the main window, such as
    // kTrayRetryTimerId 3, gives nullopt and stays the window's own.
    for (const StationTimer timer :
         {StationTimer::CameraWatch, StationTimer::IndexRetry, StationTimer::ListRelease,
          StationTimer::Heartbeat, StationTimer::ParkingCommits})
        if (timerId == static_cast<WPARAM>(timer))
            return timer;
    return std::nullopt;
}

// The inverse of Post: any other message id gives nullopt.
std::optional<StationMessage> StationMessageOf(UINT message) {
    if (message == WM_UPLOAD_ALARM)
        return StationMessage::UploadAlarm;
    if (message == WM_LIST_ALARM)
        return StationMessage::ListAlarm;
    return std::nullopt;
}

} // namespace tavo
