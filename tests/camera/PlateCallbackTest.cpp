// The recognition callback: what it copies into the camera, what it answers the camera, what it
// posts, and how it fits the library's input to the areas and the waiting slots.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "CameraFixture.h"
#include "camera/MessagePoster.h"
#include "camera/PlateCallback.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"

namespace tavo::test {
namespace {

// Only compared against the Window of each recorded post, to show that posts go to the camera's
// NotifyWindow.
constexpr std::uintptr_t kWindow = 0xABC;

class PlateCallbackTest : public CameraTest {
protected:
    // Camera3 opens with the fake's first handle, 7. NextHandle is set to 8 only afterwards, so
    // Camera13 gets 8. Tests tell which camera answered by these two handles, so the order
    // matters.
    void SetUp() override {
        CameraTest::SetUp();
        CreateCameras();
        Camera3->NotifyWindow = kWindow;
        Camera13->NotifyWindow = kWindow;
        ASSERT_TRUE(Camera3->OpenCamera("192.168.1.100", 1));
        WithFake([](FakeIceState& s) { s.NextHandle = 8; });
        ASSERT_TRUE(Camera13->OpenCamera("192.168.1.101", 2));
    }
    // Returns a copy of every serial send recorded so far, each with its handle and bytes.
    static std::vector<FakeSend> Serial() {
        return WithFake([](FakeIceState& s) { return s.Serial; });
    }
    // Returns a copy of the broadcasts recorded so far, as handle and text pairs.
    static std::vector<FakeSend> Broadcasts() {
        return WithFake([](FakeIceState& s) { return s.Broadcasts; });
    }
};

TEST_F(PlateCallbackTest, StoresAnswersTheCameraAndPostsThePosition) {
    const GbkBytes plate = Utf8ToGbk("闽AR2346");
    Deliver(Camera3, "192.168.1.100", plate.c_str(), "full picture", "close-up");

    // The camera's latest result holds both texts and both pictures exactly as delivered, with
    // their lengths.
    const TPlateResult& result = Camera3->LatestResultUnlocked();
    EXPECT_STREQ(result.ResultIP, "192.168.1.100");
    EXPECT_EQ(AsGbk(result.ResultPlate), plate);
    EXPECT_EQ(Bytes(result.FullPicture, result.FullPictureLen), "full picture");
    EXPECT_EQ(Bytes(result.CloseUpPicture, result.CloseUpLen), "close-up");

    const auto broadcasts = Broadcasts();
    ASSERT_EQ(broadcasts.size(), 1u);
    // The callback answers through the handle Camera3 was opened with (7), not through Camera13's
    // handle (8).
    EXPECT_EQ(broadcasts[0].Handle, 7u);
    EXPECT_EQ(broadcasts[0].Data, "121,76,92,2,3,4,6");
    const auto serial = Serial();
    ASSERT_EQ(serial.size(), 1u);
    EXPECT_EQ(serial[0].Handle, 7u);
    EXPECT_EQ(serial[0].Data, plate.bytes()) << "the 8 plate bytes, no frame, no terminator";
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Window, kWindow);
    EXPECT_EQ(posts[0].Message, 0x405u);
    // WParam carries the camera's CameraId, so the window thread knows which camera the result
    // came from.
    EXPECT_EQ(posts[0].WParam, 3u);
    // lParam 0 is what an outside program posts, so the station's own messages must carry a
    // non-zero ticket.
    EXPECT_NE(posts[0].LParam, 0) << "the station's own message names its result";
    EXPECT_EQ(Camera13->LatestResultUnlocked().ResultIP[0], '\0')
        << "the other camera is untouched";
}

// The id is made at receipt, on the library's thread, and each message names its own result.
TEST_F(PlateCallbackTest, EachResultGetsItsIdAtReceiptAndItsMessageItsTicket) {
    // Two results for Camera3 and one for Camera13 give three posts in delivery order.
    for (const char* plate : {"P1", "P2"})
        Deliver(Camera3, "192.168.1.100", plate, "", "");
    Deliver(Camera13, "192.168.1.101", "P3", "", "");
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_NE(posts[0].LParam, posts[1].LParam);
    std::vector<std::string> ids;
    // P2's message is taken before P1's, to show that a ticket finds its own result whatever the
    // order.
    for (const Posted& post : {posts[1], posts[0]}) { // each message takes its own, in any order
        const TakenResult taken =
            Camera3->TakeResultForMessage(static_cast<std::uint32_t>(post.LParam));
        ASSERT_NE(taken.Result, nullptr);
        EXPECT_STREQ(taken.Result->ResultPlate, post.LParam == posts[0].LParam ? "P1" : "P2");
        ids.emplace_back(taken.Arrival.Id);
    }
    ids.emplace_back(Camera13->TakeWaitingResult().Arrival.Id);
    for (const std::string& id : ids) {
        // kResultIdSize counts the terminator, so every id is one character shorter. Every id also
        // has a '-' at position 19.
        EXPECT_EQ(id.size(), kResultIdSize - 1) << id;
        EXPECT_EQ(id.substr(19, 1), "-") << id;
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]) << "the two cameras share one run of ids";
    // The part of the id from position 29 on is equal for a Camera3 id and a Camera13 id, so both
    // cameras draw their ids from one run.
    EXPECT_EQ(ids[0].substr(29), ids[2].substr(29)) << "one run";
}

TEST_F(PlateCallbackTest, TakenResultMovesWithAllItCarriesAndReleasesItsSlotOnce) {
    // kWaitingSlots + 1 results push the oldest one, P0, out. The take then gets P1 and reports
    // one lost result, with P0 kept in Lost[0].
    for (int i = 0; i < TVerizCamera::kWaitingSlots + 1; ++i)
        Deliver(Camera3, "192.168.1.100", Numbered('P', i).c_str(), "", "");
    std::optional<TakenResult> moved;
    {
        TakenResult taken = Camera3->TakeWaitingResult();
        // A plain copy of the fields, so the values can still be compared after the move empties
        // taken.
        const TakenFields before = taken;
        moved.emplace(std::move(taken));
        EXPECT_EQ(taken.Result, nullptr) << "the moved-from take holds nothing";
        EXPECT_EQ(moved->Result, before.Result);
        EXPECT_STREQ(moved->Arrival.Id, before.Arrival.Id);
        EXPECT_EQ(moved->LostResults, 1);
        ASSERT_EQ(moved->LostKept, 1);
        EXPECT_STREQ(moved->Lost[0].Plate, "P0");
        EXPECT_STREQ(moved->Lost[0].Arrival.Id, before.Lost[0].Arrival.Id);
        EXPECT_STREQ(moved->Result->ResultPlate, "P1");
    }
    // Still held after the moved-from one went: the callback does not write over it.
    for (int i = 0; i < 8; ++i)
        Deliver(Camera3, "192.168.1.100", Numbered('N', i).c_str(), "", "");
    EXPECT_STREQ(moved->Result->ResultPlate, "P1");
    // Resetting the optional releases the slot, and afterwards the slots hold waiting results
    // again.
    moved.reset();
    EXPECT_NE(Camera3->TakeWaitingResult().Result, nullptr);
}

TEST_F(PlateCallbackTest, SecondPositionAnswersThroughItsOwnHandle) {
    Deliver(Camera13, "192.168.1.101", "A", "", "");
    EXPECT_EQ(Serial().at(0).Handle, 8u);
    EXPECT_EQ(Broadcasts().at(0).Handle, 8u);
    EXPECT_EQ(Posts().at(0).WParam, 13u);
}

TEST_F(PlateCallbackTest, ParamThatIsNoCameraOfTheSetIsIgnored) {
    // The stranger is a TVerizCamera with a valid CameraId, but it is not in the set, so it is
    // ignored just like null and a pointer to an int.
    TVerizCamera stranger(OnPlateResult);
    stranger.CameraId = 3;
    int notACamera = 0;
    for (void* param : {static_cast<void*>(nullptr), static_cast<void*>(&stranger),
                        static_cast<void*>(&notACamera)})
        Deliver(param, "10.0.0.9", "A", "full", "close");
    EXPECT_TRUE(Serial().empty());
    EXPECT_TRUE(Broadcasts().empty());
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(Camera3->TakeWaitingResult().Result, nullptr);
    EXPECT_EQ(Camera13->TakeWaitingResult().Result, nullptr);
}

TEST_F(PlateCallbackTest, EmptyPlateIsSpokenAsEmptyListSentAsNoBytesAndStillPosted) {
    // An empty plate still gives one broadcast of empty text, one serial send of no bytes and one
    // post, with no pictures stored.
    Deliver(Camera3, "192.168.1.100", "", "", "");
    EXPECT_EQ(Broadcasts().at(0).Data, "");
    EXPECT_EQ(Serial().at(0).Data, "");
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Camera3->LatestResultUnlocked().FullPictureLen, 0);
    EXPECT_EQ(Camera3->LatestResultUnlocked().CloseUpLen, 0);
}

TEST_F(PlateCallbackTest, FailedAnswersDoNotStopThePost) {
    // Broadcast and serial both report 0 and the post reports failure. Each is still tried once,
    // and the result is still stored.
    WithFake([](FakeIceState& s) { s.SerialResult = s.BroadcastResult = 0; });
    SetPostResult(false);
    Deliver(Camera3, "192.168.1.100", "A", "", "");
    EXPECT_EQ(Serial().size(), 1u);
    EXPECT_EQ(Broadcasts().size(), 1u);
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_STREQ(Camera3->LatestResultUnlocked().ResultPlate, "A");
}

TEST_F(PlateCallbackTest, TextsLongerThanTheirAreasAreCutAndStayTerminated) {
    // A 40-character address is kept to 32 characters and a 20-byte plate to 16 bytes, each still
    // terminated. The serial send carries the 16 bytes that were kept.
    const std::string address(40, '1');
    const std::string plate = "ABCDEFGHIJKLMNOPQRST"; // 20 bytes
    Deliver(Camera3, address.c_str(), plate.c_str(), "", "");
    const TPlateResult& result = Camera3->LatestResultUnlocked();
    EXPECT_EQ(Bytes(result.ResultIP), std::string(32, '1'));
    EXPECT_EQ(Bytes(result.ResultPlate), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Serial().at(0).Data, "ABCDEFGHIJKLMNOP") << "the camera hears what was kept";
}

TEST_F(PlateCallbackTest, PicturesAreStoredUpToTheirAreaAndALongerOneIsRefused) {
    const std::string whole(kPictureSize, 'F');
    const std::string tooLong(kPictureSize + 1, 'C');
    // A full picture of exactly kPictureSize bytes is stored whole. A close-up one byte longer is
    // not cut but refused: its length stays 0, and its size is carried by the take as
    // RefusedCloseUpLen.
    Deliver(Camera3, "192.168.1.100", "A", whole, tooLong);
    const TPlateResult& result = Camera3->LatestResultUnlocked();
    EXPECT_EQ(result.FullPictureLen, static_cast<std::int32_t>(kPictureSize));
    EXPECT_EQ(result.FullPicture[kPictureSize - 1], 'F');
    EXPECT_EQ(result.CloseUpLen, 0);
    const TakenResult taken = Camera3->TakeWaitingResult();
    EXPECT_EQ(taken.RefusedFullPictureLen, 0);
    EXPECT_EQ(taken.RefusedCloseUpLen, static_cast<std::int32_t>(kPictureSize + 1));
    EXPECT_EQ(Posts().size(), 1u) << "the rest of the result goes on";
}

TEST_F(PlateCallbackTest, NullTextsNullPicturesAndNegativeCountsAreEmpty) {
    // Null address, plate and full picture (with a count of 100), and a close-up with a count of
    // -5. Each is stored as empty. A negative count is not reported as a refusal.
    OnPlateResult(Camera3, nullptr, nullptr, nullptr, nullptr, 100, "close", -5, 0, 0, 0, 0, 0, 0,
                  0, 0, 0, 0, 0, 0, 0);
    const TPlateResult& result = Camera3->LatestResultUnlocked();
    EXPECT_EQ(result.ResultIP[0], '\0');
    EXPECT_EQ(result.ResultPlate[0], '\0');
    EXPECT_EQ(result.FullPictureLen, 0);
    EXPECT_EQ(result.CloseUpLen, 0);
    const TakenResult taken = Camera3->TakeWaitingResult();
    EXPECT_EQ(taken.RefusedFullPictureLen, 0);
    EXPECT_EQ(taken.RefusedCloseUpLen, 0);
    EXPECT_EQ(Posts().size(), 1u);
}

bool ThrowingPoster(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t) {
    throw std::runtime_error("poster failed");
}

TEST_F(PlateCallbackTest, NoErrorLeavesTheCallback) {
    // The poster throws, and the callback must not let the exception out into the library's
    // thread.
    SetMessagePoster(ThrowingPoster);
    EXPECT_NO_THROW(Deliver(Camera3, "192.168.1.100", "A", "", ""));
    // The default poster is tried next, with kWindow, which is no real window.
    SetMessagePoster(nullptr);
    // The default poster fails for a window that does not exist, and quietly.
    EXPECT_NO_THROW(Deliver(Camera3, "192.168.1.100", "B", "", ""));
    EXPECT_STREQ(Camera3->LatestResultUnlocked().ResultPlate, "B");
}

// The waiting slots, filled by the callback and taken as the window thread does.
TEST_F(PlateCallbackTest, UpToFourResultsWaitAndAreTakenOldestFirstOncePerTake) {
    // Each plate is also given as its own full picture, so every take can be matched to its
    // picture as well as to its plate.
    for (const char* plate : {"P1", "P2", "P3", "P4"})
        Deliver(Camera3, "192.168.1.100", plate, plate, "");
    EXPECT_STREQ(Camera3->LatestResultUnlocked().ResultPlate, "P4") << "the latest result";
    for (const char* plate : {"P1", "P2", "P3", "P4"}) {
        const TakenResult taken = Camera3->TakeWaitingResult();
        ASSERT_NE(taken.Result, nullptr) << plate;
        EXPECT_STREQ(taken.Result->ResultPlate, plate);
        EXPECT_EQ(Bytes(taken.Result->FullPicture, taken.Result->FullPictureLen), plate);
        EXPECT_EQ(taken.LostResults, 0);
    }
    EXPECT_EQ(Camera3->TakeWaitingResult().Result, nullptr);
    EXPECT_STREQ(Camera3->LatestResultUnlocked().ResultPlate, "P4")
        << "taking keeps the latest result";
}

TEST_F(PlateCallbackTest, WhenAllSlotsWaitTheOldestGivesWayAndIsCountedLost) {
    // Six results for four slots: P1 and P2 give way. Six takes then return P3 to P6 plus two
    // empty ones, and the lost counts add up to 2.
    for (const char* plate : {"P1", "P2", "P3", "P4", "P5", "P6"})
        Deliver(Camera3, "192.168.1.100", plate, "", "");
    std::vector<std::string> handled;
    int lost = 0;
    for (int message = 0; message < 6; ++message) {
        const TakenResult taken = Camera3->TakeWaitingResult();
        lost += taken.LostResults;
        if (taken.Result != nullptr)
            handled.emplace_back(taken.Result->ResultPlate);
    }
    EXPECT_EQ(handled, (std::vector<std::string>{"P3", "P4", "P5", "P6"}));
    EXPECT_EQ(lost, 2);
}

TEST_F(PlateCallbackTest, ResultInTheWindowThreadsHandsIsNotOverwritten) {
    Deliver(Camera3, "192.168.1.100", "HELD", "held picture", "");
    {
        // Held through the block, this take keeps its slot, so twelve newer results cannot write
        // over it.
        const TakenResult held = Camera3->TakeWaitingResult();
        ASSERT_NE(held.Result, nullptr);
        for (int i = 0; i < 12; ++i)
            Deliver(Camera3, "192.168.1.100", Numbered('N', i).c_str(), "newer", "");
        EXPECT_STREQ(held.Result->ResultPlate, "HELD");
        EXPECT_EQ(Bytes(held.Result->FullPicture, held.Result->FullPictureLen), "held picture");
        EXPECT_STREQ(Camera3->LatestResultUnlocked().ResultPlate, "N11");
    }
    // Released, the slot takes results again: the four newest wait.
    const TakenResult next = Camera3->TakeWaitingResult();
    ASSERT_NE(next.Result, nullptr);
    EXPECT_STREQ(next.Result->ResultPlate, "N8");
    // Of the twelve newer results, the four newest (N8 to N11) wait. The other 12 - 4 = 8 are
    // reported as lost on the next take.
    EXPECT_EQ(next.LostResults, 8);
}

} // namespace
} // namespace tavo::test
