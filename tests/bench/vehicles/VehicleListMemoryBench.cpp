// The vehicle list's memory, measured by a plain program (peak and resident sizes of its own run):
//   --replacements: the list in use replaced 12 times by a 100,000-vehicle list on a quiet night
//     (no result waiting), the window thread's release after each; the lists alive and the
//     resident size after each;
//   --commas: reading the list's header followed by 64 MiB of comma lines (goal: peak at most 4x
//     the body over the run's start, at most 3 s);
//   --short-lines: the header followed by 64 MiB of short unusable lines.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/GbkText.h"
#include "vehicles/VehicleListHolder.h"

namespace {

using namespace tavo;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

VehicleList BigList(int generation) {
    std::vector<Vehicle> vehicles(100000);
    for (int i = 0; i < 100000; ++i) {
        vehicles[i].Plate = Utf8ToGbk("沪A") + DecimalText(100000 + i);
        vehicles[i].Name = Utf8ToGbk("张三丰") + DecimalText(generation);
        vehicles[i].Unit = Utf8ToGbk("3号楼2单元");
        vehicles[i].Phone = AsGbk("13800000000");
        vehicles[i].ValidTo = CalendarDate{2027, 1, 31};
    }
    return VehicleList(std::move(vehicles));
}

int Replacements() {
    VehicleListHolder holder;
    std::vector<std::weak_ptr<const VehicleList>> lists;
    std::printf("start: %ld KiB resident\n", ResidentKiB());
    for (int generation = 1; generation <= 12; ++generation) {
        holder.Replace(BigList(generation));
        lists.push_back(holder.Current());
        holder.ReleaseRetired();
        const auto alive = std::count_if(lists.begin(), lists.end(),
                                         [](const auto& list) { return !list.expired(); });
        std::printf("after replacement %2d: %ld list(s) alive, %ld KiB resident\n", generation,
                    static_cast<long>(alive), ResidentKiB());
    }
    std::printf("peak: %ld KiB\n", PeakKiB());
    return 0;
}

int Read(const std::string& line) {
    std::string body =
        std::string(Utf8ToGbk("车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n").bytes());
    const std::size_t size = kMostVehicleListBytes;
    body.reserve(size);
    while (body.size() + line.size() <= size)
        body += line;
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    const VehicleListReading reading = ParseVehicleList(body);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const long peak = PeakKiB();
    std::printf("body %zu bytes: %s, %zu vehicles, %zu lines left out; %lld ms; peak %ld KiB "
                "(%.2fx the body over the %ld KiB before the reading)\n",
                body.size(), reading.Usable ? "taken" : "refused", reading.List.Vehicles().size(),
                reading.SkippedCount, static_cast<long long>(took.count()), peak,
                static_cast<double>(peak - before) * 1024.0 / static_cast<double>(body.size()),
                before);
    if (!reading.Usable)
        std::printf("why: %s\n", GbkToUtf8(reading.Failure).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--replacements")
        return Replacements();
    if (mode == "--commas")
        return Read(",,,,,,,\r\n");
    if (mode == "--short-lines")
        return Read("x\r\n");
    std::fprintf(stderr, "usage: %s --replacements | --commas | --short-lines\n", argv[0]);
    return 2;
}
