// The station's vehicle list ([STATION] VehicleList=1): the list in use, read from
// bin\Vehicles.csv at start and again after the file changes on disk, and the one way to put a
// list of the station's own in place (the site's server, the vehicle window).
//
// The file is looked at on a thread of its own every half second (never on the window thread);
// a file that has changed and then stayed the same for one look is read, so that a saved file is
// in use within about a second. A file that cannot be read or parsed at all keeps the list in
// use, with one error-log line per change; its unusable lines are logged and the rest is used.
// At start a missing file is made with the header line alone (one debug-log line).
//
// The recognition callback takes the list in use from Holder() (any thread, no allocation); the
// lists replaced are let go on the window thread by ReleaseRetired.
#pragma once

#include <filesystem>
#include <mutex>

#include "common/BackgroundWorker.h"
#include "common/GbkText.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"
#include "vehicles/VehicleFileWatch.h"
#include "vehicles/VehicleList.h"
#include "vehicles/VehicleListHolder.h"

namespace tavo {

class ListInUse {
public:
    ListInUse() = default;
    ListInUse(const ListInUse&) = delete;
    ListInUse& operator=(const ListInUse&) = delete;
    // Stops the watch.
    ~ListInUse();

    // Window thread, at start: with VehicleList on, reads the file (making it when missing) and
    // starts the watch's thread; nothing when off. Nothing is raised; what fails is logged.
    // Without `watchFile` (the list comes from the site's server) the file is read at start only.
    void Start(const StationSettings& settings, bool watchFile = true);
    // Window thread: ends the watch's thread. A second call does nothing.
    void Stop();
    // True between a Start with the list on and Stop.
    bool On() const { return on_; }

    // The list in use, for the recognition callback.
    VehicleListHolder& Holder() { return holder_; }

    // Any thread, with the list on: the list is used from now on, and the file written with its
    // vehicles, safely: the text goes to a new file beside it, the file in place is kept as
    // bin\Vehicles.bak, and the new file takes its place; a failed step leaves the file as it
    // was (the list is used all the same). The watch takes the written file as read, so it is
    // not read again. False, with one error-log line, when the file could not be written.
    bool UseAndSave(VehicleList list);
    // Any thread, with the list on: the list is used from now on; the file is left as it is.
    void Use(VehicleList list);

    // Window thread: frees the replaced lists no result holds any more.
    void ReleaseRetired();

private:
    // The file read and used when it has changed (watch thread), or at start.
    void ReadFile(bool atStart);
    void Run();

    std::filesystem::path path_;
    bool on_ = false;
    VehicleListHolder holder_;
    // Serialises the readings of the file with UseAndSave, so that an older reading never
    // replaces a newer list; guards watch_.
    std::mutex fileLock_;
    VehicleFileWatch watch_;
    // The watch's thread.
    BackgroundWorker worker_{Utf8ToGbk("车辆名单监视线程")};
};

// Writes the text to the list's file safely: the text goes to a new file beside it, the file in
// place (if any) is copied to the same name with ".bak", and the new file takes its place. False
// when a step failed; the file at the path is then as it was.
bool SaveVehicleListFile(const std::filesystem::path& path, std::string_view text);

} // namespace tavo
