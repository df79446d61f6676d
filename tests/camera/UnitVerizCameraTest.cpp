// The camera object against the fake library: open, close, status, the sends, and the camera set
// with its tags.
#include <gtest/gtest.h>

#include <memory>

#include "CameraFixture.h"
#include "camera/CameraRegistry.h"
#include "camera/CameraSet.h"
#include "camera/PlateCallback.h"
#include "camera/UnitVerizCamera.h"
#include "camera/tavoToolUnit.h"
#include "common/GbkText.h"

namespace tavo::test {
namespace {

// 00 64 FF -> bytes.
Bytes Hex(std::string_view hex) {
    // Reads two hex digits every three characters, so pairs must be split by single spaces; i + 1
    // < size stops before a lone trailing digit. For example, "00 64 FF" is read at 0, 3 and 6,
    // giving three bytes.
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

class CameraObjectTest : public CameraTest {
protected:
    // The default id is 3 because a camera numbered 0 is not opened.
    std::unique_ptr<TVerizCamera> NumberedCamera(std::int32_t id = 3) {
        auto camera = std::make_unique<TVerizCamera>(OnPlateResult);
        camera->CameraId = id;
        return camera;
    }
    // Copies the fake library's log of calls, taken under WithFake.
    static std::vector<std::string> Calls() {
        return WithFake([](FakeIceState& s) { return s.Calls; });
    }
};

TEST_F(CameraObjectTest, NewObjectIsClosedUnnumberedAndItsResultIsEmpty) {
    TVerizCamera camera(OnPlateResult);
    EXPECT_EQ(camera.CameraId, 0);
    EXPECT_EQ(camera.CurrentHandle(), 0u);
    EXPECT_FALSE(camera.IsOnline());
    EXPECT_TRUE(camera.InstanceTag.empty());
    const TPlateResult& result = camera.LatestResultUnlocked();
    EXPECT_EQ(result.FullPictureLen, 0);
    EXPECT_EQ(result.CloseUpLen, 0);
    EXPECT_EQ(result.ResultIP[0], '\0');
    EXPECT_EQ(result.ResultPlate[0], '\0');
    EXPECT_TRUE(Calls().empty());
}

// The fake hands out handle 7. The address reaches the library with its spaces untouched, along
// with the two fixed 1s, the video window, the callback and the camera itself as its parameter.
TEST_F(CameraObjectTest, OpenPassesTheUntrimmedAddressFixedOnesWindowCallbackAndItself) {
    auto camera = NumberedCamera();
    EXPECT_TRUE(camera->OpenCamera(" 192.168.1.100 ", 0x1234));
    EXPECT_EQ(camera->CurrentHandle(), 7u);
    EXPECT_FALSE(camera->IsOnline()) << "opening does not query the status";
    const auto opens = WithFake([](FakeIceState& s) { return s.Opens; });
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Address, GbkView(" 192.168.1.100 "));
    EXPECT_EQ(opens[0].FixedOne, 1);
    EXPECT_EQ(opens[0].FixedAlsoOne, 1);
    EXPECT_EQ(opens[0].VideoWindow, 0x1234u);
    EXPECT_EQ(opens[0].OnPlate, &OnPlateResult);
    EXPECT_EQ(opens[0].Param, camera.get());
}

// Zeroing the id after a successful open makes the second open close handle 7 and then stop, so
// the log has no second Open.
TEST_F(CameraObjectTest, UnnumberedCameraIsNotOpenedButAnOpenOneIsClosedAllTheSame) {
    auto camera = NumberedCamera();
    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    camera->CameraId = 0;
    EXPECT_FALSE(camera->OpenCamera("10.0.0.2", 1));
    EXPECT_EQ(camera->CurrentHandle(), 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Open 7", "Close 7"}));
}

// A NextHandle of 0 makes the fake's open fail. "Open 0" shows that the failed attempt still
// reached the library, after the old handle was closed.
TEST_F(CameraObjectTest, ReopenClosesFirstAndAFailedOpenLeavesItClosedAndOffline) {
    auto camera = NumberedCamera();
    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    ASSERT_TRUE(camera->QueryOnline());
    WithFake([](FakeIceState& s) { s.NextHandle = 0; });
    EXPECT_FALSE(camera->OpenCamera("10.0.0.2", 1));
    EXPECT_EQ(camera->CurrentHandle(), 0u);
    EXPECT_FALSE(camera->IsOnline());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Open 7", "Status 7", "Close 7", "Open 0"}));
}

// With handle 0, neither QueryOnline nor CloseCamera calls the library, and the camera stays
// offline.
TEST_F(CameraObjectTest, StatusIsAskedOnlyOfAnOpenCamera) {
    auto camera = NumberedCamera();
    EXPECT_FALSE(camera->QueryOnline());
    EXPECT_FALSE(camera->IsOnline());
    camera->CloseCamera();
    EXPECT_TRUE(Calls().empty()) << "closed: neither status nor close reaches the library";

    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    EXPECT_TRUE(camera->QueryOnline());
    EXPECT_TRUE(camera->IsOnline());
    WithFake([](FakeIceState& s) { s.Status = 0; });
    EXPECT_FALSE(camera->QueryOnline());
    EXPECT_FALSE(camera->IsOnline());
    WithFake([](FakeIceState& s) { s.Status = -5; });
    // Only a status of 0 means offline, so -5 counts as online.
    EXPECT_TRUE(camera->QueryOnline()) << "any status but 0 is online";
    camera->CloseCamera();
    EXPECT_FALSE(camera->IsOnline());
    EXPECT_EQ(camera->CurrentHandle(), 0u);
}

// The full picture "full" is four characters, hence FullPictureLen 4. CloseCamera drops the handle
// but not the stored result.
TEST_F(CameraObjectTest, ClosingKeepsTheLatestResultAndDestroyingClosesTheHandle) {
    auto camera = NumberedCamera();
    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    camera->StoreResult({"10.0.0.1", "A1", "full", "", 0, 0, {}, {}, {}, {}, {}});
    camera->CloseCamera();
    EXPECT_STREQ(camera->LatestResultUnlocked().ResultPlate, "A1");
    EXPECT_EQ(camera->LatestResultUnlocked().FullPictureLen, 4);

    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    // Destroying an open camera closes its handle, so the last call is "Close 7".
    camera.reset();
    EXPECT_EQ(Calls().back(), "Close 7");
}

// Each of the four sends returns false on a closed camera, and the fake records no serial data and
// no broadcast.
TEST_F(CameraObjectTest, ClosedCameraSendsNothing) {
    TVerizCamera camera(OnPlateResult);
    camera.CameraId = 3;
    EXPECT_FALSE(camera.SendSerial("A"));
    EXPECT_FALSE(camera.ShowPlateText("A"));
    EXPECT_FALSE(camera.SendDisplayCommand("A", 98, 1));
    EXPECT_FALSE(camera.PlayPhrases(GbkBytes("76")));
    const auto [serial, broadcasts] = WithFake(
        [](FakeIceState& s) { return std::make_pair(s.Serial.size(), s.Broadcasts.size()); });
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(broadcasts, 0u);
}

// Only an answer of exactly 1 counts as sent; 0, 2 and -1 all give false, for serial and broadcast
// alike.
TEST_F(CameraObjectTest, SendsAreTrueExactlyWhenTheLibraryAnswersOne) {
    auto camera = NumberedCamera();
    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    for (const std::int32_t answer : {1, 0, 2, -1}) {
        WithFake([answer](FakeIceState& s) { s.SerialResult = s.BroadcastResult = answer; });
        const bool expected = answer == 1;
        EXPECT_EQ(camera->SendSerial("A"), expected) << answer;
        EXPECT_EQ(camera->ShowPlateText("A"), expected) << answer;
        EXPECT_EQ(camera->SendDisplayCommand("A", 98, 1), expected) << answer;
        EXPECT_EQ(camera->PlayPhrases(GbkBytes("76")), expected) << answer;
    }
}

// A NUL inside the data does not cut the send short (three bytes go out), and an empty send still
// goes out and returns true. Display command 49 returns false and sends nothing, which leaves four
// sends.
TEST_F(CameraObjectTest, SerialBytesGoOutWholeAndFramesAsTheDisplayExpectsThem) {
    auto camera = NumberedCamera();
    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    const GbkBytes plate = Utf8ToGbk("闽AR2346");
    const GbkBytes withNul = AsGbk(std::string_view("A\0B", 3));
    EXPECT_TRUE(camera->SendSerial(withNul));
    EXPECT_TRUE(camera->SendSerial(""));
    EXPECT_TRUE(camera->ShowPlateText(plate));
    EXPECT_TRUE(camera->SendDisplayCommand(plate, 98, 1));
    EXPECT_FALSE(camera->SendDisplayCommand(plate, 49, 1));
    const auto serial = WithFake([](FakeIceState& s) { return s.Serial; });
    ASSERT_EQ(serial.size(), 4u) << "command 49 sends nothing";
    for (const FakeSend& send : serial)
        EXPECT_EQ(send.Handle, 7u);
    EXPECT_EQ(serial[0].Data, withNul.bytes());
    EXPECT_EQ(serial[1].Data, "");
    EXPECT_EQ(serial[2].Data, Hex("00 64 FF FF 30 09 01 C3 F6 41 52 32 33 34 36 00 B9"));
    EXPECT_EQ(serial[3].Data, Hex("00 64 FF FF 62 1B 01 15 01 00 3C 15 01 03 00 FF 00 00 00 00 "
                                  "00 00 00 08 00 C3 F6 41 52 32 33 34 36 64 D7"));
}

// TextToPhraseList needs no open camera; empty text gives an empty list. PlayPhrases passes the
// list to the broadcast unchanged.
TEST_F(CameraObjectTest, PhraseListsAreMadeWhateverTheStateAndSpokenAsZeroTerminatedText) {
    TVerizCamera closed(OnPlateResult);
    EXPECT_EQ(closed.TextToPhraseList(Utf8ToGbk("闽AR2346")), GbkView("121,76,92,2,3,4,6"));
    EXPECT_EQ(closed.TextToPhraseList(""), GbkView(""));

    auto camera = NumberedCamera();
    ASSERT_TRUE(camera->OpenCamera("10.0.0.1", 1));
    EXPECT_TRUE(camera->PlayPhrases(GbkBytes("121,76")));
    const auto broadcasts = WithFake([](FakeIceState& s) { return s.Broadcasts; });
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_EQ(broadcasts[0].Handle, 7u);
    EXPECT_EQ(broadcasts[0].Data, "121,76");
}

// Every call through the failing table answers 0, so opening fails and no send can report success.
TEST_F(CameraObjectTest, FailingTableOpensNothingAndReportsNothingSent) {
    SetIceLibrary(FailingIceLibrary());
    auto camera = NumberedCamera();
    EXPECT_FALSE(camera->OpenCamera("10.0.0.1", 1));
    EXPECT_EQ(Ice().GetStatus(7), 0);
    EXPECT_EQ(Ice().TransSerialPort(7, "A", 1), 0);
    EXPECT_EQ(Ice().BroadcastGroup(7, "76"), 0);
    EXPECT_EQ(Ice().OpenPreview("10.0.0.1", 1, 1, 0, OnPlateResult, nullptr), 0u);
}

using CameraSetTest = CameraTest;

// Creating the set initialises the library once, before any camera object exists; both cameras
// start with handle 0.
TEST_F(CameraSetTest, CreateInitialisesTheLibraryFirstAndNumbersTwoClosedCameras) {
    CreateCameras();
    ASSERT_NE(Camera3, nullptr);
    ASSERT_NE(Camera13, nullptr);
    EXPECT_NE(Camera3, Camera13);
    EXPECT_EQ(Camera3->CameraId, 3);
    EXPECT_EQ(Camera13->CameraId, 13);
    EXPECT_EQ(Camera3->CurrentHandle(), 0u);
    EXPECT_EQ(Camera13->CurrentHandle(), 0u);
    const auto state = WithFake([](FakeIceState& s) { return s; });
    EXPECT_EQ(state.Calls, (std::vector<std::string>{"Init"}));
    EXPECT_FALSE(state.CameraExistedAtInit);
}

// FindCameraByObject is how the callback maps its parameter back to a camera. Freeing the set
// closes the open handle before Fini and withdraws both cameras, so neither is found afterwards.
TEST_F(CameraSetTest, EndClosesAnOpenCameraBeforeFinalisingAndWithdrawsItsCameras) {
    CreateCameras();
    TVerizCamera* const left = Camera3;
    TVerizCamera* const right = Camera13;
    EXPECT_EQ(FindCameraByObject(left), left) << "the callback finds the set's cameras";
    EXPECT_EQ(FindCameraByObject(right), right);
    ASSERT_TRUE(Camera3->OpenCamera("10.0.0.1", 1));
    FreeCameras();
    EXPECT_EQ(FindCameraByObject(left), nullptr);
    EXPECT_EQ(FindCameraByObject(right), nullptr);
    const auto state = WithFake([](FakeIceState& s) { return s; });
    EXPECT_EQ(state.Calls, (std::vector<std::string>{"Init", "Open 7", "Close 7", "Fini"}));
    EXPECT_FALSE(state.CameraExistedAtFini);
}

// Each set has the library to itself, from its start to its end: a set made after another one
// ended initialises and finalises the library once more.
TEST_F(CameraSetTest, EachSetStartsAndEndsTheLibraryOnce) {
    {
        // The set's destructor closes its open camera and finalises the library at the closing
        // brace; an id other than 3 or 13 finds nothing.
        CameraSet cameras;
        ASSERT_TRUE(cameras.Camera13->OpenCamera("10.0.0.2", 1));
        EXPECT_EQ(cameras.FindById(13), cameras.Camera13);
        EXPECT_EQ(cameras.FindById(3), cameras.Camera3);
        EXPECT_EQ(cameras.FindById(4), nullptr);
    }
    { CameraSet cameras; }
    // The second, empty set initialises and finalises the library again without opening anything.
    const auto state = WithFake([](FakeIceState& s) { return s; });
    EXPECT_EQ(state.Calls,
              (std::vector<std::string>{"Init", "Open 7", "Close 7", "Fini", "Init", "Fini"}));
}

// The count sits in a shared_ptr so that every copy of the clock function advances the same count.
TEST_F(CameraSetTest, TagsAreTakenFromTheClockInSetOrder) {
    // Each reading of the clock is one millisecond later than the one before.
    auto readings = std::make_shared<int>(0);
    SetClockForTesting([readings] { return LocalTime{2024, 3, 5, 14, 7, 9, (*readings)++}; });
    CreateCameras();
    // 2024-03-05 14:07:09.000 at UTC+8 is 1709618829000 ms after the Unix epoch.
    for (const auto& [camera, exact] :
         {std::pair{Camera3, 1709618829000LL}, std::pair{Camera13, 1709618829001LL}}) {
        // The tag text is read as a whole number of milliseconds; the check accepts either the
        // exact value or one millisecond less.
        const long long tag = std::stoll(camera->InstanceTag.bytes());
        EXPECT_TRUE(tag == exact || tag == exact - 1) << camera->InstanceTag;
    }
    // Camera 3 takes its tag before camera 13, so its tag is the smaller one.
    EXPECT_LT(std::stoll(Camera3->InstanceTag.bytes()), std::stoll(Camera13->InstanceTag.bytes()));
}

// Worked example: 2000-03-01 is 11017 days after 1970-01-01, plus 6 hours gives 951890400000 ms,
// and subtracting 28800000 gives 951861600000. The day before 1970 at noon is 43200000 ms away,
// and 43200000 - 28800000 = 14400000.
TEST(TimeStampText, MillisecondsSinceLocal1970LessEightHours) {
    struct Case {
        LocalTime Now;
        GbkView Expected;
    };
    const Case cases[] = {
        {{1970, 1, 1, 12, 0, 0, 0}, "14400000"},
        {{1970, 1, 1, 0, 0, 0, 0}, "-28800000"},
        {{1970, 1, 2, 0, 0, 0, 0}, "57600000"},
        // The distance from 1970 counts whatever its direction.
        {{1969, 12, 31, 12, 0, 0, 0}, "14400000"},
        {{2000, 3, 1, 6, 0, 0, 0}, "951861600000"},
    };
    for (const Case& c : cases) {
        SetClockForTesting([&c] { return c.Now; });
        EXPECT_EQ(TimeStampText(), c.Expected) << c.Now.year << "-" << c.Now.month;
    }
    // The clock function holds a reference into cases, which ends with this test, so an empty
    // function replaces it before it could be read again.
    SetClockForTesting({});
}

} // namespace
} // namespace tavo::test
