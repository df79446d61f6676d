// The vehicle list in use, shared by the threads: the recognition callback (the library's
// thread) takes the current list, a reload (any thread) replaces it whole, and the window thread
// lets the replaced lists go.
//
// A list is never freed on the library's thread: every list the holder has handed out stays in
// the holder (current, or retired after a replacement) until the window thread finds that
// nothing else holds it any more, so the last reference to a list always goes on the window
// thread. The callback's snapshot travels with its result and is dropped on the window thread.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "vehicles/VehicleList.h"

namespace tavo {

// A list as the callback holds it: it cannot change while held.
using VehicleListSnapshot = std::shared_ptr<const VehicleList>;

class VehicleListHolder {
public:
    // Holds an empty list.
    VehicleListHolder();
    // Window thread, once nothing else can take a snapshot (the cameras are closed).
    ~VehicleListHolder();
    VehicleListHolder(const VehicleListHolder&) = delete;
    VehicleListHolder& operator=(const VehicleListHolder&) = delete;

    // Any thread, the library's among them: the current list. Allocates nothing, and waits on
    // nothing but the moment a replacement takes to swap one pointer.
    VehicleListSnapshot Current() const;

    // Any thread: the list that later snapshots see. The one before is retired, not freed.
    void Replace(VehicleList list);
    // Any thread: as Replace, unless the list holds the same vehicles as the current one (a file
    // read again with the same content): then nothing is replaced or retired, and false.
    bool ReplaceIfChanged(VehicleList list);

    // Window thread: frees the retired lists that no snapshot holds any more. Returns how many
    // stay retired (still held).
    std::size_t ReleaseRetired();

private:
    // Held only to copy or swap current_: never while anything is built, freed or waited for.
    mutable std::mutex currentLock_;
    VehicleListSnapshot current_;
    std::mutex retiredLock_; // never taken by Current
    std::vector<VehicleListSnapshot> retired_;
};

} // namespace tavo
