// The booth's sums from a small fixed day of stays and payments, worked out by hand: a shift's
// takings (entries and exits by category, the due once a decision, paid per way, what reductions
// and releases waived, their reasons, noentry and noexit) and a range's days.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "parking/ShiftSums.h"

namespace tavo {
namespace {

// 2026-12-13 00:00 local (UTC+8) in UTC milliseconds.
constexpr std::int64_t kDay13 = 1797120000000 - 8 * 3600000;

// Counts minutes from midnight of the 13th and scales them to milliseconds. The cast makes the
// whole sum 64-bit before the multiply. For example, Utc(12, 23, 0) = kDay13 + (-1440 + 1380) ×
// 60000 = kDay13 − 3600000, which is one hour before the 13th begins.
std::int64_t Utc(int day, int hour, int minute) {
    return kDay13 + ((static_cast<std::int64_t>(day) - 13) * 24 * 60 + hour * 60 + minute) * 60000;
}

// Gives the local clock reading for the same day, hour and minute, with year and month fixed and
// the remaining fields zero. It is not derived from Utc: the two agree only because both take the
// same three numbers.
LocalTime Local(int day, int hour, int minute) {
    return {2026, 12, day, hour, minute, 0, 0};
}

// One gate passage, with its UTC instant and its local reading built from the same day, hour and
// minute, so a stay's entry or exit agrees in both.
GateEnd End(int day, int hour, int minute) {
    GateEnd end;
    end.UtcMilliseconds = Utc(day, hour, minute);
    end.Local = Local(day, hour, minute);
    return end;
}

struct StayLine {
    std::uint64_t Id;
    StayState State;
    const char* Plate;
    const char* Category;
    int EntryDay, EntryHour, EntryMinute; // day 0: no entry
    int ExitDay, ExitHour, ExitMinute;    // day 0: no exit
    // The stay's billed minutes are given as they stand, not worked out from entry and exit. Stay
    // 1 runs from 07:00 to 09:00, so its value is 120.
    std::int64_t Minutes;
};

// Converts plate and category from UTF-8 to GBK so they match the Utf8ToGbk strings the tests
// expect. An entry or exit of day 0 is simply not assigned on the record.
std::vector<StayRecord> Stays(const std::vector<StayLine>& lines) {
    std::vector<StayRecord> stays;
    for (const StayLine& line : lines) {
        StayRecord stay;
        stay.StayId = line.Id;
        stay.State = line.State;
        stay.Plate = Utf8ToGbk(line.Plate);
        stay.Category = Utf8ToGbk(line.Category);
        if (line.EntryDay != 0)
            stay.Entry = End(line.EntryDay, line.EntryHour, line.EntryMinute);
        if (line.ExitDay != 0)
            stay.Exit = End(line.ExitDay, line.ExitHour, line.ExitMinute);
        stay.Minutes = line.Minutes;
        stays.push_back(std::move(stay));
    }
    return stays;
}

// Rows that share an Id are one booth decision. p3 and p10 each have two rows, and both rows carry
// the decision's full DueFen while each carries its own share paid.
struct PaymentLine {
    const char* Id;
    BoothAction Action;
    PayWay Way;
    const char* Category;
    std::int64_t DueFen;
    std::int64_t PaidFen;
    const char* Reason;
    int Day, Hour, Minute;
};

// Builds the Payment records with category and reason in GBK, and with the time in both UTC and
// local taken from the same day, hour and minute.
std::vector<Payment> Payments(const std::vector<PaymentLine>& lines) {
    std::vector<Payment> payments;
    for (const PaymentLine& line : lines) {
        Payment payment;
        payment.Id = line.Id;
        payment.Action = line.Action;
        payment.Way = line.Way;
        payment.Category = Utf8ToGbk(line.Category);
        payment.DueFen = line.DueFen;
        payment.PaidFen = line.PaidFen;
        payment.Reason = Utf8ToGbk(line.Reason);
        payment.UtcMilliseconds = Utc(line.Day, line.Hour, line.Minute);
        payment.Local = Local(line.Day, line.Hour, line.Minute);
        payments.push_back(std::move(payment));
    }
    return payments;
}

using S = StayState;
using A = BoothAction;
using W = PayWay;

// A shift from 08:00 to 20:00 on the 13th, and what happened around it.
const std::vector<StayLine> kStays = {
    {1, S::Out, "闽A00001", "临时车", 13, 7, 0, 13, 9, 0, 120},    // in before, out in
    {2, S::Inside, "闽A00002", "月租车", 13, 8, 30, 0, 0, 0, 0},   // in
    {3, S::Out, "闽A00003", "临时车", 13, 9, 0, 13, 10, 0, 60},    // in, out
    {4, S::NoEntry, "闽A00004", "", 0, 0, 0, 13, 11, 0, 0},        // out without entry
    {5, S::Removed, "闽A00005", "临时车", 13, 9, 30, 0, 0, 0, 0},  // a ghost: no entry
    {6, S::Out, "闽A00006", "储值车", 13, 10, 0, 13, 12, 0, 120},  // in, out
    {7, S::NoExit, "闽A00007", "临时车", 13, 6, 0, 0, 0, 0, 300},  // closed by stay 8 at 11:00
    {8, S::Inside, "闽A·00007", "临时车", 13, 11, 0, 0, 0, 0, 0},  // in
    {9, S::NoExit, "闽A00009", "临时车", 13, 5, 0, 0, 0, 0, 120},  // closed at 07:00
    {10, S::Inside, "闽A00010", "临时车", 13, 19, 59, 0, 0, 0, 0}, // in
    {11, S::Inside, "闽A00011", "临时车", 13, 20, 0, 0, 0, 0, 0},  // the shift had closed
    {12, S::Inside, "闽A00012", "月租车", 14, 9, 0, 0, 0, 0, 0},   // the next day
    {13, S::Out, "闽A00013", "临时车", 12, 23, 0, 13, 8, 10, 550}, // in the day before, out in
    {14, S::Out, "闽A00014", "临时车", 15, 1, 0, 15, 2, 0, 60},    // after the range
};

// Worked figures: p2 is due 1000 and paid 600, so 400 is reduced. p3 is due 800, paid as 300 from
// balance and 500 in cash. p10 is due 600, with 200 from balance and the 400 left released. p13 is
// released with nothing due. p9 falls before the shift, p11 on the 14th and p12 on the 15th.
const std::vector<PaymentLine> kPayments = {
    {"p1", A::Paid, W::Cash, "临时车", 500, 500, "", 13, 9, 1},
    {"p2", A::Reduced, W::Cash, "临时车", 1000, 600, "熟人", 13, 10, 1},
    {"p3", A::FromBalance, W::Balance, "储值车", 800, 300, "", 13, 12, 1},
    {"p3", A::Paid, W::Cash, "储值车", 800, 500, "", 13, 12, 1},
    {"p4", A::Released, W::Free, "临时车", 1000, 0, "设备故障", 13, 11, 1},
    {"p5", A::Released, W::Free, "临时车", 500, 0, "设备故障", 13, 11, 30},
    {"p6", A::Released, W::Free, "临时车", 200, 0, "特殊车辆", 13, 11, 40},
    {"p7", A::Cancelled, W::None, "临时车", 700, 0, "", 13, 13, 0},
    {"p8", A::Paid, W::Qr, "临时车", 300, 300, "", 13, 14, 0},
    {"p9", A::Paid, W::Cash, "临时车", 400, 400, "", 13, 7, 30},
    {"p10", A::FromBalance, W::Balance, "储值车", 600, 200, "", 13, 16, 0},
    {"p10", A::Released, W::Free, "储值车", 600, 0, "值班员放行", 13, 16, 0},
    {"p11", A::Paid, W::Cash, "临时车", 200, 200, "", 14, 9, 0},
    {"p12", A::Paid, W::Cash, "临时车", 999, 999, "", 15, 2, 0},
    {"p13", A::Released, W::Free, "黑名单", 0, 0, "值班员放行", 13, 15, 0},
};

// The shift covers 08:00 up to but not including 20:00 on the 13th: stay 10 entering at 19:59
// counts, while stay 11 at 20:00 does not. The last argument, 7, is what CarsInsideNow is expected
// to report below.
TEST(ShiftSumsTest, AShiftsTakingsAddUpToItsPayments) {
    Shift shift;
    shift.ShiftId = 3;
    shift.Operator = Utf8ToGbk("张三");
    shift.OpenedUtcMilliseconds = Utc(13, 8, 0);
    shift.ClosedUtcMilliseconds = Utc(13, 20, 0);
    const ShiftTakings takings = SumShift(shift, Stays(kStays), Payments(kPayments), 7);

    EXPECT_EQ(takings.Of.ShiftId, 3u);
    EXPECT_EQ(takings.Of.Operator, Utf8ToGbk("张三"));
    // Three rows are expected. p13's category has a payment inside the shift but no stay, and gets
    // no row. Stay 5, removed, and stay 7, entered at 06:00, add no entry.
    ASSERT_EQ(takings.ByCategory.size(), 3u);
    EXPECT_EQ(takings.ByCategory[0].Category, Utf8ToGbk("月租车"));
    EXPECT_EQ(takings.ByCategory[0].Entries, 1);
    EXPECT_EQ(takings.ByCategory[0].Exits, 0);
    EXPECT_EQ(takings.ByCategory[1].Category, Utf8ToGbk("储值车"));
    EXPECT_EQ(takings.ByCategory[1].Entries, 1);
    EXPECT_EQ(takings.ByCategory[1].Exits, 1);
    EXPECT_EQ(takings.ByCategory[2].Category, Utf8ToGbk("临时车"));
    EXPECT_EQ(takings.ByCategory[2].Entries, 3); // 3, 8, 10
    EXPECT_EQ(takings.ByCategory[2].Exits, 4);   // 1, 3, 4, 13

    // p1 p2 p3 p4 p5 p6 p8 p10 p13: each due once, the cancelled p7 nothing.
    EXPECT_EQ(takings.DueFen, 500 + 1000 + 800 + 1000 + 500 + 200 + 300 + 600);
    EXPECT_EQ(takings.CashFen, 500 + 600 + 500);
    EXPECT_EQ(takings.QrFen, 300);
    EXPECT_EQ(takings.BalanceFen, 300 + 200);
    EXPECT_EQ(takings.ReducedFen, 400);
    // The five are p4, p5, p6, p10 and p13; p13 counts although it waives 0.
    EXPECT_EQ(takings.FreeCount, 5);
    // Waived amounts, not dues: p10 adds its 600 due less the 200 taken from balance, and p13 adds
    // 0.
    EXPECT_EQ(takings.FreeFen, 1000 + 500 + 200 + 400);
    // Ties every figure together: 1600 cash + 300 QR + 500 balance + 400 reduced + 2100 free =
    // 4900 due.
    EXPECT_EQ(takings.DueFen, takings.CashFen + takings.QrFen + takings.BalanceFen +
                                  takings.ReducedFen + takings.FreeFen);
    // The expected order puts the reasons counted twice before the one counted once.
    ASSERT_EQ(takings.FreeReasons.size(), 3u);
    EXPECT_EQ(takings.FreeReasons[0].Reason, Utf8ToGbk("设备故障"));
    EXPECT_EQ(takings.FreeReasons[0].Count, 2);
    EXPECT_EQ(takings.FreeReasons[0].DueFen, 1500);
    EXPECT_EQ(takings.FreeReasons[1].Reason, Utf8ToGbk("值班员放行")); // 2, its GBK after 设
    EXPECT_EQ(takings.FreeReasons[1].Count, 2);
    // p10's waived 400 plus p13's 0, not p10's 600 due.
    EXPECT_EQ(takings.FreeReasons[1].DueFen, 400);
    EXPECT_EQ(takings.FreeReasons[2].Reason, Utf8ToGbk("特殊车辆"));
    EXPECT_EQ(takings.FreeReasons[2].Count, 1);
    EXPECT_EQ(takings.NoEntryCount, 1);
    EXPECT_EQ(takings.NoExitCount, 1); // 7 (by 8 at 11:00); 9 closed at 07:00
    EXPECT_EQ(takings.CarsInsideNow, 7);
}

// With no close time set, the shift takes everything from 00:00 on the 14th onward: stay 12's
// entry, stay 14's exit on the 15th, and payments p11 and p12.
TEST(ShiftSumsTest, AnOpenShiftRunsOnAndAnEmptyOneIsZero) {
    Shift open;
    open.OpenedUtcMilliseconds = Utc(14, 0, 0);
    const ShiftTakings next = SumShift(open, Stays(kStays), Payments(kPayments), 0);
    ASSERT_EQ(next.ByCategory.size(), 2u);
    EXPECT_EQ(next.ByCategory[0].Entries, 1); // 12
    EXPECT_EQ(next.ByCategory[1].Exits, 1);   // 14
    EXPECT_EQ(next.DueFen, 200 + 999);
    EXPECT_EQ(next.CashFen, 200 + 999);

    // Empty stays and payments give zero sums and empty lists rather than any row.
    const ShiftTakings none = SumShift(open, {}, {}, 0);
    EXPECT_TRUE(none.ByCategory.empty());
    EXPECT_EQ(none.DueFen, 0);
    EXPECT_TRUE(none.FreeReasons.empty());
}

// SumReport takes an inclusive range of local dates and gives one row per date and category, in
// date order. On every expected row the due equals received plus free: 1000 + 400 = 1400 and 1800
// + 2100 = 3900.
TEST(ShiftSumsTest, ARangesDaysByCategory) {
    const std::vector<ReportDay> days =
        SumReport(Stays(kStays), Payments(kPayments), "2026-12-13", "2026-12-14");
    struct Row {
        const char* Date;
        const char* Category;
        std::int64_t Entries, Exits, Due, Received, Free;
    };
    // Unlike the shift sums, a reduction counts as free here: the 临时车 free of 2100 holds p2's 400.
    // Stay 13 entered on the 12th and adds no entry on the 13th.
    const std::vector<Row> expected = {
        {"2026-12-13", "月租车", 1, 0, 0, 0, 0},
        {"2026-12-13", "储值车", 1, 1, 800 + 600, 800 + 200, 400},
        // Entries 1 3 7 8 9 10 11; exits 1 3 4 13; p1 p2 p4 p5 p6 p8 p9.
        {"2026-12-13", "临时车", 7, 4, 3900, 500 + 600 + 300 + 400, 400 + 1000 + 500 + 200},
        {"2026-12-14", "月租车", 1, 0, 0, 0, 0},
        {"2026-12-14", "临时车", 0, 0, 200, 200, 0},
        // p13's 黑名单 row is all zeros: left out.
    };
    ASSERT_EQ(days.size(), expected.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(days[i].Date, expected[i].Date);
        EXPECT_EQ(days[i].Category, Utf8ToGbk(expected[i].Category));
        EXPECT_EQ(days[i].Entries, expected[i].Entries);
        EXPECT_EQ(days[i].Exits, expected[i].Exits);
        EXPECT_EQ(days[i].DueFen, expected[i].Due);
        EXPECT_EQ(days[i].ReceivedFen, expected[i].Received);
        EXPECT_EQ(days[i].FreeFen, expected[i].Free);
    }
    // The 16th to the 31st holds no stay or payment, so the result is no rows rather than rows of
    // zeros.
    EXPECT_TRUE(SumReport(Stays(kStays), Payments(kPayments), "2026-12-16", "2026-12-31").empty());

    // Summed in pieces (a decision's rows in one) and merged, the same rows.
    const std::vector<StayRecord> stays = Stays(kStays);
    const std::vector<Payment> payments = Payments(kPayments);
    // Builds vectors from the iterator ranges, so each piece is summed as if it were all of the
    // data.
    const auto sum = [](auto first, auto last, auto firstPayment, auto lastPayment) {
        return SumReport({first, last}, {firstPayment, lastPayment}, "2026-12-13", "2026-12-14");
    };
    // The payment split after index 5 keeps both p3 rows (indices 2 and 3) in the first piece and
    // both p10 rows (10 and 11) in the second. The stay split puts stay 7 and stay 8, which closes
    // it, in different pieces.
    const std::vector<ReportDay> merged = MergeReportDays(
        sum(stays.begin(), stays.begin() + 7, payments.begin(), payments.begin() + 5),
        sum(stays.begin() + 7, stays.end(), payments.begin() + 5, payments.end()));
    // Merging must match the whole-range sum in row count, in order and in every field.
    ASSERT_EQ(merged.size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(merged[i].Date, days[i].Date);
        EXPECT_EQ(merged[i].Category, days[i].Category);
        EXPECT_EQ(merged[i].Entries, days[i].Entries);
        EXPECT_EQ(merged[i].Exits, days[i].Exits);
        EXPECT_EQ(merged[i].DueFen, days[i].DueFen);
        EXPECT_EQ(merged[i].ReceivedFen, days[i].ReceivedFen);
        EXPECT_EQ(merged[i].FreeFen, days[i].FreeFen);
    }
}

} // namespace
} // namespace tavo
