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
// FOLDER is the program folder to use: the two days are made in it when it has none yet, and it
// is kept, so the Windows build can read the folder the Linux build made (making 40,000 files
// under Wine is slow in itself, see README). Without FOLDER a temporary folder is used and
// removed.
#include <algorithm>
#include <chrono>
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
void ReportTyping(const std::vector<DayRecord>& rows, const char* utf8Part) {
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

} // namespace

int main(int argc, char** argv) {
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
    const std::vector<DayRecord> rows =
        ReadRecordsDay(kIndexDay, {kAddresses[0], kAddresses[1]}).Rows;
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
