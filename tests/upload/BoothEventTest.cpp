// The booth's events: a payment (one row, or a balance's and the guard's rows of one fee) and a
// change among the cars inside, as flat JSON objects the outbox keeps as it keeps recognitions'.
#include <gtest/gtest.h>

#include <map>

#include "common/GbkText.h"
#include "upload/BoothEvent.h"
#include "upload/UploadEvent.h"

namespace tavo {
namespace {

const GbkBytes kStation = Utf8ToGbk("GATE-PC");

// Row builds one row of a fee due of 900 fen. Only the way, the action and the amount paid vary,
// so the rows of one shared fee differ only there. The operator's name holds a double quote, so
// the escaping of the JSON is tested too.
Payment Row(PayWay way, BoothAction action, std::int64_t paidFen) {
    Payment row;
    row.Id = "20261213T060709123Z-00000007-1a2b3c4d";
    row.StayId = 42;
    row.ExitId = "20261213T060700000Z-00000006-1a2b3c4d";
    row.PlateRead = Utf8ToGbk("闽AR2S46");
    row.PlateCorrected = Utf8ToGbk("闽AR2346");
    row.Category = Utf8ToGbk("储值车");
    row.Action = action;
    row.Way = way;
    row.DueFen = 900;
    row.PaidFen = paidFen;
    row.Operator = Utf8ToGbk("张\"三");
    row.ShiftId = 3;
    row.UtcMilliseconds = 1797142029123;
    row.Local = {2026, 12, 13, 14, 7, 9, 123};
    return row;
}

TEST(BoothEventTest, APaymentIsOneFlatObjectWithItsFieldsInOrder) {
    // The balance paid 400, the guard took the rest in cash.
    const std::vector<Payment> shared = {Row(PayWay::Balance, BoothAction::FromBalance, 400),
                                         Row(PayWay::Cash, BoothAction::Paid, 500)};
    // The two rows become one object. Its action and way come from the cash row. Its paidFen is
    // the sum 400 + 500 = 900, and its balanceFen is the balance row's 400. The offset of 480
    // minutes is shown as +08:00. The plate is kept as read, with the corrected plate beside it.
    const std::string json = PaymentEventJson(shared, kStation, 480);
    EXPECT_EQ(json, "{\"type\":\"payment\",\"id\":\"20261213T060709123Z-00000007-1a2b3c4d\","
                    "\"station\":\"GATE-PC\",\"time\":\"2026-12-13T14:07:09.123+08:00\","
                    "\"stayId\":\"42\",\"exitId\":\"20261213T060700000Z-00000006-1a2b3c4d\","
                    "\"plate\":\"闽AR2S46\",\"plateCorrected\":\"闽AR2346\","
                    "\"category\":\"储值车\",\"action\":\"paid\",\"way\":\"cash\","
                    "\"dueFen\":\"900\",\"paidFen\":\"900\",\"balanceFen\":\"400\","
                    "\"reason\":\"\",\"operator\":\"张\\\"三\",\"shift\":\"3\"}");
    // EventIdOf takes out the id the outbox files the event under. It is the id the shared rows
    // carry.
    std::string id;
    EXPECT_TRUE(EventIdOf(json, id));
    EXPECT_EQ(id, shared[0].Id);
}

TEST(BoothEventTest, EachKindOfDecisionNamesItsActionAndWay) {
    // Each case holds the strings the object must show for one kind of decision.
    struct Case {
        std::vector<Payment> Rows;
        const char* Action;
        const char* Way;
        const char* Paid;
        const char* Balance;
        const char* Reason;
    };
    Payment released = Row(PayWay::Free, BoothAction::Released, 0);
    released.Reason = Utf8ToGbk("设备故障");
    // A StayId of 0 comes out as an empty stayId field, not as "0", as the check after the loop
    // shows.
    released.StayId = 0; // a denied car: no stay
    // A payment from the balance alone counts the same 900 as both paid and balance. A QR payment
    // leaves the balance at 0.
    const std::vector<Case> cases = {
        {{Row(PayWay::Balance, BoothAction::FromBalance, 900)},
         "balance",
         "balance",
         "900",
         "900",
         ""},
        {{Row(PayWay::Qr, BoothAction::Paid, 900)}, "paid", "qr", "900", "0", ""},
        {{released}, "released", "free", "0", "0", "设备故障"},
        {{Row(PayWay::None, BoothAction::Cancelled, 0)}, "cancelled", "none", "0", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        std::map<std::string, std::string> fields;
        ASSERT_TRUE(ReadFlatJson(PaymentEventJson(c.Rows, kStation, 480), fields));
        // There are 17 fields whatever the action, so a field that does not apply is emptied,
        // never left out.
        EXPECT_EQ(fields.size(), 17u);
        EXPECT_EQ(fields["type"], "payment");
        EXPECT_EQ(fields["action"], c.Action);
        EXPECT_EQ(fields["way"], c.Way);
        EXPECT_EQ(fields["dueFen"], "900");
        EXPECT_EQ(fields["paidFen"], c.Paid);
        EXPECT_EQ(fields["balanceFen"], c.Balance);
        EXPECT_EQ(fields["reason"], c.Reason);
    }
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(ReadFlatJson(PaymentEventJson({released}, kStation, 480), fields));
    EXPECT_EQ(fields["stayId"], "");
    // No rows, no event: nothing the outbox would keep.
    std::string id;
    // With no rows the result carries no id. EventIdOf therefore gives false, and the outbox would
    // have nothing to file it under.
    EXPECT_FALSE(EventIdOf(PaymentEventJson({}, kStation, 480), id));
}

TEST(BoothEventTest, AStayChangeIsOneFlatObjectWithItsFieldsInOrder) {
    StayChange change;
    change.Id = "20261213T061000000Z-00000009-1a2b3c4d";
    change.Kind = StayChangeKind::ManualEntry;
    change.StayId = 77;
    change.Plate = Utf8ToGbk("闽AR2346");
    change.EntryUtcMilliseconds = 1797138000000;
    change.EntryLocal = {2026, 12, 13, 13, 0, 0, 0};
    // The trailing newline must come out escaped as \n, keeping the object on one line.
    change.Reason = Utf8ToGbk("入口相机漏拍\n");
    change.Operator = Utf8ToGbk("张三");
    change.ShiftId = 3;
    change.Local = {2026, 12, 13, 14, 10, 0, 0};
    const std::string json = StayChangeEventJson(change, kStation, 480);
    EXPECT_EQ(json, "{\"type\":\"stayChange\",\"id\":\"20261213T061000000Z-00000009-1a2b3c4d\","
                    "\"station\":\"GATE-PC\",\"time\":\"2026-12-13T14:10:00.000+08:00\","
                    "\"change\":\"manualEntry\",\"stayId\":\"77\",\"plate\":\"闽AR2346\","
                    "\"oldPlate\":\"\",\"entryTime\":\"2026-12-13T13:00:00.000+08:00\","
                    "\"reason\":\"入口相机漏拍\\n\",\"operator\":\"张三\",\"shift\":\"3\"}");
    std::string id;
    EXPECT_TRUE(EventIdOf(json, id));
    EXPECT_EQ(id, change.Id);

    // Only a manual entry names an entry time; a correction names the plate before.
    change.Kind = StayChangeKind::PlateCorrected;
    // EntryLocal is still set from the manual entry. The entryTime field is emptied by the kind
    // alone, not by a cleared time.
    change.OldPlate = Utf8ToGbk("闽AR2S46");
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(ReadFlatJson(StayChangeEventJson(change, kStation, 480), fields));
    EXPECT_EQ(fields["change"], "plateCorrected");
    EXPECT_EQ(fields["entryTime"], "");
    EXPECT_EQ(fields["oldPlate"], "闽AR2S46");
}

} // namespace
} // namespace tavo
