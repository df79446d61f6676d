// The list's file as the station saves it: never over a change it has not read, never over a file
// that cannot be used, durably and with its backups.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "vehicles/VehicleListStore.h"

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

Vehicle Car(std::string_view plate, std::string_view name = "") {
    Vehicle vehicle;
    vehicle.Plate = G(plate);
    vehicle.Name = G(name);
    return vehicle;
}

std::vector<GbkBytes> PlatesOf(const std::vector<Vehicle>& vehicles) {
    std::vector<GbkBytes> plates;
    for (const Vehicle& vehicle : vehicles)
        plates.push_back(vehicle.Plate);
    return plates;
}

class VehicleListStoreTest : public RecordsTest {
protected:
    std::filesystem::path File() const { return Host(kVehicleListPath); }
    std::filesystem::path Backups() const { return Host(kVehicleBackupFolder); }
    VehicleListStore Store() const { return VehicleListStore(File(), Backups()); }
    std::vector<Vehicle> OnDisk() const {
        const VehicleListReading reading = ParseVehicleList(ReadHostFile(File()));
        EXPECT_TRUE(reading.Usable);
        return reading.List.Vehicles();
    }
    static LocalTime At(int second) { return {2027, 1, 26, 9, 30, second, 0}; }
};

// Another program writes the file between the station's reading and its save: its vehicle stays.
TEST_F(VehicleListStoreTest, ASaveRacingAChangeOnDiskKeepsTheOtherProgramsVehicle) {
    std::filesystem::create_directories(File().parent_path());
    WriteHostFile(File(), VehicleListFileText({Car("闽A11111")}));
    VehicleListStore store = Store();
    const VehicleListReading reading = store.Read();
    ASSERT_TRUE(reading.Usable);
    const std::vector<Vehicle> base = reading.List.Vehicles();
    // The other program's write, with the very same size and write time as far as a look can tell
    // (the content hash tells them apart).
    WriteHostFile(File(), VehicleListFileText({Car("闽A11111"), Car("闽C33333")}));
    std::vector<Vehicle> mine = base;
    mine.push_back(Car("闽D44444"));
    const ListSaveResult saved = store.Save(base, mine, base, false, At(1));
    ASSERT_EQ(saved.Outcome, ListSave::Saved);
    const std::vector<GbkBytes> expected = {G("闽A11111"), G("闽C33333"), G("闽D44444")};
    EXPECT_EQ(PlatesOf(OnDisk()), expected);
    ASSERT_TRUE(saved.Vehicles);
    EXPECT_EQ(PlatesOf(*saved.Vehicles), expected);
}

// A name GBK cannot hold, as the vehicle window hands it over: the list is saved as UTF-8 after
// its byte-order mark, never with '?', and the next reading gives the name back. Without such a
// name the file is GBK again, byte for byte as the station always wrote it.
TEST_F(VehicleListStoreTest, ANameGbkCannotHoldSurvivesASaveAndTheNextReading) {
    std::filesystem::create_directories(File().parent_path());
    const std::vector<Vehicle> gbkOnly = {Car("闽A11111", "甲")};
    WriteHostFile(File(), VehicleListFileText(gbkOnly));
    VehicleListStore store = Store();
    const std::vector<Vehicle> base = store.Read().List.Vehicles();

    Vehicle typed = Car("闽B22222");
    typed.Name = Utf16ToGbkKeepingAll(u"\u5F20\U00020BB7\u4DAE"); // 张𠮷䶮
    typed.Note = Utf16ToGbkKeepingAll(u"\u0E01 \U0001F697");      // Thai, a car emoji
    std::vector<Vehicle> mine = base;
    mine.push_back(typed);
    ASSERT_EQ(store.Save(base, mine, base, false, At(1)).Outcome, ListSave::Saved);

    const Bytes written = ReadHostFile(File());
    EXPECT_EQ(written, "\xEF\xBB\xBF"
                       "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n"
                       "闽A11111,月租车,甲,,,,,\r\n"
                       "闽B22222,月租车,张𠮷䶮,,,,,ก 🚗\r\n");
    EXPECT_EQ(written.find('?'), Bytes::npos);
    VehicleListStore next = Store();
    const VehicleListReading again = next.Read();
    ASSERT_TRUE(again.Usable);
    EXPECT_EQ(again.List.Vehicles(), mine);
    EXPECT_EQ(GbkToUtf16(again.List.Vehicles()[1].Name), u"\u5F20\U00020BB7\u4DAE");

    // The vehicle removed: GBK again.
    ASSERT_EQ(next.Save(mine, base, mine, false, At(2)).Outcome, ListSave::Saved);
    EXPECT_EQ(ReadHostFile(File()), VehicleListFileText(gbkOnly));
    EXPECT_EQ(VehicleListFileText(gbkOnly), Utf8ToGbk("车牌,类别,姓名,电话,单位,起始日期,截止日期,"
                                                      "备注\r\n闽A11111,月租车,甲,,,,,\r\n")
                                                .bytes());
}

TEST_F(VehicleListStoreTest, AConflictWritesNothingUntilTheGuardSaysMineWins) {
    std::filesystem::create_directories(File().parent_path());
    WriteHostFile(File(), VehicleListFileText({Car("闽A11111", "甲")}));
    VehicleListStore store = Store();
    const std::vector<Vehicle> base = store.Read().List.Vehicles();
    const Bytes theirs = VehicleListFileText({Car("闽A11111", "其他程序"), Car("闽C33333")});
    WriteHostFile(File(), theirs);
    const std::vector<Vehicle> mine = {Car("闽A11111", "值班员")};
    const ListSaveResult conflict = store.Save(base, mine, base, false, At(1));
    EXPECT_EQ(conflict.Outcome, ListSave::Conflict);
    EXPECT_EQ(conflict.Conflicts, std::vector<GbkBytes>{G("闽A11111")});
    EXPECT_EQ(ReadHostFile(File()), theirs);
    ASSERT_TRUE(conflict.Vehicles) << "the newer list, for the window to show";
    const ListSaveResult saved = store.Save(base, mine, *conflict.Vehicles, true, At(2));
    ASSERT_EQ(saved.Outcome, ListSave::Saved);
    const std::vector<Vehicle> disk = OnDisk();
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[0].Name, G("值班员"));
    EXPECT_EQ(disk[1].Plate, G("闽C33333"));
}

// A file that cannot be used is never written over: the list in use stays empty and the file
// stays byte for byte, however often the guard tries.
TEST_F(VehicleListStoreTest, AnUnusableFileIsNeverWrittenOver) {
    std::filesystem::create_directories(File().parent_path());
    std::string good(VehicleListFileText({}));
    for (int i = 0; i < 50; ++i)
        good += Numbered("A", 100000 + i) + std::string(G(",月租车,,,,,,\r\n").bytes());
    const std::string text = good + std::string(G("闽B1,月租车,,,,,,\"未闭合的备注\r\n").bytes());
    WriteHostFile(File(), text);
    VehicleListStore store = Store();
    const VehicleListReading reading = store.Read();
    EXPECT_FALSE(reading.Usable);
    EXPECT_FALSE(store.Problem().empty());
    for (int second = 1; second <= 2; ++second) {
        const ListSaveResult refused = store.Save({}, {Car("闽D44444")}, {}, true, At(second));
        EXPECT_EQ(refused.Outcome, ListSave::Unusable);
        EXPECT_EQ(refused.Why, store.Problem());
        EXPECT_EQ(ReadHostFile(File()), text);
    }
    EXPECT_FALSE(std::filesystem::exists(Backups()));
    // Fixed by hand: read and usable again.
    WriteHostFile(File(), good);
    EXPECT_TRUE(store.Read().Usable);
    EXPECT_TRUE(store.Problem().empty());
}

TEST_F(VehicleListStoreTest, EachSaveKeepsTheFileBeforeItAndTheNewestThirtyStay) {
    std::filesystem::create_directories(Backups());
    // Thirty older backups, of other days.
    for (int day = 1; day <= 30; ++day)
        WriteHostFile(Backups() / (Numbered("Vehicles_202612", day + 10) + "_080000.csv"), "old");
    WriteHostFile(File(), VehicleListFileText({}));
    VehicleListStore store = Store();
    std::vector<Vehicle> list = store.Read().List.Vehicles();
    std::vector<Bytes> before;
    for (int i = 0; i < 2; ++i) {
        std::vector<Vehicle> mine = list;
        mine.push_back(Car(Numbered("A", 100000 + i)));
        before.push_back(ReadHostFile(File()));
        // Two saves in the same second keep both backups.
        const ListSaveResult saved = store.Save(list, mine, list, false, At(7));
        ASSERT_EQ(saved.Outcome, ListSave::Saved) << i;
        list = *saved.Vehicles;
    }
    EXPECT_EQ(OnDisk().size(), 2u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Backups()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), kKeptListBackups);
    EXPECT_EQ(names.front(), "Vehicles_20261213_080000.csv") << "the two oldest are gone";
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "Vehicles_20270126_093007.csv");
    EXPECT_EQ(names.back(), "Vehicles_20270126_093007_2.csv");
    EXPECT_EQ(ReadHostFile(Backups() / names[names.size() - 2]), before[0]);
    EXPECT_EQ(ReadHostFile(Backups() / names.back()), before[1]);
    std::filesystem::path bak = File();
    bak.replace_extension(".bak");
    EXPECT_EQ(ReadHostFile(bak), before[1]);
    EXPECT_FALSE(std::filesystem::exists(File().string() + ".new"));
}

} // namespace
} // namespace tavo
