// The booth on the station's road, against the fake library and the fake platform, with the UTC
// clock the callback reads set by the test (so a stay of hours passes at once): the cars that wait
// at the exit, the guard's decisions on them (recorded once, each an event and a store row), the
// cars inside corrected, the shift handed over, and a start that queues what a power cut kept
// from the outbox.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StationFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "parking/ParkingStore.h"

namespace tavo::test {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kEight = 1709625600000; // 2024-03-05 08:00:00 UTC
// 134 minutes 30 seconds later: 135 minutes, 9.00 by the default tariff.
constexpr std::int64_t kLater = kEight + 134 * kMinute + 30 * 1000;

const std::vector<std::string> kParking = {"RecognitionIndex=1", "Parking=1", "LeftLane=in",
                                           "RightLane=out", "UploadUrl=http://127.0.0.1:9/events"};

std::vector<std::string> With(const std::vector<std::string>& more) {
    std::vector<std::string> lines = kParking;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class StationBoothTest : public StationTest {
protected:
    // A read by the camera (3 the entry, 13 the exit) at that moment, handled as the window
    // thread would.
    StationShown Read(int camera, const char* plate, std::int64_t utcMilliseconds) {
        SetUtcMilliseconds(utcMilliseconds);
        Deliver(camera, plate);
        return HandlePosted();
    }

    // The voice call of the last result, as the library was handed it.
    static std::string LastVoice() {
        return WithFake([](FakeIceState& state) {
            return state.Broadcasts.empty() ? std::string() : state.Broadcasts.back().Data;
        });
    }

    BoothDesk& Desk() {
        BoothDesk* desk = station_->Desk();
        EXPECT_NE(desk, nullptr);
        return *desk;
    }

    std::uint64_t FirstCase() {
        EXPECT_FALSE(Desk().Waiting().empty());
        return Desk().Waiting().empty() ? 0 : Desk().Waiting().front().CaseNo;
    }

    // The booth's events in the outbox (those with a type), by id.
    std::map<std::string, std::map<std::string, std::string>> BoothEvents() const {
        std::map<std::string, std::map<std::string, std::string>> events;
        for (auto& [id, fields] : OutboxEventFields())
            if (fields.count("type"))
                events[id] = fields;
        return events;
    }

    void StopStation() {
        station_->Drain();
        station_->Stop();
    }

    // The store as the next start reads it.
    static std::unique_ptr<ParkingStore> ReadStore() {
        auto store = std::make_unique<ParkingStore>();
        EXPECT_TRUE(store->OpenFile(ProgramPath(kParkingStorePath)));
        return store;
    }
};

TEST_F(StationBoothTest, WithoutTheCarParkThereIsNoDesk) {
    WriteSettings({"LeftLane=in", "RightLane=out"});
    StartStation();
    EXPECT_EQ(station_->Desk(), nullptr);
    StopStation();
}

// The worked example paid in cash: the exit waits with its entry beside it; a second click is
// Gone; the payment is one event, one log line and one store row, marked queued.
TEST_F(StationBoothTest, AnExitWithAFeeWaitsAndIsPaidOnce) {
    WriteSettings(kParking);
    StartStation();
    const StationShown entry = Read(3, "闽AR2346", kEight);
    EXPECT_FALSE(entry.ExitWaitingChanged);
    ASSERT_EQ(entry.Rows.size(), 1u);
    const StationShown exit = Read(13, "闽AR2346", kLater);
    EXPECT_TRUE(exit.ExitWaitingChanged);
    ASSERT_EQ(exit.Rows.size(), 1u);
    ASSERT_EQ(Desk().Waiting().size(), 1u);
    const ExitCase waiting = Desk().Waiting().front();
    EXPECT_EQ(waiting.Why, ExitWhy::Due);
    EXPECT_EQ(waiting.ExitId, GbkToUtf8(exit.Rows[0].Record.Id));
    EXPECT_EQ(waiting.PlateRead, Utf8ToGbk("闽AR2346"));
    EXPECT_EQ(waiting.Category, Utf8ToGbk("临时车"));
    EXPECT_EQ(waiting.StayId, 1u);
    EXPECT_EQ(waiting.Minutes, 135);
    EXPECT_EQ(waiting.DueFen, 900);
    EXPECT_EQ(waiting.RestFen, 900);
    ASSERT_TRUE(waiting.EntryLocal);
    EXPECT_EQ(waiting.EntryPicture, entry.Rows[0].Record.FullPicturePath);
    EXPECT_EQ(waiting.ExitPicture, exit.Rows[0].Record.FullPicturePath);

    EXPECT_EQ(Desk().Pay(waiting.CaseNo, PayWay::Cash), DeskResult::NoOperator);
    EXPECT_EQ(Desk().SetOperator(Utf8ToGbk("  ")), DeskResult::NoOperator);
    EXPECT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    EXPECT_EQ(Desk().Operator(), Utf8ToGbk("张三"));
    EXPECT_EQ(Desk().Pay(waiting.CaseNo, PayWay::Qr), DeskResult::Done);
    EXPECT_EQ(Desk().Pay(waiting.CaseNo, PayWay::Cash), DeskResult::Gone);
    EXPECT_TRUE(Desk().Waiting().empty());
    // The car read again at the barrier: a good journey, not the fee again.
    const StationShown repeat = Read(13, "闽AR2346", kLater + 10 * 1000);
    EXPECT_TRUE(LastVoice().ends_with(",46")) << LastVoice();
    EXPECT_FALSE(repeat.ExitWaitingChanged);
    EXPECT_TRUE(Desk().Waiting().empty());

    const auto events = BoothEvents();
    ASSERT_EQ(events.size(), 1u);
    const auto& paid = events.begin()->second;
    EXPECT_EQ(paid.at("type"), "payment");
    EXPECT_EQ(paid.at("station"), "GATE-7");
    EXPECT_EQ(paid.at("stayId"), "1");
    EXPECT_EQ(paid.at("exitId"), waiting.ExitId);
    EXPECT_EQ(paid.at("plate"), "闽AR2346");
    EXPECT_EQ(paid.at("category"), "临时车");
    EXPECT_EQ(paid.at("action"), "paid");
    EXPECT_EQ(paid.at("way"), "qr");
    EXPECT_EQ(paid.at("dueFen"), "900");
    EXPECT_EQ(paid.at("paidFen"), "900");
    EXPECT_EQ(paid.at("operator"), "张三");
    EXPECT_EQ(paid.at("shift"), "1");
    EXPECT_GT(events.begin()->first, waiting.ExitId) << "an id from the recognitions' sequence";
    const std::string log = GbkToUtf8(DebugLogText());
    EXPECT_NE(log.find("岗亭收费放行：闽AR2346 应收 9.00 实收 9.00 qr"), std::string::npos) << log;
    StopStation();

    const auto store = ReadStore();
    ASSERT_EQ(store->ShiftPayments().size(), 1u);
    EXPECT_EQ(store->ShiftPayments()[0].Id, events.begin()->first);
    EXPECT_TRUE(store->ShiftPayments()[0].EventQueued);
    EXPECT_TRUE(store->UnqueuedPayments().empty());
    EXPECT_TRUE(store->OpenStays().empty());
}

// What each decision needs, and what it records: a table of the guard's buttons on one car each.
TEST_F(StationBoothTest, EachDecisionIsRefusedWithoutWhatItNeedsAndRecordedWithIt) {
    WriteSettings(kParking);
    StartStation();
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("李四")), DeskResult::Done);
    struct Case {
        const char* What;
        std::function<DeskResult(BoothDesk&, std::uint64_t)> Refused; // null: none
        DeskResult Why;
        std::function<DeskResult(BoothDesk&, std::uint64_t)> Decided;
        const char* Action;
        const char* Way;
        const char* PaidFen;
        const char* Reason;
    };
    const Case cases[] = {
        {"免费放行 without a reason",
         [](BoothDesk& desk, std::uint64_t no) { return desk.Release(no, Utf8ToGbk(" ")); },
         DeskResult::NeedsReason,
         [](BoothDesk& desk, std::uint64_t no) { return desk.Release(no, Utf8ToGbk("特殊车辆")); },
         "released", "free", "0", "特殊车辆"},
        {"减免 of the whole due",
         [](BoothDesk& desk, std::uint64_t no) {
             return desk.Reduce(no, 900, PayWay::Cash, Utf8ToGbk("熟人"));
         },
         DeskResult::BadAmount,
         [](BoothDesk& desk, std::uint64_t no) {
             return desk.Reduce(no, 500, PayWay::Cash, Utf8ToGbk("熟人"));
         },
         "reduced", "cash", "500", "熟人"},
        {"减免 without a reason",
         [](BoothDesk& desk, std::uint64_t no) {
             return desk.Reduce(no, 500, PayWay::Cash, GbkView());
         },
         DeskResult::NeedsReason,
         [](BoothDesk& desk, std::uint64_t no) {
             return desk.Reduce(no, 0, PayWay::Qr, Utf8ToGbk("设备故障"));
         },
         "reduced", "qr", "0", "设备故障"},
        {"收费放行 by a way that is not the guard's",
         [](BoothDesk& desk, std::uint64_t no) { return desk.Pay(no, PayWay::Balance); },
         DeskResult::BadAmount,
         [](BoothDesk& desk, std::uint64_t no) { return desk.Pay(no, PayWay::Cash); }, "paid",
         "cash", "900", ""},
    };
    std::int64_t minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Read(3, "闽AR2346", kEight + minute * kMinute);
        Read(13, "闽AR2346", kLater + minute * kMinute);
        minute += 200;
        const std::uint64_t no = FirstCase();
        EXPECT_EQ(c.Refused(Desk(), no), c.Why);
        ASSERT_EQ(Desk().Waiting().size(), 1u) << "a refused decision leaves the car waiting";
        const auto before = BoothEvents();
        EXPECT_EQ(c.Decided(Desk(), no), DeskResult::Done);
        EXPECT_TRUE(Desk().Waiting().empty());
        const auto after = BoothEvents();
        ASSERT_EQ(after.size(), before.size() + 1);
        for (const auto& [id, fields] : after) {
            if (before.count(id))
                continue;
            EXPECT_EQ(fields.at("action"), c.Action);
            EXPECT_EQ(fields.at("way"), c.Way);
            EXPECT_EQ(fields.at("dueFen"), "900");
            EXPECT_EQ(fields.at("paidFen"), c.PaidFen);
            EXPECT_EQ(fields.at("reason"), c.Reason);
        }
    }
    StopStation();
}

// 取消: the car went back; its stay is open again (in the cars inside and in the store), and the
// next car waits; a second cancel is Gone.
TEST_F(StationBoothTest, ACancelledExitIsInsideAgain) {
    WriteSettings(kParking);
    StartStation();
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    const StationShown entry = Read(3, "闽AR2346", kEight);
    Read(13, "闽AR2346", kLater);
    EXPECT_EQ(Desk().CarsInside(), 0u);
    const std::uint64_t no = FirstCase();
    // The shift handed over while the car waits: the next guard cancels it.
    ASSERT_TRUE(Desk().HandOver(Utf8ToGbk("李四")));
    EXPECT_EQ(Desk().Cancel(no), DeskResult::Done);
    EXPECT_EQ(Desk().Cancel(no), DeskResult::Gone);
    EXPECT_EQ(Desk().CarsInside(), 1u);
    ASSERT_EQ(Desk().Inside().size(), 1u);
    const InsideRow back = Desk().Inside()[0];
    EXPECT_EQ(back.StayId, 1u);
    EXPECT_EQ(back.Category, Utf8ToGbk("临时车"));
    ASSERT_EQ(entry.Rows.size(), 1u);
    EXPECT_EQ(back.EntryPicture, entry.Rows[0].Record.FullPicturePath);
    const auto events = BoothEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.begin()->second.at("action"), "cancelled");
    EXPECT_EQ(events.begin()->second.at("way"), "none");
    // The car comes back to the exit later: its fee from the same entry.
    Read(13, "闽AR2346", kLater + 60 * kMinute);
    ASSERT_EQ(Desk().Waiting().size(), 1u);
    EXPECT_EQ(Desk().Waiting().front().StayId, 1u);
    EXPECT_EQ(Desk().Waiting().front().Minutes, 195);
    EXPECT_EQ(Desk().Cancel(FirstCase()), DeskResult::Done);
    StopStation();
    const auto store = ReadStore();
    ASSERT_EQ(store->OpenStays().size(), 1u);
    EXPECT_EQ(store->OpenStays()[0].StayId, 1u);
    EXPECT_FALSE(store->OpenStays()[0].Exit);
}

// Two cars at the exit while the first waits: both wait, in order, and are decided in order.
TEST_F(StationBoothTest, TwoCarsAtTheExitAreDecidedInOrder) {
    WriteSettings(kParking);
    StartStation();
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    Read(3, "闽AR2346", kEight);
    Read(3, "沪A12345", kEight + kMinute);
    Read(13, "闽AR2346", kLater);
    const StationShown second = Read(13, "沪A12345", kLater + kMinute);
    EXPECT_TRUE(second.ExitWaitingChanged);
    ASSERT_EQ(Desk().Waiting().size(), 2u);
    EXPECT_EQ(Desk().Waiting()[0].PlateRead, Utf8ToGbk("闽AR2346"));
    EXPECT_EQ(Desk().Waiting()[1].PlateRead, Utf8ToGbk("沪A12345"));
    EXPECT_LT(Desk().Waiting()[0].CaseNo, Desk().Waiting()[1].CaseNo);
    EXPECT_EQ(Desk().Pay(Desk().Waiting()[0].CaseNo, PayWay::Cash), DeskResult::Done);
    ASSERT_EQ(Desk().Waiting().size(), 1u);
    EXPECT_EQ(Desk().Waiting()[0].PlateRead, Utf8ToGbk("沪A12345"));
    EXPECT_EQ(Desk().Release(FirstCase(), Utf8ToGbk("值班员放行")), DeskResult::Done);
    EXPECT_TRUE(Desk().Waiting().empty());
    std::vector<std::string> plates;
    for (const auto& [id, fields] : BoothEvents())
        plates.push_back(fields.at("plate") + "," + fields.at("action"));
    EXPECT_EQ(plates, (std::vector<std::string>{"闽AR2346,paid", "沪A12345,released"}))
        << "the ids sort in the order decided";
    StopStation();
}

// An exit without an entry: the cars inside most like it are offered with their entries; the
// guard picks one (closed with its fee), or charges NoEntryFee.
TEST_F(StationBoothTest, AnExitWithoutAnEntryPicksACandidateOrChargesTheNoEntryFee) {
    WriteSettings(With({"NoEntryFee=12.5"}));
    StartStation();
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    const StationShown entry = Read(3, "闽AR2346", kEight);
    Read(3, "沪A12345", kEight + kMinute);
    Read(13, "闽AR2347", kLater);
    ASSERT_EQ(Desk().Waiting().size(), 1u);
    const ExitCase& noEntry = Desk().Waiting().front();
    EXPECT_EQ(noEntry.Why, ExitWhy::NoEntry);
    EXPECT_EQ(noEntry.StayId, 0u);
    ASSERT_FALSE(noEntry.Candidates.empty());
    EXPECT_EQ(noEntry.Candidates[0].StayId, 1u);
    EXPECT_EQ(noEntry.Candidates[0].Differences, 1);
    EXPECT_EQ(noEntry.Candidates[0].EntryPicture, entry.Rows[0].Record.FullPicturePath);
    EXPECT_EQ(noEntry.Candidates[0].EntryLocal.hour, entry.Rows[0].Record.ReceivedAt.hour);
    const std::uint64_t no = noEntry.CaseNo;
    EXPECT_EQ(Desk().PickEntry(no, 2), DeskResult::NotFound) << "not a candidate";
    EXPECT_EQ(Desk().PickEntry(no, 1), DeskResult::Done);
    ASSERT_EQ(Desk().Waiting().size(), 1u);
    EXPECT_EQ(Desk().Waiting().front().Why, ExitWhy::Due);
    EXPECT_EQ(Desk().Waiting().front().StayId, 1u);
    EXPECT_EQ(Desk().Waiting().front().DueFen, 900);
    EXPECT_EQ(Desk().CarsInside(), 1u);
    EXPECT_EQ(Desk().Pay(no, PayWay::Cash), DeskResult::Done);

    // A plate nothing inside is like: charged NoEntryFee.
    Read(13, "粤B88888", kLater + kMinute);
    const std::uint64_t charged = FirstCase();
    EXPECT_EQ(Desk().Waiting().front().RestFen, 0);
    EXPECT_EQ(Desk().ChargeNoEntryFee(charged), DeskResult::Done);
    EXPECT_EQ(Desk().Waiting().front().DueFen, 1250);
    EXPECT_EQ(Desk().Pay(charged, PayWay::Cash), DeskResult::Done);
    std::map<std::string, std::string> dueByPlate;
    for (const auto& [id, fields] : BoothEvents())
        dueByPlate[fields.at("plate")] = fields.at("stayId") + "," + fields.at("paidFen");
    EXPECT_EQ(dueByPlate,
              (std::map<std::string, std::string>{{"闽AR2347", "1,900"}, {"粤B88888", ",1250"}}));
    StopStation();
}

// A misread plate corrected at the exit: the stay is found again for it and its fee recomputed;
// the payment keeps both plates.
TEST_F(StationBoothTest, AMisreadPlateCorrectedFindsItsStay) {
    WriteSettings(kParking);
    StartStation();
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    Read(3, "闽AR2346", kEight);
    Read(13, "京Q99999", kLater);
    const std::uint64_t no = FirstCase();
    EXPECT_EQ(Desk().CorrectPlate(no, GbkView("")), DeskResult::BadPlate);
    EXPECT_EQ(Desk().CorrectPlate(no, Utf8ToGbk("闽AR2346")), DeskResult::Done);
    const ExitCase& corrected = Desk().Waiting().front();
    EXPECT_EQ(corrected.Why, ExitWhy::Due);
    EXPECT_EQ(corrected.StayId, 1u);
    EXPECT_EQ(corrected.DueFen, 900);
    EXPECT_EQ(corrected.PlateRead, Utf8ToGbk("京Q99999"));
    EXPECT_EQ(corrected.PlateCorrected, Utf8ToGbk("闽AR2346"));
    EXPECT_EQ(Desk().Pay(no, PayWay::Cash), DeskResult::Done);
    const auto events = BoothEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.begin()->second.at("plate"), "京Q99999");
    EXPECT_EQ(events.begin()->second.at("plateCorrected"), "闽AR2346");
    StopStation();
}

// 交班: the takings add up to the payments; the shift is closed in the store with them, and the
// next operator's opens.
TEST_F(StationBoothTest, TheHandOversTakingsAddUpToThePayments) {
    WriteSettings(kParking);
    StartStation();
    EXPECT_FALSE(Desk().HandOver(Utf8ToGbk("李四"))) << "no operator named";
    SetUtcMilliseconds(kEight - kMinute); // the shift opens before the cars come
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    const char* plates[] = {"闽AR2346", "沪A12345", "粤B88888"};
    for (int i = 0; i < 3; ++i)
        Read(3, plates[i], kEight + i * kMinute);
    for (int i = 0; i < 3; ++i)
        Read(13, plates[i], kLater + i * kMinute);
    ASSERT_EQ(Desk().Waiting().size(), 3u);
    EXPECT_EQ(Desk().Pay(FirstCase(), PayWay::Cash), DeskResult::Done);
    EXPECT_EQ(Desk().Reduce(FirstCase(), 300, PayWay::Qr, Utf8ToGbk("熟人")), DeskResult::Done);
    EXPECT_EQ(Desk().Release(FirstCase(), Utf8ToGbk("特殊车辆")), DeskResult::Done);
    const ShiftTakings now = Desk().Takings();
    EXPECT_EQ(now.DueFen, 2700);
    EXPECT_EQ(now.CashFen, 900);
    EXPECT_EQ(now.QrFen, 300);
    EXPECT_EQ(now.ReducedFen, 600);
    EXPECT_EQ(now.FreeCount, 1);
    EXPECT_EQ(now.FreeFen, 900);
    SetUtcMilliseconds(kLater + 10 * kMinute);
    const std::optional<ShiftTakings> closed = Desk().HandOver(Utf8ToGbk("李四"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->CashFen + closed->QrFen + closed->ReducedFen + closed->FreeFen,
              closed->DueFen);
    ASSERT_EQ(closed->ByCategory.size(), 1u);
    EXPECT_EQ(closed->ByCategory[0].Entries, 3);
    EXPECT_EQ(closed->ByCategory[0].Exits, 3);
    EXPECT_EQ(closed->Of.Operator, Utf8ToGbk("张三"));
    EXPECT_EQ(Desk().Operator(), Utf8ToGbk("李四"));
    EXPECT_EQ(Desk().Takings().DueFen, 0) << "the next shift starts at nothing";
    StopStation();
    const auto store = ReadStore();
    ASSERT_TRUE(store->ShiftLeftOpen());
    EXPECT_EQ(store->ShiftLeftOpen()->Operator, Utf8ToGbk("李四"));
    EXPECT_EQ(store->ShiftLeftOpen()->ShiftId, 2u);
}

// 补录入场 and 删除: each a change in the store with its event; the cars inside follow.
TEST_F(StationBoothTest, AManualEntryAndARemovalAreKeptWithTheirEvents) {
    WriteSettings(kParking);
    StartStation();
    SetUtcMilliseconds(kEight - kMinute);
    const LocalTime entered{2024, 3, 5, 13, 30, 0, 0};
    EXPECT_EQ(Desk().AddEntry(Utf8ToGbk("粤B88888"), entered, Utf8ToGbk("入口相机漏拍")),
              DeskResult::NoOperator);
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    EXPECT_EQ(Desk().AddEntry(Utf8ToGbk("粤B88888"), entered, GbkView()), DeskResult::NeedsReason);
    EXPECT_EQ(Desk().AddEntry(GbkView(" "), entered, Utf8ToGbk("入口相机漏拍")),
              DeskResult::BadPlate);
    EXPECT_EQ(Desk().AddEntry(Utf8ToGbk("粤B88888"), entered, Utf8ToGbk("入口相机漏拍")),
              DeskResult::Done);
    EXPECT_EQ(Desk().AddEntry(Utf8ToGbk("粤B 88888"), entered, Utf8ToGbk("入口相机漏拍")),
              DeskResult::AlreadyInside);
    Read(3, "闽AR2346", kEight);
    const std::vector<InsideRow> inside = Desk().Inside();
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_NE(inside[0].Manual, inside[1].Manual);
    const InsideRow manual = inside[0].Manual ? inside[0] : inside[1];
    EXPECT_EQ(manual.Plate, Utf8ToGbk("粤B88888"));
    EXPECT_EQ(manual.EntryLocal.hour, 13);
    EXPECT_EQ(Desk().RemoveStay(manual.StayId, GbkView()), DeskResult::NeedsReason);
    EXPECT_EQ(Desk().RemoveStay(manual.StayId, Utf8ToGbk("幽灵车")), DeskResult::Done);
    EXPECT_EQ(Desk().RemoveStay(manual.StayId, Utf8ToGbk("幽灵车")), DeskResult::NotFound);
    EXPECT_EQ(Desk().CarsInside(), 1u);
    std::vector<std::string> changes;
    for (const auto& [id, fields] : BoothEvents())
        changes.push_back(fields.at("type") + "," + fields.at("change") + "," + fields.at("plate") +
                          "," + fields.at("reason") + "," + fields.at("stayId"));
    const std::string stay = std::to_string(manual.StayId);
    EXPECT_EQ(changes,
              (std::vector<std::string>{"stayChange,manualEntry,粤B88888,入口相机漏拍," + stay,
                                        "stayChange,removed,粤B88888,幽灵车," + stay}));
    StopStation();
    const auto store = ReadStore();
    ASSERT_EQ(store->OpenStays().size(), 1u);
    EXPECT_EQ(store->OpenStays()[0].Plate, Utf8ToGbk("闽AR2346"));
    EXPECT_TRUE(store->UnqueuedChanges().empty()) << "both events went to the outbox";
}

// A 储值车 with enough balance pays at the camera without the guard; one short of it pays what
// it has and waits for the rest, one decision of two rows; the balances are the store's, never
// below 0, and come back at the next start.
TEST_F(StationBoothTest, AStoredCarPaysFromItsBalanceAndTheRestAtTheDesk) {
    WriteList({"闽AR2346,储值车,张一,,,,,", "闽B22222,储值车,张二,,,,,", "沪A12345,月租车,,,,,,"});
    WriteSettings(With({"VehicleList=1"}));
    StartStation();
    SetUtcMilliseconds(kEight - kMinute);
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("闽AR2346")), 0);
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("沪A12345")), std::nullopt) << "not a 储值车";
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("闽AR2346"), 1000), DeskResult::NoOperator);
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("沪A12345"), 1000), DeskResult::NotFound);
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("闽AR2346"), -1), DeskResult::BadAmount);
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("闽AR2346"), 1000), DeskResult::Done);
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("闽B22222"), 400), DeskResult::Done);
    Read(3, "闽AR2346", kEight);
    Read(3, "闽B22222", kEight);
    const StationShown paid = Read(13, "闽AR2346", kLater);
    EXPECT_FALSE(paid.ExitWaitingChanged) << "paid in full: nothing for the guard";
    EXPECT_TRUE(Desk().Waiting().empty());
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("闽AR2346")), 100);
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("闽AR2346"), -101), DeskResult::BadAmount);
    EXPECT_EQ(Desk().TopUpBalance(Utf8ToGbk("闽AR2346"), -100), DeskResult::Done);
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("闽AR2346")), 0);

    const StationShown shortOf = Read(13, "闽B22222", kLater);
    EXPECT_TRUE(shortOf.ExitWaitingChanged);
    ASSERT_EQ(Desk().Waiting().size(), 1u);
    const ExitCase rest = Desk().Waiting().front();
    EXPECT_EQ(rest.Why, ExitWhy::BalanceShort);
    EXPECT_EQ(rest.DueFen, 900);
    EXPECT_EQ(rest.FromBalanceFen, 400);
    EXPECT_EQ(rest.RestFen, 500);
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("闽B22222")), 0);
    EXPECT_EQ(Desk().Pay(rest.CaseNo, PayWay::Cash), DeskResult::Done);
    std::vector<std::string> events;
    for (const auto& [id, fields] : BoothEvents())
        events.push_back(fields.at("plate") + "," + fields.at("action") + "," + fields.at("way") +
                         "," + fields.at("dueFen") + "," + fields.at("paidFen") + "," +
                         fields.at("balanceFen"));
    EXPECT_EQ(events, (std::vector<std::string>{"闽AR2346,balance,balance,900,900,900",
                                                "闽B22222,paid,cash,900,900,400"}));
    SetUtcMilliseconds(kLater + kMinute);
    const ShiftTakings takings = Desk().Takings();
    EXPECT_EQ(takings.DueFen, 1800);
    EXPECT_EQ(takings.BalanceFen, 1300);
    EXPECT_EQ(takings.CashFen, 500);
    StopStation();

    station_ = std::make_unique<Station>();
    StartStation();
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("闽AR2346")), 0);
    EXPECT_EQ(Desk().Balance(Utf8ToGbk("闽B22222")), 0);
    EXPECT_EQ(Desk().Operator(), Utf8ToGbk("张三")) << "the shift goes on across the restart";
    EXPECT_EQ(Desk().Takings().CashFen, 500);
    StopStation();
}

// A 黑名单 car at the exit owes nothing and goes out only with a reason; a listed car past its
// end date pays as a 临时车, at the desk; a 月租车 in its dates goes out without the guard.
TEST_F(StationBoothTest, ADeniedCarAndAnExpiredOneWaitForTheGuard) {
    WriteList({"京A00001,黑名单,,,,,,", "沪A12345,月租车,,,,2020-01-01,2020-12-31,",
               "粤B88888,月租车,,,,,,"});
    WriteSettings(With({"VehicleList=1"}));
    StartStation();
    ASSERT_EQ(Desk().SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    Read(3, "沪A12345", kEight);
    Read(3, "粤B88888", kEight);
    Read(13, "京A00001", kLater);
    Read(13, "沪A12345", kLater + kMinute);
    Read(13, "粤B88888", kLater + 2 * kMinute);
    ASSERT_EQ(Desk().Waiting().size(), 2u);
    const ExitCase denied = Desk().Waiting()[0];
    EXPECT_EQ(denied.Why, ExitWhy::Denied);
    EXPECT_EQ(denied.Decision, VehicleDecision::Denied);
    EXPECT_EQ(denied.RestFen, 0);
    const ExitCase expired = Desk().Waiting()[1];
    EXPECT_EQ(expired.Why, ExitWhy::Expired);
    EXPECT_EQ(expired.RestFen, 900);
    EXPECT_EQ(Desk().Pay(denied.CaseNo, PayWay::Cash), DeskResult::NeedsReason);
    EXPECT_EQ(Desk().Release(denied.CaseNo, Utf8ToGbk("值班员放行")), DeskResult::Done);
    EXPECT_EQ(Desk().Pay(expired.CaseNo, PayWay::Cash), DeskResult::Done);
    std::vector<std::string> events;
    for (const auto& [id, fields] : BoothEvents())
        events.push_back(fields.at("plate") + "," + fields.at("category") + "," +
                         fields.at("action") + "," + fields.at("paidFen"));
    EXPECT_EQ(events,
              (std::vector<std::string>{"京A00001,黑名单,released,0", "沪A12345,月租车,paid,900"}));
    StopStation();
}

// Payments committed before a power cut whose events were not marked queued: one never reached
// the outbox, one did (the cut came before the mark). The next start queues the first, takes the
// second as queued (the events after it are not held up), and neither is queued again after.
TEST_F(StationBoothTest, AStartQueuesThePaymentsAPowerCutKeptFromTheOutbox) {
    WriteSettings(kParking);
    const std::string lost = "20240305T101430000Z-00000009-1a2b3c4d";
    const std::string written = "20240305T101431000Z-00000010-1a2b3c4d";
    {
        ParkingStore store;
        ASSERT_TRUE(store.OpenFile(ProgramPath(kParkingStorePath)));
        ASSERT_TRUE(store.Start());
        Payment row;
        row.StayId = 1;
        row.PlateRead = Utf8ToGbk("闽AR2346");
        row.Category = Utf8ToGbk("临时车");
        row.DueFen = 900;
        row.PaidFen = 900;
        row.Operator = Utf8ToGbk("张三");
        row.ShiftId = 1;
        row.Local = {2024, 3, 5, 18, 14, 30, 0};
        row.Id = lost;
        store.RecordPayment({row});
        row.Id = written;
        row.PaidFen = 700;
        store.RecordPayment({row});
        ASSERT_TRUE(store.Drain(std::chrono::seconds(30)));
    }
    const auto outbox = root_ / "Log" / "Outbox";
    std::filesystem::create_directories(outbox);
    std::ofstream(outbox / (written + ".json"), std::ios::binary)
        << "{\"type\":\"payment\",\"id\":\"" + written + "\",\"paidFen\":\"700\"}";
    StartStation();
    auto events = BoothEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.at(lost).at("paidFen"), "900");
    EXPECT_EQ(events.at(written).at("paidFen"), "700");
    // A car after them reaches the outbox.
    const StationShown entry = Read(3, "闽AR2346", kEight);
    ASSERT_EQ(entry.Rows.size(), 1u);
    EXPECT_EQ(OutboxEventFields().count(GbkToUtf8(entry.Rows[0].Record.Id)), 1u);
    StopStation();
    EXPECT_TRUE(ReadStore()->UnqueuedPayments().empty());
    station_ = std::make_unique<Station>();
    StartStation();
    EXPECT_EQ(BoothEvents().size(), 2u);
    StopStation();
}

} // namespace
} // namespace tavo::test
