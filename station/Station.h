// What the station runs beside its window, with one owner: the camera set and the library, the
// [STATION] settings, the vehicle list, the car park (its cars inside, its store and the booth on
// the window thread, whose desk the booth's windows ask), the archive
// sweep, the event feed, the daily index, the camera watch, the heartbeat and the list's fetch. The
// main window (app/) owns the station, the tray icon and the two tool windows; the station owns no
// window, and what it needs of the platform (timers, a message posted to the window thread, the
// computer's name, a transport) it asks of a StationPlatform. What is to be shown (the hidden
// edits' texts, the records window's rows, the tray's balloons and tip) it hands back to the window
// thread's caller.
//
// The start is two calls with the window's own step between them: Prepare makes the camera set
// and brings up what does not need the cameras open (the settings, the vehicle list, the car park:
// its store opened and the open stays read back into the cars inside, before any camera opens;
// the sweep, the feed, the index and its retry timer); the window then makes its edits for the
// decision and the stay, shows the tray icon and opens the cameras; Run takes the cameras it
// opened, starts the camera watch, the heartbeat and the list's fetch, and hands back what the
// start has to show (the car park's balloon when its store could not be opened, the tip). A part
// beyond the cameras and the settings that cannot start is one error-log line naming it, and the
// station runs without it. The stop is two calls as well, once the window has removed the tray icon
// and ended the vehicle window's save and the records window's thread (the windows themselves may
// stay while a dialog's loop holds them, until the window's destroy step): Drain stops the list's
// fetch, the heartbeat and the camera watch; then the results that wait are handled as always, both
// cameras are closed (the library calls back no more), and what arrived meanwhile is archived and
// recorded as dropped; the window shows what that hands back; Stop then drains the car park's store
// (its last stays committed) and hands the index lines that waited for them to the index, then ends
// the index (what waits goes to its exit file), the event feed (what waits in memory is written to
// the outbox, the sender stops), the sweep, and the library is finished last. The main window's
// creation and destroy steps, and its answer to the end of the Windows session, make these calls,
// and the entry holds the instance lock around the whole run, so that it is released after all of
// this has stopped. The window hands on to the station each plate result, the station's timers and
// the messages its threads post.
//
// The threads of the process:
// - The window thread (the entry's). It owns the window, the tray, the archive, the logs, the
//   settings, the daily index and everything here; it starts and stops every other thread.
// - The camera library's threads. They start with each open camera (the window's ReloadCameras,
//   the camera watch's reopen) and run the recognition callback, which finds its camera in the
//   camera registry; a camera's close waits for its callback to finish, and the set's end (step 1
//   undone, last) withdraws and closes both cameras and then finishes the library. They give each
//   result its id, decide it by the vehicle list and (with the car park) at the gate, with the cars
//   inside they take from the car park's holder and the camera's repeat rule under the camera's
//   own lock, store it in its camera's result slots, speak and send to the serial port and post
//   WM_PLATE_RESULT naming the result; they never write a file or a log, never allocate for a
//   result, never wait on a lock the window thread holds for longer than a pointer's swap, and
//   never touch the window.
// - The archive sweep's thread (step 3, with KeepDays or MinFreeMB). Stopped after the cameras
//   are closed, before the library is finished; it looks at the stop between deletions, so its stop
//   is quick during any sweep. It never calls the camera library and never touches the window; it
//   writes through the logs.
// - The event sender's thread (step 4, with UploadUrl). Stopped before the sweep, within about
//   2 seconds whatever the server does; what waits stays in the outbox. It never calls the
//   camera library and never touches the window; it writes through the logs, and when delivery
//   has failed long it posts StationMessage::UploadAlarm, whose balloon the window thread shows.
// - The heartbeat's thread (Run, with HeartbeatUrl). Stopped before the camera watch, at once:
//   a post under way is cancelled. It posts the latest state the window thread offered (at start,
//   then every HeartbeatSeconds, on the platform's timer) through a transport of its own, so it
//   never waits for events nor delays them; it never calls the camera library (the window thread
//   fills in the states of the cameras Run was given) and never touches the window; it writes
//   through the logs.
// - The vehicle list's fetch thread (Run, with VehicleListUrl and VehicleList=1). Stopped
//   before the heartbeat's, a check under way cancelled. It checks the
//   list at start and every VehicleListSeconds through a transport of its own, puts a new list
//   in use and writes bin\Vehicles.csv through the vehicle list; it never calls the camera
//   library and never touches the window; it writes through the logs, and when the list has
//   failed long it posts StationMessage::ListAlarm, whose balloon the window thread shows.
// - The car park's store thread (Prepare, with Parking=1 and its database opened). Stopped in Stop
//   after the cameras are closed and every result recorded, once its writes are committed (at most
//   5 s), before the index stops. It writes the stays and the booth's rows (payments, stay
//   changes, top-ups, shifts) to SQLite and nothing else: it never calls the camera library and
//   never touches the window; it writes through the logs. The window thread queues its writes and
//   looks at how far its commits have come (on a 200 ms timer), never waiting for it.
// - The vehicle list's watch thread (Prepare, with VehicleList=1 and no VehicleListUrl). Stopped
//   last, after the cameras have gone; it reads bin\Vehicles.csv when it has changed and puts
//   the list in use; it never calls the camera library and never touches the window; it writes
//   through the logs.
// - The records window's thread (the window's). Started when the tray menu first opens the
//   records window, and stopped by the window before the station's stop: it ends between names of a
//   day being read, or after the index or the picture in hand. It never calls the camera library;
//   it reads the index and the archive with full sharing, writes nothing but log lines, and hands
//   its rows and pictures to the records window by a posted message.
// The archive sweep's, the event sender's, the records window's, the heartbeat's, the list
// fetch's, the list watch's and the car park store's threads are each one BackgroundWorker
// (common/): a thread that cannot be started is one error-log line and the station runs without it
// (events then wait in the outbox). A background thread's body is guarded: what it raises is one
// error-log line and it goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "camera/CameraSet.h"
#include "camera/CameraWatch.h"
#include "camera/PlateResultHandler.h"
#include "records/ArchiveSweeper.h"
#include "records/RecognitionIndex.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"
#include "station/Booth.h"
#include "station/BoothDesk.h"
#include "station/EventUpload.h"
#include "station/HeartbeatSender.h"
#include "station/ListFetch.h"
#include "station/ListInUse.h"
#include "station/ParkingAtGate.h"
#include "station/StationPlatform.h"

namespace tavo {

// The hidden edits of the main window that other programs read.
enum class ShownEdit {
    Plate,     // the trimmed plate (id 1001)
    ImagePath, // the full picture's path (id 1002)
    Decision,  // the vehicle list's decision (id 1003, made only with the list on)
    Parking,   // the read at the car park's gate (id 1004, made only with Parking=1)
};

struct EditText {
    ShownEdit Edit;
    GbkBytes Text;
};

// A recorded result, for the records window (shown when it shows the result's day).
struct RecordsRow {
    TResultRecord Record;
    bool Indexed = false; // the daily index is on
    IndexColumns Columns = IndexColumns::Basic;
};

// A balloon at the tray icon (GBK), with the warning sign or the information sign.
struct Balloon {
    GbkBytes Title;
    GbkBytes Text;
    bool Warning = false;
};

// What the window thread shows for a call of the station, in this order: the records window's
// rows, the tray icon's new tip, the balloons (each with its debug-log line, ShownBalloonLogText),
// then the hidden edits' texts in their order (the decision first, then the stay, so that a
// program watching the plate's edit finds them ready).
struct StationShown {
    std::vector<RecordsRow> Rows;
    std::optional<GbkBytes> Tip;
    std::vector<Balloon> Balloons;
    std::vector<EditText> Edits;
    // The cars waiting at the exit for the guard changed (the booth's exit window shows them).
    bool ExitWaitingChanged = false;

    void Append(StationShown more);
};

// The debug-log line of a balloon the window thread showed (or could not show).
GbkBytes ShownBalloonLogText(const Balloon& balloon, bool shown);
// The debug-log line of a tray tip the window thread set (or could not set).
GbkBytes ShownTipLogText(GbkView tip, bool set);

// Runs the start of a part the station can run without: what it raises is one error-log line
// naming the part (UTF-8 source text), and the run goes on.
void StartOptionalPart(std::string_view utf8Name, const std::function<void()>& start);

class Station {
public:
    Station() = default;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    // Stops what still runs; what the drain hands back is not shown.
    ~Station();

    // Window thread, in the window's creation step: the library and the camera set (its results
    // posted to `notifyWindow`), the settings, the vehicle list, the sweep, the feed, the index and
    // its retry timer. Throws what the camera set or the settings throw; what had started stops
    // again when the station goes.
    void Prepare(StationPlatform& platform, std::uintptr_t notifyWindow);
    // The camera set Prepare made, for the window to open; null before Prepare.
    CameraSet* Cameras() const { return cameras_.get(); }
    // Window thread, once the window has opened the cameras: the cameras opened (those whose
    // address looks like one), with their sides, addresses and video windows; the camera watch,
    // the heartbeat (its first state at once) and the list's fetch start. Returns what the start
    // has to show: the car park's balloon when its store could not be opened, and the tip with
    // the spaces left when they are counted.
    StationShown Run(std::vector<WatchedCamera> opened);

    // Window thread, in the window's destroy step or at the end of the Windows session, once
    // the tray icon is gone and the tool windows' work has ended: the list's fetch, the heartbeat
    // and the camera watch stop, the waiting results are handled, the cameras closed, and what
    // arrived meanwhile recorded as dropped. Returns what is to be shown for them. Nothing is
    // raised; a second call does nothing.
    StationShown Drain();
    // Window thread, after Drain: the car park's store drains, then the index, the feed, the
    // sweep, the camera set and the library, the vehicle list's watch. Nothing is raised; a second
    // call does nothing.
    void Stop();

    // Window thread, on WM_PLATE_RESULT: the camera link handles the result; then each of its
    // records goes to the event outbox and then to the daily index, so that what the index shows
    // has always been queued for the server (a result handled again makes no event; its index
    // line says "again"); when a picture could not be archived, the sweep runs at once. Returns
    // the records' rows, the balloons of denied vehicles, and the edits' texts. Nothing is raised.
    StationShown PlateResult(std::uintptr_t cameraId, std::intptr_t ticket);
    // Window thread: a tick of one of the station's timers.
    StationShown Timer(StationTimer timer);
    // Window thread: a message one of the station's threads posted.
    StationShown Message(StationMessage message);

    const StationSettings& Settings() const { return settings_; }
    // Whether the car park runs (Parking=1 and its lanes): the window makes edit 1004.
    bool ParkingOn() const { return parking_.On(); }
    // The car park's open stays now (0 when it is off).
    std::size_t ParkingCarsInside() const { return parking_.CarsInsideCount(); }
    // The booth's desk, for its windows: null when the car park is off.
    BoothDesk* Desk() { return booth_.get(); }
    // The vehicle list (on with VehicleList=1): the site's server and the vehicle window put
    // their lists in place through it.
    ListInUse& Vehicles() { return vehicles_; }
    // When the list's fetch last found the list in use to be the server's; empty before.
    GbkBytes ListLastUpdate() const { return listFetch_.LastUpdate(); }
    // Whether the list is the server's: its fetch runs (a usable VehicleListUrl, from Run on).
    // Otherwise the list is the station's own, edited in the vehicle window.
    bool ListFromServer() const { return listFetch_.On(); }

private:
    // Does what a handled result leaves to the station and adds what is to be shown; true when a
    // result was taken.
    bool DoPlateResultWork(const PlateResultWork& work, StationShown& shown);
    void ResultRecorded(const TResultRecord& record, std::uint64_t stayTicket, StationShown& shown);
    void StartVehicles();
    void StartParking();
    void StartBooth();
    IndexColumns IndexColumnsInUse() const;
    // The tray's tip: the sides offline, and the spaces left when they are counted.
    GbkBytes TipText() const;
    void ReportDecision(const TResultRecord& record, StationShown& shown);
    void StartRetryTimer();
    void RetryWaiting();
    StationShown CheckCameras();
    StationShown Alarm(const GbkBytes& text);
    void StartArchiveSweep();
    void StartIndex();
    void StopIndex();
    void StartCameraWatch();
    void StopCameraWatch();
    void Heartbeat();

    StationPlatform* platform_ = nullptr;
    // The vehicle list outlives the cameras, whose callbacks look plates up in it; its watch
    // starts with step 2 and stops after the cameras have gone.
    ListInUse vehicles_;
    // The car park (with Parking=1) outlives the cameras too: their callbacks read its cars
    // inside. It starts with step 2; its store drains in Stop before the index stops.
    ParkingAtGate parking_;
    // In the order of the start; the stop undoes them from the bottom up.
    std::unique_ptr<CameraSet> cameras_;      // 1. the library and the camera set
    StationSettings settings_;                // 2. [STATION], read once, and the vehicle list
    std::unique_ptr<ArchiveSweeper> sweeper_; // 3. the archive sweep's thread
    EventUpload upload_;                      // 4. the event feed and its sender's thread
    std::unique_ptr<Booth> booth_;            //    the booth, with the car park and the feed
    std::optional<IndexWriter> index_;        // 5. the daily index, on its retry timer
    // (the window's step: edit 1003, the tray icon, the cameras opened)
    std::vector<WatchedCamera> opened_;  // 6. the cameras the window opened
    std::unique_ptr<CameraWatch> watch_; // 7. the camera watch on its timer
    HeartbeatSender heartbeat_;          // 8. the heartbeat's thread, on its timer
    ListFetch listFetch_;                // 9. the vehicle list's fetch thread
    StationShown started_;               // what Prepare has to show, handed back by Run
    bool drained_ = false;
};

} // namespace tavo
