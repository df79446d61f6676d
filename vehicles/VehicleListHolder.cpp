// The list in use, swapped whole; replaced lists wait for the window thread to free them.
#include "vehicles/VehicleListHolder.h"

#include <utility>

namespace tavo {

VehicleListHolder::VehicleListHolder() : current_(std::make_shared<const VehicleList>()) {}

VehicleListHolder::~VehicleListHolder() = default;

VehicleListSnapshot VehicleListHolder::Current() const {
    std::lock_guard<std::mutex> lock(currentLock_);
    return current_;
}

void VehicleListHolder::Replace(VehicleList list) {
    VehicleListSnapshot next = std::make_shared<const VehicleList>(std::move(list));
    // Room for the old list first, so that the swap below cannot fail half-way.
    std::lock_guard<std::mutex> lock(retiredLock_);
    retired_.reserve(retired_.size() + 1);
    {
        std::lock_guard<std::mutex> swap(currentLock_);
        current_.swap(next);
    }
    retired_.push_back(std::move(next));
}

bool VehicleListHolder::ReplaceIfChanged(VehicleList list) {
    if (list.Vehicles() == Current()->Vehicles())
        return false;
    Replace(std::move(list));
    return true;
}

std::size_t VehicleListHolder::ReleaseRetired() {
    std::vector<VehicleListSnapshot> unheld;
    {
        std::lock_guard<std::mutex> lock(retiredLock_);
        // A retired list is out of current_, so no new snapshot of it can be taken: a count of
        // one (ours) stays one.
        const auto held =
            std::partition(retired_.begin(), retired_.end(),
                           [](const VehicleListSnapshot& list) { return list.use_count() > 1; });
        unheld.assign(std::make_move_iterator(held), std::make_move_iterator(retired_.end()));
        retired_.erase(held, retired_.end());
    }
    // Freed here, outside the lock.
    unheld.clear();
    std::lock_guard<std::mutex> lock(retiredLock_);
    return retired_.size();
}

} // namespace tavo
