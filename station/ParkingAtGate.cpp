// The car park on the window thread: the cars inside, the store, the index lines that wait.
#include "station/ParkingAtGate.h"

#include <exception>
#include <utility>

#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/DecisionText.h"
#include "records/ResultIndex.h"

namespace tavo {

namespace {

GbkBytes IdText(const ReadId& id) {
    // The id's bytes up to the first NUL, taken as GBK text.
    return GbkBytes(AsGbk(TextUpToNul(id.data(), id.size())));
}

// The read as the stay keeps its end.
GateEnd EndOf(const TResultRecord& record, std::int64_t utcMilliseconds) {
    GateEnd end;
    // The id, plate, received time and picture come from the record; only the UTC time comes from
    // the caller, the gate's read.
    end.Id = record.Id;
    end.Plate = record.Plate;
    end.UtcMilliseconds = utcMilliseconds;
    end.Local = record.ReceivedAt;
    end.Picture = record.FullPicturePath;
    return end;
}

// The stay a read makes (opened by an entry, or an exit's noentry), as the store keeps it.
StayRecord StayOf(const TResultRecord& record, const GateRead& read, std::uint64_t stayId,
                  StayState state) {
    StayRecord stay;
    stay.StayId = stayId;
    stay.State = state;
    stay.Plate = record.Plate;
    // A record without a decision gets the unlisted category.
    stay.Category = record.Decision ? record.Decision->Category : UnlistedCategory();
    stay.Decision = std::string(DecisionWord(read.Decision));
    stay.Pays = PaysForStay(read.Decision, read.Category);
    stay.Blacklisted = read.Blacklisted;
    // A NoEntry stay begins at an exit, so only its exit end is filled; every other state fills
    // the entry.
    if (state == StayState::NoEntry)
        stay.Exit = EndOf(record, read.UtcMilliseconds);
    else
        stay.Entry = EndOf(record, read.UtcMilliseconds);
    return stay;
}

ReadId ReadIdOf(const GbkBytes& id) {
    ReadId readId{};
    const std::string_view bytes = id.bytes();
    // At most size-1 bytes are copied, so the last byte stays zero; with a 16-byte ReadId, a
    // 20-byte id keeps its first 15 bytes.
    for (std::size_t i = 0; i < bytes.size() && i + 1 < readId.size(); ++i)
        readId[i] = bytes[i];
    return readId;
}

} // namespace

GbkBytes ParkingAtGate::Start(const StationSettings& station, CameraSet& cameras) {
    // The settings are read and the lanes checked even with parking off; when off, there is no
    // store, the cameras' rules stay as they were, and there is no balloon.
    settings_ = ReadParkingSettings(ReadStationKey);
    CheckParkingLanes(settings_, station.LeftLane, station.RightLane);
    if (!settings_.Parking)
        return {};
    GbkBytes balloon;
    // With the store open, the cars inside are rebuilt from its open stays and the store is
    // started. When it fails, the balloon says so and store_.Start is not called.
    if (store_.OpenFile(ProgramPath(kParkingStorePath))) {
        std::vector<InsideCar> cars;
        cars.reserve(store_.OpenStays().size());
        for (const StayRecord& stay : store_.OpenStays())
            cars.push_back(InsideCarOf(stay));
        inside_.Replace(CarsInside(std::move(cars)));
        storeRuns_ = store_.Start();
    } else {
        balloon = Utf8ToGbk("停车记录库无法打开，本次运行停车记录只在内存中：") +
                  GbkBytes(kParkingStorePath);
    }
    // The next stay id comes from the store whether or not it opened.
    nextStayId_ = store_.NextStayId();
    // Both cameras share the cars inside, the balances and the settled stays; only the lane
    // differs.
    cameras.Camera3->Parking =
        CameraParkingRules{&inside_, settings_, station.LeftLane, &balances_, &settled_};
    cameras.Camera13->Parking =
        CameraParkingRules{&inside_, settings_, station.RightLane, &balances_, &settled_};
    return balloon;
}

// Linear search of the current snapshot by stay id.
bool ParkingAtGate::IsInside(std::uint64_t stayId) const {
    const CarsInsideSnapshot now = inside_.Current();
    for (const InsideCar& car : now->Cars())
        if (car.StayId == stayId)
            return true;
    return false;
}

void ParkingAtGate::Replace(std::optional<std::uint64_t> closed, const InsideCar* opened) {
    // The new set is built from the current snapshot, without `closed` and with `opened`, and is
    // published as one replacement.
    const CarsInsideSnapshot now = inside_.Current();
    inside_.Replace(now->After(closed, opened));
}

// Returns the store ticket that the result's index line must wait for, or 0 when it need not wait.
std::uint64_t ParkingAtGate::Apply(TResultRecord& record, const std::optional<GateDecision>& gate) {
    if (!On())
        return 0;
    // Without the list every car is a 临时车.
    if (!record.Decision && !TrimText(record.Plate).empty())
        record.Decision =
            RecordDecision{VehicleDecision::Unknown, UnlistedCategory(), {}, {}, {}, false};
    // Without a gate decision, only the record's decision changes.
    if (!gate)
        return 0;
    RecordParking parking;
    parking.SpacesLeft = gate->Step.SpacesLeft;
    parking.ReadUtcMilliseconds = gate->Read.UtcMilliseconds;
    if (gate->Repeat) {
        // Spoken as the first read was; nothing changes. Its line names the first read, as a
        // result handled again does, with the first read's stay columns.
        if (record.State != ResultState::Again)
            record.State = ResultState::Repeat;
        record.Id = IdText(gate->FirstId);
        parking.Outcome = ParkingOutcome::Repeat;
        parking.EntryId = IdText(gate->First.EntryId);
        // The repeat counts as closed when the first read closed a stay, as Out or NoExit.
        parking.Closed = gate->First.Outcome == ParkingOutcome::Out ||
                         gate->First.Outcome == ParkingOutcome::NoExit;
        parking.Minutes = gate->First.Minutes;
        parking.DueFen = gate->First.DueFen;
        // Spaces are counted now rather than taken from the gate's step, which was set above.
        parking.SpacesLeft = SpacesLeft();
        record.Parking = std::move(parking);
        return 0;
    }
    const GateStep& step = gate->Step;
    const GateRead& read = gate->Read;
    parking.Outcome = step.Outcome;
    if (step.Found != nullptr) {
        parking.EntryId = IdText(step.Found->EntryId);
        parking.EntryUtcMilliseconds = step.Found->EntryUtcMilliseconds;
    }
    // An Out read copies the fee and balance figures of the step and names the found stay.
    if (step.Outcome == ParkingOutcome::Out) {
        parking.Closed = true;
        parking.Minutes = step.Minutes;
        parking.DueFen = step.DueFen;
        parking.HasBalance = step.HasBalance;
        parking.FromBalanceFen = step.FromBalanceFen;
        parking.BalanceLeftFen = step.BalanceLeftFen;
        parking.StayId = step.Found->StayId;
        parking.State = StayState::Out;
    } else if (step.Outcome == ParkingOutcome::NoExit) {
        parking.Closed = true;
        // For NoExit the minutes run from the found stay's entry to this read.
        parking.Minutes = StayMinutes(step.Found->EntryUtcMilliseconds, read.UtcMilliseconds);
    }
    // A result handled again was recorded the first time: its columns, nothing more.
    if (record.State == ResultState::Again) {
        record.Parking = std::move(parking);
        return 0;
    }
    std::uint64_t ticket = 0;
    switch (step.Outcome) {
    case ParkingOutcome::Out:
        // A stay some other read closed meanwhile stays as that one closed it.
        if (IsInside(step.Found->StayId)) {
            ticket =
                store_.CloseStay(step.Found->StayId, StayState::Out,
                                 EndOf(record, read.UtcMilliseconds), step.Minutes, step.DueFen);
            Replace(step.Found->StayId, nullptr);
        }
        break;
    case ParkingOutcome::In:
    case ParkingOutcome::NoExit: {
        // The car's old stay: the one the callback found, or one an entry opened meanwhile.
        const CarsInsideSnapshot now = inside_.Current();
        // The old stay is looked up by key in the current snapshot, not taken from the step, so an
        // entry opened after the callback is closed too.
        const InsideCar* old = now->FindExact(read.Key);
        std::optional<std::uint64_t> closed;
        if (old != nullptr) {
            closed = old->StayId;
            // The old stay closes as NoExit with no exit end and nothing due. Its ticket is then
            // overwritten, and the line waits on the OpenStay ticket.
            ticket =
                store_.CloseStay(old->StayId, StayState::NoExit, std::nullopt,
                                 StayMinutes(old->EntryUtcMilliseconds, read.UtcMilliseconds), 0);
        }
        const std::uint64_t stayId = nextStayId_++;
        const InsideCar car = OpenedStay(read, record.Plate, ReadIdOf(record.Id), stayId);
        ticket = store_.OpenStay(StayOf(record, read, stayId, StayState::Inside));
        // Closing the old stay and opening the new one go out in a single replacement.
        Replace(closed, &car);
        parking.StayId = stayId;
        parking.State = StayState::Inside;
        break;
    }
    case ParkingOutcome::NoEntry: {
        const std::uint64_t stayId = nextStayId_++;
        ticket = store_.OpenStay(StayOf(record, read, stayId, StayState::NoEntry));
        parking.StayId = stayId;
        parking.State = StayState::NoEntry;
        break;
    }
    case ParkingOutcome::None:
    case ParkingOutcome::Full:
    case ParkingOutcome::Repeat:
        break;
    }
    record.Parking = std::move(parking);
    // When the store does not run, the line waits for nothing.
    return storeRuns_ ? ticket : 0;
}

void ParkingAtGate::Index(IndexWriter& index, const TResultRecord& record, std::uint64_t ticket) {
    try {
        // When the queue is full, its oldest line is written without waiting before the new one is
        // queued.
        if (waiting_.size() >= IndexWriter::kMostWaiting) {
            ErrorLog(Utf8ToGbk("识别索引等待停车记录保存的行已满（") +
                     DecimalText(static_cast<long long>(IndexWriter::kMostWaiting)) +
                     Utf8ToGbk(" 行），最早的一行不再等待"));
            WaitingLine oldest = std::move(waiting_.front());
            waiting_.pop_front();
            index.Append(oldest.ReceivedAt, std::move(oldest.Line));
        }
        // A ticket of 0 is never greater than the committed value, so such a line goes out in the
        // WriteCommitted call below.
        waiting_.push_back({ticket, record.ReceivedAt, IndexLineOf(record, columns_)});
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("识别索引行未能写入：") + AsGbk(error.what()));
    }
    // Runs even when queueing threw, so lines already committed are still written.
    WriteCommitted(&index);
}

void ParkingAtGate::WriteCommitted(IndexWriter* index) {
    const std::uint64_t committed = store_.Committed();
    try {
        // Lines go out in their order, and the loop stops at the first one not yet committed, even
        // when a later one is. With a null index nothing is written.
        while (index && !waiting_.empty() && waiting_.front().Ticket <= committed) {
            WaitingLine line = std::move(waiting_.front());
            waiting_.pop_front();
            index->Append(line.ReceivedAt, std::move(line.Line));
        }
    } catch (...) {
        // Out of memory: the lines keep waiting for the next try.
    }
    // Each call also lets go of the replaced snapshots of all three holders.
    inside_.ReleaseRetired();
    balances_.ReleaseRetired();
    settled_.ReleaseRetired();
}

void ParkingAtGate::Stop(IndexWriter* index) {
    // Only the first call does anything, and only with parking on.
    if (stopped_ || !On())
        return;
    stopped_ = true;
    store_.Drain(kDrainTime);
    // What the store could not keep is in its error-log line; the index keeps every line.
    for (WaitingLine& line : waiting_)
        line.Ticket = 0;
    WriteCommitted(index);
    // The queue is emptied even when the index was null or the writing failed.
    waiting_.clear();
}

std::size_t ParkingAtGate::CarsInsideCount() const {
    return inside_.Current()->Cars().size();
}

std::optional<std::int32_t> ParkingAtGate::SpacesLeft() const {
    // Qualified so that the namespace function is called, not this member.
    return tavo::SpacesLeft(*inside_.Current(), settings_);
}

void ParkingAtGate::PublishBalances(
    const std::vector<std::pair<GbkBytes, std::int64_t>>& balances) {
    balances_.Replace(StoredBalances(balances));
    balances_.ReleaseRetired();
}

void ParkingAtGate::MarkSettled(std::uint64_t stayId) {
    MarkSettled(stayId, GbkView{});
}

void ParkingAtGate::MarkSettled(std::uint64_t stayId, GbkView exitId) {
    // Naming nothing, it would only push a settled exit out.
    if (stayId == 0 && exitId.empty())
        return;
    const SettledStaysSnapshot now = settled_.Current();
    // The exit id is cut to a ReadId as ReadIdOf does.
    settled_.Replace(now->With(stayId, ReadIdOf(GbkBytes(exitId))));
    settled_.ReleaseRetired();
}

bool ParkingAtGate::Reopen(const InsideCar& car) {
    // Refused when the stay is already inside or another car with the same key is.
    if (IsInside(car.StayId) || inside_.Current()->FindExact(car.Key) != nullptr)
        return false;
    store_.ReopenStay(car.StayId);
    Replace(std::nullopt, &car);
    return true;
}

bool ParkingAtGate::CloseForExit(std::uint64_t stayId, const GateEnd& exit, std::int64_t minutes,
                                 std::int64_t dueFen) {
    // A stay not inside is refused without anything being stored.
    if (!IsInside(stayId))
        return false;
    store_.CloseStay(stayId, StayState::Out, exit, minutes, dueFen);
    Replace(stayId, nullptr);
    return true;
}

bool ParkingAtGate::Remove(const StayChange& change) {
    // As with CloseForExit, only a stay inside is removed and recorded.
    if (!IsInside(change.StayId))
        return false;
    store_.RecordChange(change);
    Replace(change.StayId, nullptr);
    return true;
}

void ParkingAtGate::AddManual(const StayChange& change, const StayRecord& stay) {
    // Written and added without checking whether the stay or its key is already inside.
    store_.RecordChange(change, stay);
    const InsideCar car = InsideCarOf(stay);
    Replace(std::nullopt, &car);
}

bool ParkingAtGate::CorrectPlate(const StayChange& change) {
    const CarsInsideSnapshot now = inside_.Current();
    for (const InsideCar& car : now->Cars()) {
        if (car.StayId != change.StayId)
            continue;
        InsideCar corrected = car;
        corrected.Plate = change.Plate;
        // A plate that cannot be normalised stores and changes nothing; false is returned both
        // then and when no car has the stay id.
        if (!NormalisePlate(change.Plate, corrected.Key))
            return false;
        store_.RecordChange(change);
        Replace(change.StayId, &corrected);
        return true;
    }
    return false;
}

} // namespace tavo
