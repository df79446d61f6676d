// The station's vehicle list ([STATION] VehicleList=1): the list in use, read from
// bin\Vehicles.csv at start and again after the file changes on disk, and the one way to put a
// list of the station's own in place (the site's server, the vehicle window).
//
// The file is looked at on a thread of its own every half second (never on the window thread);
// a file that has changed and then stayed the same for one look is read, so that a saved file is
// in use within about a second. A reading that is refused (vehicles/VehicleList.h) keeps the list
// in use, leaves the file as it is, and is one error-log line per change of the file; until a
// usable reading, FileProblem says why and no change is saved (at start the list in use is then
// empty). A usable reading's unusable lines are logged and the rest is used; a reading equal to
// the list in use replaces nothing. At start a missing file is made with the header line alone
// (one debug-log line). Every write goes through VehicleListStore: never over a change on disk it
// has not read, durably, with backups in bin\VehicleBackups.
//
// The recognition callback takes the list in use from Holder() (any thread, no allocation); the
// lists replaced are let go on the window thread by ReleaseRetired (on a short timer, so that
// they go without waiting for a car).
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
#include "vehicles/VehicleListStore.h"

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

    // Any thread, with the list on: the list (the site server's) is used from now on, and the
    // file written with its vehicles whatever it holds (VehicleListStore::Overwrite); a failed
    // write leaves the file as it was (the list is used all the same). The watch takes the
    // written file as read. False, with one error-log line, when the file could not be written.
    bool UseAndSave(VehicleList list);
    // Any thread, with the list on: the list is used from now on; the file is left as it is.
    void Use(VehicleList list);
    // Any thread: the server's text put back over a file changed by hand (with its backup).
    bool PutBack(std::string_view text);

    // Any thread (the vehicle window's job): a change from `base` (the list the window showed) to
    // `mine`, saved through VehicleListStore::Save over the list in use; when saved, or when the
    // file held a newer list, that list is used from now on. What could not be saved is one
    // error-log line.
    ListSaveResult SaveChange(const std::vector<Vehicle>& base, const std::vector<Vehicle>& mine,
                              bool mineWins);

    // Any thread: why the list's file cannot be used (its last reading was refused); empty when
    // it can.
    GbkBytes FileProblem() const;

    // Window thread: frees the replaced lists no result holds any more.
    void ReleaseRetired();

private:
    // The file read and used when it has changed (watch thread), or at start.
    void ReadFile(bool atStart);
    void Run();
    // The list used from now on, unless it equals the one in use. Under fileLock_.
    void UseIfNew(VehicleList list);
    bool Stopping();

    bool on_ = false;
    VehicleListHolder holder_;
    // Serialises the readings of the file with the saves, so that an older reading never
    // replaces a newer list; guards store_ and watch_.
    mutable std::mutex fileLock_;
    VehicleListStore store_{{}, {}};
    VehicleFileWatch watch_;
    // The watch's thread.
    BackgroundWorker worker_{Utf8ToGbk("车辆名单监视线程")};
};

} // namespace tavo
