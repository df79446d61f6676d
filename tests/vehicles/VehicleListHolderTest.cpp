// The vehicle list in use: a snapshot outlives the list's replacement, its last reference is let
// go by the window thread only, and lists replaced over and over while another thread looks
// plates up without pause (run alone under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/GbkText.h"
#include "vehicles/VehicleListHolder.h"

namespace tavo {
namespace {

constexpr int kVehiclesPerList = 200;

// A list whose every vehicle is named by its generation.
VehicleList Generation(int generation) {
    std::vector<Vehicle> vehicles(kVehiclesPerList);
    for (int i = 0; i < kVehiclesPerList; ++i) {
        vehicles[i].Plate = Utf8ToGbk("沪A") + DecimalText(10000 + i);
        vehicles[i].Name = DecimalText(generation);
    }
    return VehicleList(std::move(vehicles));
}

TEST(VehicleListHolderTest, AReplacedListStaysUntilTheWindowThreadLetsItGo) {
    VehicleListHolder holder;
    EXPECT_TRUE(holder.Current()->Vehicles().empty());
    holder.Replace(Generation(1));
    VehicleListSnapshot held = holder.Current(); // a result's snapshot, on its way
    const std::weak_ptr<const VehicleList> first = held;
    holder.Replace(Generation(2));
    EXPECT_EQ(holder.Current()->Vehicles()[0].Name, GbkView("2"));
    EXPECT_EQ(held->Vehicles()[0].Name, GbkView("1")) << "a snapshot never changes";
    // Held: it stays retired.
    EXPECT_EQ(holder.ReleaseRetired(), 1u);
    EXPECT_FALSE(first.expired());
    // The snapshot let go: the holder still has it, so it is not freed by whoever let it go...
    held.reset();
    EXPECT_FALSE(first.expired());
    // ...but by the window thread's release.
    EXPECT_EQ(holder.ReleaseRetired(), 0u);
    EXPECT_TRUE(first.expired());
}

// A quiet night: twelve replacements with no result waiting, each followed by the window thread's
// release (its timer), leave the list in use alone; with one result waiting, that one's too.
TEST(VehicleListHolderTest, TwelveReplacementsWithNothingWaitingLeaveAtMostTwoListsAlive) {
    VehicleListHolder holder;
    std::vector<std::weak_ptr<const VehicleList>> lists{holder.Current()};
    VehicleListSnapshot waiting;
    for (int generation = 1; generation <= 12; ++generation) {
        if (generation == 6)
            waiting = holder.Current(); // a result that waits over the rest of the night
        holder.Replace(Generation(generation));
        lists.push_back(holder.Current());
        holder.ReleaseRetired();
        const auto alive = std::count_if(lists.begin(), lists.end(),
                                         [](const auto& list) { return !list.expired(); });
        EXPECT_LE(alive, 2) << generation;
    }
    waiting.reset();
    holder.ReleaseRetired();
    EXPECT_EQ(
        std::count_if(lists.begin(), lists.end(), [](const auto& list) { return !list.expired(); }),
        1);
}

TEST(VehicleListHolderTest, AnEqualListReplacesNothing) {
    VehicleListHolder holder;
    holder.Replace(Generation(1));
    const VehicleListSnapshot before = holder.Current();
    EXPECT_FALSE(holder.ReplaceIfChanged(Generation(1)));
    EXPECT_EQ(holder.Current(), before);
    EXPECT_EQ(holder.ReleaseRetired(), 0u) << "nothing was retired";
    EXPECT_TRUE(holder.ReplaceIfChanged(Generation(2)));
    EXPECT_NE(holder.Current(), before);
}

TEST(VehicleListHolderTest, ReplacedWhileAnotherThreadLooksPlatesUpWithoutPause) {
    VehicleListHolder holder;
    holder.Replace(Generation(0));
    std::atomic<bool> stop{false};
    std::atomic<long> lookups{0};
    std::atomic<long> inconsistent{0};
    // Snapshots on their way to the window thread, as results carry them.
    std::mutex travelling;
    std::deque<VehicleListSnapshot> posted;

    std::thread callback([&] {
        const GbkBytes plate = Utf8ToGbk("沪A10150");
        while (!stop.load()) {
            VehicleListSnapshot snapshot = holder.Current();
            const VehicleMatch match = snapshot->Find(plate, true);
            const auto& vehicles = snapshot->Vehicles();
            if (match.Found == nullptr || vehicles.size() != kVehiclesPerList ||
                match.Found != &vehicles[150] || match.Found->Name != vehicles[0].Name)
                ++inconsistent;
            ++lookups;
            if (lookups % 16 == 0) {
                std::lock_guard<std::mutex> lock(travelling);
                posted.push_back(std::move(snapshot));
            }
        }
    });

    // The window thread: lists come in from reloads, results go out, retired lists are freed.
    for (int generation = 1; generation <= 300; ++generation) {
        holder.Replace(Generation(generation));
        std::deque<VehicleListSnapshot> handled;
        {
            std::lock_guard<std::mutex> lock(travelling);
            handled.swap(posted);
        }
        handled.clear();
        holder.ReleaseRetired();
    }
    // Until the callback has looked plates up in the last list too.
    const long before = lookups.load();
    while (lookups.load() < before + 100)
        std::this_thread::yield();
    stop = true;
    callback.join();
    posted.clear();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(holder.ReleaseRetired(), 0u);
    EXPECT_EQ(holder.Current()->Vehicles()[0].Name, GbkView("300"));
}

} // namespace
} // namespace tavo
