// The window thread's own message ids and timer ids, in one place, so that no two collide.
// WM_PLATE_RESULT, which the camera library's thread posts, is camera/'s (camera/MessagePoster.h);
// the station's timers are StationTimer's (station/StationPlatform.h), on the main window.
#pragma once

#include <windows.h>

namespace tavo {

// Messages.
// The tray icon's mouse events; lParam holds the mouse message (WM_LBUTTONDOWN, ...).
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 103; // 0x467
// Posted by the event sender's thread when delivery has failed for a long time; the station's
// answer is the alarm's balloon. wParam and lParam are 0.
constexpr UINT WM_UPLOAD_ALARM = WM_USER + 118; // 0x476
// Posted by the list's fetch thread when the list has failed for a long time; likewise.
constexpr UINT WM_LIST_ALARM = WM_USER + 119; // 0x477
// Sent from outside to raise a running station; its parameters are not used.
constexpr UINT WM_RESTORE_INSTANCE = 0x1403;
// Posted by the records window's thread when a day's rows or a row's pictures are ready to be
// taken.
constexpr UINT WM_RECORDS_READY = WM_APP + 20;
// Posted by the vehicle window's thread when its work is done.
constexpr UINT WM_VEHICLES_JOB_DONE = WM_APP + 21;
// Posted by the exit window's and the booth window's picture threads when pictures are ready.
constexpr UINT WM_EXIT_PICTURES_READY = WM_APP + 22;
constexpr UINT WM_BOOTH_PICTURES_READY = WM_APP + 23;
// Posted by the booth window's report thread when the report it read is ready.
constexpr UINT WM_BOOTH_REPORT_READY = WM_APP + 24;

// Timers of the main window (the station's take the ids of StationTimer: 1, 2, 4, 32 and 64).
// Tries again to add a tray icon the shell did not take.
constexpr UINT_PTR kTrayRetryTimerId = 3;
// Timers of the vehicle window.
// Looks for a list put in use elsewhere (the file changed on disk, the server).
constexpr UINT_PTR kListCheckTimerId = 1;
// Timers of the booth window: shows the desk's cars inside and takings anew while it is open.
constexpr UINT_PTR kBoothRefreshTimerId = 1;
// Hot keys of the exit window (ids of its own): F9 收费放行, F10 免费放行, F11 取消.
constexpr int kExitPayHotKeyId = 1;
constexpr int kExitFreeHotKeyId = 2;
constexpr int kExitCancelHotKeyId = 3;

} // namespace tavo
