// The station's parts that run threads of their own, against the fake library, a fake platform and
// transports that record and never answer: the heartbeat's state as the window thread gives it,
// and a recognition's event queued before its index line is written. Run under ThreadSanitizer
// too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "StationFixture.h"
#include "common/GbkText.h"

namespace tavo::test {
namespace {

// Waits, with a generous time-out, until the fake transports have had `count` posts; their bodies.
std::vector<std::string> WaitForPosts(TransportLog& log, std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            std::lock_guard guard(log.Lock);
            if (log.PostBodies.size() >= count || std::chrono::steady_clock::now() > end)
                return log.PostBodies;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(StationTest, TheHeartbeatCarriesTheStatesOfTheCamerasTheWindowOpened) {
    WriteSettings({"HeartbeatUrl=http://127.0.0.1:9/heartbeat"});
    StartStation();
    ASSERT_EQ(platform_.Running.size(), 1u);
    EXPECT_EQ(platform_.Running[0].first, StationTimer::Heartbeat);
    EXPECT_EQ(platform_.Running[0].second, 60000);

    // The first state goes at once, both cameras online as the library says.
    const std::vector<std::string> first = WaitForPosts(*platform_.Transports, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(Contains(first[0], "\"station\":\"GATE-7\"")) << first[0];
    EXPECT_TRUE(
        Contains(first[0], "{\"side\":\"left\",\"address\":\"192.168.1.100\",\"online\":true"))
        << first[0];
    EXPECT_TRUE(
        Contains(first[0], "{\"side\":\"right\",\"address\":\"192.168.1.101\",\"online\":true"))
        << first[0];

    // The right camera goes offline; the next tick asks the library on the window thread.
    WithFake([](FakeIceState& state) { state.OfflineHandles = {8}; });
    Deliver(3, "闽A12345");
    HandlePosted();
    station_->Timer(StationTimer::Heartbeat);
    const std::vector<std::string> second = WaitForPosts(*platform_.Transports, 2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(
        Contains(second[1], "{\"side\":\"right\",\"address\":\"192.168.1.101\",\"online\":false"))
        << second[1];
    // The left camera's result is its last result time.
    EXPECT_TRUE(Contains(second[1], "\"lastResultTime\":\"2024-03-05T14:07:09")) << second[1];

    station_->Drain();
    station_->Stop();
    EXPECT_TRUE(platform_.Running.empty());
}

TEST_F(StationTest, ARecognitionsEventIsInTheOutboxWhenItsIndexLineIsWritten) {
    WriteSettings({"RecognitionIndex=1", "UploadUrl=http://127.0.0.1:9/events"});
    StartStation();
    for (int taken = 1; taken <= 3; ++taken) {
        Deliver(taken % 2 ? 3 : 13, taken % 2 ? "闽A12345" : "闽B54321");
        const StationShown shown = HandlePosted();
        ASSERT_EQ(shown.Rows.size(), 1u);
        // The server is away: every event waits in the outbox, one for each index line.
        EXPECT_EQ(IndexLines().size(), static_cast<std::size_t>(taken) + 1);
        EXPECT_EQ(OutboxEvents(), static_cast<std::size_t>(taken));
    }
    // A result handled again has its index line ("again") and no second event.
    station_->PlateResult(static_cast<std::uintptr_t>(station_->Cameras()->Camera3->CameraId), 0);
    EXPECT_EQ(IndexLines().size(), 5u);
    EXPECT_EQ(OutboxEvents(), 3u);
    station_->Drain();
    station_->Stop();
    EXPECT_EQ(OutboxEvents(), 3u) << "what waits stays for the next start";
}

// With the car park on, the library's thread delivers cars entering and leaving while the window
// thread records them and the store commits them on its own thread: every recorded read is in the
// index once its stay is committed, and the cars inside are the entries less the exits.
TEST_F(StationTest, CarsEnterAndLeaveWhileTheWindowThreadRecordsThem) {
    WriteSettings({"RecognitionIndex=1", "Parking=1", "LeftLane=in", "RightLane=out"});
    StartStation();
    constexpr int kCars = 30;
    std::atomic<bool> delivered{false};
    std::thread library([&] {
        for (int lane : {3, 13})
            for (int car = 0; car < kCars; ++car) {
                Deliver(lane, ("沪A" + std::to_string(10000 + car)).c_str());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        delivered = true;
    });
    std::size_t recorded = 0;
    for (;;) {
        const bool last = delivered.load();
        recorded += HandlePosted().Rows.size();
        station_->Timer(StationTimer::ParkingCommits);
        if (last)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    library.join();
    recorded += HandlePosted().Rows.size();
    station_->Drain();
    station_->Stop();

    const std::vector<GbkBytes> index = IndexLines();
    ASSERT_EQ(index.size(), recorded + 1);
    long ins = 0;
    long outs = 0;
    for (std::size_t i = 1; i < index.size(); ++i) {
        const std::string line = GbkToUtf8(index[i]);
        ins += Contains(line, ",unknown,in,") ? 1 : 0;
        outs += Contains(line, ",unknown,out,") ? 1 : 0;
    }
    EXPECT_GT(ins, 0);
    EXPECT_GT(outs, 0);
    EXPECT_EQ(static_cast<long>(station_->ParkingCarsInside()), ins - outs);
}

// The vehicle list's watch runs on its own thread: a list saved while the station runs is in use
// within a second or so, and the stop ends the thread.
TEST_F(StationTest, AListSavedWhileRunningIsPutInUseByTheWatch) {
    WriteList({"闽AR1111,月租车,张一,,,,,"});
    WriteSettings({"VehicleList=1"});
    StartStation();
    ASSERT_TRUE(station_->Vehicles().On());
    EXPECT_EQ(station_->Vehicles().Holder().Current()->Vehicles().size(), 1u);

    WriteList({"闽AR1111,月租车,张一,,,,,", "闽AR2222,免费车,张二,,,,,"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (station_->Vehicles().Holder().Current()->Vehicles().size() != 2 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(station_->Vehicles().Holder().Current()->Vehicles().size(), 2u);
    station_->Vehicles().ReleaseRetired();

    station_->Drain();
    station_->Stop();
    EXPECT_TRUE(ErrorLogText().empty()) << GbkToUtf8(ErrorLogText());
}

} // namespace
} // namespace tavo::test
