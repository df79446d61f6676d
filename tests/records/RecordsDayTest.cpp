// The records window's rows of a day: read from the daily index and from the archive's picture
// names, and the filter a guard types (plate part, side, state).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "records/CaptureArchive.h"
#include "records/RecognitionIndex.h"
#include "records/RecordsDay.h"

namespace tavo {
namespace {

GbkBytes G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

// The plates of the rows, in order.
std::vector<GbkBytes> Plates(const DayRows& rows) {
    std::vector<GbkBytes> plates;
    for (const DayRecord& row : rows)
        plates.push_back(GbkBytes(row.Plate()));
    return plates;
}

TEST(RecordsFromIndexTest, ReadsTwelveOrThirteenColumnsNewestFirstAndSkipsWhatIsNoRecognition) {
    const GbkBytes csv =
        G("接收时间,位置,摄像头地址,车牌,在线,全景图片,车牌图片,语音播报,串口,命令48,命令98,"
          "状态\r\n") +
        // twelve columns, the station's way
        G("2024-03-05 09:07:03.045,左,192.168.1.100,闽AR2346,1,Log\\a.jpg,Log\\a_plate.jpg,1,1,1,1,"
          "handled\r\n") +
        // a thirteenth column (an id) and a state this reader does not know
        G("2024-03-05 "
          "09:08:00.000,右,192.168.1.101,京B1,1,,,1,1,1,1,again,20240305T010800Z-1\r\n") +
        // too few columns: not a recognition
        G("2024-03-05 09:09:00.000,左,192.168.1.100,沪C9\r\n") +
        // a hostile plate, quoted: comma, quote, line end
        "2024-03-05 09:10:00.500,x,1.2.3.4,\"A,\"\"B\"\"\r\nC\",0,,,,,,,offline\r\n" +
        // the line the station is writing this moment
        "2024-03-05 09:11:00.000,x,1.2.3.4,D4,1,,,1,1,1,1,hand";

    const DayRows rows = RecordsFromIndex(csv);

    ASSERT_EQ(Plates(rows),
              (std::vector<GbkBytes>{GbkView("A,\"B\"\r\nC"), G("京B1"), G("闽AR2346")}));
    EXPECT_EQ(rows[0].State(), GbkView("offline"));
    EXPECT_EQ(rows[0].ClockTime(), GbkView("09:10:00"));
    EXPECT_EQ(rows[1].State(), GbkView("again"));
    EXPECT_EQ(rows[1].Side(), G("右"));
    EXPECT_EQ(rows[1].FullPicturePath(), GbkView(""));
    EXPECT_EQ(rows[2].ReceivedAt(), GbkView("2024-03-05 09:07:03.045"));
    EXPECT_EQ(rows[2].Address(), GbkView("192.168.1.100"));
    EXPECT_EQ(rows[2].FullPicturePath(), GbkView("Log\\a.jpg"));
    EXPECT_EQ(rows[2].CloseUpPicturePath(), GbkView("Log\\a_plate.jpg"));
}

TEST(RecordsFromIndexTest, RowsOfOneTimeKeepTheLaterLineFirst) {
    const GbkView csv = "2024-03-05 09:00:00.000,L,a,FIRST,1,,,,,,,handled\r\n"
                        "2024-03-05 09:00:00.000,L,a,SECOND,1,,,,,,,handled\n"
                        "2024-03-05 08:00:00.000,L,a,EARLIER,1,,,,,,,handled\r\n";
    EXPECT_EQ(Plates(RecordsFromIndex(csv)),
              (std::vector<GbkBytes>{GbkView("SECOND"), GbkView("FIRST"), GbkView("EARLIER")}));
}

TEST(RecordsFromArchiveNamesTest, PairsCloseUpsWithTheirFullPicturesAndLeavesOtherFilesOut) {
    const GbkBytes folder = GbkView("Log\\192.168.1.100\\2024\\03\\05");
    const std::vector<GbkBytes> names = {
        G("20240305140709_闽AR2346.jpg"),
        G("20240305140709_闽AR2346_plate.jpg"),
        // the same plate in the same second again: second-choice names with the tag
        G("20240305140709_闽AR2346_1709618829000_0_plate.jpg"),
        G("20240305140709_闽AR2346_1709618829000_0.jpg"),
        // a close-up whose full picture was saved in the next second
        G("20240305150000_京B1_plate.jpg"),
        G("20240305150001_京B1.jpg"),
        // a close-up without a full picture, and a full picture without a close-up
        G("20240305160000_沪C2_plate.jpg"),
        G("20240305170000_粤D3.JPG"),
        // an empty plate's pair
        GbkView("20240305180000_.jpg"),
        GbkView("20240305180000__plate.jpg"),
        // hostile plates: '_' of its own, and 0x5F as the second byte of a character (B0 5F)
        G("20240305190000_A_B.jpg"),
        AsGbk("20240305190001_\xB0\x5F"
              "1_2.jpg"),
        // an operator's own files
        GbkView("notes.txt"),
        GbkView("snapshot.jpg"),
        GbkView("20240305_short.jpg"),
        GbkView("20241305120000_bad-month.jpg"),
    };

    const DayRows rows = RecordsFromArchiveNames("192.168.1.100", G("左"), folder, names);

    ASSERT_EQ(Plates(rows),
              (std::vector<GbkBytes>{AsGbk("\xB0\x5F"
                                           "1_2"),
                                     GbkView("A_B"), GbkView(""), G("粤D3"), G("沪C2"), G("京B1"),
                                     G("闽AR2346"), G("闽AR2346")}));
    const GbkBytes at = folder + "\\";
    EXPECT_EQ(rows[2].FullPicturePath(), at + "20240305180000_.jpg");
    EXPECT_EQ(rows[2].CloseUpPicturePath(), at + "20240305180000__plate.jpg");
    EXPECT_EQ(rows[3].CloseUpPicturePath(), GbkView(""));
    EXPECT_EQ(rows[4].FullPicturePath(), GbkView(""));
    EXPECT_EQ(rows[4].CloseUpPicturePath(), at + G("20240305160000_沪C2_plate.jpg"));
    EXPECT_EQ(rows[5].FullPicturePath(), at + G("20240305150001_京B1.jpg"));
    EXPECT_EQ(rows[5].ClockTime(), GbkView("15:00:00"));
    // Each second-choice close-up with its own full picture.
    EXPECT_EQ(rows[6].FullPicturePath(), at + G("20240305140709_闽AR2346_1709618829000_0.jpg"));
    EXPECT_EQ(rows[6].CloseUpPicturePath(),
              at + G("20240305140709_闽AR2346_1709618829000_0_plate.jpg"));
    EXPECT_EQ(rows[7].FullPicturePath(), at + G("20240305140709_闽AR2346.jpg"));
    EXPECT_EQ(rows[7].CloseUpPicturePath(), at + G("20240305140709_闽AR2346_plate.jpg"));
    for (const DayRecord& row : rows) {
        EXPECT_EQ(row.Side(), G("左"));
        EXPECT_EQ(row.Address(), GbkView("192.168.1.100"));
        EXPECT_EQ(row.State(), GbkView(""));
    }
}

class ReadRecordsDayTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
    }

    // Archives a pair the station's own way, at the clock's time.
    static void Archive(GbkView address, GbkView plate) {
        const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
        GbkBytes path;
        SaveCaptureImage(jpeg, sizeof jpeg, address, plate, kPlateSuffixFlag, "T", NowLocal(),
                         path);
        ASSERT_FALSE(path.empty());
        SaveCaptureImage(jpeg, sizeof jpeg, address, plate, kNoSuffixFlag, "T", NowLocal(), path);
        ASSERT_FALSE(path.empty());
    }

    static TResultRecord Row(const LocalTime& at, GbkView plate, ResultState state) {
        TResultRecord row;
        row.CameraId = 13;
        row.ReceivedAt = at;
        row.Address = GbkView("192.168.1.101");
        row.Plate = GbkBytes(plate);
        row.Online = true;
        row.State = state;
        return row;
    }
    // The record's line in its day's index, as the station writes it.
    static bool AppendIndexRow(const TResultRecord& row) {
        return HostIndexFiles().Append(IndexFilePath(row.ReceivedAt), IndexLine(row, G("右")));
    }
};

TEST_F(ReadRecordsDayTest, TheDaysIndexWinsOverTheArchiveAndNamesItsStates) {
    Archive("192.168.1.100", G("闽A1"));
    ASSERT_TRUE(AppendIndexRow(Row(MarchFifth(8), G("闽\"B,2"), ResultState::Handled)));
    ASSERT_TRUE(AppendIndexRow(Row(MarchFifth(9), "C3", ResultState::Dropped)));
    ASSERT_TRUE(AppendIndexRow(Row(MarchFifth(10), "D4", ResultState::Handled)));
    // Another day's index is not this day's.
    ASSERT_TRUE(AppendIndexRow(Row(LocalTime{2024, 3, 6, 1, 0, 0, 0}, "E5", ResultState::Handled)));

    const RecordsDay day =
        ReadRecordsDay(MarchFifth(), {GbkView("192.168.1.100"), GbkView("192.168.1.101")});

    EXPECT_EQ(day.Source, DaySource::Index);
    EXPECT_EQ(Plates(day.Rows),
              (std::vector<GbkBytes>{GbkView("D4"), GbkView("C3"), G("闽\"B,2")}));
    EXPECT_EQ(day.States, (std::vector<GbkBytes>{GbkView("handled"), GbkView("dropped")}));
}

TEST_F(ReadRecordsDayTest, WithoutAnIndexTheArchiveNamesOfEveryAddressTellTheSideByTheSettings) {
    SetClockReadings({MarchFifth(8)});
    Archive("192.168.1.100", G("闽A1"));
    SetClockReadings({MarchFifth(9)});
    Archive("192.168.1.101", "B2");
    SetClockReadings({MarchFifth(10)});
    Archive("10.0.0.9", "C3"); // a camera the settings no longer name
    SetClockReadings({LocalTime{2024, 3, 6, 1, 0, 0, 0}});
    Archive("192.168.1.100", "NEXTDAY");
    // An operator's own file in the day folder.
    WriteHostFile(Host("Log\\192.168.1.100\\2024\\03\\05\\readme.txt"), "mine");

    const RecordsDay day =
        ReadRecordsDay(MarchFifth(), {GbkView(" 192.168.1.100 "), GbkView("192.168.1.101")});

    EXPECT_EQ(day.Source, DaySource::ArchiveNames);
    ASSERT_EQ(Plates(day.Rows), (std::vector<GbkBytes>{GbkView("C3"), GbkView("B2"), G("闽A1")}));
    EXPECT_EQ(day.Rows[0].Side(), GbkView(""));
    EXPECT_EQ(day.Rows[1].Side(), G("右"));
    EXPECT_EQ(day.Rows[2].Side(), G("左"));
    EXPECT_EQ(day.Rows[2].FullPicturePath(),
              G("Log\\192.168.1.100\\2024\\03\\05\\20240305080709_闽A1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(Host(day.Rows[2].CloseUpPicturePath())));
    EXPECT_TRUE(day.States.empty());
}

TEST_F(ReadRecordsDayTest, AStopEndsTheReadingOfArchiveNames) {
    Archive("192.168.1.100", "A1");
    int asked = 0;
    const RecordsDay day =
        ReadRecordsDay(MarchFifth(), {GbkView("192.168.1.100"), GbkView("")}, [&] {
            ++asked;
            return true;
        });
    EXPECT_TRUE(day.Rows.empty());
    EXPECT_GT(asked, 0);
}

TEST_F(ReadRecordsDayTest, ADayWithNeitherIndexNorFoldersHasNoRows) {
    const RecordsDay day =
        ReadRecordsDay(MarchFifth(), {GbkView("192.168.1.100"), GbkView("192.168.1.101")});
    EXPECT_EQ(day.Source, DaySource::Nothing);
    EXPECT_TRUE(day.Rows.empty());
}

TEST(PlateContainsTest, MatchesAnywhereLatinLettersWithoutCaseGbkCharactersWhole) {
    struct Case {
        GbkBytes Plate;
        GbkBytes Part;
        bool Found;
    };
    const Case cases[] = {
        {G("闽AR2346"), GbkView(""), true},
        {G("闽AR2346"), GbkView("ar23"), true},
        {G("闽AR2346"), GbkView("R2346"), true},
        {G("闽AR2346"), G("闽a"), true},
        {G("闽AR2346"), G("闽"), true},
        {G("闽AR2346"), G("京"), false},
        {G("闽AR2346"), GbkView("2347"), false},
        {G("闽AR2346"), G("闽AR23467"), false},
        {GbkView("ab"), GbkView("AB"), true},
        // 闽 is C3 F6; "F6 41" is a character of its own (the second byte of 闽 and 'A').
        {G("闽A"), AsGbk("\xF6\x41"), false},
        // A trail byte that is a Latin letter is no letter: B0 61 and B0 41 differ.
        {AsGbk("\xB0\x61"), AsGbk("\xB0\x41"), false},
        {AsGbk("\xB0\x61"), AsGbk("\xB0\x61"), true},
        // A lone lead byte at the end of the plate is a character of its own.
        {AsGbk("A\xC3"), AsGbk("\xC3"), true},
        {AsGbk("\xC3\xF6"), AsGbk("\xC3"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlateContains(c.Plate, c.Part), c.Found)
            << GbkToUtf8(c.Plate) << " / " << GbkToUtf8(c.Part);
}

TEST(FilterRecordsTest, PlatePartSideStateAndDecisionTogether) {
    const auto row = [](std::string_view side, std::string_view plate, GbkView state,
                        GbkView decision) {
        return DayRecord("", G(side), "", G(plate), state, "", "", "", decision);
    };
    const DayRows rows = {row("左", "闽AR2346", "handled", "allowed"),
                          row("右", "闽AR2347", "handled", "denied"),
                          row("左", "京B1", "offline", ""), row("右", "闽ar9", "again", "denied")};
    struct Case {
        RecordsFilter Filter;
        std::vector<std::uint32_t> Shown;
    };
    const GbkView none("");
    const Case cases[] = {
        {{}, {0, 1, 2, 3}},
        {{G("闽aR"), SideFilter::All, none, none}, {0, 1, 3}},
        {{G("闽aR"), SideFilter::Right, none, none}, {1, 3}},
        {{none, SideFilter::Left, none, none}, {0, 2}},
        {{none, SideFilter::All, GbkView("handled"), none}, {0, 1}},
        {{GbkView("ar"), SideFilter::Right, GbkView("again"), none}, {3}},
        {{GbkView("ZZ"), SideFilter::All, none, none}, {}},
        {{none, SideFilter::All, none, GbkView("denied")}, {1, 3}},
        {{none, SideFilter::All, GbkView("handled"), GbkView("denied")}, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRecords(rows, c.Filter), c.Shown) << GbkToUtf8(c.Filter.PlatePart);
}

// A day's file begun without the list keeps its header; its lines of thirteen columns have no
// decision, those of seventeen have one (empty for an empty plate).
TEST(RecordsFromIndexTest, LinesWithTheVehicleColumnsCarryCategoryAndDecision) {
    TResultRecord before;
    before.ReceivedAt = LocalTime{2024, 3, 5, 9, 0, 0, 0};
    before.Plate = G("闽AR1");
    TResultRecord after = before;
    after.ReceivedAt.hour = 10;
    after.Plate = G("闽AR2");
    after.Decision =
        RecordDecision{VehicleDecision::Denied, G("黑名单"), G("张三"), G("闽AR2"), {}, false};
    TResultRecord empty = before;
    empty.ReceivedAt.hour = 11;
    empty.Plate = GbkBytes();
    const GbkBytes csv = IndexHeaderLine() + IndexLine(before, G("左")) +
                         IndexLine(after, G("左"), IndexColumns::Vehicle) +
                         IndexLine(empty, G("左"), IndexColumns::Vehicle);
    const DayRows rows = RecordsFromIndex(csv);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Decision(), GbkView());
    EXPECT_EQ(rows[0].Category(), GbkView());
    EXPECT_EQ(rows[1].Category(), G("黑名单"));
    EXPECT_EQ(rows[1].Decision(), GbkView("denied"));
    EXPECT_EQ(rows[2].Decision(), GbkView());
}

} // namespace
} // namespace tavo

namespace tavo {
namespace {

// A recognition's line of the index with this plate and state (twelve columns).
std::string IndexRow(int second, std::string_view plate, std::string_view state) {
    char time[32];
    std::snprintf(time, sizeof time, "2024-03-05 %02d:%02d:%02d.000", second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return std::string(time) + ",L,1.2.3.4," + std::string(plate) + ",1,,,1,1,1,1," +
           std::string(state) + "\r\n";
}

struct HostileIndex {
    const char* what;
    std::function<std::string()> make;
    std::size_t rows;     // the rows read whole
    bool restLeftOut;     // the file is over the bound
    std::size_t minAsked; // the stop is asked at least this often in a whole read
};

std::vector<HostileIndex> HostileIndexes() {
    return {
        {"200,000 distinct states",
         [] {
             std::string csv;
             std::string state;
             for (int i = 0; i < 200000; ++i) {
                 // "s<i>" (a GCC 12 false alarm forbids building it from the literal)
                 state = std::to_string(i);
                 state.insert(state.begin(), 's');
                 csv += IndexRow(i / 4, "A1", state);
             }
             return csv;
         },
         200000, false, 200000},
        {"a file of commas",
         [] { return std::string(20 * 1024 * 1024, ',') + "\n" + IndexRow(1, "AFTER", "handled"); },
         1, false, 300},
        {"a field of 100 MB",
         [] {
             return IndexRow(1, "BEFORE", "handled") + "2024-03-05 00:00:02.000,L,1.2.3.4," +
                    std::string(100 * 1024 * 1024, 'P') + ",1,,,1,1,1,1,handled\r\n";
         },
         1, true, 1000},
        {"a line of 10,000 fields",
         [] {
             std::string line = IndexRow(3, "MANY", "handled");
             line.resize(line.size() - 2);
             for (int i = 0; i < 10000; ++i)
                 line += ",xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
             return line + "\r\n";
         },
         1, false, 6},
        {"a torn quote",
         [] {
             return IndexRow(1, "BEFORE", "handled") + "2024-03-05 00:00:02.000,L,\"1.2.3.4," +
                    std::string(8 * 1024 * 1024, 'x') + "\r\n" + IndexRow(3, "AFTER", "handled");
         },
         1, false, 100},
    };
}

TEST_F(ReadRecordsDayTest, HostileIndexFilesAreReadWithinTheirBoundsAndAStopEndsEachRead) {
    const CameraAddresses addresses{GbkView("1.2.3.4"), GbkView("")};
    for (const HostileIndex& index : HostileIndexes()) {
        SCOPED_TRACE(index.what);
        WriteHostFile(Host(IndexFilePath(MarchFifth())), index.make());

        std::size_t asked = 0;
        const RecordsDay whole = ReadRecordsDay(MarchFifth(), addresses, [&] {
            ++asked;
            return false;
        });
        EXPECT_EQ(whole.Rows.size(), index.rows);
        EXPECT_EQ(whole.RestLeftOut, index.restLeftOut);
        EXPECT_GE(asked, index.minAsked);
        for (const DayRecord& row : whole.Rows) {
            EXPECT_LE(row.Plate().size(), kMostIndexFieldBytes);
            EXPECT_EQ(row.Address(), GbkView("1.2.3.4"));
        }

        // A stop already asked reads nothing; one that comes after a few asks ends the read
        // there: it is not asked again.
        EXPECT_TRUE(ReadRecordsDay(MarchFifth(), addresses, [] { return true; }).Rows.empty());
        for (const std::size_t flipAt : {std::size_t{1}, std::size_t{3}}) {
            std::size_t asks = 0;
            const RecordsDay stopped =
                ReadRecordsDay(MarchFifth(), addresses, [&] { return ++asks >= flipAt; });
            EXPECT_EQ(asks, flipAt);
            EXPECT_LT(stopped.Rows.size(), std::max<std::size_t>(index.rows, 1));
        }
    }
}

TEST_F(ReadRecordsDayTest, StatesAreKeptOnceInTheOrderTheyFirstOccur) {
    std::string csv;
    for (int i = 0; i < 1000; ++i)
        csv += IndexRow(i, "A1", i % 3 == 0 ? "handled" : i % 3 == 1 ? "offline" : "");
    WriteHostFile(Host(IndexFilePath(MarchFifth())), csv);
    const RecordsDay day = ReadRecordsDay(MarchFifth(), {});
    EXPECT_EQ(day.Rows.size(), 1000u);
    EXPECT_EQ(day.States, (std::vector<GbkBytes>{GbkView("handled"), GbkView("offline")}));
}

TEST(RecordsFromIndexTest, ALineKeepsThirtyTwoFieldsOfAtMost1024BytesEach) {
    std::string line = "2024-03-05 09:00:00.000,L,1.2.3.4," + std::string(5000, 'P') +
                       ",1,Log\\a.jpg,,1,1,1,1," + std::string(2000, 'S');
    for (int i = 0; i < 40; ++i)
        line += ",extra";
    const DayRows rows = RecordsFromIndex(AsGbk(line + "\r\n"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Plate(), AsGbk(std::string(kMostIndexFieldBytes, 'P')));
    EXPECT_EQ(rows[0].State(), AsGbk(std::string(kMostIndexFieldBytes, 'S')));
    EXPECT_EQ(rows[0].FullPicturePath(), GbkView("Log\\a.jpg"));
}

TEST_F(ReadRecordsDayTest, TheFilesKeptAtExitJoinTheDayInTimeOrder) {
    const GbkBytes own = IndexFilePath(MarchFifth());
    const GbkBytes header = IndexHeaderLine();
    WriteHostFile(Host(own), (header + AsGbk(IndexRow(8 * 3600, "EIGHT", "handled") +
                                             IndexRow(10 * 3600, "TEN", "handled")))
                                 .bytes());
    const GbkBytes stem = own.substr(0, own.rfind('.'));
    WriteHostFile(Host(stem + "-1.csv"),
                  (header + AsGbk(IndexRow(9 * 3600, "NINE", "offline"))).bytes());
    WriteHostFile(Host(stem + "-12.csv"),
                  (header + AsGbk(IndexRow(11 * 3600, "ELEVEN", "handled"))).bytes());
    // Not the day's exit files: another name, another day.
    WriteHostFile(Host(stem + "-x.csv"), IndexRow(12 * 3600, "NOT", "handled"));
    WriteHostFile(Host(stem + "-2.txt"), IndexRow(12 * 3600, "NOT", "handled"));
    WriteHostFile(
        Host(IndexFilePath(LocalTime{2024, 3, 6, 0, 0, 0, 0}).substr(0, own.rfind('.')) + "-1.csv"),
        IndexRow(12 * 3600, "NOT", "handled"));

    const RecordsDay day = ReadRecordsDay(MarchFifth(), {});
    EXPECT_EQ(day.Source, DaySource::Index);
    EXPECT_EQ(Plates(day.Rows), (std::vector<GbkBytes>{GbkView("ELEVEN"), GbkView("TEN"),
                                                       GbkView("NINE"), GbkView("EIGHT")}));
    EXPECT_EQ(day.States, (std::vector<GbkBytes>{GbkView("handled"), GbkView("offline")}));

    // Only exit files: the day still comes from its index.
    std::filesystem::remove(Host(own));
    EXPECT_EQ(Plates(ReadRecordsDay(MarchFifth(), {}).Rows),
              (std::vector<GbkBytes>{GbkView("ELEVEN"), GbkView("NINE")}));
}

} // namespace
} // namespace tavo
