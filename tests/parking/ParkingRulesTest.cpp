// The rules of a read at a gate: who pays; pairing an exit with its entry (exact, look-alike,
// province, two candidates, a 黑名单 one), a car already inside entering again (noexit), an exit
// without entry (noentry); spaces and `full`; what the camera says for each; the repeat rule.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "common/GbkText.h"
#include "parking/ParkingRules.h"
#include "parking/RepeatRule.h"
#include "protocol/ICESDK.h"
#include "protocol/ParkingAnnouncement.h"

namespace tavo {
namespace {

// Milliseconds in a minute; every read time in these tests is built from it and kMorning.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kMorning = 1709625600000; // 2024-03-05 08:00:00 UTC

PlateKey Key(std::string_view utf8) {
    PlateKey key;
    EXPECT_TRUE(NormalisePlate(Utf8ToGbk(utf8), key));
    return key;
}

ReadId Id(const char* text) {
    ReadId id{};
    // ReadId{} zeroes the whole array and strncpy copies at most size − 1 bytes. The last byte
    // therefore stays zero, and a longer text is cut short rather than left unterminated.
    std::strncpy(id.data(), text, id.size() - 1);
    return id;
}

// Every car made here carries the entry read id "entry". By default it is a paying car that is not
// 黑名单.
InsideCar Car(std::uint64_t stayId, std::string_view utf8, std::int64_t entry, bool pays = true,
              bool blacklisted = false) {
    InsideCar car;
    car.StayId = stayId;
    car.Key = Key(utf8);
    car.Plate = Utf8ToGbk(utf8);
    car.EntryUtcMilliseconds = entry;
    car.EntryId = Id("entry");
    car.Pays = pays;
    car.Blacklisted = blacklisted;
    return car;
}

// By default a read is Unknown and Monthly, which PaysForStay treats as paying, so a plain Read
// stands for a 临时车.
GateRead Read(Lane side, std::string_view utf8, std::int64_t at,
              VehicleDecision decision = VehicleDecision::Unknown,
              VehicleCategory category = VehicleCategory::Monthly) {
    GateRead read;
    read.Side = side;
    read.Key = Key(utf8);
    read.Decision = decision;
    read.Category = category;
    read.UtcMilliseconds = at;
    return read;
}

TEST(PaysForStayTest, WhoPays) {
    struct Case {
        VehicleDecision Decision;
        VehicleCategory Category;
        bool Pays;
    };
    using D = VehicleDecision;
    using C = VehicleCategory;
    // Only Allowed or Expiring with Monthly or Free, and Denied with Blacklist, owe nothing.
    // Stored always pays, and Expired, NotYet or Unknown pay even when the category is Monthly or
    // Free.
    const Case cases[] = {
        {D::Unknown, C::Monthly, true},   {D::Allowed, C::Stored, true},
        {D::Expiring, C::Stored, true},   {D::Expired, C::Monthly, true},
        {D::Expired, C::Free, true},      {D::NotYet, C::Monthly, true},
        {D::Allowed, C::Monthly, false},  {D::Expiring, C::Monthly, false},
        {D::Allowed, C::Free, false},     {D::Expiring, C::Free, false},
        {D::Denied, C::Blacklist, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaysForStay(c.Decision, c.Category), c.Pays)
            << static_cast<int>(c.Decision) << " " << static_cast<int>(c.Category);
}

TEST(GatePairingTest, AnExitFindsItsEntry) {
    // Cars 3 and 4 differ only in province, and cars 6 and 7 are look-alikes of each other. A read
    // that matches both cars of a pair tolerantly has two candidates and becomes an exit without
    // entry. Car 5 is the only 黑名单 one.
    const CarsInside inside({Car(1, "闽AR2346", kMorning), Car(2, "沪B0D123", kMorning),
                             Car(3, "京C12345", kMorning), Car(4, "粤C12345", kMorning),
                             Car(5, "苏F88888", kMorning, true, true), Car(6, "京G00001", kMorning),
                             Car(7, "京600001", kMorning)});
    const ParkingSettings settings;
    // The exit comes 2 hours 14 minutes 30 seconds after every entry.
    const std::int64_t exit = kMorning + (2 * 60 + 14) * kMinute + 30 * 1000;
    struct Case {
        const char* Row;
        const char* Plate;
        ParkingOutcome Outcome;
        std::uint64_t Stay; // 0: none
        MatchKind By;
    };
    // 京600001 is inside exactly, so it wins even though 京G00001 is its look-alike. A 黑名单 car is
    // paired only by an exact read, so 浙F88888 finds nothing.
    const Case cases[] = {
        {"exact", "闽AR2346", ParkingOutcome::Out, 1, MatchKind::Exact},
        {"exact, written otherwise", "闽a·r 2346", ParkingOutcome::Out, 1, MatchKind::Exact},
        {"look-alike O for 0", "沪BO0123", ParkingOutcome::Out, 2, MatchKind::LookAlike},
        {"province of one", "浙B0D123", ParkingOutcome::Out, 2, MatchKind::Province},
        {"province, two candidates", "浙C12345", ParkingOutcome::NoEntry, 0, MatchKind::None},
        {"look-alike, two candidates", "京GOOOO1", ParkingOutcome::NoEntry, 0, MatchKind::None},
        {"exact among look-alikes", "京600001", ParkingOutcome::Out, 7, MatchKind::Exact},
        {"a 黑名单 one exactly", "苏F88888", ParkingOutcome::Out, 5, MatchKind::Exact},
        {"a 黑名单 one tolerantly: never", "浙F88888", ParkingOutcome::NoEntry, 0, MatchKind::None},
        {"not inside", "闽AR2347", ParkingOutcome::NoEntry, 0, MatchKind::None},
    };
    for (const Case& c : cases) {
        const GateStep step = DecideGate(Read(Lane::Out, c.Plate, exit), inside, settings);
        EXPECT_EQ(step.Outcome, c.Outcome) << c.Row;
        EXPECT_EQ(step.Found ? step.Found->StayId : 0, c.Stay) << c.Row;
        EXPECT_EQ(step.FoundBy, c.By) << c.Row;
        // An exit never opens a stay, whatever it was paired with.
        EXPECT_FALSE(step.OpensStay) << c.Row;
    }
}

TEST(GatePairingTest, TheWorkedExampleOwesNine) {
    const CarsInside inside({Car(1, "闽AR2346", kMorning)});
    // 134 minutes 30 seconds is charged as 135 minutes, the part minute rounded up, and with
    // default settings that owes 900 fen.
    const GateStep step =
        DecideGate(Read(Lane::Out, "闽AR2346", kMorning + 134 * kMinute + 30 * 1000), inside,
                   ParkingSettings{});
    EXPECT_EQ(step.Outcome, ParkingOutcome::Out);
    EXPECT_EQ(step.Minutes, 135);
    EXPECT_EQ(step.DueFen, 900);
    // What the camera hears: the plate, then the step's voice.
    char area[256];
    // The plate's phrases go first into the buffer and the writer starts after them, at
    // plate.size(), so the step's phrases are appended behind the plate.
    const GbkBytes plate = ConvertTextToPhrases(Utf8ToGbk("闽AR2346"));
    std::copy(plate.begin(), plate.end(), area);
    PhraseListWriter list(area, sizeof area, plate.size());
    SpokenParking spoken;
    spoken.Voice = VoiceFor(step, VehicleDecision::Unknown);
    spoken.Decision.Decision = VehicleDecision::Unknown;
    spoken.Decision.Greeting = Lane::Out;
    spoken.Minutes = step.Minutes;
    spoken.DueFen = step.DueFen;
    ASSERT_TRUE(AppendParkingPhrases(list, spoken));
    EXPECT_EQ(list.View().bytes(), "121,76,92,2,3,4,6,140,34,2,16,10,5,17,143,9,19");
}

TEST(GatePairingTest, WhatEachReadDoes) {
    const CarsInside inside({Car(1, "闽AR2346", kMorning), Car(2, "沪A11111", kMorning, false)});
    const ParkingSettings settings;
    using D = VehicleDecision;
    using C = VehicleCategory;
    using O = ParkingOutcome;
    using V = ParkingVoice;
    // late, 135 minutes after the entry, owes 900 fen by default. soon, 10 minutes after, falls
    // within the free minutes and owes 0.
    const std::int64_t late = kMorning + 135 * kMinute;
    const std::int64_t soon = kMorning + 10 * kMinute;
    struct Case {
        const char* Row;
        GateRead Read;
        O Outcome;
        bool Opens;
        std::int64_t Due;
        V Voice;
    };
    // Car 2 entered as not paying, yet an Expired or NotYet exit charges it 900 for the whole
    // stay. Within the free minutes only the Unknown 临时车 hears FreeStay; an Expired one hears
    // AsToday. An exit without entry shows a due of 0 and gets the NoEntry voice only when the car
    // pays.
    const Case cases[] = {
        {"entry", Read(Lane::In, "京A00001", soon), O::In, true, 0, V::AsToday},
        {"entry of a listed car", Read(Lane::In, "京A00001", soon, D::Allowed), O::In, true, 0,
         V::AsToday},
        {"entry of a car inside: noexit", Read(Lane::In, "闽AR2346", soon), O::NoExit, true, 0,
         V::AsToday},
        {"entry of a denied car: no stay",
         Read(Lane::In, "京A00001", soon, D::Denied, C::Blacklist), O::None, false, 0, V::AsToday},
        {"exit of a denied car: no stay",
         Read(Lane::Out, "闽AR2346", late, D::Denied, C::Blacklist), O::None, false, 0, V::AsToday},
        {"exit, due", Read(Lane::Out, "闽AR2346", late), O::Out, false, 900, V::Due},
        {"exit, 临时车 within the free minutes", Read(Lane::Out, "闽AR2346", soon), O::Out, false,
         0, V::FreeStay},
        {"exit, 月租车 owes nothing", Read(Lane::Out, "闽AR2346", late, D::Allowed), O::Out, false,
         0, V::AsToday},
        {"exit, 免费车 expiring owes nothing",
         Read(Lane::Out, "闽AR2346", late, D::Expiring, C::Free), O::Out, false, 0, V::AsToday},
        {"exit, 储值车 pays", Read(Lane::Out, "闽AR2346", late, D::Allowed, C::Stored), O::Out,
         false, 900, V::Due},
        {"exit, expired pays for the whole stay", Read(Lane::Out, "沪A11111", late, D::Expired),
         O::Out, false, 900, V::Due},
        {"exit, notyet pays", Read(Lane::Out, "沪A11111", late, D::NotYet), O::Out, false, 900,
         V::Due},
        {"exit, expired within the free minutes", Read(Lane::Out, "沪A11111", soon, D::Expired),
         O::Out, false, 0, V::AsToday},
        {"exit without entry, pays", Read(Lane::Out, "京A00001", late), O::NoEntry, false, 0,
         V::NoEntry},
        {"exit without entry, 月租车", Read(Lane::Out, "京A00001", late, D::Allowed), O::NoEntry,
         false, 0, V::AsToday},
        {"a camera with no lane", Read(Lane::None, "闽AR2346", late), O::None, false, 0,
         V::AsToday},
    };
    for (const Case& c : cases) {
        const GateStep step = DecideGate(c.Read, inside, settings);
        EXPECT_EQ(step.Outcome, c.Outcome) << c.Row;
        EXPECT_EQ(step.OpensStay, c.Opens) << c.Row;
        EXPECT_EQ(step.DueFen, c.Due) << c.Row;
        EXPECT_EQ(VoiceFor(step, c.Read.Decision), c.Voice) << c.Row;
        // Default settings report no SpacesLeft at all, for entries and exits alike.
        EXPECT_FALSE(step.SpacesLeft) << "not counted: " << c.Row;
    }
}

// A 储值车's exit with a fee of 9 元 pays from its balance when the balances hold one; any other
// car, or a 储值车 without a balance, is asked its fee.
TEST(GateBalanceTest, AStoredCarPaysFromItsBalanceAndTheRestIsTheGuards) {
    const CarsInside inside({Car(1, "闽AR2346", kMorning)});
    // 闽AR2346 and 闽a r2346 are equal once normalised, so the later 2000 is the one kept. This
    // table is used only for the misread exit below.
    const StoredBalances balances(
        {{Utf8ToGbk("闽AR2346"), 0}, {Utf8ToGbk("京A00009"), 100}, {Utf8ToGbk("闽a r2346"), 2000}});
    const std::int64_t late = kMorning + 135 * kMinute;
    using D = VehicleDecision;
    using C = VehicleCategory;
    using V = ParkingVoice;
    struct Case {
        const char* Row;
        std::optional<std::int64_t> Balance; // of 闽AR2346 in the table
        D Decision;
        C Category;
        bool Has;
        std::int64_t From;
        std::int64_t Left;
        V Voice;
    };
    // The amount taken from the balance is the smaller of due and balance. 2000 pays 900 and
    // leaves 1100; 400 pays 400, leaves 0 and gives BalanceShort; a negative balance counts as 0.
    // HasBalance holds only for a Stored car that is Allowed or Expiring and has a row.
    const Case cases[] = {
        {"enough", 2000, D::Allowed, C::Stored, true, 900, 1100, V::BalancePaid},
        {"exactly enough", 900, D::Allowed, C::Stored, true, 900, 0, V::BalancePaid},
        {"expiring, enough", 2000, D::Expiring, C::Stored, true, 900, 1100, V::BalancePaid},
        {"short", 400, D::Allowed, C::Stored, true, 400, 0, V::BalanceShort},
        {"a balance of 0", 0, D::Allowed, C::Stored, true, 0, 0, V::BalanceShort},
        {"a balance below 0 is none", -500, D::Allowed, C::Stored, true, 0, 0, V::BalanceShort},
        {"no balance in the table", std::nullopt, D::Allowed, C::Stored, false, 0, 0, V::Due},
        {"a 储值车 expired pays as a 临时车", 2000, D::Expired, C::Stored, false, 0, 0, V::Due},
        {"a 临时车 with a balance under its plate", 2000, D::Unknown, C::Monthly, false, 0, 0,
         V::Due},
        {"a 月租车 owes nothing", 2000, D::Allowed, C::Monthly, false, 0, 0, V::AsToday},
    };
    for (const Case& c : cases) {
        // Each case builds its own table, always with an unrelated 京A00009 row, so only the row
        // for 闽AR2346 changes.
        std::vector<std::pair<GbkBytes, std::int64_t>> table = {{Utf8ToGbk("京A00009"), 100}};
        if (c.Balance)
            table.emplace_back(Utf8ToGbk("闽AR2346"), *c.Balance);
        const StoredBalances balances(table);
        const GateRead read = Read(Lane::Out, "闽AR2346", late, c.Decision, c.Category);
        const GateStep step = DecideGate(read, inside, ParkingSettings{}, &balances);
        EXPECT_EQ(step.Outcome, ParkingOutcome::Out) << c.Row;
        EXPECT_EQ(step.HasBalance, c.Has) << c.Row;
        EXPECT_EQ(step.FromBalanceFen, c.From) << c.Row;
        EXPECT_EQ(step.BalanceLeftFen, c.Left) << c.Row;
        EXPECT_EQ(VoiceFor(step, c.Decision), c.Voice) << c.Row;
        // ColumnsOf must carry the balance amounts through unchanged.
        const StayColumns columns = ColumnsOf(step, VoiceFor(step, c.Decision));
        EXPECT_EQ(columns.FromBalanceFen, c.From) << c.Row;
        EXPECT_EQ(columns.BalanceLeftFen, c.Left) << c.Row;
    }
    // Found tolerantly, the plate misread: its balance is the listed plate's.
    GateRead misread = Read(Lane::Out, "闽ARZ346", late, D::Allowed, C::Stored);
    // The read was 闽ARZ346, which has no row, yet the balance used is the 2000 of 闽AR2346.
    misread.ListedKey = Key("闽AR2346");
    const GateStep step = DecideGate(misread, inside, ParkingSettings{}, &balances);
    EXPECT_EQ(step.FromBalanceFen, 900) << "the later of two equal plates is kept";
    EXPECT_EQ(step.BalanceLeftFen, 1100);
    EXPECT_FALSE(DecideGate(misread, inside, ParkingSettings{}).HasBalance) << "no balances";
    // An entry never pays.
    EXPECT_FALSE(DecideGate(Read(Lane::In, "闽AR2346", late, D::Allowed, C::Stored), inside,
                            ParkingSettings{}, &balances)
                     .HasBalance);
}

// What the camera hears for a 储值车 at the exit, the plate first, byte for byte.
TEST(GateBalanceTest, TheVoicesAfterThePlate) {
    const CarsInside inside({Car(1, "闽AR2346", kMorning)});
    const GateRead read = Read(Lane::Out, "闽AR2346", kMorning + 135 * kMinute,
                               VehicleDecision::Allowed, VehicleCategory::Stored);
    // 135 minutes owe 900. A balance of 3500 covers it, while 400 and 0 fall short. Each expected
    // string begins with the plate's phrases, as in the worked example.
    struct Case {
        std::int64_t Balance;
        const char* Expected;
    };
    const Case cases[] = {
        {3500, "121,76,92,2,3,4,6,141,34,2,16,10,5,17,35,9,19,54,2,10,6,19,46"},
        {400, "121,76,92,2,3,4,6,141,47,4,19,143,5,19"},
        {0, "121,76,92,2,3,4,6,141,47,0,19,143,9,19"},
    };
    for (const Case& c : cases) {
        const StoredBalances balances({{Utf8ToGbk("闽AR2346"), c.Balance}});
        const GateStep step = DecideGate(read, inside, ParkingSettings{}, &balances);
        char area[256];
        const GbkBytes plate = ConvertTextToPhrases(Utf8ToGbk("闽AR2346"));
        std::copy(plate.begin(), plate.end(), area);
        PhraseListWriter list(area, sizeof area, plate.size());
        SpokenParking spoken;
        spoken.Voice = VoiceFor(step, read.Decision);
        spoken.Decision.Decision = read.Decision;
        // Unlike the worked example, the category is set too, since these are 储值车 voices.
        spoken.Decision.Category = read.Category;
        spoken.Decision.Greeting = Lane::Out;
        spoken.Minutes = step.Minutes;
        spoken.DueFen = step.DueFen;
        spoken.FromBalanceFen = step.FromBalanceFen;
        spoken.BalanceLeftFen = step.BalanceLeftFen;
        ASSERT_TRUE(AppendParkingPhrases(list, spoken)) << c.Balance;
        EXPECT_EQ(list.View().bytes(), c.Expected) << c.Balance;
    }
}

TEST(StoredBalancesTest, ByNormalisedPlateNeverBelowZero) {
    // 京A00001 at −30 and 京a-00001 at 70 are one plate once normalised, and the later is kept. The
    // 17-character plate and the empty one are dropped.
    const StoredBalances balances({{Utf8ToGbk("闽AR2346"), 500},
                                   {Utf8ToGbk("京A00001"), -30},
                                   {Utf8ToGbk("12345678901234567"), 100},
                                   {Utf8ToGbk(""), 100},
                                   {Utf8ToGbk("京a-00001"), 70}});
    EXPECT_EQ(balances.Size(), 2u) << "a plate too long or empty is left out";
    EXPECT_EQ(balances.Find(Key("闽 ar2346")), 500);
    EXPECT_EQ(balances.Find(Key("京A00001")), 70) << "the later of equal plates";
    EXPECT_EQ(balances.Find(Key("闽AR2347")), std::nullopt);
    // A negative balance standing alone is read as 0, not left out.
    EXPECT_EQ(StoredBalances({{Utf8ToGbk("京A00001"), -30}}).Find(Key("京A00001")), 0);
    EXPECT_EQ(StoredBalances().Find(Key("京A00001")), std::nullopt);
}

TEST(SettledStaysTest, TheNewestAreKeptByStayOrExitRead) {
    SettledStays settled;
    EXPECT_FALSE(settled.Holds(1, Id("exit-1")));
    // With returns a new set. A nonzero stay is then held whatever read id is asked, while stay 0
    // is matched only by its read id.
    settled = settled.With(1, Id(""));
    settled = settled.With(0, Id("exit-2")); // a noentry exit: no stay the callback knows
    EXPECT_TRUE(settled.Holds(1, Id("other")));
    EXPECT_TRUE(settled.Holds(0, Id("exit-2")));
    EXPECT_FALSE(settled.Holds(0, Id(""))) << "no stay and no id name nothing";
    EXPECT_FALSE(settled.Holds(2, Id("exit-3")));
    // Adding kKept − 1 more entries gives kKept + 1 in all, so the set keeps kKept and drops the
    // oldest, stay 1. exit-2 was added after stay 1, so it stays.
    for (std::uint64_t stay = 100; stay < 100 + SettledStays::kKept - 1; ++stay)
        settled = settled.With(stay, Id(""));
    EXPECT_EQ(settled.Size(), SettledStays::kKept);
    EXPECT_FALSE(settled.Holds(1, Id(""))) << "the oldest let go";
    EXPECT_TRUE(settled.Holds(0, Id("exit-2")));
    EXPECT_TRUE(settled.Holds(100 + SettledStays::kKept - 2, Id("")));
}

TEST(RepeatVoiceTest, ASettledExitIsWishedAGoodJourney) {
    SettledStays settled;
    // An Out or NoEntry first voice becomes Settled when its stay is held, or for stay 0 its read
    // id. BalancePaid is Settled even with no set. An In read keeps its voice, and a null set
    // leaves Due as it is.
    settled = settled.With(7, Id("")).With(0, Id("noentry-exit"));
    const auto first = [](ParkingOutcome outcome, std::uint64_t stay, ParkingVoice voice) {
        StayColumns columns;
        columns.Outcome = outcome;
        columns.StayId = stay;
        columns.Voice = voice;
        return columns;
    };
    using O = ParkingOutcome;
    using V = ParkingVoice;
    struct Case {
        const char* Row;
        StayColumns First;
        const char* FirstId;
        const SettledStays* Settled;
        V Voice;
    };
    const Case cases[] = {
        {"an exit not yet settled", first(O::Out, 8, V::Due), "exit-8", &settled, V::Due},
        {"an exit settled", first(O::Out, 7, V::Due), "exit-7", &settled, V::Settled},
        {"short, settled", first(O::Out, 7, V::BalanceShort), "exit-7", &settled, V::Settled},
        {"short, not yet", first(O::Out, 8, V::BalanceShort), "exit-8", &settled, V::BalanceShort},
        {"paid from the balance: settled by itself", first(O::Out, 8, V::BalancePaid), "exit-8",
         nullptr, V::Settled},
        {"a noentry exit settled", first(O::NoEntry, 0, V::NoEntry), "noentry-exit", &settled,
         V::Settled},
        {"a noentry exit not yet", first(O::NoEntry, 0, V::NoEntry), "another", &settled,
         V::NoEntry},
        {"no settled stays", first(O::Out, 7, V::Due), "exit-7", nullptr, V::Due},
        {"an entry is never settled", first(O::In, 7, V::AsToday), "exit-7", &settled, V::AsToday},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepeatVoice(c.First, Id(c.FirstId), c.Settled), c.Voice) << c.Row;
}

TEST(GatePairingTest, ANoExitClosesTheOldStayAndTheNextCarsInsideHaveTheNewOne) {
    const CarsInside inside({Car(1, "闽AR2346", kMorning)});
    const GateRead again = Read(Lane::In, "闽AR2346", kMorning + 60 * kMinute);
    // An entry read for a plate already inside gives NoExit and points to the old stay 1.
    const GateStep step = DecideGate(again, inside, ParkingSettings{});
    ASSERT_EQ(step.Outcome, ParkingOutcome::NoExit);
    ASSERT_NE(step.Found, nullptr);
    EXPECT_EQ(step.Found->StayId, 1u);
    // OpenedStay makes stay 2 from the new read, taking its time and id. After drops stay 1 and
    // adds stay 2, so one car remains.
    const InsideCar opened = OpenedStay(again, Utf8ToGbk("闽AR2346"), Id("second"), 2);
    const CarsInside next = inside.After(step.Found->StayId, &opened);
    ASSERT_EQ(next.Cars().size(), 1u);
    EXPECT_EQ(next.Cars()[0].StayId, 2u);
    EXPECT_EQ(next.Cars()[0].EntryUtcMilliseconds, kMorning + 60 * kMinute);
    EXPECT_STREQ(next.Cars()[0].EntryId.data(), "second");
    // The exit pays from the second entry.
    const GateStep out =
        DecideGate(Read(Lane::Out, "闽AR2346", kMorning + 70 * kMinute), next, ParkingSettings{});
    // Minutes count from the second entry: 70 − 60 = 10, within the free minutes, so 0 fen.
    EXPECT_EQ(out.Minutes, 10);
    EXPECT_EQ(out.DueFen, 0);
}

TEST(GateSpacesTest, CarsThatPayTakeSpacesAndAFullCarParkOpensNothing) {
    ParkingSettings settings;
    settings.Spaces = 2;
    CarsInside inside;
    EXPECT_EQ(SpacesLeft(inside, settings), 2);
    std::uint64_t nextStay = 1;
    // enter applies each opened stay to inside, passing the found stay's id so that a NoExit
    // replaces the old stay instead of adding a second one.
    const auto enter = [&](std::string_view plate, VehicleDecision decision,
                           VehicleCategory category = VehicleCategory::Monthly) {
        const GateRead read = Read(Lane::In, plate, kMorning, decision, category);
        const GateStep step = DecideGate(read, inside, settings);
        if (step.OpensStay) {
            const InsideCar opened = OpenedStay(read, Utf8ToGbk(plate), Id("x"), nextStay++);
            inside = inside.After(step.Found ? std::optional(step.Found->StayId) : std::nullopt,
                                  &opened);
        }
        return step;
    };
    // Of Spaces = 2, the paying 临时车 takes one, the Allowed 月租车 takes none, and the Allowed 储值车
    // takes the last.
    EXPECT_EQ(enter("京A00001", VehicleDecision::Unknown).SpacesLeft, 1);
    EXPECT_EQ(enter("京A00002", VehicleDecision::Allowed).SpacesLeft, 1) << "a 月租车 takes none";
    EXPECT_EQ(enter("京A00003", VehicleDecision::Allowed, VehicleCategory::Stored).SpacesLeft, 0);
    const GateStep full = enter("京A00004", VehicleDecision::Unknown);
    EXPECT_EQ(full.Outcome, ParkingOutcome::Full);
    EXPECT_FALSE(full.OpensStay);
    EXPECT_EQ(full.SpacesLeft, 0);
    EXPECT_EQ(VoiceFor(full, VehicleDecision::Unknown), ParkingVoice::Full);
    EXPECT_EQ(inside.Cars().size(), 3u) << "no stay opened when full";
    // Cars that owe nothing still come in.
    EXPECT_EQ(enter("京A00005", VehicleDecision::Allowed, VehicleCategory::Free).Outcome,
              ParkingOutcome::In);
    // A paying car already inside enters again: its own space is given back first.
    const GateStep again = enter("京A00001", VehicleDecision::Unknown);
    // 京A00001's old space is given back and taken again, so 0 spaces remain and the outcome is not
    // Full.
    EXPECT_EQ(again.Outcome, ParkingOutcome::NoExit);
    EXPECT_EQ(again.SpacesLeft, 0);
    // An exit frees one.
    const GateStep out =
        DecideGate(Read(Lane::Out, "京A00001", kMorning + kMinute), inside, settings);
    // Two paying cars are inside, and the exit of one leaves 2 − 1 = 1.
    EXPECT_EQ(out.SpacesLeft, 1);
    // Spaces set below the cars inside: never below 0.
    settings.Spaces = 1;
    // Two paying cars against 1 space would give −1; the result is held at 0.
    EXPECT_EQ(SpacesLeft(inside, settings), 0);
}

TEST(CarsInsideTest, OneOpenStayAPlateTheLaterKept) {
    // The first two cars are one plate once normalised, and stay 2, the later, is kept. Both
    // remaining cars pay by default, so PayingCount is 2.
    const CarsInside inside({Car(1, "京A00001", kMorning), Car(2, "京a 00001", kMorning + 1),
                             Car(3, "京A00002", kMorning)});
    ASSERT_EQ(inside.Cars().size(), 2u);
    const InsideCar* found = inside.FindExact(Key("京A00001"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->StayId, 2u);
    EXPECT_EQ(inside.PayingCount(), 2u);
    // After(2, nullptr) removes stay 2 without adding a car and returns a new snapshot.
    const CarsInside after = inside.After(2, nullptr);
    EXPECT_EQ(after.FindExact(Key("京A00001")), nullptr);
    EXPECT_EQ(inside.Cars().size(), 2u) << "a snapshot never changes";
}

StayColumns Columns(ParkingOutcome outcome, std::uint64_t stay) {
    StayColumns columns;
    columns.Outcome = outcome;
    columns.StayId = stay;
    return columns;
}

TEST(RepeatRuleTest, SamePlateSameCameraWithinTheTime) {
    RepeatRule rule;
    const std::int64_t first = kMorning;
    EXPECT_FALSE(rule.IsRepeat(Key("闽AR2346"), first, 30)) << "nothing noted yet";
    rule.NoteFirst(Key("闽AR2346"), first, Id("first"), Columns(ParkingOutcome::In, 7));
    struct Case {
        const char* Row;
        const char* Plate;
        std::int64_t After;
        std::int32_t Seconds;
        bool Repeat;
    };
    // The window is inclusive: 30000 ms after the first read repeats with 30 s, and 30001 does
    // not. 0 seconds turns the rule off, and a time before the first read never repeats. A plate
    // written otherwise or in a look-alike form counts as the same car.
    const Case cases[] = {
        {"same plate soon", "闽AR2346", 10 * 1000, 30, true},
        {"written otherwise", "闽 ar-2346", 10 * 1000, 30, true},
        {"look-alike form", "闽ARZ346", 10 * 1000, 30, true},
        {"at the edge", "闽AR2346", 30 * 1000, 30, true},
        {"too late", "闽AR2346", 30 * 1000 + 1, 30, false},
        {"another plate", "闽AR2347", 10 * 1000, 30, false},
        {"the rule off", "闽AR2346", 1000, 0, false},
        {"a clock set back", "闽AR2346", -1000, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rule.IsRepeat(Key(c.Plate), first + c.After, c.Seconds), c.Repeat) << c.Row;
    // The id and columns noted with the first read are kept for its repeats.
    EXPECT_STREQ(rule.FirstId().data(), "first");
    EXPECT_EQ(rule.FirstColumns().StayId, 7u);
}

TEST(RepeatRuleTest, ACarStandingAtTheGateStaysOneRead) {
    RepeatRule rule;
    rule.NoteFirst(Key("闽AR2346"), kMorning, Id("first"), Columns(ParkingOutcome::Out, 3));
    std::int64_t at = kMorning;
    // Each read 20 s later is within 30 s of the last noted one, and NoteRepeat moves that mark.
    // So reads 100 s after the first still count as repeats.
    for (int i = 0; i < 5; ++i) {
        at += 20 * 1000;
        ASSERT_TRUE(rule.IsRepeat(Key("闽AR2346"), at, 30)) << i;
        rule.NoteRepeat(at);
    }
    EXPECT_STREQ(rule.FirstId().data(), "first") << "repeats carry the first read's id";
    EXPECT_EQ(rule.FirstColumns().Outcome, ParkingOutcome::Out);
    // Another car: a first read of its own.
    EXPECT_FALSE(rule.IsRepeat(Key("京A00001"), at + 1000, 30));
    // Noting another car's first read replaces the remembered one, so the earlier plate no longer
    // repeats.
    rule.NoteFirst(Key("京A00001"), at + 1000, Id("second"), Columns(ParkingOutcome::In, 4));
    EXPECT_FALSE(rule.IsRepeat(Key("闽AR2346"), at + 2000, 30)) << "only the last read counts";
}

} // namespace
} // namespace tavo
