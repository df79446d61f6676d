// End-to-end tests of a recognition's one identity from the camera's callback to the daily index
// and the site's server, with another program at the gate posting WM_PLATE_RESULT (lParam 0), and
// a spreadsheet program holding the index file open without write sharing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "common/GbkText.h"
#include "common/WideText_win.h"
#include "tests/e2e/HttpReceiver.h"
#include "tests/e2e/StationDriver.h"
#include "upload/UploadEvent.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";
constexpr auto kDelivery = std::chrono::milliseconds(30000);
// The station tries waiting index lines again every 10 seconds.
constexpr auto kIndexRetry = std::chrono::milliseconds(25000);

// A station with both cameras, the daily index on and, when asked, the event feed posting to the
// test's receiver.
class RecognitionId : public ::testing::Test {
protected:
    void TearDown() override {
        if (station_.Running()) {
            PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
            if (station_.WaitForExit() == STILL_ACTIVE)
                station_.Kill();
        }
        receiver_.Stop();
    }

    void Start(bool upload) {
        folder_.AddCamera(kLeft);
        folder_.AddCamera(kRight);
        GbkBytes station("RecognitionIndex=1\r\n");
        if (upload) {
            ASSERT_NE(receiver_.Port(), 0);
            ASSERT_TRUE(receiver_.Listen(200));
            station += Utf8ToGbk("UploadUrl=" + receiver_.Url("/events") + "\r\n");
        }
        folder_.WriteSettingsWithStation(station);
        ASSERT_TRUE(station_.Start(folder_));
        main_ = WaitForMainWindow();
        ASSERT_NE(main_, nullptr);
        ASSERT_TRUE(WaitFor([this] {
            const std::vector<GbkBytes> log = folder_.DebugLogTexts();
            return std::find(log.begin(), log.end(), Utf8ToGbk("连接右边摄像头成功")) != log.end();
        }));
    }

    fs::path IndexFolder() const { return folder_.Root() / L"Log" / L"Index"; }

    // The day's index file (index_YYYYMMDD.csv), empty before the first line.
    fs::path DayIndex() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(IndexFolder(), error)) {
            const std::wstring name = entry.path().filename().wstring();
            if (name.size() == 18 && name.starts_with(L"index_") && name.ends_with(L".csv"))
                return entry.path();
        }
        return {};
    }

    // The lines of the day's index below its header.
    std::vector<GbkBytes> IndexLines() const {
        const fs::path day = DayIndex();
        if (day.empty())
            return {};
        std::vector<GbkBytes> lines = CrLfLines(AsGbkBytes(ReadBytes(day)));
        if (!lines.empty() && lines.front().starts_with(Utf8ToGbk("接收时间")))
            lines.erase(lines.begin());
        return lines;
    }

    // Display frames (command 98) that reached the left camera for this plate.
    long Frames98(GbkView plate) const {
        const GbkBytes frame("serial 00 64 FF FF 62 ");
        const GbkBytes text = HexBytes(plate.bytes());
        const std::vector<GbkBytes> journal = folder_.Journal(kLeft);
        return std::count_if(journal.begin(), journal.end(), [&](const GbkBytes& entry) {
            return entry.starts_with(frame) && entry.find(text) != GbkBytes::npos;
        });
    }

    // Until the callback has answered the camera for the recognition: it posts right after.
    bool CallbackAnswered(std::string_view name) const {
        return WaitFor([&] {
            const std::vector<GbkBytes> journal = folder_.Journal(kLeft);
            const auto found = std::find_if(journal.begin(), journal.end(), [&](const GbkBytes& e) {
                return e.starts_with("recognition inbox " + Utf8ToGbk(name) + " ");
            });
            return found != journal.end() && journal.end() - found >= 3; // broadcast and serial
        });
    }

    // The station's window thread has handled everything queued so far, and a little more time.
    void Settle() {
        SendAndWait(main_, WM_NULL, 0, 0);
        std::this_thread::sleep_for(1500ms);
        SendAndWait(main_, WM_NULL, 0, 0);
    }

    std::map<std::string, std::string> Event(const HttpReceiver::Request& request) const {
        std::map<std::string, std::string> event;
        EXPECT_TRUE(ReadFlatJson(request.Body, event)) << request.Body;
        return event;
    }

    StationFolder folder_;
    StationProcess station_;
    HttpReceiver receiver_;
    HWND main_ = nullptr;
};

// After a recognition was handled and its event delivered, another program asks for the latest
// result: it is handled again (archive and frames) as the same recognition: an index line with
// state "again" and the first one's id, and no second event.
TEST_F(RecognitionId, OutsideRequestAfterADeliveredRecognitionIsOneAgainLineAndNoSecondEvent) {
    Start(true);
    const GbkBytes plate = Utf8ToGbk("闽A40501");
    folder_.DropRecognition(kLeft, "rec1", plate, "full", "plate");
    ASSERT_TRUE(receiver_.WaitForRequests(1, kDelivery));
    ASSERT_TRUE(WaitFor([&] { return IndexLines().size() == 1; }));

    PostMessageW(main_, kWmPlateResult, 3, 0);
    ASSERT_TRUE(WaitFor([&] { return IndexLines().size() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return Frames98(plate) == 2; })) << "handled again, both frames";
    Settle();

    const std::vector<GbkBytes> lines = IndexLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<GbkBytes> first = CsvFields(lines[0]);
    const std::vector<GbkBytes> again = CsvFields(lines[1]);
    ASSERT_EQ(first.size(), 13u);
    ASSERT_EQ(again.size(), 13u);
    EXPECT_EQ(first[11], GbkView("handled"));
    EXPECT_EQ(again[11], GbkView("again"));
    EXPECT_EQ(again[3], plate);
    EXPECT_EQ(again[0], first[0]) << "the time it was received";
    EXPECT_EQ(again[12], first[12]) << "the same recognition";
    EXPECT_NE(again[5], first[5]) << "archived a second time";

    const std::vector<HttpReceiver::Request> requests = receiver_.Requests();
    ASSERT_EQ(requests.size(), 1u) << "no second event for the same car";
    auto event = Event(requests[0]);
    EXPECT_EQ(event["id"], GbkToUtf8(first[12]));
    EXPECT_EQ(requests[0].Headers.at("idempotency-key"), GbkToUtf8(first[12]));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_.Root() / L"Log" / L"Outbox", error))
        EXPECT_NE(entry.path().extension(), L".json") << entry.path().string();
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

// With the window thread held, another program's request is queued before a new result's own
// message. The request takes the new result (the oldest waiting); the own message then finds
// its result taken and handles nothing: the new result reaches the display exactly once, and the
// result before it is not handled again.
TEST_F(RecognitionId, OutsideRequestQueuedBeforeANewResultsMessageLeavesItHandledOnce) {
    Start(true);
    const GbkBytes before("A11111");
    const GbkBytes next("B22222");
    folder_.DropRecognition(kLeft, "before", before, "", "");
    ASSERT_TRUE(WaitFor([&] { return IndexLines().size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Frames98(before) == 1; }));

    ASSERT_TRUE(station_.SuspendWindowThread());
    PostMessageW(main_, kWmPlateResult, 3, 0);
    folder_.DropRecognition(kLeft, "next", next, "", "");
    const bool answered = CallbackAnswered("next");
    std::this_thread::sleep_for(300ms); // the callback's post follows its serial send
    ASSERT_TRUE(station_.ResumeWindowThread());
    ASSERT_TRUE(answered);

    ASSERT_TRUE(WaitFor([&] { return Frames98(next) >= 1; }));
    ASSERT_TRUE(receiver_.WaitForRequests(2, kDelivery));
    Settle();
    EXPECT_EQ(Frames98(next), 1) << "the new result reaches the display once";
    EXPECT_EQ(Frames98(before), 1) << "and the one before it is not handled again";
    const std::vector<GbkBytes> lines = IndexLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(CsvFields(lines[1])[3], next);
    EXPECT_EQ(CsvFields(lines[1])[11], GbkView("handled"));
    EXPECT_EQ(receiver_.Requests().size(), 2u);
    EXPECT_NE(Event(receiver_.Requests()[0])["id"], Event(receiver_.Requests()[1])["id"]);
}

// A spreadsheet program opens the day's index without write sharing while two recognitions come:
// their lines wait and are all written, in order, once each, when it lets go. Lines still waiting
// at exit go to a file of their own beside it.
TEST_F(RecognitionId, IndexHeldOpenWithoutWriteSharingLosesNoLine) {
    Start(false);
    folder_.DropRecognition(kLeft, "c1", "C1", "", "");
    ASSERT_TRUE(WaitFor([&] { return IndexLines().size() == 1; }));
    const fs::path day = DayIndex();
    const GbkBytes dayName = "Log\\Index\\" + GbkFromWide(day.filename().wstring());

    HANDLE held = CreateFileW(day.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const auto& [name, plate] :
         {std::pair{"c2", GbkView("C2")}, std::pair{"c3", GbkView("C3")}}) {
        folder_.DropRecognition(kLeft, name, plate, "", "");
        ASSERT_TRUE(WaitFor([&] { return Frames98(plate) == 1; })) << plate;
    }
    SendAndWait(main_, WM_NULL, 0, 0);
    EXPECT_EQ(IndexLines().size(), 1u) << "the file took nothing while held";
    const GbkBytes failing =
        Utf8ToGbk("识别索引写入失败：") + dayName + Utf8ToGbk("，未写入的行留在内存中，稍后再写");
    const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), failing), 1) << "one line, not one a result";
    CloseHandle(held);

    ASSERT_TRUE(WaitFor([&] { return IndexLines().size() == 3; }, kIndexRetry));
    std::vector<GbkBytes> plates;
    for (const GbkBytes& line : IndexLines())
        plates.push_back(CsvFields(line)[3]);
    EXPECT_EQ(plates, Texts({"C1", "C2", "C3"}));
    const std::vector<GbkBytes> debug = folder_.DebugLogTexts();
    EXPECT_EQ(std::count(debug.begin(), debug.end(), Utf8ToGbk("识别索引恢复写入：") + dayName), 1);

    // Held again at exit: the waiting line goes to index_YYYYMMDD-1.csv.
    held = CreateFileW(day.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    folder_.DropRecognition(kLeft, "c4", "C4", "", "");
    ASSERT_TRUE(WaitFor([&] { return Frames98("C4") == 1; }));
    PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(station_.WaitForExit(), 0u);
    CloseHandle(held);
    EXPECT_EQ(IndexLines().size(), 3u);
    std::wstring own = day.filename().wstring();
    own.insert(own.size() - 4, L"-1");
    const std::vector<GbkBytes> kept = CrLfLines(AsGbkBytes(ReadBytes(IndexFolder() / own)));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].starts_with(Utf8ToGbk("接收时间")));
    EXPECT_EQ(CsvFields(kept[1])[3], GbkView("C4"));
    EXPECT_EQ(CsvFields(kept[1])[11], GbkView("handled"));
}

} // namespace
} // namespace tavo::e2e
