// Records of results as lines of the daily recognition index, and the sides' names that the
// index and the event share.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "records/CameraSide.h"
#include "records/ResultIndex.h"

namespace tavo {
namespace {

TEST(IndexLineOfTest, SideFollowsTheCameraAndStateAndOnlineTheRecord) {
    struct Case {
        std::int32_t CameraId;
        ResultState State;
        bool Online;
        const char* Fields; // UTF-8: side .. state, id
    };
    const Case cases[] = {
        {3, ResultState::Handled, true, "左,,A1,1,,,,,,0,handled,ID"},
        {13, ResultState::Offline, false, "右,,A1,0,,,,,,0,offline,ID"},
        {13, ResultState::Dropped, false, "右,,A1,,,,,,,0,dropped,ID"},
        {3, ResultState::Again, true, "左,,A1,1,,,,,,0,again,ID"},
        {7, ResultState::Handled, true, "7,,A1,1,,,,,,0,handled,ID"},
    };
    const GbkBytes plate("A1");
    for (const Case& c : cases) {
        TResultRecord record;
        record.Id = "ID";
        record.CameraId = c.CameraId;
        record.State = c.State;
        record.Online = c.Online;
        record.Plate = plate;
        record.Command98 = false;
        record.ReceivedAt = LocalTime{2024, 3, 5, 14, 7, 9, 0};
        EXPECT_EQ(IndexLineOf(record), "2024-03-05 14:07:09.000," + Utf8ToGbk(c.Fields) + "\r\n");
    }
}

// One rule for every name of a side: the two cameras by their sides, any other by its number,
// in the index's column and the event's field alike.
TEST(CameraSideTest, TheTwoCamerasGoByTheirSidesAnyOtherByItsNumber) {
    struct Case {
        std::int32_t CameraId;
        const char* Mark; // UTF-8
        const char* Key;
    };
    const Case cases[] = {
        {3, "左", "left"}, {13, "右", "right"}, {7, "7", "7"}, {0, "0", "0"}, {-1, "-1", "-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SideMarkOf(c.CameraId), Utf8ToGbk(c.Mark)) << c.CameraId;
        EXPECT_EQ(SideKeyOf(c.CameraId), c.Key) << c.CameraId;
    }
    EXPECT_EQ(SideOfCamera(kLeftCameraId), &kLeftSide);
    EXPECT_EQ(SideOfCamera(kRightCameraId), &kRightSide);
    EXPECT_EQ(SideOfCamera(7), nullptr);
}

} // namespace
} // namespace tavo
