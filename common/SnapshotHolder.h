// An immutable value shared by the threads: the recognition callback (the library's thread)
// takes the current one, a change (any thread) replaces it whole, and the window thread lets the
// replaced ones go. The vehicle list and the cars inside are kept this way.
//
// A value is never freed on the library's thread: every value the holder has handed out stays in
// the holder (current, or retired after a replacement) until the window thread finds that
// nothing else holds it any more, so the last reference to a value always goes on the window
// thread. The callback's snapshot travels with its result and is dropped on the window thread.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tavo {

template <class Value> class SnapshotHolder {
public:
    // A value as the callback holds it: it cannot change while held.
    using Snapshot = std::shared_ptr<const Value>;

    // Holds a value made with no arguments.
    SnapshotHolder() : current_(std::make_shared<const Value>()) {}
    // Window thread, once nothing else can take a snapshot (the cameras are closed).
    ~SnapshotHolder() = default;
    SnapshotHolder(const SnapshotHolder&) = delete;
    SnapshotHolder& operator=(const SnapshotHolder&) = delete;

    // Any thread, the library's among them: the current value. Allocates nothing, and waits on
    // nothing but the moment a replacement takes to swap one pointer.
    Snapshot Current() const {
        std::lock_guard<std::mutex> lock(currentLock_);
        return current_;
    }

    // Any thread: the value that later snapshots see. The one before is retired, not freed.
    void Replace(Value value) {
        Snapshot next = std::make_shared<const Value>(std::move(value));
        // Room for the old value first, so that the swap below cannot fail half-way.
        std::lock_guard<std::mutex> lock(retiredLock_);
        retired_.reserve(retired_.size() + 1);
        {
            std::lock_guard<std::mutex> swap(currentLock_);
            current_.swap(next);
        }
        retired_.push_back(std::move(next));
    }

    // Window thread: frees the retired values that no snapshot holds any more. Returns how many
    // stay retired (still held).
    std::size_t ReleaseRetired() {
        std::vector<Snapshot> unheld;
        {
            std::lock_guard<std::mutex> lock(retiredLock_);
            // A retired value is out of current_, so no new snapshot of it can be taken: a count
            // of one (ours) stays one.
            const auto held =
                std::partition(retired_.begin(), retired_.end(),
                               [](const Snapshot& value) { return value.use_count() > 1; });
            unheld.assign(std::make_move_iterator(held), std::make_move_iterator(retired_.end()));
            retired_.erase(held, retired_.end());
        }
        // Freed here, outside the lock.
        unheld.clear();
        std::lock_guard<std::mutex> lock(retiredLock_);
        return retired_.size();
    }

private:
    // Held only to copy or swap current_: never while anything is built, freed or waited for.
    mutable std::mutex currentLock_;
    Snapshot current_;
    std::mutex retiredLock_; // never taken by Current
    std::vector<Snapshot> retired_;
};

} // namespace tavo
