// The booth: the exit's cases, the guard's decisions, the cars inside corrected, the shift.
#include "station/Booth.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "camera/PlateCallback.h"
#include "common/GbkText.h"
#include "common/NumberText.h"
#include "common/ResultId.h"
#include "common/tavoLogUnit.h"
#include "parking/BoothExport.h"
#include "parking/ExitCandidates.h"
#include "parking/ParkingRules.h"
#include "parking/ShiftSums.h"
#include "parking/Tariff.h"
#include "records/DecisionText.h"
#include "upload/BoothEvent.h"
#include "upload/UploadEvent.h"
#include "vehicles/VehicleList.h"

namespace tavo {

namespace {

// Candidates a noentry case lists at most.
constexpr std::size_t kMostCandidates = 5;

// A local time as a UTC instant, by this computer's offset then.
std::int64_t UtcOfLocal(const LocalTime& local) {
    using namespace std::chrono;
    // Builds the calendar day as days since the epoch, then adds the clock fields, so the sum is
    // the local wall time counted as if it were UTC.
    const sys_days day{year{local.year} / month{static_cast<unsigned>(local.month)} /
                       std::chrono::day{static_cast<unsigned>(local.day)}};
    const auto instant = day + hours{local.hour} + minutes{local.minute} + seconds{local.second} +
                         milliseconds{local.millisecond};
    // The local clock runs ahead of UTC by the offset, so the offset is subtracted. For example,
    // an offset of +480 minutes takes off 480 × 60 × 1000 = 28,800,000 ms.
    return duration_cast<milliseconds>(instant.time_since_epoch()).count() -
           static_cast<std::int64_t>(LocalUtcOffsetMinutes(local)) * 60 * 1000;
}

// date.ok() rejects days that do not exist, such as the 31st of a 30-day month or 29 February
// outside a leap year. The remaining bounds reject years before 2000, second 60 and any negative
// field. A negative month or day turns into a huge unsigned value, and ok() then fails.
bool ValidLocal(const LocalTime& local) {
    using namespace std::chrono;
    const year_month_day date{year{local.year}, month{static_cast<unsigned>(local.month)},
                              day{static_cast<unsigned>(local.day)}};
    return local.year >= 2000 && local.year <= 9999 && date.ok() && local.hour >= 0 &&
           local.hour < 24 && local.minute >= 0 && local.minute < 60 && local.second >= 0 &&
           local.second < 60 && local.millisecond >= 0 && local.millisecond < 1000;
}

// A plate the guard typed: trimmed, and one a camera could read (not empty, not too long).
bool PlateOf(GbkView typed, GbkBytes& plate, PlateKey& key) {
    // The check on key.Size keeps out text that normalises successfully but leaves nothing to
    // match on.
    plate = TrimText(typed);
    return !plate.empty() && NormalisePlate(plate, key) && key.Size > 0;
}

// Returns UTF-8 text that callers convert to GBK. A value outside the enum falls through to an
// empty string.
const char* ActionText(BoothAction action) {
    switch (action) {
    case BoothAction::Paid:
        return "收费放行";
    case BoothAction::Reduced:
        return "减免";
    case BoothAction::Released:
        return "免费放行";
    case BoothAction::Cancelled:
        return "取消";
    case BoothAction::FromBalance:
        return "余额扣费";
    }
    return "";
}

// The debug-log line of a decision's row.
GbkBytes PaymentLogText(const Payment& row) {
    // Builds one line: action, plate read, and then the corrected plate only when one was set.
    // Then come due and paid in yuan and the pay way, followed by the reason only when given, and
    // last the operator and the row's id.
    GbkBytes text =
        Utf8ToGbk("岗亭") + Utf8ToGbk(ActionText(row.Action)) + Utf8ToGbk("：") + row.PlateRead;
    if (!row.PlateCorrected.empty())
        text += Utf8ToGbk("（改为 ") + row.PlateCorrected + Utf8ToGbk("）");
    text += Utf8ToGbk(" 应收 ") + YuanText(row.DueFen) + Utf8ToGbk(" 实收 ") +
            YuanText(row.PaidFen) + Utf8ToGbk(" ") + AsGbk(PayWayWord(row.Way));
    if (!row.Reason.empty())
        text += Utf8ToGbk(" 原因 ") + row.Reason;
    text += Utf8ToGbk(" 值班员 ") + row.Operator + Utf8ToGbk(" 编号 ") + AsGbk(row.Id);
    return text;
}

// Same layout for a change to the cars inside. The old plate appears only when the change carries
// one, and an unknown kind leaves the action word empty.
GbkBytes ChangeLogText(const StayChange& change) {
    const char* what = "";
    switch (change.Kind) {
    case StayChangeKind::ManualEntry:
        what = "补录入场";
        break;
    case StayChangeKind::Removed:
        what = "删除";
        break;
    case StayChangeKind::PlateCorrected:
        what = "修正车牌";
        break;
    }
    GbkBytes text = Utf8ToGbk("岗亭") + Utf8ToGbk(what) + Utf8ToGbk("：") + change.Plate;
    if (!change.OldPlate.empty())
        text += Utf8ToGbk("（原 ") + change.OldPlate + Utf8ToGbk("）");
    text += Utf8ToGbk(" 停车编号 ") + DecimalText(static_cast<long long>(change.StayId)) +
            Utf8ToGbk(" 原因 ") + change.Reason + Utf8ToGbk(" 值班员 ") + change.Operator +
            Utf8ToGbk(" 编号 ") + AsGbk(change.Id);
    return text;
}

// The order of the checks sets the priority. A denied car with no entry is Denied, and an expired
// car with no entry is NoEntry. Only a car that is none of these is judged by what is left to pay.
ExitWhy WhyOf(const GateDecision& gate, std::int64_t restFen) {
    if (gate.Read.Decision == VehicleDecision::Denied)
        return ExitWhy::Denied;
    if (gate.Step.Outcome == ParkingOutcome::NoEntry)
        return ExitWhy::NoEntry;
    if (gate.Read.Decision == VehicleDecision::Expired)
        return ExitWhy::Expired;
    if (gate.Read.Decision == VehicleDecision::NotYet)
        return ExitWhy::NotYet;
    // A 储值车 whose balance paid a part, or nothing (a balance of 0).
    return restFen > 0 && gate.Step.HasBalance ? ExitWhy::BalanceShort : ExitWhy::Due;
}

} // namespace

// Holds references only, so the three objects must outlive the booth.
Booth::Booth(ParkingAtGate& parking, EventUpload& upload, ListInUse& vehicles)
    : parking_(parking), upload_(upload), vehicles_(vehicles) {}

// Rebuilds the booth's memory from the store and resends what the store still holds as unqueued.
// It must run before the reads and desk calls that rely on the open stays, the shift and the
// balances.
void Booth::Start() {
    ParkingStore& store = parking_.Store();
    for (const StayRecord& stay : store.OpenStays())
        open_[stay.StayId] = stay;
    // New shifts continue numbering after those already stored, so ids are not reused across a
    // restart.
    nextShiftId_ = store.NextShiftId();
    if (store.ShiftLeftOpen()) {
        // The shift goes on across a restart: its takings so far are the store's.
        shift_ = store.ShiftLeftOpen();
        shiftPayments_ = store.ShiftPayments();
        for (const StayRecord& stay : store.ShiftStays())
            shiftStays_[stay.StayId] = stay;
    }
    // Balances are keyed by the listed plate, the same key PayFromBalance and TopUpBalance use.
    for (const PlateBalance& balance : store.Balances())
        balances_[balance.Plate] = balance.BalanceFen;
    // Published at once so the gate side decides balance payments from the stored amounts.
    PublishBalances();
    // The events a power cut kept from the outbox, in their order; a decision's rows are one.
    const std::vector<Payment>& payments = store.UnqueuedPayments();
    // Groups the rows by id while keeping the order in which ids were first seen. For example,
    // rows A1, B, A2 give the order [A, B], with A holding [A1, A2], so A's balance row and guard
    // row go out as one event.
    std::vector<std::string> order;
    std::map<std::string, std::vector<Payment>> rows;
    for (const Payment& row : payments) {
        if (rows.find(row.Id) == rows.end())
            order.push_back(row.Id);
        rows[row.Id].push_back(row);
    }
    // Each id is sent once, carrying all of its rows.
    for (const std::string& id : order)
        SendPaymentEvent(rows[id]);
    for (const StayChange& change : store.UnqueuedChanges())
        SendChangeEvent(change);
}

// Ids come from the station-wide generator and are seeded with the event's time, so booth ids and
// result ids share one series.
std::string Booth::NextId(std::int64_t utcMilliseconds) const {
    char id[kResultIdSize];
    StationResultIds().Next(utcMilliseconds, id);
    return std::string(id);
}

// Marking a row queued is what stops Start from sending it again. A Written event is marked now; a
// Waiting one is marked later, by EventsRetried.
void Booth::SendEvent(const std::string& id, std::string json) {
    // A disabled feed counts as queued so the store does not keep piling up rows to resend.
    if (!upload_.On()) {
        // Without the feed no event is made: nothing is left to queue at the next start.
        parking_.Store().MarkEventQueued(id);
        return;
    }
    // A Waiting id is kept in unwritten_ until the feed reports that nothing waits any more.
    switch (upload_.RecordBoothEvent(id, std::move(json))) {
    case EventQueued::Written:
        parking_.Store().MarkEventQueued(id);
        break;
    case EventQueued::Waiting:
        unwritten_.push_back(id);
        break;
    case EventQueued::NotQueued:
        // Its line is the feed's; the row stays not queued, for the next start.
        break;
    }
}

// Marking happens only at zero waiting, never partway. If some events are still waiting, none of
// the kept ids is marked, because the booth cannot tell which of them were written.
void Booth::EventsRetried() {
    // The waiting events go in order: once none waits, the booth's are all in the outbox.
    if (unwritten_.empty() || upload_.WaitingEvents() != 0)
        return;
    for (const std::string& id : unwritten_)
        parking_.Store().MarkEventQueued(id);
    unwritten_.clear();
}

// The event takes the first row's id, which a balance row and the guard's row share. A failure to
// build or queue is only logged: the payment is already recorded, and the row stays unqueued for
// the next start.
void Booth::SendPaymentEvent(const std::vector<Payment>& rows) {
    if (rows.empty())
        return;
    try {
        SendEvent(rows.front().Id, PaymentEventJson(rows, upload_.StationName(),
                                                    LocalUtcOffsetMinutes(rows.front().Local)));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("岗亭事件未能写入：") + AsGbk(error.what()));
    }
}

// As with payments, a change already applied is not undone when its event cannot be written.
void Booth::SendChangeEvent(const StayChange& change) {
    try {
        SendEvent(change.Id, StayChangeEventJson(change, upload_.StationName(),
                                                 LocalUtcOffsetMinutes(change.Local)));
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("岗亭事件未能写入：") + AsGbk(error.what()));
    }
}

// Copies the map into a vector of pairs, in the map's iteration order.
void Booth::PublishBalances() {
    std::vector<std::pair<GbkBytes, std::int64_t>> balances(balances_.begin(), balances_.end());
    parking_.PublishBalances(balances);
}

// Returns the shift's record of a stay and creates it on first use. The new record is a copy of
// the open stay when there is one, or a bare record holding only the id when there is not, as for
// a noentry exit.
StayRecord& Booth::ShiftStay(std::uint64_t stayId) {
    const auto found = shiftStays_.find(stayId);
    if (found != shiftStays_.end())
        return found->second;
    const auto open = open_.find(stayId);
    StayRecord stay;
    stay.StayId = stayId;
    if (open != open_.end())
        stay = open->second;
    return shiftStays_[stayId] = std::move(stay);
}

// The caller's `list` holds the snapshot the found vehicle comes from, so callers keep it in scope
// while they use the pointer. A disabled list gives null.
const Vehicle* Booth::Listed(GbkView plate, VehicleListSnapshot& list) const {
    if (!vehicles_.On())
        return nullptr;
    list = vehicles_.Holder().Current();
    return list->Find(plate, false).Found;
}

// --- the reads at the gates ---

bool Booth::Recorded(const TResultRecord& record, const std::optional<GateDecision>& gate) {
    // A repeat and a result handled again were decided the first time.
    if (!gate || gate->Repeat || record.State == ResultState::Again ||
        record.State == ResultState::Repeat)
        return false;
    // The stays are kept for both lanes before the exit-only handling below.
    KeepStays(record, *gate);
    // An entry never makes a case.
    if (gate->Read.Side != Lane::Out)
        return false;
    const GateStep& step = gate->Step;
    // The balance pays at the exit, before it is known whether the guard is needed.
    std::optional<Payment> balanceRow;
    if (step.Outcome == ParkingOutcome::Out && step.FromBalanceFen > 0)
        balanceRow = PayFromBalance(record, *gate);
    // Only an Out exit owes anything. For example, a due of 1500 fen with 1000 paid from the
    // balance leaves 500, so a case waits as BalanceShort.
    const std::int64_t rest =
        step.Outcome == ParkingOutcome::Out ? step.DueFen - step.FromBalanceFen : 0;
    const VehicleDecision decision = gate->Read.Decision;
    const bool waits = rest > 0 || step.Outcome == ParkingOutcome::NoEntry ||
                       decision == VehicleDecision::Denied ||
                       decision == VehicleDecision::Expired || decision == VehicleDecision::NotYet;
    // When nothing waits and the balance paid, the stay is settled now. A car that owed nothing
    // needs no mark.
    if (!waits) {
        if (balanceRow && step.Found != nullptr)
            parking_.MarkSettled(step.Found->StayId, record.Id);
        return false;
    }
    // QueueCase appends to waiting_, so back() is the new case. The balance row kept with it lets
    // Decide reuse its id.
    QueueCase(record, *gate, WhyOf(*gate, rest));
    kept_[waiting_.back().CaseNo].BalanceRow = std::move(balanceRow);
    return true;
}

// Only a record the parking side gave a stay id changes the stays.
void Booth::KeepStays(const TResultRecord& record, const GateDecision& gate) {
    if (!record.Parking || record.Parking->StayId == 0)
        return;
    const RecordParking& parking = *record.Parking;
    const GateStep& step = gate.Step;
    GateEnd end;
    end.Id = record.Id;
    end.Plate = record.Plate;
    end.UtcMilliseconds = gate.Read.UtcMilliseconds;
    end.Local = record.ReceivedAt;
    end.Picture = record.FullPicturePath;
    // A read without a decision counts as unlisted.
    const GbkBytes category = record.Decision ? record.Decision->Category : UnlistedCategory();
    switch (step.Outcome) {
    case ParkingOutcome::In:
    case ParkingOutcome::NoExit: {
        // NoExit means the same car's earlier stay never recorded an exit. That stay is closed as
        // NoExit with the parking's minutes and leaves the open set, and then the new stay opens
        // like a normal entry.
        if (step.Outcome == ParkingOutcome::NoExit && step.Found != nullptr) {
            StayRecord& old = ShiftStay(step.Found->StayId);
            old.State = StayState::NoExit;
            old.Minutes = parking.Minutes;
            open_.erase(step.Found->StayId);
        }
        StayRecord stay;
        stay.StayId = parking.StayId;
        stay.Plate = record.Plate;
        stay.Category = category;
        stay.Decision = std::string(DecisionWord(gate.Read.Decision));
        stay.Pays = step.Pays;
        stay.Blacklisted = gate.Read.Blacklisted;
        stay.Entry = end;
        // The open set and the shift's stays each get their own copy.
        open_[stay.StayId] = stay;
        shiftStays_[stay.StayId] = std::move(stay);
        break;
    }
    // The stay leaves the open set but stays with the shift, where the takings and a case's reopen
    // need it.
    case ParkingOutcome::Out: {
        StayRecord& stay = ShiftStay(parking.StayId);
        stay.State = StayState::Out;
        stay.Exit = end;
        stay.Minutes = step.Minutes;
        stay.DueFen = step.DueFen;
        // Its entry stays with the shift's stays (and with a case for the guard).
        open_.erase(parking.StayId);
        break;
    }
    // A noentry exit has no open stay, so ShiftStay makes a fresh record, and the plate and
    // category come from the exit read.
    case ParkingOutcome::NoEntry: {
        StayRecord& stay = ShiftStay(parking.StayId);
        stay.State = StayState::NoEntry;
        stay.Plate = record.Plate;
        stay.Category = category;
        stay.Exit = end;
        break;
    }
    // These outcomes change no stay.
    case ParkingOutcome::None:
    case ParkingOutcome::Full:
    case ParkingOutcome::Repeat:
        break;
    }
}

// Records the balance row at once, with the row id taken from the exit's time. Without a shift
// open, the row carries no operator or shift.
std::optional<Payment> Booth::PayFromBalance(const TResultRecord& record,
                                             const GateDecision& gate) {
    const GateStep& step = gate.Step;
    Payment row;
    row.Id = NextId(gate.Read.UtcMilliseconds);
    row.StayId = step.Found != nullptr ? step.Found->StayId : 0;
    row.ExitId = GbkToUtf8(record.Id);
    row.PlateRead = record.Plate;
    row.Category = record.Decision ? record.Decision->Category : UnlistedCategory();
    row.ListedPlate = record.Decision ? record.Decision->ListedPlate : GbkBytes();
    row.Action = BoothAction::FromBalance;
    row.Way = PayWay::Balance;
    row.DueFen = step.DueFen;
    row.PaidFen = step.FromBalanceFen;
    if (shift_) {
        row.Operator = shift_->Operator;
        row.ShiftId = shift_->ShiftId;
    }
    row.UtcMilliseconds = gate.Read.UtcMilliseconds;
    row.Local = record.ReceivedAt;
    // operator[] starts a missing plate at 0, and the result is held at 0 or above. For example, a
    // balance of 800 paying 1000 leaves 0.
    std::int64_t& balance = balances_[row.ListedPlate];
    balance = std::max<std::int64_t>(0, balance - row.PaidFen);
    PublishBalances();
    // Stored before any event, so a restart finds it unqueued and resends it.
    parking_.Store().RecordPayment({row});
    shiftPayments_.push_back(row);
    DebugLog(PaymentLogText(row));
    // A balance that paid the whole fee is the decision; one that paid a part waits for the
    // guard's, whose row shares its id and whose event carries both.
    if (step.DueFen - step.FromBalanceFen <= 0)
        SendPaymentEvent({row});
    return row;
}

// Builds what the desk shows in the ExitCase. CaseKept holds what is needed to undo the exit,
// under the same case number.
void Booth::QueueCase(const TResultRecord& record, const GateDecision& gate, ExitWhy why) {
    const GateStep& step = gate.Step;
    ExitCase exitCase;
    // Case numbers only grow within a run, so a number found by FindCase is never a reused one.
    exitCase.CaseNo = nextCaseNo_++;
    exitCase.Why = why;
    exitCase.ExitId = GbkToUtf8(record.Id);
    exitCase.PlateRead = record.Plate;
    exitCase.Category = record.Decision ? record.Decision->Category : UnlistedCategory();
    exitCase.Decision = gate.Read.Decision;
    exitCase.ExitPicture = record.FullPicturePath;
    exitCase.ExitLocal = record.ReceivedAt;
    CaseKept kept;
    kept.ExitUtcMilliseconds = gate.Read.UtcMilliseconds;
    kept.Exit.Id = record.Id;
    kept.Exit.Plate = record.Plate;
    kept.Exit.UtcMilliseconds = gate.Read.UtcMilliseconds;
    kept.Exit.Local = record.ReceivedAt;
    kept.Exit.Picture = record.FullPicturePath;
    kept.ListedPlate = record.Decision ? record.Decision->ListedPlate : GbkBytes();
    // Only an exit that closed a stay carries fee fields and a closed car. The copy of its shift
    // stay lets Cancel or a plate correction reopen the stay as it was.
    if (step.Outcome == ParkingOutcome::Out && step.Found != nullptr) {
        const InsideCar& car = *step.Found;
        exitCase.StayId = car.StayId;
        exitCase.Minutes = step.Minutes;
        exitCase.DueFen = step.DueFen;
        exitCase.FromBalanceFen = step.FromBalanceFen;
        exitCase.RestFen = step.DueFen - step.FromBalanceFen;
        const auto entry = shiftStays_.find(car.StayId);
        if (entry != shiftStays_.end() && entry->second.Entry) {
            exitCase.EntryLocal = entry->second.Entry->Local;
            exitCase.EntryPicture = entry->second.Entry->Picture;
        }
        kept.Closed = car;
        kept.ClosedStay = ShiftStay(car.StayId);
    } else if (step.Outcome == ParkingOutcome::NoEntry) {
        // A noentry case offers stays inside whose plates are near the one read.
        exitCase.Candidates = CandidatesFor(record.Plate);
    }
    kept_[exitCase.CaseNo] = std::move(kept);
    waiting_.push_back(std::move(exitCase));
}

// Returns an empty list when the plate does not normalise. Otherwise there are at most
// kMostCandidates, with entry time and picture added only for stays still in the open set that
// have an entry.
std::vector<ExitCandidate> Booth::CandidatesFor(GbkView plate) const {
    PlateKey key;
    if (!NormalisePlate(plate, key))
        return {};
    const CarsInsideSnapshot inside = parking_.Inside().Current();
    std::vector<ExitCandidate> candidates = NoEntryCandidates(key, *inside, kMostCandidates);
    for (ExitCandidate& candidate : candidates) {
        const auto open = open_.find(candidate.StayId);
        if (open != open_.end() && open->second.Entry) {
            candidate.EntryLocal = open->second.Entry->Local;
            candidate.EntryPicture = open->second.Entry->Picture;
        }
    }
    return candidates;
}

// --- the guard's decisions ---

ExitCase* Booth::FindCase(std::uint64_t caseNo) {
    // The returned pointer is valid only until waiting_ changes.
    for (ExitCase& exitCase : waiting_)
        if (exitCase.CaseNo == caseNo)
            return &exitCase;
    return nullptr;
}

// The callers have already checked that the case exists and that a shift is open; both are
// dereferenced here without a check.
void Booth::Decide(std::uint64_t caseNo, BoothAction action, PayWay way, std::int64_t paidFen,
                   GbkView reason) {
    ExitCase* exitCase = FindCase(caseNo);
    CaseKept& kept = kept_[caseNo];
    const std::int64_t utc = UtcMillisecondsNow();
    Payment row;
    // Reusing the balance row's id makes the two rows one decision in the store and in the event.
    row.Id = kept.BalanceRow ? kept.BalanceRow->Id : NextId(utc);
    row.StayId = exitCase->StayId;
    row.ExitId = exitCase->ExitId;
    row.PlateRead = exitCase->PlateRead;
    row.PlateCorrected = exitCase->PlateCorrected;
    row.Category = exitCase->Category;
    row.Action = action;
    row.Way = way;
    row.DueFen = exitCase->DueFen;
    row.PaidFen = paidFen;
    row.Reason = GbkBytes(reason);
    row.Operator = shift_->Operator;
    row.ShiftId = shift_->ShiftId;
    row.UtcMilliseconds = utc;
    row.Local = NowLocal();
    // The balance's row, recorded at the exit, and the guard's are one decision.
    std::vector<Payment> rows;
    if (kept.BalanceRow)
        rows.push_back(*kept.BalanceRow);
    rows.push_back(row);
    parking_.Store().RecordPayment({row});
    shiftPayments_.push_back(row);
    DebugLog(PaymentLogText(row));
    // Taken now, because the case is erased before the end.
    const std::uint64_t stayId = exitCase->StayId;
    // A cancel undoes the exit: the stay it closed opens again, and any balance paid is returned.
    if (action == BoothAction::Cancelled) {
        ReopenClosed(kept);
        // For example, 1000 fen taken from the balance at the exit comes back as a top-up of 1000
        // fen under this shift.
        if (exitCase->FromBalanceFen > 0 && !kept.ListedPlate.empty()) {
            // The car went back: what its balance paid is given back, as a top-up of its own.
            TopUp back;
            back.Id = NextId(utc);
            back.Plate = kept.ListedPlate;
            back.AmountFen = exitCase->FromBalanceFen;
            back.Operator = row.Operator;
            back.ShiftId = row.ShiftId;
            back.UtcMilliseconds = utc;
            back.Local = row.Local;
            parking_.Store().RecordTopUp(back);
            balances_[back.Plate] += back.AmountFen;
            PublishBalances();
        }
    } else {
        // A noentry exit has no stay the callbacks know: they know its read.
        parking_.MarkSettled(stayId, AsGbk(row.ExitId));
    }
    // After this erase, exitCase no longer points at anything, so only copies are used afterwards.
    kept_.erase(caseNo);
    waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                [caseNo](const ExitCase& c) { return c.CaseNo == caseNo; }));
    // Sent last, after the store, maps and settlement reflect the decision.
    SendPaymentEvent(rows);
}

// Resets Closed before the parking call, so a second call does nothing. If the parking refuses to
// reopen, the stays are left as they are.
void Booth::ReopenClosed(CaseKept& kept) {
    if (!kept.Closed)
        return;
    const InsideCar car = *kept.Closed;
    kept.Closed.reset();
    if (!parking_.Reopen(car))
        return;
    // As it was before the exit (kept with the case: a hand-over meanwhile forgets the stays).
    StayRecord stay = std::move(kept.ClosedStay);
    stay.StayId = car.StayId;
    stay.State = StayState::Inside;
    stay.Exit.reset();
    stay.Minutes = 0;
    stay.DueFen = 0;
    open_[car.StayId] = stay;
    shiftStays_[car.StayId] = std::move(stay);
}

// The checks run in order: the case gone, then no shift, then the pay way, then a denied case.
// Payment is the rest, after any balance part.
DeskResult Booth::Pay(std::uint64_t caseNo, PayWay way) {
    const ExitCase* exitCase = FindCase(caseNo);
    if (exitCase == nullptr)
        return DeskResult::Gone;
    if (!shift_)
        return DeskResult::NoOperator;
    if (way != PayWay::Cash && way != PayWay::Qr)
        return DeskResult::BadAmount;
    // A denied car owes nothing: it goes out with a reason or not at all.
    if (exitCase->Why == ExitWhy::Denied)
        return DeskResult::NeedsReason;
    Decide(caseNo, BoothAction::Paid, way, exitCase->RestFen, GbkView());
    return DeskResult::Done;
}

// The paid amount must be below the rest. With a rest of 500, any amount from 0 to 499 is accepted
// and 500 gives BadAmount. The reason is stored trimmed.
DeskResult Booth::Reduce(std::uint64_t caseNo, std::int64_t paidFen, PayWay way, GbkView reason) {
    const ExitCase* exitCase = FindCase(caseNo);
    if (exitCase == nullptr)
        return DeskResult::Gone;
    if (!shift_)
        return DeskResult::NoOperator;
    if (TrimText(reason).empty())
        return DeskResult::NeedsReason;
    if (paidFen < 0 || paidFen >= exitCase->RestFen || (way != PayWay::Cash && way != PayWay::Qr))
        return DeskResult::BadAmount;
    Decide(caseNo, BoothAction::Reduced, way, paidFen, TrimText(reason));
    return DeskResult::Done;
}

// Releases for 0 fen with the Free way, and a reason is required.
DeskResult Booth::Release(std::uint64_t caseNo, GbkView reason) {
    if (FindCase(caseNo) == nullptr)
        return DeskResult::Gone;
    if (!shift_)
        return DeskResult::NoOperator;
    if (TrimText(reason).empty())
        return DeskResult::NeedsReason;
    Decide(caseNo, BoothAction::Released, PayWay::Free, 0, TrimText(reason));
    return DeskResult::Done;
}

// No reason is needed, and Decide reopens what the exit closed.
DeskResult Booth::Cancel(std::uint64_t caseNo) {
    if (FindCase(caseNo) == nullptr)
        return DeskResult::Gone;
    if (!shift_)
        return DeskResult::NoOperator;
    Decide(caseNo, BoothAction::Cancelled, PayWay::None, 0, GbkView());
    return DeskResult::Done;
}

// Closes the chosen stay at the case's exit time. The due comes from the tariff only for a stay
// that pays. If the parking refuses to close it, the case is left untouched.
void Booth::TakeStay(ExitCase& exitCase, CaseKept& kept, const InsideCar& car) {
    const std::int64_t minutes = StayMinutes(car.EntryUtcMilliseconds, kept.ExitUtcMilliseconds);
    const std::int64_t due = car.Pays ? DueFen(parking_.Settings().Fees, minutes) : 0;
    const auto open = open_.find(car.StayId);
    if (!parking_.CloseForExit(car.StayId, kept.Exit, minutes, due))
        return;
    exitCase.StayId = car.StayId;
    exitCase.Minutes = minutes;
    exitCase.DueFen = due;
    // No balance paid for this stay, since CorrectPlate stops once a balance has paid.
    exitCase.FromBalanceFen = 0;
    exitCase.RestFen = due;
    exitCase.EntryLocal.reset();
    exitCase.EntryPicture = GbkBytes();
    if (open != open_.end()) {
        if (open->second.Entry) {
            exitCase.EntryLocal = open->second.Entry->Local;
            exitCase.EntryPicture = open->second.Entry->Picture;
        }
        exitCase.Category = open->second.Category;
    }
    // Only NoEntry turns into Due; a Denied, Expired or NotYet case keeps its reason.
    if (exitCase.Why == ExitWhy::NoEntry)
        exitCase.Why = ExitWhy::Due;
    exitCase.Candidates.clear();
    // The stay is marked Out with the shift and leaves the open set. It is kept with the case so
    // that a cancel can reopen it.
    StayRecord& stay = ShiftStay(car.StayId);
    stay.State = StayState::Out;
    stay.Exit = kept.Exit;
    stay.Minutes = minutes;
    stay.DueFen = due;
    open_.erase(car.StayId);
    kept.Closed = car;
    kept.ClosedStay = stay;
}

// Needs no open shift: it changes only the case and the stays, and records no payment.
DeskResult Booth::CorrectPlate(std::uint64_t caseNo, GbkView typed) {
    ExitCase* exitCase = FindCase(caseNo);
    if (exitCase == nullptr)
        return DeskResult::Gone;
    GbkBytes plate;
    PlateKey key;
    if (!PlateOf(typed, plate, key))
        return DeskResult::BadPlate;
    CaseKept& kept = kept_[caseNo];
    // A balance paid already for the stay read: that stay is the car's.
    if (kept.BalanceRow)
        return DeskResult::NotFound;
    // The typed plate is kept on the case even when no stay matches it, so it appears on the
    // guard's row.
    exitCase->PlateCorrected = plate;
    if (kept.Closed && PlateKeyEqual(kept.Closed->Key, key))
        return DeskResult::Done; // the stay the exit closed is this plate's
    const CarsInsideSnapshot inside = parking_.Inside().Current();
    MatchKind kind = MatchKind::None;
    // An exact match is tried first, then the looser exit match. The car is copied out of the
    // snapshot before any stay is reopened.
    const InsideCar* found = inside->FindExact(key);
    if (found == nullptr)
        found = inside->FindForExit(key, kind);
    const std::optional<InsideCar> car =
        found != nullptr ? std::optional<InsideCar>(*found) : std::nullopt;
    // The stay the misread closed was another car's: it is open again.
    ReopenClosed(kept);
    if (car) {
        TakeStay(*exitCase, kept, *car);
        return DeskResult::Done;
    }
    // No stay matches the typed plate, so the case becomes a noentry case with candidates for that
    // plate.
    exitCase->Why = ExitWhy::NoEntry;
    exitCase->StayId = 0;
    exitCase->Minutes = 0;
    exitCase->DueFen = 0;
    exitCase->RestFen = 0;
    exitCase->EntryLocal.reset();
    exitCase->EntryPicture = GbkBytes();
    exitCase->Candidates = CandidatesFor(plate);
    return DeskResult::Done;
}

// Only a stay offered as a candidate can be taken, and it must still be inside now.
DeskResult Booth::PickEntry(std::uint64_t caseNo, std::uint64_t stayId) {
    ExitCase* exitCase = FindCase(caseNo);
    if (exitCase == nullptr)
        return DeskResult::Gone;
    if (exitCase->Why != ExitWhy::NoEntry ||
        std::none_of(exitCase->Candidates.begin(), exitCase->Candidates.end(),
                     [stayId](const ExitCandidate& c) { return c.StayId == stayId; }))
        return DeskResult::NotFound;
    const CarsInsideSnapshot inside = parking_.Inside().Current();
    for (const InsideCar& car : inside->Cars()) {
        if (car.StayId != stayId)
            continue;
        TakeStay(*exitCase, kept_[caseNo], car);
        return DeskResult::Done;
    }
    return DeskResult::NotFound; // gone out or removed meanwhile
}

// Sets the owed amount to the configured noentry fee; Pay or Reduce then settles it. The case
// remains NoEntry.
DeskResult Booth::ChargeNoEntryFee(std::uint64_t caseNo) {
    ExitCase* exitCase = FindCase(caseNo);
    if (exitCase == nullptr)
        return DeskResult::Gone;
    if (exitCase->Why != ExitWhy::NoEntry)
        return DeskResult::NotFound;
    exitCase->DueFen = parking_.Settings().NoEntryFeeFen;
    exitCase->RestFen = exitCase->DueFen;
    return DeskResult::Done;
}

// --- the cars inside ---

std::vector<InsideRow> Booth::Inside() const {
    // Category, manual flag, entry time and picture come from the open set. A car inside without
    // an open record shows only its plate and times.
    const CarsInsideSnapshot inside = parking_.Inside().Current();
    std::vector<InsideRow> rows;
    rows.reserve(inside->Cars().size());
    for (const InsideCar& car : inside->Cars()) {
        InsideRow row;
        row.StayId = car.StayId;
        row.Plate = car.Plate;
        row.EntryUtcMilliseconds = car.EntryUtcMilliseconds;
        const auto open = open_.find(car.StayId);
        if (open != open_.end()) {
            row.Category = open->second.Category;
            row.Manual = open->second.Manual;
            if (open->second.Entry) {
                row.EntryLocal = open->second.Entry->Local;
                row.EntryPicture = open->second.Entry->Picture;
            }
        }
        rows.push_back(std::move(row));
    }
    // Oldest entry first, with the stay id breaking ties, so the order is the same on every call.
    std::sort(rows.begin(), rows.end(), [](const InsideRow& a, const InsideRow& b) {
        return a.EntryUtcMilliseconds != b.EntryUtcMilliseconds
                   ? a.EntryUtcMilliseconds < b.EntryUtcMilliseconds
                   : a.StayId < b.StayId;
    });
    return rows;
}

std::size_t Booth::CarsInside() const {
    return parking_.CarsInsideCount();
}

std::optional<std::int32_t> Booth::SpacesLeft() const {
    return parking_.SpacesLeft();
}

// The checks run in order: no shift, then a bad plate, then no reason, then an impossible entry
// time (reported as BadAmount), then a car already inside under exactly that plate.
DeskResult Booth::AddEntry(GbkView typed, const LocalTime& entry, GbkView reason) {
    if (!shift_)
        return DeskResult::NoOperator;
    GbkBytes plate;
    PlateKey key;
    if (!PlateOf(typed, plate, key))
        return DeskResult::BadPlate;
    if (TrimText(reason).empty())
        return DeskResult::NeedsReason;
    if (!ValidLocal(entry))
        return DeskResult::BadAmount;
    if (parking_.Inside().Current()->FindExact(key) != nullptr)
        return DeskResult::AlreadyInside;
    const std::int64_t utc = UtcMillisecondsNow();
    StayChange change;
    change.Id = NextId(utc);
    change.Kind = StayChangeKind::ManualEntry;
    // A new stay id comes from the parking side, so the manual stay does not collide with camera
    // stays.
    change.StayId = parking_.TakeStayId();
    change.Plate = plate;
    // Converted with the offset in force at the entry time, not the current one.
    change.EntryUtcMilliseconds = UtcOfLocal(entry);
    change.EntryLocal = entry;
    change.Reason = TrimText(reason);
    change.Operator = shift_->Operator;
    change.ShiftId = shift_->ShiftId;
    change.UtcMilliseconds = utc;
    change.Local = NowLocal();
    StayRecord stay;
    stay.StayId = change.StayId;
    stay.Plate = plate;
    // An unlisted manual entry pays.
    stay.Category = UnlistedCategory();
    stay.Decision = std::string(DecisionWord(VehicleDecision::Unknown));
    stay.Pays = true;
    stay.Manual = true;
    VehicleListSnapshot list;
    // A listed plate is judged as the entry camera would have judged it on the entry's day.
    if (const Vehicle* vehicle = Listed(plate, list)) {
        // As the entry camera would have decided it on the entry's day.
        const VehicleDecision decision =
            DecideForVehicle(*vehicle, CalendarDate{entry.year, entry.month, entry.day}, 0);
        stay.Category = GbkBytes(CategoryName(vehicle->Category));
        stay.Decision = std::string(DecisionWord(decision));
        stay.Pays = PaysForStay(decision, vehicle->Category);
        stay.Blacklisted = vehicle->Category == VehicleCategory::Blacklist;
    }
    GateEnd end;
    // The entry's id is the change's id, since no camera read exists.
    end.Id = GbkBytes(AsGbk(change.Id));
    end.Plate = plate;
    end.UtcMilliseconds = change.EntryUtcMilliseconds;
    end.Local = entry;
    stay.Entry = end;
    // The parking side takes the stay first, then the booth's maps follow.
    parking_.AddManual(change, stay);
    open_[stay.StayId] = stay;
    shiftStays_[stay.StayId] = stay;
    DebugLog(ChangeLogText(change));
    SendChangeEvent(change);
    return DeskResult::Done;
}

// The car is looked up in the current cars inside for its plate. The parking side can still
// refuse, for example if the car left in the meantime.
DeskResult Booth::RemoveStay(std::uint64_t stayId, GbkView reason) {
    if (!shift_)
        return DeskResult::NoOperator;
    if (TrimText(reason).empty())
        return DeskResult::NeedsReason;
    const CarsInsideSnapshot inside = parking_.Inside().Current();
    const auto car = std::find_if(inside->Cars().begin(), inside->Cars().end(),
                                  [stayId](const InsideCar& c) { return c.StayId == stayId; });
    if (car == inside->Cars().end())
        return DeskResult::NotFound;
    const std::int64_t utc = UtcMillisecondsNow();
    StayChange change;
    change.Id = NextId(utc);
    change.Kind = StayChangeKind::Removed;
    change.StayId = stayId;
    change.Plate = car->Plate;
    change.Reason = TrimText(reason);
    change.Operator = shift_->Operator;
    change.ShiftId = shift_->ShiftId;
    change.UtcMilliseconds = utc;
    change.Local = NowLocal();
    if (!parking_.Remove(change))
        return DeskResult::NotFound;
    // Marked before the erase, because ShiftStay copies from the open set, and erasing first would
    // lose the entry.
    ShiftStay(stayId).State = StayState::Removed;
    open_.erase(stayId);
    DebugLog(ChangeLogText(change));
    SendChangeEvent(change);
    return DeskResult::Done;
}

DeskResult Booth::CorrectStayPlate(std::uint64_t stayId, GbkView typed, GbkView reason) {
    if (!shift_)
        return DeskResult::NoOperator;
    GbkBytes plate;
    PlateKey key;
    if (!PlateOf(typed, plate, key))
        return DeskResult::BadPlate;
    if (TrimText(reason).empty())
        return DeskResult::NeedsReason;
    const CarsInsideSnapshot inside = parking_.Inside().Current();
    const auto car = std::find_if(inside->Cars().begin(), inside->Cars().end(),
                                  [stayId](const InsideCar& c) { return c.StayId == stayId; });
    if (car == inside->Cars().end())
        return DeskResult::NotFound;
    // The same plate on another stay is refused; retyping the stay's own plate is allowed.
    const InsideCar* same = inside->FindExact(key);
    if (same != nullptr && same->StayId != stayId)
        return DeskResult::AlreadyInside;
    const std::int64_t utc = UtcMillisecondsNow();
    StayChange change;
    change.Id = NextId(utc);
    change.Kind = StayChangeKind::PlateCorrected;
    change.StayId = stayId;
    change.Plate = plate;
    change.OldPlate = car->Plate;
    change.Reason = TrimText(reason);
    change.Operator = shift_->Operator;
    change.ShiftId = shift_->ShiftId;
    change.UtcMilliseconds = utc;
    change.Local = NowLocal();
    if (!parking_.CorrectPlate(change))
        return DeskResult::NotFound;
    // Both maps are updated so the cars-inside list and the takings show the new plate.
    if (const auto open = open_.find(stayId); open != open_.end())
        open->second.Plate = plate;
    if (const auto kept = shiftStays_.find(stayId); kept != shiftStays_.end())
        kept->second.Plate = plate;
    DebugLog(ChangeLogText(change));
    SendChangeEvent(change);
    return DeskResult::Done;
}

// --- the operator and the shift ---

GbkBytes Booth::Operator() const {
    // Empty when no shift is open.
    return shift_ ? shift_->Operator : GbkBytes();
}

// The shift is stored before the booth switches to it. The payments and stays of the last shift
// are dropped, since the takings count only the current one.
void Booth::OpenShift(GbkView name) {
    Shift shift;
    shift.ShiftId = nextShiftId_++;
    shift.Operator = GbkBytes(name);
    shift.OpenedUtcMilliseconds = UtcMillisecondsNow();
    shift.OpenedLocal = NowLocal();
    parking_.Store().OpenShift(shift);
    DebugLog(Utf8ToGbk("岗亭值班员上岗：") + shift.Operator + Utf8ToGbk(" 班次 ") +
             DecimalText(static_cast<long long>(shift.ShiftId)));
    shift_ = std::move(shift);
    shiftPayments_.clear();
    shiftStays_.clear();
}

// The name is compared after trimming; the same operator again changes nothing. A new name closes
// the current shift and opens the next, or opens the first one.
DeskResult Booth::SetOperator(GbkView name) {
    const GbkBytes trimmed = TrimText(name);
    if (trimmed.empty())
        return DeskResult::NoOperator;
    if (shift_ && shift_->Operator == trimmed)
        return DeskResult::Done;
    if (shift_)
        HandOver(trimmed);
    else
        OpenShift(trimmed);
    return DeskResult::Done;
}

// Counts stays and payments of the open shift only, together with the cars inside now.
ShiftTakings Booth::Takings() const {
    if (!shift_)
        return ShiftTakings{};
    std::vector<StayRecord> stays;
    stays.reserve(shiftStays_.size());
    for (const auto& [id, stay] : shiftStays_)
        stays.push_back(stay);
    return SumShift(*shift_, stays, shiftPayments_,
                    static_cast<std::int64_t>(parking_.CarsInsideCount()));
}

// The close time is set before Takings, so the summary carries it. An empty next name leaves no
// shift open, and desk calls then return NoOperator.
std::optional<ShiftTakings> Booth::HandOver(GbkView nextOperator) {
    if (!shift_)
        return std::nullopt;
    shift_->ClosedUtcMilliseconds = UtcMillisecondsNow();
    shift_->ClosedLocal = NowLocal();
    ShiftTakings takings = Takings();
    parking_.Store().CloseShift(shift_->ShiftId, *shift_->ClosedUtcMilliseconds,
                                *shift_->ClosedLocal, ShiftTakingsCsv(takings));
    DebugLog(Utf8ToGbk("岗亭交班：") + shift_->Operator + Utf8ToGbk(" 班次 ") +
             DecimalText(static_cast<long long>(shift_->ShiftId)) + Utf8ToGbk(" 现金 ") +
             YuanText(takings.CashFen) + Utf8ToGbk(" 扫码 ") + YuanText(takings.QrFen) +
             Utf8ToGbk(" 余额 ") + YuanText(takings.BalanceFen));
    shift_.reset();
    shiftPayments_.clear();
    shiftStays_.clear();
    const GbkBytes next = TrimText(nextOperator);
    if (!next.empty())
        OpenShift(next);
    // The takings of the shift just closed, not of the next one.
    return takings;
}

// --- the balances ---

std::optional<std::int64_t> Booth::Balance(GbkView plate) const {
    // Only a listed Stored vehicle has a balance. It is looked up by the listed plate, and a plate
    // never charged or topped up shows 0.
    VehicleListSnapshot list;
    const Vehicle* vehicle = Listed(TrimText(plate), list);
    if (vehicle == nullptr || vehicle->Category != VehicleCategory::Stored)
        return std::nullopt;
    const auto found = balances_.find(vehicle->Plate);
    return found != balances_.end() ? found->second : 0;
}

// The amount may be negative as long as the balance stays at 0 or above. With a balance of 300,
// −300 is accepted while −500 and 0 give BadAmount.
DeskResult Booth::TopUpBalance(GbkView plate, std::int64_t amountFen) {
    if (!shift_)
        return DeskResult::NoOperator;
    VehicleListSnapshot list;
    const Vehicle* vehicle = Listed(TrimText(plate), list);
    if (vehicle == nullptr || vehicle->Category != VehicleCategory::Stored)
        return DeskResult::NotFound;
    std::int64_t& balance = balances_[vehicle->Plate];
    if (amountFen == 0 || balance + amountFen < 0)
        return DeskResult::BadAmount;
    const std::int64_t utc = UtcMillisecondsNow();
    TopUp top;
    top.Id = NextId(utc);
    top.Plate = vehicle->Plate;
    top.AmountFen = amountFen;
    top.Operator = shift_->Operator;
    top.ShiftId = shift_->ShiftId;
    top.UtcMilliseconds = utc;
    top.Local = NowLocal();
    // The memory balance changes before the store records the top-up and the new balances are
    // published.
    balance += amountFen;
    parking_.Store().RecordTopUp(top);
    PublishBalances();
    DebugLog(Utf8ToGbk("岗亭充值：") + top.Plate + Utf8ToGbk(" ") + YuanText(amountFen) +
             Utf8ToGbk(" 余额 ") + YuanText(balance) + Utf8ToGbk(" 值班员 ") + top.Operator +
             Utf8ToGbk(" 编号 ") + AsGbk(top.Id));
    return DeskResult::Done;
}

} // namespace tavo
