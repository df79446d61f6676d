// The vehicle list: normalising, exact and tolerant matching, the decision at each date
// boundary, and the list's file read and written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "vehicles/VehicleList.h"

namespace tavo {
namespace {

GbkBytes G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

std::optional<GbkBytes> Normalised(GbkView plate) {
    PlateKey key;
    if (!NormalisePlate(plate, key))
        return std::nullopt;
    return GbkBytes(key.View());
}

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

struct Listed {
    const char* Plate; // UTF-8
    VehicleCategory Category;
};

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

constexpr auto M = VehicleCategory::Monthly;
constexpr auto F = VehicleCategory::Free;
constexpr auto X = VehicleCategory::Blacklist;

struct MatchCase {
    const char* Name;
    std::vector<Listed> List;
    const char* Read;
    const char* Expected; // the listed plate found, or null
    MatchKind Kind;
    bool Tolerant = true;
};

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
        {"黑名单 never by a look-alike", {{"沪A0123K", X}}, "沪AO123K", nullptr, MatchKind::None},
        {"黑名单 never by the province", {{"沪A0123K", X}}, "浙A0123K", nullptr, MatchKind::None},
        {"黑名单 is no second candidate",
         {{"沪A0123K", X}, {"沪AQ123K", M}},
         "沪AO123K",
         "沪AQ123K",
         MatchKind::LookAlike},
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
        const VehicleMatch match = list.Find(G(c.Read), c.Tolerant);
        EXPECT_EQ(match.Kind, c.Kind) << c.Name;
        if (c.Expected == nullptr) {
            EXPECT_EQ(match.Found, nullptr) << c.Name;
        } else {
            ASSERT_NE(match.Found, nullptr) << c.Name;
            EXPECT_EQ(match.Found->Plate, G(c.Expected)) << c.Name;
        }
    }
}

TEST(VehicleMatchTest, ListedPlatesAreNormalisedAndTheFirstOfEqualOnesStays) {
    std::vector<Vehicle> vehicles(4);
    vehicles[0].Plate = G("闽a-r2346");
    vehicles[0].Name = G("甲");
    vehicles[1].Plate = G(" - ");
    vehicles[2].Plate = G("闽ＡＲ２３４６");
    vehicles[3].Plate = G("京N12345");
    std::vector<DroppedVehicle> dropped;
    const VehicleList list(std::move(vehicles), &dropped);
    ASSERT_EQ(list.Vehicles().size(), 2u);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].Position, 1u);
    EXPECT_FALSE(dropped[0].SameAsPosition);
    EXPECT_EQ(dropped[1].Position, 2u);
    EXPECT_EQ(dropped[1].SameAsPosition, std::optional<std::size_t>(0));
    const VehicleMatch match = list.Find(G("闽AR2346"), false);
    ASSERT_NE(match.Found, nullptr);
    EXPECT_EQ(match.Found->Name, G("甲"));
    EXPECT_NE(list.Find(G("京N12345"), false).Found, nullptr);
}

struct DecisionCase {
    CalendarDate Today;
    std::int32_t RemindDays;
    VehicleDecision Listed;    // 月租车 from 2027-01-10 to 2027-01-31
    VehicleDecision Blacklist; // 黑名单 with the same dates
};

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
        const std::string when = std::to_string(c.Today.Month) + "-" + std::to_string(c.Today.Day) +
                                 " remind " + std::to_string(c.RemindDays);
        EXPECT_EQ(DecideForVehicle(listed, c.Today, c.RemindDays), c.Listed) << when;
        EXPECT_EQ(DecideForVehicle(blacklisted, c.Today, c.RemindDays), c.Blacklist) << when;
    }
}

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

// ---- The file ----

const char* const kHeaderUtf8 = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";

Bytes GbkFile(std::string_view utf8) {
    return std::string(Utf8ToGbk(utf8).bytes());
}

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
                               ",,,,,,,\r\n"                          // 9: empty row, silently
                               "闽ar 2346,免费车,丁,,,,,\r\n"         // 10: duplicate of 2
                               "沪A55555,免费车,,,,,,,多余\r\n"       // 11: a ninth column
                               "沪A66666,免费车,,,,,,,\r\n"           // 12: empty ninth: used
                               "\"沪A77777\r\n续\",免费车,,,,,,\r\n"  // 13-14: plate on two lines
                               "沪A88888,免费车,,,,2027-1-1x,,\r\n"); // 15: trailing junk
    const VehicleListReading reading = ParseVehicleList(file);
    ASSERT_TRUE(reading.Usable);
    ASSERT_EQ(reading.List.Vehicles().size(), 3u);
    EXPECT_EQ(reading.List.Vehicles()[0].Name, G("甲"));
    EXPECT_EQ(reading.List.Vehicles()[1].Plate, G("沪A66666"));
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
    ASSERT_EQ(reading.Skipped.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(reading.Skipped[i].Line, expected[i].Line) << i;
        EXPECT_EQ(reading.Skipped[i].Reason, G(expected[i].Reason)) << i;
    }
}

TEST(VehicleListFileTest, APlateLongerThanAPlateAreaIsSkipped) {
    const VehicleListReading reading =
        ParseVehicleList(GbkFile(std::string(kHeaderUtf8) + "1234567890ABCDEFG,免费车,,,,,,\r\n"));
    ASSERT_TRUE(reading.Usable);
    EXPECT_TRUE(reading.List.Vehicles().empty());
    ASSERT_EQ(reading.Skipped.size(), 1u);
    EXPECT_EQ(reading.Skipped[0].Line, 2);
    EXPECT_EQ(reading.Skipped[0].Reason, G("车牌无效"));
}

TEST(VehicleListFileTest, AtMostTwentyLinesAreLoggedThenTheirCount) {
    std::string utf8 = kHeaderUtf8;
    for (int i = 0; i < 25; ++i)
        utf8 += ",免费车,,,,,,\r\n";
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

TEST(VehicleListFileTest, TheHeaderAloneIsWhatTheStationWritesAndAnEmptyList) {
    const Bytes header = VehicleListFileText({});
    EXPECT_EQ(header, GbkFile(kHeaderUtf8));
    const VehicleListReading reading = ParseVehicleList(header);
    EXPECT_TRUE(reading.Usable);
    EXPECT_TRUE(reading.List.Vehicles().empty());
    EXPECT_TRUE(reading.Skipped.empty());
}

TEST(VehicleListFileTest, AWrittenListReadsBackTheSame) {
    std::vector<Vehicle> vehicles(2);
    vehicles[0] = {
        G("闽AR2346"),       VehicleCategory::Monthly, G("张三, \"老张\""),       G("0591"),
        G("3号楼\r\n2单元"), CalendarDate{2026, 1, 1}, CalendarDate{2027, 1, 31}, G("")};
    vehicles[1] = {G("京N12345"), VehicleCategory::Blacklist, G(""),    G(""), G(""),
                   std::nullopt,  CalendarDate{2030, 12, 9},  G("备注")};
    const Bytes text = VehicleListFileText(vehicles);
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

class VehicleListReadTest : public RecordsTest {};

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

} // namespace
} // namespace tavo
