// The report read from the database file with a read-only connection of its own.
#include "parking/ParkingReports.h"

#include <sqlite3.h>

#include <cstdio>
#include <unordered_map>

#include "common/GbkText.h"
#include "common/VehicleTerms.h"
#include "parking/ParkingStore.h"
#include "parking/ShiftSums.h"

namespace tavo {

namespace {

// How long a statement waits for the writer's lock (a checkpoint).
constexpr int kBusyMilliseconds = 5000;
// Stays or payments summed at a time: the days are summed in pieces, never the range at once.
constexpr std::size_t kPiece = 10'000;

constexpr const char* kStays =
    "SELECT id, state, plate, category, decision, pays, blacklisted,"
    " entry_id, entry_plate, entry_utc_ms, entry_time, entry_picture,"
    " exit_id, exit_plate, exit_utc_ms, exit_time, exit_picture, minutes, due_fen"
    " FROM stays WHERE (entry_time >= ?1 AND entry_time < ?2) OR (exit_time >= ?1 AND exit_time < "
    "?2)"
    " ORDER BY COALESCE(entry_time, exit_time), id";

// A payment's rows one after the other (ordered by id), for the days.
constexpr const char* kPayments =
    "SELECT id, way, action, IFNULL(stay_id, 0), category, due_fen, paid_fen, reason, utc_ms, time"
    " FROM payments WHERE time >= ?1 AND time < ?2 ORDER BY id, way";

// What each stay's payments paid: a stay of the range is paid at or after its first read, so
// from the range's first day on.
constexpr const char* kPaidByStay = "SELECT stay_id, SUM(paid_fen) FROM payments"
                                    " WHERE time >= ?1 AND stay_id IS NOT NULL GROUP BY stay_id";

// The connection, closed when it goes.
class ReadOnlyDatabase {
public:
    ~ReadOnlyDatabase() {
        if (db_ != nullptr)
            sqlite3_close(db_);
    }
    bool Open(const std::filesystem::path& file, std::string& failure) {
        const std::u8string path = file.u8string();
        const std::string utf8(path.begin(), path.end());
        if (sqlite3_open_v2(utf8.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            failure = Failure();
            return false;
        }
        sqlite3_busy_timeout(db_, kBusyMilliseconds);
        return true;
    }
    sqlite3* get() const { return db_; }
    std::string Failure() const {
        return db_ != nullptr ? std::string(sqlite3_errmsg(db_)) : std::string("out of memory");
    }

private:
    sqlite3* db_ = nullptr;
};

class Query {
public:
    Query(sqlite3* db, const char* sql) {
        ready_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK && stmt_ != nullptr;
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Bind(int at, const std::string& utf8) {
        return ready_ && sqlite3_bind_text(stmt_, at, utf8.data(), static_cast<int>(utf8.size()),
                                           SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // The next row: SQLITE_ROW, SQLITE_DONE, or the failure's code.
    int Step() { return ready_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::int64_t Number(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        if (text == nullptr)
            return std::string();
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    GbkBytes Gbk(int column) const { return Utf8ToGbk(Text(column)); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ready_ = false;
};

// A `yyyy-mm-dd` date; false for any other text.
bool DateOfText(const std::string& text, CalendarDate& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[at] < '0' || text[at] > '9')
            return false;
    date = {std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
            std::stoi(text.substr(8, 2))};
    return IsValidDate(date);
}

std::string DateText(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return text;
}

// A `yyyy-mm-dd hh:nn:ss.zzz` text back into its parts; all zeros when it is not one.
LocalTime LocalTimeOf(const std::string& text) {
    LocalTime time;
    int parts[7] = {};
    if (text.size() == 23 &&
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &parts[0], &parts[1], &parts[2],
                    &parts[3], &parts[4], &parts[5], &parts[6]) == 7)
        time = {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    return time;
}

// A gate's end from five columns from `first` on (id, plate, utc, time, picture); none when the
// id and the time are null.
std::optional<GateEnd> EndOf(const Query& row, int first) {
    if (row.IsNull(first) && row.IsNull(first + 3))
        return std::nullopt;
    GateEnd end;
    end.Id = row.Gbk(first);
    end.Plate = row.Gbk(first + 1);
    end.UtcMilliseconds = row.Number(first + 2);
    end.Local = LocalTimeOf(row.Text(first + 3));
    end.Picture = row.Gbk(first + 4);
    return end;
}

StayRecord StayOf(const Query& row) {
    StayRecord stay;
    stay.StayId = static_cast<std::uint64_t>(row.Number(0));
    StayStateOfWord(row.Text(1), stay.State);
    stay.Plate = row.Gbk(2);
    stay.Category = row.Gbk(3);
    stay.Decision = row.Text(4);
    stay.Pays = row.Number(5) != 0;
    stay.Blacklisted = row.Number(6) != 0;
    stay.Entry = EndOf(row, 7);
    stay.Exit = EndOf(row, 12);
    stay.Minutes = row.Number(17);
    stay.DueFen = row.Number(18);
    return stay;
}

Passage PassageOf(const StayRecord& stay) {
    Passage passage;
    passage.StayId = stay.StayId;
    passage.State = stay.State;
    passage.Plate = stay.Plate;
    passage.Category = stay.Category;
    if (stay.Entry) {
        passage.EntryLocal = stay.Entry->Local;
        passage.EntryPicture = stay.Entry->Picture;
    }
    if (stay.Exit) {
        passage.ExitLocal = stay.Exit->Local;
        passage.ExitPicture = stay.Exit->Picture;
    }
    passage.Minutes = stay.Minutes;
    passage.DueFen = stay.DueFen;
    return passage;
}

Payment PaymentOf(const Query& row) {
    Payment payment;
    payment.Id = row.Text(0);
    PayWayOfWord(row.Text(1), payment.Way);
    BoothActionOfWord(row.Text(2), payment.Action);
    payment.StayId = static_cast<std::uint64_t>(row.Number(3));
    payment.Category = row.Gbk(4);
    payment.DueFen = row.Number(5);
    payment.PaidFen = row.Number(6);
    payment.Reason = row.Gbk(7);
    payment.UtcMilliseconds = row.Number(8);
    payment.Local = LocalTimeOf(row.Text(9));
    return payment;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Whether a stay's plate or exit plate holds the part (UTF-8, upper case; never splits a
// character, as GBK's trail bytes could).
bool Holds(const Query& row, const std::string& part) {
    return part.empty() || UpperAscii(row.Text(2)).find(part) != std::string::npos ||
           UpperAscii(row.Text(13)).find(part) != std::string::npos;
}

} // namespace

bool ReadReportRange(const std::filesystem::path& db, const std::string& firstDate,
                     const std::string& lastDate, GbkView platePart, std::vector<ReportDay>& days,
                     std::vector<Passage>& passages, std::string& failure, bool* cut) {
    days.clear();
    passages.clear();
    if (cut != nullptr)
        *cut = false;
    CalendarDate first;
    CalendarDate last;
    if (!DateOfText(firstDate, first) || !DateOfText(lastDate, last) || last < first) {
        failure = "not a range of dates: " + firstDate + " .. " + lastDate;
        return false;
    }
    // Times are `yyyy-mm-dd hh:nn:ss.zzz`: the range's are those from its first day up to the
    // day after its last.
    const std::string from = DateText(first);
    const std::string until = DateText(DateOfDays(DaysSinceEpoch(last) + 1));
    const std::string part = UpperAscii(GbkToUtf8(TrimText(platePart)));

    ReadOnlyDatabase database;
    if (!database.Open(db, failure))
        return false;
    // One read transaction: the stays and the payments as of one moment.
    if (sqlite3_exec(database.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure = database.Failure();
        return false;
    }
    const auto fail = [&database, &failure, &days, &passages] {
        failure = database.Failure();
        days.clear();
        passages.clear();
        return false;
    };

    Query stays(database.get(), kStays);
    if (!stays.Bind(1, from) || !stays.Bind(2, until))
        return fail();
    std::vector<StayRecord> piece;
    int step;
    while ((step = stays.Step()) == SQLITE_ROW) {
        piece.push_back(StayOf(stays));
        if (Holds(stays, part)) {
            if (passages.size() < kMostReportPassages)
                passages.push_back(PassageOf(piece.back()));
            else if (cut != nullptr)
                *cut = true;
        }
        if (piece.size() >= kPiece) {
            days = MergeReportDays(days, SumReport(piece, {}, from, lastDate));
            piece.clear();
        }
    }
    if (step != SQLITE_DONE)
        return fail();
    days = MergeReportDays(days, SumReport(piece, {}, from, lastDate));

    Query payments(database.get(), kPayments);
    if (!payments.Bind(1, from) || !payments.Bind(2, until))
        return fail();
    std::vector<Payment> rows;
    while ((step = payments.Step()) == SQLITE_ROW) {
        Payment row = PaymentOf(payments);
        // A piece ends only between decisions: both rows of one fee are summed together.
        if (rows.size() >= kPiece && rows.back().Id != row.Id) {
            days = MergeReportDays(days, SumReport({}, rows, from, lastDate));
            rows.clear();
        }
        rows.push_back(std::move(row));
    }
    if (step != SQLITE_DONE)
        return fail();
    days = MergeReportDays(days, SumReport({}, rows, from, lastDate));

    std::unordered_map<std::uint64_t, std::size_t> passageOf;
    for (std::size_t i = 0; i < passages.size(); ++i)
        passageOf.emplace(passages[i].StayId, i);
    Query paid(database.get(), kPaidByStay);
    if (!paid.Bind(1, from))
        return fail();
    while ((step = paid.Step()) == SQLITE_ROW) {
        const auto found = passageOf.find(static_cast<std::uint64_t>(paid.Number(0)));
        if (found != passageOf.end())
            passages[found->second].PaidFen = paid.Number(1);
    }
    if (step != SQLITE_DONE)
        return fail();
    sqlite3_exec(database.get(), "COMMIT", nullptr, nullptr, nullptr);
    return true;
}

} // namespace tavo
