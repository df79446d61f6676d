// The library thread delivers results while the window thread handles them: no result is handled
// twice, none is lost while no more than the slots wait, each lost one is logged, and every
// handled result is whole. Built as its own program so it can run alone under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "CameraFixture.h"
#include "camera/MessagePoster.h"
#include "camera/PlateResultHandler.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"

namespace tavo::test {
namespace {

// The window's message queue: what the callback posts, the window thread takes.
std::mutex queueLock;
std::condition_variable queueChanged;
struct Message {
    std::uintptr_t WParam;
    std::intptr_t LParam;
};
std::deque<Message> queue;
int handledMessages = 0;

bool QueuePoster(std::uintptr_t, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    if (message != WM_PLATE_RESULT)
        return false;
    std::lock_guard guard(queueLock);
    queue.push_back({wParam, lParam});
    queueChanged.notify_all();
    return true;
}

// A picture that belongs to exactly one plate, so a torn copy shows.
std::string PictureOf(const std::string& plate) {
    std::string picture;
    while (picture.size() < 4096)
        picture += plate + "|";
    return picture;
}

std::string PlateNumber(int i) {
    char plate[8];
    std::snprintf(plate, sizeof plate, "P%04d", i);
    return plate;
}

class CameraThreadsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        {
            std::lock_guard guard(queueLock);
            queue.clear();
            handledMessages = 0;
        }
        SetMessagePoster(QueuePoster);
        CreateCameras();
        ASSERT_TRUE(Camera3->OpenCamera("192.168.1.100", 1));
        WithFake([](FakeIceState& s) { s.NextHandle = 8; });
        ASSERT_TRUE(Camera13->OpenCamera("192.168.1.101", 2));
        cameras_[0] = Camera3;
        cameras_[1] = Camera13;
    }

    // Library thread: result i goes to camera i % 2.
    void DeliverResult(int i) {
        const std::string plate = PlateNumber(i);
        Deliver(cameras_[i % 2], i % 2 == 0 ? "192.168.1.100" : "192.168.1.101", plate.c_str(),
                PictureOf(plate), "");
    }

    // Window thread: handles messages until `messages` have been handled in all.
    void HandleUntil(int messages) {
        for (;;) {
            Message message{};
            {
                std::unique_lock lock(queueLock);
                if (handledMessages == messages)
                    return;
                queueChanged.wait(lock, [] { return !queue.empty(); });
                message = queue.front();
                queue.pop_front();
            }
            HandlePlateResult(message.WParam, message.LParam, window_);
            std::lock_guard guard(queueLock);
            ++handledMessages;
            queueChanged.notify_all();
        }
    }

    // Every handled plate is distinct, in delivery order per camera, and its archived picture is
    // the one delivered with it; plates handled again at an outside request are left out.
    // Returns how many were handled.
    int CheckHandled() {
        EXPECT_EQ(window_.Plates.size(), window_.ImagePaths.size());
        std::set<std::string> again;
        for (const TResultRecord& record : window_.Records)
            if (record.State == ResultState::Again)
                again.insert(record.Plate.bytes());
        std::set<std::string> seen;
        int lastPerCamera[2] = {-1, -1};
        for (std::size_t n = 0; n < window_.Plates.size(); ++n) {
            const std::string& plate = window_.Plates[n].bytes();
            EXPECT_EQ(ReadFile(ProgramPath(window_.ImagePaths[n])), PictureOf(plate)) << plate;
            if (!seen.insert(plate).second) {
                EXPECT_EQ(again.count(plate), 1u) << plate << " handled twice unasked";
                continue;
            }
            const int number = std::stoi(plate.substr(1));
            int& last = lastPerCamera[number % 2];
            EXPECT_GT(number, last) << plate << " out of order";
            last = number;
        }
        return static_cast<int>(seen.size());
    }

    static int LostLines() {
        const GbkBytes log = ErrorLogText();
        const GbkBytes line = Utf8ToGbk("等待处理的识别结果已满");
        int count = 0;
        for (auto at = log.find(line); at != GbkBytes::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    TVerizCamera* cameras_[2] = {};
    RecordingWindow window_;
};

TEST_F(CameraThreadsTest, BurstsThatFitTheSlotsLoseNothing) {
    constexpr int kBursts = 40;
    constexpr int kBurst = TVerizCamera::kWaitingSlots * 2; // four for each camera
    std::thread library([this] {
        for (int burst = 0; burst < kBursts; ++burst) {
            for (int i = 0; i < kBurst; ++i)
                DeliverResult(burst * kBurst + i);
            // The next burst comes once the window thread has caught up.
            std::unique_lock lock(queueLock);
            queueChanged.wait(lock, [&] { return handledMessages == (burst + 1) * kBurst; });
        }
    });
    HandleUntil(kBursts * kBurst);
    library.join();
    EXPECT_EQ(CheckHandled(), kBursts * kBurst);
    EXPECT_EQ(LostLines(), 0);
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(CameraThreadsTest, UnthrottledStreamHandlesEachResultAtMostOnceAndLogsTheRest) {
    constexpr int kResults = 400;
    std::thread library([this] {
        for (int i = 0; i < kResults; ++i) {
            DeliverResult(i);
            if (i % 7 == 0)
                std::this_thread::yield();
        }
    });
    HandleUntil(kResults);
    library.join();
    const int handled = CheckHandled();
    EXPECT_GE(handled, 2 * TVerizCamera::kWaitingSlots) << "at least the last ones of each";
    EXPECT_EQ(handled + LostLines(), kResults);

    // Every result has exactly one record: handled, or dropped with its sends.
    std::set<std::string> recorded;
    int dropped = 0;
    for (const TResultRecord& record : window_.Records) {
        EXPECT_TRUE(recorded.insert(record.Plate.bytes()).second)
            << record.Plate << " recorded twice";
        if (record.State == ResultState::Dropped) {
            ++dropped;
            EXPECT_EQ(record.Broadcast, std::optional<bool>(true)) << record.Plate;
        }
    }
    // Lost results beyond those a camera keeps between two takes are only logged.
    EXPECT_LE(dropped, LostLines());
    EXPECT_EQ(static_cast<int>(recorded.size()) + (LostLines() - dropped), kResults);
}

// Another program posts WM_PLATE_RESULT with lParam 0 while the stream runs: it takes a waiting
// result or has the latest handled again, and no result is ever handled twice but at its request.
TEST_F(CameraThreadsTest, OutsideRequestsAmidTheStreamNeverHaveAResultHandledTwiceUnasked) {
    constexpr int kResults = 300;
    constexpr int kOutside = 60;
    std::thread library([this] {
        for (int i = 0; i < kResults; ++i) {
            DeliverResult(i);
            if (i % 5 == 0) {
                // Another program's request, into the same queue.
                QueuePoster(0, WM_PLATE_RESULT, i % 2 == 0 ? 3 : 13, 0);
                std::this_thread::yield();
            }
        }
    });
    HandleUntil(kResults + kOutside);
    library.join();
    CheckHandled();

    // One id per result: a record of each state but "again" names a result not named before,
    // and "again" names one handled before.
    std::set<std::string> ids;
    int again = 0;
    for (const TResultRecord& record : window_.Records) {
        ASSERT_EQ(record.Id.size(), kResultIdSize - 1) << record.Plate;
        if (record.State == ResultState::Again) {
            ++again;
            EXPECT_EQ(ids.count(record.Id.bytes()), 1u) << record.Plate;
        } else {
            EXPECT_TRUE(ids.insert(record.Id.bytes()).second) << record.Plate << " recorded twice";
        }
    }
    EXPECT_LE(again, kOutside);
}

} // namespace
} // namespace tavo::test

namespace tavo::test {
namespace {

// A list of every plate the stream delivers, named by its generation.
VehicleList ListOfGeneration(int generation, int plates) {
    std::vector<Vehicle> vehicles(static_cast<std::size_t>(plates));
    for (int i = 0; i < plates; ++i) {
        vehicles[static_cast<std::size_t>(i)].Plate = GbkBytes(AsGbk(PlateNumber(i)));
        vehicles[static_cast<std::size_t>(i)].Name =
            GbkBytes(AsGbk("gen" + std::to_string(generation)));
    }
    return VehicleList(std::move(vehicles));
}

// The list is replaced without pause while the callbacks look plates up in it and the window
// thread handles their results and lets the replaced lists go: every record's vehicle is whole,
// and no list outlives the results that held it.
TEST_F(CameraThreadsTest, ListReplacedAmidTheStreamLeavesEveryDecisionWhole) {
    constexpr int kResults = 300;
    VehicleListHolder holder;
    holder.Replace(ListOfGeneration(0, kResults));
    Camera3->Vehicles = {&holder, false, 7, Lane::In};
    Camera13->Vehicles = {&holder, false, 7, Lane::Out};
    std::atomic<bool> streaming = true;
    std::thread reload([&] {
        for (int generation = 1; streaming; ++generation)
            holder.Replace(ListOfGeneration(generation, kResults));
    });
    std::thread library([this] {
        for (int i = 0; i < kResults; ++i)
            DeliverResult(i);
    });
    // The window thread lets the replaced lists go after each result, as the station does.
    for (int handled = 0; handled < kResults; ++handled) {
        HandleUntil(handled + 1);
        holder.ReleaseRetired();
    }
    library.join();
    streaming = false;
    reload.join();
    ASSERT_FALSE(window_.Records.empty());
    for (const TResultRecord& record : window_.Records) {
        ASSERT_TRUE(record.Decision) << record.Plate;
        EXPECT_EQ(record.Decision->Decision, VehicleDecision::Allowed) << record.Plate;
        EXPECT_EQ(record.Decision->ListedPlate, record.Plate);
        EXPECT_TRUE(record.Decision->Name.starts_with("gen")) << record.Decision->Name;
    }
    // Only the two cameras' latest results (kept for an "again") may still hold a list.
    EXPECT_LE(holder.ReleaseRetired(), 2u);
}

} // namespace
} // namespace tavo::test
