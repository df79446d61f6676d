// The vehicle list at its largest, 100,000 vehicles:
//   - reading the list's file (GBK, and UTF-8 as a spreadsheet saves it) into a list: goal 300 ms;
//   - one plate's lookup, exact, by a look-alike, by a misread province and not found: goal 1 us;
//   - what the callback adds per result: the current snapshot, the decision and its phrases.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/GbkText.h"
#include "protocol/VehicleAnnouncement.h"
#include "vehicles/VehicleListHolder.h"

namespace {

using namespace tavo;

constexpr int kVehicles = 100000;

const std::vector<std::string>& Provinces() {
    static const std::vector<std::string> provinces = [] {
        std::vector<std::string> gbk;
        for (const char* p : {"京", "津", "沪", "渝", "冀", "豫", "云", "辽", "黑", "湘", "皖",
                              "鲁", "新", "苏", "浙", "赣", "鄂", "桂", "甘", "晋", "蒙", "陕",
                              "吉", "闽", "贵", "粤", "青", "藏", "川", "宁", "琼"})
            gbk.push_back(std::string(Utf8ToGbk(p).bytes()));
        return gbk;
    }();
    return provinces;
}

// The i-th listed plate: a province, a letter (no I or O), five digits.
std::string Plate(int i) {
    static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::string plate = Provinces()[i % Provinces().size()];
    plate += kLetters[(i / 31) % 24];
    const std::string digits = std::to_string(100000 + i).substr(1);
    return plate + digits;
}

std::string ListFileUtf8() {
    std::string text = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";
    const char* categories[] = {"月租车", "免费车", "储值车", "黑名单"};
    for (int i = 0; i < kVehicles; ++i) {
        text += GbkToUtf8(AsGbk(Plate(i)));
        text += ',';
        text += categories[i % 4];
        text += ",\"张三丰, 业主\",13800000000,\"3号楼2单元\",2026-01-01,2027/1/31,备注\r\n";
    }
    return text;
}

const std::string& GbkFile() {
    static const std::string file = std::string(Utf8ToGbk(ListFileUtf8()).bytes());
    return file;
}

const VehicleList& BigList() {
    static const VehicleList list = ParseVehicleList(GbkFile()).List;
    return list;
}

void BM_LoadListGbk(benchmark::State& state) {
    const std::string& file = GbkFile();
    for (auto _ : state) {
        VehicleListReading reading = ParseVehicleList(file);
        if (reading.List.Vehicles().size() != kVehicles)
            state.SkipWithError("not all vehicles read");
        benchmark::DoNotOptimize(reading);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadListGbk)->Unit(benchmark::kMillisecond);

void BM_LoadListUtf8(benchmark::State& state) {
    const std::string file = "\xEF\xBB\xBF" + ListFileUtf8();
    for (auto _ : state) {
        VehicleListReading reading = ParseVehicleList(file);
        if (reading.List.Vehicles().size() != kVehicles)
            state.SkipWithError("not all vehicles read");
        benchmark::DoNotOptimize(reading);
    }
}
BENCHMARK(BM_LoadListUtf8)->Unit(benchmark::kMillisecond);

// 4096 reads of listed plates in a random order, made by `read` from the listed plate.
// With `changed`, only reads that differ from the listed plate.
template <typename Read> std::vector<std::string> Reads(Read read, bool changed = false) {
    std::mt19937 random(30);
    std::vector<std::string> reads;
    while (reads.size() < 4096) {
        int i = static_cast<int>(random() % kVehicles);
        i -= i % 4; // a 月租车, so that tolerance applies
        std::string plate = read(Plate(i));
        if (!changed || plate != Plate(i))
            reads.push_back(std::move(plate));
    }
    return reads;
}

void Lookup(benchmark::State& state, const std::vector<std::string>& reads, MatchKind expected) {
    const VehicleList& list = BigList();
    std::size_t n = 0;
    for (auto _ : state) {
        const VehicleMatch match = list.Find(AsGbk(reads[n++ & 4095]), true);
        if (match.Kind != expected)
            state.SkipWithError("unexpected match");
        benchmark::DoNotOptimize(match);
    }
}

void BM_LookupExact(benchmark::State& state) {
    Lookup(state, Reads([](std::string plate) { return plate; }), MatchKind::Exact);
}
BENCHMARK(BM_LookupExact);

void BM_LookupLookAlike(benchmark::State& state) {
    // Every digit that has a look-alike letter read as that letter (a plate of 3, 4, 7 and 9
    // only gives none, and is left out).
    Lookup(state,
           Reads(
               [](std::string plate) {
                   for (std::size_t at = 2; at < plate.size(); ++at) {
                       static const char kLetterOf[] = "OIZ??SG?B?";
                       const char c = plate[at];
                       if (c >= '0' && c <= '9' && kLetterOf[c - '0'] != '?')
                           plate[at] = kLetterOf[c - '0'];
                   }
                   return plate;
               },
               true),
           MatchKind::LookAlike);
}
BENCHMARK(BM_LookupLookAlike);

void BM_LookupProvince(benchmark::State& state) {
    const std::string other = std::string(Utf8ToGbk("使").bytes());
    Lookup(state, Reads([&](std::string plate) { return other + plate.substr(2); }),
           MatchKind::Province);
}
BENCHMARK(BM_LookupProvince);

void BM_LookupNotListed(benchmark::State& state) {
    Lookup(state, Reads([](std::string plate) { return plate.substr(0, 3) + "XXXXX"; }),
           MatchKind::None);
}
BENCHMARK(BM_LookupNotListed);

// What the callback adds: the snapshot, the decision, and its phrases after the plate's.
void BM_CallbackDecision(benchmark::State& state) {
    VehicleListHolder holder;
    holder.Replace(ParseVehicleList(GbkFile()).List);
    const std::vector<std::string> reads = Reads([](std::string plate) { return plate; });
    const CalendarDate today{2027, 1, 26};
    std::size_t n = 0;
    for (auto _ : state) {
        const VehicleListSnapshot snapshot = holder.Current();
        const auto decision = DecidePlate(*snapshot, AsGbk(reads[n++ & 4095]), today, true, 7);
        char area[160] = "121,76,92,2,3,4,6";
        PhraseListWriter list(area, sizeof area, 17);
        SpokenDecision spoken;
        spoken.Decision = decision->Decision;
        if (decision->Found != nullptr) {
            spoken.Category = decision->Found->Category;
            spoken.ValidTo = decision->Found->ValidTo.value_or(CalendarDate{});
        }
        spoken.Greeting = Lane::In;
        AppendDecisionPhrases(list, spoken);
        benchmark::DoNotOptimize(area);
    }
}
BENCHMARK(BM_CallbackDecision);

} // namespace
