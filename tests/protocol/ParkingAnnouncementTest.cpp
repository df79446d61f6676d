// What the camera says at the car park's gates: numbers as Chinese reads them, the stay's time,
// the amount in 元 and 角, each voice's phrases, and the whole list of the worked example.
#include <gtest/gtest.h>

#include <string>

#include "common/GbkText.h"
#include "protocol/ICESDK.h"
#include "protocol/ParkingAnnouncement.h"

namespace tavo {
namespace {

// Runs the given add against a fresh 256-byte area and returns the comma-separated list as text. A
// false return from the add fails the calling test, but the text written so far is still returned
// for comparison.
template <class Add> std::string Written(Add add) {
    char area[256];
    PhraseListWriter list(area, sizeof area);
    EXPECT_TRUE(add(list));
    return std::string(list.View().bytes());
}

std::string Number(std::int64_t number) {
    return Written([&](PhraseListWriter& list) { return AddChineseNumber(list, number); });
}

// Below 10000, a 1 before 十 is dropped only when the number starts with it: 11 is 10,1, but 110 is
// 1,11,1,10. Any run of zero places between two non-zero ones becomes one 0 phrase, so 1005 is
// 1,12,0,5. From 10000 up, the number is read digit by digit, so 12345 is 1,2,3,4,5.
TEST(ChineseNumberTest, ReadAsChineseReadsThem) {
    // Written out by hand: 十 10, 百 11, 千 12.
    struct Case {
        std::int64_t Number;
        const char* Expected;
    };
    const Case cases[] = {
        {1, "1"},
        {9, "9"},
        {10, "10"},
        {11, "10,1"},
        {19, "10,9"},
        {20, "2,10"},
        {31, "3,10,1"},
        {99, "9,10,9"},
        {100, "1,11"},
        {101, "1,11,0,1"},
        {105, "1,11,0,5"},
        {110, "1,11,1,10"},
        {115, "1,11,1,10,5"},
        {120, "1,11,2,10"},
        {999, "9,11,9,10,9"},
        {1000, "1,12"},
        {1005, "1,12,0,5"},
        {1010, "1,12,0,1,10"},
        {1050, "1,12,0,5,10"},
        {1100, "1,12,1,11"},
        {1500, "1,12,5,11"},
        {1234, "1,12,2,11,3,10,4"},
        {2008, "2,12,0,8"},
        {9999, "9,12,9,11,9,10,9"},
        {10000, "1,0,0,0,0"},
        {12345, "1,2,3,4,5"},
    };
    // The number is streamed after a failure, so a failing row can be found without counting rows.
    for (const Case& c : cases)
        EXPECT_EQ(Number(c.Number), c.Expected) << c.Number;
}

// Both readers must agree on 1 to 31, so a day of the month sounds the same whichever of the two
// says it.
TEST(ChineseNumberTest, OneToThirtyOneAsTheDatesAre) {
    for (int number = 1; number <= 31; ++number) {
        const std::string date =
            Written([&](PhraseListWriter& list) { return AddSpokenNumber(list, number); });
        EXPECT_EQ(Number(number), date) << number;
    }
}

// Zero and negatives fail and write nothing, so nothing ever says 零 alone; a caller with a
// possible zero must check for it first.
TEST(ChineseNumberTest, ZeroAndBelowAddNothing) {
    char area[16];
    PhraseListWriter list(area, sizeof area);
    EXPECT_FALSE(AddChineseNumber(list, 0));
    EXPECT_FALSE(AddChineseNumber(list, -5));
    EXPECT_EQ(list.Size(), 0u);
}

// The minutes are split into days of 1440 and hours of 60, and each part that is zero is left out:
// 60 is only 1 hour and 1440 only 1 day. Days are read by the general reader, so 100 days is 1,11
// then 67. 3*1440+150 gives 3 days, 2 hours, 30 minutes.
TEST(SpokenStayTest, DaysHoursAndMinutesEachOnlyWhenNotZero) {
    // 天 67, 小时 16, 分钟 17.
    struct Case {
        std::int64_t Minutes;
        const char* Expected;
    };
    const Case cases[] = {
        {1, "1,17"},
        {59, "5,10,9,17"},
        {60, "1,16"},
        {135, "2,16,10,5,17"},
        {1439, "2,10,3,16,5,10,9,17"},
        {1440, "1,67"},
        {1441, "1,67,1,17"},
        {1500, "1,67,1,16"},
        {3 * 1440 + 150, "3,67,2,16,3,10,17"},
        {100 * 1440, "1,11,67"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written([&](PhraseListWriter& list) { return AddSpokenStay(list, c.Minutes); }),
                  c.Expected)
            << c.Minutes;
}

// Fen are split into whole 元 and one digit of 角, and fen below a 角 are dropped: 59 is 5 角 and
// 10010 is 100 元 1 角. A zero 元 or zero 角 part is not spoken, so 50 gives only 5,142 and 100 only
// 1,19. Large 元 go through the general reader, so 1000000 fen (10000 元) is read digit by digit.
TEST(SpokenAmountTest, YuanAndJiao) {
    // 元 19, 角 142.
    struct Case {
        std::int64_t Fen;
        const char* Expected;
    };
    const Case cases[] = {
        {50, "5,142"},
        {100, "1,19"},
        {900, "9,19"},
        {1250, "10,2,19,5,142"},
        {1000, "10,19"},
        {10010, "1,11,19,1,142"},
        {105000, "1,12,0,5,10,19"},
        {1000000, "1,0,0,0,0,19"},
        {59, "5,142"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written([&](PhraseListWriter& list) { return AddSpokenAmount(list, c.Fen); }),
                  c.Expected)
            << c.Fen;
    // Zero fen fails with an empty list, the same rule as AddChineseNumber's zero.
    char area[16];
    PhraseListWriter list(area, sizeof area);
    EXPECT_FALSE(AddSpokenAmount(list, 0)) << "nothing to say";
    EXPECT_EQ(list.Size(), 0u);
}

// Builds a SpokenDecision with ValidTo fixed at 2026-12-10. That date appears only where the
// decision speaks it, as in the expired row's 2,0,2,6,13,10,2,14,10,15.
SpokenDecision Decision(VehicleDecision decision, VehicleCategory category, Lane lane) {
    SpokenDecision spoken;
    spoken.Decision = decision;
    spoken.Category = category;
    spoken.Greeting = lane;
    spoken.ValidTo = {2026, 12, 10};
    return spoken;
}

// Voice picks the pattern. AsToday speaks only the decision and its greeting, even with 135
// minutes set. FreeStay and Due put the stay after 34. Due then adds 143 and the amount. Full and
// NoEntry replace the greeting with 73 and 64.
TEST(ParkingPhrasesTest, EachRowOfTheTable) {
    struct Case {
        const char* Row;
        SpokenParking Spoken;
        const char* Expected;
    };
    // An Unknown decision opens with 140 whatever the category, so these rows are cars not on the
    // list. Monthly is only a filler here.
    const auto temporaryIn = Decision(VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::In);
    const auto temporaryOut =
        Decision(VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::Out);
    const auto monthlyIn = Decision(VehicleDecision::Allowed, VehicleCategory::Monthly, Lane::In);
    const auto monthlyOut = Decision(VehicleDecision::Allowed, VehicleCategory::Monthly, Lane::Out);
    const auto storedOut = Decision(VehicleDecision::Allowed, VehicleCategory::Stored, Lane::Out);
    const auto expiredOut = Decision(VehicleDecision::Expired, VehicleCategory::Monthly, Lane::Out);
    const auto storedIn = Decision(VehicleDecision::Allowed, VehicleCategory::Stored, Lane::In);
    // In the expired row, the decision and its date come before 34. 1440 minutes is said as 1 day,
    // and 2550 fen as 25 元 5 角.
    const Case cases[] = {
        {"entry, as the list says", {ParkingVoice::AsToday, monthlyIn, 0, 0}, "138,45"},
        {"entry without the list", {ParkingVoice::AsToday, temporaryIn, 0, 0}, "140,45"},
        {"entry full, 临时车", {ParkingVoice::Full, temporaryIn, 0, 0}, "140,73"},
        {"entry full, 储值车", {ParkingVoice::Full, storedIn, 0, 0}, "141,73"},
        {"exit nothing due, listed", {ParkingVoice::AsToday, monthlyOut, 135, 0}, "138,46"},
        {"exit nothing due, 临时车 within the free minutes",
         {ParkingVoice::FreeStay, temporaryOut, 12, 0},
         "140,34,10,2,17,46"},
        {"exit due, 临时车",
         {ParkingVoice::Due, temporaryOut, 135, 900},
         "140,34,2,16,10,5,17,143,9,19"},
        {"exit due, 储值车", {ParkingVoice::Due, storedOut, 61, 50}, "141,34,1,16,1,17,143,5,142"},
        {"exit due, expired",
         {ParkingVoice::Due, expiredOut, 1440, 2550},
         "138,23,2,0,2,6,13,10,2,14,10,15,34,1,67,143,2,10,5,19,5,142"},
        {"exit, no entry", {ParkingVoice::NoEntry, temporaryOut, 0, 0}, "140,64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Written([&](PhraseListWriter& list) { return AppendParkingPhrases(list, c.Spoken); }),
            c.Expected)
            << c.Row;
}

// A 储值车 at the exit: its balance pays all (消费 35, 卡上余额 54, 一路顺风 46) or part
// (余额不足， 卡上余额只有 47, 请缴费 143); a balance or rest below 1 角 is told as 0 元; a settled
// repeat.
TEST(ParkingPhrasesTest, TheBalancesVoices) {
    // Expiring differs from Allowed only in the date and reminder it puts before the stay.
    const auto stored = Decision(VehicleDecision::Allowed, VehicleCategory::Stored, Lane::Out);
    const auto expiring = Decision(VehicleDecision::Expiring, VehicleCategory::Stored, Lane::Out);
    struct Case {
        const char* Row;
        ParkingVoice Voice;
        SpokenDecision Decision;
        std::int64_t Minutes;
        std::int64_t DueFen;
        std::int64_t FromBalanceFen;
        std::int64_t BalanceLeftFen;
        const char* Expected;
    };
    using V = ParkingVoice;
    // A BalanceShort row speaks the balance and then the rest, which is DueFen minus
    // FromBalanceFen. For 905 due and 900 paid, the rest of 5 fen is under a 角 and is told as
    // 0,19, not left out. Likewise a BalanceLeftFen of 1255 is read as 12 元 5 角, dropping 5 fen.
    const Case cases[] = {
        {"paid, 26 元 left", V::BalancePaid, stored, 135, 900, 900, 2600,
         "141,34,2,16,10,5,17,35,9,19,54,2,10,6,19,46"},
        {"paid exactly, nothing left", V::BalancePaid, stored, 135, 900, 900, 0,
         "141,34,2,16,10,5,17,35,9,19,54,0,19,46"},
        {"paid, 角 and fen under a 角", V::BalancePaid, stored, 61, 250, 250, 1255,
         "141,34,1,16,1,17,35,2,19,5,142,54,10,2,19,5,142,46"},
        {"paid, expiring: its reminder first", V::BalancePaid, expiring, 60, 500, 500, 100,
         "141,23,2,0,2,6,13,10,2,14,10,15,144,34,1,16,35,5,19,54,1,19,46"},
        {"short: 4 元 of 9", V::BalanceShort, stored, 135, 900, 400, 0, "141,47,4,19,143,5,19"},
        {"short: a balance of 0", V::BalanceShort, stored, 135, 900, 0, 0, "141,47,0,19,143,9,19"},
        {"short: the rest under a 角", V::BalanceShort, stored, 135, 905, 900, 0,
         "141,47,9,19,143,0,19"},
        {"a settled exit again", V::Settled, stored, 135, 900, 0, 0, "46"},
    };
    // Each row fills a SpokenParking field by field, since the two balance fields are set here and
    // not in the table above.
    for (const Case& c : cases) {
        SpokenParking spoken;
        spoken.Voice = c.Voice;
        spoken.Decision = c.Decision;
        spoken.Minutes = c.Minutes;
        spoken.DueFen = c.DueFen;
        spoken.FromBalanceFen = c.FromBalanceFen;
        spoken.BalanceLeftFen = c.BalanceLeftFen;
        EXPECT_EQ(
            Written([&](PhraseListWriter& list) { return AppendParkingPhrases(list, spoken); }),
            c.Expected)
            << c.Row;
    }
}

// 08:00:00 to 10:14:30 is counted as 135 minutes here, so the partial minute is not spoken. The 9
// 元 is passed as 900 fen.
TEST(ParkingPhrasesTest, TheWorkedExampleAfterThePlate) {
    // 闽AR2346, 临时车, 08:00:00 to 10:14:30: 135 minutes, 5 + 2 x 2 = 9 元.
    char area[256];
    // The plate's phrases are written into the area first, and the writer is told their size. The
    // appended list then continues them, starting with a comma.
    const GbkBytes plate = ConvertTextToPhrases(Utf8ToGbk("闽AR2346"));
    std::copy(plate.begin(), plate.end(), area);
    PhraseListWriter list(area, sizeof area, plate.size());
    SpokenParking spoken{ParkingVoice::Due,
                         Decision(VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::Out),
                         135, 900};
    ASSERT_TRUE(AppendParkingPhrases(list, spoken));
    EXPECT_EQ(list.View().bytes(), "121,76,92,2,3,4,6,140,34,2,16,10,5,17,143,9,19");
}

// 20 bytes hold "121" but not the due list of about 30 more bytes. The append fails as a whole and
// leaves the earlier phrases untouched, with no partial tail.
TEST(ParkingPhrasesTest, AllOrNothingWhenTheAreaIsFull) {
    char area[20];
    PhraseListWriter list(area, sizeof area);
    ASSERT_TRUE(list.AddNumber(121));
    SpokenParking spoken{ParkingVoice::Due,
                         Decision(VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::Out),
                         135, 900};
    EXPECT_FALSE(AppendParkingPhrases(list, spoken));
    EXPECT_EQ(list.View().bytes(), "121") << "the plate's list as it was";
}

// The bound must hold for the largest inputs of each paying voice: 9999 days 23:59, 999999999999 元
// 9 角, and the ValidTo date 2028-12-28. The vehicle tests use that date as the longest. Each
// writer below starts empty in the same area, so each case is measured on its own.
TEST(ParkingPhrasesTest, TheLongestFitsTheStatedRoom) {
    // The longest decision, the longest stay and a large amount.
    char area[kMostParkingPhraseBytes];
    PhraseListWriter list(area, sizeof area);
    SpokenDecision expiring =
        Decision(VehicleDecision::Expiring, VehicleCategory::Stored, Lane::Out);
    expiring.ValidTo = {2028, 12, 28};
    SpokenParking spoken{ParkingVoice::Due, expiring, 9999LL * 1440 + 23 * 60 + 59,
                         999999999999LL * 100 + 90};
    EXPECT_TRUE(AppendParkingPhrases(list, spoken));
    // Paid from a balance: the fee and the balance left both large.
    PhraseListWriter paid(area, sizeof area);
    // BalancePaid also speaks the balance left, here as large as the fee, so it is checked against
    // the same bound.
    spoken.Voice = ParkingVoice::BalancePaid;
    spoken.FromBalanceFen = spoken.DueFen;
    spoken.BalanceLeftFen = spoken.DueFen;
    EXPECT_TRUE(AppendParkingPhrases(paid, spoken));
    PhraseListWriter shortOf(area, sizeof area);
    spoken.Voice = ParkingVoice::BalanceShort;
    // Half the fee from the balance leaves a rest that is also large, so both amounts in the short
    // voice are long.
    spoken.FromBalanceFen = spoken.DueFen / 2;
    EXPECT_TRUE(AppendParkingPhrases(shortOf, spoken));
}

} // namespace
} // namespace tavo
