// The booth on the window thread (with [STATION] Parking=1): the cars waiting at the exit for the
// guard, the guard's decisions on them, the corrections of the cars inside, the operator and the
// shift, and the 储值车's balances. The windows (app/) reach it as a BoothDesk.
//
// For each recorded read with what its callback decided, on the `out` lane: a car with something
// left to pay (its fee less what its balance paid), an exit without an entry, a denied car and a
// listed car expired or not yet valid wait, in order, as exit cases; what a 储值车's balance paid
// is recorded at once as a payment of its own (way balance) and the balances published again.
//
// Each decision of the guard is queued to the store (its payment rows, the stay reopened or
// closed), its event goes to the outbox under its id (from the recognitions' sequence), the store
// is told once the outbox has it, and it is one debug-log line; the settled stay is told to the
// callbacks (a repeat read then wishes a good journey). A start queues the events of the rows the
// store kept as not queued (a power cut between the commit and the outbox). Without the event
// feed nothing is to be queued, and the rows are kept as queued.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "parking/BoothTerms.h"
#include "parking/ParkingStore.h"
#include "records/ResultRecord.h"
#include "station/BoothDesk.h"
#include "station/EventUpload.h"
#include "station/ListInUse.h"
#include "station/ParkingAtGate.h"

namespace tavo {

class Booth final : public BoothDesk {
public:
    // All three outlive the booth.
    Booth(ParkingAtGate& parking, EventUpload& upload, ListInUse& vehicles);
    Booth(const Booth&) = delete;
    Booth& operator=(const Booth&) = delete;

    // Window thread, at start once the car park's store is open and the event feed runs: takes
    // back what the store kept (the open stays' entries, the shift left open, the balances, which
    // it publishes) and queues the events not queued yet.
    void Start();

    // Window thread, for each record once the car park has applied it, with what its callback
    // decided: true when the cars waiting at the exit changed.
    bool Recorded(const TResultRecord& record, const std::optional<GateDecision>& gate);

    // Window thread, after the events waiting in memory were tried again: those the outbox has
    // now are marked in the store.
    void EventsRetried();

    const std::deque<ExitCase>& Waiting() const override { return waiting_; }
    DeskResult Pay(std::uint64_t caseNo, PayWay way) override;
    DeskResult Reduce(std::uint64_t caseNo, std::int64_t paidFen, PayWay way,
                      GbkView reason) override;
    DeskResult Release(std::uint64_t caseNo, GbkView reason) override;
    DeskResult Cancel(std::uint64_t caseNo) override;
    DeskResult CorrectPlate(std::uint64_t caseNo, GbkView plate) override;
    DeskResult PickEntry(std::uint64_t caseNo, std::uint64_t stayId) override;
    DeskResult ChargeNoEntryFee(std::uint64_t caseNo) override;

    std::vector<InsideRow> Inside() const override;
    std::size_t CarsInside() const override;
    std::optional<std::int32_t> SpacesLeft() const override;
    DeskResult AddEntry(GbkView plate, const LocalTime& entry, GbkView reason) override;
    DeskResult RemoveStay(std::uint64_t stayId, GbkView reason) override;
    DeskResult CorrectStayPlate(std::uint64_t stayId, GbkView plate, GbkView reason) override;

    GbkBytes Operator() const override;
    DeskResult SetOperator(GbkView name) override;
    ShiftTakings Takings() const override;
    std::optional<ShiftTakings> HandOver(GbkView nextOperator) override;

    std::optional<std::int64_t> Balance(GbkView plate) const override;
    DeskResult TopUpBalance(GbkView plate, std::int64_t amountFen) override;

private:
    // What the booth keeps of a case beside what the window sees.
    struct CaseKept {
        std::int64_t ExitUtcMilliseconds = 0;
        GateEnd Exit;                      // the exit read, as a stay closed by it keeps it
        std::optional<InsideCar> Closed;   // the stay the exit (or the guard's pick) closed
        StayRecord ClosedStay;             // and as the booth knew it
        std::optional<Payment> BalanceRow; // the balance's part, recorded at the exit
        GbkBytes ListedPlate;
    };

    ExitCase* FindCase(std::uint64_t caseNo);
    // Records a decision on the case (the rows, the event, the log line) and lets it go.
    void Decide(std::uint64_t caseNo, BoothAction action, PayWay way, std::int64_t paidFen,
                GbkView reason);
    void QueueCase(const TResultRecord& record, const GateDecision& gate, ExitWhy why);
    std::optional<Payment> PayFromBalance(const TResultRecord& record, const GateDecision& gate);
    void KeepStays(const TResultRecord& record, const GateDecision& gate);
    // The stay found for an exit closed by the booth: the case names it with its fee.
    void TakeStay(ExitCase& exitCase, CaseKept& kept, const InsideCar& car);
    void ReopenClosed(CaseKept& kept);
    std::vector<ExitCandidate> CandidatesFor(GbkView plate) const;

    std::string NextId(std::int64_t utcMilliseconds) const;
    // The event to the outbox; the store told once the outbox has it.
    void SendEvent(const std::string& id, std::string json);
    void SendPaymentEvent(const std::vector<Payment>& rows);
    void SendChangeEvent(const StayChange& change);
    void PublishBalances();
    void OpenShift(GbkView name);
    StayRecord& ShiftStay(std::uint64_t stayId);
    // The listed vehicle of a plate (exact), null when none or the list is off.
    const Vehicle* Listed(GbkView plate, VehicleListSnapshot& list) const;

    ParkingAtGate& parking_;
    EventUpload& upload_;
    ListInUse& vehicles_;

    std::deque<ExitCase> waiting_;
    std::map<std::uint64_t, CaseKept> kept_;
    std::uint64_t nextCaseNo_ = 1;

    // The open stays as the booth shows them (their entries' times and pictures), by stay.
    std::map<std::uint64_t, StayRecord> open_;
    // The shift on duty, its payments and the stays that entered or left since it opened.
    std::optional<Shift> shift_;
    std::vector<Payment> shiftPayments_;
    std::map<std::uint64_t, StayRecord> shiftStays_;
    std::uint64_t nextShiftId_ = 1;

    // The 储值车's balances by listed plate.
    std::map<GbkBytes, std::int64_t> balances_;
    // Events waiting in memory for the outbox, whose rows are marked once it has them.
    std::vector<std::string> unwritten_;
};

} // namespace tavo
