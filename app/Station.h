// What the station runs beside its window, with one owner: the camera set and the library, the
// [STATION] settings, the archive sweep, the event feed, the daily index, the tray icon, the
// camera watch and the records window.
// Start brings them up in one order; a part beyond the cameras, the settings and the tray icon
// (the sweep, the feed, the index, the watch, the heartbeat, the list's fetch, the records
// window) that cannot start is one
// error-log line naming it, and the station runs without it. Stop takes them down in this order:
// the tray icon, the vehicle window's save in hand, the records window's thread, the list's fetch,
// the heartbeat, the camera watch; then the results that wait are handled as always, both cameras
// are closed (the library calls back no more), and what arrived meanwhile is archived and recorded
// as dropped; then the index (what waits goes to its exit file), the event feed (what waits in
// memory is written to the outbox, the sender stops), the sweep, and the library is finished; the
// tool windows (vehicles, records) are destroyed last. The end of the Windows session and 退出 can
// come inside the loop of a dialog or a message box of a tool window: they run the same stop at
// once but leave the tool windows and their dialogs in place (StopLeavingWindows), and the main
// window's destroy step, once every loop has unwound, destroys them. The main window's creation
// and destroy steps, and its answer to the end of the Windows session, hand on to them, and the
// entry holds the instance lock around the whole run, so that it is released after all of this
// has stopped. The window hands on to the station each plate result (the station has the camera
// link handle it, then writes its records and has the window show it), and every message or timer
// that is not the window's own: the station's timers, its balloons and the shell's TaskbarCreated
// are its own business.
//
// The threads of the process:
// - The window thread (the entry's). It owns the window, the tray, the archive, the logs, the
//   settings, the daily index and everything here; it starts and stops every other thread.
// - The camera library's threads. They start with each open camera (the window's ReloadCameras,
//   the camera watch's reopen) and run the recognition callback, which finds its camera in the
//   camera registry; a camera's close waits for its callback to finish, and the set's end (step 1
//   undone, last) withdraws and closes both cameras and then finishes the library. They give each
//   result its id, store it in its camera's result slots, speak and send to the serial port and
//   post WM_PLATE_RESULT naming the result; they never write a file or a log, never allocate for
//   a result, and never touch the window.
// - The archive sweep's thread (step 3, with KeepDays or MinFreeMB). Stopped after the cameras
//   are closed, before the library is finished; it looks at the stop between deletions, so its stop
//   is quick during any sweep. It never calls the camera library and never touches the window; it
//   writes through the logs.
// - The event sender's thread (step 4, with UploadUrl). Stopped before the sweep, within about
//   2 seconds whatever the server does; what waits stays in the outbox. It never calls the
//   camera library and never touches the window; it writes through the logs, and when delivery
//   has failed long it posts WM_UPLOAD_ALARM, whose balloon the window thread shows.
// - The heartbeat's thread (step 8, with HeartbeatUrl). Stopped before the camera watch, at once:
//   a post under way is cancelled. It posts the latest state the window thread offered (at start,
//   then every HeartbeatSeconds, on a window timer) through a transport of its own, so it never
//   waits for events nor delays them; it never calls the camera library (the window thread fills
//   in the cameras' states) and never touches the window; it writes through the logs.
// - The vehicle list's fetch thread (step 9, with VehicleListUrl and VehicleList=1). Stopped
//   before the heartbeat's, a check under way cancelled. It checks the
//   list at start and every VehicleListSeconds through a transport of its own, puts a new list
//   in use and writes bin\Vehicles.csv through the vehicle list; it never calls the camera
//   library and never touches the window; it writes through the logs, and when the list has
//   failed long it posts WM_LIST_ALARM, whose balloon the window thread shows.
// - The records window's thread. Started when the tray menu first opens the records window, and
//   stopped first of all (before the list's fetch): it ends between names of a day being read,
//   or after the index or the picture in hand. It never calls the camera library; it reads the
//   index and the archive with full sharing, writes nothing but log lines, and hands its rows and
//   pictures to the records window by a posted message.
// The archive sweep's, the event sender's, the records window's, the heartbeat's and the list
// fetch's threads are each one BackgroundWorker (common/): a thread that cannot be started is
// one error-log line and the station runs without it (events then wait in the outbox). A background
// thread's body is guarded: what it raises is one error-log line and it goes on.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/RecordsWindow.h"
#include "app/StationHeartbeat.h"
#include "app/StationListServer.h"
#include "app/StationUpload.h"
#include "app/StationVehicles.h"
#include "app/TrayIcon.h"
#include "app/VehicleWindow.h"
#include "camera/CameraSet.h"
#include "camera/CameraWatch.h"
#include "camera/PlateResultHandler.h"
#include "records/ArchiveSweeper.h"
#include "records/RecognitionIndex.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"

namespace tavo {

// What the station needs of its main window, at the points of the start where the window's own
// steps come, and for each plate result.
class StationWindow {
public:
    virtual ~StationWindow() = default;
    virtual HWND Hwnd() const = 0;
    // The camera set exists: the window becomes the cameras' NotifyWindow and reads the
    // addresses.
    virtual void CamerasCreated(CameraSet& cameras) = 0;
    // The station's parts run and its tray icon is shown: the window opens the cameras.
    virtual void StationReady(CameraSet& cameras) = 0;
    // The cameras the window opened, with their sides, addresses and video windows.
    virtual std::vector<WatchedCamera> OpenedCameras(CameraSet& cameras) const = 0;
    // A handled result's plate and picture path, for the two hidden edits.
    virtual void ShowPlate(const PlateShown& shown) = 0;
    // The vehicle list is on: the window makes the third hidden edit (id 1003), before the
    // cameras are opened.
    virtual void VehicleListOn() = 0;
    // The text of the third hidden edit: the decision of the result about to be shown.
    virtual void ShowDecision(GbkView text) = 0;
};

class Station {
public:
    Station() = default;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    // Stops what still runs.
    ~Station();

    // Window thread, in the window's creation step. Throws what a step throws; what had started
    // stops again when the station goes.
    void Start(StationWindow& window);
    // Window thread, in the window's destroy step, once the message loop has ended (no loop of
    // a dialog is on the stack): everything Start started, in the order above, the tray icon
    // first and the tool windows last. Nothing is raised; a second call does nothing but
    // destroy the tool windows a StopLeavingWindows left.
    void Stop();
    // Window thread, at the end of the Windows session and at 退出, which may come inside the
    // loop of a dialog or a message box over a tool window: the same stop at once, but the tool
    // windows and the dialogs over them stay (the vehicle window changes nothing any more, the
    // records window reads nothing), and no tool window is opened again; Stop destroys them.
    void StopLeavingWindows();

    // Window thread, on WM_PLATE_RESULT: the camera link handles the result; then each of its
    // records goes to the event outbox and then to the daily index, so that what the index shows
    // has always been queued for the server (a result handled again makes no event; its index
    // line says "again"); then the window shows the plate and its picture's path; and when a
    // picture could not be archived, the sweep runs at once. Nothing is raised.
    void PlateResult(WPARAM cameraId, LPARAM ticket);
    // Window thread: a message the window does not handle itself (the station's timers,
    // WM_UPLOAD_ALARM). True when it was the station's.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Window thread, when the window is hidden by a system command: the tray icon is put back
    // if it has gone.
    void RestoreTrayIcon();
    // Window thread, as the window closes (退出, the taskbar entry, a WM_CLOSE from any
    // sender): the tray icon goes at once, while the window still exists, and the vehicle
    // window changes nothing any more (a dialog open over it ends with the message loop).
    void Closing();
    // Window thread, from the tray menu: shows the records window, made (with its thread) at the
    // first call.
    void OpenRecords(const CameraAddresses& addresses);
    // Window thread, from the tray menu (with the vehicle list on): shows the vehicle window,
    // made at the first call.
    void OpenVehicles();

    const StationSettings& Settings() const { return settings_; }
    // The vehicle list (on with VehicleList=1): the site's server and the vehicle window put
    // their lists in place through it.
    StationVehicles& Vehicles() { return vehicles_; }

private:
    // Does what a handled result leaves to the station; true when a result was taken.
    bool DoPlateResultWork(const PlateResultWork& work);
    // The stop's first step with the cameras: the waiting results handled, both cameras closed,
    // and what arrived meanwhile recorded as dropped.
    void DrainCameras();
    void ResultRecorded(const TResultRecord& record);
    void StartVehicles(StationWindow& window);
    void ReportDecision(const TResultRecord& record);
    void StartRetryTimer();
    void RetryWaiting();
    // Adds the tray icon when it is not there; while the shell does not take it, one error-log
    // line and a timer that tries again.
    void ShowTrayIcon();
    void CheckCameras();
    void ShowAlarm(const GbkBytes& text);
    void StartArchiveSweep();
    void StartIndex();
    void StopIndex();
    void StartCameraWatch(StationWindow& window);
    void StopCameraWatch();
    void Heartbeat();

    StationWindow* window_ = nullptr;
    HWND hwnd_ = nullptr;
    // The vehicle list outlives the cameras, whose callbacks look plates up in it; its watch
    // starts with step 2 and stops after the cameras have gone.
    StationVehicles vehicles_;
    // In the order of the start; Stop undoes them from the bottom up.
    std::unique_ptr<CameraSet> cameras_;      // 1. the library and the camera set
    StationSettings settings_;                // 2. [STATION], read once, and the vehicle list
    std::unique_ptr<ArchiveSweeper> sweeper_; // 3. the archive sweep's thread
    StationUpload upload_;                    // 4. the event feed and its sender's thread
    std::optional<IndexWriter> index_;        // 5. the daily index, on its retry timer
    TrayIcon tray_;                           // 6. the tray icon, once the station is ready
    std::unique_ptr<CameraWatch> watch_;      // 7. the camera watch on its window timer
    StationHeartbeat heartbeat_;              // 8. the heartbeat's thread, on its window timer
    StationListServer listServer_;            // 9. the vehicle list's fetch thread
    RecordsWindow records_; // 10. the records window and its thread, once the tray menu opens it
    // The run is ending: the tray icon is not put back any more.
    bool closing_ = false;
    // The shell did not take the tray icon; its timer tries again.
    bool trayMissing_ = false;
    // The vehicle window, once the tray menu or the records window opens it; closed first.
    std::unique_ptr<VehicleWindow> vehicleWindow_;
};

} // namespace tavo
