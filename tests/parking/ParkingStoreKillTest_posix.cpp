// The store killed at random points in a burst of writes: a child process writes stays (each
// entry's "index line" sent to the parent only once its stay is committed, as the station does)
// and the guard's payments for some of them, marking some of their events queued, and is killed
// with SIGKILL; the parent opens the database again and finds every stay an index line names, no
// stay twice, the open stays back, every committed payment once, and those whose events were not
// marked queued read back to be queued.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

#include <sqlite3.h>
#include <thread>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "parking/ParkingStore.h"

namespace tavo {
namespace {

constexpr std::int64_t kMorning = 1709625600000;

// What the child reports: "o <stay>" an entry's index line, "c <stay>" an exit's, "p <stay>" the
// payment for it committed, "q <stay>" its event marked queued.
void WriteLine(int fd, char kind, std::uint64_t stay) {
    char line[32];
    const int size =
        std::snprintf(line, sizeof line, "%c %llu\n", kind, static_cast<unsigned long long>(stay));
    if (write(fd, line, static_cast<std::size_t>(size)) != size)
        _exit(3);
}

// The payment's id for a stay.
std::string PaymentId(std::uint64_t stay) {
    return "pay-" + std::to_string(stay);
}

// The child: opens the store, writes until killed. Every third stay is closed after it and paid
// for; every sixth's payment event is marked queued after.
[[noreturn]] void Burst(const std::filesystem::path& file, int fd) {
    ParkingStore store;
    if (!store.OpenFile(file) || !store.Start())
        _exit(2);
    struct Pending {
        std::uint64_t Ticket;
        char Kind;
        std::uint64_t Stay;
    };
    std::vector<Pending> pending;
    std::uint64_t next = store.NextStayId();
    for (int round = 0;; ++round) {
        const std::uint64_t id = next++;
        StayRecord stay;
        stay.StayId = id;
        stay.Plate = Utf8ToGbk("沪A") + DecimalText(static_cast<long long>(id));
        stay.Category = Utf8ToGbk("临时车");
        stay.Decision = "unknown";
        stay.Pays = true;
        GateEnd entry;
        entry.Id = DecimalText(static_cast<long long>(id)) + GbkView("-entry");
        entry.Plate = stay.Plate;
        entry.UtcMilliseconds = kMorning + static_cast<std::int64_t>(id) * 1000;
        stay.Entry = entry;
        pending.push_back({store.OpenStay(stay), 'o', id});
        if (id % 3 == 0) {
            pending.push_back({store.CloseStay(id, StayState::Out, entry, 1, 500), 'c', id});
            Payment paid;
            paid.Id = PaymentId(id);
            paid.StayId = id;
            paid.PlateRead = stay.Plate;
            paid.Category = stay.Category;
            paid.DueFen = 500;
            paid.PaidFen = 500;
            paid.Operator = GbkBytes("guard");
            paid.ShiftId = 1;
            paid.UtcMilliseconds = entry.UtcMilliseconds + 60000;
            pending.push_back({store.RecordPayment({paid}), 'p', id});
            if (id % 6 == 0)
                pending.push_back({store.MarkEventQueued(paid.Id), 'q', id});
        }
        // The index lines whose stays are committed go out, in order.
        const std::uint64_t committed = store.Committed();
        std::size_t sent = 0;
        while (sent < pending.size() && pending[sent].Ticket <= committed) {
            WriteLine(fd, pending[sent].Kind, pending[sent].Stay);
            ++sent;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(sent));
        if (round % 8 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

class ParkingStoreKillTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
    }
};

TEST_F(ParkingStoreKillTest, KilledInABurstNothingDoubledNothingAnIndexLineNamesLost) {
    const std::filesystem::path file = ProgramPath(kParkingStorePath);
    std::mt19937 random(20240305);
    std::set<std::uint64_t> indexedOpen;
    std::set<std::uint64_t> indexedClosed;
    std::set<std::uint64_t> paid;   // payments committed
    std::set<std::uint64_t> queued; // their events marked queued
    for (int run = 0; run < 6; ++run) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            Burst(file, pipeFds[1]);
        }
        close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
        // What the station had written to the index before the power went.
        FILE* lines = fdopen(pipeFds[0], "r");
        char kind;
        unsigned long long stay;
        while (std::fscanf(lines, " %c %llu", &kind, &stay) == 2)
            (kind == 'o'   ? indexedOpen
             : kind == 'c' ? indexedClosed
             : kind == 'p' ? paid
                           : queued)
                .insert(stay);
        std::fclose(lines);

        ParkingStore store;
        ASSERT_TRUE(store.OpenFile(file)) << "run " << run;
        std::set<std::uint64_t> open;
        for (const StayRecord& record : store.OpenStays()) {
            EXPECT_TRUE(open.insert(record.StayId).second) << "a stay read back twice";
            EXPECT_EQ(indexedClosed.count(record.StayId), 0u)
                << "a stay whose exit is indexed is open again: " << record.StayId;
        }
        for (const std::uint64_t id : indexedOpen) {
            // A third of the stays is closed at once: its close may be committed unindexed.
            if (indexedClosed.count(id) == 0 && id % 3 != 0) {
                EXPECT_EQ(open.count(id), 1u) << "an indexed entry's stay is not back: " << id;
            }
        }
        EXPECT_GE(store.NextStayId(), indexedOpen.empty() ? 1 : *indexedOpen.rbegin() + 1);
        // A payment committed whose event was not marked is read back for the start to queue.
        std::set<std::string> unqueued;
        for (const Payment& row : store.UnqueuedPayments())
            EXPECT_TRUE(unqueued.insert(row.Id).second) << "a payment read back twice";
        for (const std::uint64_t id : paid)
            if (queued.count(id) == 0 && id % 6 != 0) {
                EXPECT_EQ(unqueued.count(PaymentId(id)), 1u) << "not to be queued: " << id;
            }
        for (const std::uint64_t id : queued)
            EXPECT_EQ(unqueued.count(PaymentId(id)), 0u) << "queued again: " << id;
    }
    EXPECT_GT(paid.size(), 0u) << "the bursts committed no payment";
    EXPECT_GT(indexedOpen.size(), 0u) << "the bursts committed nothing";
    // No stay twice: one row per entry read, and rows as many as distinct ids.
    ParkingStore last;
    ASSERT_TRUE(last.OpenFile(file));
    // Every indexed stay is in the file, once (read with SQLite directly).
    sqlite3* db = nullptr;
    const std::u8string path = file.u8string();
    ASSERT_EQ(sqlite3_open_v2(std::string(path.begin(), path.end()).c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT COUNT(*), COUNT(DISTINCT entry_id) FROM stays"
                                 " WHERE id = ?1",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    for (const std::uint64_t id : indexedOpen) {
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(id));
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), 1) << id;
    }
    sqlite3_finalize(stmt);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) - COUNT(DISTINCT entry_id) FROM stays", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), 0) << "an entry read kept twice";
    sqlite3_finalize(stmt);
    // Every payment committed is one row.
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM payments WHERE id = ?1", -1, &stmt, nullptr),
        SQLITE_OK);
    for (const std::uint64_t id : paid) {
        sqlite3_reset(stmt);
        const std::string paymentId = PaymentId(id);
        sqlite3_bind_text(stmt, 1, paymentId.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), 1) << paymentId;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

} // namespace
} // namespace tavo
