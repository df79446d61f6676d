// The cars inside shared with the callback's thread: the window thread opens and closes stays,
// each change a new snapshot replacing the old, while a callback thread looks exits up without
// pause and decides their fees; every snapshot it sees is whole (run alone under ThreadSanitizer
// too). The same for the 储值车's balances and the settled exits.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "common/GbkText.h"
#include "parking/ParkingRules.h"

namespace tavo {
namespace {

constexpr std::int64_t kMorning = 1709625600000; // 2024-03-05 08:00:00 UTC
constexpr int kResident = 50;                    // cars that stay inside all along

GbkBytes Plate(int number) {
    return Utf8ToGbk("沪A") + DecimalText(10000 + number);
}

InsideCar Car(int number, std::uint64_t stayId) {
    InsideCar car;
    car.StayId = stayId;
    car.Plate = Plate(number);
    EXPECT_TRUE(NormalisePlate(car.Plate, car.Key));
    car.EntryUtcMilliseconds = kMorning;
    return car;
}

TEST(CarsInsideThreadsTest, ChangedWhileACallbackLooksExitsUpWithoutPause) {
    CarsInsideHolder holder;
    std::vector<InsideCar> resident;
    for (int i = 0; i < kResident; ++i)
        resident.push_back(Car(i, static_cast<std::uint64_t>(i + 1)));
    holder.Replace(CarsInside(resident));

    std::atomic<bool> stop{false};
    std::atomic<long> lookups{0};
    std::atomic<long> inconsistent{0};
    std::mutex travelling; // the results posted to the window thread, with their snapshots
    std::deque<CarsInsideSnapshot> posted;
    ParkingSettings settings;
    settings.Spaces = 1000;

    std::thread callback([&] {
        GateRead exit;
        exit.Side = Lane::Out;
        exit.UtcMilliseconds = kMorning + 135 * 60 * 1000;
        while (!stop.load()) {
            CarsInsideSnapshot snapshot = holder.Current();
            // A resident car is always found, with its fee; the count matches the cars.
            NormalisePlate(Plate(static_cast<int>(lookups.load() % kResident)), exit.Key);
            const GateStep step = DecideGate(exit, *snapshot, settings);
            if (step.Outcome != ParkingOutcome::Out || step.DueFen != 900 ||
                snapshot->PayingCount() != snapshot->Cars().size() ||
                step.SpacesLeft !=
                    settings.Spaces - static_cast<std::int32_t>(snapshot->PayingCount()) + 1)
                ++inconsistent;
            ++lookups;
            if (lookups % 16 == 0) {
                std::lock_guard<std::mutex> lock(travelling);
                posted.push_back(std::move(snapshot));
            }
        }
    });

    // The window thread: a visitor comes in and goes out, over and over.
    std::uint64_t nextStay = kResident + 1;
    for (int round = 0; round < 300; ++round) {
        const CarsInsideSnapshot now = holder.Current();
        if (round % 2 == 0) {
            const InsideCar visitor = Car(kResident + round, nextStay++);
            holder.Replace(now->After(std::nullopt, &visitor));
        } else {
            holder.Replace(now->After(nextStay - 1, nullptr));
        }
        std::deque<CarsInsideSnapshot> handled;
        {
            std::lock_guard<std::mutex> lock(travelling);
            handled.swap(posted);
        }
        handled.clear();
        holder.ReleaseRetired();
    }
    const long before = lookups.load();
    while (lookups.load() < before + 100)
        std::this_thread::yield();
    stop = true;
    callback.join();
    posted.clear();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(holder.ReleaseRetired(), 0u);
    EXPECT_EQ(holder.Current()->Cars().size(), static_cast<std::size_t>(kResident));
}

// The 储值车's balances and the settled exits, published by the window thread while a callback
// pays exits from the balances and looks repeats up: each table it sees is whole (a balance and
// what it paid add up to one published balance), and a stay once settled stays settled until
// kKept newer ones push it out.
TEST(CarsInsideThreadsTest, BalancesAndSettledExitsChangedWhileACallbackReadsThem) {
    CarsInsideHolder inside;
    inside.Replace(CarsInside({Car(0, 1)}));
    StoredBalancesHolder balances;
    SettledStaysHolder settled;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> inconsistent{0};
    std::atomic<std::uint64_t> lastSettled{0};

    std::thread callback([&] {
        GateRead exit;
        exit.Side = Lane::Out;
        exit.Decision = VehicleDecision::Allowed;
        exit.Category = VehicleCategory::Stored;
        exit.UtcMilliseconds = kMorning + 135 * 60 * 1000;
        NormalisePlate(Plate(0), exit.Key);
        const ReadId none{};
        while (!stop.load()) {
            const std::uint64_t settledBefore = lastSettled.load();
            const CarsInsideSnapshot cars = inside.Current();
            const StoredBalancesSnapshot table = balances.Current();
            const GateStep step = DecideGate(exit, *cars, ParkingSettings{}, table.get());
            // Published balances are whole 元 of 0..19 元, each table one balance.
            if (step.HasBalance && ((step.FromBalanceFen + step.BalanceLeftFen) % 100 != 0 ||
                                    step.FromBalanceFen > step.DueFen))
                ++inconsistent;
            // Let go only once kKept newer ones are settled (the window thread notes each stay
            // once it is in the holder, so the holder is at most one ahead of the note).
            const bool held = settled.Current()->Holds(settledBefore, none);
            if (settledBefore != 0 && !held &&
                lastSettled.load() + 1 < settledBefore + SettledStays::kKept)
                ++inconsistent;
            ++reads;
        }
    });

    for (int round = 0; round < 300; ++round) {
        std::vector<std::pair<GbkBytes, std::int64_t>> table;
        table.emplace_back(Plate(0), (round % 20) * 100);
        balances.Replace(StoredBalances(table));
        const SettledStaysSnapshot now = settled.Current();
        const std::uint64_t stay = static_cast<std::uint64_t>(round + 1);
        settled.Replace(now->With(stay, ReadId{}));
        lastSettled = stay;
        balances.ReleaseRetired();
        settled.ReleaseRetired();
    }
    const long before = reads.load();
    while (reads.load() < before + 100)
        std::this_thread::yield();
    stop = true;
    callback.join();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(balances.ReleaseRetired(), 0u);
    EXPECT_EQ(settled.ReleaseRetired(), 0u);
}

} // namespace
} // namespace tavo
