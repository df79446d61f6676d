// The decision's phrases after the plate's: spoken numbers and dates, each decision's phrases
// with and without a greeting, the whole list of the worked example, and a full area.
#include <gtest/gtest.h>

#include <string>

#include "common/GbkText.h"
#include "protocol/ICESDK.h"
#include "protocol/VehicleAnnouncement.h"

namespace tavo {
namespace {

// The 32-byte area is enough for any 1 to 99 number, which is at most three phrases.
std::string Spoken(int number) {
    char area[32];
    PhraseListWriter list(area, sizeof area);
    EXPECT_TRUE(AddSpokenNumber(list, number));
    return std::string(list.View().bytes());
}

// Index 0 is an unused placeholder so that expected[number] lines up. 11 to 19 begin with 十 alone,
// and whole tens are the digit then 十.
TEST(SpokenNumberTest, OneToThirtyOneAsTheCameraSaysThem) {
    // Written out by hand, not by the rule: 十 is phrase 10.
    const char* const expected[] = {
        "",       "1",      "2",      "3",      "4",      "5",      "6",      "7",
        "8",      "9",      "10",     "10,1",   "10,2",   "10,3",   "10,4",   "10,5",
        "10,6",   "10,7",   "10,8",   "10,9",   "2,10",   "2,10,1", "2,10,2", "2,10,3",
        "2,10,4", "2,10,5", "2,10,6", "2,10,7", "2,10,8", "2,10,9", "3,10",   "3,10,1"};
    for (int number = 1; number <= 31; ++number)
        EXPECT_EQ(Spoken(number), expected[number]) << number;
}

// The date reader covers only 1 to 99, and 0 and 100 fail without writing. Larger numbers need
// AddChineseNumber.
TEST(SpokenNumberTest, OutsideOneToNinetyNineAddsNothing) {
    char area[16];
    PhraseListWriter list(area, sizeof area);
    EXPECT_FALSE(AddSpokenNumber(list, 0));
    EXPECT_FALSE(AddSpokenNumber(list, 100));
    EXPECT_EQ(list.Size(), 0u);
}

// The year is read digit by digit, while the month and day go through AddSpokenNumber. 13, 14 and
// 15 follow the year, month and day. So 12 is 10,2 and 31 is 3,10,1.
TEST(SpokenDateTest, YearDigitByDigitMonthAndDayAsNumbers) {
    struct Case {
        CalendarDate Date;
        const char* Expected;
    };
    const Case cases[] = {
        {{2027, 1, 31}, "2,0,2,7,13,1,14,3,10,1,15"}, {{2026, 12, 10}, "2,0,2,6,13,10,2,14,10,15"},
        {{2030, 10, 20}, "2,0,3,0,13,10,14,2,10,15"}, {{2028, 2, 29}, "2,0,2,8,13,2,14,2,10,9,15"},
        {{1999, 11, 5}, "1,9,9,9,13,10,1,14,5,15"},
    };
    for (const Case& c : cases) {
        char area[64];
        PhraseListWriter list(area, sizeof area);
        EXPECT_TRUE(AddSpokenDate(list, c.Date));
        EXPECT_EQ(list.View().bytes(), c.Expected) << c.Expected;
    }
}

// Expected starts with a comma because it continues a list that already holds the plate.
struct DecisionCase {
    VehicleDecision Decision;
    VehicleCategory Category;
    Lane Greeting;
    const char* Expected; // after the plate's "121,76,92,2,3,4,6"
};

// Category picks the opening phrase (138, 139 or 141). Denied opens with 63 and Suspect and
// Unknown with 140, whatever the category. Lane None adds no greeting. Expiring puts 23, the date
// and 144 after the greeting; Expired puts the date without 144. Denied and Suspect end in 64 on
// either lane. NotYet replaces the greeting with 71.
TEST(DecisionPhrasesTest, EachDecisionAfterThePlate) {
    const DecisionCase cases[] = {
        {VehicleDecision::Allowed, VehicleCategory::Monthly, Lane::In, ",138,45"},
        {VehicleDecision::Allowed, VehicleCategory::Free, Lane::Out, ",139,46"},
        {VehicleDecision::Allowed, VehicleCategory::Stored, Lane::None, ",141"},
        {VehicleDecision::Expiring, VehicleCategory::Monthly, Lane::In,
         ",138,45,23,2,0,2,7,13,1,14,3,10,1,15,144"},
        {VehicleDecision::Expiring, VehicleCategory::Stored, Lane::None,
         ",141,23,2,0,2,7,13,1,14,3,10,1,15,144"},
        {VehicleDecision::Expired, VehicleCategory::Free, Lane::In,
         ",139,23,2,0,2,7,13,1,14,3,10,1,15"},
        {VehicleDecision::NotYet, VehicleCategory::Monthly, Lane::Out, ",138,71"},
        {VehicleDecision::Denied, VehicleCategory::Blacklist, Lane::In, ",63,64"},
        {VehicleDecision::Suspect, VehicleCategory::Blacklist, Lane::In, ",140,64"},
        {VehicleDecision::Suspect, VehicleCategory::Monthly, Lane::Out, ",140,64"},
        {VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::In, ",140,45"},
        {VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::Out, ",140,46"},
        {VehicleDecision::Unknown, VehicleCategory::Monthly, Lane::None, ",140"},
    };
    const std::string plate = "121,76,92,2,3,4,6";
    for (const DecisionCase& c : cases) {
        char area[160];
        // The plate text is copied into the area without a terminator. The writer's third argument
        // is the length already used.
        plate.copy(area, plate.size());
        PhraseListWriter list(area, sizeof area, plate.size());
        EXPECT_TRUE(
            AppendDecisionPhrases(list, {c.Decision, c.Category, c.Greeting, {2027, 1, 31}}));
        EXPECT_EQ(list.View().bytes(), plate + c.Expected) << c.Expected;
    }
}

// The plate list comes from the real converter rather than a literal, so the whole chain is
// checked in one list.
TEST(DecisionPhrasesTest, TheWorkedExampleInOneList) {
    // 闽AR2346, 月租车 until 2027-01-31, seen on an `in` lane five days before.
    const GbkBytes plateList = ConvertTextToPhrases(Utf8ToGbk("闽AR2346"));
    char area[160];
    plateList.bytes().copy(area, plateList.size());
    PhraseListWriter list(area, sizeof area, plateList.size());
    ASSERT_TRUE(AppendDecisionPhrases(
        list, {VehicleDecision::Expiring, VehicleCategory::Monthly, Lane::In, {2027, 1, 31}}));
    EXPECT_EQ(list.View().bytes(), "121,76,92,2,3,4,6,138,45,23,2,0,2,7,13,1,14,3,10,1,15,144");
}

// Category, Greeting and ValidTo keep their defaults here. Denied ignores them, as the table shows
// for Blacklist.
TEST(DecisionPhrasesTest, AnEmptyListGetsNoLeadingComma) {
    char area[16];
    PhraseListWriter list(area, sizeof area);
    SpokenDecision denied;
    denied.Decision = VehicleDecision::Denied;
    EXPECT_TRUE(AppendDecisionPhrases(list, denied));
    EXPECT_EQ(list.View().bytes(), "63,64");
}

// Capacity runs from 3, just the "1,2" plate, up to 3 plus the stated bound. Every capacity that
// fails must leave the plate exactly as it was. At the largest capacity the longest list must fit,
// so the bound covers that list with its leading comma. The date 2028-12-28 picks a two-phrase
// month and a three-phrase day.
TEST(DecisionPhrasesTest, WhatDoesNotFitAddsNothingAndTheLongestFitsItsBound) {
    const std::string plate = "1,2";
    const SpokenDecision longest{
        VehicleDecision::Expiring, VehicleCategory::Monthly, Lane::Out, {2028, 12, 28}};
    char area[3 + kMostDecisionPhraseBytes];
    for (std::size_t capacity = 3; capacity <= sizeof area; ++capacity) {
        plate.copy(area, plate.size());
        PhraseListWriter list(area, capacity, plate.size());
        const bool fitted = AppendDecisionPhrases(list, longest);
        if (!fitted) {
            EXPECT_EQ(list.View().bytes(), plate) << capacity;
        } else {
            EXPECT_EQ(list.View().bytes(), "1,2,138,46,23,2,0,2,8,13,10,2,14,2,10,8,15,144");
        }
        if (capacity == sizeof area) {
            EXPECT_TRUE(fitted);
        }
    }
}

} // namespace
} // namespace tavo
