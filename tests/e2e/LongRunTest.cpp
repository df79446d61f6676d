// End-to-end tests of what a station running unattended for months relies on, each switched on
// in the [STATION] section of its settings file: the daily recognition index, the camera watch
// and the archive sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/GbkText.h"
#include "common/WideText_win.h"
#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

// The two simulated cameras' addresses; the recognition test expects results from kLeft indexed on
// the left side and results from kRight on the right.
constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";
constexpr auto kSweepPatience = 30s; // the first sweep runs five seconds after start

// Matches a whole entry exactly, not a substring, so a log line with extra text around the wanted
// one does not count.
bool Contains(const std::vector<GbkBytes>& entries, GbkView entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// A station in a folder of its own with both cameras, started and waited for until its start-up
// lines are written; ended through the tray menu.
class StationWith : public ::testing::Test {
protected:
    // Both cameras are added before the settings file is written and the station is started. A
    // fatal assert here only returns from Start, so the calling test goes on and its later asserts
    // fail too.
    void Start(GbkView stationSection) {
        folder_.AddCamera(kLeft);
        folder_.AddCamera(kRight);
        folder_.WriteSettingsWithStation(stationSection);
        ASSERT_TRUE(station_.Start(folder_));
        main_ = WaitForMainWindow();
        ASSERT_NE(main_, nullptr);
        ASSERT_TRUE(WaitFor(
            [this] { return Contains(folder_.DebugLogTexts(), Utf8ToGbk("连接右边摄像头成功")); }));
    }
    // The station is ended through the tray menu's exit command so that it closes its cameras
    // itself. It is killed only if WaitForExit still reports it active.
    void TearDown() override {
        if (station_.Running()) {
            PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
            if (station_.WaitForExit() == STILL_ACTIVE)
                station_.Kill();
        }
    }
    // Polls the debug log until an entry equals the GBK form of the UTF-8 text, or the timeout
    // runs out.
    bool DebugLogHas(std::string_view utf8, std::chrono::milliseconds timeout = kPatience) {
        return WaitFor([&] { return Contains(folder_.DebugLogTexts(), Utf8ToGbk(utf8)); }, timeout);
    }

    StationFolder folder_;
    StationProcess station_;
    // Needed to post tray menu commands in TearDown and in the tests; it stays null until Start
    // finds the main window.
    HWND main_ = nullptr;
};

TEST_F(StationWith, RecognitionIndexHasALineForAHandledAnOfflineAndADroppedResult) {
    Start("RecognitionIndex=1\r\n");
    // Rereads every file in Log\Index on each call and skips each file's header line, so the count
    // covers all days' files. A missing folder yields an empty list through the error code instead
    // of throwing.
    auto indexLines = [&] {
        std::vector<GbkBytes> lines;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder_.Root() / L"Log" / L"Index", error))
            for (GbkBytes& line : CrLfLines(AsGbkBytes(ReadBytes(entry.path()))))
                if (!line.starts_with(Utf8ToGbk("接收时间")))
                    lines.push_back(std::move(line));
        return lines;
    };

    // Handled.
    const GbkBytes plate = Utf8ToGbk("闽AR2346");
    // The handled result is the only one with pictures, so ArchivedPictures(kLeft) later holds
    // exactly its two.
    folder_.DropRecognition(kLeft, "a1", plate, "full picture", "close-up");
    ASSERT_TRUE(WaitFor([&] { return indexLines().size() == 1; }));
    // Offline when handled.
    WriteBytes(folder_.CameraFolder(kRight) / L"offline", "");
    folder_.DropRecognition(kRight, "b1", Utf8ToGbk("京A12345"), "full", "plate");
    ASSERT_TRUE(WaitFor([&] { return indexLines().size() == 2; }));
    // Dropped: five results wait while the window thread is held, one more than there is room.
    ASSERT_TRUE(station_.SuspendWindowThread());
    for (const char* name : {"c1", "c2", "c3", "c4", "c5"})
        folder_.DropRecognition(kLeft, name, AsGbk(name), "", ""); // the name (ASCII) as plate
    // Waits until c5's inbox entry in the left journal is followed by at least two more entries.
    // The outcome is asserted only after ResumeWindowThread, so a failed wait never leaves the
    // window thread suspended for TearDown.
    const bool delivered = WaitFor([&] {
        const std::vector<GbkBytes> journal = folder_.Journal(kLeft);
        const auto last = std::find_if(journal.begin(), journal.end(), [](const GbkBytes& entry) {
            return entry.starts_with("recognition inbox c5 ");
        });
        return last != journal.end() && journal.end() - last >= 3; // broadcast and serial too
    });
    std::this_thread::sleep_for(200ms); // the callback's post follows its serial send
    ASSERT_TRUE(station_.ResumeWindowThread());
    ASSERT_TRUE(delivered);
    // Two earlier lines plus one for each of the five, the dropped one included, make seven.
    ASSERT_TRUE(WaitFor([&] { return indexLines().size() == 7; }));

    const std::vector<GbkBytes> lines = indexLines();
    const GbkBytes left = Utf8ToGbk("左");
    const GbkBytes right = Utf8ToGbk("右");
    const GbkBytes offlinePlate = Utf8ToGbk("京A12345");
    struct Expected {
        GbkView Side;
        GbkView Address;
        GbkView Plate;
        GbkView Online;
        bool Archived;
        GbkView Sends; // voice, serial, 48, 98
        GbkView State;
    };
    // Rows are compared by position, so the index lines must come in the order the results were
    // dropped.
    const Expected expected[] = {
        {left, kLeft, plate, "1", true, "1,1,1,1", "handled"},
        {right, kRight, offlinePlate, "0", false, "1,1,,", "offline"},
        {left, kLeft, "c1", "", false, "1,1,,", "dropped"},
        {left, kLeft, "c2", "1", false, "1,1,1,1", "handled"},
        {left, kLeft, "c3", "1", false, "1,1,1,1", "handled"},
        {left, kLeft, "c4", "1", false, "1,1,1,1", "handled"},
        {left, kLeft, "c5", "1", false, "1,1,1,1", "handled"},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    std::set<GbkBytes> ids;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(GbkToUtf8(lines[i]));
        const std::vector<GbkBytes> fields = CsvFields(lines[i]);
        ASSERT_EQ(fields.size(), 13u);
        // yyyy-mm-dd hh:nn:ss.zzz
        ASSERT_EQ(fields[0].size(), 23u);
        EXPECT_EQ(fields[0][4], '-');
        EXPECT_EQ(fields[0][10], ' ');
        EXPECT_EQ(fields[0][19], '.');
        EXPECT_EQ(fields[1], expected[i].Side);
        EXPECT_EQ(fields[2], expected[i].Address);
        EXPECT_EQ(fields[3], expected[i].Plate);
        EXPECT_EQ(fields[4], expected[i].Online);
        // The full picture comes first in the list. Column 5 is a program-relative path, and it
        // reads back as the dropped bytes.
        if (expected[i].Archived) {
            const std::vector<GbkBytes> pictures = folder_.ArchivedPictures(kLeft);
            ASSERT_EQ(pictures.size(), 2u);
            EXPECT_EQ(fields[5], pictures[0]);
            EXPECT_EQ(fields[6], pictures[1]);
            EXPECT_EQ(folder_.ReadProgramFile(fields[5]), "full picture");
        } else {
            // An empty concatenation means both picture columns are empty.
            EXPECT_EQ(fields[5] + fields[6], GbkView(""));
        }
        // Columns 7 to 10 are joined with commas, so empty send columns show as in "1,1,,".
        EXPECT_EQ(fields[7] + "," + fields[8] + "," + fields[9] + "," + fields[10],
                  expected[i].Sends);
        EXPECT_EQ(fields[11], expected[i].State);
        // The recognition's id: <UTC time>-<sequence>-<run>, one for each result.
        EXPECT_EQ(fields[12].size(), 37u);
        EXPECT_TRUE(ids.insert(fields[12]).second) << "one id per result";
        // The file is that of the day the result was received.
        EXPECT_EQ(AsGbkBytes(
                      ReadBytes(folder_.Root() / L"Log" / L"Index" /
                                WideText("index_" + fields[0].substr(0, 4) +
                                         fields[0].substr(5, 2) + fields[0].substr(8, 2) + ".csv")))
                          .find(lines[i]) != GbkBytes::npos,
                  true);
    }
    // The dropped result also leaves one error-log entry, matched exactly.
    EXPECT_TRUE(Contains(folder_.ErrorLogTexts(),
                         Utf8ToGbk("摄像头3 等待处理的识别结果已满，最早的一个被丢弃")));
}

TEST_F(StationWith, CameraWatchReportsAnOfflineCameraReopensItAndSeesItComeBack) {
    // Checks every second, so the three offline checks before a reopen take a few seconds.
    Start("CameraCheckSeconds=1\r\n");
    const std::vector<GbkBytes> before = folder_.Journal(kLeft);
    ASSERT_FALSE(before.empty());
    // The first journal entry is the first open. Its text before " -> " names the window, and a
    // later open into the same panel must repeat it while the handle after the arrow differs.
    const GbkBytes firstOpen = before.front(); // open window=0x... -> 1
    ASSERT_TRUE(firstOpen.starts_with("open window=")) << firstOpen;
    const GbkBytes window = firstOpen.substr(0, firstOpen.find(" -> "));

    WriteBytes(folder_.CameraFolder(kLeft) / L"offline", "");
    const GbkBytes offline = Utf8ToGbk("左边摄像头离线：192.168.1.100");
    ASSERT_TRUE(WaitFor([&] { return Contains(folder_.ErrorLogTexts(), offline); }));
    EXPECT_TRUE(DebugLogHas("托盘提示：【高清车牌识别】左边离线"));
    EXPECT_TRUE(DebugLogHas("托盘气泡：左边摄像头离线：192.168.1.100"));

    // Three checks offline: closed and opened again into the same panel.
    ASSERT_TRUE(DebugLogHas("重新打开左边摄像头：192.168.1.100，成功"));
    const std::vector<GbkBytes> journal = folder_.Journal(kLeft);
    // The first close must be followed directly by the reopen. At least three zero-status checks
    // must come before that close.
    const auto close = std::find(journal.begin(), journal.end(), GbkView("close"));
    ASSERT_NE(close, journal.end());
    ASSERT_NE(close + 1, journal.end());
    EXPECT_TRUE(close[1].starts_with(window + " -> ")) << close[1];
    EXPECT_NE(close[1], firstOpen) << "a new handle";
    EXPECT_GE(std::count(journal.begin(), close, GbkView("status -> 0")), 3);

    // Removing the offline file brings the camera back, and the tray tip loses its offline suffix.
    fs::remove(folder_.CameraFolder(kLeft) / L"offline");
    EXPECT_TRUE(DebugLogHas("左边摄像头恢复在线：192.168.1.100"));
    EXPECT_TRUE(DebugLogHas("托盘提示：【高清车牌识别】"));
    EXPECT_TRUE(DebugLogHas("托盘气泡：左边摄像头恢复在线：192.168.1.100"));
    EXPECT_TRUE(TrayIconPresent(main_));
    // Only the left camera ever went offline.
    EXPECT_EQ(folder_.ErrorLogTexts(), std::vector<GbkBytes>{offline});

    // After a clean exit with code 0, the journal must end with close then fini. TearDown then
    // finds the station stopped and does nothing.
    PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(station_.WaitForExit(), 0u);
    const std::vector<GbkBytes> last = folder_.Journal(kLeft);
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 2], GbkView("close"));
    EXPECT_EQ(last.back(), GbkView("fini"));
}

TEST_F(StationWith, ArchiveSweepDeletesOldDayFoldersAndLogsButNotAnOperatorsFile) {
    // The archive is laid out as Log\<address>\yyyy\mm\dd. The files are planted before Start so
    // that the first sweep finds them.
    const fs::path archive = folder_.Root() / L"Log" / Wide(kLeft);
    WriteBytes(archive / L"2024" / L"01" / L"02" / L"20240102080000_A1.jpg", "old");
    WriteBytes(archive / L"2024" / L"01" / L"03" / L"20240103080000_A2.jpg", "old");
    WriteBytes(archive / L"2024" / L"01" / L"03" / L"notes.txt", "the operator's");
    WriteBytes(folder_.Root() / L"Log" / L"ErrorLog_20240101.txt", "old\r\n");
    // KeepDays=1 makes every planted day folder and log old enough to be swept.
    Start("KeepDays=1\r\n");

    EXPECT_TRUE(
        DebugLogHas("已删除过期的存档文件夹：Log\\192.168.1.100\\2024\\01\\02", kSweepPatience));
    EXPECT_TRUE(DebugLogHas("已删除过期的日志：Log\\ErrorLog_20240101.txt", kSweepPatience));
    // A day folder holding any file other than archive pictures keeps that file and itself; only
    // the .jpg is deleted.
    EXPECT_TRUE(
        DebugLogHas("存档文件夹中有其他文件，只删除了存档图片：Log\\192.168.1.100\\2024\\01\\03",
                    kSweepPatience));
    EXPECT_FALSE(fs::exists(archive / L"2024" / L"01" / L"02"));
    EXPECT_FALSE(fs::exists(archive / L"2024" / L"01" / L"03" / L"20240103080000_A2.jpg"));
    EXPECT_TRUE(fs::exists(archive / L"2024" / L"01" / L"03" / L"notes.txt"));
    EXPECT_FALSE(fs::exists(folder_.Root() / L"Log" / L"ErrorLog_20240101.txt"));
    // Nothing may be left in the error logs, the planted old one included.
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

} // namespace
} // namespace tavo::e2e
