// The open stays, keyed by plate for the exit's lookup.
#include "parking/CarsInside.h"

#include <algorithm>
#include <utility>

namespace tavo {

// After the stable sort, cars with equal keys sit together in their input order, so skipping each
// car whose next neighbour has the same key keeps only the last of each run. For example, A(stay
// 1), B, A(stay 2) sorts to A1, A2, B; A1 is skipped and A2 kept.
CarsInside::CarsInside(std::vector<InsideCar> cars) {
    // The later of equal keys stays: sort stably by key, keep the last of each run.
    std::stable_sort(cars.begin(), cars.end(), [](const InsideCar& a, const InsideCar& b) {
        return PlateKeyLess(a.Key, b.Key);
    });
    cars_.reserve(cars.size());
    for (std::size_t i = 0; i < cars.size(); ++i) {
        if (i + 1 < cars.size() && PlateKeyEqual(cars[i].Key, cars[i + 1].Key))
            continue;
        // A car with an empty key is dropped here, so neither lookup can ever return one.
        if (cars[i].Key.Size == 0)
            continue;
        cars_.push_back(std::move(cars[i]));
    }
    std::vector<PlateIndex::Item> items;
    items.reserve(cars_.size());
    for (std::size_t i = 0; i < cars_.size(); ++i) {
        // Each index item carries the car's position in cars_, which Find hands back as Position;
        // cars_ must stay unchanged once the index is built.
        items.push_back({cars_[i].Key, static_cast<std::uint32_t>(i), cars_[i].Blacklisted});
        if (cars_[i].Pays)
            ++paying_;
    }
    index_ = PlateIndex(items);
}

const InsideCar* CarsInside::FindForExit(const PlateKey& key, MatchKind& kind) const noexcept {
    const PlateIndex::Found found = index_.Find(key, true);
    kind = found.Kind;
    // `kind` is set even when nothing is found. The pointer stays valid only while this CarsInside
    // lives.
    return found.Kind == MatchKind::None ? nullptr : &cars_[found.Position];
}

const InsideCar* CarsInside::FindExact(const PlateKey& key) const noexcept {
    const PlateIndex::Found found = index_.Find(key, false);
    return found.Kind == MatchKind::None ? nullptr : &cars_[found.Position];
}

CarsInside CarsInside::After(std::optional<std::uint64_t> closed, const InsideCar* opened) const {
    std::vector<InsideCar> cars;
    cars.reserve(cars_.size() + 1);
    // If no car has the `closed` stay id, nothing is removed.
    for (const InsideCar& car : cars_)
        if (!closed || car.StayId != *closed)
            cars.push_back(car);
    // Appended last, the opened car wins over an existing stay with the same key, because the
    // constructor keeps the later of equal keys.
    if (opened != nullptr)
        cars.push_back(*opened);
    return CarsInside(std::move(cars));
}

} // namespace tavo
