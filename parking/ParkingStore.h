// The car park's store: every stay, kept in one SQLite database, Log\Parking\parking.db, in WAL
// mode with synchronous=FULL, so that a committed stay survives a power cut. One thread of its
// own (a BackgroundWorker) writes it: never the callback's thread, and the window thread only
// queues a write and later looks at how far the commits have come (a recognition's index line
// waits until its stay is committed). A commit that fails is tried again, in order, after a
// pause; the writes wait in memory meanwhile.
//
// Each write is idempotent (an opened stay is inserted only when neither its id nor its entry
// read is there yet; a close updates its row; a payment, a stay change, a top-up and a shift are
// inserted only when their key is not there yet), so a write tried again or replayed is never a
// second stay, a second payment or a second top-up.
//
// The booth's rows: a payment (one row per decision and way), a stay reopened (取消), a stay
// change with its effect on the stay (a manual entry's stay inserted, a ghost closed as removed,
// a plate corrected), a top-up, a shift opened and closed, and that an event was queued. OpenFile
// reads back what the booth needs at start: the 储值车's balances, the open shift with its
// payments and stays, and the payments and changes whose events were not queued yet.
//
// Texts in the database are UTF-8 (SQLite's own; plates, categories and paths are converted from
// GBK here), money whole fen, times local `yyyy-mm-dd hh:nn:ss.zzz` beside the UTC milliseconds
// the minutes are measured from. README's "The car park's store" documents the tables.
//
// A file that cannot be opened or is not such a database is one error-log line; the store then
// runs without a file for the run (every write counts as committed at once) and the file is never
// written or replaced.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/BackgroundWorker.h"
#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/ParkingTerms.h"
#include "parking/BoothTerms.h"
#include "parking/CarsInside.h"

struct sqlite3;

namespace tavo {

// The database's place, relative to the program folder.
constexpr GbkView kParkingStorePath = "Log\\Parking\\parking.db";

// One read at a gate as a stay keeps it.
struct GateEnd {
    GbkBytes Id; // the recognition's id
    GbkBytes Plate;
    std::int64_t UtcMilliseconds = 0;
    LocalTime Local;  // the read's local time
    GbkBytes Picture; // the full picture's path as reported
};

// A stay as the store keeps it.
struct StayRecord {
    std::uint64_t StayId = 0;
    StayState State = StayState::Inside;
    GbkBytes Plate;       // the plate the stay is known by (the entry's; the exit's for noentry)
    GbkBytes Category;    // 临时车, 月租车, 免费车, 储值车, 黑名单 (GBK)
    std::string Decision; // the decision's word at the read that made the stay
    bool Pays = false;
    bool Blacklisted = false;
    std::optional<GateEnd> Entry;
    std::optional<GateEnd> Exit;
    std::int64_t Minutes = 0;
    std::int64_t DueFen = 0;
    bool Manual = false; // read back: added by hand (its entry is a manual entry's change)
};

// A 储值车's balance: its listed plate and what is left, whole fen (never below 0).
struct PlateBalance {
    GbkBytes Plate;
    std::int64_t BalanceFen = 0;
};

// The open stay as the cars inside hold it.
InsideCar InsideCarOf(const StayRecord& stay);

// `yyyy-mm-dd hh:nn:ss.zzz`.
std::string LocalTimeText(const LocalTime& time);

class ParkingStore {
public:
    ParkingStore();
    // Stops the thread (what is still queued is tried once more).
    ~ParkingStore();
    ParkingStore(const ParkingStore&) = delete;
    ParkingStore& operator=(const ParkingStore&) = delete;

    // Window thread, at start, before the cameras open: opens the database at the host path
    // (made, with its folder, when missing), and reads the open stays back. False when it cannot
    // be opened or is not the store's database: one error-log line, and the store runs without a
    // file.
    bool OpenFile(const std::filesystem::path& file);
    bool HasFile() const { return db_ != nullptr; }
    // The stays open at the last run's end, read by OpenFile, in the order of their ids.
    const std::vector<StayRecord>& OpenStays() const { return openStays_; }
    // The id the next stay takes: above every id in the database.
    std::uint64_t NextStayId() const { return nextStayId_; }
    // Read by OpenFile for the booth: the balances (top-ups minus what balances paid, per listed
    // plate, in the plates' order); the shift left open (none: every shift closed), with its
    // payments and the stays that entered or left since it opened; the payments and the stay
    // changes whose events are not in the outbox yet, oldest first; the id the next shift takes.
    const std::vector<PlateBalance>& Balances() const { return balances_; }
    const std::optional<Shift>& ShiftLeftOpen() const { return openShift_; }
    const std::vector<Payment>& ShiftPayments() const { return shiftPayments_; }
    const std::vector<StayRecord>& ShiftStays() const { return shiftStays_; }
    const std::vector<Payment>& UnqueuedPayments() const { return unqueuedPayments_; }
    const std::vector<StayChange>& UnqueuedChanges() const { return unqueuedChanges_; }
    std::uint64_t NextShiftId() const { return nextShiftId_; }

    // Starts the writing thread; false when it cannot be started (one error-log line).
    bool Start();

    // Window thread: queues a write, returns its ticket (1, 2, ... in order). Allocates; never
    // waits for the database.
    std::uint64_t OpenStay(const StayRecord& stay); // a new stay (inside, or a closed noentry)
    std::uint64_t CloseStay(std::uint64_t stayId, StayState state,
                            const std::optional<GateEnd>& exit, std::int64_t minutes,
                            std::int64_t dueFen);
    // The booth's writes, queued the same way. A decision's rows (one id; a row per way).
    std::uint64_t RecordPayment(const std::vector<Payment>& rows);
    // 取消: the stay is inside again, its exit cleared, minutes and due 0.
    std::uint64_t ReopenStay(std::uint64_t stayId);
    // A change among the cars inside and its effect on the stay: a manual entry inserts `added`
    // (its entry's id the change's), a removal closes the stay as removed, a plate corrected
    // updates the stay's plate.
    std::uint64_t RecordChange(const StayChange& change,
                               const std::optional<StayRecord>& added = std::nullopt);
    std::uint64_t RecordTopUp(const TopUp& topUp);
    std::uint64_t OpenShift(const Shift& shift);
    // 交班: the shift closed at that time, with its takings as the hand-over kept them (GBK).
    std::uint64_t CloseShift(std::uint64_t shiftId, std::int64_t closedUtcMilliseconds,
                             const LocalTime& closedLocal, GbkView takings);
    // The event of this payment's or change's id is in the outbox.
    std::uint64_t MarkEventQueued(const std::string& id);

    // Any thread: every write up to this ticket is committed (or, without a file, taken).
    std::uint64_t Committed() const { return committed_.load(); }
    // Writes queued and not committed yet.
    std::size_t Waiting() const;

    // Window thread, at exit after the results are recorded: waits until every write is
    // committed or `most` has passed, then stops the thread. True when everything was committed;
    // otherwise one error-log line with the count of the writes lost.
    bool Drain(std::chrono::milliseconds most);

private:
    enum class WriteKind : std::uint8_t {
        OpenStay,
        CloseStay,
        ReopenStay,
        Payment,
        Change,
        TopUp,
        OpenShift,
        CloseShift,
        EventQueued,
    };
    struct Write {
        std::uint64_t Ticket = 0;
        WriteKind Kind = WriteKind::OpenStay;
        // OpenStay: the whole stay; CloseStay: its id, state, exit, minutes, due; ReopenStay:
        // its id; Change: the manual entry's stay (Added).
        StayRecord Stay;
        bool Added = false;
        std::vector<Payment> Payments;
        StayChange Change;
        TopUp Top;
        Shift Of;       // OpenShift; CloseShift: its id and closing time
        GbkBytes Text;  // CloseShift: the takings
        std::string Id; // EventQueued
    };

    std::uint64_t Queue(Write write);
    void Run();
    // Commits the writes in one transaction; false (rolled back) when any fails, with the
    // failure's text for the log.
    bool CommitBatch(const std::vector<Write>& batch, std::string& failure);
    bool CommitOne(const Write& write);
    bool ReadOpenStays(std::string& failure);
    bool ReadBooth(std::string& failure);
    void CloseDatabase();

    sqlite3* db_ = nullptr;
    std::vector<StayRecord> openStays_;
    std::uint64_t nextStayId_ = 1;
    std::vector<PlateBalance> balances_;
    std::optional<Shift> openShift_;
    std::vector<Payment> shiftPayments_;
    std::vector<StayRecord> shiftStays_;
    std::vector<Payment> unqueuedPayments_;
    std::vector<StayChange> unqueuedChanges_;
    std::uint64_t nextShiftId_ = 1;

    BackgroundWorker worker_;
    // Under the worker's lock.
    std::deque<Write> queue_;
    std::uint64_t lastTicket_ = 0;
    std::atomic<std::uint64_t> committed_{0};
};

} // namespace tavo
