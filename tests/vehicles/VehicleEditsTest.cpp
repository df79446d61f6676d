// The vehicle window's rules apart from the window: renewal at month ends, the change log's
// lines, the filter, the sort and the count line.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "vehicles/VehicleEdits.h"

namespace tavo {
namespace {

GbkBytes G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

Vehicle Listed(std::string_view plate, VehicleCategory category, std::string_view name,
               std::optional<CalendarDate> to = std::nullopt) {
    Vehicle vehicle;
    vehicle.Plate = G(plate);
    vehicle.Category = category;
    vehicle.Name = G(name);
    vehicle.ValidTo = to;
    return vehicle;
}

TEST(RenewTest, MonthsFromTheLaterOfTodayAndTheEnd) {
    struct Case {
        std::optional<CalendarDate> End;
        CalendarDate Today;
        std::int32_t Months;
        std::optional<CalendarDate> Expected;
    };
    const Case cases[] = {
        {CalendarDate{2027, 1, 31}, {2027, 1, 10}, 1, CalendarDate{2027, 2, 28}},
        {CalendarDate{2028, 1, 31}, {2028, 1, 10}, 1, CalendarDate{2028, 2, 29}}, // leap year
        {CalendarDate{2027, 1, 30}, {2027, 1, 10}, 3, CalendarDate{2027, 4, 30}},
        {CalendarDate{2027, 3, 31}, {2027, 1, 10}, 1, CalendarDate{2027, 4, 30}},
        {CalendarDate{2027, 11, 30}, {2027, 1, 10}, 3, CalendarDate{2028, 2, 29}},
        {CalendarDate{2027, 12, 31}, {2027, 1, 10}, 12, CalendarDate{2028, 12, 31}},
        {CalendarDate{2028, 2, 29}, {2028, 1, 10}, 12, CalendarDate{2029, 2, 28}},
        // Expired: from today, not from the old end.
        {CalendarDate{2026, 5, 1}, {2027, 1, 31}, 1, CalendarDate{2027, 2, 28}},
        {CalendarDate{2027, 1, 15}, {2027, 1, 15}, 1, CalendarDate{2027, 2, 15}},
        // No end date: not renewed.
        {std::nullopt, {2027, 1, 10}, 12, std::nullopt},
    };
    for (const Case& c : cases) {
        Vehicle vehicle;
        vehicle.ValidTo = c.End;
        EXPECT_EQ(RenewedEnd(vehicle, c.Today, c.Months), c.Expected)
            << (c.End ? c.End->Month : 0) << "/" << (c.End ? c.End->Day : 0) << " + " << c.Months;
    }
}

TEST(RenewTest, NeverPastTheListsLastDay) {
    struct Case {
        CalendarDate End;
        std::int32_t Months;
        CalendarDate Expected;
        bool Capped;
    };
    const Case cases[] = {
        {{9999, 11, 30}, 1, {9999, 12, 30}, false},  {{9999, 11, 30}, 3, {9999, 12, 31}, true},
        {{9999, 12, 31}, 1, {9999, 12, 31}, true},   {{9999, 1, 31}, 12, {9999, 12, 31}, true},
        {{9998, 12, 31}, 12, {9999, 12, 31}, false},
    };
    for (const Case& c : cases) {
        Vehicle vehicle;
        vehicle.ValidTo = c.End;
        bool capped = !c.Capped;
        EXPECT_EQ(RenewedEnd(vehicle, {2027, 1, 10}, c.Months, &capped), c.Expected)
            << c.End.Year << "-" << c.End.Month << " + " << c.Months;
        EXPECT_EQ(capped, c.Capped) << c.End.Year << "-" << c.End.Month << " + " << c.Months;
        EXPECT_TRUE(IsValidDate(*RenewedEnd(vehicle, {2027, 1, 10}, c.Months)));
    }
}

TEST(RebaseChangeTest, AChangeGoesIntoANewerListAndOnlyATouchedVehicleConflicts) {
    using C = VehicleCategory;
    const Vehicle a = Listed("闽A11111", C::Monthly, "甲");
    const Vehicle b = Listed("闽B22222", C::Free, "乙");
    const Vehicle c = Listed("闽C33333", C::Monthly, "丙"); // another program's
    Vehicle aEdited = a;
    aEdited.Name = G("甲二");
    Vehicle aTheirs = a;
    aTheirs.Phone = G("110");
    const Vehicle d = Listed("闽D44444", C::Blacklist, "丁"); // the guard's
    struct Case {
        const char* What;
        std::vector<Vehicle> Base, Mine, Theirs;
        bool MineWins;
        std::vector<Vehicle> Expected; // empty with conflicts
        std::vector<const char*> Conflicts;
    };
    const Case cases[] = {
        {"nothing changed on disk", {a, b}, {a, b, d}, {a, b}, false, {a, b, d}, {}},
        {"an add over another's add", {a, b}, {a, b, d}, {a, b, c}, false, {a, b, c, d}, {}},
        {"an edit over another's add", {a, b}, {aEdited, b}, {a, b, c}, false, {aEdited, b, c}, {}},
        {"a removal over another's add", {a, b}, {b}, {a, b, c}, false, {b, c}, {}},
        {"an edit of what another removed", {a, b}, {aEdited, b}, {b}, false, {}, {"闽A11111"}},
        {"an edit of what another edited",
         {a, b},
         {aEdited, b},
         {aTheirs, b},
         false,
         {},
         {"闽A11111"}},
        {"the same edit on both sides",
         {a, b},
         {aEdited, b},
         {aEdited, b, c},
         false,
         {aEdited, b, c},
         {}},
        {"an edit of what another edited, mine taken",
         {a, b},
         {aEdited, b},
         {aTheirs, b, c},
         true,
         {aEdited, b, c},
         {}},
        {"an add of a plate another added too",
         {a},
         {a, d},
         {a, Listed("闽D44444", C::Free, "")},
         false,
         {},
         {"闽D44444"}},
    };
    for (const Case& test : cases) {
        const RebasedChange rebased =
            RebaseChange(test.Base, test.Mine, test.Theirs, test.MineWins);
        std::vector<GbkBytes> conflicts;
        for (const char* plate : test.Conflicts)
            conflicts.push_back(G(plate));
        EXPECT_EQ(rebased.Conflicts, conflicts) << test.What;
        if (conflicts.empty()) {
            EXPECT_EQ(rebased.Vehicles, test.Expected) << test.What;
        }
        EXPECT_FALSE(rebased.Full) << test.What;
    }
}

TEST(VehicleChangeLineTest, AddEditRemove) {
    Vehicle before = Listed("闽A12345", VehicleCategory::Monthly, "", CalendarDate{2027, 1, 31});
    Vehicle after = before;
    after.ValidTo = CalendarDate{2027, 2, 28};
    after.Name = G("张三");
    EXPECT_EQ(VehicleChangeLine(&before, &after, G("续期")),
              G("车辆名单修改（续期） 闽A12345：姓名：（空） → 张三，截止日期：2027-01-31 → "
                "2027-02-28"));
    EXPECT_EQ(VehicleChangeLine(&before, &before), GbkBytes());
    EXPECT_EQ(VehicleChangeLine(nullptr, &after),
              G("车辆名单添加 闽A12345：类别 月租车，姓名 张三，电话 （空），单位 （空），起始日期 "
                "（空），截止日期 2027-02-28，备注 （空）"));
    const Vehicle barred = Listed("闽B1", VehicleCategory::Blacklist, "李四");
    EXPECT_EQ(VehicleChangeLine(&barred, nullptr), G("车辆名单删除 闽B1（黑名单，李四）"));
}

TEST(VehicleChangeLineTest, ListChangesByPlate) {
    const std::vector<Vehicle> before = {Listed("闽A1", VehicleCategory::Monthly, "张三"),
                                         Listed("闽B2", VehicleCategory::Free, "李四"),
                                         Listed("闽C3", VehicleCategory::Free, "")};
    std::vector<Vehicle> after = {before[2], before[0],
                                  Listed("闽D4", VehicleCategory::Blacklist, "")};
    after[1].Category = VehicleCategory::Stored;
    EXPECT_EQ(
        ListChangeLines(before, after, G("导入")),
        (std::vector<GbkBytes>{
            G("车辆名单删除（导入） 闽B2（免费车，李四）"),
            G("车辆名单修改（导入） 闽A1：类别：月租车 → 储值车"),
            G("车辆名单添加（导入） 闽D4：类别 黑名单，姓名 （空），电话 （空），单位 （空），"
              "起始日期 （空），截止日期 （空），备注 （空）")}));
    EXPECT_TRUE(ListChangeLines(before, before).empty());
}

std::vector<Vehicle> FiveVehicles() {
    std::vector<Vehicle> vehicles = {
        Listed("闽A12345", VehicleCategory::Monthly, "张三", CalendarDate{2027, 1, 20}),
        Listed("闽B00001", VehicleCategory::Free, "李四"),
        Listed("粤C99999", VehicleCategory::Blacklist, "王五", CalendarDate{2027, 1, 9}),
        Listed("闽A54321", VehicleCategory::Stored, "赵六", CalendarDate{2027, 1, 17}),
        Listed("京D777", VehicleCategory::Monthly, "阿七", CalendarDate{2027, 1, 10}),
    };
    vehicles[1].Unit = G("3栋402");
    vehicles[3].Phone = G("13912345678");
    return vehicles;
}

TEST(FilterVehiclesTest, SearchCategoryAndValidity) {
    const std::vector<Vehicle> vehicles = FiveVehicles();
    const CalendarDate today{2027, 1, 10};
    // The search text is kept as source text and made GBK per case.
    struct Case {
        const char* Search;
        std::optional<VehicleCategory> Category;
        ValidityFilter Validity;
        std::vector<std::uint32_t> Expected; // by plate
    };
    const Case cases[] = {
        {"", {}, ValidityFilter::All, {4, 0, 3, 1, 2}}, // 京 < 闽 < 粤 in GBK
        {" a 12", {}, ValidityFilter::All, {0}},        // plate normalised
        {"a-5", {}, ValidityFilter::All, {3}},
        {"闽", {}, ValidityFilter::All, {0, 3, 1}},
        {"张", {}, ValidityFilter::All, {0}},   // name
        {"402", {}, ValidityFilter::All, {1}},  // unit
        {"1391", {}, ValidityFilter::All, {3}}, // phone
        {"无此车", {}, ValidityFilter::All, {}},
        {"", VehicleCategory::Monthly, ValidityFilter::All, {4, 0}},
        // RemindDays 7: ends from today (10th) to the 17th; the 20th is further.
        {"", {}, ValidityFilter::Expiring, {4, 3}},
        {"", {}, ValidityFilter::Expired, {2}},
        {"闽", VehicleCategory::Stored, ValidityFilter::Expiring, {3}},
    };
    for (const Case& c : cases) {
        VehicleFilter filter;
        filter.Search = G(c.Search);
        filter.Category = c.Category;
        filter.Validity = c.Validity;
        EXPECT_EQ(FilterVehicles(vehicles, filter, today, 7, VehicleSort::Plate, false), c.Expected)
            << c.Search;
    }
}

TEST(FilterVehiclesTest, Sorts) {
    const std::vector<Vehicle> vehicles = FiveVehicles();
    const CalendarDate today{2027, 1, 10};
    using Order = std::vector<std::uint32_t>;
    EXPECT_EQ(FilterVehicles(vehicles, {}, today, 7, VehicleSort::Plate, true),
              (Order{2, 1, 3, 0, 4}));
    // 阿 < 李 < 王 < 张 < 赵 in GBK (pinyin order)
    EXPECT_EQ(FilterVehicles(vehicles, {}, today, 7, VehicleSort::Name, false),
              (Order{4, 1, 2, 0, 3}));
    // No end date last.
    EXPECT_EQ(FilterVehicles(vehicles, {}, today, 7, VehicleSort::ValidTo, false),
              (Order{2, 4, 3, 0, 1}));
}

TEST(FilterVehiclesTest, CountAndDaysLeft) {
    EXPECT_EQ(VehicleCountText(100000, 12), G("共 100000 辆，显示 12 辆"));
    const Vehicle vehicle = Listed("闽A1", VehicleCategory::Monthly, "", CalendarDate{2027, 2, 1});
    EXPECT_EQ(DaysLeft(vehicle, {2027, 1, 31}), 1);
    EXPECT_EQ(DaysLeft(vehicle, {2027, 2, 1}), 0);
    EXPECT_EQ(DaysLeft(vehicle, {2027, 2, 3}), -2);
    EXPECT_FALSE(DaysLeft(Vehicle{}, {2027, 2, 3}));
}

} // namespace
} // namespace tavo
