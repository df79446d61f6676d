// The tariff: minutes between two UTC instants rounded up, and the fee at every edge: free
// minutes, the first period, each further period begun, the 24-hour cap over several days, 角.
#include <gtest/gtest.h>

#include "parking/Tariff.h"

namespace tavo {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kEntry = 1709596800000; // 2024-03-05 00:00:00 UTC

TEST(StayMinutesTest, RoundedUpAtLeastOne) {
    struct Case {
        std::int64_t Span;
        std::int64_t Minutes;
    };
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {kMinute, 1},
        {kMinute + 1, 2},
        {2 * kMinute - 1, 2},
        {(2 * 60 + 14) * kMinute + 30 * 1000, 135}, // 08:00:00 to 10:14:30
        {24 * 60 * kMinute, 1440},
        {-5 * kMinute, 1}, // an exit's clock behind the entry's
    };
    for (const Case& c : cases)
        EXPECT_EQ(StayMinutes(kEntry, kEntry + c.Span), c.Minutes) << c.Span;
}

TEST(DueFenTest, PeriodsWithoutACap) {
    const Tariff tariff; // 15 free, 60 for 5 元, then each 60 begun 2 元
    struct Case {
        std::int64_t Minutes;
        std::int64_t Fen;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {15, 0},
        {16, 500},
        {60, 500},
        {61, 700},
        {120, 700},
        {121, 900},
        {135, 900},
        {180, 900},
        {181, 1100},
        {1440, 500 + 23 * 200},
        {1441, 500 + 24 * 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueFen(tariff, c.Minutes), c.Fen) << c.Minutes;
}

TEST(DueFenTest, TheDayCapOverOneTwoAndThreeDays) {
    Tariff tariff;
    tariff.DayCapFen = 2000; // 20 元 a day
    struct Case {
        std::int64_t Minutes;
        std::int64_t Fen;
    };
    const Case cases[] = {
        {15, 0},                       // free minutes still free
        {135, 900},                    // under the cap
        {480, 1900},                   // 5 + 7 x 2 = 19
        {541, 2000},                   // 5 + 9 x 2 = 23, capped
        {1440, 2000},                  // one whole day
        {1441, 2000 + 500},            // a day and the first period begun
        {1440 + 135, 2000 + 900},      // a day and 135 minutes
        {2 * 1440, 4000},              // two days
        {2 * 1440 + 600, 4000 + 2000}, // two days and a capped rest
        {3 * 1440 + 10, 6000 + 500},   // three days and 10 minutes: the rest is not free
        {3 * 1440, 6000},              // three whole days
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueFen(tariff, c.Minutes), c.Fen) << c.Minutes;
}

TEST(DueFenTest, JiaoAndZeroFees) {
    Tariff tariff;
    tariff.FreeStayMinutes = 0;
    tariff.FirstMinutes = 30;
    tariff.FirstFeeFen = 250; // 2.5 元
    tariff.NextMinutes = 15;
    tariff.NextFeeFen = 50; // 0.5 元
    EXPECT_EQ(DueFen(tariff, 1), 250);
    EXPECT_EQ(DueFen(tariff, 30), 250);
    EXPECT_EQ(DueFen(tariff, 31), 300);
    EXPECT_EQ(DueFen(tariff, 46), 350);
    tariff.FirstFeeFen = 0;
    tariff.NextFeeFen = 0;
    EXPECT_EQ(DueFen(tariff, 500), 0) << "a car park that charges nothing";
}

} // namespace
} // namespace tavo
