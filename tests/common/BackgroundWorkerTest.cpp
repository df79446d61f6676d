// The background worker: how a guarded round ends, the waits that a stop wakes, and a thread that
// cannot be started.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/BackgroundWorker.h"
#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;

// What the test waits for at most; the outcomes come far sooner.
constexpr auto Generous = 10s;

enum class Ending { Returns, ThrowsStandard, ThrowsOther, StopMidBody };

// A worker whose thread runs one guarded round per request, like the station's threads, and
// tells the test what became of each.
class RoundsThread {
public:
    explicit RoundsThread(BackgroundWorker& worker) : worker_(worker) {}

    bool Start(Ending ending) {
        ending_ = ending;
        return worker_.Start([this] { Run(); });
    }

    void Request() {
        {
            const auto lock = worker_.Lock();
            ++requested_;
        }
        worker_.Wake();
    }

    // Waits until `rounds` rounds are done; false when they do not come.
    bool WaitForRounds(int rounds) {
        std::unique_lock lock(seenMutex_);
        return seen_.wait_for(lock, Generous, [&] { return rounds_ >= rounds; });
    }
    bool WaitInBody() {
        std::unique_lock lock(seenMutex_);
        return seen_.wait_for(lock, Generous, [&] { return inBody_; });
    }

    // After the thread ended.
    int Rounds() const { return rounds_; }
    int Returned() const { return returned_; }
    int Failures() const { return failures_; }
    bool LastStandard() const { return lastStandard_; }
    const GbkBytes& LastWhat() const { return lastWhat_; }

private:
    void Body() {
        // Only the first round ends the way under test; the later ones return.
        const Ending ending = rounds_ == 0 ? ending_ : Ending::Returns;
        switch (ending) {
        case Ending::Returns:
            return;
        case Ending::ThrowsStandard:
            throw std::runtime_error("disk gone");
        case Ending::ThrowsOther:
            throw 42;
        case Ending::StopMidBody: {
            {
                const std::lock_guard seen(seenMutex_);
                inBody_ = true;
            }
            seen_.notify_all();
            // Work that looks at the stop now and then, waiting on the worker meanwhile.
            auto lock = worker_.Lock();
            while (worker_.Wait(lock, [] { return false; })) {
            }
            return;
        }
        }
    }

    void Run() {
        auto lock = worker_.Lock();
        for (;;) {
            if (!worker_.Wait(lock, [this] { return requested_ > 0; }))
                return;
            --requested_;
            lock.unlock();
            const bool returned = RunGuarded([this] { Body(); },
                                             [this](const Raised& raised) {
                                                 ++failures_;
                                                 lastStandard_ = raised.Standard;
                                                 lastWhat_ = raised.What;
                                             });
            {
                const std::lock_guard seen(seenMutex_);
                returned_ += returned ? 1 : 0;
                ++rounds_;
            }
            seen_.notify_all();
            lock.lock();
        }
    }

    BackgroundWorker& worker_;
    Ending ending_ = Ending::Returns;
    int requested_ = 0; // under the worker's lock
    std::mutex seenMutex_;
    std::condition_variable seen_;
    bool inBody_ = false;
    // Written by the thread under seenMutex_; read by the test once the thread ended.
    int rounds_ = 0;
    int returned_ = 0;
    int failures_ = 0;
    bool lastStandard_ = false;
    GbkBytes lastWhat_;
};

TEST(BackgroundWorkerTest, EachWayARoundEndsIsHandledAndTheThreadGoesOnUnlessStopped) {
    struct Case {
        const char* name;
        Ending ending;
        int returned;     // of the rounds done
        int failures;     // rounds handed to the failure handler
        bool standard;    // what the handler was told
        const char* what; // ditto
        int rounds;       // rounds done: the second request is served unless the first stopped
    };
    const Case cases[] = {
        {"returns", Ending::Returns, 2, 0, false, "", 2},
        {"throws a standard exception", Ending::ThrowsStandard, 1, 1, true, "disk gone", 2},
        {"throws something else", Ending::ThrowsOther, 1, 1, false, "", 2},
        {"stop asked mid-body", Ending::StopMidBody, 1, 0, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundWorker worker(GbkBytes("test thread"));
        RoundsThread thread(worker);
        ASSERT_TRUE(thread.Start(c.ending));
        thread.Request();
        if (c.ending == Ending::StopMidBody) {
            ASSERT_TRUE(thread.WaitInBody());
            worker.Stop(); // returns only once the body saw the stop and the thread ended
            thread.Request();
        } else {
            ASSERT_TRUE(thread.WaitForRounds(1));
            thread.Request();
            ASSERT_TRUE(thread.WaitForRounds(2));
            worker.Stop();
        }
        EXPECT_TRUE(worker.StopRequested());
        EXPECT_EQ(thread.Rounds(), c.rounds);
        EXPECT_EQ(thread.Returned(), c.returned);
        EXPECT_EQ(thread.Failures(), c.failures);
        EXPECT_EQ(thread.LastStandard(), c.standard);
        EXPECT_EQ(thread.LastWhat(), AsGbk(c.what));
    }
}

TEST(BackgroundWorkerTest, ATimedWaitEndsAtItsDeadlineOrAtOnceOnAStop) {
    BackgroundWorker worker(GbkBytes("test thread"));
    std::mutex mutex;
    std::condition_variable changed;
    int timedOut = 0;
    bool stopSeen = false;
    ASSERT_TRUE(worker.Start([&] {
        auto lock = worker.Lock();
        // A deadline that passes: true, no stop.
        const bool first =
            worker.WaitUntil(lock, std::chrono::steady_clock::now() + 1ms, [] { return false; });
        {
            const std::lock_guard seen(mutex);
            timedOut = first ? 1 : -1;
        }
        changed.notify_all();
        // A deadline far away: the stop ends the wait.
        const bool second =
            worker.WaitUntil(lock, std::chrono::steady_clock::now() + 1h, [] { return false; });
        const std::lock_guard seen(mutex);
        stopSeen = !second;
    }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, Generous, [&] { return timedOut != 0; }));
        EXPECT_EQ(timedOut, 1);
    }
    worker.Stop();
    EXPECT_TRUE(stopSeen);
}

class BackgroundWorkerStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tavo-worker-" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        SetProgramFolder(Utf16ToGbk(folder_.u16string()));
        SetClockForTesting([] { return LocalTime{2024, 3, 5, 14, 7, 9, 0}; });
        StartLogUnit();
    }
    void TearDown() override {
        SetClockForTesting({});
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static Bytes ErrorLogOfTheDay() {
        std::ifstream in(ProgramPath("Log\\ErrorLog_20240305.txt"), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::filesystem::path folder_;
};

TEST_F(BackgroundWorkerStartTest, AThreadThatCannotBeStartedIsOneErrorLineNamingIt) {
    const std::system_error refusal(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread");
    int launches = 0;
    bool ran = false;
    BackgroundWorker worker(Utf8ToGbk("存档清理线程"), [&](std::function<void()>) -> std::thread {
        ++launches;
        throw refusal;
    });
    EXPECT_FALSE(worker.Start([&] { ran = true; }));
    worker.Stop(); // harmless: nothing runs
    EXPECT_EQ(launches, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ErrorLogOfTheDay(), "2024-03-05 14:07:09 " +
                                      Utf8ToGbk("存档清理线程无法启动：").bytes() + refusal.what() +
                                      "\r\n");
}

TEST_F(BackgroundWorkerStartTest, AStoppedWorkerStartsAgainWithoutTheOldStop) {
    BackgroundWorker worker(GbkBytes("test thread"));
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool stoppedAtStart = true;
    ASSERT_TRUE(worker.Start([] {}));
    worker.Stop();
    ASSERT_TRUE(worker.Start([&] {
        {
            const std::lock_guard seen(mutex);
            stoppedAtStart = worker.StopRequested();
            started = true;
        }
        changed.notify_all();
        auto lock = worker.Lock();
        worker.Wait(lock, [] { return false; }); // until the stop
    }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, Generous, [&] { return started; }));
    }
    worker.Stop();
    EXPECT_FALSE(stoppedAtStart);
    EXPECT_EQ(ErrorLogOfTheDay(), "");
}

} // namespace
} // namespace tavo
