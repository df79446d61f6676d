// What the booth's windows (app/) ask of the car park on the window thread: the cars waiting at
// the exit and the guard's decisions on them, the cars inside and their corrections, the
// operator and the shift, and a 储值车's balance. The station's Booth does it (with Parking=1);
// the windows know only this, so that they are driven in the tests by a desk of their own.
//
// Every call is made on the window thread and never waits for the store: a decision is queued
// to the store's thread, its event to the outbox, and its debug-log line written, before the call
// returns. A call on a case that is no longer waiting (a second click, a hot key after the
// window's button) does nothing and says so (DeskResult::Gone), so a payment is recorded once.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "parking/BoothTerms.h"

namespace tavo {

enum class DeskResult : std::uint8_t {
    Done,
    Gone,          // the case is no longer waiting (decided already): nothing done
    NeedsReason,   // a reduction, a free release, a removal or a manual entry without a reason
    BadAmount,     // a reduction not below the due, below 0; a top-up that would leave < 0
    BadPlate,      // a corrected plate or a manual entry's plate that is not a plate
    NotFound,      // no such stay (inside), no such candidate
    AlreadyInside, // a manual entry of a plate already inside
    NoOperator,    // no operator named yet
};

class BoothDesk {
public:
    virtual ~BoothDesk() = default;

    // The cars waiting at the exit, the first the one shown.
    virtual const std::deque<ExitCase>& Waiting() const = 0;

    // 收费放行: paid = the rest due, by `way` (Cash or Qr).
    virtual DeskResult Pay(std::uint64_t caseNo, PayWay way) = 0;
    // 减免: `paidFen` (0 <= paid < rest) by `way`, with a reason.
    virtual DeskResult Reduce(std::uint64_t caseNo, std::int64_t paidFen, PayWay way,
                              GbkView reason) = 0;
    // 免费放行 (also a denied car let out): paid 0, with a reason.
    virtual DeskResult Release(std::uint64_t caseNo, GbkView reason) = 0;
    // 取消: nothing paid; the stay the exit read closed is open again; the case is dropped.
    virtual DeskResult Cancel(std::uint64_t caseNo) = 0;
    // A misread plate corrected: the stay is looked up again for it and the fee recomputed
    // (the case stays, changed; it keeps the plate read).
    virtual DeskResult CorrectPlate(std::uint64_t caseNo, GbkView plate) = 0;
    // A noentry case: the guard picks one of its candidates; the stay is closed with its fee and
    // the case then waits to be paid like any other.
    virtual DeskResult PickEntry(std::uint64_t caseNo, std::uint64_t stayId) = 0;
    // A noentry case charged NoEntryFee: the case then waits to be paid with that due.
    virtual DeskResult ChargeNoEntryFee(std::uint64_t caseNo) = 0;

    // The open stays now (from memory), in the order of their entries.
    virtual std::vector<InsideRow> Inside() const = 0;
    virtual std::size_t CarsInside() const = 0;
    virtual std::optional<std::int32_t> SpacesLeft() const = 0;
    // 补录入场, 删除, 修正车牌.
    virtual DeskResult AddEntry(GbkView plate, const LocalTime& entry, GbkView reason) = 0;
    virtual DeskResult RemoveStay(std::uint64_t stayId, GbkView reason) = 0;
    virtual DeskResult CorrectStayPlate(std::uint64_t stayId, GbkView plate, GbkView reason) = 0;

    // The operator on duty; empty before one is named. Naming one opens a shift.
    virtual GbkBytes Operator() const = 0;
    virtual DeskResult SetOperator(GbkView name) = 0;
    // The takings of the shift so far (from memory).
    virtual ShiftTakings Takings() const = 0;
    // 交班: the shift closes (its takings kept in the store) and the next operator's opens.
    // Returns the closed shift's takings; none when no operator was named.
    virtual std::optional<ShiftTakings> HandOver(GbkView nextOperator) = 0;

    // A 储值车's balance (the store's), none for a plate that is not a 储值车 of the list.
    virtual std::optional<std::int64_t> Balance(GbkView plate) const = 0;
    // 充值 (negative to undo a wrong one, never below 0).
    virtual DeskResult TopUpBalance(GbkView plate, std::int64_t amountFen) = 0;
};

} // namespace tavo
