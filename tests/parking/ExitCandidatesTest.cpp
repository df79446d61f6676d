// The cars inside offered for an exit without an entry: the list's tolerant steps first, then one
// and two characters different, a 黑名单 car never by any of them, equals by the later entry and
// then the higher stay; the booth's words as the store's tables take them.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "parking/ExitCandidates.h"

namespace tavo {
namespace {

PlateKey KeyOf(std::string_view utf8) {
    PlateKey key;
    EXPECT_TRUE(NormalisePlate(Utf8ToGbk(utf8), key));
    return key;
}

InsideCar Car(std::uint64_t stayId, std::string_view plate, std::int64_t entry,
              bool blacklisted = false) {
    InsideCar car;
    car.StayId = stayId;
    car.Plate = Utf8ToGbk(plate);
    car.Key = KeyOf(plate);
    car.EntryUtcMilliseconds = entry;
    car.Blacklisted = blacklisted;
    return car;
}

struct Expected {
    std::uint64_t StayId;
    MatchKind FoundBy;
    int Differences;
};

TEST(ExitCandidatesTest, StepsFirstThenDifferencesLaterEntryAndHigherStayFirst) {
    const CarsInside inside({
        Car(1, "闽ARZ346", 100),        // look-alike (Z read as 2)
        Car(2, "闽AR234G", 300),        // look-alike, and one character different
        Car(3, "粤AR2346", 100),        // another province
        Car(4, "闽AR2347", 100),        // one different
        Car(5, "闽AR2345", 300),        // one different, later
        Car(20, "闽AR2340", 200),       // one different, same entry as 21
        Car(21, "闽AR2341", 200),       //
        Car(6, "闽AR2357", 500),        // two different
        Car(7, "闽AR9999", 900),        // four different
        Car(8, "闽AR23467", 900),       // a character more
        Car(9, "闽AR2348", 900, true),  // 黑名单, one different
        Car(10, "浙AR2346", 900, true), // 黑名单, another province
        Car(11, "闽ARZ34G", 900, true), // 黑名单, look-alike
        Car(12, "闽A·R23-46 ", 50),     // the same plate once normalised
    });
    const std::vector<Expected> expected = {
        {12, MatchKind::Exact, 0},   {2, MatchKind::LookAlike, 0}, {1, MatchKind::LookAlike, 0},
        {3, MatchKind::Province, 0}, {5, MatchKind::None, 1},      {21, MatchKind::None, 1},
        {20, MatchKind::None, 1},    {4, MatchKind::None, 1},      {6, MatchKind::None, 2},
    };
    const std::vector<ExitCandidate> all = NoEntryCandidates(KeyOf("闽AR2346"), inside, 20);
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].StayId, expected[i].StayId);
        EXPECT_EQ(all[i].FoundBy, expected[i].FoundBy);
        EXPECT_EQ(all[i].Differences, expected[i].Differences);
    }
    // The plate as the entry camera read it.
    EXPECT_EQ(all[0].Plate, Utf8ToGbk("闽A·R23-46 "));
    EXPECT_EQ(all[4].Plate, Utf8ToGbk("闽AR2345"));
    EXPECT_EQ(all[4].EntryUtcMilliseconds, 300);

    // At most `most`, the best of them.
    const std::vector<ExitCandidate> three = NoEntryCandidates(KeyOf("闽AR2346"), inside, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].StayId, 1u);
}

TEST(ExitCandidatesTest, AShortReadOrNoneFindsNothing) {
    const CarsInside inside({Car(1, "闽AR2346", 100), Car(2, "AR23", 100)});
    EXPECT_TRUE(NoEntryCandidates(KeyOf("AR24"), inside).empty());
    EXPECT_TRUE(NoEntryCandidates(PlateKey{}, inside).empty());
    EXPECT_TRUE(NoEntryCandidates(KeyOf("闽AR2346"), inside, 0).empty());
}

TEST(BoothTermsTest, WordsAreTheStoreTablesWords) {
    const std::pair<PayWay, std::string_view> ways[] = {{PayWay::Cash, "cash"},
                                                        {PayWay::Qr, "qr"},
                                                        {PayWay::Balance, "balance"},
                                                        {PayWay::Free, "free"},
                                                        {PayWay::None, "none"}};
    for (const auto& [way, word] : ways) {
        EXPECT_EQ(PayWayWord(way), word);
        PayWay back = PayWay::None;
        EXPECT_TRUE(PayWayOfWord(word, back));
        EXPECT_EQ(back, way);
    }
    const std::pair<BoothAction, std::string_view> actions[] = {
        {BoothAction::Paid, "paid"},           {BoothAction::Reduced, "reduced"},
        {BoothAction::Released, "released"},   {BoothAction::Cancelled, "cancelled"},
        {BoothAction::FromBalance, "balance"},
    };
    for (const auto& [action, word] : actions) {
        EXPECT_EQ(BoothActionWord(action), word);
        BoothAction back = BoothAction::Paid;
        EXPECT_TRUE(BoothActionOfWord(word, back));
        EXPECT_EQ(back, action);
    }
    const std::pair<StayChangeKind, std::string_view> kinds[] = {
        {StayChangeKind::ManualEntry, "manualEntry"},
        {StayChangeKind::Removed, "removed"},
        {StayChangeKind::PlateCorrected, "plateCorrected"},
    };
    for (const auto& [kind, word] : kinds) {
        EXPECT_EQ(StayChangeWord(kind), word);
        StayChangeKind back = StayChangeKind::ManualEntry;
        EXPECT_TRUE(StayChangeOfWord(word, back));
        EXPECT_EQ(back, kind);
    }
    PayWay way = PayWay::Qr;
    BoothAction action = BoothAction::Reduced;
    StayChangeKind kind = StayChangeKind::Removed;
    EXPECT_FALSE(PayWayOfWord("Cash", way));
    EXPECT_FALSE(BoothActionOfWord("", action));
    EXPECT_FALSE(StayChangeOfWord("manualentry", kind));
    EXPECT_EQ(way, PayWay::Qr);
}

} // namespace
} // namespace tavo
