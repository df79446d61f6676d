// What the records window costs with a busy day of 20,000 recognitions:
//   - reading the day from its index (Log\Index\index_20240305.csv, about 2 MB);
//   - reading a day without an index from the archive's names (20,000 recognitions, 40,000
//     picture files in two address folders);
//   - filtering the day's rows for each keystroke of typing a plate part.
// The window lists the rows as soon as they are read (a virtual list shows only what is on
// screen), so the reading is the listing's cost; the goals are a second for a day and 50 ms for a
// keystroke. A plain program rather than Google Benchmark, so that the same one runs under Wine:
//
//   records_bench [FOLDER]
//
// The memory a day's index costs, whoever wrote it, is measured as the peak resident size of a
// reading alone (e.g. /usr/bin/time -v), the file made first by a run of its own:
//
//   records_bench --make KIND FOLDER    # KIND: day (200,000 recognitions as the station writes
//                                       # them), states (200,000 rows of distinct states),
//                                       # minimal (64 MiB of the shortest rows), commas (64 MiB
//                                       # of commas), field (a field of 100 MB)
//   records_bench --read FOLDER         # reads the day once, prints rows and states
//
// FOLDER is the program folder to use: the two days are made in it when it has none yet, and it
// is kept, so the Windows build can read the folder the Linux build made (making 40,000 files
// under Wine is slow in itself, see README). Without FOLDER a temporary folder is used and
// removed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "records/RecognitionIndex.h"
#include "records/RecordsDay.h"

namespace {

using namespace tavo;
namespace fs = std::filesystem;

constexpr int kRecognitions = 20000;
constexpr GbkView kAddresses[] = {"192.168.1.100", "192.168.1.101"};
constexpr const char* kPlateKinds[] = {"闽AR1", "闽BR1", "京AR2", "沪CA1"};
const LocalTime kIndexDay{2024, 3, 5, 0, 0, 0, 0};
const LocalTime kArchiveDay{2024, 3, 6, 0, 0, 0, 0};

// Recognition i of a day: every 4 seconds, left and right in turn.
LocalTime TimeOf(const LocalTime& day, int i) {
    LocalTime time = day;
    const int second = i * 4;
    time.hour = second / 3600;
    time.minute = second / 60 % 60;
    time.second = second % 60;
    time.millisecond = i % 1000;
    return time;
}

GbkBytes PlateOf(int i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i % 10000);
    return Utf8ToGbk(kPlateKinds[i % 4]) + AsGbk(number); // ASCII digits
}

void MakeIndexDay() {
    GbkBytes csv = IndexHeaderLine();
    for (int i = 0; i < kRecognitions; ++i) {
        TResultRecord row;
        row.ReceivedAt = TimeOf(kIndexDay, i);
        row.Address = kAddresses[i % 2];
        row.Plate = PlateOf(i);
        row.Online = true;
        const GbkBytes folder = "Log\\" + row.Address + "\\" + DateFolders(kIndexDay) + "\\";
        const GbkBytes name = CompactStamp(row.ReceivedAt) + "_" + row.Plate;
        row.FullPicturePath = folder + name + ".jpg";
        row.CloseUpPicturePath = folder + name + "_plate.jpg";
        row.Broadcast = row.Serial = row.Command48 = row.Command98 = true;
        row.State = i % 5 == 0 ? ResultState::Offline : ResultState::Handled;
        csv += IndexLine(row, Utf8ToGbk(i % 2 == 0 ? "左" : "右"));
    }
    const fs::path file = ProgramPath(IndexFilePath(kIndexDay));
    fs::create_directories(file.parent_path());
    ReplaceHostFile(file, csv.bytes());
}

void MakeArchiveDay() {
    for (int i = 0; i < kRecognitions; ++i) {
        const GbkBytes folder =
            GbkBytes("Log\\") + kAddresses[i % 2] + "\\" + DateFolders(kArchiveDay) + "\\";
        const GbkBytes name = CompactStamp(TimeOf(kArchiveDay, i)) + "_" + PlateOf(i);
        if (i < 2)
            fs::create_directories(ProgramPath(folder));
        CreateNewHostFile(ProgramPath(folder + name + "_plate.jpg"));
        CreateNewHostFile(ProgramPath(folder + name + ".jpg"));
    }
}

// The median of the runs, in milliseconds.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void ReportDay(const char* what, const LocalTime& day) {
    const CameraAddresses addresses{kAddresses[0], kAddresses[1]};
    std::size_t rows = 0;
    const double ms = MedianMs(5, [&] { rows = ReadRecordsDay(day, addresses).Rows.size(); });
    std::printf("%-34s %6zu rows  %9.1f ms\n", what, rows, ms);
}

// Each keystroke of typing the part refilters the whole day.
void ReportTyping(const DayRows& rows, const char* utf8Part) {
    const std::u16string part = GbkToUtf16(Utf8ToGbk(utf8Part));
    double slowest = 0;
    std::size_t shown = 0;
    for (std::size_t typed = 1; typed <= part.size(); ++typed) {
        RecordsFilter filter;
        filter.PlatePart = Utf16ToGbk(part.substr(0, typed));
        slowest =
            std::max(slowest, MedianMs(21, [&] { shown = FilterRecords(rows, filter).size(); }));
    }
    std::printf("filter as typed: %-17s %6zu rows  %9.3f ms at most per keystroke\n", utf8Part,
                shown, slowest);
}

// The index of kIndexDay for a memory measure, written straight to its file.
bool MakeHostileDay(const std::string& kind) {
    const fs::path file = ProgramPath(IndexFilePath(kIndexDay));
    fs::create_directories(file.parent_path());
    HostFile out = OpenHostFile(file, "wb");
    if (!out)
        return false;
    bool ok = out.Write(IndexHeaderLine().bytes());
    constexpr std::size_t kBound = 64 * 1024 * 1024;
    const auto plainRow = [](int i, GbkView state) {
        TResultRecord row;
        row.ReceivedAt = TimeOf(kIndexDay, i / 3);
        row.Address = kAddresses[i % 2];
        row.Plate = PlateOf(i);
        row.Online = true;
        const GbkBytes folder = "Log\\" + row.Address + "\\" + DateFolders(kIndexDay) + "\\";
        const GbkBytes name = CompactStamp(row.ReceivedAt) + "_" + row.Plate;
        row.FullPicturePath = folder + name + ".jpg";
        row.CloseUpPicturePath = folder + name + "_plate.jpg";
        row.Broadcast = row.Serial = row.Command48 = row.Command98 = true;
        row.State = ResultState::Handled;
        GbkBytes line = IndexLine(row, Utf8ToGbk(i % 2 == 0 ? "左" : "右"));
        if (!state.empty()) {
            // The twelfth column, the state (the station's lines quote nothing here).
            std::size_t at = 0;
            for (int comma = 0; comma < 11; ++comma)
                at = line.find(',', at) + 1;
            const std::size_t end = line.find_first_of(",\r", at);
            line = line.substr(0, at) + state + line.substr(end);
        }
        return line;
    };
    if (kind == "day" || kind == "states") {
        std::string state;
        for (int i = 0; ok && i < 200000; ++i) {
            // "s<i>" (a GCC 12 false alarm forbids building it from the literal)
            state.clear();
            if (kind == "states") {
                state = std::to_string(i);
                state.insert(state.begin(), 's');
            }
            ok = out.Write(plainRow(i, AsGbk(state)).bytes());
        }
    } else if (kind == "minimal") {
        const std::string row = "2024-03-05 00:00:00,,,,,,,,,,,\n";
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += row;
        for (std::size_t written = 0; ok && written < kBound; written += block.size())
            ok = out.Write(block);
    } else if (kind == "commas" || kind == "field") {
        if (kind == "field")
            ok = out.Write("2024-03-05 00:00:00,L,1.2.3.4,");
        const std::string block(1024 * 1024, kind == "commas" ? ',' : 'P');
        for (std::size_t i = 0; ok && i < (kind == "commas" ? 64u : 100u); ++i)
            ok = out.Write(block);
        ok = ok && out.Write(",1,,,1,1,1,1,handled\r\n");
    } else {
        return false;
    }
    return out.Close() && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--make") {
        fs::create_directories(argv[3]);
        SetProgramFolder(Utf16ToGbk(fs::path(argv[3]).u16string()));
        return MakeHostileDay(argv[2]) ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--read") {
        SetProgramFolder(Utf16ToGbk(fs::path(argv[2]).u16string()));
        std::error_code error;
        const auto size = fs::file_size(ProgramPath(IndexFilePath(kIndexDay)), error);
        const auto start = std::chrono::steady_clock::now();
        const RecordsDay day = ReadRecordsDay(kIndexDay, {kAddresses[0], kAddresses[1]});
        std::printf(
            "index of %llu bytes: %zu rows, %zu states, rest left out: %s, %.0f ms\n",
            static_cast<unsigned long long>(size), day.Rows.size(), day.States.size(),
            day.RestLeftOut ? "yes" : "no",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        return 0;
    }
    const bool temporary = argc < 2;
    const fs::path folder =
        temporary ? fs::temp_directory_path() / "tavo-records-bench" : fs::path(argv[1]);
    if (temporary)
        fs::remove_all(folder);
    fs::create_directories(folder);
    SetProgramFolder(Utf16ToGbk(folder.u16string()));
    if (!fs::exists(ProgramPath(IndexFilePath(kIndexDay)))) {
        std::printf("making the two days in %s ...\n", folder.string().c_str());
        MakeIndexDay();
        MakeArchiveDay();
    }

    ReportDay("a day from its index", kIndexDay);
    ReportDay("a day from the archive's names", kArchiveDay);
    const DayRows rows = ReadRecordsDay(kIndexDay, {kAddresses[0], kAddresses[1]}).Rows;
    for (const char* part : {"闽AR19", "ar1999", "A", "京"})
        ReportTyping(rows, part);
    RecordsFilter side;
    side.PlatePart = Utf8ToGbk("闽");
    side.Side = SideFilter::Left;
    side.State = GbkView("offline");
    std::size_t shown = 0;
    const double ms = MedianMs(21, [&] { shown = FilterRecords(rows, side).size(); });
    std::printf("filter 闽, left, offline:          %6zu rows  %9.3f ms\n", shown, ms);

    if (temporary) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    return 0;
}
