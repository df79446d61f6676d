// The archive sweep's thread: when it sweeps, how it stops, and its log lines written while the
// window thread writes its own. Built as its own program so it can run alone under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/ArchiveSweeper.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Polls until the condition holds, at most ten seconds.
template <typename Condition> bool WaitFor(Condition condition) {
    // The deadline is fixed once before the loop, so a condition that never holds gives false
    // after about ten seconds instead of hanging the test. A condition that already holds returns
    // true without any sleep.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Gives 2^40 for any path it is asked about. It is passed as the sweeper's free-space question,
// and the throwing case below falls back to it after its first call.
std::optional<std::uint64_t> PlentyOfSpace(const std::filesystem::path&) {
    return std::uint64_t{1} << 40;
}

class ArchiveSweeperTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // A clock without state of its own, read from both threads.
        SetClockForTesting([] { return LocalTime{2024, 3, 5, 14, 7, 9, 0}; });
        // The log unit starts after the fixed clock is set, so every line on either thread carries
        // the same 2024-03-05 14:07:09 stamp. Debug logging is switched off again before the base
        // teardown so no later test inherits it.
        StartLogUnit();
        DebugLogEnabled = true;
    }
    void TearDown() override {
        DebugLogEnabled = false;
        RecordsTest::TearDown();
    }
    static void OldDayFolders(int count) {
        for (int day = 1; day <= count; ++day) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "Log\\10.0.0.%d\\2023\\01\\%02d", day % 3,
                          day % 28 + 1);
            WriteHostFile(Host(AsGbk(folder) + "\\20230101000000_A" + DecimalText(day) + ".jpg"),
                          "JPEG");
        }
    }
};

TEST_F(ArchiveSweeperTest, SweepsAfterTheFirstDelayAndAtOnceWhenAsked) {
    OldDayFolders(1);
    {
        // The third argument is the wait before the first sweep and the fourth the wait between
        // sweeps. With an hour between sweeps, only the 50 ms first sweep can bring the count to
        // 1.
        ArchiveSweeper sweeper({1, 0}, PlentyOfSpace, 50ms, 1h);
        ASSERT_TRUE(sweeper.Start());
        EXPECT_TRUE(WaitFor([&] { return sweeper.SweepsDone() == 1; }));
        EXPECT_FALSE(std::filesystem::exists(Host("Log\\10.0.0.1\\2023")));

        OldDayFolders(1);
        // The next timed sweep is an hour away, so a second sweep within the ten-second wait can
        // only come from this request.
        sweeper.RequestSweep();
        EXPECT_TRUE(WaitFor([&] { return sweeper.SweepsDone() == 2; }));
        EXPECT_FALSE(std::filesystem::exists(Host("Log\\10.0.0.1\\2023")));
    }
    // An hour-long wait does not hold up the end.
    const auto start = std::chrono::steady_clock::now();
    {
        // Both waits are an hour long, so Stop has to wake the sleeping thread. The elapsed-time
        // check after the block fails if Stop sat out the wait.
        ArchiveSweeper sweeper({1, 0}, PlentyOfSpace, 1h, 1h);
        ASSERT_TRUE(sweeper.Start());
        sweeper.Stop();
        EXPECT_EQ(sweeper.SweepsDone(), 0);
        // A request after Stop runs no sweep, and the count stays at the zero it had when stopped.
        sweeper.RequestSweep(); // after the end: nothing
        EXPECT_EQ(sweeper.SweepsDone(), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// Whatever a sweep raises, standard exception or not, is one error-log line, and the thread
// goes on to sweep again.
TEST_F(ArchiveSweeperTest, AThrowingSweepIsLoggedAndTheThreadCarriesOn) {
    // Counts the lines in the error log of the clock's fixed day. Both cases write to this one
    // file, so the count adds up across them.
    const auto errorLines = [] {
        const Bytes log = ReadHostFile(Host("Log\\ErrorLog_20240305.txt"));
        return std::count(log.begin(), log.end(), '\n');
    };
    struct Case {
        const char* Name;
        std::function<void()> Throw;
    };
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"not a standard exception", [] { throw 42; }},
    };
    long lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OldDayFolders(1);
        // The question is asked on the sweeper's thread. `calls++ == 0` makes only the first call
        // throw, so the request below runs a clean sweep.
        std::atomic<int> calls = 0;
        // The free-space rule's question throws the first time it is asked.
        ArchiveSweeper sweeper(
            {1, 1},
            [&](const std::filesystem::path& path) {
                if (calls++ == 0)
                    c.Throw();
                return PlentyOfSpace(path);
            },
            0ms, 1h);
        ASSERT_TRUE(sweeper.Start());
        // The first sweep throws and still counts as done, because SweepsDone reaches 1.
        ASSERT_TRUE(WaitFor([&] { return sweeper.SweepsDone() == 1; }));
        EXPECT_EQ(errorLines(), ++lines);
        // For bad_alloc the line ends with the exception's what() text. For the int nothing
        // follows the prefix but CRLF, since `c.Name[0] == 'b'` picks only the first case.
        EXPECT_TRUE(AsGbk(ReadHostFile(Host("Log\\ErrorLog_20240305.txt")))
                        .ends_with(Utf8ToGbk("存档清理出错：") +
                                   (c.Name[0] == 'b' ? AsGbk(std::bad_alloc().what()) : GbkView()) +
                                   "\r\n"));

        OldDayFolders(1);
        sweeper.RequestSweep();
        ASSERT_TRUE(WaitFor([&] { return sweeper.SweepsDone() == 2; }));
        EXPECT_FALSE(std::filesystem::exists(Host("Log\\10.0.0.1\\2023"))) << "swept again";
        // The clean second sweep removed the new folder and added no error line.
        EXPECT_EQ(errorLines(), lines);
    }
}

TEST_F(ArchiveSweeperTest, SweepsAgainEveryInterval) {
    // The first sweep runs at once and the next follow 20 ms apart, so three sweeps are well
    // inside the ten-second wait.
    ArchiveSweeper sweeper({1, 0}, PlentyOfSpace, 0ms, 20ms);
    ASSERT_TRUE(sweeper.Start());
    EXPECT_TRUE(WaitFor([&] { return sweeper.SweepsDone() >= 3; }));
}

// The test thread writes 300 error lines while the sweeper deletes 28 folders. Both kinds of line
// are expected in the debug log, each one whole.
TEST_F(ArchiveSweeperTest, LinesOfTheSweepAndOfTheWindowThreadNeverMix) {
    constexpr int kFolders = 28;
    constexpr int kWindowLines = 300;
    OldDayFolders(kFolders);
    ArchiveSweeper sweeper({1, 0}, PlentyOfSpace, 0ms, 1h);
    ASSERT_TRUE(sweeper.Start());
    for (int i = 0; i < kWindowLines; ++i)
        ErrorLog("window line " + DecimalText(i));
    ASSERT_TRUE(WaitFor([&] { return sweeper.SweepsDone() == 1; }));
    sweeper.Stop();

    const GbkBytes log = AsGbkBytes(ReadHostFile(Host("Log\\Debug\\debugLog_20240305.txt")));
    int window = 0;
    int sweep = 0;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        // A last line with no CRLF ends the parse as a failure.
        ASSERT_NE(end, GbkBytes::npos);
        const GbkBytes line = log.substr(at, end - at);
        // The fixed stamp "2024-03-05 14:07:09 " is 20 bytes, which is why the text starts at
        // offset 20.
        ASSERT_TRUE(line.starts_with("2024-03-05 14:07:09 ")) << line;
        const GbkBytes text = line.substr(20);
        if (text.starts_with("window line "))
            ++window;
        else if (text.starts_with(Utf8ToGbk("已删除过期的存档文件夹：Log\\10.0.0.")))
            ++sweep;
        else
            ADD_FAILURE() << "a torn line: " << line;
        // Skips the two bytes of CRLF to reach the next line.
        at = end + 2;
    }
    EXPECT_EQ(window, kWindowLines);
    // One deletion line for each of the 28 folders.
    EXPECT_EQ(sweep, kFolders);
}

} // namespace
} // namespace tavo
