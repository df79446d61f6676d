// The camera watch against the fake library: state changes logged once, the reopen after three
// offline checks and at most once a minute, and the tray tip's text.
#include <gtest/gtest.h>

#include <algorithm>

#include "CameraFixture.h"
#include "camera/CameraWatch.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo::test {
namespace {

using namespace std::chrono_literals;

// Each case pairs the offline sides, in order, with the expected tip: no sides gives the bare tip,
// and two sides are joined in the order given.
TEST(WatchTipTextTest, NamesTheOfflineSidesAfterTheUsualTip) {
    struct Case {
        std::vector<const char*> Sides;
        const char* Tip;
    };
    const Case cases[] = {
        {{}, "【高清车牌识别】"},
        {{"左边"}, "【高清车牌识别】左边离线"},
        {{"右边"}, "【高清车牌识别】右边离线"},
        {{"左边", "右边"}, "【高清车牌识别】左边、右边离线"},
    };
    for (const Case& c : cases) {
        std::vector<GbkBytes> sides;
        for (const char* side : c.Sides)
            sides.push_back(Utf8ToGbk(side));
        // Streaming the expected tip names the failing case.
        EXPECT_EQ(WatchTipText(sides), Utf8ToGbk(c.Tip)) << c.Tip;
    }
    // The longest tip fits the tray's 63 characters.
    EXPECT_LE(GbkToUtf16(WatchTipText({Utf8ToGbk("左边"), Utf8ToGbk("右边")})).size(), 63u);
}

// Both cameras are open with distinct handles 7 and 8 before the watch exists, and the call log is
// empty, so each test sees only the watch's own calls.
class CameraWatchTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // A global flag: the reopen and state lines reach the debug log only while it is set, and
        // TearDown clears it so it does not outlive the test.
        DebugLogEnabled = true;
        CreateCameras();
        ASSERT_TRUE(Camera3->OpenCamera("192.168.1.100", 1)); // handle 7
        // The fake hands out NextHandle unchanged, so it is bumped to give the second camera its
        // own handle, and then bumped again so that a reopen shows up as handle 9.
        WithFake([](FakeIceState& s) { s.NextHandle = 8; });
        ASSERT_TRUE(Camera13->OpenCamera("192.168.1.101", 2)); // handle 8
        WithFake([](FakeIceState& s) {
            s.NextHandle = 9;
            s.Calls.clear();
        });
        // Each watched camera is given the same address and number it was opened with, so a reopen
        // can repeat that open.
        watch_ = std::make_unique<CameraWatch>(
            std::vector<WatchedCamera>{{Camera3, Utf8ToGbk("左边"), GbkView("192.168.1.100"), 1},
                                       {Camera13, Utf8ToGbk("右边"), GbkView("192.168.1.101"), 2}});
    }
    void TearDown() override {
        DebugLogEnabled = false;
        CameraTest::TearDown();
    }
    // The library calls since the last look.
    static std::vector<std::string> TakeCalls() {
        // The swap empties the fake's list under its lock, so each call returns only what happened
        // since the last one.
        return WithFake([](FakeIceState& s) {
            std::vector<std::string> calls;
            calls.swap(s.Calls);
            return calls;
        });
    }
    // Expects every line, the last included, to end in \r\n, and drops each line's first 20 bytes
    // so that only the text is compared.
    static std::vector<GbkBytes> LogTexts(const GbkBytes& log) {
        std::vector<GbkBytes> texts;
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = log.find("\r\n", at);
            texts.push_back(log.substr(at + 20, end - at - 20));
            at = end + 2;
        }
        return texts;
    }
    static std::vector<GbkBytes> DebugTexts() {
        return LogTexts(AsGbkBytes(ReadFile(ProgramPath("Log\\Debug\\debugLog_20240305.txt"))));
    }
    static std::vector<GbkBytes> ErrorTexts() { return LogTexts(ErrorLogText()); }

    // A fixed point in time; every check passes an offset from it, so the minute rule is measured
    // in those offsets.
    const CameraWatch::TimePoint start_{std::chrono::hours(1000)};
    std::unique_ptr<CameraWatch> watch_;
};

// Each check asks handle 7, then handle 8. With both online, nothing changes, no debug log file is
// created and the error log stays empty.
TEST_F(CameraWatchTest, OnlineCamerasAreAskedAndNothingElseHappens) {
    for (int check = 0; check < 5; ++check)
        EXPECT_TRUE(watch_->Check(start_ + check * 1s).empty());
    std::vector<std::string> expected;
    for (int check = 0; check < 5; ++check)
        expected.insert(expected.end(), {"Status 7", "Status 8"});
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_TRUE(watch_->OfflineSides().empty());
    EXPECT_FALSE(std::filesystem::exists(ProgramPath("Log\\Debug\\debugLog_20240305.txt")));
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(CameraWatchTest, OfflineCameraIsReportedOnceAndReopenedAfterThreeChecksAtMostOnceAMinute) {
    WithFake([](FakeIceState& s) { s.OfflineHandles = {7}; });
    const GbkBytes offline = Utf8ToGbk("左边摄像头离线：192.168.1.100");

    // Check 1: the change; checks 2 and 3: the reopen at the third.
    const std::vector<WatchChange> first = watch_->Check(start_);
    // Only the first offline check reports a change; the count toward the reopen goes on silently.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].Online);
    EXPECT_EQ(first[0].Text, offline);
    EXPECT_EQ(watch_->OfflineSides(), std::vector<GbkBytes>{Utf8ToGbk("左边")});
    EXPECT_TRUE(watch_->Check(start_ + 1s).empty());
    EXPECT_TRUE(watch_->Check(start_ + 2s).empty());
    // At the third check (start_ + 2s) handle 7 is closed and reopened as 9, and camera 8 is still
    // asked in the same check.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Status 7", "Status 8", "Status 7", "Status 8",
                                                     "Status 7", "Close 7", "Open 9", "Status 8"}));
    // The new handle is offline too: no reopen until a minute after the last.
    WithFake([](FakeIceState& s) {
        s.OfflineHandles = {9};
        s.NextHandle = 10;
    });
    // The last reopen was at 2s, so at 61s only 59s have passed and there is no reopen. At 62s
    // exactly a minute has passed, which is enough: the minute counts inclusively.
    for (const auto at : {3s, 30s, 61s})
        EXPECT_TRUE(watch_->Check(start_ + at).empty());
    const auto calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Close 9"), 0);
    EXPECT_TRUE(watch_->Check(start_ + 62s).empty());
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"Status 9", "Close 9", "Open 10", "Status 8"}));

    // Back online.
    WithFake([](FakeIceState& s) { s.OfflineHandles.clear(); });
    // Handle 10 now answers 1, so the left camera comes back and the tip's side list empties.
    const std::vector<WatchChange> back = watch_->Check(start_ + 63s);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].Online);
    EXPECT_EQ(back[0].Text, Utf8ToGbk("左边摄像头恢复在线：192.168.1.100"));
    EXPECT_TRUE(watch_->OfflineSides().empty());
    EXPECT_TRUE(watch_->Check(start_ + 64s).empty());

    // Many offline checks, but a single error line. The debug log echoes that error, then each
    // reopen, then the return.
    EXPECT_EQ(ErrorTexts(), std::vector<GbkBytes>{offline});
    const GbkBytes reopened = Utf8ToGbk("重新打开左边摄像头：192.168.1.100，成功");
    EXPECT_EQ(DebugTexts(), (std::vector<GbkBytes>{offline, reopened, reopened,
                                                   Utf8ToGbk("左边摄像头恢复在线：192.168.1.100")}))
        << "the error's echo, two reopens, the return";
}

TEST_F(CameraWatchTest, CameraWhoseReopenFailedCountsAsOfflineAndIsTriedAgainAMinuteLater) {
    WithFake([](FakeIceState& s) {
        // Status 0 takes both cameras offline, and NextHandle 0 makes every open fail, leaving
        // each camera closed with handle 0.
        s.Status = 0;
        s.NextHandle = 0; // opens fail
    });
    for (const auto at : {0s, 1s, 2s})
        watch_->Check(start_ + at);
    EXPECT_EQ(watch_->OfflineSides(),
              (std::vector<GbkBytes>{Utf8ToGbk("左边"), Utf8ToGbk("右边")}));
    EXPECT_EQ(Camera3->CurrentHandle(), 0u);
    TakeCalls();

    watch_->Check(start_ + 30s);
    // At 30s only 28s have passed since the failed reopens at 2s, and a closed camera is not asked
    // for its status.
    EXPECT_TRUE(TakeCalls().empty()) << "a closed camera is not asked, nor reopened yet";
    WithFake([](FakeIceState& s) {
        s.Status = 1;
        s.NextHandle = 11;
    });
    const std::vector<WatchChange> changes = watch_->Check(start_ + 62s);
    // Both open with 11 because the fake does not advance NextHandle. No Close is made for a
    // camera that has no handle.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Open 11", "Open 11"}));
    EXPECT_TRUE(changes.empty()) << "the reopened cameras are asked at the next check";
    EXPECT_EQ(watch_->Check(start_ + 63s).size(), 2u);
    EXPECT_TRUE(watch_->OfflineSides().empty());
    const std::vector<GbkBytes> debug = DebugTexts();
    EXPECT_EQ(std::count(debug.begin(), debug.end(),
                         Utf8ToGbk("重新打开右边摄像头：192.168.1.101，失败")),
              1);
    EXPECT_EQ(std::count(debug.begin(), debug.end(),
                         Utf8ToGbk("重新打开右边摄像头：192.168.1.101，成功")),
              1);
}

} // namespace
} // namespace tavo::test
