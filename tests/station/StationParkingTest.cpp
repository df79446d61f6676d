// The car park on the station's road, against the fake library and the fake platform, with the
// UTC clock the callback reads set by the test (so a stay of hours passes at once): what the camera
// says at each gate, and that exactly that is recorded in the index, the event, the hidden edit,
// the heartbeat and the store; its start and stop around the cameras; a store that cannot be
// opened; and the station as it was without the Parking key.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "StationFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "parking/ParkingStore.h"
#include "station/ParkingAtGate.h"

namespace tavo::test {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kEight = 1709625600000; // 2024-03-05 08:00:00 UTC

const std::vector<std::string> kParking = {"RecognitionIndex=1", "Parking=1", "LeftLane=in",
                                           "RightLane=out", "UploadUrl=http://127.0.0.1:9/events"};

PlateKey PlateKeyOf(std::string_view utf8) {
    PlateKey key;
    EXPECT_TRUE(NormalisePlate(Utf8ToGbk(utf8), key));
    return key;
}

std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::vector<std::string> Fields(GbkView line) {
    std::vector<std::string> fields;
    const std::string text = GbkToUtf8(line);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

class StationParkingTest : public StationTest {
protected:
    // The voice call of the last result, as the library was handed it.
    static std::string LastVoice() {
        return WithFake([](FakeIceState& state) {
            return state.Broadcasts.empty() ? std::string() : state.Broadcasts.back().Data;
        });
    }

    // A read by the camera at that moment, handled as the window thread would.
    StationShown Read(int camera, const char* plate, std::int64_t utcMilliseconds) {
        SetUtcMilliseconds(utcMilliseconds);
        Deliver(camera, plate);
        return HandlePosted();
    }

    // Today's index once it has `lines` lines (the header included): its lines wait for their
    // stays, which the store commits on its own thread.
    std::vector<GbkBytes> IndexOnceCommitted(std::size_t lines) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<GbkBytes> index = IndexLines();
        while (index.size() < lines && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            station_->Timer(StationTimer::ParkingCommits);
            index = IndexLines();
        }
        return index;
    }

    void StopStation() {
        station_->Drain();
        station_->Stop();
    }
};

// The worked example: 闽AR2346 as a 临时车, in at 08:00:00 and out at 10:14:30 with the default
// tariff, the station ended and started again between them (the open stay read back).
TEST_F(StationParkingTest, AnHoursLongStayIsSpokenAtTheExitAndRecordedAsSpoken) {
    WriteSettings(kParking);
    StartStation();
    const StationShown entry = Read(3, "闽AR2346", kEight);
    // The plate, 临时车 and the in lane's greeting.
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6,140,45");
    ASSERT_EQ(entry.Rows.size(), 1u);
    const std::string entryId = GbkToUtf8(entry.Rows[0].Record.Id);
    EXPECT_EQ(entry.Rows[0].Columns, IndexColumns::Parking);
    StopStation();

    station_ = std::make_unique<Station>();
    StartStation();
    ASSERT_EQ(station_->Cameras()->Camera13->Parking.Inside->Current()->Cars().size(), 1u)
        << "the open stay is read back before the cameras open";
    const StationShown exit = Read(13, "闽AR2346", kEight + 134 * kMinute + 30 * 1000);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6,140,34,2,16,10,5,17,143,9,19");
    ASSERT_EQ(exit.Rows.size(), 1u);
    const std::string exitId = GbkToUtf8(exit.Rows[0].Record.Id);

    // Edit 1004 after 1003's place and before the plate's, with the fee spoken.
    ASSERT_EQ(exit.Edits.size(), 3u);
    EXPECT_EQ(exit.Edits[0].Edit, ShownEdit::Parking);
    EXPECT_EQ(GbkToUtf8(exit.Edits[0].Text), "out," + entryId + ",135,9.00");
    EXPECT_EQ(exit.Edits[1].Edit, ShownEdit::Plate);

    // The index: 21 columns, the list's four as a 临时车 without the list, then the stay's.
    const std::vector<GbkBytes> index = IndexOnceCommitted(3);
    ASSERT_EQ(index.size(), 3u);
    const std::vector<std::string> header = Fields(index[0]);
    ASSERT_EQ(header.size(), 21u);
    EXPECT_EQ(std::vector<std::string>(header.end() - 8, header.end()),
              (std::vector<std::string>{"类别", "姓名", "名单车牌", "判定", "停车", "入场编号",
                                        "停车分钟", "应收"}));
    const std::vector<std::string> in = Fields(index[1]);
    const std::vector<std::string> out = Fields(index[2]);
    ASSERT_EQ(in.size(), 21u);
    ASSERT_EQ(out.size(), 21u);
    EXPECT_EQ(std::vector<std::string>(in.end() - 8, in.end()),
              (std::vector<std::string>{"临时车", "", "", "unknown", "in", "", "", ""}));
    EXPECT_EQ(
        std::vector<std::string>(out.end() - 8, out.end()),
        (std::vector<std::string>{"临时车", "", "", "unknown", "out", entryId, "135", "9.00"}));

    // The events: flat strings, the stay's number and its entry in UTC.
    const auto events = OutboxEventFields();
    ASSERT_EQ(events.size(), 2u);
    const auto& inEvent = events.at(entryId);
    EXPECT_EQ(inEvent.at("stayId"), "1");
    EXPECT_EQ(inEvent.at("stayState"), "inside");
    EXPECT_EQ(inEvent.at("entryId"), entryId);
    EXPECT_EQ(inEvent.at("minutes"), "");
    const auto& outEvent = events.at(exitId);
    EXPECT_EQ(outEvent.at("stayId"), "1");
    EXPECT_EQ(outEvent.at("entryId"), entryId);
    EXPECT_EQ(outEvent.at("entryTime"), "2024-03-05T08:00:00.000+00:00");
    EXPECT_EQ(outEvent.at("minutes"), "135");
    EXPECT_EQ(outEvent.at("dueFen"), "900");
    EXPECT_EQ(outEvent.at("stayState"), "out");
    EXPECT_EQ(outEvent.at("category"), "临时车");
    EXPECT_EQ(outEvent.count("spacesLeft"), 0u) << "spaces are not counted";
    StopStation();

    // The store kept the stay closed with what was spoken.
    ParkingStore store;
    ASSERT_TRUE(store.OpenFile(ProgramPath(kParkingStorePath)));
    EXPECT_TRUE(store.OpenStays().empty());
    EXPECT_EQ(store.NextStayId(), 2u);
    EXPECT_EQ(GbkToUtf8(ErrorLogText()).find("停车"), std::string::npos)
        << GbkToUtf8(ErrorLogText());
}

// Each case at the gates, in one run with one space: what the camera says after the plate, the
// 停车 and state columns, and whether the read made an event.
TEST_F(StationParkingTest, EachCaseAtTheGatesIsSpokenAndRecordedAsDecided) {
    WriteSettings(With(kParking, {"Spaces=1"}));
    StartStation();
    struct Case {
        const char* What;
        int Camera;
        const char* Plate;
        std::int64_t Minute;
        std::string_view VoiceAfterPlate; // "," and the phrases after the plate's
        const char* Parking;              // the 停车 column
        const char* State;
        bool Event;
        const char* SpacesLeft;
    };
    const Case cases[] = {
        {"an entry", 3, "闽AR2346", 0, ",140,45", "in", "handled", true, "0"},
        {"the same plate soon again: a repeat", 3, "闽AR2346", 0, ",140,45", "repeat", "repeat",
         false, ""},
        {"a car that pays with no space left", 3, "闽B11111", 1, ",140,73", "full", "handled", true,
         "0"},
        {"the car inside entering again", 3, "闽AR2346", 2, ",140,45", "noexit", "handled", true,
         "0"},
        {"an exit with no entry", 13, "闽C22222", 3, ",140,64", "noentry", "handled", true, "0"},
        {"an exit within the free minutes", 13, "闽AR2346", 10, ",140,34,8,17,46", "out", "handled",
         true, "1"},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const StationShown shown = Read(c.Camera, c.Plate, kEight + c.Minute * kMinute + 1000);
        const std::string voice = LastVoice();
        EXPECT_TRUE(voice.ends_with(c.VoiceAfterPlate)) << voice;
        ASSERT_EQ(shown.Rows.size(), 1u);
        ids.push_back(GbkToUtf8(shown.Rows[0].Record.Id));
        ASSERT_TRUE(shown.Tip);
        // The tip tells the spaces left after the read (a repeat: as they are).
        const std::string tip = GbkToUtf8(*shown.Tip);
        const std::string_view spaces = "余位 ";
        const std::size_t at = tip.rfind(spaces);
        ASSERT_NE(at, std::string::npos) << tip;
        EXPECT_EQ(tip.substr(at + spaces.size()), c.SpacesLeft[0] ? c.SpacesLeft : "0") << tip;
    }
    const std::vector<GbkBytes> index = IndexOnceCommitted(1 + std::size(cases));
    ASSERT_EQ(index.size(), 1 + std::size(cases));
    const auto events = OutboxEventFields();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.What);
        const std::vector<std::string> line = Fields(index[i + 1]);
        ASSERT_EQ(line.size(), 21u);
        EXPECT_EQ(line[11], c.State);
        EXPECT_EQ(line[17], c.Parking);
        if (c.Event) {
            ASSERT_EQ(events.count(ids[i]), 1u);
            EXPECT_EQ(events.at(ids[i]).at("spacesLeft"), c.SpacesLeft);
        }
    }
    // The repeat makes no event and names the first read, with its stay columns (an entry's
    // names no entry); the second entry names the stay it closed.
    EXPECT_EQ(events.size(), std::size(cases) - 1);
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(Fields(index[2])[18], "");
    EXPECT_EQ(Fields(index[4])[18], ids[0]);
    EXPECT_EQ(Fields(index[6])[18], ids[3]);
    EXPECT_EQ(events.at(ids[3]).at("stayState"), "inside");
    EXPECT_EQ(events.at(ids[4]).at("stayState"), "noentry");
    EXPECT_EQ(events.at(ids[2]).at("stayId"), "") << "a full car park opens no stay";
    StopStation();
    EXPECT_EQ(GbkToUtf8(ErrorLogText()).find("停车"), std::string::npos)
        << GbkToUtf8(ErrorLogText());
}

// A 储值车 at the exit with the balances the booth publishes: paid in full from the balance (and
// a repeat of it wished a good journey), short of the fee, and with no balance; the amounts
// spoken are the amounts recorded. The cameras read the holders the car park owns.
TEST_F(StationParkingTest, AStoredCarPaysFromItsBalanceAsTheCameraSaysIt) {
    WriteList(
        {"闽AR2346,储值车,张一,,,,,", "闽B22222,储值车,张二,,,,,", "闽C33333,储值车,张三,,,,,"});
    WriteSettings(With(kParking, {"VehicleList=1"}));
    StartStation();
    StoredBalancesHolder* balances = station_->Cameras()->Camera13->Parking.Balances;
    ASSERT_NE(balances, nullptr);
    EXPECT_EQ(balances, station_->Cameras()->Camera3->Parking.Balances);
    // The balances the booth keeps, topped up at its desk, are the ones the callbacks read.
    BoothDesk* desk = station_->Desk();
    ASSERT_NE(desk, nullptr);
    ASSERT_EQ(desk->SetOperator(Utf8ToGbk("张三")), DeskResult::Done);
    ASSERT_EQ(desk->TopUpBalance(Utf8ToGbk("闽AR2346"), 3500), DeskResult::Done);
    ASSERT_EQ(desk->TopUpBalance(Utf8ToGbk("闽B22222"), 400), DeskResult::Done);
    EXPECT_EQ(balances->Current()->Find(PlateKeyOf("闽B22222")), 400);
    struct Case {
        const char* What;
        const char* Plate;
        std::string_view VoiceAfterPlate;
        bool HasBalance;
        std::int64_t From;
        std::int64_t Left;
    };
    const Case cases[] = {
        {"enough", "闽AR2346", ",141,34,2,16,10,5,17,35,9,19,54,2,10,6,19,46", true, 900, 2600},
        {"short", "闽B22222", ",141,47,4,19,143,5,19", true, 400, 0},
        {"no balance", "闽C33333", ",141,34,2,16,10,5,17,143,9,19", false, 0, 0},
    };
    for (const Case& c : cases)
        Read(3, c.Plate, kEight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const StationShown exit = Read(13, c.Plate, kEight + 134 * kMinute + 30 * 1000);
        EXPECT_TRUE(LastVoice().ends_with(c.VoiceAfterPlate)) << LastVoice();
        ASSERT_EQ(exit.Rows.size(), 1u);
        ASSERT_TRUE(exit.Rows[0].Record.Parking);
        const RecordParking& parking = *exit.Rows[0].Record.Parking;
        EXPECT_EQ(parking.Outcome, ParkingOutcome::Out);
        EXPECT_EQ(parking.DueFen, 900);
        EXPECT_EQ(parking.HasBalance, c.HasBalance);
        EXPECT_EQ(parking.FromBalanceFen, c.From);
        EXPECT_EQ(parking.BalanceLeftFen, c.Left);
    }
    // The last exit read again soon: its fee again until the guard has settled it.
    Read(13, "闽C33333", kEight + 135 * kMinute);
    EXPECT_TRUE(LastVoice().ends_with(",141,34,2,16,10,5,17,143,9,19")) << LastVoice();
    StopStation();
}

TEST_F(StationParkingTest, ARepeatOfASettledExitIsWishedAGoodJourney) {
    WriteSettings(kParking);
    StartStation();
    SettledStaysHolder* settled = station_->Cameras()->Camera13->Parking.Settled;
    ASSERT_NE(settled, nullptr);
    Read(3, "闽AR2346", kEight);
    Read(3, "闽C22222", kEight);
    const StationShown exit = Read(13, "闽AR2346", kEight + 134 * kMinute + 30 * 1000);
    ASSERT_EQ(exit.Rows.size(), 1u);
    ASSERT_TRUE(exit.Rows[0].Record.Parking);
    const std::uint64_t stay = exit.Rows[0].Record.Parking->StayId;
    EXPECT_EQ(stay, 1u);
    Read(13, "闽AR2346", kEight + 135 * kMinute);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6,140,34,2,16,10,5,17,143,9,19") << "not yet settled";
    settled->Replace(settled->Current()->With(stay, ReadId{}));
    const StationShown again = Read(13, "闽AR2346", kEight + 135 * kMinute + 10 * 1000);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6,46");
    ASSERT_EQ(again.Rows.size(), 1u);
    EXPECT_EQ(again.Rows[0].Record.State, ResultState::Repeat);
    // A noentry exit is settled by its exit read's id.
    const StationShown noEntry = Read(13, "闽D44444", kEight + 140 * kMinute);
    EXPECT_TRUE(LastVoice().ends_with(",140,64")) << LastVoice();
    ASSERT_EQ(noEntry.Rows.size(), 1u);
    ReadId exitId{};
    const std::string id(noEntry.Rows[0].Record.Id.bytes());
    std::copy(id.begin(), id.end(), exitId.begin());
    settled->Replace(settled->Current()->With(0, exitId));
    Read(13, "闽D44444", kEight + 140 * kMinute + 5 * 1000);
    EXPECT_TRUE(LastVoice().ends_with(",46")) << LastVoice();
    StopStation();
}

// The booth's side of the holders: what it publishes and settles is what the callbacks read.
TEST(ParkingAtGateTest, BalancesPublishedAndExitsSettledAreWhatTheCallbacksRead) {
    ParkingAtGate parking;
    EXPECT_EQ(parking.Balances().Current()->Find(PlateKeyOf("闽AR2346")), std::nullopt);
    parking.PublishBalances({{Utf8ToGbk("闽AR2346"), 1200}, {Utf8ToGbk("京A00001"), -5}});
    EXPECT_EQ(parking.Balances().Current()->Find(PlateKeyOf("闽a r2346")), 1200);
    EXPECT_EQ(parking.Balances().Current()->Find(PlateKeyOf("京A00001")), 0);
    parking.PublishBalances({});
    EXPECT_EQ(parking.Balances().Current()->Find(PlateKeyOf("闽AR2346")), std::nullopt)
        << "replaced whole";

    ReadId none{};
    ReadId exit{};
    std::copy_n("20240305-1", 10, exit.begin());
    parking.MarkSettled(7);
    parking.MarkSettled(0, GbkView("20240305-1"));
    EXPECT_TRUE(parking.Settled().Current()->Holds(7, none));
    EXPECT_TRUE(parking.Settled().Current()->Holds(0, exit));
    EXPECT_FALSE(parking.Settled().Current()->Holds(8, none));
    parking.MarkSettled(0);
    EXPECT_EQ(parking.Settled().Current()->Size(), 2u) << "naming nothing adds nothing";
}

TEST_F(StationParkingTest, TheHeartbeatAndTheTipTellTheCarsInsideAndTheSpacesLeft) {
    WriteSettings({"Parking=1", "LeftLane=out", "RightLane=in", "Spaces=5",
                   "HeartbeatUrl=http://127.0.0.1:9/heartbeat"});
    station_->Prepare(platform_, kMainWindow);
    const StationShown started = station_->Run(OpenCameras());
    ASSERT_TRUE(started.Tip);
    EXPECT_TRUE(GbkToUtf8(*started.Tip).ends_with("余位 5")) << GbkToUtf8(*started.Tip);
    Read(13, "闽AR2346", kEight);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6,140,45") << "the right camera's lane is in";
    station_->Timer(StationTimer::Heartbeat);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard guard(platform_.Transports->Lock);
            for (const std::string& body : platform_.Transports->PostBodies)
                found |= body.find("\"carsInside\":1,\"spacesLeft\":4}") != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(found);
    StopStation();
}

// A file that is not a database: one error-log line and a balloon; the car park runs in memory,
// the index and the events lose nothing, and the file is left as it was.
TEST_F(StationParkingTest, AStoreThatCannotBeOpenedIsABalloonAndTheRunGoesOn) {
    WriteSettings(kParking);
    const auto file = root_ / "Log" / "Parking" / "parking.db";
    std::filesystem::create_directories(file.parent_path());
    const std::string notADatabase(4096, 'x');
    std::ofstream(file, std::ios::binary) << notADatabase;

    station_->Prepare(platform_, kMainWindow);
    const StationShown started = station_->Run(OpenCameras());
    ASSERT_EQ(started.Balloons.size(), 1u);
    EXPECT_TRUE(started.Balloons[0].Warning);
    EXPECT_TRUE(GbkToUtf8(started.Balloons[0].Text).starts_with("停车记录库无法打开"));
    EXPECT_NE(GbkToUtf8(ErrorLogText()).find("停车记录库无法打开"), std::string::npos);

    Read(3, "闽AR2346", kEight);
    Read(13, "闽AR2346", kEight + 134 * kMinute + 30 * 1000);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6,140,34,2,16,10,5,17,143,9,19");
    // Nothing waits for a store that is not there.
    const std::vector<GbkBytes> index = IndexLines();
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(Fields(index[2])[20], "9.00");
    EXPECT_EQ(OutboxEvents(), 2u);
    StopStation();
    EXPECT_EQ(ReadFile(file), notADatabase);
}

// Without the Parking key the station is as it was: the plate alone spoken, the index's columns,
// the event's fields and the edits unchanged, no store made.
TEST_F(StationParkingTest, WithoutTheParkingKeyNothingOfTheCarParkRuns) {
    WriteSettings({"RecognitionIndex=1", "LeftLane=in", "RightLane=out",
                   "UploadUrl=http://127.0.0.1:9/events"});
    StartStation();
    const StationShown shown = Read(3, "闽AR2346", kEight);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6");
    EXPECT_FALSE(station_->ParkingOn());
    ASSERT_EQ(shown.Edits.size(), 2u);
    EXPECT_EQ(shown.Edits[0].Edit, ShownEdit::Plate);
    EXPECT_FALSE(shown.Tip);
    const std::vector<GbkBytes> index = IndexLines();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(Fields(index[0]).size(), 13u);
    EXPECT_EQ(Fields(index[1]).size(), 13u);
    const auto events = OutboxEventFields();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.begin()->second.size(), 9u) << "id to closeUpPicture, nothing more";
    StopStation();
    EXPECT_FALSE(std::filesystem::exists(root_ / "Log" / "Parking"));
}

// Parking without an in lane and an out lane: one error-log line, and the car park stays off.
TEST_F(StationParkingTest, WithoutAnInAndAnOutLaneTheCarParkStaysOff) {
    WriteSettings({"Parking=1", "LeftLane=in", "RightLane=in"});
    StartStation();
    EXPECT_FALSE(station_->ParkingOn());
    EXPECT_FALSE(GbkToUtf8(ErrorLogText()).empty());
    Read(3, "闽AR2346", kEight);
    EXPECT_EQ(LastVoice(), "121,76,92,2,3,4,6");
    StopStation();
    EXPECT_FALSE(std::filesystem::exists(root_ / "Log" / "Parking"));
}

} // namespace
} // namespace tavo::test
