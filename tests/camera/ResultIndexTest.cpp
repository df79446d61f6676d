// The handler's records as lines of the daily recognition index: a handled result, one whose
// camera was offline, one lost while waiting and one handled again each give their line.
#include <gtest/gtest.h>

#include "CameraFixture.h"
#include "camera/PlateResultHandler.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "records/ResultIndex.h"

namespace tavo::test {
namespace {

// A window that writes each record to the index, as the station does with the index on.
class IndexingWindow : public RecordingWindow {
public:
    void ResultRecorded(const TResultRecord& record) override {
        RecordingWindow::ResultRecorded(record);
        WriteIndexLine(index_, record);
    }

private:
    IndexWriter index_;
};

class ResultIndexTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        CreateCameras();
        Camera3->InstanceTag = "T3";
        ASSERT_TRUE(Camera3->OpenCamera("192.168.1.100", 1));
    }
    IndexingWindow window_;
};

TEST_F(ResultIndexTest, HandledOfflineDroppedAndAgainResultsEachGiveOneLine) {
    const GbkBytes plate = Utf8ToGbk("闽AR2346");
    SetClockForTesting([] { return LocalTime{2024, 3, 5, 8, 0, 1, 250}; });
    Deliver(Camera3, "192.168.1.100", plate.c_str(), "FULL", "CLOSE");
    SetClockForTesting(MarchFifth);
    HandlePosted(window_);

    // Offline when handled; the callback's serial send failed.
    WithFake([](FakeIceState& s) {
        s.Status = 0;
        s.SerialResult = 0;
    });
    Deliver(Camera3, "192.168.1.100", "B,2", "FULL", "CLOSE");
    HandlePosted(window_);

    // Five waiting for four slots: the oldest is dropped.
    WithFake([](FakeIceState& s) {
        s.Status = 1;
        s.SerialResult = 1;
    });
    for (int i = 1; i <= TVerizCamera::kWaitingSlots + 1; ++i)
        Deliver(Camera3, "192.168.1.100", Numbered('D', i).c_str(), "", "");
    HandlePosted(window_);
    // Another program asks for the latest once more.
    HandlePlateResult(3, 0, window_);

    const GbkBytes folder("Log\\192.168.1.100\\2024\\03\\05\\");
    const GbkBytes left = Utf8ToGbk("左");
    const auto& records = window_.Records;
    ASSERT_EQ(records.size(), 3u + TVerizCamera::kWaitingSlots + 1);
    const GbkBytes expected =
        IndexHeaderLine() +
        // handled: online, both pictures named by the time of arrival, every send made and
        // answered
        "2024-03-05 08:00:01.250," + left + ",192.168.1.100," + plate + ",1," + folder +
        "20240305080001_" + plate + ".jpg," + folder + "20240305080001_" + plate +
        "_plate.jpg,1,1,1,1,handled," + records[0].Id + "\r\n" +
        // offline: nothing archived or sent from the window thread
        "2024-03-05 14:07:09.000," + left + ",192.168.1.100,\"B,2\",0,,,1,0,,,offline," +
        records[1].Id + "\r\n" +
        // dropped: never handled
        "2024-03-05 14:07:09.000," + left + ",192.168.1.100,D1,,,,1,1,,,dropped," + records[2].Id +
        "\r\n" +
        // the ones taken after it
        "2024-03-05 14:07:09.000," + left + ",192.168.1.100,D2,1,,,1,1,1,1,handled," +
        records[3].Id + "\r\n" + "2024-03-05 14:07:09.000," + left +
        ",192.168.1.100,D3,1,,,1,1,1,1,handled," + records[4].Id + "\r\n" +
        "2024-03-05 14:07:09.000," + left + ",192.168.1.100,D4,1,,,1,1,1,1,handled," +
        records[5].Id + "\r\n" + "2024-03-05 14:07:09.000," + left +
        ",192.168.1.100,D5,1,,,1,1,1,1,handled," + records[6].Id + "\r\n" +
        // and D5 once more at another program's request, under its id
        "2024-03-05 14:07:09.000," + left + ",192.168.1.100,D5,1,,,1,1,1,1,again," + records[6].Id +
        "\r\n";
    EXPECT_EQ(records[7].Id, records[6].Id);
    EXPECT_EQ(AsGbkBytes(ReadFile(ProgramPath("Log\\Index\\index_20240305.csv"))), expected);
}

} // namespace
} // namespace tavo::test
