// End-to-end tests of the records window: the tray menu's 记录查询 opens it; the day's rows come
// from the archive's names or from the day's index; the filter answers as the guard types; the
// chosen row's pictures are painted; and the gate goes on while the window is open. Pictures of
// the window are saved in the test's output folder (tests/e2e/output/ in the build) to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "common/GbkText.h"
#include "common/WideText_win.h"
#include "tests/e2e/StationDriver.h"
#include "tests/e2e/WindowPicture.h"

namespace tavo::e2e {
namespace {

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";

// The records window as the station makes it, written down here on its own.
constexpr UINT kTrayMenuRecords = 2004; // "记录查询"
constexpr wchar_t kRecordsClass[] = L"TFrmRecords_tavoCamera";
constexpr int kPlateId = 3002;
constexpr int kSideId = 3003;
constexpr int kStateId = 3004;
constexpr int kListId = 3005;
constexpr int kCountId = 3006;
constexpr int kFolderId = 3007;

// The day the index test writes: 20,000 recognitions.
constexpr int kIndexRows = 20000;
// Its plates: the kind by the row's number modulo 4, then four digits.
constexpr const char* kPlateKinds[] = {"闽AR1", "闽BR1", "京AR2", "沪CA1"};

fs::path OutputFolder() {
    return BuildPath(TAVO_E2E_OUTPUT);
}

SYSTEMTIME Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

GbkBytes TodayDigits() {
    const SYSTEMTIME now = Today();
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return AsGbkBytes(text); // digits only
}

// The index of today with kIndexRows lines: row i at i*4 seconds after midnight, left for even
// i and right for odd, state offline for every fifth and handled for the others.
GbkBytes TodaysIndex(const GbkBytes& fullPicture, const GbkBytes& closeUpPicture) {
    const SYSTEMTIME now = Today();
    GbkBytes csv =
        Utf8ToGbk("接收时间,位置,摄像头地址,车牌,在线,全景图片,车牌图片,语音播报,串口,命令48,"
                  "命令98,状态\r\n");
    for (int i = 0; i < kIndexRows; ++i) {
        const int second = i * 4;
        char time[40];
        std::snprintf(time, sizeof time, "%04u-%02u-%02u %02d:%02d:%02d.000", now.wYear, now.wMonth,
                      now.wDay, second / 3600, second / 60 % 60, second % 60);
        char number[8];
        std::snprintf(number, sizeof number, "%04d", i % 10000);
        // The newest row has the pictures given; the one before, pictures that are gone.
        GbkBytes pictures(",");
        if (i == kIndexRows - 1)
            pictures = fullPicture + "," + closeUpPicture;
        else if (i == kIndexRows - 2)
            pictures = GbkView("Log\\gone.jpg,Log\\gone_plate.jpg");
        // time and number: digits and separators only
        csv += AsGbk(time) + "," + Utf8ToGbk(i % 2 == 0 ? "左" : "右") + "," +
               (i % 2 == 0 ? GbkView(kLeft) : GbkView(kRight)) + "," +
               Utf8ToGbk(kPlateKinds[i % 4]) + AsGbk(number) + ",1," + pictures + ",1,1,1,1," +
               (i % 5 == 0 ? GbkView("offline") : GbkView("handled")) + "\r\n";
    }
    return csv;
}

// A picture the simulator ships: the first replay recognition of the left sample camera.
Bytes SamplePicture(const wchar_t* name) {
    return ReadBytes(BuildPath(TAVO_SIM_SAMPLES) / Wide(kLeft) / L"replay" / name);
}

// Adds a top-level window of the records window's class to the list.
BOOL CALLBACK CollectRecordsWindow(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring_view(name) == kRecordsClass)
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// Every records window there is.
std::vector<HWND> RecordsWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectRecordsWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

class RecordsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = std::make_unique<StationRun>();
        run_->StartWithSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\n"
                                "RIGHTIP=192.168.1.101\r\n");
    }

    static void TearDownTestSuite() { run_.reset(); }

    void SetUp() override {
        ASSERT_NE(run_->Main(), nullptr) << "the station's main window did not appear";
        ASSERT_TRUE(run_->Running()) << "the station is not running";
    }

    // Picks 记录查询 in the tray menu and waits for the window to show.
    static HWND OpenRecords() { return run_->OpenTrayItem(kTrayMenuRecords, kRecordsClass); }

    static HWND Control(HWND records, int id) { return GetDlgItem(records, id); }
    static int ItemCount(HWND records) { return ListViewRowCount(Control(records, kListId)); }
    static GbkBytes CountText(HWND records) { return ControlText(records, kCountId); }
    static bool Shows(HWND records, int shown, int of) {
        return CountText(records) == Utf8ToGbk("共 ") + DecimalText(of) + Utf8ToGbk(" 条，显示 ") +
                                         DecimalText(shown) + Utf8ToGbk(" 条") &&
               ItemCount(records) == shown;
    }

    // Types the text into the plate filter, one character at a time, as a keyboard would.
    static void Type(HWND records, std::wstring_view text) {
        for (const wchar_t c : text)
            PostMessageW(Control(records, kPlateId), WM_CHAR, c, 1);
    }
    static void ClearPlate(HWND records) {
        SendMessageW(Control(records, kPlateId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    }
    // Chooses an item of a drop-down list as a click would, with the notification it sends.
    static void Choose(HWND records, int comboId, int item) {
        const HWND combo = Control(records, comboId);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageW(records, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }

    static bool SelectRow(HWND records, int row) {
        return run_->SelectRow(Control(records, kListId), row);
    }

    // A point of the full picture's box, below the list, in the window's client area: its middle
    // across and a third down (a picture fills it; the text that stands for a missing one does
    // not reach it).
    static POINT FullPicturePoint(HWND records) {
        RECT client{}, list{};
        GetClientRect(records, &client);
        GetWindowRect(Control(records, kListId), &list);
        MapWindowPoints(nullptr, records, reinterpret_cast<POINT*>(&list), 2);
        return POINT{10 + (client.right - 30) / 3, list.bottom + (client.bottom - list.bottom) / 3};
    }
    static bool PicturePainted(HWND records) {
        return ClientPixel(records, FullPicturePoint(records)) != GetSysColor(COLOR_BTNFACE);
    }

    static std::unique_ptr<StationRun> run_;
};

std::unique_ptr<StationRun> RecordsWindowTest::run_;

// Without an index, the day's rows are the archive's names; the chosen row shows its pictures.
TEST_F(RecordsWindowTest, TrayItemOpensOneWindowListingTheArchivedRecognitionsWithTheirPictures) {
    const Bytes full = SamplePicture(L"0001.full.jpg");
    const Bytes closeUp = SamplePicture(L"0001.plate.jpg");
    ASSERT_FALSE(full.empty());
    run_->Folder().DropRecognition(kLeft, "r1", Utf8ToGbk("闽AR2346"), full, closeUp);
    run_->Folder().DropRecognition(kRight, "r2", Utf8ToGbk("京B12345"), full, closeUp);
    ASSERT_TRUE(WaitFor([] {
        return run_->Folder().ArchivedPictures(kLeft).size() == 2 &&
               run_->Folder().ArchivedPictures(kRight).size() == 2;
    }));

    // The tray menu as the guard uses it: the third item, after 显示主界面 and 隐藏主界面.
    PostMessageW(run_->Main(), kWmTrayNotify, kTrayIconId, WM_RBUTTONDOWN);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = PopUpMenuOf(run_->Main())) != nullptr; }));
    for (int item = 0; item < 3; ++item)
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    HWND records = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        records = FindWindowW(kRecordsClass, nullptr);
        return records && IsWindowVisible(records);
    })) << "no records window";
    wchar_t caption[32] = {};
    GetWindowTextW(records, caption, 32);
    EXPECT_EQ(std::wstring(caption), Wide("记录查询"));
    EXPECT_TRUE(WaitFor([] { return PopUpMenuOf(run_->Main()) == nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 2, 2); })) << GbkToUtf8(CountText(records));
    // No index, so no state filter.
    EXPECT_FALSE(IsWindowVisible(Control(records, kStateId)));

    // A second pick of the item raises the same window.
    OpenRecords();
    EXPECT_EQ(RecordsWindows(), std::vector<HWND>{records});

    Choose(records, kSideId, 1); // 左
    ASSERT_TRUE(WaitFor([&] { return Shows(records, 1, 2); }));
    ASSERT_TRUE(SelectRow(records, 0));
    EXPECT_TRUE(WaitFor([&] { return PicturePainted(records); }));
    EXPECT_TRUE(SaveWindowPicture(records, OutputFolder() / L"records-window-archive.png"));
    Choose(records, kSideId, 0);

    // Closing it hides it; the station goes on.
    PostMessageW(records, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(records); }));
    EXPECT_TRUE(run_->Process().Running());
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

// With the day's index: every recognition of it, and the filter as the guard types.
TEST_F(RecordsWindowTest, ADayOfTwentyThousandFromTheIndexIsListedAndFilteredAsTheGuardTypes) {
    const std::vector<GbkBytes> pictures = run_->Folder().ArchivedPictures(kLeft);
    ASSERT_EQ(pictures.size(), 2u) << "the archive test runs first";
    WriteBytes(run_->Folder().Root() / L"Log" / L"Index" /
                   WideText("index_" + TodayDigits() + ".csv"),
               TodaysIndex(pictures[0], pictures[1]).bytes());

    const auto asked = std::chrono::steady_clock::now();
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Shows(records, kIndexRows, kIndexRows); }))
        << GbkToUtf8(CountText(records));
    std::printf("records window: %d rows listed %lld ms after the tray item was picked\n",
                kIndexRows,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - asked)
                                           .count()));
    EXPECT_TRUE(IsWindowVisible(Control(records, kStateId)));

    // "ar1": only the 闽AR1 plates (a quarter).
    Type(records, L"ar1");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, kIndexRows / 4, kIndexRows); }))
        << GbkToUtf8(CountText(records));
    // "闽": half of them; on the left side, every fourth; offline too, every twentieth.
    ClearPlate(records);
    Type(records, L"闽");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, kIndexRows / 2, kIndexRows); }));
    Choose(records, kSideId, 1);
    EXPECT_TRUE(WaitFor([&] { return Shows(records, kIndexRows / 4, kIndexRows); }));
    Choose(records, kStateId, 1); // the first state of the day: offline (row 0)
    EXPECT_TRUE(WaitFor([&] { return Shows(records, kIndexRows / 20, kIndexRows); }))
        << GbkToUtf8(CountText(records));

    // The newest row's pictures are the archived ones; the next one's are gone.
    Choose(records, kStateId, 0);
    Choose(records, kSideId, 0);
    ClearPlate(records);
    ASSERT_TRUE(WaitFor([&] { return Shows(records, kIndexRows, kIndexRows); }));
    ASSERT_TRUE(SelectRow(records, 1));
    EXPECT_TRUE(WaitFor([&] { return !PicturePainted(records); }));
    EXPECT_TRUE(SaveWindowPicture(records, OutputFolder() / L"records-window-gone.png"));
    ASSERT_TRUE(SelectRow(records, 0));
    EXPECT_TRUE(WaitFor([&] { return PicturePainted(records); }));
    EXPECT_TRUE(SaveWindowPicture(records, OutputFolder() / L"records-window-index.png"));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

// The gate does not wait for the window: a recognition arriving while it reads the 20,000 rows
// of the day is archived and sent to the display as always.
TEST_F(RecordsWindowTest, RecognitionArrivingWhileTheWindowReadsIsArchivedAndSentAtOnce) {
    const HWND open = FindWindowW(kRecordsClass, nullptr);
    ASSERT_NE(open, nullptr) << "the index test runs first";
    PostMessageW(open, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(open); }));

    PostMessageW(run_->Main(), WM_COMMAND, kTrayMenuRecords, 0); // reads the day again
    run_->Folder().DropRecognition(kRight, "r3", Utf8ToGbk("粤C77777"), "\xFF\xD8 full \xFF\xD9",
                                   "\xFF\xD8 plate \xFF\xD9");
    // The command-48 frame with the plate reached the camera's serial port.
    const GbkBytes plate = HexBytes(Utf8ToGbk("粤C77777").bytes());
    EXPECT_TRUE(WaitFor([&] {
        for (const GbkBytes& entry : run_->Folder().Journal(kRight))
            if (entry.starts_with("serial 00 64 FF FF 30 ") && entry.find(plate) != GbkBytes::npos)
                return true;
        return false;
    }));
    EXPECT_TRUE(WaitFor([] { return run_->Folder().ArchivedPictures(kRight).size() == 4; }));
    EXPECT_EQ(ControlText(run_->Main(), kPlateEditId), Utf8ToGbk("粤C77777"));

    const HWND records = OpenRecords();
    ASSERT_EQ(records, open);
    EXPECT_TRUE(WaitFor([&] { return Shows(records, kIndexRows, kIndexRows); }));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

// A batch file that writes a file of that name beside itself when it runs; the file's path. (The
// batch names its own folder: the test's folder has a name outside ASCII.)
fs::path WriteMarkingBatch(const fs::path& batch, const char* marker) {
    fs::create_directories(batch.parent_path());
    const fs::path ran = batch.parent_path() / marker;
    fs::remove(ran);
    WriteBytes(batch, std::string("@echo ran> \"%~dp0") + marker + "\"\r\n");
    return ran;
}

// The debug-log lines of rows whose pictures are none of the archive's.
std::size_t NotArchivedLines(const StationFolder& folder) {
    const std::vector<GbkBytes> texts = folder.DebugLogTexts();
    return static_cast<std::size_t>(
        std::count_if(texts.begin(), texts.end(), [](const GbkBytes& t) {
            return t.find(Utf8ToGbk("未存档图片")) != GbkBytes::npos;
        }));
}

// An index names programs as a row's pictures: a guard opening those rows runs nothing.
TEST_F(RecordsWindowTest, ProgramsNamedAsPicturesAreNeverRun) {
    // This Wine runs a batch file handed to ShellExecuteW, so the station could run one too.
    const fs::path probe = run_->Folder().Root() / L"probe.bat";
    const fs::path probed = WriteMarkingBatch(probe, "probe-ran.txt");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, L"open", probe.c_str(), nullptr, nullptr, SW_HIDE)),
              32);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(probed); }, std::chrono::seconds(30)))
        << "a batch file given to ShellExecuteW did not run: this test could not fail";
    const auto batchTook = std::chrono::steady_clock::now() - started;

    // The two rows' pictures: a batch file beside the program folder and one in the outbox.
    const fs::path outside =
        WriteMarkingBatch(run_->Folder().Root().parent_path() / L"x.bat", "tavo-x-ran.txt");
    const fs::path outbox =
        WriteMarkingBatch(run_->Folder().Root() / L"Log" / L"Outbox" / L"x.bat", "tavo-x-ran.txt");
    const SYSTEMTIME now = Today();
    char day[16];
    std::snprintf(day, sizeof day, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
    GbkBytes csv = Utf8ToGbk("接收时间,位置,摄像头地址,车牌,在线,全景图片,车牌图片,语音播报,串口,"
                             "命令48,命令98,状态\r\n");
    csv +=
        AsGbk(day) + " 01:00:00.000,L,192.168.1.100,A1,1,..\\x.bat,..\\x.bat,1,1,1,1,handled\r\n";
    csv += AsGbk(day) + " 02:00:00.000,L,192.168.1.100,B2,1,Log\\Outbox\\x.bat,Log\\Outbox\\x.bat,"
                        "1,1,1,1,handled\r\n";
    WriteBytes(run_->Folder().Root() / L"Log" / L"Index" /
                   WideText("index_" + TodayDigits() + ".csv"),
               csv.bytes());

    const HWND open = FindWindowW(kRecordsClass, nullptr);
    if (open) {
        PostMessageW(open, WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(open); }));
    }
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Shows(records, 2, 2); })) << GbkToUtf8(CountText(records));

    // Each row chosen and opened with Enter, then 在文件夹中显示: one debug-log line each.
    const std::size_t before = NotArchivedLines(run_->Folder());
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(SelectRow(records, row));
        PostMessageW(Control(records, kListId), WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(Control(records, kListId), WM_KEYUP, VK_RETURN, 0);
        ASSERT_TRUE(WaitFor([&] {
            return NotArchivedLines(run_->Folder()) == before + 2 * row + 1;
        })) << "Enter on row "
            << row << " was not handled";
        SendMessageW(Control(records, kFolderId), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitFor([&] {
            return NotArchivedLines(run_->Folder()) == before + 2 * row + 2;
        })) << "在文件夹中显示 on row "
            << row << " was not handled";
    }
    EXPECT_TRUE(SaveWindowPicture(records, OutputFolder() / L"records-window-not-archived.png"));
    // Had a program been started, it would have run by now: the probe took batchTook.
    Sleep(static_cast<DWORD>(std::max<long long>(
        5000, 5 * std::chrono::duration_cast<std::chrono::milliseconds>(batchTook).count())));
    EXPECT_FALSE(fs::exists(outside)) << "..\\x.bat ran";
    EXPECT_FALSE(fs::exists(outbox)) << "Log\\Outbox\\x.bat ran";
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

// 退出 with the records window open: the window and its thread go with the station, which ends
// as always, the cameras closed before the library is finalised.
TEST_F(RecordsWindowTest, ExitWithTheWindowOpenEndsTheStation) {
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    PostMessageW(run_->Main(), WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(run_->Process().WaitForExit(), 0u);
    EXPECT_FALSE(IsWindow(records));
    for (const char* address : {kLeft, kRight}) {
        const std::vector<GbkBytes> journal = run_->Folder().Journal(address);
        ASSERT_GE(journal.size(), 2u);
        EXPECT_EQ(journal[journal.size() - 2], GbkView("close")) << address;
        EXPECT_EQ(journal.back(), GbkView("fini")) << address;
    }
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

} // namespace
} // namespace tavo::e2e
