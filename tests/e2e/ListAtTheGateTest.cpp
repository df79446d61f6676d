// End-to-end tests of the gate as the guard watches it: the records window open on today gains
// each recognition as it arrives, filtered like the rest, and answers the dialog keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "common/GbkText.h"
#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {
namespace {

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";

constexpr UINT kTrayMenuRecords = 2004; // "记录查询"
constexpr wchar_t kRecordsClass[] = L"TFrmRecords_tavoCamera";
constexpr int kRecordsPlateId = 3002;
constexpr int kRecordsListId = 3005;
constexpr int kRecordsCountId = 3006;

class ListAtTheGateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<StationFolder>();
        folder_->AddCamera(kLeft);
        folder_->AddCamera(kRight);
        folder_->WriteSettingsWithStation("RecognitionIndex=1\r\n");
        station_ = std::make_unique<StationProcess>();
        if (station_->Start(*folder_))
            main_ = WaitForMainWindow();
        WaitFor([] { return folder_->DebugLogTexts().size() >= 4; });
    }

    static void TearDownTestSuite() {
        if (station_->Running()) {
            PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
            if (station_->WaitForExit() == STILL_ACTIVE)
                station_->Kill();
        }
        station_.reset();
        folder_.reset();
        main_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(main_, nullptr) << "the station's main window did not appear";
        ASSERT_TRUE(station_->Running()) << "the station is not running";
    }

    static HWND OpenRecords() {
        PostMessageW(main_, WM_COMMAND, kTrayMenuRecords, 0);
        HWND records = nullptr;
        WaitFor([&] {
            records = FindWindowW(kRecordsClass, nullptr);
            return records && IsWindowVisible(records);
        });
        return records;
    }

    static bool Shows(HWND records, int shown, int of) {
        return ControlText(records, kRecordsCountId) == Utf8ToGbk("共 ") + DecimalText(of) +
                                                            Utf8ToGbk(" 条，显示 ") +
                                                            DecimalText(shown) + Utf8ToGbk(" 条") &&
               SendMessageW(GetDlgItem(records, kRecordsListId), LVM_GETITEMCOUNT, 0, 0) == shown;
    }

    // The control that has the keyboard focus in the station's window thread.
    static HWND FocusOf(HWND window) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
            return nullptr;
        return info.hwndFocus;
    }

    static void PressKey(HWND control, UINT key) {
        PostMessageW(control, WM_KEYDOWN, key, 1);
        PostMessageW(control, WM_KEYUP, key, 0xC0000001);
    }

    static std::unique_ptr<StationFolder> folder_;
    static std::unique_ptr<StationProcess> station_;
    static HWND main_;
};

std::unique_ptr<StationFolder> ListAtTheGateTest::folder_;
std::unique_ptr<StationProcess> ListAtTheGateTest::station_;
HWND ListAtTheGateTest::main_ = nullptr;

TEST_F(ListAtTheGateTest, RecordsWindowOnTodayGainsEachRecognitionAsItArrives) {
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    // Nothing yet today.
    ASSERT_TRUE(WaitFor([&] {
        return ControlText(records, kRecordsCountId) == Utf8ToGbk("当天没有记录");
    })) << GbkToUtf8(ControlText(records, kRecordsCountId));

    folder_->DropRecognition(kLeft, "a1", Utf8ToGbk("闽AR2346"), "\xFF\xD8 full \xFF\xD9",
                             "\xFF\xD8 plate \xFF\xD9");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 1, 1); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));

    // Filtered like the rest: with 粤 typed, a 闽 plate counts but is not shown, a 粤 one is.
    const HWND plate = GetDlgItem(records, kRecordsPlateId);
    SendMessageW(plate, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide("粤").c_str()));
    ASSERT_TRUE(WaitFor([&] { return Shows(records, 0, 1); }));
    folder_->DropRecognition(kRight, "b1", Utf8ToGbk("闽B11111"), "\xFF\xD8 full \xFF\xD9",
                             "\xFF\xD8 plate \xFF\xD9");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 0, 2); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));
    folder_->DropRecognition(kRight, "b2", Utf8ToGbk("粤C77777"), "\xFF\xD8 full \xFF\xD9",
                             "\xFF\xD8 plate \xFF\xD9");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 1, 3); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));

    // The same three when the day is read anew (closed and opened again): the live rows were
    // what the index holds.
    SendMessageW(plate, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    PostMessageW(records, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(records); }));
    ASSERT_EQ(OpenRecords(), records);
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 3, 3); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));
    EXPECT_TRUE(folder_->ErrorLogs().empty());
}

TEST_F(ListAtTheGateTest, RecordsWindowTakesTabAndEscapeAsADialogDoes) {
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    const HWND plate = GetDlgItem(records, kRecordsPlateId);
    // A click in the plate box gives it the focus.
    PostMessageW(plate, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(plate, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(WaitFor([&] { return FocusOf(records) == plate; }));

    // Tab leaves the plate box for the next control, Shift+Tab comes back.
    PressKey(plate, VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return FocusOf(records) && FocusOf(records) != plate; }));
    const HWND next = FocusOf(records);
    EXPECT_EQ(GetParent(next) == records ? next : GetParent(next),
              GetNextDlgTabItem(records, plate, FALSE));

    // Escape hides the window; the station goes on.
    PressKey(next, VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(records); }));
    EXPECT_TRUE(station_->Running());
}

} // namespace
} // namespace tavo::e2e
