// End-to-end tests of the vehicle list: the real station with the simulated cameras, a
// bin\Vehicles.csv written by the test, and what each recognition leaves: the camera's one voice
// call, the index's columns, the event's fields, the third hidden edit, the balloon and the logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "common/GbkText.h"
#include "tests/e2e/HttpReceiver.h"
#include "tests/e2e/StationDriver.h"
#include "upload/UploadEvent.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLeft[] = "192.168.1.100";  // LeftLane=in
constexpr char kRight[] = "192.168.1.101"; // RightLane=out
constexpr int kDecisionEditId = 1003;
constexpr auto kGenerous = std::chrono::milliseconds(20000);

using Fields = std::map<std::string, std::string>;

// Today's local date moved by some days, as the test's own arithmetic: y, m, d.
struct Day {
    int Year, Month, Day;
};

Day Today(int offset) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    now.wHour = 12; // away from the day's edges
    now.wMinute = now.wSecond = now.wMilliseconds = 0;
    FILETIME file{};
    SystemTimeToFileTime(&now, &file);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    ticks.QuadPart += static_cast<long long>(offset) * 864000000000LL;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME moved{};
    FileTimeToSystemTime(&file, &moved);
    return {moved.wYear, moved.wMonth, moved.wDay};
}

std::string DateText(const Day& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.Year, day.Month, day.Day);
    return text;
}

// How the camera is told a number of 1..31 and a date, as the camera's phrase table has them.
std::string SpokenNumber(int n) {
    std::string spoken;
    if (n >= 20)
        spoken += std::to_string(n / 10) + ",";
    if (n >= 10)
        spoken += "10";
    if (n % 10 != 0 || n < 10) {
        if (!spoken.empty())
            spoken += ",";
        spoken += std::to_string(n % 10);
    }
    return spoken;
}

std::string SpokenDate(const Day& day) {
    const std::string year = std::to_string(day.Year);
    std::string spoken;
    for (const char digit : year)
        spoken += std::string(1, digit) + ",";
    return spoken + "13," + SpokenNumber(day.Month) + ",14," + SpokenNumber(day.Day) + ",15";
}

// The entries of a journal that follow the first entry starting with `marker`.
std::vector<GbkBytes> EntriesAfter(const std::vector<GbkBytes>& journal, GbkView marker) {
    const auto found = std::find_if(journal.begin(), journal.end(), [&](const GbkBytes& entry) {
        return entry.starts_with(marker);
    });
    return found == journal.end() ? std::vector<GbkBytes>{}
                                  : std::vector<GbkBytes>(found + 1, journal.end());
}

bool Contains(const std::vector<GbkBytes>& lines, GbkView line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A station with both lanes set, the index and the event feed on, and the given [STATION] line
// for the list.
class VehicleListStation : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.AddCamera(kLeft);
        folder_.AddCamera(kRight);
        ASSERT_TRUE(receiver_.Listen(200));
    }
    void TearDown() override {
        if (station_.Running()) {
            PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
            if (station_.WaitForExit() == STILL_ACTIVE)
                station_.Kill();
        }
        receiver_.Stop();
    }

    void StartStation(const std::string& listLine) {
        folder_.WriteSettingsWithStation(
            Utf8ToGbk(listLine +
                      "\r\nLeftLane=in\r\nRightLane=out\r\nRecognitionIndex=1\r\n"
                      "UploadUrl=" +
                      receiver_.Url("/events") + "\r\n"));
        ASSERT_TRUE(station_.Start(folder_));
        main_ = WaitForMainWindow();
        ASSERT_NE(main_, nullptr);
        ASSERT_TRUE(WaitFor(
            [&] { return Contains(folder_.DebugLogTexts(), Utf8ToGbk("连接右边摄像头成功")); }));
    }

    // bin\Vehicles.csv in GBK from UTF-8 lines (the header first).
    void WriteList(const std::vector<std::string>& vehicles) {
        std::string text = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";
        for (const std::string& line : vehicles)
            text += line + "\r\n";
        WriteBytes(folder_.Root() / L"bin" / L"Vehicles.csv", Utf8ToGbk(text).bytes());
    }

    // Drops a recognition, waits until it has been handled (its second display frame sent), and
    // gives the camera's voice call for it.
    GbkBytes Recognise(const char* address, const char* name, const char* plateUtf8) {
        const GbkBytes plate = Utf8ToGbk(plateUtf8);
        const GbkBytes marker = "recognition inbox " + GbkBytes(AsGbk(name)) + " [";
        folder_.DropRecognition(address, name, plate, "full", "plate");
        const GbkBytes frame98(AsGbk("serial 00 64 FF FF 62"));
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<GbkBytes> after = EntriesAfter(folder_.Journal(address), marker);
            return std::any_of(after.begin(), after.end(),
                               [&](const GbkBytes& e) { return e.starts_with(frame98); });
        }));
        EXPECT_TRUE(WaitFor([&] { return ControlText(main_, kPlateEditId) == plate; }));
        for (const GbkBytes& entry : EntriesAfter(folder_.Journal(address), marker))
            if (entry.starts_with("broadcast ["))
                return entry;
        return GbkBytes(AsGbk("no broadcast"));
    }

    // The lines of the day's index files without their headers, and the headers.
    std::vector<GbkBytes> IndexLines(std::vector<GbkBytes>* headers = nullptr) const {
        return DayIndexLines(folder_.Root(), headers);
    }

    // The index line of the plate (the last one).
    std::vector<GbkBytes> IndexFieldsOf(const char* plateUtf8) const {
        std::vector<GbkBytes> found;
        for (const GbkBytes& line : IndexLines()) {
            const std::vector<GbkBytes> fields = CsvFields(line);
            if (fields.size() > 3 && fields[3] == Utf8ToGbk(plateUtf8))
                found = fields;
        }
        return found;
    }

    // The event of the plate as the receiver got it (the last one).
    Fields EventOf(const char* plateUtf8) {
        Fields found;
        EXPECT_TRUE(WaitFor(
            [&] {
                for (const HttpReceiver::Request& request : receiver_.Requests()) {
                    Fields event;
                    if (ReadFlatJson(request.Body, event) && event["plate"] == plateUtf8)
                        found = event;
                }
                return !found.empty();
            },
            kGenerous));
        return found;
    }

    StationFolder folder_;
    HttpReceiver receiver_;
    StationProcess station_;
    HWND main_ = nullptr;
};

// One vehicle of each decision, the lanes greeting on both sides: the plate's phrases and the
// decision's in one call, and the decision in the index, the event, the third edit and the logs.
TEST_F(VehicleListStation, EachDecisionIsSpokenAfterThePlateInOneCallAndRecordedEverywhere) {
    const Day expiringEnd = Today(3);
    const Day expiredEnd = Today(-1);
    const Day notYetStart = Today(2);
    WriteList({
        "闽AR1111,月租车,张一,13800000001,1栋,,,",
        "闽AR2222,免费车,张二,,,," + DateText(expiringEnd) + ",",
        "闽AR3333,储值车,张三,,,," + DateText(expiredEnd) + ",",
        "闽AR4444,月租车,张四,,," + DateText(notYetStart) + ",,",
        "闽AR5555,黑名单,张五,,,,,",
        "京AR7777,黑名单,张七,,,,,",
    });
    StartStation("VehicleList=1");

    struct Case {
        const char* address;
        const char* name;
        const char* plate;
        std::string phrases; // after the plate's 121,76,92,d,d,d,d
        const char* category;
        const char* owner;
        const char* listed;
        const char* decision;
        std::string validTo;
    };
    const Case cases[] = {
        {kLeft, "r1", "闽AR1111", "138,45", "月租车", "张一", "闽AR1111", "allowed", ""},
        {kRight, "r2", "闽AR2222", "139,46,23," + SpokenDate(expiringEnd) + ",144", "免费车",
         "张二", "闽AR2222", "expiring", DateText(expiringEnd)},
        {kLeft, "r3", "闽AR3333", "141,23," + SpokenDate(expiredEnd), "储值车", "张三", "闽AR3333",
         "expired", DateText(expiredEnd)},
        {kRight, "r4", "闽AR4444", "138,71", "月租车", "张四", "闽AR4444", "notyet", ""},
        {kLeft, "r5", "闽AR5555", "63,64", "黑名单", "张五", "闽AR5555", "denied", ""},
        {kRight, "r6", "闽AR6666", "140,46", "临时车", "", "", "unknown", ""},
        // Read with another province than the listed 黑名单 car's: let in as no listed car, the
        // attendant asked to confirm, the 黑名单 plate beside it.
        {kRight, "r7", "闽AR7777", "140,64", "临时车", "", "京AR7777", "suspect", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        const char digit = c.plate[std::string_view(c.plate).size() - 1];
        const std::string digits = std::string(1, digit) + "," + digit + "," + digit + "," + digit;
        const GbkBytes voice = Recognise(c.address, c.name, c.plate);
        EXPECT_EQ(voice,
                  GbkBytes(AsGbk("broadcast [121,76,92," + digits + "," + c.phrases + "] -> 1")));
        // The decision's edit was set before the plate's, which the recognition waited for.
        EXPECT_EQ(
            ControlText(main_, kDecisionEditId),
            Utf8ToGbk(std::string(c.decision) + "," + c.category + "," + c.listed + "," + c.owner));
    }

    std::vector<GbkBytes> headers;
    IndexLines(&headers);
    ASSERT_FALSE(headers.empty());
    EXPECT_TRUE(headers.front().ends_with(Utf8ToGbk(",识别编号,类别,姓名,名单车牌,判定")))
        << headers.front();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        const std::vector<GbkBytes> fields = IndexFieldsOf(c.plate);
        ASSERT_EQ(fields.size(), 17u);
        EXPECT_EQ(fields[11], AsGbk("handled"));
        EXPECT_EQ(std::vector<GbkBytes>(fields.begin() + 13, fields.end()),
                  (std::vector<GbkBytes>{Utf8ToGbk(c.category), Utf8ToGbk(c.owner),
                                         Utf8ToGbk(c.listed), AsGbk(c.decision)}));
        const Fields event = EventOf(c.plate);
        EXPECT_EQ(event.size(), 14u);
        EXPECT_EQ(event.at("category"), c.category);
        EXPECT_EQ(event.at("owner"), c.owner);
        EXPECT_EQ(event.at("listedPlate"), c.listed);
        EXPECT_EQ(event.at("decision"), c.decision);
        EXPECT_EQ(event.at("validTo"), c.validTo);
    }

    // Another program has the left camera's latest result (the denied one) handled again: its
    // line carries the first handling's decision, and there is no second balloon.
    PostMessageW(main_, kWmPlateResult, 3, 0);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<GbkBytes> fields = IndexFieldsOf("闽AR5555");
        return fields.size() == 17 && fields[11] == AsGbk("again");
    }));
    EXPECT_EQ(IndexFieldsOf("闽AR5555")[16], AsGbk("denied"));

    // The denied vehicle and the suspect read: each its balloon and one error-log line with the
    // same text.
    const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
    for (const GbkBytes& alert : {Utf8ToGbk("黑名单车辆：闽AR5555（张五）"),
                                  Utf8ToGbk("疑似黑名单车辆：闽AR7777（京AR7777）")}) {
        SCOPED_TRACE(GbkToUtf8(alert));
        EXPECT_TRUE(Contains(folder_.DebugLogTexts(), Utf8ToGbk("托盘气泡：") + alert));
        EXPECT_EQ(std::count(errors.begin(), errors.end(), alert), 1);
    }
    EXPECT_EQ(errors.size(), 2u);
    // One debug-log line per decision.
    const std::vector<GbkBytes> debug = folder_.DebugLogTexts();
    EXPECT_TRUE(Contains(debug, Utf8ToGbk("车辆名单判定：车牌 闽AR1111，名单车牌 闽AR1111，类别 "
                                          "月租车，判定 allowed，非容错匹配")));
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const GbkBytes& line) {
                                return line.starts_with(Utf8ToGbk("车辆名单判定："));
                            }),
              7);
    EXPECT_TRUE(Contains(debug, Utf8ToGbk("车辆名单判定：车牌 闽AR7777，名单车牌 京AR7777，类别 "
                                          "临时车，判定 suspect，容错匹配")));
}

// Without the file the station makes it with the header alone; a list saved while it runs
// decides the next recognition.
TEST_F(VehicleListStation, MissingFileIsMadeAndAListSavedWhileRunningDecidesTheNextPlate) {
    StartStation("VehicleList=1");
    EXPECT_EQ(folder_.ReadProgramFile("bin\\Vehicles.csv"),
              Utf8ToGbk("车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n").bytes());
    const std::vector<GbkBytes> debug = folder_.DebugLogTexts();
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const GbkBytes& line) {
                                return line.starts_with(Utf8ToGbk("车辆名单文件不存在，已新建"));
                            }),
              1);
    EXPECT_EQ(Recognise(kLeft, "a1", "闽AR7777"),
              GbkBytes(AsGbk("broadcast [121,76,92,7,7,7,7,140,45] -> 1")));

    // A spreadsheet saves the list: one good line, one with an unknown category.
    WriteList({"闽AR7777,月租车,李七,,,,,", "闽AR8888,包月车,李八,,,,,"});
    const GbkBytes read = Utf8ToGbk("车辆名单已读入：1 辆");
    ASSERT_TRUE(WaitFor([&] { return Contains(folder_.DebugLogTexts(), read); }, kGenerous));
    EXPECT_EQ(Recognise(kLeft, "a2", "闽AR7777"),
              GbkBytes(AsGbk("broadcast [121,76,92,7,7,7,7,138,45] -> 1")));
    const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(Utf8ToGbk("车辆名单第 3 行未用："))) << errors[0];

    // A file that cannot be parsed keeps the list, with one error line for the change.
    WriteBytes(folder_.Root() / L"bin" / L"Vehicles.csv", "\"unterminated\r\n");
    ASSERT_TRUE(WaitFor([&] { return folder_.ErrorLogTexts().size() == 2; }, kGenerous));
    std::this_thread::sleep_for(2s); // no more lines for the same file
    EXPECT_EQ(folder_.ErrorLogTexts().size(), 2u);
    EXPECT_EQ(Recognise(kRight, "a3", "闽AR7777"),
              GbkBytes(AsGbk("broadcast [121,76,92,7,7,7,7,138,46] -> 1")));
}

// A UTF-8 list with one line pasted from an older system in GBK: that line alone is read as GBK,
// so the 黑名单 and the 月租车 are both decided as listed (the whole body taken as GBK would have
// left every UTF-8 类别 unknown and the list empty).
TEST_F(VehicleListStation, AUtf8ListWithOneGbkLineDecidesEachVehicleAsListed) {
    const std::string header = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";
    WriteBytes(folder_.Root() / L"bin" / L"Vehicles.csv",
               header + "京A12345,黑名单,,,,,,\r\n" +
                   std::string(Utf8ToGbk("闽A12345,月租车,张三,,,,,老系统的备注\r\n").bytes()) +
                   "沪A12345,免费车,,,,,,\r\n");
    StartStation("VehicleList=1");
    EXPECT_TRUE(WaitFor(
        [&] { return Contains(folder_.DebugLogTexts(), Utf8ToGbk("车辆名单已读入：3 辆")); }));
    const GbkBytes denied = Recognise(kLeft, "u1", "京A12345");
    EXPECT_NE(denied.find(AsGbk(",63,64] -> 1")), GbkBytes::npos) << denied;
    const GbkBytes monthly = Recognise(kLeft, "u2", "闽A12345");
    EXPECT_NE(monthly.find(AsGbk(",138,45] -> 1")), GbkBytes::npos) << monthly;
    EXPECT_EQ(IndexFieldsOf("闽A12345").at(14), Utf8ToGbk("张三"));
}

// A file with a quote that never closes at start: the list in use is empty, the vehicle window
// says why and saves no change (the file stays byte for byte); the file mended, its list is used.
TEST_F(VehicleListStation, AnUnusableFileAtStartIsNeverWrittenOverAndIsUsedOnceMended) {
    constexpr UINT kTrayMenuVehicles = 2005;
    constexpr wchar_t kVehiclesClass[] = L"TFrmVehicles_tavoCamera";
    constexpr int kVehiclesAddId = 4006;
    constexpr int kVehiclesProblemId = 4014;
    const std::string header = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";
    const std::string good =
        std::string(Utf8ToGbk(header + "闽A11111,月租车,甲,,,,,\r\n闽A22222,月租车,乙,,,,,\r\n"
                                       "闽A33333,月租车,丙,,,,,\r\n")
                        .bytes());
    const std::string broken =
        good + std::string(Utf8ToGbk("闽A44444,月租车,丁,,,,,\"未闭合的备注\r\n").bytes());
    const fs::path file = folder_.Root() / L"bin" / L"Vehicles.csv";
    WriteBytes(file, broken);
    StartStation("VehicleList=1");
    const GbkBytes why = Utf8ToGbk("第 5 行的引号未闭合");
    EXPECT_TRUE(WaitFor([&] {
        return Contains(folder_.ErrorLogTexts(),
                        Utf8ToGbk("车辆名单文件无法使用，名单为空，文件未改动：") + why);
    }));

    PostMessageW(main_, WM_COMMAND, kTrayMenuVehicles, 0);
    HWND vehicles = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        vehicles = FindWindowW(kVehiclesClass, nullptr);
        return vehicles && IsWindowVisible(vehicles);
    }));
    EXPECT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesProblemId) == Utf8ToGbk("名单文件无法使用：") + why;
    })) << GbkToUtf8(ControlText(vehicles, kVehiclesProblemId));
    // 添加… says why, and opens no dialog.
    PostMessageW(GetDlgItem(vehicles, kVehiclesAddId), BM_CLICK, 0, 0);
    HWND message = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        message = FindWindowW(L"#32770", Wide("车辆名单").c_str());
        return message && IsWindowVisible(message);
    }));
    EXPECT_EQ(FindWindowW(L"#32770", Wide("添加车辆").c_str()), nullptr);
    PostMessageW(message, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(message) || !IsWindowVisible(message); }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ReadBytes(file), broken) << "the file is byte for byte as it was";
    EXPECT_FALSE(fs::exists(folder_.Root() / L"bin" / L"VehicleBackups"));
    const GbkBytes unknown = Recognise(kLeft, "b1", "闽A11111");
    EXPECT_NE(unknown.find(AsGbk(",140,45] -> 1")), GbkBytes::npos) << unknown;

    // Mended by hand: read within the watch's look, and used.
    WriteBytes(file, good);
    EXPECT_TRUE(WaitFor(
        [&] { return Contains(folder_.DebugLogTexts(), Utf8ToGbk("车辆名单已读入：3 辆")); },
        kGenerous));
    EXPECT_TRUE(WaitFor([&] { return ControlText(vehicles, kVehiclesProblemId).empty(); }));
    const GbkBytes monthly = Recognise(kLeft, "b2", "闽A11111");
    EXPECT_NE(monthly.find(AsGbk(",138,45] -> 1")), GbkBytes::npos) << monthly;
}

// With VehicleList=0 nothing of the list shows: the plate alone is spoken, the index keeps its
// thirteen columns, the event its nine fields, and there is neither file nor third edit.
TEST_F(VehicleListStation, ListOffLeavesTheStationAsItWas) {
    WriteList({"闽AR1111,月租车,张一,,,,,"});
    const Bytes listBefore = folder_.ReadProgramFile("bin\\Vehicles.csv");
    StartStation("VehicleList=0");
    EXPECT_EQ(Recognise(kLeft, "o1", "闽AR1111"),
              GbkBytes(AsGbk("broadcast [121,76,92,1,1,1,1] -> 1")));
    EXPECT_EQ(GetDlgItem(main_, kDecisionEditId), nullptr);
    std::vector<GbkBytes> headers;
    IndexLines(&headers);
    ASSERT_FALSE(headers.empty());
    EXPECT_TRUE(headers.front().ends_with(Utf8ToGbk(",状态,识别编号"))) << headers.front();
    EXPECT_EQ(IndexFieldsOf("闽AR1111").size(), 13u);
    EXPECT_EQ(EventOf("闽AR1111").size(), 9u);
    EXPECT_EQ(folder_.ReadProgramFile("bin\\Vehicles.csv"), listBefore);
    for (const GbkBytes& line : folder_.DebugLogTexts())
        EXPECT_FALSE(line.starts_with(Utf8ToGbk("车辆名单"))) << line;
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

} // namespace
} // namespace tavo::e2e
