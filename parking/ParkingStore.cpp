// The stays in SQLite, written by a thread of the store's own.
#include "parking/ParkingStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "common/GbkText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

namespace {

constexpr int kSchemaVersion = 2;

// The tables. Version 1 had the stays; version 2 adds the booth's: payments, stay changes,
// top-ups and shifts (a file of version 1 gains them when opened). A row never changes its
// columns' meaning. Ids of payments, changes and top-ups are their events' ids.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS stays("
    " id INTEGER PRIMARY KEY,"
    " state TEXT NOT NULL CHECK(state IN ('inside','out','noexit','noentry','removed')),"
    " plate TEXT NOT NULL,"
    " category TEXT NOT NULL,"
    " decision TEXT NOT NULL,"
    " pays INTEGER NOT NULL,"
    " blacklisted INTEGER NOT NULL DEFAULT 0,"
    " entry_id TEXT, entry_plate TEXT, entry_utc_ms INTEGER, entry_time TEXT,"
    " entry_picture TEXT,"
    " exit_id TEXT, exit_plate TEXT, exit_utc_ms INTEGER, exit_time TEXT, exit_picture TEXT,"
    " minutes INTEGER NOT NULL DEFAULT 0,"
    " due_fen INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS stays_entry_id ON stays(entry_id)"
    " WHERE entry_id IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS stays_state ON stays(state);"
    // One row a decision and way (a fee shared by a balance and cash is two rows of one id).
    "CREATE TABLE IF NOT EXISTS payments("
    " id TEXT NOT NULL,"
    " way TEXT NOT NULL CHECK(way IN ('cash','qr','balance','free','none')),"
    " action TEXT NOT NULL"
    "  CHECK(action IN ('paid','reduced','released','cancelled','balance')),"
    " stay_id INTEGER,"
    " exit_id TEXT,"
    " plate_read TEXT NOT NULL,"
    " plate_corrected TEXT NOT NULL DEFAULT '',"
    " category TEXT NOT NULL,"
    " due_fen INTEGER NOT NULL,"
    " paid_fen INTEGER NOT NULL,"
    " reason TEXT NOT NULL DEFAULT '',"
    " operator TEXT NOT NULL,"
    " shift_id INTEGER NOT NULL,"
    " utc_ms INTEGER NOT NULL,"
    " time TEXT NOT NULL,"
    " event_queued INTEGER NOT NULL DEFAULT 0,"
    " listed_plate TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(id, way));"
    "CREATE INDEX IF NOT EXISTS payments_shift ON payments(shift_id);"
    "CREATE INDEX IF NOT EXISTS payments_time ON payments(time);"
    "CREATE TABLE IF NOT EXISTS stay_changes("
    " id TEXT PRIMARY KEY,"
    " kind TEXT NOT NULL CHECK(kind IN ('manualEntry','removed','plateCorrected')),"
    " stay_id INTEGER NOT NULL,"
    " plate TEXT NOT NULL,"
    " old_plate TEXT NOT NULL DEFAULT '',"
    " entry_utc_ms INTEGER, entry_time TEXT,"
    " reason TEXT NOT NULL,"
    " operator TEXT NOT NULL,"
    " shift_id INTEGER NOT NULL,"
    " utc_ms INTEGER NOT NULL,"
    " time TEXT NOT NULL,"
    " event_queued INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS topups("
    " id TEXT PRIMARY KEY,"
    " plate TEXT NOT NULL,"
    " amount_fen INTEGER NOT NULL,"
    " operator TEXT NOT NULL,"
    " shift_id INTEGER NOT NULL,"
    " utc_ms INTEGER NOT NULL,"
    " time TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS topups_plate ON topups(plate);"
    // The takings are kept as the hand-over exported them (UTF-8 CSV) once the shift closes.
    "CREATE TABLE IF NOT EXISTS shifts("
    " id INTEGER PRIMARY KEY,"
    " operator TEXT NOT NULL,"
    " opened_utc_ms INTEGER NOT NULL, opened_time TEXT NOT NULL,"
    " closed_utc_ms INTEGER, closed_time TEXT,"
    " takings TEXT);";

// A stay whose id, or non-NULL entry_id under the unique index, already exists is skipped without
// error, so writing the same stay twice leaves one row and does not fail its batch.
constexpr const char* kInsertStay =
    "INSERT INTO stays(id, state, plate, category, decision, pays, blacklisted,"
    " entry_id, entry_plate, entry_utc_ms, entry_time, entry_picture,"
    " exit_id, exit_plate, exit_utc_ms, exit_time, exit_picture, minutes, due_fen)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
    " ON CONFLICT DO NOTHING";

// ?3..?7 are the five exit columns, bound together by BindEnd. The state comes from the caller, so
// one statement closes a stay as out, noexit or any other allowed word.
constexpr const char* kCloseStay =
    "UPDATE stays SET state = ?2, exit_id = ?3, exit_plate = ?4, exit_utc_ms = ?5,"
    " exit_time = ?6, exit_picture = ?7, minutes = ?8, due_fen = ?9 WHERE id = ?1";

// A stay's columns as ReadStay takes them (the last: added by hand), and a payment's as
// ReadPayment does.
constexpr const char* kStayColumns =
    "SELECT id, state, plate, category, decision, pays, blacklisted,"
    " entry_id, entry_plate, entry_utc_ms, entry_time, entry_picture,"
    " exit_id, exit_plate, exit_utc_ms, exit_time, exit_picture, minutes, due_fen,"
    " entry_id IN (SELECT id FROM stay_changes WHERE kind = 'manualEntry') FROM stays";
// The column order must match ReadPayment's indexes 0..16.
constexpr const char* kPaymentColumns =
    "SELECT id, way, action, stay_id, exit_id, plate_read, plate_corrected, category, due_fen,"
    " paid_fen, reason, operator, shift_id, utc_ms, time, event_queued, listed_plate"
    " FROM payments";

// Only stays still inside are loaded at open; closed and removed ones remain in the file only.
constexpr const char* kOpenStaysWhere = " WHERE state = 'inside' ORDER BY id";
// The stays that entered or left since a time (a shift's).
constexpr const char* kStaysSinceWhere =
    " WHERE entry_utc_ms >= ?1 OR exit_utc_ms >= ?1 ORDER BY id";
// Ordered by time, then id and way, so the two rows of a shared payment stay together.
constexpr const char* kShiftPaymentsWhere = " WHERE shift_id = ?1 ORDER BY utc_ms, id, way";
// Payments not yet marked by MarkEventQueued, in the order they were made.
constexpr const char* kUnqueuedPaymentsWhere = " WHERE event_queued = 0 ORDER BY utc_ms, id, way";

// Clears every exit column and resets minutes and due_fen to their insert defaults, so the row
// reads like a stay that has not left.
constexpr const char* kReopenStay =
    "UPDATE stays SET state = 'inside', exit_id = NULL, exit_plate = NULL, exit_utc_ms = NULL,"
    " exit_time = NULL, exit_picture = NULL, minutes = 0, due_fen = 0 WHERE id = ?1";
// The state guard means only a stay still inside is removed. For any other state the update
// touches no row and still succeeds.
constexpr const char* kRemoveStay =
    "UPDATE stays SET state = 'removed' WHERE id = ?1 AND state = 'inside'";
constexpr const char* kCorrectStayPlate = "UPDATE stays SET plate = ?2 WHERE id = ?1";

// event_queued is always written as 0 here and set to 1 later by kPaymentQueued. Because of that
// literal, listed_plate is ?16, one number behind its column position.
constexpr const char* kInsertPayment =
    "INSERT INTO payments(id, way, action, stay_id, exit_id, plate_read, plate_corrected,"
    " category, due_fen, paid_fen, reason, operator, shift_id, utc_ms, time, event_queued,"
    " listed_plate)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 0, ?16)"
    " ON CONFLICT DO NOTHING";
// As for payments, event_queued starts at 0, and a change whose id is already stored is skipped.
constexpr const char* kInsertChange =
    "INSERT INTO stay_changes(id, kind, stay_id, plate, old_plate, entry_utc_ms, entry_time,"
    " reason, operator, shift_id, utc_ms, time, event_queued)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0) ON CONFLICT DO NOTHING";
// The column order must match ReadChange's indexes 0..12.
constexpr const char* kUnqueuedChanges =
    "SELECT id, kind, stay_id, plate, old_plate, entry_utc_ms, entry_time, reason, operator,"
    " shift_id, utc_ms, time, event_queued FROM stay_changes WHERE event_queued = 0"
    " ORDER BY utc_ms, id";

constexpr const char* kInsertTopUp =
    "INSERT INTO topups(id, plate, amount_fen, operator, shift_id, utc_ms, time)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT DO NOTHING";
// What each listed plate has left: its top-ups less what its balance paid.
constexpr const char* kBalances =
    "SELECT plate, SUM(amount) FROM (SELECT plate, amount_fen AS amount FROM topups"
    " UNION ALL SELECT listed_plate, -paid_fen FROM payments"
    " WHERE way = 'balance' AND listed_plate <> '') GROUP BY plate ORDER BY plate";

// The id is chosen by the caller, using nextShiftId_ from open. An id already present is skipped.
constexpr const char* kOpenShift =
    "INSERT INTO shifts(id, operator, opened_utc_ms, opened_time) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT DO NOTHING";
// Setting closed_utc_ms to a non-NULL value is what takes the shift out of kShiftLeftOpen at the
// next open.
constexpr const char* kCloseShift =
    "UPDATE shifts SET closed_utc_ms = ?2, closed_time = ?3, takings = ?4 WHERE id = ?1";
// If several shifts were left unclosed, only the one with the highest id is taken as open.
constexpr const char* kShiftLeftOpen =
    "SELECT id, operator, opened_utc_ms, opened_time FROM shifts WHERE closed_utc_ms IS NULL"
    " ORDER BY id DESC LIMIT 1";

// EventQueued runs both updates with the same id. For a payment keyed by id and way, all of its
// rows are marked together.
constexpr const char* kPaymentQueued = "UPDATE payments SET event_queued = 1 WHERE id = ?1";
constexpr const char* kChangeQueued = "UPDATE stay_changes SET event_queued = 1 WHERE id = ?1";

// Pauses between tries of a failing commit.
constexpr std::chrono::milliseconds kFirstPause{100};
// Run doubles the pause from 100 ms after each failed try: 100, 200, 400, 800, 1600, 3200, then
// 5000 ms from there on.
constexpr std::chrono::milliseconds kLongestPause{5000};
// How long a statement waits for another connection's lock (a report reading the file).
constexpr int kBusyMilliseconds = 1000;
// Writes committed in one transaction at most.
constexpr std::size_t kMostInOneCommit = 256;

// A prepared statement, finalised when it goes.
class Statement {
public:
    // result_ keeps SQLITE_ERROR unless preparing succeeds. A failed prepare leaves stmt_ null, so
    // every caller checks Ready before binding.
    Statement(sqlite3* db, const char* sql) {
        result_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
    // sqlite3_finalize accepts a null statement, so a statement that failed to prepare is
    // destroyed without harm.
    ~Statement() { sqlite3_finalize(stmt_); }
    // Copying is deleted so each prepared statement is finalised exactly once.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ready() const { return result_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as Gbk's converted string
    // may go away straight after binding.
    bool Text(int at, std::string_view utf8) {
        return sqlite3_bind_text(stmt_, at, utf8.data(), static_cast<int>(utf8.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // GBK text is stored as UTF-8, and GbkColumn converts it back on reading.
    bool Gbk(int at, GbkView text) { return Text(at, GbkToUtf8(text)); }
    bool Number(int at, std::int64_t value) {
        return sqlite3_bind_int64(stmt_, at, value) == SQLITE_OK;
    }
    bool Null(int at) { return sqlite3_bind_null(stmt_, at) == SQLITE_OK; }
    // Runs a statement that returns no rows.
    bool Done() { return sqlite3_step(stmt_) == SQLITE_DONE; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int result_ = SQLITE_ERROR;
};

// SQL NULL gives an empty string. The length is taken from sqlite3_column_bytes rather than a
// terminating zero.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (text == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// sqlite3_exec runs several semicolon-separated statements, which kSchema needs. The error text
// stays on the connection for Failure to read.
bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A null handle means sqlite3_open_v2 could not even allocate a connection.
std::string Failure(sqlite3* db) {
    return db != nullptr ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

// A `yyyy-mm-dd hh:nn:ss.zzz` text back into its parts; all zeros when it is not one.
LocalTime LocalTimeOfText(std::string_view text) {
    LocalTime time;
    int parts[7] = {};
    // Only a 23-character text that sscanf fills in all seven fields is taken; LocalTimeText
    // writes exactly that form. Anything shorter, longer or partly read keeps the default
    // LocalTime.
    if (text.size() == 23 &&
        std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &parts[0], &parts[1],
                    &parts[2], &parts[3], &parts[4], &parts[5], &parts[6]) == 7)
        time = {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    return time;
}

// Binds the five columns of a gate's end from `first` on (id, plate, utc, time, picture).
bool BindEnd(Statement& statement, int first, const std::optional<GateEnd>& end) {
    // A missing end binds all five columns as NULL, which ReadEnd reads back as none because the
    // id column is NULL.
    if (!end)
        return statement.Null(first) && statement.Null(first + 1) && statement.Null(first + 2) &&
               statement.Null(first + 3) && statement.Null(first + 4);
    // This order must match kInsertStay's columns 8..12 and 13..17 and kCloseStay's ?3..?7.
    return statement.Gbk(first, end->Id) && statement.Gbk(first + 1, end->Plate) &&
           statement.Number(first + 2, end->UtcMilliseconds) &&
           statement.Text(first + 3, LocalTimeText(end->Local)) &&
           statement.Gbk(first + 4, end->Picture);
}

void LogStoreError(std::string_view what, const std::string& failure) {
    ErrorLog(Utf8ToGbk("停车记录库") + Utf8ToGbk(what) + Utf8ToGbk("：") + Utf8ToGbk(failure));
}

GbkBytes GbkColumn(sqlite3_stmt* row, int column) {
    return Utf8ToGbk(ColumnText(row, column));
}

std::int64_t Int(sqlite3_stmt* row, int column) {
    return sqlite3_column_int64(row, column);
}

// Ids are stored as signed 64-bit integers; this cast turns them back into the unsigned value they
// were written from.
std::uint64_t Id(sqlite3_stmt* row, int column) {
    return static_cast<std::uint64_t>(sqlite3_column_int64(row, column));
}

// A gate's end of five columns from `first` on (id, plate, utc, time, picture); none when its id
// is NULL.
std::optional<GateEnd> ReadEnd(sqlite3_stmt* row, int first) {
    // Only the id column decides whether the end exists; the other four are read as stored.
    if (sqlite3_column_type(row, first) == SQLITE_NULL)
        return std::nullopt;
    GateEnd end;
    end.Id = GbkColumn(row, first);
    end.Plate = GbkColumn(row, first + 1);
    end.UtcMilliseconds = Int(row, first + 2);
    end.Local = LocalTimeOfText(ColumnText(row, first + 3));
    end.Picture = GbkColumn(row, first + 4);
    return end;
}

// A row of kStayColumns.
StayRecord ReadStay(sqlite3_stmt* row) {
    StayRecord stay;
    stay.StayId = Id(row, 0);
    StayStateOfWord(ColumnText(row, 1), stay.State);
    stay.Plate = GbkColumn(row, 2);
    stay.Category = GbkColumn(row, 3);
    stay.Decision = ColumnText(row, 4);
    stay.Pays = Int(row, 5) != 0;
    stay.Blacklisted = Int(row, 6) != 0;
    // Entry is columns 7..11 and exit is 12..16 of kStayColumns.
    stay.Entry = ReadEnd(row, 7);
    stay.Exit = ReadEnd(row, 12);
    stay.Minutes = Int(row, 17);
    stay.DueFen = Int(row, 18);
    // Column 19 is the IN subquery: 1 when the entry id is the id of a manualEntry change. A NULL
    // entry_id yields NULL, which reads as 0.
    stay.Manual = Int(row, 19) != 0;
    return stay;
}

// A row of kPaymentColumns.
Payment ReadPayment(sqlite3_stmt* row) {
    Payment payment;
    payment.Id = ColumnText(row, 0);
    PayWayOfWord(ColumnText(row, 1), payment.Way);
    BoothActionOfWord(ColumnText(row, 2), payment.Action);
    // A NULL stay_id, written by BindStayId for no stay, reads back as 0.
    payment.StayId = Id(row, 3);
    // A NULL exit_id reads as an empty string, the same form CommitOne turns into NULL.
    payment.ExitId = ColumnText(row, 4);
    payment.PlateRead = GbkColumn(row, 5);
    payment.PlateCorrected = GbkColumn(row, 6);
    payment.Category = GbkColumn(row, 7);
    payment.DueFen = Int(row, 8);
    payment.PaidFen = Int(row, 9);
    payment.Reason = GbkColumn(row, 10);
    payment.Operator = GbkColumn(row, 11);
    payment.ShiftId = Id(row, 12);
    payment.UtcMilliseconds = Int(row, 13);
    payment.Local = LocalTimeOfText(ColumnText(row, 14));
    payment.EventQueued = Int(row, 15) != 0;
    payment.ListedPlate = GbkColumn(row, 16);
    return payment;
}

// A row of kUnqueuedChanges.
StayChange ReadChange(sqlite3_stmt* row) {
    StayChange change;
    change.Id = ColumnText(row, 0);
    StayChangeOfWord(ColumnText(row, 1), change.Kind);
    change.StayId = Id(row, 2);
    change.Plate = GbkColumn(row, 3);
    change.OldPlate = GbkColumn(row, 4);
    // For kinds other than a manual entry, CommitOne writes these columns as NULL, so they read
    // back as 0 and an all-zero time.
    change.EntryUtcMilliseconds = Int(row, 5);
    change.EntryLocal = LocalTimeOfText(ColumnText(row, 6));
    change.Reason = GbkColumn(row, 7);
    change.Operator = GbkColumn(row, 8);
    change.ShiftId = Id(row, 9);
    change.UtcMilliseconds = Int(row, 10);
    change.Local = LocalTimeOfText(ColumnText(row, 11));
    change.EventQueued = Int(row, 12) != 0;
    return change;
}

// Runs a query, `bind` binding its parameters, `take` taking each row. False when it failed.
template <typename Bind, typename Take>
bool ReadRows(sqlite3* db, const std::string& sql, Bind bind, Take take) {
    Statement query(db, sql);
    // bind runs only on a prepared statement, and a failed bind counts as a failed query.
    if (!query.Ready() || !bind(query))
        return false;
    int step;
    while ((step = sqlite3_step(query.get())) == SQLITE_ROW)
        take(query.get());
    // Any step result other than DONE, such as an error or a lock held past the busy timeout,
    // reports failure even when some rows were already taken.
    return step == SQLITE_DONE;
}

bool NoParameters(Statement&) {
    return true;
}

// A stay's id as the payments keep it: NULL for none.
bool BindStayId(Statement& statement, int at, std::uint64_t stayId) {
    // 0 stands for no stay and is stored as NULL, so ReadPayment gets 0 back.
    return stayId == 0 ? statement.Null(at)
                       : statement.Number(at, static_cast<std::int64_t>(stayId));
}

} // namespace

std::string LocalTimeText(const LocalTime& time) {
    char text[32];
    // With every part in range this writes exactly 23 characters, the only form LocalTimeOfText
    // accepts.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond);
    return text;
}

InsideCar InsideCarOf(const StayRecord& stay) {
    InsideCar car;
    car.StayId = stay.StayId;
    car.Plate = stay.Plate;
    // A plate that does not normalise gets an empty key rather than whatever NormalisePlate left
    // behind.
    if (!NormalisePlate(stay.Plate, car.Key))
        car.Key = PlateKey{};
    if (stay.Entry) {
        car.EntryUtcMilliseconds = stay.Entry->UtcMilliseconds;
        const std::string_view id = stay.Entry->Id.bytes();
        // At most size - 1 bytes are copied, so the last byte of EntryId is never written. A
        // longer entry id is cut short.
        const std::size_t size = std::min(id.size(), car.EntryId.size() - 1);
        std::copy_n(id.data(), size, car.EntryId.data());
    }
    car.Pays = stay.Pays;
    car.Blacklisted = stay.Blacklisted;
    return car;
}

ParkingStore::ParkingStore() : worker_(Utf8ToGbk("停车记录库写入线程")) {}

// The worker is stopped first because Run uses db_ until it returns.
ParkingStore::~ParkingStore() {
    worker_.Stop();
    CloseDatabase();
}

void ParkingStore::CloseDatabase() {
    if (db_ != nullptr)
        sqlite3_close(db_);
    db_ = nullptr;
}

bool ParkingStore::OpenFile(const std::filesystem::path& file) {
    std::error_code error;
    // An error creating the directory is ignored here; it shows up when sqlite3_open_v2 cannot
    // create the file.
    std::filesystem::create_directories(file.parent_path(), error);
    const std::u8string path = file.u8string();
    // The u8string bytes are passed on unchanged, because sqlite3_open_v2 takes a UTF-8 file name.
    const std::string utf8(path.begin(), path.end());
    std::string failure;
    // A missing file is made; an existing one that is not a database fails below, at its first
    // statement, and is left as it is.
    if (sqlite3_open_v2(utf8.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may still return a handle on failure. Failure reads its message, and
        // CloseDatabase below releases it.
        failure = Failure(db_);
    } else {
        sqlite3_busy_timeout(db_, kBusyMilliseconds);
        Statement mode(db_, "PRAGMA journal_mode=WAL");
        if (!mode.Ready() || sqlite3_step(mode.get()) != SQLITE_ROW ||
            ColumnText(mode.get(), 0) != "wal")
            failure = Failure(db_) + " (journal_mode=WAL)";
        else if (!Exec(db_, "PRAGMA synchronous=FULL") || !Exec(db_, kSchema))
            failure = Failure(db_);
        else if (!Exec(db_, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()))
            failure = Failure(db_);
        else if (ReadOpenStays(failure))
            ReadBooth(failure);
    }
    // On any failure the handle is closed and every loaded list is emptied. The store then has no
    // file: Start starts no thread, and Queue counts each write as committed at once.
    if (!failure.empty()) {
        ErrorLog(Utf8ToGbk("停车记录库无法打开，本次运行不保存停车记录：") + Utf8ToGbk(utf8) +
                 Utf8ToGbk("：") + Utf8ToGbk(failure));
        CloseDatabase();
        openStays_.clear();
        balances_.clear();
        openShift_.reset();
        shiftPayments_.clear();
        shiftStays_.clear();
        unqueuedPayments_.clear();
        unqueuedChanges_.clear();
        return false;
    }
    return true;
}

bool ParkingStore::ReadOpenStays(std::string& failure) {
    {
        // IFNULL turns an empty table's NULL into 0.
        Statement highest(db_, "SELECT IFNULL(MAX(id), 0) FROM stays");
        if (!highest.Ready() || sqlite3_step(highest.get()) != SQLITE_ROW) {
            failure = Failure(db_);
            return false;
        }
        // New stays are numbered above every row in the file, closed and removed ones included. An
        // empty table gives 1.
        nextStayId_ = static_cast<std::uint64_t>(sqlite3_column_int64(highest.get(), 0)) + 1;
    }
    if (!ReadRows(db_, std::string(kStayColumns) + kOpenStaysWhere, NoParameters,
                  [this](sqlite3_stmt* row) { openStays_.push_back(ReadStay(row)); })) {
        failure = Failure(db_);
        return false;
    }
    return true;
}

bool ParkingStore::ReadBooth(std::string& failure) {
    const auto read = [this](const std::string& sql, auto bind, auto take) {
        return ReadRows(db_, sql, bind, take);
    };
    // Balances are computed once here, from all top-ups and balance payments in the file.
    bool ok = read(kBalances, NoParameters, [this](sqlite3_stmt* row) {
        // A balance never goes below 0, whatever the rows say.
        balances_.push_back({GbkColumn(row, 0), std::max<std::int64_t>(0, Int(row, 1))});
    });
    // As for stays, an empty shifts table gives a first id of 1.
    ok = ok && read("SELECT IFNULL(MAX(id), 0) FROM shifts", NoParameters,
                    [this](sqlite3_stmt* row) { nextShiftId_ = Id(row, 0) + 1; });
    // kShiftLeftOpen returns at most one row, so openShift_ is set once or stays empty.
    ok = ok && read(kShiftLeftOpen, NoParameters, [this](sqlite3_stmt* row) {
             Shift shift;
             shift.ShiftId = Id(row, 0);
             shift.Operator = GbkColumn(row, 1);
             shift.OpenedUtcMilliseconds = Int(row, 2);
             shift.OpenedLocal = LocalTimeOfText(ColumnText(row, 3));
             openShift_ = std::move(shift);
         });
    // A shift's payments, and the stays that entered or left since it opened, are loaded only when
    // a shift was left open.
    if (ok && openShift_) {
        const auto shiftId = static_cast<std::int64_t>(openShift_->ShiftId);
        const std::int64_t opened = openShift_->OpenedUtcMilliseconds;
        ok = read(
                 std::string(kPaymentColumns) + kShiftPaymentsWhere,
                 [shiftId](Statement& query) { return query.Number(1, shiftId); },
                 [this](sqlite3_stmt* row) { shiftPayments_.push_back(ReadPayment(row)); }) &&
             read(
                 std::string(kStayColumns) + kStaysSinceWhere,
                 [opened](Statement& query) { return query.Number(1, opened); },
                 [this](sqlite3_stmt* row) { shiftStays_.push_back(ReadStay(row)); });
    }
    // These two loads run whether or not a shift is open, and list everything not yet marked
    // queued.
    ok = ok && read(std::string(kPaymentColumns) + kUnqueuedPaymentsWhere, NoParameters,
                    [this](sqlite3_stmt* row) { unqueuedPayments_.push_back(ReadPayment(row)); });
    ok = ok && read(kUnqueuedChanges, NoParameters,
                    [this](sqlite3_stmt* row) { unqueuedChanges_.push_back(ReadChange(row)); });
    // The && chain skips the remaining reads after the first failure, so failure is read from the
    // connection once, here.
    if (!ok)
        failure = Failure(db_);
    return ok;
}

bool ParkingStore::Start() {
    if (db_ == nullptr)
        return true; // nothing to write: every write is taken at once
    // worker_ runs Run on its own thread until Stop.
    return worker_.Start([this] { Run(); });
}

// The returned ticket only means the stay is in the file once committed_ reaches it, which Drain
// waits for.
std::uint64_t ParkingStore::OpenStay(const StayRecord& stay) {
    Write write;
    write.Kind = WriteKind::OpenStay;
    write.Stay = stay;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::CloseStay(std::uint64_t stayId, StayState state,
                                      const std::optional<GateEnd>& exit, std::int64_t minutes,
                                      std::int64_t dueFen) {
    // Only the fields that kCloseStay binds are filled; the rest of Stay keeps its defaults.
    Write write;
    write.Kind = WriteKind::CloseStay;
    write.Stay.StayId = stayId;
    write.Stay.State = state;
    write.Stay.Exit = exit;
    write.Stay.Minutes = minutes;
    write.Stay.DueFen = dueFen;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::RecordPayment(const std::vector<Payment>& rows) {
    Write write;
    write.Kind = WriteKind::Payment;
    write.Payments = rows;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::ReopenStay(std::uint64_t stayId) {
    Write write;
    write.Kind = WriteKind::ReopenStay;
    write.Stay.StayId = stayId;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::RecordChange(const StayChange& change,
                                         const std::optional<StayRecord>& added) {
    Write write;
    write.Kind = WriteKind::Change;
    write.Change = change;
    // With an added stay, CommitOne inserts the stay row after the change row, in the same
    // transaction.
    if (added) {
        write.Added = true;
        write.Stay = *added;
    }
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::RecordTopUp(const TopUp& topUp) {
    Write write;
    write.Kind = WriteKind::TopUp;
    write.Top = topUp;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::OpenShift(const Shift& shift) {
    Write write;
    write.Kind = WriteKind::OpenShift;
    write.Of = shift;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::CloseShift(std::uint64_t shiftId, std::int64_t closedUtcMilliseconds,
                                       const LocalTime& closedLocal, GbkView takings) {
    Write write;
    write.Kind = WriteKind::CloseShift;
    write.Of.ShiftId = shiftId;
    write.Of.ClosedUtcMilliseconds = closedUtcMilliseconds;
    write.Of.ClosedLocal = closedLocal;
    // The takings are copied, so the caller's view need not outlive the call.
    write.Text = GbkBytes(takings);
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::MarkEventQueued(const std::string& id) {
    Write write;
    write.Kind = WriteKind::EventQueued;
    write.Id = id;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::Queue(Write write) {
    auto lock = worker_.Lock();
    // Tickets rise by one under the lock, so queue_ is in ticket order. Committing any prefix of
    // it therefore covers every ticket up to that prefix's last.
    write.Ticket = ++lastTicket_;
    const std::uint64_t ticket = write.Ticket;
    // Without a database the write is counted as committed at once and dropped.
    if (db_ == nullptr) {
        committed_.store(ticket);
        return ticket;
    }
    queue_.push_back(std::move(write));
    // The lock is released before waking, so the worker can take it straight away.
    lock.unlock();
    worker_.Wake();
    return ticket;
}

std::size_t ParkingStore::Waiting() const {
    const auto lock = worker_.Lock();
    return queue_.size();
}

bool ParkingStore::CommitBatch(const std::vector<Write>& batch, std::string& failure) {
    // BEGIN IMMEDIATE takes the write lock at the start, waiting up to kBusyMilliseconds while
    // another connection holds it.
    if (!Exec(db_, "BEGIN IMMEDIATE")) {
        failure = Failure(db_);
        return false;
    }
    bool ok = true;
    // The first failing write ends the loop. The whole transaction is then rolled back, so nothing
    // of the batch stays and Run retries all of it.
    for (const Write& write : batch)
        if (!(ok = CommitOne(write)))
            break;
    if (ok && Exec(db_, "COMMIT"))
        return true;
    failure = Failure(db_);
    // The ROLLBACK result is ignored. It also runs when COMMIT itself failed.
    Exec(db_, "ROLLBACK");
    return false;
}

bool ParkingStore::CommitOne(const Write& write) {
    const StayRecord& stay = write.Stay;
    const auto stayId = static_cast<std::int64_t>(stay.StayId);
    // Shared by OpenStay and by a manual entry that brings its added stay.
    const auto insertStay = [this](const StayRecord& opened) {
        Statement insert(db_, kInsertStay);
        return insert.Ready() && insert.Number(1, static_cast<std::int64_t>(opened.StayId)) &&
               insert.Text(2, StayStateWord(opened.State)) && insert.Gbk(3, opened.Plate) &&
               insert.Gbk(4, opened.Category) && insert.Text(5, opened.Decision) &&
               insert.Number(6, opened.Pays ? 1 : 0) &&
               insert.Number(7, opened.Blacklisted ? 1 : 0) && BindEnd(insert, 8, opened.Entry) &&
               BindEnd(insert, 13, opened.Exit) && insert.Number(18, opened.Minutes) &&
               insert.Number(19, opened.DueFen) && insert.Done();
    };
    switch (write.Kind) {
    case WriteKind::OpenStay:
        return insertStay(stay);
    case WriteKind::CloseStay: {
        Statement close(db_, kCloseStay);
        // BindEnd fills ?3..?7 with the exit, or with NULLs when there is none.
        return close.Ready() && close.Number(1, stayId) &&
               close.Text(2, StayStateWord(stay.State)) && BindEnd(close, 3, stay.Exit) &&
               close.Number(8, stay.Minutes) && close.Number(9, stay.DueFen) && close.Done();
    }
    case WriteKind::ReopenStay: {
        Statement reopen(db_, kReopenStay);
        return reopen.Ready() && reopen.Number(1, stayId) && reopen.Done();
    }
    case WriteKind::Payment:
        // Each row gets its own statement. The first row that fails fails the whole write, and
        // with it the batch.
        for (const Payment& row : write.Payments) {
            Statement insert(db_, kInsertPayment);
            if (!(insert.Ready() && insert.Text(1, row.Id) && insert.Text(2, PayWayWord(row.Way)) &&
                  insert.Text(3, BoothActionWord(row.Action)) &&
                  BindStayId(insert, 4, row.StayId) &&
                  (row.ExitId.empty() ? insert.Null(5) : insert.Text(5, row.ExitId)) &&
                  insert.Gbk(6, row.PlateRead) && insert.Gbk(7, row.PlateCorrected) &&
                  insert.Gbk(8, row.Category) && insert.Number(9, row.DueFen) &&
                  insert.Number(10, row.PaidFen) && insert.Gbk(11, row.Reason) &&
                  insert.Gbk(12, row.Operator) &&
                  insert.Number(13, static_cast<std::int64_t>(row.ShiftId)) &&
                  insert.Number(14, row.UtcMilliseconds) &&
                  insert.Text(15, LocalTimeText(row.Local)) && insert.Gbk(16, row.ListedPlate) &&
                  insert.Done()))
                return false;
        }
        return true;
    case WriteKind::Change: {
        const StayChange& change = write.Change;
        Statement insert(db_, kInsertChange);
        // Only a manual entry keeps an entry time; every other kind writes NULL in both entry
        // columns.
        const bool entry = change.Kind == StayChangeKind::ManualEntry;
        if (!(insert.Ready() && insert.Text(1, change.Id) &&
              insert.Text(2, StayChangeWord(change.Kind)) &&
              insert.Number(3, static_cast<std::int64_t>(change.StayId)) &&
              insert.Gbk(4, change.Plate) && insert.Gbk(5, change.OldPlate) &&
              (entry ? insert.Number(6, change.EntryUtcMilliseconds) : insert.Null(6)) &&
              (entry ? insert.Text(7, LocalTimeText(change.EntryLocal)) : insert.Null(7)) &&
              insert.Gbk(8, change.Reason) && insert.Gbk(9, change.Operator) &&
              insert.Number(10, static_cast<std::int64_t>(change.ShiftId)) &&
              insert.Number(11, change.UtcMilliseconds) &&
              insert.Text(12, LocalTimeText(change.Local)) && insert.Done()))
            return false;
        const auto changed = static_cast<std::int64_t>(change.StayId);
        switch (change.Kind) {
        case StayChangeKind::ManualEntry:
            // A manual entry without an added stay records only the change row.
            return !write.Added || insertStay(stay);
        case StayChangeKind::Removed: {
            Statement remove(db_, kRemoveStay);
            // The update succeeds even when the stay was no longer inside and no row changed.
            return remove.Ready() && remove.Number(1, changed) && remove.Done();
        }
        case StayChangeKind::PlateCorrected: {
            Statement correct(db_, kCorrectStayPlate);
            return correct.Ready() && correct.Number(1, changed) && correct.Gbk(2, change.Plate) &&
                   correct.Done();
        }
        }
        // Reached only for a kind outside the three handled, which fails the write.
        return false;
    }
    case WriteKind::TopUp: {
        const TopUp& top = write.Top;
        Statement insert(db_, kInsertTopUp);
        return insert.Ready() && insert.Text(1, top.Id) && insert.Gbk(2, top.Plate) &&
               insert.Number(3, top.AmountFen) && insert.Gbk(4, top.Operator) &&
               insert.Number(5, static_cast<std::int64_t>(top.ShiftId)) &&
               insert.Number(6, top.UtcMilliseconds) && insert.Text(7, LocalTimeText(top.Local)) &&
               insert.Done();
    }
    case WriteKind::OpenShift: {
        Statement insert(db_, kOpenShift);
        return insert.Ready() && insert.Number(1, static_cast<std::int64_t>(write.Of.ShiftId)) &&
               insert.Gbk(2, write.Of.Operator) &&
               insert.Number(3, write.Of.OpenedUtcMilliseconds) &&
               insert.Text(4, LocalTimeText(write.Of.OpenedLocal)) && insert.Done();
    }
    case WriteKind::CloseShift: {
        Statement close(db_, kCloseShift);
        return close.Ready() && close.Number(1, static_cast<std::int64_t>(write.Of.ShiftId)) &&
               close.Number(2, write.Of.ClosedUtcMilliseconds.value_or(0)) &&
               close.Text(3, LocalTimeText(write.Of.ClosedLocal.value_or(LocalTime{}))) &&
               close.Gbk(4, write.Text) && close.Done();
    }
    case WriteKind::EventQueued: {
        Statement payment(db_, kPaymentQueued);
        Statement change(db_, kChangeQueued);
        // An id that matches no row in one table or either updates nothing there and still
        // succeeds.
        return payment.Ready() && change.Ready() && payment.Text(1, write.Id) && payment.Done() &&
               change.Text(1, write.Id) && change.Done();
    }
    }
    return false;
}

void ParkingStore::Run() {
    std::chrono::milliseconds pause = kFirstPause;
    bool failing = false;
    for (;;) {
        std::vector<Write> batch;
        bool stopping = false;
        {
            auto lock = worker_.Lock();
            // Wait returns false when asked to stop. Writes still queued are then tried once more
            // before the thread ends.
            stopping = !worker_.Wait(lock, [this] { return !queue_.empty(); });
            // The queue is empty here only when stopping, since otherwise Wait returns only when
            // it is non-empty.
            if (queue_.empty())
                return;
            // At most 256 writes are copied and the rest stay queued. Example: 300 waiting commit
            // as 256, then 44. queue_ is left untouched until the commit succeeds, so Queue can
            // keep appending meanwhile.
            for (std::size_t i = 0; i < queue_.size() && i < kMostInOneCommit; ++i)
                batch.push_back(queue_[i]);
        }
        std::string failure;
        bool committed = false;
        // An exception thrown during the commit is caught, and its message becomes the failure
        // text.
        RunGuarded([&] { committed = CommitBatch(batch, failure); },
                   [&](const Raised& raised) {
                       failure = raised.Standard ? std::string(raised.What.bytes())
                                                 : std::string("unknown exception");
                   });
        // A batch cut short by an exception leaves its transaction open: the next try begins anew.
        if (!committed && !sqlite3_get_autocommit(db_))
            Exec(db_, "ROLLBACK");
        auto lock = worker_.Lock();
        if (committed) {
            // Exactly the batch's writes are erased from the front; writes queued meanwhile sit
            // behind them.
            queue_.erase(queue_.begin(),
                         queue_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
            // The batch's last write has its highest ticket, so committed_ covers every earlier
            // write as well.
            committed_.store(batch.back().Ticket);
            if (failing) {
                failing = false;
                // The lock is released while logging, so Queue is not held up by the log.
                lock.unlock();
                DebugLog(Utf8ToGbk("停车记录库写入恢复"));
                lock.lock();
            }
            pause = kFirstPause;
            continue;
        }
        // Only the first failure of a run of failures is logged; recovery is logged when a commit
        // next succeeds.
        if (!failing) {
            failing = true;
            lock.unlock();
            LogStoreError("写入失败，稍后重试", failure);
            lock.lock();
        }
        if (stopping)
            return; // tried once more at the stop: what is left is lost with the run
        const auto until = std::chrono::steady_clock::now() + pause;
        // Worked: the first failure waits 100 ms, and the pause then doubles up to the 5000 ms
        // cap. A successful commit resets it to 100 ms.
        pause = std::min(pause * 2, kLongestPause);
        // The predicate never holds, so the wait ends at the deadline or on stop. Either way the
        // loop goes round and tries the same batch again.
        if (!worker_.WaitUntil(lock, until, [] { return false; })) {
            // Asked to stop while pausing: one more round, then the end.
            continue;
        }
    }
}

bool ParkingStore::Drain(std::chrono::milliseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    std::uint64_t last = 0;
    {
        const auto lock = worker_.Lock();
        // Only writes queued before this call are waited for; later tickets are not counted.
        last = lastTicket_;
    }
    // Polls every 5 ms until the committed ticket reaches the last one or the time runs out.
    while (committed_.load() < last && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stop lets Run make its last try, so committed_ is read again after it. Example: last 40 and
    // committed 37 logs 3 writes as not saved.
    worker_.Stop();
    const std::uint64_t committed = committed_.load();
    if (committed >= last)
        return true;
    ErrorLog(Utf8ToGbk("停车记录库退出时有 ") +
             DecimalText(static_cast<long long>(last - committed)) + Utf8ToGbk(" 条写入未能保存"));
    return false;
}

} // namespace tavo
