// The car park at its busiest:
//   - a change of the cars inside with 10,000 cars inside (the window thread builds the next
//     snapshot whole and replaces it): its cost per change;
//   - what the callback adds per exit: the snapshot, the lookup (exact and tolerant), the fee and
//     the phrases;
//   - the store's commits per second on this machine: one stay a commit (each waited for, as a
//     quiet gate is), and a burst (queued at once, committed together).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "parking/ParkingRules.h"
#include "parking/ParkingStore.h"
#include "protocol/ParkingAnnouncement.h"

namespace {

using namespace tavo;

constexpr int kInside = 10000;
constexpr std::int64_t kMorning = 1709625600000;

GbkBytes Plate(int i) {
    static const char* const kProvinces[] = {"京", "沪", "粤", "闽", "浙", "苏", "鲁", "川"};
    static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    return Utf8ToGbk(kProvinces[i % 8]) + GbkBytes(AsGbk(std::string(1, kLetters[i / 8 % 24]))) +
           DecimalText(10000 + i % 90000);
}

InsideCar Car(int i) {
    InsideCar car;
    car.StayId = static_cast<std::uint64_t>(i + 1);
    car.Plate = Plate(i);
    NormalisePlate(car.Plate, car.Key);
    car.EntryUtcMilliseconds = kMorning + i * 1000LL;
    return car;
}

CarsInside Inside() {
    std::vector<InsideCar> cars;
    for (int i = 0; i < kInside; ++i)
        cars.push_back(Car(i));
    return CarsInside(std::move(cars));
}

// An entry and an exit, in turn: each builds the next cars inside and replaces it.
void BM_ChangeWithTenThousandInside(benchmark::State& state) {
    CarsInsideHolder holder;
    holder.Replace(Inside());
    const InsideCar visitor = Car(kInside + 1);
    bool in = true;
    for (auto _ : state) {
        const CarsInsideSnapshot now = holder.Current();
        holder.Replace(in ? now->After(std::nullopt, &visitor)
                          : now->After(visitor.StayId, nullptr));
        holder.ReleaseRetired();
        in = !in;
    }
}
BENCHMARK(BM_ChangeWithTenThousandInside)->Unit(benchmark::kMillisecond);

// The callback's part of an exit: snapshot, lookup, fee, phrases.
void BM_ExitInTheCallback(benchmark::State& state) {
    CarsInsideHolder holder;
    holder.Replace(Inside());
    const ParkingSettings settings;
    GateRead read;
    read.Side = Lane::Out;
    read.UtcMilliseconds = kMorning + 5 * 3600 * 1000LL;
    // Exact (range 0) or by a look-alike (range 1: O read for the 0 of 14301).
    std::string plate(Plate(4301).bytes());
    if (state.range(0) == 1)
        plate[plate.size() - 2] = 'O';
    NormalisePlate(AsGbk(std::string_view(plate)), read.Key);
    for (auto _ : state) {
        const CarsInsideSnapshot snapshot = holder.Current();
        const GateStep step = DecideGate(read, *snapshot, settings);
        char area[256];
        PhraseListWriter list(area, sizeof area);
        SpokenParking spoken;
        spoken.Voice = VoiceFor(step, VehicleDecision::Unknown);
        spoken.Minutes = step.Minutes;
        spoken.DueFen = step.DueFen;
        benchmark::DoNotOptimize(AppendParkingPhrases(list, spoken));
        benchmark::DoNotOptimize(step);
        if (step.Outcome != ParkingOutcome::Out) {
            state.SkipWithError("the exit did not find its entry");
            break;
        }
    }
}
BENCHMARK(BM_ExitInTheCallback)->Arg(0)->Arg(1);

StayRecord Stay(std::uint64_t id) {
    StayRecord stay;
    stay.StayId = id;
    stay.Plate = Plate(static_cast<int>(id % 90000));
    stay.Category = Utf8ToGbk("临时车");
    stay.Decision = "unknown";
    stay.Pays = true;
    GateEnd entry;
    entry.Id = DecimalText(static_cast<long long>(id)) + GbkView("-entry");
    entry.Plate = stay.Plate;
    entry.UtcMilliseconds = kMorning;
    entry.Local = {2024, 3, 5, 8, 0, 0, 0};
    entry.Picture = Utf8ToGbk("Pic\\2024\\03\\05\\左.jpg");
    stay.Entry = entry;
    return stay;
}

std::filesystem::path FreshStore() {
    const auto folder = std::filesystem::temp_directory_path() / "tavo-parking-bench";
    std::filesystem::remove_all(folder);
    return folder / "parking.db";
}

// One stay a commit: queued, then waited for.
void BM_StoreCommitEach(benchmark::State& state) {
    ParkingStore store;
    if (!store.OpenFile(FreshStore()) || !store.Start()) {
        state.SkipWithError("the store did not open");
        return;
    }
    std::uint64_t id = 1;
    for (auto _ : state) {
        const std::uint64_t ticket = store.OpenStay(Stay(id++));
        while (store.Committed() < ticket)
            std::this_thread::yield();
    }
    state.counters["commits/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    store.Drain(std::chrono::seconds(60));
}
BENCHMARK(BM_StoreCommitEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// A burst of 1,000 stays queued at once, until all are committed.
void BM_StoreBurstOfThousand(benchmark::State& state) {
    ParkingStore store;
    if (!store.OpenFile(FreshStore()) || !store.Start()) {
        state.SkipWithError("the store did not open");
        return;
    }
    std::uint64_t id = 1;
    for (auto _ : state) {
        std::uint64_t ticket = 0;
        for (int i = 0; i < 1000; ++i)
            ticket = store.OpenStay(Stay(id++));
        while (store.Committed() < ticket)
            std::this_thread::yield();
    }
    state.counters["stays/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                   benchmark::Counter::kIsRate);
    store.Drain(std::chrono::seconds(60));
}
BENCHMARK(BM_StoreBurstOfThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
