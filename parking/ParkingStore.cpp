// The stays in SQLite, written by a thread of the store's own.
#include "parking/ParkingStore.h"

#include <sqlite3.h>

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

constexpr const char* kInsertStay =
    "INSERT INTO stays(id, state, plate, category, decision, pays, blacklisted,"
    " entry_id, entry_plate, entry_utc_ms, entry_time, entry_picture,"
    " exit_id, exit_plate, exit_utc_ms, exit_time, exit_picture, minutes, due_fen)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
    " ON CONFLICT DO NOTHING";

constexpr const char* kCloseStay =
    "UPDATE stays SET state = ?2, exit_id = ?3, exit_plate = ?4, exit_utc_ms = ?5,"
    " exit_time = ?6, exit_picture = ?7, minutes = ?8, due_fen = ?9 WHERE id = ?1";

constexpr const char* kOpenStays = "SELECT id, state, plate, category, decision, pays, blacklisted,"
                                   " entry_id, entry_plate, entry_utc_ms, entry_time, entry_picture"
                                   " FROM stays WHERE state = 'inside' ORDER BY id";

// Pauses between tries of a failing commit.
constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{5000};
// How long a statement waits for another connection's lock (a report reading the file).
constexpr int kBusyMilliseconds = 1000;
// Writes committed in one transaction at most.
constexpr std::size_t kMostInOneCommit = 256;

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        result_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ready() const { return result_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    bool Text(int at, std::string_view utf8) {
        return sqlite3_bind_text(stmt_, at, utf8.data(), static_cast<int>(utf8.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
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

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (text == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Failure(sqlite3* db) {
    return db != nullptr ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

// A `yyyy-mm-dd hh:nn:ss.zzz` text back into its parts; all zeros when it is not one.
LocalTime LocalTimeOfText(std::string_view text) {
    LocalTime time;
    int parts[7] = {};
    if (text.size() == 23 &&
        std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &parts[0], &parts[1],
                    &parts[2], &parts[3], &parts[4], &parts[5], &parts[6]) == 7)
        time = {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    return time;
}

// Binds the five columns of a gate's end from `first` on (id, plate, utc, time, picture).
bool BindEnd(Statement& statement, int first, const std::optional<GateEnd>& end) {
    if (!end)
        return statement.Null(first) && statement.Null(first + 1) && statement.Null(first + 2) &&
               statement.Null(first + 3) && statement.Null(first + 4);
    return statement.Gbk(first, end->Id) && statement.Gbk(first + 1, end->Plate) &&
           statement.Number(first + 2, end->UtcMilliseconds) &&
           statement.Text(first + 3, LocalTimeText(end->Local)) &&
           statement.Gbk(first + 4, end->Picture);
}

void LogStoreError(std::string_view what, const std::string& failure) {
    ErrorLog(Utf8ToGbk("停车记录库") + Utf8ToGbk(what) + Utf8ToGbk("：") + Utf8ToGbk(failure));
}

} // namespace

std::string LocalTimeText(const LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond);
    return text;
}

InsideCar InsideCarOf(const StayRecord& stay) {
    InsideCar car;
    car.StayId = stay.StayId;
    car.Plate = stay.Plate;
    if (!NormalisePlate(stay.Plate, car.Key))
        car.Key = PlateKey{};
    if (stay.Entry) {
        car.EntryUtcMilliseconds = stay.Entry->UtcMilliseconds;
        const std::string_view id = stay.Entry->Id.bytes();
        const std::size_t size = std::min(id.size(), car.EntryId.size() - 1);
        std::copy_n(id.data(), size, car.EntryId.data());
    }
    car.Pays = stay.Pays;
    car.Blacklisted = stay.Blacklisted;
    return car;
}

ParkingStore::ParkingStore() : worker_(Utf8ToGbk("停车记录库写入线程")) {}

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
    std::filesystem::create_directories(file.parent_path(), error);
    const std::u8string path = file.u8string();
    const std::string utf8(path.begin(), path.end());
    std::string failure;
    // A missing file is made; an existing one that is not a database fails below, at its first
    // statement, and is left as it is.
    if (sqlite3_open_v2(utf8.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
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
        else
            ReadOpenStays(failure);
    }
    if (!failure.empty()) {
        ErrorLog(Utf8ToGbk("停车记录库无法打开，本次运行不保存停车记录：") + Utf8ToGbk(utf8) +
                 Utf8ToGbk("：") + Utf8ToGbk(failure));
        CloseDatabase();
        openStays_.clear();
        return false;
    }
    return true;
}

bool ParkingStore::ReadOpenStays(std::string& failure) {
    {
        Statement highest(db_, "SELECT IFNULL(MAX(id), 0) FROM stays");
        if (!highest.Ready() || sqlite3_step(highest.get()) != SQLITE_ROW) {
            failure = Failure(db_);
            return false;
        }
        nextStayId_ = static_cast<std::uint64_t>(sqlite3_column_int64(highest.get(), 0)) + 1;
    }
    Statement open(db_, kOpenStays);
    if (!open.Ready()) {
        failure = Failure(db_);
        return false;
    }
    int step;
    while ((step = sqlite3_step(open.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = open.get();
        StayRecord stay;
        stay.StayId = static_cast<std::uint64_t>(sqlite3_column_int64(row, 0));
        StayStateOfWord(ColumnText(row, 1), stay.State);
        stay.Plate = Utf8ToGbk(ColumnText(row, 2));
        stay.Category = Utf8ToGbk(ColumnText(row, 3));
        stay.Decision = ColumnText(row, 4);
        stay.Pays = sqlite3_column_int64(row, 5) != 0;
        stay.Blacklisted = sqlite3_column_int64(row, 6) != 0;
        if (sqlite3_column_type(row, 7) != SQLITE_NULL) {
            GateEnd entry;
            entry.Id = Utf8ToGbk(ColumnText(row, 7));
            entry.Plate = Utf8ToGbk(ColumnText(row, 8));
            entry.UtcMilliseconds = sqlite3_column_int64(row, 9);
            entry.Local = LocalTimeOfText(ColumnText(row, 10));
            entry.Picture = Utf8ToGbk(ColumnText(row, 11));
            stay.Entry = std::move(entry);
        }
        openStays_.push_back(std::move(stay));
    }
    if (step != SQLITE_DONE) {
        failure = Failure(db_);
        return false;
    }
    return true;
}

bool ParkingStore::Start() {
    if (db_ == nullptr)
        return true; // nothing to write: every write is taken at once
    return worker_.Start([this] { Run(); });
}

std::uint64_t ParkingStore::OpenStay(const StayRecord& stay) {
    Write write;
    write.Opens = true;
    write.Stay = stay;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::CloseStay(std::uint64_t stayId, StayState state,
                                      const std::optional<GateEnd>& exit, std::int64_t minutes,
                                      std::int64_t dueFen) {
    Write write;
    write.Stay.StayId = stayId;
    write.Stay.State = state;
    write.Stay.Exit = exit;
    write.Stay.Minutes = minutes;
    write.Stay.DueFen = dueFen;
    return Queue(std::move(write));
}

std::uint64_t ParkingStore::Queue(Write write) {
    auto lock = worker_.Lock();
    write.Ticket = ++lastTicket_;
    const std::uint64_t ticket = write.Ticket;
    if (db_ == nullptr) {
        committed_.store(ticket);
        return ticket;
    }
    queue_.push_back(std::move(write));
    lock.unlock();
    worker_.Wake();
    return ticket;
}

std::size_t ParkingStore::Waiting() const {
    const auto lock = worker_.Lock();
    return queue_.size();
}

bool ParkingStore::CommitBatch(const std::vector<Write>& batch, std::string& failure) {
    if (!Exec(db_, "BEGIN IMMEDIATE")) {
        failure = Failure(db_);
        return false;
    }
    Statement insert(db_, kInsertStay);
    Statement close(db_, kCloseStay);
    bool ok = insert.Ready() && close.Ready();
    for (const Write& write : batch) {
        if (!ok)
            break;
        const StayRecord& stay = write.Stay;
        Statement& statement = write.Opens ? insert : close;
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
        const auto id = static_cast<std::int64_t>(stay.StayId);
        const std::string state(StayStateWord(stay.State));
        if (write.Opens)
            ok = insert.Number(1, id) && insert.Text(2, state) && insert.Gbk(3, stay.Plate) &&
                 insert.Gbk(4, stay.Category) && insert.Text(5, stay.Decision) &&
                 insert.Number(6, stay.Pays ? 1 : 0) &&
                 insert.Number(7, stay.Blacklisted ? 1 : 0) && BindEnd(insert, 8, stay.Entry) &&
                 BindEnd(insert, 13, stay.Exit) && insert.Number(18, stay.Minutes) &&
                 insert.Number(19, stay.DueFen) && insert.Done();
        else
            ok = close.Number(1, id) && close.Text(2, state) && BindEnd(close, 3, stay.Exit) &&
                 close.Number(8, stay.Minutes) && close.Number(9, stay.DueFen) && close.Done();
    }
    if (ok && Exec(db_, "COMMIT"))
        return true;
    failure = Failure(db_);
    Exec(db_, "ROLLBACK");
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
            stopping = !worker_.Wait(lock, [this] { return !queue_.empty(); });
            if (queue_.empty())
                return;
            for (std::size_t i = 0; i < queue_.size() && i < kMostInOneCommit; ++i)
                batch.push_back(queue_[i]);
        }
        std::string failure;
        bool committed = false;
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
            queue_.erase(queue_.begin(),
                         queue_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
            committed_.store(batch.back().Ticket);
            if (failing) {
                failing = false;
                lock.unlock();
                DebugLog(Utf8ToGbk("停车记录库写入恢复"));
                lock.lock();
            }
            pause = kFirstPause;
            continue;
        }
        if (!failing) {
            failing = true;
            lock.unlock();
            LogStoreError("写入失败，稍后重试", failure);
            lock.lock();
        }
        if (stopping)
            return; // tried once more at the stop: what is left is lost with the run
        const auto until = std::chrono::steady_clock::now() + pause;
        pause = std::min(pause * 2, kLongestPause);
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
        last = lastTicket_;
    }
    while (committed_.load() < last && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker_.Stop();
    const std::uint64_t committed = committed_.load();
    if (committed >= last)
        return true;
    ErrorLog(Utf8ToGbk("停车记录库退出时有 ") +
             DecimalText(static_cast<long long>(last - committed)) + Utf8ToGbk(" 条写入未能保存"));
    return false;
}

} // namespace tavo
