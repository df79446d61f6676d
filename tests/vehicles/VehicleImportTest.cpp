// An imported vehicle file: its encoding found from its bytes, the header's columns, the lines
// that cannot be used, what it would change, and the list after merging or replacing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GbkText.h"
#include "vehicles/VehicleImport.h"

namespace tavo {
namespace {

// A text and a number after it (built by appending: GCC 12 takes a string added in front of
// another for an overlapping copy).
std::string Numbered(std::string_view text, long long number) {
    std::string numbered(text);
    numbered += std::to_string(number);
    return numbered;
}

GbkBytes G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

std::string GbkFile(std::string_view utf8) {
    return std::string(G(utf8).bytes());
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

TEST(DetectTextEncodingTest, ByTheBytes) {
    struct Case {
        std::string Bytes;
        TextEncoding Expected;
        const char* What;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF车牌,类别\r\n", TextEncoding::Utf8Mark, "byte-order mark"},
        {"\xEF\xBB\xBF" + GbkFile("车牌"), TextEncoding::Utf8Mark, "a mark wins over the rest"},
        {"车牌,类别\r\n闽A12345,月租车\r\n", TextEncoding::Utf8, "valid UTF-8"},
        {GbkFile("车牌,类别\r\n闽A12345,月租车\r\n"), TextEncoding::Gbk, "GBK"},
        {"plate,category\r\nA12345\r\n", TextEncoding::Gbk, "ASCII only"},
        {"", TextEncoding::Gbk, "empty"},
        // GBK whose bytes happen to be valid UTF-8 ("濮撳悕" is the UTF-8 of "姓名"): a short
        // text cannot tell, and is read as UTF-8.
        {GbkFile("plate,濮撳悕\r\n"), TextEncoding::Utf8, "GBK that is valid UTF-8"},
        // UTF-8 with one GBK name in it is not valid UTF-8: GBK.
        {"车牌,姓名\r\nA1," + GbkFile("张三") + "\r\n", TextEncoding::Gbk, "mixed"},
        {"\xE8\xBD", TextEncoding::Gbk, "UTF-8 cut short"},
        {"\xC0\x80", TextEncoding::Gbk, "overlong form"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectTextEncoding(c.Bytes), c.Expected) << c.What;
}

TEST(MapImportHeaderTest, NamesInAnyOrder) {
    struct Case {
        std::vector<std::string> Header;
        bool Ok;
        std::vector<std::pair<VehicleColumn, std::size_t>> At; // the columns found
    };
    const Case cases[] = {
        {{"车牌", "类别", "姓名", "电话", "单位", "起始日期", "截止日期", "备注"},
         true,
         {{kPlateColumn, 0},
          {kCategoryColumn, 1},
          {kNameColumn, 2},
          {kPhoneColumn, 3},
          {kUnitColumn, 4},
          {kFromColumn, 5},
          {kToColumn, 6},
          {kNoteColumn, 7}}},
        {{" 姓名 ", "车牌"}, true, {{kPlateColumn, 1}, {kNameColumn, 0}}},
        {{"Note", "PLATE", "to", "from", "Category", "unit", "phone", "name"},
         true,
         {{kPlateColumn, 1},
          {kCategoryColumn, 4},
          {kNameColumn, 7},
          {kPhoneColumn, 6},
          {kUnitColumn, 5},
          {kFromColumn, 3},
          {kToColumn, 2},
          {kNoteColumn, 0}}},
        {{"序号", "车牌", "颜色"}, true, {{kPlateColumn, 1}}}, // others ignored
        {{"姓名", "类别"}, false, {}},                         // no plate
        {{"车牌", "plate"}, false, {}},                        // named twice
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        for (const bool utf8 : {true, false}) {
            std::vector<std::string> header;
            for (const std::string& name : c.Header)
                header.push_back(utf8 ? name : GbkFile(name));
            ImportColumns columns;
            GbkBytes failure;
            ASSERT_EQ(MapImportHeader(header, utf8, columns, failure), c.Ok)
                << c.Header.size() << " columns, utf8 " << utf8;
            if (!c.Ok) {
                EXPECT_FALSE(failure.empty());
                continue;
            }
            std::size_t found = 0;
            for (std::size_t column = 0; column < kVehicleColumnCount; ++column)
                found += columns.Has(static_cast<VehicleColumn>(column)) ? 1 : 0;
            EXPECT_EQ(found, c.At.size());
            for (const auto& [column, at] : c.At)
                EXPECT_EQ(columns.At[column], at) << column;
        }
    }
}

TEST(ParseVehicleImportTest, GbkAndUtf8WithBadLines) {
    const std::string text = "姓名,车牌,类别,截止日期\r\n"
                             "张三,闽A12345,月租车,2027-01-31\r\n"
                             "李四,,月租车,\r\n"               // line 3: no plate
                             "王五,闽B1,包月车,\r\n"           // line 4: unknown category
                             "赵六,闽C1,免费车,2027-02-30\r\n" // line 5: bad date
                             "\r\n"
                             "钱七,闽 a-12345,黑名单,\r\n" // line 7: the same plate as line 2
                             "孙八,闽D1,储值车,2027/3/1\r\n"
                             "周九,闽E1,免费车,\r\n"
                             "吴十,闽F1,免费车,\r\n";
    for (const std::string& bytes : {GbkFile(text), "\xEF\xBB\xBF" + text}) {
        const VehicleImport imported = ParseVehicleImport(bytes);
        ASSERT_TRUE(imported.Usable);
        ASSERT_EQ(imported.Vehicles.size(), 4u);
        EXPECT_EQ(imported.Vehicles[0].Value.Plate, G("闽A12345"));
        EXPECT_EQ(imported.Vehicles[0].Value.Name, G("张三"));
        EXPECT_EQ(imported.Vehicles[0].Line, 2);
        EXPECT_EQ(imported.Vehicles[1].Value.Category, VehicleCategory::Stored);
        EXPECT_EQ(imported.Vehicles[1].Value.ValidTo, (CalendarDate{2027, 3, 1}));
        ASSERT_EQ(imported.Skipped.size(), 4u);
        const std::int32_t lines[] = {3, 4, 5, 7};
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(imported.Skipped[i].Line, lines[i]);
        EXPECT_EQ(imported.Skipped[0].Reason, G("车牌为空"));
        EXPECT_EQ(imported.Skipped[1].Reason, G("类别无效：包月车"));
        EXPECT_EQ(imported.Skipped[2].Reason, G("截止日期无效：2027-02-30"));
        EXPECT_EQ(imported.Skipped[3].Reason, G("车牌与第 2 行重复"));
    }
}

TEST(ParseVehicleImportTest, FilesThatAreNoList) {
    const std::string cases[] = {
        "",
        "姓名,类别\r\n张三,月租车\r\n",
        "车牌,\"姓名\r\n",
        // A quote that never closes in a later line: the rest of the file would be one field, so
        // a 替换 would remove every vehicle after it.
        "车牌,姓名\r\n闽A12345,张三\r\n闽B12345,\"李四\r\n闽C12345,王五\r\n",
        // More unusable lines than usable ones.
        "车牌,类别\r\n闽A12345,月租车\r\n闽B12345,月卡\r\n闽C12345,月卡\r\n",
    };
    for (const std::string& bytes : cases) {
        const VehicleImport imported = ParseVehicleImport(bytes);
        EXPECT_FALSE(imported.Usable) << bytes;
        EXPECT_FALSE(imported.Failure.empty());
    }
}

// The list the merges start from.
std::vector<Vehicle> TwoListed() {
    std::vector<Vehicle> listed = {
        Listed("闽A12345", VehicleCategory::Monthly, "张三", CalendarDate{2027, 1, 31}),
        Listed("闽B22222", VehicleCategory::Free, "李四")};
    listed[0].Phone = G("13800000000");
    listed[1].Note = G("保安");
    return listed;
}

TEST(MergeImportTest, ColumnsTheFileLacksKeepTheirValues) {
    // Plate and end date only: 张三's end changes, 李四 unchanged, 闽C3 new (a 月租车 with its
    // other columns empty).
    const VehicleImport imported =
        ParseVehicleImport(GbkFile("车牌,截止日期\r\n闽a12345,2027-04-30\r\n闽B22222,\r\n"
                                   "闽C3,2026-12-31\r\n"));
    ASSERT_TRUE(imported.Usable);
    const std::vector<Vehicle> listed = TwoListed();

    const ImportPreview preview = PreviewImport(listed, imported);
    EXPECT_EQ(preview.New, 1u);
    EXPECT_EQ(preview.Changed, 1u);
    EXPECT_EQ(preview.Unchanged, 1u);
    EXPECT_EQ(preview.Removed, 0u);
    EXPECT_EQ(ImportPreviewText(preview, 2), G("1 辆新增，1 辆修改，1 辆不变，2 行无法使用"));

    const std::vector<Vehicle> merged = MergeImport(listed, imported);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].Plate, G("闽a12345")); // the file's writing of the plate
    EXPECT_EQ(merged[0].Name, G("张三"));
    EXPECT_EQ(merged[0].Phone, G("13800000000"));
    EXPECT_EQ(merged[0].ValidTo, (CalendarDate{2027, 4, 30}));
    EXPECT_EQ(merged[1].Note, G("保安"));
    EXPECT_EQ(merged[1].Category, VehicleCategory::Free);
    EXPECT_FALSE(merged[1].ValidTo);
    EXPECT_EQ(merged[2].Plate, G("闽C3"));
    EXPECT_EQ(merged[2].Category, VehicleCategory::Monthly);
    EXPECT_TRUE(merged[2].Name.empty());
    EXPECT_EQ(merged[2].ValidTo, (CalendarDate{2026, 12, 31}));
}

TEST(MergeImportTest, ReplaceMakesTheFileTheList) {
    const VehicleImport imported =
        ParseVehicleImport(GbkFile("车牌,类别,姓名\r\n闽B22222,黑名单,李四\r\n闽C3,月租车,\r\n"));
    const std::vector<Vehicle> listed = TwoListed();
    const ImportPreview preview = PreviewImport(listed, imported);
    EXPECT_EQ(preview.New, 1u);
    EXPECT_EQ(preview.Changed, 1u);
    EXPECT_EQ(preview.Removed, 1u);
    const std::vector<Vehicle> replaced = ReplaceWithImport(imported);
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0].Category, VehicleCategory::Blacklist);
    EXPECT_TRUE(replaced[0].Note.empty()); // the listed note is gone with the list
    EXPECT_EQ(replaced[1].Plate, G("闽C3"));
}

TEST(MergeImportTest, AnExportImportedAgainChangesNothing) {
    std::vector<Vehicle> listed = TwoListed();
    listed.push_back(Listed("粤B\"1,2\"", VehicleCategory::Blacklist, "王五, \"老王\""));
    listed.back().ValidFrom = CalendarDate{2026, 2, 29 - 1};
    listed.back().Unit = G("3栋\r\n402");
    const Bytes exported = VehicleListFileText(listed);
    const VehicleImport imported = ParseVehicleImport(exported);
    ASSERT_TRUE(imported.Usable);
    EXPECT_TRUE(imported.Skipped.empty());
    const ImportPreview preview = PreviewImport(listed, imported);
    EXPECT_EQ(preview.New, 0u);
    EXPECT_EQ(preview.Changed, 0u);
    EXPECT_EQ(preview.Unchanged, 3u);
    EXPECT_EQ(VehicleListFileText(MergeImport(listed, imported)), exported);
    EXPECT_EQ(VehicleListFileText(ReplaceWithImport(imported)), exported);
}

TEST(MergeImportTest, AMergedVehicleStartingAfterItsEndIsNotChanged) {
    // The file has 起始日期 but no 截止日期: with 张三's end 2027-01-31, a start of 2027-03-01
    // would come after it. 张三 stays as listed and the line is shown as one that cannot be used.
    const VehicleImport imported = ParseVehicleImport(
        GbkFile("车牌,起始日期\r\n闽A12345,2027-03-01\r\n闽B22222,2027-03-01\r\n"));
    ASSERT_TRUE(imported.Usable);
    const std::vector<Vehicle> listed = TwoListed();
    const ImportPreview preview = PreviewImport(listed, imported);
    EXPECT_EQ(preview.Changed, 1u);
    ASSERT_EQ(preview.Unmergeable.size(), 1u);
    EXPECT_EQ(preview.Unmergeable[0].Line, 2);
    EXPECT_EQ(ImportPreviewText(preview, 0), G("0 辆新增，1 辆修改，0 辆不变，1 行无法使用"));
    const std::vector<Vehicle> merged = MergeImport(listed, imported);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0], listed[0]);
    EXPECT_EQ(merged[1].ValidFrom, (CalendarDate{2027, 3, 1}));
}

TEST(MergeImportTest, ThePreviewCountsWhatAMergeCanTakeUnderTheCap) {
    std::vector<Vehicle> listed(kMostVehicles - 2);
    for (std::size_t i = 0; i < listed.size(); ++i)
        listed[i].Plate = AsGbk(Numbered("A", 1000000 + i));
    std::string file = "车牌\r\n";
    for (int i = 0; i < 5; ++i)
        file += Numbered("B", 1000 + i) + "\r\n";
    const VehicleImport imported = ParseVehicleImport(file);
    ASSERT_TRUE(imported.Usable);
    const ImportPreview preview = PreviewImport(listed, imported);
    EXPECT_EQ(preview.New, 2u);
    EXPECT_EQ(preview.LeftOut, 3u);
    EXPECT_EQ(ImportPreviewText(preview, 0),
              G("2 辆新增，0 辆修改，0 辆不变；名单已满 100000 辆，合并时 3 辆新车辆不能加入"));
    EXPECT_EQ(MergeImport(listed, imported).size(), kMostVehicles);
}

} // namespace
} // namespace tavo
