// The vehicle list: normalising, exact and tolerant matching, the decision at each date
// boundary, and the list's file read and written.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "vehicles/VehicleList.h"

namespace tavo {
namespace {

// A text and a number after it (built by appending: GCC 12 takes a string added in front of
// another for an overlapping copy).
std::string Numbered(std::string_view text, long long number) {
    std::string numbered(text);
    numbered += std::to_string(number);
    return numbered;
}

// Every expected text in these tests is written as UTF-8 in the source and compared as GBK, so
// each literal passes through this conversion first.
GbkBytes G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

// NormalisePlate reports a refusal by returning false; that becomes nullopt here. An accepted
// plate becomes its key's bytes, so one optional comparison checks both the verdict and the
// result.
std::optional<GbkBytes> Normalised(GbkView plate) {
    PlateKey key;
    if (!NormalisePlate(plate, key))
        return std::nullopt;
    return GbkBytes(key.View());
}

// Lower case is raised, full-width letters, digits and blanks become their single-byte forms, and
// blanks, tabs, '-', '.', '·' and their full-width forms are dropped. Chinese characters stay
// where they are. An input made only of separators is still accepted, with an empty key rather
// than nullopt.
TEST(NormalisePlateTest, CaseWidthAndSeparators) {
    struct Case {
        GbkBytes Plate;
        GbkBytes Expected;
    };
    const Case cases[] = {
        {G("闽AR2346"), G("闽AR2346")},
        {G("闽ar2346"), G("闽AR2346")},
        {G(" 闽A R-2.3·4\t6 "), G("闽AR2346")},
        {G("闽ＡＲ２３４６"), G("闽AR2346")},   // full-width letters and digits
        {G("闽ａｒ　２３４６"), G("闽AR2346")}, // full-width lower case, full-width blank
        {G("闽A－R．2346"), G("闽AR2346")},     // full-width '-' and '.'
        {G("粤B·12345警"), G("粤B12345警")},
        {G(""), G("")},
        {G(" -.· "), G("")},
        // The second byte of a double-byte character is never taken for a letter: 0x81 0x61 and
        // 0x81 0x4F stay as they are (not upper-cased, not mapped).
        {AsGbk("\x81\x61"
               "a"),
         AsGbk("\x81\x61"
               "A")},
        {AsGbk("1234567890ABCDEF"), AsGbk("1234567890ABCDEF")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalised(c.Plate), std::optional<GbkBytes>(c.Expected)) << c.Plate;
}

// The limit is 16 bytes of key. Sixteen single-byte characters pass, as in the case table above,
// and a seventeenth is refused. Eight GBK characters of two bytes (16) pass, and one more letter
// (17) is refused. A 31-byte input whose dashes are dropped leaves 16 bytes and passes.
TEST(NormalisePlateTest, LongerThanAPlateAreaIsRefused) {
    EXPECT_FALSE(Normalised(AsGbk("1234567890ABCDEFG")));
    EXPECT_FALSE(Normalised(G("闽闽闽闽闽闽闽闽A")));
    EXPECT_TRUE(Normalised(G("闽闽闽闽闽闽闽闽")));
    // Dropped characters do not count.
    EXPECT_TRUE(Normalised(G("1-2-3-4-5-6-7-8-9-0-A-B-C-D-E-F")));
}

TEST(NormalisePlateTest, LookAlikesMapOnlySingleByteCharacters) {
    PlateKey key;
    ASSERT_TRUE(NormalisePlate(AsGbk("ODQIBZSGA\x81\x4F"), key));
    MapLookAlikes(key);
    EXPECT_EQ(key.View(), AsGbk("00018256A\x81\x4F"));
}

// A table row: the plate is converted to GBK by ListOf, and every other vehicle field keeps its
// default.
struct Listed {
    const char* Plate; // UTF-8
    VehicleCategory Category;
};

// Only plate and category are set, so dates are open and names empty. The vector is moved into the
// list, which normalises the plates itself.
VehicleList ListOf(const std::vector<Listed>& listed) {
    std::vector<Vehicle> vehicles;
    for (const Listed& l : listed) {
        Vehicle vehicle;
        vehicle.Plate = G(l.Plate);
        vehicle.Category = l.Category;
        vehicles.push_back(vehicle);
    }
    return VehicleList(std::move(vehicles));
}

// Short names keep each case row on one line.
constexpr auto M = VehicleCategory::Monthly;
constexpr auto F = VehicleCategory::Free;
constexpr auto X = VehicleCategory::Blacklist;

// Tolerant is handed to Find as its second argument; with false only the exact step runs.
struct MatchCase {
    const char* Name;
    std::vector<Listed> List;
    const char* Read;
    const char* Expected; // the listed plate found, or null
    MatchKind Kind;
    bool Tolerant = true;
    bool Suspect = false; // the listed plate found is a 黑名单 vehicle met by a tolerant step
};

// The steps run in order: exact, then look-alike, then province. Exact also ignores case and
// separators. Province means only the first character differs, and both plates need a Chinese one
// there. A tolerant step that finds two candidates gives None rather than guessing. An exact hit
// ends the search before any tolerant step can see two candidates.
TEST(VehicleMatchTest, ExactAndTolerantInTheirOrder) {
    const MatchCase cases[] = {
        {"exact", {{"闽AR2346", M}}, "闽ar 2346", "闽AR2346", MatchKind::Exact},
        {"O reads 0", {{"沪A0123K", M}}, "沪AO123K", "沪A0123K", MatchKind::LookAlike},
        {"0 reads D", {{"沪AD123K", M}}, "沪A0123K", "沪AD123K", MatchKind::LookAlike},
        {"O reads Q", {{"沪AQ123K", M}}, "沪AO123K", "沪AQ123K", MatchKind::LookAlike},
        {"I reads 1", {{"沪A1234K", M}}, "沪AI234K", "沪A1234K", MatchKind::LookAlike},
        {"8 reads B", {{"沪BB1234", M}}, "沪B81234", "沪BB1234", MatchKind::LookAlike},
        {"Z reads 2", {{"沪A2Z345", M}}, "沪AZ2345", "沪A2Z345", MatchKind::LookAlike},
        {"S reads 5", {{"沪A5S555", M}}, "沪AS5555", "沪A5S555", MatchKind::LookAlike},
        {"6 reads G", {{"沪AG6666", M}}, "沪A66666", "沪AG6666", MatchKind::LookAlike},
        {"not a look-alike", {{"沪A0123K", M}}, "沪AC123K", nullptr, MatchKind::None},
        {"province", {{"闽AR2346", M}}, "浙AR2346", "闽AR2346", MatchKind::Province},
        {"province and look-alike", {{"闽AR2346", M}}, "浙AR234G", "闽AR2346", MatchKind::Province},
        {"province needs Chinese in both", {{"闽AR2346", M}}, "AAR2346", nullptr, MatchKind::None},
        {"only the first character", {{"闽AR2346", M}}, "闽BR2346", nullptr, MatchKind::None},
        {"two look-alike candidates",
         {{"沪A0123K", M}, {"沪AO123K", F}},
         "沪AD123K",
         nullptr,
         MatchKind::None},
        {"two province candidates",
         {{"闽AR2346", M}, {"浙AR2346", F}},
         "苏AR2346",
         nullptr,
         MatchKind::None},
        {"exact over tolerant",
         {{"沪A0123K", M}, {"沪AO123K", F}},
         "沪AO123K",
         "沪AO123K",
         MatchKind::Exact},
        {"黑名单 exactly", {{"沪A0123K", X}}, "沪A0123K", "沪A0123K", MatchKind::Exact},
        // A 黑名单 vehicle among a tolerant step's candidates ends the matching as a suspect: the
        // read is never taken for the other candidate.
        {"黑名单 by a look-alike",
         {{"沪A0123K", X}},
         "沪AO123K",
         "沪A0123K",
         MatchKind::LookAlike,
         true,
         true},
        {"黑名单 by the province",
         {{"沪A0123K", X}},
         "浙A0123K",
         "沪A0123K",
         MatchKind::Province,
         true,
         true},
        {"黑名单 beside a look-alike candidate",
         {{"沪AQ123K", M}, {"沪A0123K", X}},
         "沪AO123K",
         "沪A0123K",
         MatchKind::LookAlike,
         true,
         true},
        {"黑名单 beside a province candidate",
         {{"闽A12345", M}, {"京A12345", X}},
         "粤A12345",
         "京A12345",
         MatchKind::Province,
         true,
         true},
        {"黑名单 beside a province candidate, read with a look-alike",
         {{"闽A12345", M}, {"京A12345", X}},
         "粤AI2345",
         "京A12345",
         MatchKind::Province,
         true,
         true},
        // Tolerant steps compare plates of six characters or more only, the read's and the
        // listed one's.
        {"five listed characters, province", {{"闽A123", M}}, "浙A123", nullptr, MatchKind::None},
        {"five listed characters, look-alike", {{"A8123", M}}, "AB123", nullptr, MatchKind::None},
        {"one listed character", {{"闽", M}}, "浙", nullptr, MatchKind::None},
        {"six characters, province", {{"闽A1234", M}}, "浙A1234", "闽A1234", MatchKind::Province},
        {"six characters, look-alike", {{"AB1234", M}}, "A81234", "AB1234", MatchKind::LookAlike},
        {"five-character 黑名单 is exact only",
         {{"闽A123", X}},
         "浙A123",
         nullptr,
         MatchKind::None},
        {"tolerance off", {{"沪A0123K", M}}, "沪AO123K", nullptr, MatchKind::None, false},
        {"tolerance off, exact",
         {{"沪A0123K", M}},
         "沪a0123k",
         "沪A0123K",
         MatchKind::Exact,
         false},
        {"empty plate", {{"沪A0123K", M}}, " ", nullptr, MatchKind::None},
        {"empty list", {}, "沪A0123K", nullptr, MatchKind::None},
    };
    for (const MatchCase& c : cases) {
        const VehicleList list = ListOf(c.List);
        // The read goes in as GBK, just as a camera's plate would, not as a key.
        const VehicleMatch match = list.Find(G(c.Read), c.Tolerant);
        EXPECT_EQ(match.Kind, c.Kind) << c.Name;
        EXPECT_EQ(match.Suspect, c.Suspect) << c.Name;
        // For the None cases Found must stay null as well, so a wrong vehicle is never returned
        // along with MatchKind::None.
        if (c.Expected == nullptr) {
            EXPECT_EQ(match.Found, nullptr) << c.Name;
        } else {
            // ASSERT stops this test here, so the dereference below never meets a null pointer.
            ASSERT_NE(match.Found, nullptr) << c.Name;
            EXPECT_EQ(match.Found->Plate, G(c.Expected)) << c.Name;
        }
    }
}

// After normalising, vehicle 0 and vehicle 2 both give the key 闽AR2346, and vehicle 1 gives an
// empty key. Vehicle 1 is dropped with no SameAsPosition, and vehicle 2 is dropped as the same as
// position 0. Positions count in the vector as passed in, not in the kept list.
TEST(VehicleMatchTest, ListedPlatesAreNormalisedAndTheFirstOfEqualOnesStays) {
    std::vector<Vehicle> vehicles(4);
    vehicles[0].Plate = G("闽a-r2346");
    vehicles[0].Name = G("甲");
    vehicles[1].Plate = G(" - ");
    vehicles[2].Plate = G("闽ＡＲ２３４６");
    vehicles[3].Plate = G("京N12345");
    std::vector<DroppedVehicle> dropped;
    // The optional second argument collects each dropped vehicle. Two of the four are dropped and
    // two are kept.
    const VehicleList list(std::move(vehicles), &dropped);
    ASSERT_EQ(list.Vehicles().size(), 2u);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].Position, 1u);
    EXPECT_FALSE(dropped[0].SameAsPosition);
    EXPECT_EQ(dropped[1].Position, 2u);
    EXPECT_EQ(dropped[1].SameAsPosition, std::optional<std::size_t>(0));
    // The kept vehicle is the first one written, still carrying its name 甲 and its own writing of
    // the plate.
    const VehicleMatch match = list.Find(G("闽AR2346"), false);
    ASSERT_NE(match.Found, nullptr);
    EXPECT_EQ(match.Found->Name, G("甲"));
    EXPECT_NE(list.Find(G("京N12345"), false).Found, nullptr);
}

// One expected decision for each category at the same date, so each boundary is checked for both.
struct DecisionCase {
    CalendarDate Today;
    std::int32_t RemindDays;
    VehicleDecision Listed;    // 月租车 from 2027-01-10 to 2027-01-31
    VehicleDecision Blacklist; // 黑名单 with the same dates
};

// With RemindDays 7 and an end of 01-31, Expiring starts at 01-24 (31 − 7) and 01-23 stays
// Allowed. So a vehicle is Expiring once the days left are no more than RemindDays. With 0 only
// the end day itself is Expiring. A 黑名单 vehicle is Denied only inside its dates and Unknown
// outside them, on either side.
TEST(VehicleDecisionTest, EachDateBoundary) {
    using D = VehicleDecision;
    const DecisionCase cases[] = {
        {{2027, 1, 9}, 7, D::NotYet, D::Unknown},     // the day before the start
        {{2027, 1, 10}, 7, D::Allowed, D::Denied},    // the start day
        {{2027, 1, 23}, 7, D::Allowed, D::Denied},    // 8 days before the end
        {{2027, 1, 24}, 7, D::Expiring, D::Denied},   // 7 days before the end
        {{2027, 1, 26}, 7, D::Expiring, D::Denied},   // 5 days before the end
        {{2027, 1, 31}, 7, D::Expiring, D::Denied},   // the end day
        {{2027, 2, 1}, 7, D::Expired, D::Unknown},    // the day after the end
        {{2028, 3, 1}, 7, D::Expired, D::Unknown},    // long past the end
        {{2027, 1, 30}, 0, D::Allowed, D::Denied},    // RemindDays 0: the day before the end
        {{2027, 1, 31}, 0, D::Expiring, D::Denied},   // RemindDays 0: the end day itself
        {{2027, 1, 10}, 365, D::Expiring, D::Denied}, // a long reminder reaches the start
    };
    Vehicle listed;
    listed.Category = VehicleCategory::Monthly;
    listed.ValidFrom = CalendarDate{2027, 1, 10};
    listed.ValidTo = CalendarDate{2027, 1, 31};
    Vehicle blacklisted = listed;
    blacklisted.Category = VehicleCategory::Blacklist;
    for (const DecisionCase& c : cases) {
        // This label names the date and reminder of a failing case in gtest's message.
        const std::string when = std::to_string(c.Today.Month) + std::string("-") +
                                 std::to_string(c.Today.Day) + " remind " +
                                 std::to_string(c.RemindDays);
        EXPECT_EQ(DecideForVehicle(listed, c.Today, c.RemindDays), c.Listed) << when;
        EXPECT_EQ(DecideForVehicle(blacklisted, c.Today, c.RemindDays), c.Blacklist) << when;
    }
}

// With both dates open, 免费车 is Allowed and 黑名单 is Denied on any date. The end of 2027-01-02 is 7
// days after 2026-12-26, so the day count runs across the new year: the 26th is Expiring and the
// 25th (8 days) is Allowed.
TEST(VehicleDecisionTest, OpenDatesAndTheYearsEnd) {
    Vehicle always;
    always.Category = VehicleCategory::Free;
    EXPECT_EQ(DecideForVehicle(always, {1999, 1, 1}, 7), VehicleDecision::Allowed);
    always.Category = VehicleCategory::Blacklist;
    EXPECT_EQ(DecideForVehicle(always, {2099, 1, 1}, 7), VehicleDecision::Denied);
    Vehicle yearEnd;
    yearEnd.Category = VehicleCategory::Stored;
    yearEnd.ValidTo = CalendarDate{2027, 1, 2};
    EXPECT_EQ(DecideForVehicle(yearEnd, {2026, 12, 26}, 7), VehicleDecision::Expiring);
    EXPECT_EQ(DecideForVehicle(yearEnd, {2026, 12, 25}, 7), VehicleDecision::Allowed);
}

// DecidePlate returns an empty optional when the read normalises to nothing, so no decision is
// made at all. A plate that matches nothing still gets a decision, Unknown, with no vehicle.
TEST(VehicleDecisionTest, APlateIsDecidedByWhatItFinds) {
    std::vector<Vehicle> vehicles(2);
    vehicles[0].Plate = G("闽AR2346");
    vehicles[0].ValidTo = CalendarDate{2027, 1, 31};
    vehicles[1].Plate = G("沪A0123K");
    vehicles[1].Category = VehicleCategory::Blacklist;
    vehicles[1].ValidTo = CalendarDate{2026, 12, 31};
    const VehicleList list(std::move(vehicles));
    const CalendarDate today{2027, 1, 26};
    EXPECT_FALSE(DecidePlate(list, G(""), today, true, 7));
    EXPECT_FALSE(DecidePlate(list, G(" \t "), today, true, 7));
    // 浙 and 闽 differ only in the first character, so the province step finds vehicle 0. Its end,
    // 01-31, is 5 days after today, within 7, which gives Expiring.
    const auto tolerant = DecidePlate(list, G("浙AR2346"), today, true, 7);
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(tolerant->Decision, VehicleDecision::Expiring);
    EXPECT_EQ(tolerant->Kind, MatchKind::Province);
    EXPECT_EQ(tolerant->Found, &list.Vehicles()[0]);
    const auto stranger = DecidePlate(list, G("京N12345"), today, true, 7);
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->Decision, VehicleDecision::Unknown);
    EXPECT_EQ(stranger->Found, nullptr);
    // A 黑名单 vehicle past its end is unknown, with no vehicle.
    const auto pastBlacklist = DecidePlate(list, G("沪A0123K"), today, true, 7);
    ASSERT_TRUE(pastBlacklist);
    EXPECT_EQ(pastBlacklist->Decision, VehicleDecision::Unknown);
    EXPECT_EQ(pastBlacklist->Found, nullptr);
}

// Vehicle 2 is a 黑名单 vehicle whose end has already passed. It is here to show that such an entry
// makes no tolerant read suspect.
TEST(VehicleDecisionTest, ATolerantReadThatFitsA黑名单VehicleIsSuspect) {
    // 京A12345 on the 黑名单 and 闽A12345 a 月租车: 粤A12345 may be either, so neither is let in.
    std::vector<Vehicle> vehicles(3);
    vehicles[0].Plate = G("闽A12345");
    vehicles[1].Plate = G("京A12345");
    vehicles[1].Category = VehicleCategory::Blacklist;
    vehicles[2].Plate = G("沪A0123K");
    vehicles[2].Category = VehicleCategory::Blacklist;
    vehicles[2].ValidTo = CalendarDate{2026, 12, 31};
    const VehicleList list(std::move(vehicles));
    const CalendarDate today{2027, 1, 26};
    struct Case {
        const char* Read;
        VehicleDecision Expected;
        const Vehicle* Found;
    };
    const Case cases[] = {
        {"粤A12345", VehicleDecision::Suspect, &list.Vehicles()[1]}, // province step
        {"粤AI2345", VehicleDecision::Suspect, &list.Vehicles()[1]}, // look-alike and province
        {"京AI2345", VehicleDecision::Suspect, &list.Vehicles()[1]}, // look-alike step
        {"京A12345", VehicleDecision::Denied, &list.Vehicles()[1]},  // exact only is denied
        {"闽A12345", VehicleDecision::Allowed, &list.Vehicles()[0]}, // exact wins
        {"沪AO123K", VehicleDecision::Unknown, nullptr},             // 黑名单 past its end
    };
    for (const Case& c : cases) {
        const auto decided = DecidePlate(list, G(c.Read), today, true, 7);
        ASSERT_TRUE(decided) << c.Read;
        EXPECT_EQ(decided->Decision, c.Expected) << c.Read;
        EXPECT_EQ(decided->Found, c.Found) << c.Read;
    }
}

// ---- The file ----

const char* const kHeaderUtf8 = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";

// This turns UTF-8 source text into the GBK file body the station reads.
Bytes GbkFile(std::string_view utf8) {
    return std::string(Utf8ToGbk(utf8).bytes());
}

// Quoted fields may hold commas, doubled quotes ("" for one quote) and CR LF. Dates are read in
// both the dash form with padding and the slash form without it. The last line is read even with
// no line end. Empty date fields give no date.
TEST(VehicleListFileTest, QuotedFieldsGbkTextsAndBothDateForms) {
    const Bytes file =
        GbkFile(std::string(kHeaderUtf8) +
                "\"闽AR2346\",月租车,\"张三, 李四\",0591-1234,\"3号楼 \"\"A\"\" 座\","
                "2026-01-01,2027/1/31,\"两行\r\n备注\"\r\n"
                "京N12345,黑名单,,,,,,\r\n"
                "粤B00001,储值车,王五,,,2026/3/5,,"); // no line end at the end
    const VehicleListReading reading = ParseVehicleList(file);
    ASSERT_TRUE(reading.Usable);
    EXPECT_TRUE(reading.Skipped.empty());
    const auto& vehicles = reading.List.Vehicles();
    ASSERT_EQ(vehicles.size(), 3u);
    EXPECT_EQ(vehicles[0].Plate, G("闽AR2346"));
    EXPECT_EQ(vehicles[0].Category, VehicleCategory::Monthly);
    EXPECT_EQ(vehicles[0].Name, G("张三, 李四"));
    EXPECT_EQ(vehicles[0].Phone, G("0591-1234"));
    EXPECT_EQ(vehicles[0].Unit, G("3号楼 \"A\" 座"));
    EXPECT_EQ(vehicles[0].ValidFrom, std::optional<CalendarDate>(CalendarDate{2026, 1, 1}));
    EXPECT_EQ(vehicles[0].ValidTo, std::optional<CalendarDate>(CalendarDate{2027, 1, 31}));
    EXPECT_EQ(vehicles[0].Note, G("两行\r\n备注"));
    EXPECT_EQ(vehicles[1].Category, VehicleCategory::Blacklist);
    EXPECT_FALSE(vehicles[1].ValidFrom);
    EXPECT_FALSE(vehicles[1].ValidTo);
    EXPECT_EQ(vehicles[2].Category, VehicleCategory::Stored);
    EXPECT_EQ(vehicles[2].ValidFrom, std::optional<CalendarDate>(CalendarDate{2026, 3, 5}));
}

// Each text is converted from UTF-8 to GBK as it is read, so with or without the mark the vehicle
// equals one read from a GBK file.
TEST(VehicleListFileTest, Utf8WithAndWithoutItsMarkGivesTheSameGbkTexts) {
    const std::string utf8 = std::string(kHeaderUtf8) + "闽AR2346,免费车,张三,,,,,\r\n";
    for (const std::string& file : {utf8, "\xEF\xBB\xBF" + utf8}) {
        const VehicleListReading reading = ParseVehicleList(file);
        ASSERT_TRUE(reading.Usable);
        ASSERT_EQ(reading.List.Vehicles().size(), 1u);
        EXPECT_EQ(reading.List.Vehicles()[0].Plate, G("闽AR2346"));
        EXPECT_EQ(reading.List.Vehicles()[0].Category, VehicleCategory::Free);
        EXPECT_EQ(reading.List.Vehicles()[0].Name, G("张三"));
    }
}

TEST(VehicleListFileTest, EachKindOfBadLineIsSkippedWithItsLineAndReason) {
    const Bytes file = GbkFile(std::string(kHeaderUtf8) +
                               "闽AR2346,月租车,甲,,,,,\r\n"         // 2: used
                               ",月租车,乙,,,,,\r\n"                 // 3: empty plate
                               "沪A11111,月卡,丙,,,,,\r\n"           // 4: unknown category
                               "沪A22222,免费车,,,,2026-02-30,,\r\n" // 5: no such day
                               "沪A33333,免费车,,,,,2027.1.1,\r\n"   // 6: not a date form
                               "沪A44444,免费车,,,,2027-02-01,2027-01-31,\r\n" // 7: start > end
                               "\r\n"                                          // 8: empty, silently
                               ",,,,,,,\r\n"                         // 9: empty row, silently
                               "闽ar 2346,免费车,丁,,,,,\r\n"        // 10: duplicate of 2
                               "沪A55555,免费车,,,,,,,多余\r\n"      // 11: a ninth column
                               "沪A66666,免费车,,,,,,,\r\n"          // 12: empty ninth: used
                               "\"沪A77777\r\n续\",免费车,,,,,,\r\n" // 13-14: plate on two lines
                               "沪A88888,免费车,,,,2027-1-1x,,\r\n"  // 15: trailing junk
                               // 16-21: used, so that the usable lines outnumber the others
                               "苏A00001,免费车,,,,,,\r\n苏A00002,免费车,,,,,,\r\n"
                               "苏A00003,免费车,,,,,,\r\n苏A00004,免费车,,,,,,\r\n"
                               "苏A00005,免费车,,,,,,\r\n苏A00006,免费车,,,,,,\r\n");
    const VehicleListReading reading = ParseVehicleList(file);
    ASSERT_TRUE(reading.Usable);
    ASSERT_EQ(reading.List.Vehicles().size(), 9u);
    EXPECT_EQ(reading.List.Vehicles()[0].Name, G("甲"));
    EXPECT_EQ(reading.List.Vehicles()[1].Plate, G("沪A66666"));
    // The plate is kept as written, line break included. Only its key for matching is normalised.
    EXPECT_EQ(reading.List.Vehicles()[2].Plate, G("沪A77777\r\n续"));
    struct Expected {
        std::int32_t Line;
        const char* Reason;
    };
    const Expected expected[] = {
        {3, "车牌为空"},
        {4, "类别无效：月卡"},
        {5, "起始日期无效：2026-02-30"},
        {6, "截止日期无效：2027.1.1"},
        {7, "起始日期晚于截止日期"},
        {10, "车牌与第 2 行重复"},
        {11, "多于八列"},
        {15, "起始日期无效：2027-1-1x"},
    };
    // Skipped entries follow the file's order, and with fewer skips than the cap on kept entries
    // the count equals the list's size.
    ASSERT_EQ(reading.Skipped.size(), std::size(expected));
    EXPECT_EQ(reading.SkippedCount, std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(reading.Skipped[i].Line, expected[i].Line) << i;
        EXPECT_EQ(reading.Skipped[i].Reason, G(expected[i].Reason)) << i;
    }
}

// Seventeen bytes is one over the key's 16, so the plate cannot be normalised. The line is skipped
// with its own reason instead of being stored unmatched.
TEST(VehicleListFileTest, APlateLongerThanAPlateAreaIsSkipped) {
    const VehicleListReading reading =
        ParseVehicleList(GbkFile(std::string(kHeaderUtf8) + "1234567890ABCDEFG,免费车,,,,,,\r\n" +
                                 "闽AR2346,免费车,,,,,,\r\n"));
    ASSERT_TRUE(reading.Usable);
    EXPECT_EQ(reading.List.Vehicles().size(), 1u);
    ASSERT_EQ(reading.Skipped.size(), 1u);
    EXPECT_EQ(reading.Skipped[0].Line, 2);
    EXPECT_EQ(reading.Skipped[0].Reason, G("车牌无效"));
}

TEST(VehicleListFileTest, AtMostTwentyLinesAreLoggedThenTheirCount) {
    std::string utf8 = kHeaderUtf8;
    for (int i = 0; i < 25; ++i)
        utf8 += ",免费车,,,,,,\r\n";
    for (int i = 0; i < 25; ++i)
        utf8 += Numbered("A", 100000 + i) + ",免费车,,,,,,\r\n";
    const VehicleListReading reading = ParseVehicleList(GbkFile(utf8));
    ASSERT_EQ(reading.Skipped.size(), 25u);
    const std::vector<GbkBytes> lines = SkippedLineLogLines(reading.Skipped);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], G("车辆名单第 2 行未用：车牌为空"));
    EXPECT_EQ(lines[19], G("车辆名单第 21 行未用：车牌为空"));
    EXPECT_EQ(lines[20], G("车辆名单共 25 行未用"));
    std::vector<SkippedLine> twenty(reading.Skipped.begin(), reading.Skipped.begin() + 20);
    EXPECT_EQ(SkippedLineLogLines(twenty).size(), 20u);
}

// The vehicle at index i sits on line i + 2. The first one over the cap, index kMostVehicles, is
// therefore on line kMostVehicles + 2. Lines past the cap are skipped, not refused, and the rest
// of the list is kept.
TEST(VehicleListFileTest, VehiclesBeyondTheMostAListHoldsAreSkipped) {
    std::string utf8 = kHeaderUtf8;
    utf8.reserve(utf8.size() + (kMostVehicles + 2) * 24);
    for (std::size_t i = 0; i < kMostVehicles + 2; ++i) {
        utf8 += 'A';
        utf8 += std::to_string(1000000 + i);
        utf8 += ",免费车,,,,,,\r\n";
    }
    const VehicleListReading reading = ParseVehicleList(GbkFile(utf8));
    ASSERT_TRUE(reading.Usable);
    EXPECT_EQ(reading.List.Vehicles().size(), kMostVehicles);
    ASSERT_EQ(reading.Skipped.size(), 2u);
    EXPECT_EQ(reading.Skipped[0].Line, static_cast<std::int32_t>(kMostVehicles) + 2);
    EXPECT_EQ(reading.Skipped[0].Reason, G("名单已满 100000 辆"));
}

// All three are refused: an empty body, a quote that never closes, and a header with too few
// columns. Missing stays false, which keeps an unusable file apart from one that is absent.
TEST(VehicleListFileTest, AFileThatCannotBeParsedAtAllIsNotUsable) {
    const Bytes openQuote = GbkFile(std::string(kHeaderUtf8) + "\"闽AR2346,月租车,,,,,,\r\n");
    const Bytes shortHeader = GbkFile("车牌,类别\r\n闽AR2346,月租车\r\n");
    for (const Bytes& file : {Bytes(), openQuote, shortHeader}) {
        const VehicleListReading reading = ParseVehicleList(file);
        EXPECT_FALSE(reading.Usable);
        EXPECT_FALSE(reading.Missing);
        EXPECT_FALSE(reading.Failure.empty());
    }
}

// An empty body is refused, but the header alone is a usable empty list. It is exactly what the
// station writes for no vehicles.
TEST(VehicleListFileTest, TheHeaderAloneIsWhatTheStationWritesAndAnEmptyList) {
    const Bytes header = VehicleListFileText({});
    EXPECT_EQ(header, GbkFile(kHeaderUtf8));
    const VehicleListReading reading = ParseVehicleList(header);
    EXPECT_TRUE(reading.Usable);
    EXPECT_TRUE(reading.List.Vehicles().empty());
    EXPECT_TRUE(reading.Skipped.empty());
}

// The braces follow the field order Plate, Category, Name, Phone, Unit, ValidFrom, ValidTo, Note.
TEST(VehicleListFileTest, AWrittenListReadsBackTheSame) {
    std::vector<Vehicle> vehicles(2);
    vehicles[0] = {
        G("闽AR2346"),       VehicleCategory::Monthly, G("张三, \"老张\""),       G("0591"),
        G("3号楼\r\n2单元"), CalendarDate{2026, 1, 1}, CalendarDate{2027, 1, 31}, G("")};
    vehicles[1] = {G("京N12345"), VehicleCategory::Blacklist, G(""),    G(""), G(""),
                   std::nullopt,  CalendarDate{2030, 12, 9},  G("备注")};
    const Bytes text = VehicleListFileText(vehicles);
    // A field with a comma, a quote or CR LF is quoted and its quotes are doubled. Dates are
    // written in the padded dash form, and an empty note leaves an empty last field.
    EXPECT_NE(text.find(std::string(G("闽AR2346,月租车,\"张三, \"\"老张\"\"\",0591,\"3号楼\r\n"
                                      "2单元\",2026-01-01,2027-01-31,\r\n")
                                        .bytes())),
              std::string::npos);
    const VehicleListReading reading = ParseVehicleList(text);
    ASSERT_TRUE(reading.Usable);
    ASSERT_EQ(reading.List.Vehicles().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Vehicle& back = reading.List.Vehicles()[i];
        EXPECT_EQ(back.Plate, vehicles[i].Plate);
        EXPECT_EQ(back.Category, vehicles[i].Category);
        EXPECT_EQ(back.Name, vehicles[i].Name);
        EXPECT_EQ(back.Phone, vehicles[i].Phone);
        EXPECT_EQ(back.Unit, vehicles[i].Unit);
        EXPECT_EQ(back.ValidFrom, vehicles[i].ValidFrom);
        EXPECT_EQ(back.ValidTo, vehicles[i].ValidTo);
        EXPECT_EQ(back.Note, vehicles[i].Note);
    }
}

// ---- Encodings by the body, mended by line ----

TEST(VehicleListEncodingTest, TheBodyDecidesAndALineInvalidInItIsReadInTheOther) {
    // The body's encoding is decided once: from the mark if there is one, otherwise by whether it
    // is valid UTF-8. A single line that is invalid in that encoding is read in the other one
    // instead.
    const std::string header = kHeaderUtf8;
    const std::string gbkHeader(GbkFile(kHeaderUtf8));
    struct Case {
        const char* What;
        std::string Bytes;
        // What every vehicle reads as, in order (UTF-8): plate, category, note.
        std::vector<std::array<const char*, 3>> Expected;
    };
    const Case cases[] = {
        {"byte-order mark",
         "\xEF\xBB\xBF" + header + "京A12345,黑名单,,,,,,\r\n闽A12345,月租车,,,,,,备注\r\n",
         {{"京A12345", "黑名单", ""}, {"闽A12345", "月租车", "备注"}}},
        {"whole GBK",
         gbkHeader + GbkFile("京A12345,黑名单,,,,,,\r\n闽A12345,月租车,,,,,,备注\r\n"),
         {{"京A12345", "黑名单", ""}, {"闽A12345", "月租车", "备注"}}},
        // A note pasted from an older system in GBK: that line alone is read as GBK, the rest
        // stays UTF-8 (the whole body read as GBK would leave every UTF-8 类别 unknown).
        {"UTF-8 with one GBK line",
         header + "京A12345,黑名单,,,,,,\r\n" + GbkFile("闽A12345,月租车,,,,,,老系统备注\r\n") +
             "沪A12345,免费车,,,,,,\r\n",
         {{"京A12345", "黑名单", ""},
          {"闽A12345", "月租车", "老系统备注"},
          {"沪A12345", "免费车", ""}}},
        {"the same with a byte-order mark",
         "\xEF\xBB\xBF" + header + GbkFile("闽A12345,月租车,,,,,,老系统\r\n"),
         {{"闽A12345", "月租车", "老系统"}}},
        // GBK's 豫 D4 A5 and 鲁 C2 B3 are valid UTF-8 by chance: in a GBK file such a line
        // (here the second line of a note) stays GBK.
        {"GBK lines with 豫 and 鲁",
         gbkHeader +
             GbkFile("鲁A12345,月租车,,,,,,\"第一行\r\n豫鲁\"\r\n豫B12345,免费车,,,,,,\r\n"),
         {{"鲁A12345", "月租车", "第一行\r\n豫鲁"}, {"豫B12345", "免费车", ""}}},
        // A UTF-8 line in a GBK file is read as UTF-8.
        {"GBK with one UTF-8 line",
         gbkHeader + GbkFile("京A12345,黑名单,,,,,,\r\n沪A12345,免费车,,,,,,\r\n") +
             "闽A12345,月租车,,,,,,备注\r\n",
         {{"京A12345", "黑名单", ""}, {"沪A12345", "免费车", ""}, {"闽A12345", "月租车", "备注"}}},
        // A line valid in neither: read as GBK, its stray bytes '?'.
        {"a line invalid in both",
         header + "京A12345,黑名单,,,,,,\r\n闽A12345,月租车,,,,,,X\xFFY\x81\r\n",
         {{"京A12345", "黑名单", ""}, {"闽A12345", "月租车", "X?Y?"}}},
    };
    for (const Case& c : cases) {
        const VehicleListReading reading = ParseVehicleList(c.Bytes);
        ASSERT_TRUE(reading.Usable) << c.What << ": " << GbkToUtf8(reading.Failure);
        // A line read in the other encoding counts as used; none of these cases skips any line.
        EXPECT_EQ(reading.SkippedCount, 0u) << c.What;
        ASSERT_EQ(reading.List.Vehicles().size(), c.Expected.size()) << c.What;
        for (std::size_t i = 0; i < c.Expected.size(); ++i) {
            const Vehicle& vehicle = reading.List.Vehicles()[i];
            EXPECT_EQ(vehicle.Plate, G(c.Expected[i][0])) << c.What << " " << i;
            // CategoryName gives the category's GBK name, so the category and the texts are
            // compared the same way.
            EXPECT_EQ(CategoryName(vehicle.Category), G(c.Expected[i][1])) << c.What << " " << i;
            EXPECT_EQ(vehicle.Note, G(c.Expected[i][2])) << c.What << " " << i;
        }
    }
}

// ---- Readings refused whole ----

TEST(VehicleListRefusedTest, AReadingThatLooksBrokenIsRefusedWithWhy) {
    // Each of these five lines has text in a ninth column, so no line is usable.
    const std::string header = kHeaderUtf8;
    std::string nineColumns = header;
    for (int i = 0; i < 5; ++i)
        nineColumns += Numbered("闽A1234", i) + ",月租车,,,,,,,多余\r\n";
    // Two usable lines against three with the unknown category 月卡. More bad than good, so the
    // whole reading is refused.
    std::string mostlyBad = header + "闽A12340,月租车,,,,,,\r\n闽A12341,月租车,,,,,,\r\n";
    for (int i = 0; i < 3; ++i)
        mostlyBad += Numbered("闽B1234", i) + ",月卡,,,,,,\r\n";
    struct Case {
        const char* What;
        std::string Bytes;
        const char* Failure; // a part of the reason (UTF-8)
    };
    // Unlike an import's header, the list's header must name its eight columns in their fixed
    // order. A body of commas with no line end is refused at the header, so the cap on reading
    // bounds the work done on it.
    const Case cases[] = {
        {"empty", "", "文件为空"},
        {"a foreign header", "plate,name\r\n闽A12345,张三\r\n", "不是车辆名单的标题行"},
        {"columns in another order",
         "类别,车牌,姓名,电话,单位,起始日期,截止日期,备注\r\n月租车,闽A12345,,,,,,\r\n",
         "不是车辆名单的标题行"},
        {"a header naming a ninth column",
         "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注,备用\r\n", "标题行多于八列"},
        {"a quote that never closes",
         header +
             "闽A12345,月租车,,,,,,\r\n闽A12346,月租车,,,,,,\"备注\r\n闽A12347,月租车,,,,,,\r\n",
         "第 3 行的引号未闭合"},
        {"more unusable lines than usable ones", mostlyBad,
         "无法使用的行（3 行）多于可用的行（2 行）"},
        {"a ninth column on every line", nineColumns, "无法使用的行（5 行）多于可用的行（0 行）"},
        {"4 MiB of commas", std::string(4u << 20, ','), "不是车辆名单的标题行"},
    };
    for (const Case& c : cases) {
        const VehicleListReading reading = ParseVehicleList(c.Bytes);
        EXPECT_FALSE(reading.Usable) << c.What;
        EXPECT_FALSE(reading.Missing) << c.What;
        // A refused reading hands over no vehicles at all, not the lines it could read.
        EXPECT_TRUE(reading.List.Vehicles().empty()) << c.What;
        EXPECT_NE(GbkToUtf8(reading.Failure).find(c.Failure), std::string::npos)
            << c.What << ": " << GbkToUtf8(reading.Failure);
    }
    // The English names in the list's order are the list's header too.
    const VehicleListReading english = ParseVehicleList(
        "Plate,Category,Name,Phone,Unit,From,To,Note\r\n闽A12345,月租车,,,,,,\r\n");
    ASSERT_TRUE(english.Usable) << GbkToUtf8(english.Failure);
    EXPECT_EQ(english.List.Vehicles().size(), 1u);
}

// Skipped totals 1 + 1 + 1500 = 1502, and 1600 usable lines outnumber them, so the reading is
// usable. Only kMostSkippedKept entries are kept, while SkippedCount keeps the true total.
TEST(VehicleListRefusedTest, ReadingIsBounded) {
    std::string text = kHeaderUtf8;
    // A line of 100 fields is one unusable line; a field over 1,024 bytes too.
    text += "闽A00001,月租车";
    for (int i = 0; i < 100; ++i)
        text += ",x";
    text += "\r\n闽A00002,月租车,,,,,,";
    text.append(5000, 'n');
    text += "\r\n";
    // 1,500 more unusable lines and 1,600 usable ones: 1,000 unusable lines are kept.
    for (int i = 0; i < 1500; ++i)
        text += ",月租车,,,,,,\r\n";
    for (int i = 0; i < 1600; ++i)
        text += Numbered("A", 100000 + i) + ",月租车,,,,,,\r\n";
    const VehicleListReading reading = ParseVehicleList(text);
    ASSERT_TRUE(reading.Usable) << GbkToUtf8(reading.Failure);
    EXPECT_EQ(reading.List.Vehicles().size(), 1600u);
    EXPECT_EQ(reading.SkippedCount, 1502u);
    ASSERT_EQ(reading.Skipped.size(), kMostSkippedKept);
    EXPECT_EQ(reading.Skipped[0].Reason, G("多于八列"));
    EXPECT_EQ(reading.Skipped[1].Reason, G("字段太长"));
    // Given the count, the last log line reports the true total of 1502, not the number of entries
    // kept.
    const std::vector<GbkBytes> logged = SkippedLineLogLines(reading.Skipped, reading.SkippedCount);
    EXPECT_EQ(logged.back(), G("车辆名单共 1502 行未用"));
    // A stopping station ends the parse.
    const VehicleListReading stopped = ParseVehicleList(text, [] { return true; });
    EXPECT_FALSE(stopped.Usable);
    EXPECT_TRUE(stopped.Stopped);
}

// RecordsTest provides Host paths and host-file helpers around each test's files.
class VehicleListReadTest : public RecordsTest {};

// Missing is set only when the file is absent, apart from a file that is present but unusable.
TEST_F(VehicleListReadTest, AMissingFileIsReportedAsMissingAndAPresentOneIsRead) {
    const auto path = Host(kVehicleListPath);
    const VehicleListReading missing = ReadVehicleListFile(path);
    EXPECT_FALSE(missing.Usable);
    EXPECT_TRUE(missing.Missing);
    WriteHostFile(path, GbkFile(std::string(kHeaderUtf8) + "闽AR2346,月租车,,,,,,\r\n"));
    const VehicleListReading present = ReadVehicleListFile(path);
    ASSERT_TRUE(present.Usable);
    EXPECT_EQ(present.List.Vehicles().size(), 1u);
}

// A body one byte over its cap is refused before it is parsed, as a file and as bytes.
TEST_F(VehicleListReadTest, ABodyOverItsCapIsRefusedUnparsed) {
    const auto path = Host(kVehicleListPath);
    // Padding a valid list with blanks up to one byte over the cap means size is the only thing
    // wrong with it.
    std::string body = GbkFile(std::string(kHeaderUtf8) + "闽AR2346,月租车,,,,,,\r\n");
    body.resize(kMostVehicleListBytes + 1, ' ');
    WriteHostFile(path, body);
    for (const VehicleListReading& over : {ReadVehicleListFile(path), ParseVehicleList(body)}) {
        EXPECT_FALSE(over.Usable);
        EXPECT_FALSE(over.Missing);
        // Both paths give the same failure text, so the window can show one reason whichever way
        // the bytes came in.
        EXPECT_EQ(over.Failure, G("文件太大"));
    }
}

} // namespace
} // namespace tavo
