// The station's wiring against the fake library and the fake platform: the start and the stop in
// their order, a part that cannot start, the drain at exit with results waiting, and what a
// recognition hands back to be shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StationFixture.h"
#include "common/GbkText.h"

namespace tavo::test {
namespace {

bool Has(GbkView text, const char* utf8) {
    return text.bytes().find(Utf8ToGbk(utf8).bytes()) != std::string_view::npos;
}

std::vector<ShownEdit> EditsOf(const StationShown& shown) {
    std::vector<ShownEdit> edits;
    for (const EditText& edit : shown.Edits)
        edits.push_back(edit.Edit);
    return edits;
}

TEST_F(StationTest, StartsInItsOrderAroundTheWindowsStepAndStopsInTheReverse) {
    WriteSettings({"RecognitionIndex=1", "CameraCheckSeconds=5"});
    station_->Prepare(platform_, kMainWindow);
    // Prepared: the library, and the index's retry timer; no camera is open yet.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Init", "timer 2 on"}));
    EXPECT_EQ(station_->Cameras()->Camera3->NotifyWindow, kMainWindow);
    EXPECT_EQ(station_->Cameras()->Camera13->NotifyWindow, kMainWindow);

    station_->Run(OpenCameras());
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Init", "timer 2 on", "Open 7", "Open 8", "timer 1 on"}));
    EXPECT_EQ(platform_.Running,
              (std::vector<std::pair<StationTimer, long long>>{{StationTimer::IndexRetry, 10000},
                                                               {StationTimer::CameraWatch, 5000}}));

    const StationShown drained = station_->Drain();
    EXPECT_TRUE(drained.Edits.empty());
    // The watch and the retry timer first, then both cameras closed; the library stays.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Init", "timer 2 on", "Open 7", "Open 8", "timer 1 on",
                                        "timer 1 off", "timer 2 off", "Close 7", "Close 8"}));
    station_->Stop();
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Fini") << "the library is finished last";
    EXPECT_TRUE(platform_.Running.empty());

    // A second stop does nothing.
    const std::size_t before = Calls().size();
    EXPECT_TRUE(station_->Drain().Edits.empty());
    station_->Stop();
    EXPECT_EQ(Calls().size(), before);
    EXPECT_TRUE(ErrorLogText().empty()) << GbkToUtf8(ErrorLogText());
}

TEST_F(StationTest, APartWhoseTimerCannotStartIsOneErrorLineAndTheStationRunsWithoutIt) {
    WriteSettings({"RecognitionIndex=1", "CameraCheckSeconds=5"});
    platform_.TimersStart = false;
    StartStation();
    const GbkBytes errors = ErrorLogText();
    EXPECT_TRUE(Has(errors, "识别索引重试定时器无法启动")) << GbkToUtf8(errors);
    EXPECT_TRUE(Has(errors, "摄像头检查定时器无法启动")) << GbkToUtf8(errors);

    // The recognitions are handled and indexed as always.
    Deliver(3, "闽A12345");
    const StationShown shown = HandlePosted();
    ASSERT_EQ(shown.Rows.size(), 1u);
    EXPECT_EQ(IndexLines().size(), 2u);
    // No watch runs, so its timer is not stopped either.
    station_->Drain();
    station_->Stop();
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "timer 1 off"), 0);
}

TEST_F(StationTest, WithoutTheSettingsKeysNoTimerRunsAndNothingIsIndexed) {
    StartStation();
    EXPECT_TRUE(platform_.Running.empty());
    Deliver(13, "闽A12345");
    const StationShown shown = HandlePosted();
    ASSERT_EQ(shown.Rows.size(), 1u);
    EXPECT_FALSE(shown.Rows[0].Indexed);
    EXPECT_EQ(shown.Rows[0].Columns, IndexColumns::Basic);
    EXPECT_TRUE(shown.Balloons.empty());
    // Without the vehicle list there is no decision edit: the plate, then its picture's path.
    EXPECT_EQ(EditsOf(shown), (std::vector<ShownEdit>{ShownEdit::Plate, ShownEdit::ImagePath}));
    EXPECT_EQ(shown.Edits[0].Text, Utf8ToGbk("闽A12345"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "Log" / "Index"));
}

// A recognition's road: the index line is written before the call returns, and what is handed
// back is the records window's row, a denied vehicle's balloon and the edits, 1003 before 1001.
TEST_F(StationTest, ARecognitionIsIndexedAndHandsBackItsRowItsBalloonAndTheEditsInOrder) {
    WriteList({"闽AR1111,月租车,张一,,,,,", "闽AR5555,黑名单,张五,,,,,"});
    WriteSettings({"RecognitionIndex=1", "VehicleList=1"});
    StartStation();

    struct Case {
        const char* Plate;
        const char* DecisionEdit;
        const char* Balloon; // empty: none
    };
    const Case cases[] = {
        {"闽AR1111", "allowed,月租车,闽AR1111,张一", ""},
        {"闽AR5555", "denied,黑名单,闽AR5555,张五", "黑名单车辆：闽AR5555（张五）"},
        {"闽AR9999", "unknown,临时车,,", ""},
    };
    std::size_t lines = 1; // the header
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plate);
        Deliver(3, c.Plate);
        const StationShown shown = HandlePosted();
        ++lines;
        const std::vector<GbkBytes> index = IndexLines();
        ASSERT_EQ(index.size(), lines);
        EXPECT_TRUE(Has(index.back(), c.Plate));

        ASSERT_EQ(shown.Rows.size(), 1u);
        EXPECT_TRUE(shown.Rows[0].Indexed);
        EXPECT_EQ(shown.Rows[0].Columns, IndexColumns::Vehicle);
        EXPECT_EQ(shown.Rows[0].Record.Plate, Utf8ToGbk(c.Plate));

        ASSERT_EQ(EditsOf(shown), (std::vector<ShownEdit>{ShownEdit::Decision, ShownEdit::Plate,
                                                          ShownEdit::ImagePath}));
        EXPECT_EQ(shown.Edits[0].Text, Utf8ToGbk(c.DecisionEdit));
        EXPECT_EQ(shown.Edits[1].Text, Utf8ToGbk(c.Plate));
        EXPECT_EQ(shown.Edits[2].Text, shown.Rows[0].Record.FullPicturePath);

        if (*c.Balloon) {
            ASSERT_EQ(shown.Balloons.size(), 1u);
            EXPECT_EQ(shown.Balloons[0].Title, Utf8ToGbk("高清车牌识别"));
            EXPECT_EQ(shown.Balloons[0].Text, Utf8ToGbk(c.Balloon));
            EXPECT_TRUE(shown.Balloons[0].Warning);
            EXPECT_TRUE(Has(ErrorLogText(), c.Balloon));
        } else {
            EXPECT_TRUE(shown.Balloons.empty());
        }
        EXPECT_TRUE(Has(DebugLogText(), (std::string("车辆名单判定：车牌 ") + c.Plate).c_str()));
    }

    // The same result handled again (a WM_PLATE_RESULT from another program): indexed as "again",
    // not decided or reported again.
    const std::string debugBefore(DebugLogText().bytes());
    const StationShown again = station_->PlateResult(
        static_cast<std::uintptr_t>(station_->Cameras()->Camera3->CameraId), 0);
    ASSERT_EQ(again.Rows.size(), 1u);
    EXPECT_EQ(again.Rows[0].Record.State, ResultState::Again);
    EXPECT_TRUE(again.Balloons.empty());
    EXPECT_EQ(std::string(DebugLogText().bytes())
                  .find(Utf8ToGbk("车辆名单判定").bytes(), debugBefore.size()),
              std::string::npos);
}

TEST_F(StationTest, TheDrainHandlesTheWaitingResultsBeforeTheCamerasCloseAndHandsThemBack) {
    WriteSettings({"RecognitionIndex=1"});
    StartStation();
    Deliver(3, "闽A11111");
    Deliver(13, "闽B22222");
    Deliver(3, "闽A33333");
    // The messages went to a loop that no longer runs: nothing was handled.
    EXPECT_EQ(IndexLines().size(), 0u);

    const StationShown shown = station_->Drain();
    ASSERT_EQ(shown.Rows.size(), 3u);
    // Each camera's results oldest first, Camera3's before Camera13's.
    EXPECT_EQ(shown.Rows[0].Record.Plate, Utf8ToGbk("闽A11111"));
    EXPECT_EQ(shown.Rows[1].Record.Plate, Utf8ToGbk("闽A33333"));
    EXPECT_EQ(shown.Rows[2].Record.Plate, Utf8ToGbk("闽B22222"));
    for (const RecordsRow& row : shown.Rows)
        EXPECT_EQ(row.Record.State, ResultState::Handled);
    // What is shown last is the last result handled.
    ASSERT_GE(shown.Edits.size(), 2u);
    EXPECT_EQ(shown.Edits[shown.Edits.size() - 2].Text, Utf8ToGbk("闽B22222"));
    // Handled while the cameras were open (their frames sent), closed after.
    const std::vector<std::string> calls = Calls();
    const auto close = std::find(calls.begin(), calls.end(), "Close 7");
    ASSERT_NE(close, calls.end());
    EXPECT_EQ(IndexLines().size(), 4u);

    station_->Stop();
    EXPECT_EQ(IndexLines().size(), 4u);
    EXPECT_TRUE(ErrorLogText().empty()) << GbkToUtf8(ErrorLogText());
}

TEST_F(StationTest, AMessageOrATickWithNothingToSayShowsNothing) {
    WriteSettings({"RecognitionIndex=1", "CameraCheckSeconds=5"});
    StartStation();
    for (const StationMessage message : {StationMessage::UploadAlarm, StationMessage::ListAlarm}) {
        const StationShown shown = station_->Message(message);
        EXPECT_TRUE(shown.Balloons.empty());
        EXPECT_FALSE(shown.Tip);
    }
    // Both cameras online at the first check: no change, so no tip and no balloon.
    const StationShown tick = station_->Timer(StationTimer::CameraWatch);
    EXPECT_TRUE(tick.Balloons.empty());
    EXPECT_FALSE(tick.Tip);
    EXPECT_TRUE(station_->Timer(StationTimer::IndexRetry).Balloons.empty());
}

TEST_F(StationTest, ACameraGoingOfflineGivesTheTipAndAWarningBalloon) {
    WriteSettings({"CameraCheckSeconds=5"});
    StartStation();
    station_->Timer(StationTimer::CameraWatch);
    WithFake([](FakeIceState& state) { state.OfflineHandles = {8}; });
    StationShown shown;
    // The watch may want more than one look before it calls a camera offline.
    for (int tick = 0; tick < 10 && shown.Balloons.empty(); ++tick)
        shown = station_->Timer(StationTimer::CameraWatch);
    ASSERT_EQ(shown.Balloons.size(), 1u);
    EXPECT_TRUE(shown.Balloons[0].Warning);
    EXPECT_TRUE(Has(shown.Balloons[0].Text, "192.168.1.101"));
    ASSERT_TRUE(shown.Tip);
    EXPECT_TRUE(Has(*shown.Tip, "右边"));
}

TEST(StationShownText, TheBalloonAndTipLinesSayWhetherTheyWereShown) {
    const Balloon balloon{Utf8ToGbk("高清车牌识别"), Utf8ToGbk("黑名单车辆：闽A1（张）"), true};
    EXPECT_EQ(ShownBalloonLogText(balloon, true), Utf8ToGbk("托盘气泡：黑名单车辆：闽A1（张）"));
    EXPECT_EQ(ShownBalloonLogText(balloon, false),
              Utf8ToGbk("托盘气泡：黑名单车辆：闽A1（张）（未能显示）"));
    EXPECT_EQ(ShownTipLogText(Utf8ToGbk("提示"), true), Utf8ToGbk("托盘提示：提示"));
    EXPECT_EQ(ShownTipLogText(Utf8ToGbk("提示"), false), Utf8ToGbk("托盘提示：提示（未能设置）"));
}

} // namespace
} // namespace tavo::test
