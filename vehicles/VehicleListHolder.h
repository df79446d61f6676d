// The vehicle list in use, shared by the threads: the recognition callback (the library's
// thread) takes the current list, a reload (any thread) replaces it whole, and the window thread
// lets the replaced lists go (common/SnapshotHolder.h says how).
#pragma once

#include "common/SnapshotHolder.h"
#include "vehicles/VehicleList.h"

namespace tavo {

// A list as the callback holds it: it cannot change while held.
using VehicleListSnapshot = std::shared_ptr<const VehicleList>;

// Holds an empty list at first.
class VehicleListHolder : public SnapshotHolder<VehicleList> {
public:
    // Any thread: as Replace, unless the list holds the same vehicles as the current one (a file
    // read again with the same content): then nothing is replaced or retired, and false.
    bool ReplaceIfChanged(VehicleList list) {
        if (list.Vehicles() == Current()->Vehicles())
            return false;
        Replace(std::move(list));
        return true;
    }
};

} // namespace tavo
