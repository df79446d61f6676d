// The handling of WM_PLATE_RESULT on the window thread: archive, the window's edits, the two
// display frames, and the error log.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "CameraFixture.h"
#include "camera/PlateResultHandler.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"

namespace tavo::test {
namespace {

class PlateResultHandlerTest : public CameraTest {
protected:
    // The InstanceTags show up in the file names of results handled again, for example "_T3_0" for
    // Camera3. The handles are 7 and 8, as in the callback tests.
    void SetUp() override {
        CameraTest::SetUp();
        CreateCameras();
        Camera3->InstanceTag = "T3";
        Camera13->InstanceTag = "T13";
        ASSERT_TRUE(Camera3->OpenCamera("192.168.1.100", 1));
        WithFake([](FakeIceState& s) { s.NextHandle = 8; });
        ASSERT_TRUE(Camera13->OpenCamera("192.168.1.101", 2));
    }
    // The frames the handler sent: everything on the serial port after the callback's raw text.
    static std::vector<Bytes> FramesAfterCallback() {
        const auto serial = WithFake([](FakeIceState& s) { return s.Serial; });
        std::vector<Bytes> frames;
        // Only the first send is skipped. When more results were delivered, their callback texts
        // stay in the list, which is why the counts below add them in.
        for (std::size_t i = 1; i < serial.size(); ++i)
            frames.push_back(serial[i].Data);
        return frames;
    }
    static GbkBytes Folder(GbkView address) {
        // Pictures go under Log, then the camera's address, then year, month and day folders taken
        // from the fixture's clock.
        return GbkBytes("Log\\") + address + "\\2024\\03\\05\\";
    }

    // Collects what the handler hands to the window: plates, image paths, records and the count of
    // archive write failures.
    RecordingWindow window_;
};

TEST_F(PlateResultHandlerTest, NumbersOfNoCameraDoNothing) {
    Deliver(Camera3, "192.168.1.100", "A", "full", "close");
    // 0, 4, 12 and 0x405 are not the numbers of either camera (3 and 13), so nothing is archived,
    // shown or queried, and the result keeps waiting.
    for (const std::uintptr_t id : {0u, 4u, 12u, 0x405u})
        HandlePlateResult(id, Posts().at(0).LParam, window_);
    EXPECT_TRUE(window_.Plates.empty());
    EXPECT_TRUE(ArchivedFiles().empty());
    // The last call the fake saw is still the opening of Camera13, so no status query was made for
    // an unknown number.
    EXPECT_EQ(WithFake([](FakeIceState& s) { return s.Calls.back(); }), "Open 8")
        << "no status query";
    EXPECT_NE(Camera3->TakeWaitingResult().Result, nullptr) << "the result still waits";
}

TEST_F(PlateResultHandlerTest, BothPicturesArchivedPlateShownAndSentIn48Then98) {
    const GbkBytes plate = Utf8ToGbk("闽AR2346");
    Deliver(Camera3, "192.168.1.100", plate.c_str(), "FULL JPEG", "CLOSE-UP JPEG");
    HandlePosted(window_);

    // The file name is the arrival time stamp, then the plate. The close-up adds "_plate". Both
    // files go into the camera's folder.
    const GbkBytes full = Folder("192.168.1.100") + "20240305140709_" + plate + ".jpg";
    const GbkBytes closeUp = Folder("192.168.1.100") + "20240305140709_" + plate + "_plate.jpg";
    EXPECT_EQ(ReadFile(ProgramPath(full)), "FULL JPEG");
    EXPECT_EQ(ReadFile(ProgramPath(closeUp)), "CLOSE-UP JPEG");
    EXPECT_EQ(ArchivedFiles().size(), 2u);
    EXPECT_EQ(window_.Plates, std::vector<GbkBytes>{plate});
    // Only the full picture's path is shown in the window.
    EXPECT_EQ(window_.ImagePaths, std::vector<GbkBytes>{full});
    const auto frames = FramesAfterCallback();
    ASSERT_EQ(frames.size(), 2u);
    // The first frame is a 7-byte head, then the plate, then a 2-byte tail. The second frame is a
    // 25-byte head, then the plate, then 2 bytes. Both are compared byte for byte.
    EXPECT_EQ(frames[0],
              Bytes("\x00\x64\xFF\xFF\x30\x09\x01", 7) + plate.bytes() + Bytes("\x00\xB9", 2));
    EXPECT_EQ(frames[1], Bytes("\x00\x64\xFF\xFF\x62\x1B\x01\x15\x01\x00\x3C\x15\x01\x03\x00\xFF"
                               "\x00\x00\x00\x00\x00\x00\x00\x08\x00",
                               25) +
                             plate.bytes() + "\x64\xD7");
    // The frames go out through Camera3's handle, 7.
    EXPECT_EQ(WithFake([](FakeIceState& s) { return s.Serial.back().Handle; }), 7u);
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(PlateResultHandlerTest, MissingPictureIsNotArchivedAndTheRestGoesOn) {
    struct Case {
        TVerizCamera** Camera;
        std::uintptr_t Id;
        const char* Address;
        std::string_view Full;
        std::string_view CloseUp;
    };
    // One case per camera, each with one picture missing. Every case must add exactly one archived
    // file.
    const Case cases[] = {
        {&Camera13, 13, "192.168.1.101", "", "CLOSE-UP"}, // close-up only
        {&Camera3, 3, "192.168.1.100", "FULL", ""},       // full picture only
    };
    for (const Case& c : cases) {
        RecordingWindow window;
        const auto before = ArchivedFiles().size();
        Deliver(*c.Camera, c.Address, "A123", c.Full, c.CloseUp);
        HandlePosted(window);
        ASSERT_EQ(ArchivedFiles().size(), before + 1) << c.Id;
        const GbkBytes full = Folder(AsGbk(c.Address)) + "20240305140709_A123.jpg";
        const GbkBytes closeUp = Folder(AsGbk(c.Address)) + "20240305140709_A123_plate.jpg";
        EXPECT_EQ(ReadFile(ProgramPath(c.Full.empty() ? closeUp : full)),
                  c.Full.empty() ? c.CloseUp : c.Full);
        EXPECT_EQ(window.Plates, GbkTexts({"A123"}));
        // With no full picture, the window still gets an image path entry, but an empty one.
        EXPECT_EQ(window.ImagePaths, std::vector<GbkBytes>{c.Full.empty() ? GbkBytes() : full});
    }
    // Five sends after the first one: the frames of the first result, then the second result's
    // callback text and its two frames.
    EXPECT_EQ(FramesAfterCallback().size(), 5u) << "callback text, 48, 98, callback text, 48, 98";
}

TEST_F(PlateResultHandlerTest, BlankPlateArchivesButLeavesTheEditsAndTheDisplayAlone) {
    // A plate of blanks only: both pictures are archived, but nothing is shown and no frame is
    // sent.
    Deliver(Camera3, "192.168.1.100", "   ", "FULL", "CLOSE");
    HandlePosted(window_);
    EXPECT_EQ(ArchivedFiles().size(), 2u);
    EXPECT_TRUE(window_.Plates.empty());
    EXPECT_TRUE(window_.ImagePaths.empty());
    EXPECT_TRUE(FramesAfterCallback().empty());
}

TEST_F(PlateResultHandlerTest, TrailingBlanksAreTrimmedForWindowAndDisplayButNotForFileNames) {
    Deliver(Camera3, "192.168.1.100", "A123  ", "FULL", "");
    HandlePosted(window_);
    // The file name keeps the two trailing blanks.
    const GbkBytes full = Folder("192.168.1.100") + "20240305140709_A123  .jpg";
    EXPECT_EQ(ReadFile(ProgramPath(full)), "FULL");
    EXPECT_EQ(window_.Plates, GbkTexts({"A123"}));
    EXPECT_EQ(window_.ImagePaths, std::vector<GbkBytes>{full});
    const auto frames = FramesAfterCallback();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(7, 4), "A123");
    // The plate that was sent is "A123", with no blanks. The 7-byte head and 2-byte tail make the
    // frame 4 + 9 bytes.
    EXPECT_EQ(frames[0].size(), 4u + 9u);
}

TEST_F(PlateResultHandlerTest, OfflineCameraDropsTheResultWithoutATrace) {
    // Status 0 makes the status query report the camera as offline, and the result is then taken
    // and thrown away.
    WithFake([](FakeIceState& s) { s.Status = 0; });
    Deliver(Camera3, "192.168.1.100", "A123", "FULL", "CLOSE");
    HandlePosted(window_);
    EXPECT_FALSE(Camera3->IsOnline());
    EXPECT_TRUE(ArchivedFiles().empty());
    EXPECT_TRUE(window_.Plates.empty());
    EXPECT_TRUE(FramesAfterCallback().empty());
    EXPECT_EQ(ErrorLogText(), GbkView(""));
    EXPECT_EQ(Camera3->TakeWaitingResult().Result, nullptr) << "the result is gone";
}

TEST_F(PlateResultHandlerTest, EachHandledResultIsRecordedWithWhatBecameOfIt) {
    // SerialResult 0 makes the callback's own serial send and both frames report false. The
    // broadcast still reports true.
    WithFake([](FakeIceState& s) { s.SerialResult = 0; }); // the display refuses the frames
    Deliver(Camera13, "192.168.1.101", " A123 ", "FULL", "CLOSE");
    HandlePosted(window_);
    WithFake([](FakeIceState& s) { s.Status = 0; });
    Deliver(Camera3, "192.168.1.100", "B456", "FULL", "CLOSE");
    HandlePosted(window_);

    ASSERT_EQ(window_.Records.size(), 2u);
    const TResultRecord& handled = window_.Records[0];
    EXPECT_EQ(handled.State, ResultState::Handled);
    EXPECT_EQ(handled.CameraId, 13);
    EXPECT_EQ(handled.Address, GbkView("192.168.1.101"));
    // The record keeps the plate untrimmed, as delivered.
    EXPECT_EQ(handled.Plate, GbkView(" A123 "));
    EXPECT_TRUE(handled.Online);
    EXPECT_EQ(handled.FullPicturePath, Folder("192.168.1.101") + "20240305140709_ A123 .jpg");
    EXPECT_EQ(handled.CloseUpPicturePath,
              Folder("192.168.1.101") + "20240305140709_ A123 _plate.jpg");
    EXPECT_EQ(handled.Command48, std::optional<bool>(false));
    EXPECT_EQ(handled.Command98, std::optional<bool>(false));
    EXPECT_EQ(handled.ReceivedAt.year, 2024);
    EXPECT_EQ(handled.ReceivedAt.second, 9);
    EXPECT_EQ(handled.Broadcast, std::optional<bool>(true));
    EXPECT_EQ(handled.Serial, std::optional<bool>(false));

    const TResultRecord& offline = window_.Records[1];
    EXPECT_EQ(offline.State, ResultState::Offline);
    EXPECT_EQ(offline.CameraId, 3);
    EXPECT_EQ(offline.Plate, GbkView("B456"));
    EXPECT_FALSE(offline.Online);
    EXPECT_EQ(offline.FullPicturePath, GbkView(""));
    EXPECT_EQ(offline.CloseUpPicturePath, GbkView(""));
    // An offline camera gets no frames at all, so the commands hold no value rather than false.
    EXPECT_FALSE(offline.Command48.has_value());
    EXPECT_FALSE(offline.Command98.has_value());
    EXPECT_EQ(offline.Broadcast, std::optional<bool>(true)) << "the callback spoke it all the same";
    EXPECT_EQ(offline.Serial, std::optional<bool>(false));
}

TEST_F(PlateResultHandlerTest, RecordCarriesTheTimeOfArrivalAndTheCallbacksSends) {
    struct Case {
        std::int32_t BroadcastResult;
        std::int32_t SerialResult;
    };
    // Every combination of broadcast and serial outcome, each recorded as true only for a result
    // of 1.
    const Case cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    int minute = 0;
    for (const Case& c : cases) {
        WithFake([&](FakeIceState& s) {
            s.BroadcastResult = c.BroadcastResult;
            s.SerialResult = c.SerialResult;
        });
        const LocalTime arrival{2024, 3, 5, 23, minute++, 59, 987};
        // The clock is set to the arrival time before the delivery and moved to a later time
        // before the handling. The record must keep the arrival time, down to the millisecond.
        SetClockForTesting([arrival] { return arrival; });
        Deliver(Camera3, "192.168.1.100", "A123", "", "");
        SetClockForTesting([] { return LocalTime{2024, 3, 6, 0, 0, 1, 5}; }); // handled later
        HandlePosted(window_);
        ASSERT_FALSE(window_.Records.empty());
        const TResultRecord& record = window_.Records.back();
        EXPECT_EQ(record.ReceivedAt.day, 5);
        EXPECT_EQ(record.ReceivedAt.minute, arrival.minute);
        EXPECT_EQ(record.ReceivedAt.millisecond, 987);
        EXPECT_EQ(record.Broadcast, std::optional<bool>(c.BroadcastResult == 1));
        EXPECT_EQ(record.Serial, std::optional<bool>(c.SerialResult == 1));
    }
    EXPECT_EQ(window_.Records.size(), 4u);
}

TEST_F(PlateResultHandlerTest, ResultsLostWhileWaitingAreRecordedAsDroppedBeforeTheNextOne) {
    // P1 and P2 give way to P5 and P6; P1's serial send fails.
    for (int i = 1; i <= 6; ++i) {
        // Captured by value, so each delivery sees its own serial outcome. Only P1's send fails.
        WithFake([i](FakeIceState& s) { s.SerialResult = i == 1 ? 0 : 1; });
        // The second of each arrival is i, which lets each record be matched to its result.
        SetClockForTesting([i] { return LocalTime{2024, 3, 5, 14, 7, i, 100}; });
        Deliver(Camera3, "192.168.1.100", Numbered('P', i).c_str(), "FULL", "");
    }
    HandlePosted(window_);

    struct Expected {
        GbkView Plate;
        ResultState State;
        int Second;
        bool Serial;
    };
    const Expected expected[] = {
        {"P1", ResultState::Dropped, 1, false}, {"P2", ResultState::Dropped, 2, true},
        {"P3", ResultState::Handled, 3, true},  {"P4", ResultState::Handled, 4, true},
        {"P5", ResultState::Handled, 5, true},  {"P6", ResultState::Handled, 6, true},
    };
    ASSERT_EQ(window_.Records.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TResultRecord& record = window_.Records[i];
        SCOPED_TRACE(expected[i].Plate);
        EXPECT_EQ(record.Plate, expected[i].Plate);
        EXPECT_EQ(record.State, expected[i].State);
        EXPECT_EQ(record.CameraId, 3);
        EXPECT_EQ(record.Address, GbkView("192.168.1.100"));
        EXPECT_EQ(record.ReceivedAt.second, expected[i].Second);
        EXPECT_EQ(record.Broadcast, std::optional<bool>(true));
        EXPECT_EQ(record.Serial, std::optional<bool>(expected[i].Serial));
        const bool dropped = expected[i].State == ResultState::Dropped;
        // Dropped results have no archived pictures and no frames. Handled ones have both.
        EXPECT_EQ(record.FullPicturePath.empty(), dropped) << "a dropped one is not archived";
        EXPECT_EQ(record.Command48.has_value(), !dropped);
    }
}

TEST_F(PlateResultHandlerTest,
       TheExitHandlesWhatWaitsThenRecordsWhatArrivedAfterTheCloseAsDropped) {
    // P1 waits when the exit comes: it is handled as always, whatever message is queued for it.
    Deliver(Camera3, "192.168.1.100", "P1", "FULL1", "CLOSE1");
    // Handles Camera3's waiting result directly, with no message. Called a second time, it finds
    // nothing and makes no record.
    PlateResultWork work = tavo::HandleWaitingResult(*set_, 3);
    EXPECT_TRUE(work.ResultTaken);
    // Take passes the work's records and output to the window.
    window_.Take(work);
    work = tavo::HandleWaitingResult(*set_, 3);
    EXPECT_FALSE(work.ResultTaken);
    EXPECT_TRUE(work.Records.empty());
    ASSERT_EQ(window_.Records.size(), 1u);
    EXPECT_EQ(window_.Records[0].State, ResultState::Handled);
    EXPECT_EQ(FramesAfterCallback().size(), 2u);

    // P2 arrived before the camera closed, P4 could not be announced: each is recorded as
    // dropped (P2 with its pictures archived), and nothing more is sent.
    Deliver(Camera13, "192.168.1.101", "P2", "FULL2", "CLOSE2");
    // The failed post means P4 is never announced.
    SetPostResult(false);
    Deliver(Camera13, "192.168.1.101", "P4", "FULL4", "");
    SetPostResult(true);
    Camera3->CloseCamera();
    Camera13->CloseCamera();
    const std::size_t sendsBefore = WithFake([](FakeIceState& s) { return s.Serial.size(); });
    // Drains Camera13 until nothing is taken. Take is still called for the last, empty work, so
    // records carried with it are not lost.
    while (true) {
        work = tavo::DropWaitingResult(*set_, 13);
        window_.Take(work);
        if (!work.ResultTaken)
            break;
    }
    // Camera3 has nothing left, since P1 was already handled.
    EXPECT_FALSE(tavo::DropWaitingResult(*set_, 3).ResultTaken);
    ASSERT_EQ(window_.Records.size(), 3u);
    const TResultRecord& unannounced = window_.Records[1];
    const TResultRecord& waited = window_.Records[2];
    EXPECT_EQ(unannounced.Plate, GbkView("P4"));
    EXPECT_EQ(waited.Plate, GbkView("P2"));
    for (const TResultRecord* record : {&unannounced, &waited}) {
        EXPECT_EQ(record->State, ResultState::Dropped);
        EXPECT_EQ(record->CameraId, 13);
        EXPECT_FALSE(record->Command48.has_value());
        EXPECT_FALSE(record->Command98.has_value());
    }
    EXPECT_EQ(ReadFile(ProgramPath(waited.FullPicturePath)), "FULL2");
    EXPECT_EQ(ReadFile(ProgramPath(waited.CloseUpPicturePath)), "CLOSE2");
    EXPECT_TRUE(unannounced.FullPicturePath.empty()) << "a lost result's pictures are gone";
    EXPECT_EQ(window_.Plates, std::vector<GbkBytes>{GbkBytes("P1")});
    // Dropping sends nothing to the display.
    EXPECT_EQ(WithFake([](FakeIceState& s) { return s.Serial.size(); }), sendsBefore);
}

TEST_F(PlateResultHandlerTest, ResultWhoseMessageCouldNotBePostedIsRecordedAsDropped) {
    SetPostResult(false);
    // P1's post fails. It is recorded as dropped when P2's message is handled, and its record
    // comes before P2's.
    Deliver(Camera13, "192.168.1.101", "P1", "", "");
    SetPostResult(true);
    Deliver(Camera13, "192.168.1.101", "P2", "", "");
    HandlePosted(window_);
    ASSERT_EQ(window_.Records.size(), 2u);
    EXPECT_EQ(window_.Records[0].Plate, GbkView("P1"));
    EXPECT_EQ(window_.Records[0].State, ResultState::Dropped);
    EXPECT_EQ(window_.Records[0].CameraId, 13);
    EXPECT_EQ(window_.Records[1].Plate, GbkView("P2"));
    EXPECT_EQ(window_.Records[1].State, ResultState::Handled);
}

TEST_F(PlateResultHandlerTest, LostResultsBeyondThoseKeptAreStillLoggedEachOnce) {
    // lost = kKeptLostResults + 3 results give way, and kWaitingSlots results wait. Records exist
    // only for the kKeptLostResults oldest lost ones and the waiting ones, but the error log gets
    // one line for each of the lost.
    const int lost = kKeptLostResults + 3;
    for (int i = 0; i < lost + TVerizCamera::kWaitingSlots; ++i)
        Deliver(Camera3, "192.168.1.100", Numbered('P', i).c_str(), "", "");
    HandlePosted(window_);
    const std::size_t waiting = TVerizCamera::kWaitingSlots;
    ASSERT_EQ(window_.Records.size(), static_cast<std::size_t>(kKeptLostResults) + waiting);
    for (int i = 0; i < kKeptLostResults; ++i)
        EXPECT_EQ(window_.Records[i].Plate, AsGbk(Numbered('P', i))) << "the oldest are kept";
    for (std::size_t i = 0; i < waiting; ++i)
        EXPECT_EQ(window_.Records[kKeptLostResults + i].Plate,
                  AsGbk(Numbered('P', lost + static_cast<int>(i))));
    const GbkBytes line = "2024-03-05 14:07:09 " +
                          Utf8ToGbk("摄像头3 等待处理的识别结果已满，最早的一个被丢弃") + "\r\n";
    GbkBytes lines;
    for (int i = 0; i < lost; ++i)
        lines += line;
    EXPECT_EQ(ErrorLogText(), lines);
}

TEST_F(PlateResultHandlerTest, ErrorOnTheWayEndsTheHandlingInTheErrorLog) {
    Deliver(Camera3, "192.168.1.100", "A123", "FULL", "");
    // The display's send fails with an error, after the archive and before any frame went out.
    WithFake([](FakeIceState& s) { s.SerialError = "serial port is gone"; });
    EXPECT_NO_THROW(HandlePosted(window_));
    WithFake([](FakeIceState& s) { s.SerialError.clear(); });
    EXPECT_EQ(ErrorLogText(),
              "2024-03-05 14:07:09 " + Utf8ToGbk("车牌自动识别报错！") + "serial port is gone\r\n");
    EXPECT_EQ(ArchivedFiles().size(), 1u) << "what was done before the error stays done";
    EXPECT_TRUE(FramesAfterCallback().empty());
    // The record is made last, so an error leaves no record.
    EXPECT_TRUE(window_.Records.empty()) << "the handling ended before the record was made";

    // The next result is handled as usual.
    Deliver(Camera3, "192.168.1.100", "B456", "", "");
    HandlePosted(window_);
    EXPECT_EQ(window_.Plates.back(), GbkView("B456"));
    EXPECT_EQ(window_.Records.size(), 1u);
}

TEST_F(PlateResultHandlerTest, RefusedPictureIsReportedWithCameraAndSize) {
    const std::string tooLong(kPictureSize + 1, 'F');
    Deliver(Camera13, "192.168.1.101", "A123", tooLong, "CLOSE");
    HandlePosted(window_);
    // The size in the line is the refused picture's length, kPictureSize + 1.
    EXPECT_EQ(ErrorLogText(), "2024-03-05 14:07:09 " +
                                  Utf8ToGbk("摄像头13 的全景图片过大（1048578 字节），未存档") +
                                  "\r\n");
    EXPECT_EQ(ArchivedFiles().size(), 1u) << "only the close-up";
    // The refused full picture leaves an empty image path. The close-up is still archived.
    EXPECT_EQ(window_.ImagePaths, GbkTexts({""}));
    EXPECT_EQ(window_.Plates, GbkTexts({"A123"}));
}

// A picture that cannot be written (here a file stands where the camera's folder must go) is
// told to the window once per result, so that the archive sweep can make room at once; the
// result is shown and sent all the same.
TEST_F(PlateResultHandlerTest, APictureThatCannotBeWrittenIsToldToTheWindowOncePerResult) {
    std::filesystem::create_directories(ProgramPath("Log"));
    // A file with the folder's name makes creating the folder, and so writing either picture,
    // fail.
    ASSERT_TRUE(ReplaceHostFile(ProgramPath("Log\\192.168.1.100"), "in the way"));
    Deliver(Camera3, "192.168.1.100", "A123", "FULL", "CLOSE");
    HandlePosted(window_);
    // Counted once, although both pictures failed.
    EXPECT_EQ(window_.ArchiveWriteFailures, 1);
    EXPECT_EQ(window_.Plates, GbkTexts({"A123"}));
    EXPECT_EQ(FramesAfterCallback().size(), 2u);

    // Camera13's folder has a different name, so its pictures are written and the count stays 1.
    Deliver(Camera13, "192.168.1.101", "B456", "FULL", "CLOSE");
    HandlePosted(window_);
    EXPECT_EQ(window_.ArchiveWriteFailures, 1) << "a written picture is not";
}

TEST_F(PlateResultHandlerTest, EachResultLostWhileWaitingGetsOneLineAndNoneIsHandledTwice) {
    // Six results for four slots: P1 and P2 give way, each gets one log line, and P3 to P6 are
    // shown, each once.
    for (int i = 1; i <= 6; ++i)
        Deliver(Camera3, "192.168.1.100", Numbered('P', i).c_str(), "", "");
    HandlePosted(window_);
    EXPECT_EQ(window_.Plates, GbkTexts({"P3", "P4", "P5", "P6"}));
    const GbkBytes line = "2024-03-05 14:07:09 " +
                          Utf8ToGbk("摄像头3 等待处理的识别结果已满，最早的一个被丢弃") + "\r\n";
    EXPECT_EQ(ErrorLogText(), line + line);
}

// Another program at the gate may post WM_PLATE_RESULT itself, with lParam 0. With no result
// waiting, it has the latest result handled again: archive, edits and frames, the same id, the
// state "again". The station's own messages name their result by its ticket.
TEST_F(PlateResultHandlerTest, OutsideMessageWithNoResultWaitingHandlesTheLatestAgainUnderItsId) {
    // Before any result has arrived, there is no latest result, so nothing is done and no status
    // is queried.
    HandlePlateResult(3, 0, window_);
    EXPECT_EQ(WithFake([](FakeIceState& s) { return s.Calls.back(); }), "Open 8")
        << "before the first result there is nothing to handle";

    const std::string tooLong(kPictureSize + 1, 'F');
    Deliver(Camera3, "192.168.1.100", "A123", tooLong, "CLOSE");
    HandlePosted(window_);            // the callback's message
    HandlePlateResult(3, 0, window_); // one from outside
    const GbkBytes closeUp = Folder("192.168.1.100") + "20240305140709_A123_plate.jpg";
    // Handling again adds the camera's InstanceTag and a number to the file name, so the first
    // handling's file is not written over.
    const GbkBytes again = Folder("192.168.1.100") + "20240305140709_A123_T3_0_plate.jpg";
    EXPECT_EQ(ReadFile(ProgramPath(closeUp)), "CLOSE");
    EXPECT_EQ(ReadFile(ProgramPath(again)), "CLOSE");
    // Two files, both close-ups: the full picture was refused both times.
    EXPECT_EQ(ArchivedFiles().size(), 2u);
    EXPECT_EQ(window_.Plates, GbkTexts({"A123", "A123"}));
    const auto frames = FramesAfterCallback();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_EQ(frames[3], frames[1]);
    // The refusal is logged only at the first handling, not at the repeat.
    EXPECT_EQ(ErrorLogText(), "2024-03-05 14:07:09 " +
                                  Utf8ToGbk("摄像头3 的全景图片过大（1048578 字节），未存档") +
                                  "\r\n")
        << "the refused picture is reported once";

    ASSERT_EQ(window_.Records.size(), 2u);
    const TResultRecord first = window_.Records[0];
    const TResultRecord second = window_.Records[1];
    EXPECT_EQ(first.State, ResultState::Handled);
    EXPECT_EQ(second.State, ResultState::Again);
    EXPECT_EQ(first.Id.size(), kResultIdSize - 1);
    EXPECT_EQ(second.Id, first.Id) << "the same recognition";
    EXPECT_EQ(second.ReceivedAt.second, first.ReceivedAt.second);
    EXPECT_EQ(second.CloseUpPicturePath, again);
    EXPECT_EQ(second.Command48, std::optional<bool>(true));

    // Once more: again the same id.
    HandlePlateResult(3, 0, window_);
    ASSERT_EQ(window_.Records.size(), 3u);
    EXPECT_EQ(window_.Records[2].Id, first.Id);
    EXPECT_EQ(window_.Records[2].State, ResultState::Again);
}

TEST_F(PlateResultHandlerTest, OutsideMessageWithAResultWaitingTakesTheOldestAsAFirstHandling) {
    // Two results wait. The outside message takes the oldest one, P1, as a first handling.
    for (const char* plate : {"P1", "P2"})
        Deliver(Camera3, "192.168.1.100", plate, "", "");
    HandlePlateResult(3, 0, window_);
    ASSERT_EQ(window_.Records.size(), 1u);
    EXPECT_EQ(window_.Records[0].Plate, GbkView("P1"));
    EXPECT_EQ(window_.Records[0].State, ResultState::Handled);
    // The two own messages: P1's finds its result taken, P2's takes P2.
    HandlePosted(window_);
    EXPECT_EQ(window_.Plates, GbkTexts({"P1", "P2"}));
    ASSERT_EQ(window_.Records.size(), 2u);
    EXPECT_EQ(window_.Records[1].Plate, GbkView("P2"));
    EXPECT_EQ(window_.Records[1].State, ResultState::Handled);
    EXPECT_NE(window_.Records[1].Id, window_.Records[0].Id);
    // Five sends after the first one: P1's two frames, P2's callback text and P2's two frames.
    // Each result is sent once.
    EXPECT_EQ(FramesAfterCallback().size(), 2u + 1u + 2u) << "48 and 98 for each, once";
}

// The station's own message handles exactly the result it names, whatever else waits.
TEST_F(PlateResultHandlerTest, OwnMessageHandlesExactlyItsResult) {
    for (const char* plate : {"P1", "P2", "P3"})
        Deliver(Camera3, "192.168.1.100", plate, "", "");
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 3u);
    // P2's ticket takes P2 even though P1 is older.
    HandlePlateResult(3, posts[1].LParam, window_);
    EXPECT_EQ(window_.Plates, GbkTexts({"P2"}));
    // A ticket whose result is already taken finds nothing.
    HandlePlateResult(3, posts[1].LParam, window_); // the same message twice: nothing more
    EXPECT_EQ(window_.Plates, GbkTexts({"P2"}));
    // A ticket only matches the camera number it was posted with.
    HandlePlateResult(13, posts[2].LParam, window_); // another camera's number: not its result
    EXPECT_EQ(window_.Plates, GbkTexts({"P2"}));
    HandlePlateResult(3, posts[2].LParam, window_);
    HandlePlateResult(3, posts[0].LParam, window_);
    EXPECT_EQ(window_.Plates, GbkTexts({"P2", "P3", "P1"}));
    for (const TResultRecord& record : window_.Records)
        EXPECT_EQ(record.State, ResultState::Handled) << record.Plate;
}

// An outside message queued before a new result's own message takes that result; the own
// message then takes nothing, so the result is handled once, not twice.
TEST_F(PlateResultHandlerTest, OwnMessageWhoseResultAnOutsideMessageTookHandlesNothing) {
    Deliver(Camera3, "192.168.1.100", "P1", "", "");
    HandlePosted(window_);
    Deliver(Camera3, "192.168.1.100", "P2", "FULL", "");
    // The outside message takes P2, since it waits. P2's own message then finds its result gone.
    HandlePlateResult(3, 0, window_); // queued first
    HandlePosted(window_);            // P2's own message
    EXPECT_EQ(window_.Plates, GbkTexts({"P1", "P2"}));
    ASSERT_EQ(window_.Records.size(), 2u);
    EXPECT_EQ(window_.Records[1].Plate, GbkView("P2"));
    EXPECT_EQ(window_.Records[1].State, ResultState::Handled);
    // Only P2 has a picture, and it is archived once.
    EXPECT_EQ(ArchivedFiles().size(), 1u);
    EXPECT_EQ(FramesAfterCallback().size(), 2u + 1u + 2u);
}

// Six results for four slots: the messages of the two that gave way take nothing but record them
// as dropped under their ids; an outside message after them has the latest handled again.
TEST_F(PlateResultHandlerTest, MessagesOfResultsThatGaveWayTakeNothingAndDroppedKeepTheirIds) {
    for (int i = 1; i <= 6; ++i)
        Deliver(Camera3, "192.168.1.100", Numbered('P', i).c_str(), "", "");
    // The own messages take P3 to P6 and record P1 and P2 as dropped. The outside message then
    // handles P6 again.
    HandlePosted(window_);
    HandlePlateResult(3, 0, window_);
    EXPECT_EQ(window_.Plates, GbkTexts({"P3", "P4", "P5", "P6", "P6"}));
    ASSERT_EQ(window_.Records.size(), 7u);
    std::set<GbkBytes> ids;
    // The six results have six different ids, the dropped ones included.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(ids.insert(window_.Records[i].Id).second) << window_.Records[i].Plate;
    EXPECT_EQ(window_.Records[0].State, ResultState::Dropped);
    EXPECT_EQ(window_.Records[6].State, ResultState::Again);
    // Handling again reuses the id of the latest result, P6.
    EXPECT_EQ(window_.Records[6].Id, window_.Records[5].Id);
}

TEST_F(PlateResultHandlerTest, ResultWhoseMessageWasNotPostedDoesNotTakeTheNextOnesPlace) {
    SetPostResult(false);
    // P1 arrives with no message. The next two messages each take their own result, so P1 is never
    // shown in P2's place.
    Deliver(Camera3, "192.168.1.100", "P1", "", "");
    SetPostResult(true);
    for (const char* plate : {"P2", "P3"}) {
        Deliver(Camera3, "192.168.1.100", plate, "", "");
        HandlePosted(window_); // the message for this plate
    }
    EXPECT_EQ(window_.Plates, GbkTexts({"P2", "P3"}));
    EXPECT_EQ(Camera3->TakeWaitingResult().Result, nullptr) << "nothing is left behind";
    EXPECT_EQ(ErrorLogText(), "2024-03-05 14:07:09 " +
                                  Utf8ToGbk("摄像头3 的识别结果未能通知主窗口，被丢弃") + "\r\n");
}

} // namespace
} // namespace tavo::test

namespace tavo::test {
namespace {

// A list of two vehicles: 闽AR2346 (月租车, 张三, to 2024-03-08: expiring on the fixture's day
// 2024-03-05) and B8 (黑名单, 李四).
VehicleList TwoVehicles() {
    // vehicles[0] keeps the default Category. Only vehicles[1] is set to Blacklist.
    std::vector<Vehicle> vehicles(2);
    vehicles[0].Plate = Utf8ToGbk("闽AR2346");
    vehicles[0].Name = Utf8ToGbk("张三");
    vehicles[0].ValidTo = CalendarDate{2024, 3, 8};
    vehicles[1].Plate = "B8";
    vehicles[1].Category = VehicleCategory::Blacklist;
    vehicles[1].Name = Utf8ToGbk("李四");
    return VehicleList(std::move(vehicles));
}

class VehicleDecisionTest : public PlateResultHandlerTest {
protected:
    void SetUp() override {
        PlateResultHandlerTest::SetUp();
        holder_.Replace(TwoVehicles());
        // Both cameras share one holder: Camera3 on the In lane, Camera13 on the Out lane.
        Camera3->Vehicles = {&holder_, true, 7, Lane::In};
        Camera13->Vehicles = {&holder_, true, 7, Lane::Out};
    }
    static std::vector<FakeSend> Broadcasts() {
        return WithFake([](FakeIceState& s) { return s.Broadcasts; });
    }
    VehicleListHolder holder_;
};

// The plate's phrases, then the decision's, in one call; a blank plate gets no decision.
TEST_F(VehicleDecisionTest, CallbackSpeaksTheDecisionAfterThePlateInOneCall) {
    Deliver(Camera3, "192.168.1.100", Utf8ToGbk("闽AR2346").c_str(), "", "");
    Deliver(Camera13, "192.168.1.101", Utf8ToGbk("闽AR2346").c_str(), "", "");
    Deliver(Camera3, "192.168.1.100", "B8", "", "");
    Deliver(Camera3, "192.168.1.100", "XY1", "", "");
    Deliver(Camera3, "192.168.1.100", "  ", "", "");
    const std::vector<FakeSend> broadcasts = Broadcasts();
    ASSERT_EQ(broadcasts.size(), 5u);
    // The same plate on the In camera and on the Out camera gives phrases that differ only in one
    // value after the plate's own phrases.
    EXPECT_EQ(broadcasts[0].Data, "121,76,92,2,3,4,6,138,45,23,2,0,2,4,13,3,14,8,15,144");
    EXPECT_EQ(broadcasts[1].Data, "121,76,92,2,3,4,6,138,46,23,2,0,2,4,13,3,14,8,15,144");
    EXPECT_EQ(broadcasts[2].Data.substr(broadcasts[2].Data.size() - 6), ",63,64");
    EXPECT_EQ(broadcasts[3].Data.substr(broadcasts[3].Data.size() - 7), ",140,45");
    // The blank plate gets no decision phrases.
    EXPECT_EQ(broadcasts[4].Data.find("140"), std::string::npos) << broadcasts[4].Data;
}

// Every record carries the callback's decision: handled, dropped, and again with the first
// handling's; the vehicle's texts whole; the list the result held is let go with it.
TEST_F(VehicleDecisionTest, EveryRecordCarriesTheCallbacksDecisionAndTheListGoesWithTheResult) {
    // B8 gives way while five wait; the list is replaced before they are taken.
    Deliver(Camera3, "192.168.1.100", "B8", "", "");
    for (int i = 0; i < 4; ++i)
        Deliver(Camera3, "192.168.1.100", Utf8ToGbk("闽AR2346").c_str(), "", "");
    // The list is replaced while five results wait. One retired list is still counted, because the
    // waiting results hold the old list.
    holder_.Replace(VehicleList());
    EXPECT_EQ(holder_.ReleaseRetired(), 1u) << "the waiting results hold the old list";
    HandlePosted(window_);
    // The outside message handles the latest result again. Its record carries the first handling's
    // decision.
    HandlePlateResult(3, 0, window_); // again, from outside
    ASSERT_EQ(window_.Records.size(), 6u);
    const TResultRecord& dropped = window_.Records[0];
    EXPECT_EQ(dropped.State, ResultState::Dropped);
    ASSERT_TRUE(dropped.Decision);
    EXPECT_EQ(dropped.Decision->Decision, VehicleDecision::Denied);
    EXPECT_EQ(dropped.Decision->Name, Utf8ToGbk("李四"));
    EXPECT_EQ(dropped.Decision->Category, Utf8ToGbk("黑名单"));
    for (std::size_t i = 1; i < 6; ++i) {
        const TResultRecord& record = window_.Records[i];
        ASSERT_TRUE(record.Decision) << i;
        EXPECT_EQ(record.State, i == 5 ? ResultState::Again : ResultState::Handled);
        EXPECT_EQ(record.Decision->Decision, VehicleDecision::Expiring);
        EXPECT_EQ(record.Decision->ListedPlate, Utf8ToGbk("闽AR2346"));
        EXPECT_EQ(record.Decision->ValidTo, (CalendarDate{2024, 3, 8}));
        EXPECT_FALSE(record.Decision->Tolerant);
    }
    // The latest result is kept for another "again", with its list.
    EXPECT_EQ(holder_.ReleaseRetired(), 1u);
    Deliver(Camera3, "192.168.1.100", "  ", "", "");
    // The blank result becomes the latest, so the count drops to 0.
    HandlePosted(window_);
    EXPECT_FALSE(window_.Records.back().Decision) << "a blank plate has none";
    EXPECT_EQ(holder_.ReleaseRetired(), 0u) << "no result holds the old list any more";
}

// A misread that fits a 黑名单 vehicle and a listed one is neither: suspect, spoken as a 临时车
// with the attendant asked, and recorded with the 黑名单 plate it may be.
TEST_F(VehicleDecisionTest, AMisreadFittingA黑名单VehicleIsSuspect) {
    std::vector<Vehicle> vehicles(2);
    vehicles[0].Plate = Utf8ToGbk("京A12345");
    vehicles[0].Category = VehicleCategory::Blacklist;
    vehicles[0].Name = Utf8ToGbk("李四");
    vehicles[1].Plate = Utf8ToGbk("闽A12345");
    vehicles[1].Name = Utf8ToGbk("张三");
    holder_.Replace(VehicleList(std::move(vehicles)));
    // The read plate fits both listed vehicles. The decision is Suspect, the 黑名单 plate is recorded
    // as the listed plate, no name is given, and the decision is Tolerant.
    Deliver(Camera3, "192.168.1.100", Utf8ToGbk("粤A12345").c_str(), "", "");
    HandlePosted(window_);
    const std::vector<FakeSend> broadcasts = Broadcasts();
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_TRUE(broadcasts[0].Data.ends_with(",140,64")) << broadcasts[0].Data;
    ASSERT_EQ(window_.Records.size(), 1u);
    const TResultRecord& record = window_.Records[0];
    ASSERT_TRUE(record.Decision);
    EXPECT_EQ(record.Decision->Decision, VehicleDecision::Suspect);
    EXPECT_EQ(record.Decision->Category, Utf8ToGbk("临时车"));
    EXPECT_EQ(record.Decision->ListedPlate, Utf8ToGbk("京A12345"));
    EXPECT_TRUE(record.Decision->Name.empty());
    EXPECT_TRUE(record.Decision->Tolerant);
}

} // namespace
} // namespace tavo::test
