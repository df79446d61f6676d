// The camera link's two costs that matter, each beside its floor:
//   - the callback's hold on the library thread with two 1 MiB pictures, against a bare memcpy
//     of the same bytes (the callback should stay within 1.5x of it);
//   - the handling of one result on the window thread (two archived files, two frames), against
//     plain writes of the same two files (within 1.3x);
//   - the callback's hold with the vehicle list on and 100,000 vehicles listed (the snapshot, the
//     decision and its phrases added), against its floor, the copy of the pictures and one posted
//     message (within 1.2x at the 90th percentile), and the memory the list takes;
//   - the same with the car park on as well, 10,000 cars inside: each read an exit that finds
//     its stay and speaks the stay's time and fee (within 1.2x of the floor at the 90th
//     percentile); and the same 储值车 paying from its balance, the 储值车's balances published.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "camera/CameraSet.h"
#include "camera/IceLibrary.h"
#include "camera/MessagePoster.h"
#include "camera/PlateCallback.h"
#include "camera/PlateResultHandler.h"
#include "camera/UnitVerizCamera.h"
#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/ResultId.h"
#include "common/tavoLogUnit.h"
#include "parking/CarsInside.h"
#include "parking/SettledStays.h"
#include "parking/StoredBalances.h"
#include "vehicles/VehicleList.h"
#include "vehicles/VehicleListHolder.h"

namespace {

using namespace tavo;

constexpr std::size_t kMiB = 1 << 20;

// A library that answers at once and a window system that takes every message.
int32_t ICE_CALL Succeed() {
    return 1;
}
ICE_HANDLE ICE_CALL Open(const char*, int32_t, int32_t, uintptr_t, ICE_IPCSDK_OnPlate, void*) {
    return 7;
}
int32_t ICE_CALL SucceedFor(ICE_HANDLE) {
    return 1;
}
int32_t ICE_CALL Send(ICE_HANDLE, const char*, int32_t) {
    return 1;
}
int32_t ICE_CALL Speak(ICE_HANDLE, const char*) {
    return 1;
}
bool Post(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return true;
}

std::string Picture(char seed) {
    std::string picture(kMiB, '\0');
    std::mt19937 random(static_cast<unsigned>(seed));
    for (char& c : picture)
        c = static_cast<char>(random());
    return picture;
}

// A station in a temporary program folder with Camera3 open; gone at the end of the scope.
class Station {
public:
    Station() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tavo-camera-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        SetProgramFolder(Utf16ToGbk(folder_.u16string()));
        SetClockForTesting([] { return LocalTime{2024, 3, 5, 14, 7, 9, 0}; });
        StartLogUnit();
        SetIceLibrary({Succeed, Succeed, Open, SucceedFor, SucceedFor, Send, Speak});
        SetMessagePoster(Post);
        cameras_ = std::make_unique<CameraSet>();
        cameras_->Camera3->OpenCamera("192.168.1.100", 1);
    }
    ~Station() {
        cameras_.reset();
        SetMessagePoster(nullptr);
        SetIceLibrary(FailingIceLibrary());
        SetClockForTesting({});
        std::filesystem::remove_all(folder_);
    }
    // Where the archive puts this day's pictures of the camera.
    std::filesystem::path DayFolder() const {
        return ProgramPath("Log\\192.168.1.100\\2024\\03\\05");
    }
    // Empties the day folder, so that each round writes new files.
    void ClearDay() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(DayFolder(), ignored))
            std::filesystem::remove(entry.path(), ignored);
    }

    const CameraSet& Cameras() const { return *cameras_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<CameraSet> cameras_;
};

void Deliver(const Station& station, const std::string& full, const std::string& closeUp) {
    OnPlateResult(station.Cameras().Camera3, "192.168.1.100", "\xC3\xF6\x41R2346", "blue",
                  full.data(), static_cast<std::int32_t>(full.size()), closeUp.data(),
                  static_cast<std::int32_t>(closeUp.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The 90th percentile of the repetitions' times.
double Percentile90(const std::vector<double>& times) {
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    return sorted[(sorted.size() * 9) / 10 < sorted.size() ? (sorted.size() * 9) / 10
                                                           : sorted.size() - 1];
}

// 100,000 vehicles, 闽AR2346 among them as a 月租车 ending three days after the bench's day (the
// longest announcement: expiring); with the car park, a 储值车, which pays for its stay.
VehicleList LargestList(VehicleCategory category = VehicleCategory::Monthly) {
    std::vector<Vehicle> vehicles(kMostVehicles);
    const GbkBytes province = Utf8ToGbk("闽");
    for (std::size_t i = 0; i + 1 < vehicles.size(); ++i) {
        char plate[32];
        std::snprintf(plate, sizeof plate, "B%05u", static_cast<unsigned>(i % 100000));
        vehicles[i].Plate = province + AsGbk(plate);
        vehicles[i].Name = Utf8ToGbk("车主");
        vehicles[i].Category = static_cast<VehicleCategory>(i % 4);
    }
    vehicles.back().Plate = Utf8ToGbk("闽AR2346");
    vehicles.back().Name = Utf8ToGbk("张三");
    vehicles.back().ValidTo = CalendarDate{2024, 3, 8};
    vehicles.back().Category = category;
    return VehicleList(std::move(vehicles));
}

// The resident memory of the process now, in KiB (0 where it cannot be told).
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return 0;
}

// The floor of the callback's hold: the two pictures copied and one message posted.
void BM_CallbackFloor(benchmark::State& state) {
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    std::vector<char> a(kMiB + 1, 1);
    std::vector<char> b(kMiB + 1, 1);
    SetMessagePoster(Post);
    for (auto _ : state) {
        std::memcpy(a.data(), full.data(), full.size());
        std::memcpy(b.data(), closeUp.data(), closeUp.size());
        benchmark::DoNotOptimize(PostWindowMessage(1, WM_PLATE_RESULT, 3, 1));
        benchmark::ClobberMemory();
    }
    SetMessagePoster(nullptr);
}
BENCHMARK(BM_CallbackFloor)
    ->Repetitions(30)
    ->ComputeStatistics("p90", Percentile90)
    ->ReportAggregatesOnly();

void BM_CallbackWithVehicleList(benchmark::State& state) {
    Station station;
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    VehicleListHolder holder;
    holder.Replace(LargestList());
    station.Cameras().Camera3->Vehicles = {&holder, true, 7, Lane::In};
    for (auto _ : state) {
        Deliver(station, full, closeUp);
        benchmark::ClobberMemory();
    }
    station.Cameras().Camera3->Vehicles = {};
}
BENCHMARK(BM_CallbackWithVehicleList)
    ->Repetitions(30)
    ->ComputeStatistics("p90", Percentile90)
    ->ReportAggregatesOnly();

// 10,000 cars inside, 闽AR2346 among them, all entered 2 h 14 min 30 s ago.
CarsInside TenThousandInside() {
    std::vector<InsideCar> cars(10000);
    const std::int64_t entered = UtcMillisecondsNow() - (134 * 60 + 30) * 1000;
    const GbkBytes province = Utf8ToGbk("沪");
    for (std::size_t i = 0; i < cars.size(); ++i) {
        char plate[32];
        std::snprintf(plate, sizeof plate, "C%05u", static_cast<unsigned>(i));
        cars[i].StayId = i + 1;
        cars[i].Plate = i == 0 ? Utf8ToGbk("闽AR2346") : province + AsGbk(plate);
        NormalisePlate(cars[i].Plate, cars[i].Key);
        cars[i].EntryUtcMilliseconds = entered;
    }
    return CarsInside(std::move(cars));
}

// The list of 100,000 on and the car park with 10,000 inside: every read an exit of 闽AR2346, a
// 储值车 expiring, that finds its stay, its fee decided and spoken after the decision's phrases
// (repeats off, so that each read is decided anew). With balances, each listed 储值车 has one and
// 闽AR2346's pays the fee: its balance found and the balance's voice spoken instead.
void CallbackWithCarPark(benchmark::State& state, bool withBalances) {
    Station station;
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    VehicleListHolder holder;
    holder.Replace(LargestList(VehicleCategory::Stored));
    CarsInsideHolder inside;
    inside.Replace(TenThousandInside());
    StoredBalancesHolder balances;
    if (withBalances) {
        std::vector<std::pair<GbkBytes, std::int64_t>> table;
        for (const Vehicle& vehicle : holder.Current()->Vehicles())
            if (vehicle.Category == VehicleCategory::Stored)
                table.emplace_back(vehicle.Plate, 100000);
        balances.Replace(StoredBalances(table));
    }
    SettledStaysHolder settled;
    station.Cameras().Camera3->Vehicles = {&holder, true, 7, Lane::Out};
    CameraParkingRules parking;
    parking.Inside = &inside;
    parking.Side = Lane::Out;
    parking.Settings.Parking = true;
    parking.Settings.RepeatSeconds = 0;
    parking.Balances = &balances;
    parking.Settled = &settled;
    station.Cameras().Camera3->Parking = parking;
    for (auto _ : state) {
        Deliver(station, full, closeUp);
        benchmark::ClobberMemory();
    }
    station.Cameras().Camera3->Parking = {};
    station.Cameras().Camera3->Vehicles = {};
}

void BM_CallbackWithCarPark(benchmark::State& state) {
    CallbackWithCarPark(state, false);
}
BENCHMARK(BM_CallbackWithCarPark)
    ->Repetitions(30)
    ->ComputeStatistics("p90", Percentile90)
    ->ReportAggregatesOnly();

void BM_CallbackWithCarParkFromBalance(benchmark::State& state) {
    CallbackWithCarPark(state, true);
}
BENCHMARK(BM_CallbackWithCarParkFromBalance)
    ->Repetitions(30)
    ->ComputeStatistics("p90", Percentile90)
    ->ReportAggregatesOnly();

// The memory 100,000 vehicles take in use, as the resident set grows when the list is read.
void BM_VehicleListWorkingSet(benchmark::State& state) {
    for (auto _ : state) {
        const long before = ResidentKiB();
        VehicleListHolder holder;
        holder.Replace(LargestList());
        const long after = ResidentKiB();
        state.counters["list_MiB"] = static_cast<double>(after - before) / 1024.0;
        state.counters["process_MiB"] = static_cast<double>(after) / 1024.0;
    }
}
BENCHMARK(BM_VehicleListWorkingSet)->Iterations(1);

void BM_CallbackTwoPictures(benchmark::State& state) {
    Station station;
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    for (auto _ : state) {
        Deliver(station, full, closeUp);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kMiB);
}
BENCHMARK(BM_CallbackTwoPictures)
    ->Repetitions(30)
    ->ComputeStatistics("p90", Percentile90)
    ->ReportAggregatesOnly();

void BM_MemcpyTwoPictures(benchmark::State& state) {
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    std::vector<char> a(kMiB + 1, 1);
    std::vector<char> b(kMiB + 1, 1);
    for (auto _ : state) {
        std::memcpy(a.data(), full.data(), full.size());
        std::memcpy(b.data(), closeUp.data(), closeUp.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kMiB);
}
BENCHMARK(BM_MemcpyTwoPictures);

void BM_HandleOneResult(benchmark::State& state) {
    Station station;
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    for (auto _ : state) {
        state.PauseTiming();
        station.ClearDay();
        Deliver(station, full, closeUp);
        state.ResumeTiming();
        // The oldest waiting: the one just delivered.
        benchmark::DoNotOptimize(HandlePlateResult(station.Cameras(), 3, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kMiB);
}
BENCHMARK(BM_HandleOneResult)->UseRealTime();

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    OpenHostFile(path, "wb").WriteAndClose(bytes);
}

void BM_PlainWriteTwoFiles(benchmark::State& state) {
    Station station;
    const std::string full = Picture(1);
    const std::string closeUp = Picture(2);
    std::filesystem::create_directories(station.DayFolder());
    const auto fullPath = station.DayFolder() / "full.jpg";
    const auto closeUpPath = station.DayFolder() / "close_plate.jpg";
    for (auto _ : state) {
        state.PauseTiming();
        station.ClearDay();
        state.ResumeTiming();
        WriteFile(closeUpPath, closeUp);
        WriteFile(fullPath, full);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kMiB);
}
BENCHMARK(BM_PlainWriteTwoFiles)->UseRealTime();

} // namespace
