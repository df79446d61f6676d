// The report read back from a store's file: the days of a range summed from its stays and
// payments, the passages with what they paid, a search by part of a plate, read while the store
// has the file open and after; a file that is missing or dates out of order are failures.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "parking/ParkingReports.h"
#include "parking/ParkingStore.h"

namespace tavo {
namespace {

// Builds one gate read for a given day and hour. The id is "read-" followed by day*100+hour, so
// day 13 at hour 9 gives "read-1309" and each hour's read is distinct. UtcMilliseconds counts
// whole hours from the base at day 13 hour 8: day 13 hour 9 is the base plus 3600000, and day 12
// hour 22 is the base minus ten hours. This keeps it in step with the Local field.
std::optional<GateEnd> End(std::string_view plate, int day, int hour) {
    GateEnd end;
    end.Id = AsGbk("read-" + std::to_string(day * 100 + hour));
    end.Plate = Utf8ToGbk(plate);
    end.UtcMilliseconds = 1797120000000 + ((day - 13) * 24 + hour - 8) * 3600000LL;
    end.Local = {2026, 12, day, hour, 0, 0, 0};
    // The picture path carries the day, hour and plate, which is what the check on the first
    // passage's EntryPicture compares against.
    end.Picture = Utf8ToGbk("Log\\192.168.1.100\\2026\\12\\" + std::to_string(day) + "\\" +
                            std::to_string(hour) + "_" + std::string(plate) + ".jpg");
    return end;
}

// Every stay is made with Decision "unknown" and Pays true, so stays differ only in state, plate,
// category and the optional entry. A nullopt entry is how the no-entry stay is built.
StayRecord Stay(std::uint64_t id, StayState state, std::string_view plate,
                std::string_view category, std::optional<GateEnd> entry) {
    StayRecord stay;
    stay.StayId = id;
    stay.State = state;
    stay.Plate = Utf8ToGbk(plate);
    stay.Category = Utf8ToGbk(category);
    stay.Decision = "unknown";
    stay.Pays = true;
    stay.Entry = std::move(entry);
    return stay;
}

class ParkingReportsTest : public RecordsTest {
protected:
    void SetUp() override {
        // The base fixture's set-up runs before the log unit is started.
        RecordsTest::SetUp();
        StartLogUnit();
    }
    static std::filesystem::path File() { return ProgramPath(kParkingStorePath); }

    // The stays through the store; the payments by SQL, as the store keeps them.
    static void MakeStore() {
        {
            // The store lives only inside these braces, so it is gone before the file is opened
            // directly through sqlite3 below. Drain must succeed within 30 seconds before that
            // happens.
            ParkingStore store;
            ASSERT_TRUE(store.OpenFile(File()));
            ASSERT_TRUE(store.Start());
            using S = StayState;
            // Neither read in the range (the 13th and 14th).
            store.OpenStay(Stay(4, S::Inside, "闽AR2346", "临时车", End("闽AR2346", 12, 22)));
            // Stay 4 enters on the 12th and leaves on the 15th, so neither read falls in the
            // 13th–14th range and it appears in no day and no passage. The last two arguments are
            // the minutes and the fee in fen, as stay 1's Minutes 60 and DueFen 1000 confirm
            // below.
            store.CloseStay(4, S::Out, End("闽AR2346", 15, 9), 2100, 9000);
            store.OpenStay(Stay(6, S::Inside, "闽AS5555", "储值车", End("闽AS5555", 13, 7)));
            store.CloseStay(6, S::Out, End("闽AS5555", 13, 8), 60, 800);
            store.OpenStay(Stay(1, S::Inside, "闽AR2346", "临时车", End("闽AR2346", 13, 9)));
            store.CloseStay(1, S::Out, End("闽AR2346", 13, 10), 60, 1000);
            store.OpenStay(Stay(2, S::Inside, "闽AB1234", "月租车", End("闽AB1234", 13, 11)));
            StayRecord noEntry = Stay(3, S::NoEntry, "粤C99999", "临时车", std::nullopt);
            noEntry.Exit = End("粤C99999", 14, 8);
            store.OpenStay(noEntry);
            // Found by its exit's plate.
            store.OpenStay(Stay(5, S::Inside, "闽AX0000", "临时车", End("闽AX0000", 14, 12)));
            // Stay 5's exit plate has a lower-case r and differs from its stay plate, so the
            // search " r23 " reaches it only through the exit's plate.
            store.CloseStay(5, S::Out, End("闽Ar2346", 14, 13), 60, 0);
            ASSERT_TRUE(store.Drain(std::chrono::seconds(30)));
        }
        sqlite3* db = nullptr;
        const std::u8string path = File().u8string();
        // sqlite3_open takes a UTF-8 name, so the u8string's bytes are copied into a std::string
        // unchanged.
        ASSERT_EQ(sqlite3_open(std::string(path.begin(), path.end()).c_str(), &db), SQLITE_OK);
        // The two 'p3' rows split stay 6's 800 fen into 300 from the balance and 500 in cash,
        // which the 储值车 day sums to 800 received. p1 is reduced from 1000 to 600, giving the 临时车
        // day 400 free. p4 is dated the 12th and falls outside the range.
        const char* payments =
            "INSERT INTO payments(id, way, action, stay_id, exit_id, plate_read, category,"
            " due_fen, paid_fen, reason, operator, shift_id, utc_ms, time) VALUES"
            "('p4', 'cash', 'paid', 4, 'x', '闽AR2346', '临时车', 9000, 9000, '', '张三', 1, 0,"
            " '2026-12-12 23:00:00.000'),"
            "('p3', 'balance', 'balance', 6, 'x', '闽AS5555', '储值车', 800, 300, '', '张三', 1, 0,"
            " '2026-12-13 08:00:30.000'),"
            "('p3', 'cash', 'paid', 6, 'x', '闽AS5555', '储值车', 800, 500, '', '张三', 1, 0,"
            " '2026-12-13 08:00:30.000'),"
            "('p1', 'cash', 'reduced', 1, 'x', '闽AR2346', '临时车', 1000, 600, '熟人', '张三', 1,"
            " 0, '2026-12-13 10:01:00.000'),"
            "('p2', 'cash', 'paid', 3, 'x', '粤C99999', '临时车', 500, 500, '', '李四', 2, 0,"
            " '2026-12-14 08:01:00.000'),"
            "('p5', 'none', 'cancelled', 5, 'x', '闽Ar2346', '临时车', 700, 0, '', '李四', 2, 0,"
            " '2026-12-14 13:00:00.000')";
        EXPECT_EQ(sqlite3_exec(db, payments, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    struct Read {
        std::vector<ReportDay> Days;
        std::vector<Passage> Passages;
    };
    static Read ReadRange(std::string_view part) {
        Read read;
        std::string failure;
        // cut starts true, so the check below shows that ReadReportRange itself set it false.
        bool cut = true;
        EXPECT_TRUE(ReadReportRange(File(), "2026-12-13", "2026-12-14", Utf8ToGbk(part), read.Days,
                                    read.Passages, failure, &cut))
            << failure;
        EXPECT_FALSE(cut);
        return read;
    }
};

TEST_F(ParkingReportsTest, TheDaysAndPassagesOfARange) {
    MakeStore();
    // Read while the store has the file open (its writer in WAL mode), and after it closed it.
    for (const bool storeOpen : {true, false}) {
        SCOPED_TRACE(storeOpen);
        ParkingStore store;
        if (storeOpen) {
            ASSERT_TRUE(store.OpenFile(File()));
        }
        const Read all = ReadRange("");
        struct Row {
            const char* Date;
            const char* Category;
            std::int64_t Entries, Exits, Due, Received, Free;
        };
        // Stay 3 counts as an exit on the 14th without an entry, and stay 5 adds one entry and one
        // exit there, giving 1 entry and 2 exits. Stay 2 is an entry with no exit on the 13th.
        const std::vector<Row> days = {
            {"2026-12-13", "月租车", 1, 0, 0, 0, 0},
            {"2026-12-13", "储值车", 1, 1, 800, 800, 0},
            {"2026-12-13", "临时车", 1, 1, 1000, 600, 400},
            {"2026-12-14", "临时车", 1, 2, 500, 500, 0}, // the cancelled p5 counts nothing
        };
        ASSERT_EQ(all.Days.size(), days.size());
        for (std::size_t i = 0; i < days.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(all.Days[i].Date, days[i].Date);
            EXPECT_EQ(all.Days[i].Category, Utf8ToGbk(days[i].Category));
            EXPECT_EQ(all.Days[i].Entries, days[i].Entries);
            EXPECT_EQ(all.Days[i].Exits, days[i].Exits);
            EXPECT_EQ(all.Days[i].DueFen, days[i].Due);
            EXPECT_EQ(all.Days[i].ReceivedFen, days[i].Received);
            EXPECT_EQ(all.Days[i].FreeFen, days[i].Free);
        }

        // In the order of their first reads, with what they paid.
        const std::vector<std::pair<std::uint64_t, std::int64_t>> passages = {
            {6, 800}, {1, 600}, {2, 0}, {3, 500}, {5, 0}};
        // Stay 4 is absent because neither of its reads is in the range. Stay 5 paid 0 because its
        // only payment was cancelled, and stay 2 is still inside with nothing paid.
        ASSERT_EQ(all.Passages.size(), passages.size());
        for (std::size_t i = 0; i < passages.size(); ++i) {
            EXPECT_EQ(all.Passages[i].StayId, passages[i].first);
            EXPECT_EQ(all.Passages[i].PaidFen, passages[i].second);
        }
        // Index 1 is stay 1, whose entry and exit are both on the 13th.
        const Passage& first = all.Passages[1];
        EXPECT_EQ(first.State, StayState::Out);
        EXPECT_EQ(first.Plate, Utf8ToGbk("闽AR2346"));
        EXPECT_EQ(first.Category, Utf8ToGbk("临时车"));
        ASSERT_TRUE(first.EntryLocal && first.ExitLocal);
        EXPECT_EQ(first.EntryLocal->hour, 9);
        EXPECT_EQ(first.ExitLocal->hour, 10);
        EXPECT_EQ(first.EntryPicture,
                  Utf8ToGbk("Log\\192.168.1.100\\2026\\12\\13\\9_闽AR2346.jpg"));
        EXPECT_EQ(first.Minutes, 60);
        EXPECT_EQ(first.DueFen, 1000);
        EXPECT_EQ(all.Passages[3].State, StayState::NoEntry);
        EXPECT_FALSE(all.Passages[3].EntryLocal);

        // A part of a plate, in any case: the stay's plate or its exit's.
        const Read found = ReadRange(" r23 ");
        // Stay 1 matches by its own plate and stay 5 by its exit's lower-case plate. Stay 4 has
        // the same plate but lies outside the range.
        ASSERT_EQ(found.Passages.size(), 2u);
        EXPECT_EQ(found.Passages[0].StayId, 1u);
        EXPECT_EQ(found.Passages[1].StayId, 5u);
        EXPECT_EQ(found.Days.size(), days.size()); // the days are the whole range's
        EXPECT_EQ(ReadRange("粤C").Passages.size(), 1u);
    }
}

TEST_F(ParkingReportsTest, AMissingFileOrDatesOutOfOrderAreFailures) {
    std::vector<ReportDay> days;
    std::vector<Passage> passages;
    std::string failure;
    // No store file exists yet here, so the read must fail and leave a message.
    EXPECT_FALSE(
        ReadReportRange(File(), "2026-12-13", "2026-12-14", GbkView(), days, passages, failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_FALSE(std::filesystem::exists(File())); // never made by a reading
    MakeStore();
    for (const auto& [firstDate, lastDate] :
         std::vector<std::pair<std::string, std::string>>{{"2026-12-14", "2026-12-13"},
                                                          {"2026-12-13", "2026-13-01"},
                                                          {"2026-12-1", "2026-12-14"},
                                                          {"", ""}}) {
        // Each pair must fail: a first date after the last, month 13, a day without its leading
        // zero, and empty dates.
        failure.clear();
        EXPECT_FALSE(
            ReadReportRange(File(), firstDate, lastDate, GbkView(), days, passages, failure))
            << firstDate << " " << lastDate;
        EXPECT_FALSE(failure.empty());
    }
    // A one-day range on the 14th gives stays 3 and 5, the only passages with a read on that day.
    EXPECT_TRUE(
        ReadReportRange(File(), "2026-12-14", "2026-12-14", GbkView(), days, passages, failure));
    EXPECT_EQ(passages.size(), 2u);
}

} // namespace
} // namespace tavo
