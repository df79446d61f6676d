// The vehicle window on the largest list, 100,000 vehicles. On the window thread (goal: under
// 50 ms each): opening the window (every vehicle filtered and sorted by plate), a keystroke's
// filtering, and the sort by end date. Off it, on the window's own thread: saving a change (the
// change lines, the new list, the file's text and its write) and an import's reading, preview and
// merge.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/GbkText.h"
#include "common/HostFile.h"
#include "vehicles/VehicleEdits.h"
#include "vehicles/VehicleImport.h"

namespace {

using namespace tavo;

constexpr int kVehicles = 100000;
const CalendarDate kToday{2026, 12, 13};

std::vector<Vehicle> BigVehicles() {
    static const std::vector<Vehicle> vehicles = [] {
        const char* provinces[] = {"京", "沪", "闽", "粤", "苏", "浙", "川", "鲁"};
        static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
        std::vector<Vehicle> made;
        made.reserve(kVehicles);
        for (int i = 0; i < kVehicles; ++i) {
            Vehicle vehicle;
            vehicle.Plate = Utf8ToGbk(provinces[i % 8]) + kLetters[(i / 8) % 24] +
                            AsGbk(std::to_string(100000 + i).substr(1));
            vehicle.Category = static_cast<VehicleCategory>(i % 4);
            vehicle.Name = Utf8ToGbk(i % 2 ? "张三丰" : "李四");
            vehicle.Phone = AsGbk("138" + std::to_string(10000000 + i));
            vehicle.Unit = Utf8ToGbk("3号楼2单元");
            vehicle.ValidTo = DateOfDays(DaysSinceEpoch(kToday) + i % 400 - 30);
            made.push_back(std::move(vehicle));
        }
        return made;
    }();
    return vehicles;
}

void BM_OpenWindow(benchmark::State& state) {
    const std::vector<Vehicle>& vehicles = BigVehicles();
    for (auto _ : state) {
        auto shown = FilterVehicles(vehicles, {}, kToday, 7, VehicleSort::Plate, false);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

void BM_KeystrokeFilter(benchmark::State& state) {
    const std::vector<Vehicle>& vehicles = BigVehicles();
    VehicleFilter filter;
    filter.Search = Utf8ToGbk("闽a1");
    for (auto _ : state) {
        auto shown = FilterVehicles(vehicles, filter, kToday, 7, VehicleSort::Plate, false);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_KeystrokeFilter)->Unit(benchmark::kMillisecond);

void BM_SortByEndDate(benchmark::State& state) {
    const std::vector<Vehicle>& vehicles = BigVehicles();
    for (auto _ : state) {
        auto shown = FilterVehicles(vehicles, {}, kToday, 7, VehicleSort::ValidTo, true);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_SortByEndDate)->Unit(benchmark::kMillisecond);

// One vehicle renewed: its change line found, the list built, the file written.
void BM_SaveChange(benchmark::State& state) {
    const std::vector<Vehicle>& before = BigVehicles();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "tavo-vehicle-bench.csv";
    for (auto _ : state) {
        std::vector<Vehicle> after = before;
        after[500].ValidTo = RenewedEnd(after[500], kToday, 1);
        auto lines = ListChangeLines(before, after, Utf8ToGbk("续期"));
        if (lines.size() != 1)
            state.SkipWithError("not one change line");
        const VehicleList list(std::move(after));
        if (!ReplaceHostFile(file, VehicleListFileText(list.Vehicles())))
            state.SkipWithError("the file could not be written");
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveChange)->Unit(benchmark::kMillisecond);

void BM_ImportPreviewAndMerge(benchmark::State& state) {
    const std::vector<Vehicle>& listed = BigVehicles();
    const Bytes file = VehicleListFileText(listed);
    for (auto _ : state) {
        const VehicleImport imported = ParseVehicleImport(file);
        const ImportPreview preview = PreviewImport(listed, imported);
        if (preview.Unchanged != listed.size())
            state.SkipWithError("an export imported again changed something");
        auto merged = MergeImport(listed, imported);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_ImportPreviewAndMerge)->Unit(benchmark::kMillisecond);

} // namespace
