// The car park's store: stays written by its thread and read back at the next start (texts in
// UTF-8 in the file, GBK at the door), writes tried again never doubling a stay, a file that is
// not a database left as it is with the store running without a file; the booth's rows (payments,
// stay changes with their effect on the stays, top-ups, shifts) kept once and read back.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "parking/ParkingStore.h"

namespace tavo {
namespace {

constexpr std::int64_t kMorning = 1709625600000; // 2024-03-05 08:00:00 UTC

// Local is set apart from UTC: the hour is given and the millisecond is 125, so stored local times
// end in .125. The picture path holds non-ASCII text to exercise the UTF-8 conversion in the file.
GateEnd End(const char* id, std::string_view plate, std::int64_t utc, int hour) {
    GateEnd end;
    end.Id = AsGbk(std::string_view(id));
    end.Plate = Utf8ToGbk(plate);
    end.UtcMilliseconds = utc;
    end.Local = {2024, 3, 5, hour, 0, 0, 125};
    end.Picture = Utf8ToGbk("Pic\\2024\\03\\05\\左_闽AR2346.jpg");
    return end;
}

// An inside, paying stay whose entry is at kMorning with local hour 16; the entry id is the
// caller's.
StayRecord Opened(std::uint64_t id, std::string_view plate, const char* entryId) {
    StayRecord stay;
    stay.StayId = id;
    stay.State = StayState::Inside;
    stay.Plate = Utf8ToGbk(plate);
    stay.Category = Utf8ToGbk("临时车");
    stay.Decision = "unknown";
    stay.Pays = true;
    stay.Entry = End(entryId, plate, kMorning, 16);
    return stay;
}

class ParkingStoreTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
    }
    static std::filesystem::path File() { return ProgramPath(kParkingStorePath); }
    static GbkBytes ErrorLogText() {
        const auto path = Host("Log\\ErrorLog_20240305.txt");
        return std::filesystem::exists(path) ? AsGbkBytes(ReadHostFile(path)) : GbkBytes();
    }
    // Rows of a query's first column, read with SQLite directly.
    static std::vector<std::string> Column(const char* sql) {
        sqlite3* db = nullptr;
        std::vector<std::string> values;
        const std::u8string path = File().u8string();
        EXPECT_EQ(sqlite3_open_v2(std::string(path.begin(), path.end()).c_str(), &db,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return values;
    }
};

TEST_F(ParkingStoreTest, StaysWrittenAreReadBackAtTheNextStart) {
    {
        // The store lives in this scope, so it is closed before the file is read directly.
        ParkingStore store;
        ASSERT_TRUE(store.OpenFile(File()));
        EXPECT_TRUE(store.OpenStays().empty());
        EXPECT_EQ(store.NextStayId(), 1u);
        ASSERT_TRUE(store.Start());
        store.OpenStay(Opened(1, "闽AR2346", "20240305T080000000Z-00000001-1a2b3c4d"));
        store.OpenStay(Opened(2, "沪A12345", "20240305T080100000Z-00000002-1a2b3c4d"));
        // The arguments are stay id, new state, exit end, minutes (135) and due fen (900). Exit
        // UTC is kMorning + 8070000 ms, which is 1709633670000. The local exit time comes from the
        // End's Local (18:00:00.125), not from the UTC value.
        const std::uint64_t last = store.CloseStay(
            1, StayState::Out,
            End("20240305T101430000Z-00000003-1a2b3c4d", "闽AR2346", kMorning + 8070000, 18), 135,
            900);
        // Drain waits until the queue is written. Committed then equals the last ticket, so
        // tickets rise with each write and Committed reports the highest one committed.
        EXPECT_TRUE(store.Drain(std::chrono::seconds(30)));
        EXPECT_EQ(store.Committed(), last);
    }
    // The file as an integrator's report reads it: UTF-8, fen, local times beside UTC.
    EXPECT_EQ(Column("SELECT state || ',' || plate || ',' || category || ',' || minutes || ','"
                     " || due_fen || ',' || entry_time || ','"
                     " || IFNULL(exit_time, 'NULL') || ',' || IFNULL(exit_utc_ms, 'NULL')"
                     " FROM stays ORDER BY id"),
              (std::vector<std::string>{
                  "out,闽AR2346,临时车,135,900,2024-03-05 16:00:00.125,2024-03-05 18:00:00.125,"
                  "1709633670000",
                  "inside,沪A12345,临时车,0,0,2024-03-05 16:00:00.125,NULL,NULL"}));
    EXPECT_EQ(Column("SELECT entry_picture FROM stays WHERE id = 1"),
              std::vector<std::string>{"Pic\\2024\\03\\05\\左_闽AR2346.jpg"});
    EXPECT_EQ(Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});

    // At the next start, only the stay still inside is read back. NextStayId is one past the
    // highest id, here 3.
    ParkingStore again;
    ASSERT_TRUE(again.OpenFile(File()));
    ASSERT_EQ(again.OpenStays().size(), 1u);
    const StayRecord& open = again.OpenStays()[0];
    EXPECT_EQ(open.StayId, 2u);
    EXPECT_EQ(open.Plate, Utf8ToGbk("沪A12345"));
    EXPECT_EQ(open.Category, Utf8ToGbk("临时车"));
    ASSERT_TRUE(open.Entry);
    EXPECT_EQ(open.Entry->UtcMilliseconds, kMorning);
    EXPECT_EQ(open.Entry->Local.millisecond, 125);
    EXPECT_EQ(again.NextStayId(), 3u);
    // EntryId is a character array compared as a C string, so it holds the terminating zero.
    const InsideCar car = InsideCarOf(open);
    EXPECT_EQ(car.StayId, 2u);
    EXPECT_STREQ(car.EntryId.data(), "20240305T080100000Z-00000002-1a2b3c4d");
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

// Repeated writes of the same stay, a second id for the same entry read, and a repeated close all
// end as a single row for stay 1.
TEST_F(ParkingStoreTest, AWriteTriedAgainIsNeverASecondStay) {
    ParkingStore store;
    ASSERT_TRUE(store.OpenFile(File()));
    ASSERT_TRUE(store.Start());
    const StayRecord stay = Opened(1, "闽AR2346", "20240305T080000000Z-00000001-1a2b3c4d");
    store.OpenStay(stay);
    store.OpenStay(stay);
    StayRecord sameEntry = stay; // another id for the same entry read
    sameEntry.StayId = 9;
    store.OpenStay(sameEntry);
    // A close may carry no exit end; the state alone becomes noexit.
    store.CloseStay(1, StayState::NoExit, std::nullopt, 0, 0);
    store.CloseStay(1, StayState::NoExit, std::nullopt, 0, 0);
    EXPECT_TRUE(store.Drain(std::chrono::seconds(30)));
    EXPECT_EQ(Column("SELECT id || ',' || state FROM stays"), std::vector<std::string>{"1,noexit"});
}

// A payment for stay 1 with 900 fen due. Balance payments get the FromBalance action and a
// ListedPlate, while the others are Paid.
Payment Paid(const char* id, PayWay way, std::int64_t paidFen) {
    Payment row;
    row.Id = id;
    row.StayId = 1;
    row.ExitId = "20240305T101430000Z-00000003-1a2b3c4d";
    row.PlateRead = Utf8ToGbk("闽AR2346");
    row.Category = Utf8ToGbk("储值车");
    row.Action = way == PayWay::Balance ? BoothAction::FromBalance : BoothAction::Paid;
    row.Way = way;
    row.DueFen = 900;
    row.PaidFen = paidFen;
    row.Operator = Utf8ToGbk("张三");
    row.ShiftId = 1;
    row.UtcMilliseconds = kMorning + 8070000;
    row.Local = {2024, 3, 5, 18, 14, 30, 0};
    if (way == PayWay::Balance)
        row.ListedPlate = Utf8ToGbk("闽AR2346");
    return row;
}

// The amount may be negative, as t2 uses to take 300 fen off.
TopUp ToppedUp(const char* id, std::int64_t amountFen) {
    TopUp top;
    top.Id = id;
    top.Plate = Utf8ToGbk("闽AR2346");
    top.AmountFen = amountFen;
    top.Operator = Utf8ToGbk("张三");
    top.ShiftId = 1;
    top.UtcMilliseconds = kMorning;
    top.Local = {2024, 3, 5, 16, 0, 0, 0};
    return top;
}

// A change by the guard for one stay, about a minute after kMorning.
StayChange Changed(const char* id, StayChangeKind kind, std::uint64_t stayId,
                   std::string_view plate) {
    StayChange change;
    change.Id = id;
    change.Kind = kind;
    change.StayId = stayId;
    change.Plate = Utf8ToGbk(plate);
    change.Reason = Utf8ToGbk("入口相机漏拍");
    change.Operator = Utf8ToGbk("张三");
    change.ShiftId = 1;
    change.UtcMilliseconds = kMorning + 60000;
    change.Local = {2024, 3, 5, 16, 1, 0, 0};
    return change;
}

// A decision written twice (a click and its hot key, a commit tried again) is one row a way; the
// balances are the top-ups less what balances paid, never below 0; what the guard changed among
// the cars inside changes the stays; the open shift, its payments and stays, and the events not
// queued come back at the next start.
TEST_F(ParkingStoreTest, TheBoothsRowsAreKeptOnceAndReadBackAtTheNextStart) {
    {
        // A fresh file has no open shift, and shift ids start at 1.
        ParkingStore store;
        ASSERT_TRUE(store.OpenFile(File()));
        EXPECT_FALSE(store.ShiftLeftOpen());
        EXPECT_EQ(store.NextShiftId(), 1u);
        ASSERT_TRUE(store.Start());
        Shift shift;
        shift.ShiftId = 1;
        shift.Operator = Utf8ToGbk("张三");
        shift.OpenedUtcMilliseconds = kMorning - 1000;
        shift.OpenedLocal = {2024, 3, 5, 15, 59, 59, 0};
        // Opening the same shift twice leaves one shift.
        store.OpenShift(shift);
        store.OpenShift(shift);
        store.OpenStay(Opened(1, "闽AR2346", "entry-1"));
        store.OpenStay(Opened(2, "沪A12345", "entry-2"));
        store.OpenStay(Opened(3, "沪B55555", "entry-3"));
        // t1 is written twice but kept once, so the topups table ends with t1, t2 and t3.
        store.RecordTopUp(ToppedUp("t1", 1000));
        store.RecordTopUp(ToppedUp("t1", 1000));
        store.RecordTopUp(ToppedUp("t2", -300));
        // A fee of 9.00 shared by the balance (7.00 left) and cash.
        const std::vector<Payment> shared = {Paid("p1", PayWay::Balance, 700),
                                             Paid("p1", PayWay::Cash, 200)};
        // p1 is two rows told apart by way. Repeating the pair, or one of its ways alone, adds
        // nothing.
        store.RecordPayment(shared);
        store.RecordPayment(shared);
        store.RecordPayment({Paid("p1", PayWay::Cash, 200)});
        // Marking by id flags both ways of p1 as queued.
        store.MarkEventQueued("p1");
        // A balance that paid more than it had is 0, never below.
        TopUp other = ToppedUp("t3", 100);
        other.Plate = Utf8ToGbk("沪C77777");
        store.RecordTopUp(other);
        // 沪C77777 had 100 fen and pays 400 from its balance, which is clamped to 0 rather than
        // going to -300.
        Payment overdrawn = Paid("p2", PayWay::Balance, 400);
        overdrawn.ListedPlate = other.Plate;
        store.RecordPayment({overdrawn});
        // The changes: a manual entry's stay, a ghost removed, a plate corrected, each once.
        StayChange manual = Changed("c1", StayChangeKind::ManualEntry, 4, "粤B88888");
        // The manual entry is an hour before the shift opened. The stay takes the change id c1 as
        // its entry id and has no picture.
        manual.EntryUtcMilliseconds = kMorning - 3600000;
        manual.EntryLocal = {2024, 3, 5, 15, 0, 0, 0};
        StayRecord added = Opened(4, "粤B88888", "c1");
        added.Entry->UtcMilliseconds = manual.EntryUtcMilliseconds;
        added.Entry->Picture = GbkBytes();
        store.RecordChange(manual, added);
        store.RecordChange(manual, added);
        // A removal needs no stay record; stay 2's state becomes removed.
        store.RecordChange(Changed("c2", StayChangeKind::Removed, 2, "沪A12345"));
        // The corrected plate replaces stay 3's plate, and the old plate is kept on the change.
        StayChange corrected = Changed("c3", StayChangeKind::PlateCorrected, 3, "沪B55556");
        corrected.OldPlate = Utf8ToGbk("沪B55555");
        store.RecordChange(corrected);
        // Only c2 is marked, so c1 and c3 come back as unqueued.
        store.MarkEventQueued("c2");
        // 取消 of stay 1's exit: inside again, nothing of the exit left.
        store.CloseStay(1, StayState::Out, End("exit-1", "闽AR2346", kMorning + 8070000, 18), 135,
                        900);
        // Reopening undoes the close: the state is inside again, minutes and due are 0, and
        // exit_id is NULL.
        store.ReopenStay(1);
        EXPECT_TRUE(store.Drain(std::chrono::seconds(30)));
    }
    EXPECT_EQ(Column("SELECT id || ',' || way || ',' || paid_fen || ',' || event_queued"
                     " FROM payments ORDER BY id, way"),
              (std::vector<std::string>{"p1,balance,700,1", "p1,cash,200,1", "p2,balance,400,0"}));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM topups"), std::vector<std::string>{"3"});
    EXPECT_EQ(
        Column("SELECT id || ',' || state || ',' || plate || ',' || minutes || ','"
               " || due_fen || ',' || IFNULL(exit_id, 'NULL') FROM stays ORDER BY id"),
        (std::vector<std::string>{"1,inside,闽AR2346,0,0,NULL", "2,removed,沪A12345,0,0,NULL",
                                  "3,inside,沪B55556,0,0,NULL", "4,inside,粤B88888,0,0,NULL"}));
    EXPECT_EQ(Column("SELECT entry_id FROM stays WHERE id = 4"), std::vector<std::string>{"c1"});

    ParkingStore again;
    ASSERT_TRUE(again.OpenFile(File()));
    // One balance per plate. For 闽AR2346 the top-ups and the balance payment cancel exactly (1000
    // - 300 - 700 = 0).
    ASSERT_EQ(again.Balances().size(), 2u);
    EXPECT_EQ(again.Balances()[0].Plate, Utf8ToGbk("沪C77777"));
    EXPECT_EQ(again.Balances()[0].BalanceFen, 0) << "never below 0";
    EXPECT_EQ(again.Balances()[1].Plate, Utf8ToGbk("闽AR2346"));
    EXPECT_EQ(again.Balances()[1].BalanceFen, 1000 - 300 - 700);
    // The shift was never closed, so it is read back as left open, and the next shift id is one
    // past it.
    ASSERT_TRUE(again.ShiftLeftOpen());
    EXPECT_EQ(again.ShiftLeftOpen()->Operator, Utf8ToGbk("张三"));
    EXPECT_EQ(again.NextShiftId(), 2u);
    // The open shift's payments: p1 by balance, p1 in cash, and p2.
    EXPECT_EQ(again.ShiftPayments().size(), 3u);
    // Stays 1 to 3 entered at kMorning, after the shift opened at kMorning - 1000; removed stay 2
    // still counts.
    EXPECT_EQ(again.ShiftStays().size(), 3u)
        << "the stays that entered since it opened (not 4, added with an earlier entry)";
    // p2 is the only payment not queued, read back with its listed plate and local hour.
    ASSERT_EQ(again.UnqueuedPayments().size(), 1u);
    EXPECT_EQ(again.UnqueuedPayments()[0].Id, "p2");
    EXPECT_EQ(again.UnqueuedPayments()[0].ListedPlate, Utf8ToGbk("沪C77777"));
    EXPECT_EQ(again.UnqueuedPayments()[0].Local.hour, 18);
    ASSERT_EQ(again.UnqueuedChanges().size(), 2u);
    EXPECT_EQ(again.UnqueuedChanges()[0].Id, "c1");
    EXPECT_EQ(again.UnqueuedChanges()[0].EntryLocal.hour, 15);
    EXPECT_EQ(again.UnqueuedChanges()[1].OldPlate, Utf8ToGbk("沪B55555"));
    // Adding 100 marks stays flagged Manual, so the expected list shows that only stay 4 was added
    // by hand. Removed stay 2 is not open.
    std::vector<std::uint64_t> open;
    for (const StayRecord& stay : again.OpenStays())
        open.push_back(stay.StayId + (stay.Manual ? 100 : 0));
    EXPECT_EQ(open, (std::vector<std::uint64_t>{1, 3, 104})) << "4 added by hand";
    EXPECT_EQ(again.NextStayId(), 5u);

    // A closed shift is not left open, and keeps its takings.
    ASSERT_TRUE(again.Start());
    // The closed time stored is the local time passed in, and the takings text is kept as given.
    again.CloseShift(1, kMorning + 9000000, {2024, 3, 5, 18, 30, 0, 0}, Utf8ToGbk("交班汇总"));
    EXPECT_TRUE(again.Drain(std::chrono::seconds(30)));
    EXPECT_EQ(Column("SELECT takings || ',' || closed_time FROM shifts"),
              std::vector<std::string>{"交班汇总,2024-03-05 18:30:00.000"});
    // After the close, the next start finds no open shift and no shift payments.
    ParkingStore third;
    ASSERT_TRUE(third.OpenFile(File()));
    EXPECT_FALSE(third.ShiftLeftOpen());
    EXPECT_TRUE(third.ShiftPayments().empty());
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(ParkingStoreTest, CommitsThatFailWaitInOrderAndAreTriedAgain) {
    ParkingStore store;
    ASSERT_TRUE(store.OpenFile(File()));
    ASSERT_TRUE(store.Start());
    // Another program holds the write lock: every commit fails meanwhile.
    sqlite3* other = nullptr;
    const std::u8string path = File().u8string();
    ASSERT_EQ(sqlite3_open(std::string(path.begin(), path.end()).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.OpenStay(Opened(1, "闽AR2346", "a"));
    store.OpenStay(Opened(2, "沪A12345", "b"));
    const std::uint64_t last = store.CloseStay(1, StayState::Out, std::nullopt, 5, 500);
    // Over 2.5 s of failures nothing commits and all three writes stay queued, yet only one line
    // is logged when failing starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(store.Committed(), 0u);
    EXPECT_EQ(store.Waiting(), 3u);
    GbkBytes log = ErrorLogText();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line when failing starts";
    EXPECT_NE(log.find(Utf8ToGbk("停车记录库写入失败")), std::string::npos) << log.bytes();
    // The lock let go: everything is committed, in order.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Poll for up to 60 s until the last ticket commits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (store.Committed() < last && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(store.Committed(), last);
    EXPECT_TRUE(store.Drain(std::chrono::seconds(30)));
    // The queued writes are applied in order, so stay 1's close lands after its open.
    EXPECT_EQ(Column("SELECT id || ',' || state || ',' || due_fen FROM stays ORDER BY id"),
              (std::vector<std::string>{"1,out,500", "2,inside,0"}));
    log = ErrorLogText();
    // Recovery adds no further log line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log.bytes();
}

TEST_F(ParkingStoreTest, AFileThatIsNotADatabaseIsLeftAsItIs) {
    // 8192 bytes of 'x' are not a database, so opening fails, HasFile is false and one line is
    // logged.
    const std::string notADatabase(8192, 'x');
    std::filesystem::create_directories(File().parent_path());
    WriteHostFile(File(), notADatabase);
    ParkingStore store;
    EXPECT_FALSE(store.OpenFile(File()));
    EXPECT_FALSE(store.HasFile());
    // One line in the error log.
    const GbkBytes log = ErrorLogText();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log.bytes();
    EXPECT_NE(log.find(Utf8ToGbk("停车记录库无法打开")), std::string::npos);
    // Without a file, every write is taken at once and nothing is written.
    ASSERT_TRUE(store.Start());
    const std::uint64_t ticket = store.OpenStay(Opened(1, "闽AR2346", "x"));
    EXPECT_EQ(store.Committed(), ticket);
    EXPECT_TRUE(store.Drain(std::chrono::seconds(1)));
    EXPECT_EQ(ReadHostFile(File()), notADatabase);
    EXPECT_FALSE(std::filesystem::exists(File().string() + "-wal"));
}

} // namespace
} // namespace tavo
