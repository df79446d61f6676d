// The booth's words: what the guard decides for a car at the exit (a payment), what the guard
// changes among the cars inside (a stay change), a stored-value car's top-up, the guard's shift,
// and the sums the booth shows (a shift's takings, a report's days, the passages of a range).
// Here so that parking/ (the store, the sums, the export), station/ (the booth on the window
// thread), upload/ (the events) and app/ (the windows) speak of the same things.
//
// Money is whole fen. Texts are GBK inside the station (the store keeps UTF-8). Each payment,
// stay change and top-up has an id from the same sequence as the recognitions' (ResultIds), which
// is also its event's id: the store keeps a row once per id (a second write of the same id is no
// second row) and the site's server drops a second copy of an event by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/ParkingTerms.h"
#include "common/VehicleTerms.h"
#include "vehicles/PlateIndex.h"

namespace tavo {

// How a fee was paid. A decision that paid nothing (免费放行, 取消) is `free` or `none`.
enum class PayWay : std::uint8_t {
    Cash,    // 现金
    Qr,      // 扫码, as the guard says
    Balance, // from a 储值车's balance
    Free,    // released without paying, with a reason
    None,    // 取消: nothing paid, the stay open again
};

// "cash", "qr", "balance", "free", "none". ASCII.
std::string_view PayWayWord(PayWay way);
bool PayWayOfWord(std::string_view word, PayWay& way);

// What the guard (or a balance) decided for a car at the exit.
enum class BoothAction : std::uint8_t {
    Paid,        // 收费放行: paid = due
    Reduced,     // 减免: paid < due, with a reason
    Released,    // 免费放行: paid 0, with a reason
    Cancelled,   // 取消: nothing paid; the stay closed by the exit read is open again
    FromBalance, // a 储值车 paid from its balance at the camera, without the guard
};

// "paid", "reduced", "released", "cancelled", "balance". ASCII.
std::string_view BoothActionWord(BoothAction action);
bool BoothActionOfWord(std::string_view word, BoothAction& action);

// One decision at the exit. A fee shared by a balance and cash is two rows with the same id
// (one a way); every other decision is one row.
struct Payment {
    std::string Id;           // ASCII, the event's id; with Way the row's key
    std::uint64_t StayId = 0; // the stay paid for; 0 when none (a denied car, a noentry charged)
    std::string ExitId;       // the exit read's recognition id
    GbkBytes PlateRead;       // as the exit camera read it
    GbkBytes PlateCorrected;  // as the guard corrected it; empty when not corrected
    GbkBytes Category;        // 临时车, 月租车, 免费车, 储值车, 黑名单
    BoothAction Action = BoothAction::Paid;
    PayWay Way = PayWay::Cash;
    std::int64_t DueFen = 0;  // the whole fee of the stay (the same on both rows of a shared fee)
    std::int64_t PaidFen = 0; // what this way paid
    GbkBytes Reason;          // required for Reduced and Released; empty otherwise
    GbkBytes Operator;
    std::uint64_t ShiftId = 0;
    std::int64_t UtcMilliseconds = 0;
    LocalTime Local;
    bool EventQueued = false; // its event is in the outbox (a start queues those that are not)
    // Way Balance: the 储值车's plate as the list writes it, whose balance paid (a balance's key,
    // as a top-up's Plate); empty otherwise.
    GbkBytes ListedPlate;
};

// What the guard changed among the cars inside.
enum class StayChangeKind : std::uint8_t {
    ManualEntry,    // 补录入场: a stay added by hand
    Removed,        // 删除: a ghost stay closed as removed
    PlateCorrected, // 修正车牌: a stay's plate corrected
};

// "manualEntry", "removed", "plateCorrected". ASCII.
std::string_view StayChangeWord(StayChangeKind kind);
bool StayChangeOfWord(std::string_view word, StayChangeKind& kind);

struct StayChange {
    std::string Id; // ASCII, the event's id and the row's key
    StayChangeKind Kind = StayChangeKind::ManualEntry;
    std::uint64_t StayId = 0;
    GbkBytes Plate;    // the stay's plate after the change
    GbkBytes OldPlate; // PlateCorrected: before; empty otherwise
    // ManualEntry: the entry's time the guard gave.
    std::int64_t EntryUtcMilliseconds = 0;
    LocalTime EntryLocal;
    GbkBytes Reason; // required
    GbkBytes Operator;
    std::uint64_t ShiftId = 0;
    std::int64_t UtcMilliseconds = 0; // when the guard changed it
    LocalTime Local;
    bool EventQueued = false;
};

// A 储值车's top-up (a negative amount undoes a wrong one; a balance never goes below 0).
struct TopUp {
    std::string Id; // ASCII, its id and the row's key
    GbkBytes Plate; // the listed plate
    std::int64_t AmountFen = 0;
    GbkBytes Operator;
    std::uint64_t ShiftId = 0;
    std::int64_t UtcMilliseconds = 0;
    LocalTime Local;
};

// A guard's shift: opened when the operator's name is given, closed by 交班.
struct Shift {
    std::uint64_t ShiftId = 0;
    GbkBytes Operator;
    std::int64_t OpenedUtcMilliseconds = 0;
    LocalTime OpenedLocal;
    std::optional<std::int64_t> ClosedUtcMilliseconds;
    std::optional<LocalTime> ClosedLocal;
};

// Entries and exits of one category (临时车 for a car not listed).
struct CategoryPassages {
    GbkBytes Category;
    std::int64_t Entries = 0;
    std::int64_t Exits = 0;
};

// A free release's reason and how often it was given.
struct ReasonCount {
    GbkBytes Reason;
    std::int64_t Count = 0;
    std::int64_t DueFen = 0; // what those releases waived
};

// A shift's takings, as 交班 shows, exports and keeps them.
struct ShiftTakings {
    Shift Of;
    std::vector<CategoryPassages> ByCategory; // in the categories' order, then 临时车
    std::int64_t DueFen = 0;                  // the fees of the exits decided in the shift
    std::int64_t CashFen = 0;                 // received in cash
    std::int64_t QrFen = 0;                   // received by 扫码
    std::int64_t BalanceFen = 0;              // taken from balances
    std::int64_t ReducedFen = 0;              // what 减免 waived
    std::int64_t FreeCount = 0;               // 免费放行
    std::int64_t FreeFen = 0;                 // what they waived
    std::vector<ReasonCount> FreeReasons;     // most given first, then by reason
    std::int64_t NoEntryCount = 0;
    std::int64_t NoExitCount = 0;
    std::int64_t CarsInsideNow = 0;
};

// One day and category of a report.
struct ReportDay {
    std::string Date; // yyyy-mm-dd, local
    GbkBytes Category;
    std::int64_t Entries = 0;
    std::int64_t Exits = 0;
    std::int64_t DueFen = 0;
    std::int64_t ReceivedFen = 0; // cash, 扫码 and balance
    std::int64_t FreeFen = 0;     // waived by 免费放行 and 减免
};

// A stay of a range, as the report lists it.
struct Passage {
    std::uint64_t StayId = 0;
    StayState State = StayState::Inside;
    GbkBytes Plate;
    GbkBytes Category;
    std::optional<LocalTime> EntryLocal;
    GbkBytes EntryPicture; // path relative to the program folder, as the store names it
    std::optional<LocalTime> ExitLocal;
    GbkBytes ExitPicture;
    std::int64_t Minutes = 0;
    std::int64_t DueFen = 0;
    std::int64_t PaidFen = 0;
};

// An open stay as the booth's 场内车辆 page lists it.
struct InsideRow {
    std::uint64_t StayId = 0;
    GbkBytes Plate;
    GbkBytes Category;
    LocalTime EntryLocal;
    std::int64_t EntryUtcMilliseconds = 0;
    GbkBytes EntryPicture;
    bool Manual = false; // added by hand
};

// Why a car at the exit waits for the guard.
enum class ExitWhy : std::uint8_t {
    Due,          // a fee is due
    BalanceShort, // a 储值车 whose balance paid part: the rest is due
    NoEntry,      // no entry found
    Denied,       // a 黑名单 car: owes nothing, the guard lets it out with a reason or cancels
    Expired,      // a listed car past its end date (pays as a 临时车)
    NotYet,       // a listed car before its start date (likewise)
};

// A car that could be the one at an exit without an entry.
struct ExitCandidate {
    std::uint64_t StayId = 0;
    GbkBytes Plate;
    std::int64_t EntryUtcMilliseconds = 0;
    LocalTime EntryLocal;
    GbkBytes EntryPicture;
    MatchKind FoundBy = MatchKind::None; // look-alike or province step; None: by differences
    int Differences = 0;                 // characters that differ (1 or 2); 0 for the steps
};

// A car at the exit waiting for the guard, as the exit window shows it.
struct ExitCase {
    std::uint64_t CaseNo = 0; // the booth's number for it, from 1; the window acts by it
    ExitWhy Why = ExitWhy::Due;
    std::string ExitId; // the exit read's id
    GbkBytes PlateRead;
    GbkBytes PlateCorrected; // empty until the guard corrects it
    GbkBytes Category;
    VehicleDecision Decision = VehicleDecision::Unknown;
    std::uint64_t StayId = 0; // 0 while none is found (noentry)
    std::optional<LocalTime> EntryLocal;
    GbkBytes EntryPicture; // full pictures, relative to the program folder
    GbkBytes ExitPicture;
    LocalTime ExitLocal;
    std::int64_t Minutes = 0;
    std::int64_t DueFen = 0;               // the stay's whole fee
    std::int64_t FromBalanceFen = 0;       // what the balance paid already (BalanceShort)
    std::int64_t RestFen = 0;              // what the guard is to take: DueFen - FromBalanceFen
    std::vector<ExitCandidate> Candidates; // NoEntry: best first
};

} // namespace tavo
