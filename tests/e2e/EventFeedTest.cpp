// End-to-end tests of the event feed: the real station with the simulated cameras posting to the
// tests' own HTTP receiver, which is down, accepts, refuses or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "common/GbkText.h"
#include "tests/e2e/HttpReceiver.h"
#include "tests/e2e/StationDriver.h"
#include "tests/e2e/TlsReceiver.h"
#include "tests/upload/MultipartParser.h"
#include "upload/UploadEvent.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";
constexpr auto kDelivery = std::chrono::milliseconds(30000); // backoff pauses included

using Fields = std::map<std::string, std::string>;

std::vector<fs::path> FilesIn(const fs::path& folder, const std::wstring& suffix) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().wstring().ends_with(suffix))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ComputerNameUtf8() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &length);
    return Utf16ToUtf8(std::u16string(name, name + length));
}

// "YYYY-MM-DDTHH:MM:SS.mmm+hh:mm" or with "-hh:mm".
bool IsIsoTimeWithOffset(const std::string& text) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool ok = shape[i] == 'd'   ? (c >= '0' && c <= '9')
                        : shape[i] == '+' ? (c == '+' || c == '-')
                                          : c == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

// Milliseconds since midnight of a simulator journal entry's stamp "YYYY-MM-DD HH:MM:SS.mmm ".
long StampMilliseconds(const GbkBytes& line) {
    const auto number = [&](std::size_t at, std::size_t length) {
        return std::stol(line.substr(at, length).bytes());
    };
    return ((number(11, 2) * 60 + number(14, 2)) * 60 + number(17, 2)) * 1000 + number(20, 3);
}

// A station whose settings post events to the receiver.
class EventFeed : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(receiver_.Port(), 0); }
    void TearDown() override {
        if (run_.Running())
            Exit();
        receiver_.Stop();
    }

    // The [STATION] lines, written here in UTF-8 (the receivers' addresses among them).
    void WriteSettings(const std::string& station) {
        folder_.WriteSettingsWithStation(Utf8ToGbk(station));
    }
    // Starts the station and waits for the end of its creation step.
    void StartStation() {
        ASSERT_TRUE(run_.Start());
        main_ = run_.Main();
    }
    // Ends the station through the tray menu; the time it took to end.
    std::chrono::milliseconds Exit() {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(run_.Exit(), 0u);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - before);
    }

    fs::path Outbox() const { return folder_.Root() / L"Log" / L"Outbox"; }
    std::vector<fs::path> Waiting() const { return FilesIn(Outbox(), L".json"); }

    // Drops a recognition and waits until its event waits in the outbox or was sent.
    void Recognise(const char* address, const char* name, const char* plateUtf8,
                   const Bytes& full = "", const Bytes& closeUp = "") {
        const std::size_t before = Waiting().size() + receiver_.Requests().size();
        folder_.DropRecognition(address, name, Utf8ToGbk(plateUtf8), full, closeUp);
        ASSERT_TRUE(
            WaitFor([&] { return Waiting().size() + receiver_.Requests().size() > before; }));
    }

    int Count(const std::vector<GbkBytes>& lines, std::string_view prefixUtf8) const {
        const GbkBytes prefix = Utf8ToGbk(prefixUtf8);
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const GbkBytes& l) { return l.starts_with(prefix); }));
    }

    StationRun run_;
    StationFolder& folder_ = run_.Folder(); // the run's program folder
    HttpReceiver receiver_;
    HWND main_ = nullptr; // of the latest start
};

TEST_F(EventFeed, EventsWaitThroughAnOutageAndArriveOnceEachOldestFirstWithTheirPictures) {
    WriteSettings("UploadUrl=" + receiver_.Url("/events") +
                  "\r\nUploadToken=tok-123\r\nUploadPictures=1\r\n");
    StartStation();

    // The server is down while three recognitions happen.
    const Bytes full1("\xFF\xD8 full one\0\r\n\xFF\xD9", 16);
    const Bytes plate1("\xFF\xD8 plate one\0\xFF\xD9", 16);
    const Bytes full3("\xFF\xD8 full three \xFF\xD9", 17);
    Recognise(kLeft, "rec1", "闽AR2346", full1, plate1);
    Recognise(kRight, "rec2", "京A12345", "", "");
    Recognise(kLeft, "rec3", "粤B00001", full3, "");
    EXPECT_EQ(Waiting().size(), 3u);

    ASSERT_TRUE(receiver_.Listen(200));
    ASSERT_TRUE(receiver_.WaitForRequests(3, kDelivery));
    EXPECT_TRUE(WaitFor([&] { return Waiting().empty(); }));
    std::this_thread::sleep_for(1500ms); // nothing more arrives
    const std::vector<HttpReceiver::Request> requests = receiver_.Requests();
    ASSERT_EQ(requests.size(), 3u);

    const std::vector<GbkBytes> leftPictures = folder_.ArchivedPictures(kLeft);
    ASSERT_EQ(leftPictures.size(), 3u); // two of rec1, one of rec3
    struct Expected {
        const char* side;
        const char* address;
        const char* plate;
        Bytes full;
        Bytes closeUp;
    };
    const Expected expected[] = {{"left", kLeft, "闽AR2346", full1, plate1},
                                 {"right", kRight, "京A12345", "", ""},
                                 {"left", kLeft, "粤B00001", full3, ""}};
    std::string previousId;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const HttpReceiver::Request& request = requests[i];
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Target, "/events");
        EXPECT_EQ(request.Headers.at("authorization"), "Bearer tok-123");
        EXPECT_EQ(request.Headers.at("user-agent"), "tavoCamera/" TAVO_VERSION);
        const std::string contentType = request.Headers.at("content-type");
        const std::string prefix = "multipart/form-data; boundary=";
        ASSERT_TRUE(contentType.starts_with(prefix)) << contentType;
        const auto parts = test::ParseMultipart(request.Body, contentType.substr(prefix.size()));
        ASSERT_TRUE(parts.count("event")) << request.Body;
        Fields event;
        ASSERT_TRUE(ReadFlatJson(parts.at("event").Data, event)) << parts.at("event").Data;

        EXPECT_EQ(event.size(), 9u);
        EXPECT_EQ(request.Headers.at("idempotency-key"), event["id"]);
        EXPECT_GT(event["id"], previousId);
        previousId = event["id"];
        EXPECT_EQ(event["station"], ComputerNameUtf8());
        EXPECT_EQ(event["side"], expected[i].side);
        EXPECT_EQ(event["cameraAddress"], expected[i].address);
        EXPECT_EQ(event["plate"], expected[i].plate);
        EXPECT_EQ(event["state"], "handled");
        EXPECT_TRUE(IsIsoTimeWithOffset(event["time"])) << event["time"];

        // The pictures as archived, byte for byte; a picture the camera did not give is absent.
        const std::pair<const char*, const char*> pictures[] = {{"full", "fullPicture"},
                                                                {"closeup", "closeUpPicture"}};
        for (const auto& [part, field] : pictures) {
            const Bytes& bytes =
                std::string(part) == "full" ? expected[i].full : expected[i].closeUp;
            if (bytes.empty()) {
                EXPECT_EQ(event[field], "");
                EXPECT_EQ(parts.count(part), 0u) << part;
                continue;
            }
            ASSERT_EQ(parts.count(part), 1u) << part;
            EXPECT_EQ(parts.at(part).Data, bytes) << part;
            EXPECT_EQ(parts.at(part).ContentType, "image/jpeg");
            EXPECT_EQ(folder_.ReadProgramFile(Utf8ToGbk(event[field])), bytes) << event[field];
        }
    }

    // One line when delivery started failing, one when it worked again.
    const std::vector<GbkBytes> debug = folder_.DebugLogTexts();
    EXPECT_EQ(Count(debug, "事件上传失败，稍后重试："), 1);
    EXPECT_EQ(Count(debug, "事件上传恢复正常"), 1);
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

TEST_F(EventFeed, EventsWaitingAtExitAreDeliveredAfterTheNextStart) {
    WriteSettings("UploadUrl=" + receiver_.Url("/in?gate=3") + "\r\n");
    StartStation();
    Recognise(kLeft, "rec1", "闽AR2346", "full", "plate");
    WriteBytes(folder_.CameraFolder(kRight) / L"offline", "");
    Recognise(kRight, "rec2", "京A12345", "full", "plate");
    Exit();
    ASSERT_EQ(Waiting().size(), 2u);

    ASSERT_TRUE(receiver_.Listen(201));
    StartStation();
    ASSERT_TRUE(receiver_.WaitForRequests(2, kDelivery));
    EXPECT_TRUE(WaitFor([&] { return Waiting().empty(); }));
    const std::vector<HttpReceiver::Request> requests = receiver_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<Fields> events;
    for (const HttpReceiver::Request& request : requests) {
        EXPECT_EQ(request.Target, "/in?gate=3");
        EXPECT_EQ(request.Headers.at("content-type"), "application/json");
        EXPECT_EQ(request.Headers.count("authorization"), 0u);
        Fields event;
        ASSERT_TRUE(ReadFlatJson(request.Body, event)) << request.Body;
        EXPECT_EQ(request.Headers.at("idempotency-key"), event["id"]);
        events.push_back(event);
    }
    EXPECT_EQ(events[0]["plate"], "闽AR2346");
    EXPECT_EQ(events[0]["state"], "handled");
    EXPECT_NE(events[0]["fullPicture"], "");
    // The offline camera's result is an event too, with nothing archived.
    EXPECT_EQ(events[1]["plate"], "京A12345");
    EXPECT_EQ(events[1]["side"], "right");
    EXPECT_EQ(events[1]["state"], "offline");
    EXPECT_EQ(events[1]["fullPicture"], "");
    EXPECT_EQ(events[1]["closeUpPicture"], "");
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

TEST_F(EventFeed, AnEventTheServerRefusesGoesToRejectedWithAnErrorLine) {
    ASSERT_TRUE(receiver_.Listen(400));
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\n");
    StartStation();
    folder_.DropRecognition(kLeft, "rec1", Utf8ToGbk("闽AR2346"), "full", "plate");
    ASSERT_TRUE(WaitFor([&] { return FilesIn(Outbox() / L"rejected", L".json").size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !folder_.ErrorLogTexts().empty(); }));
    std::this_thread::sleep_for(1500ms); // it is not tried again
    EXPECT_EQ(receiver_.Requests().size(), 1u);
    EXPECT_TRUE(Waiting().empty());
    const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
    ASSERT_EQ(errors.size(), 1u);
    const fs::path rejected = FilesIn(Outbox() / L"rejected", L".json")[0];
    EXPECT_EQ(errors[0], Utf8ToGbk("上传事件被服务器拒绝（HTTP 400），已移入 rejected：") +
                             Utf16ToGbk(rejected.stem().u16string()));
    EXPECT_EQ(ReadBytes(rejected), receiver_.Requests()[0].Body);
}

TEST_F(EventFeed, AWrongTokenKeepsEveryEventWithOneErrorLineAndOnceFixedEachArrivesOnce) {
    ASSERT_TRUE(receiver_.Listen(401));
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\nUploadToken=expired\r\n");
    StartStation();
    // Nothing leaves the outbox while the server refuses: each recognition is queued before the
    // next is made (a refused retry must not pass for the next event, or two cameras race).
    const struct {
        const char* Address;
        const char* Name;
        const char* Plate;
    } recognitions[] = {
        {kLeft, "rec1", "闽AR2346"}, {kRight, "rec2", "京A12345"}, {kLeft, "rec3", "粤B00001"}};
    std::size_t queued = 0;
    for (const auto& r : recognitions) {
        folder_.DropRecognition(r.Address, r.Name, Utf8ToGbk(r.Plate), "full", "plate");
        ++queued;
        ASSERT_TRUE(WaitFor([&] { return Waiting().size() == queued; }, kDelivery)) << r.Name;
    }
    // The server says 401 again and again: the events stay, none is given up.
    ASSERT_TRUE(receiver_.WaitForRequests(3, kDelivery));
    EXPECT_EQ(Waiting().size(), 3u);
    EXPECT_FALSE(fs::exists(Outbox() / L"rejected"));
    const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Utf8ToGbk("服务器不接收事件（HTTP 401），请检查 UploadUrl 和 UploadToken；"
                                   "事件保留在 Log\\Outbox\\，稍后重试"));

    // The token is put right on the server: each event arrives once, oldest first.
    const std::size_t refused = receiver_.Requests().size();
    ASSERT_TRUE(receiver_.Listen(200));
    ASSERT_TRUE(WaitFor([&] { return Waiting().empty(); }, kDelivery));
    std::this_thread::sleep_for(1500ms); // nothing more arrives
    const std::vector<HttpReceiver::Request> requests = receiver_.Requests();
    ASSERT_EQ(requests.size(), refused + 3);
    std::vector<std::string> plates;
    std::set<std::string> ids;
    for (std::size_t i = refused; i < requests.size(); ++i) {
        Fields event;
        ASSERT_TRUE(ReadFlatJson(requests[i].Body, event)) << requests[i].Body;
        plates.push_back(event["plate"]);
        ids.insert(event["id"]);
    }
    EXPECT_EQ(plates, (std::vector<std::string>{"闽AR2346", "京A12345", "粤B00001"}));
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(folder_.ErrorLogTexts(), errors) << "no more error lines";
    EXPECT_EQ(Count(folder_.DebugLogTexts(), "事件上传恢复正常"), 1);
}

TEST_F(EventFeed, AConflictSaysTheServerHasTheEventAlready) {
    ASSERT_TRUE(receiver_.Listen(409));
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\n");
    StartStation();
    folder_.DropRecognition(kLeft, "rec1", Utf8ToGbk("闽AR2346"), "full", "plate");
    ASSERT_TRUE(receiver_.WaitForRequests(1, kDelivery));
    ASSERT_TRUE(WaitFor([&] { return Waiting().empty(); }));
    std::this_thread::sleep_for(1500ms); // it is not sent again
    EXPECT_EQ(receiver_.Requests().size(), 1u);
    EXPECT_FALSE(fs::exists(Outbox() / L"rejected"));
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

// An id that sorts before every id the station makes, so that its file is the first sent.
constexpr char kPlantedId[] = "20000101T000000000Z-00000001-00000000";

TEST_F(EventFeed, AnOutboxFileNamingAPictureOutsideLogSendsTheEventWithoutIt) {
    const Bytes secret = "the station's secret, never to be sent";
    WriteBytes(folder_.Root() / L"secret.txt", secret);
    WriteBytes(folder_.Root() / L"Log" / L"192.168.1.100" / L"ok.jpg", "an archived picture");
    WriteBytes(Outbox() / (Wide(kPlantedId) + L".json"),
               std::string("{\"id\":\"") + kPlantedId +
                   "\",\"plate\":\"X\",\"fullPicture\":\"Log\\\\..\\\\secret.txt\","
                   "\"closeUpPicture\":\"Log\\\\192.168.1.100\\\\ok.jpg\"}");
    ASSERT_TRUE(receiver_.Listen(200));
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\nUploadPictures=1\r\n");
    StartStation();
    ASSERT_TRUE(receiver_.WaitForRequests(1, kDelivery));
    ASSERT_TRUE(WaitFor([&] { return Waiting().empty(); }));
    const HttpReceiver::Request request = receiver_.Requests()[0];
    EXPECT_EQ(request.Headers.at("idempotency-key"), kPlantedId);
    EXPECT_EQ(request.Body.find(secret), std::string::npos);
    const std::string contentType = request.Headers.at("content-type");
    const auto parts = test::ParseMultipart(request.Body, contentType.substr(30));
    EXPECT_EQ(parts.count("full"), 0u);
    ASSERT_EQ(parts.count("closeup"), 1u);
    EXPECT_EQ(parts.at("closeup").Data, "an archived picture");
    EXPECT_EQ(
        folder_.ErrorLogTexts(),
        std::vector<GbkBytes>{
            Utf8ToGbk("上传事件的图片路径不在 Log\\ 之下或经过链接，图片未发送：") + kPlantedId});
}

TEST_F(EventFeed, AnOversizedGarbageOutboxFileIsRejectedUnreadAndTheStationDeliversTheNext) {
    // Two MiB of no JSON at all, where the oldest event would be.
    WriteBytes(Outbox() / (Wide(kPlantedId) + L".json"), std::string(2 * 1024 * 1024, '\xA7'));
    ASSERT_TRUE(receiver_.Listen(200));
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\n");
    StartStation();
    ASSERT_TRUE(WaitFor([&] { return FilesIn(Outbox() / L"rejected", L".json").size() == 1; }));
    EXPECT_EQ(FilesIn(Outbox() / L"rejected", L".json")[0].filename(),
              fs::path(Wide(kPlantedId) + L".json"));
    EXPECT_EQ(folder_.ErrorLogTexts(),
              std::vector<GbkBytes>{Utf8ToGbk("上传事件文件大于 1 MiB 或不是普通文件，未读取，"
                                              "已移入 rejected：") +
                                    kPlantedId});

    folder_.DropRecognition(kLeft, "rec1", Utf8ToGbk("闽AR2346"), "full", "plate");
    ASSERT_TRUE(receiver_.WaitForRequests(1, kDelivery));
    Fields event;
    ASSERT_TRUE(ReadFlatJson(receiver_.Requests()[0].Body, event));
    EXPECT_EQ(event["plate"], "闽AR2346");
    EXPECT_TRUE(WaitFor([&] { return Waiting().empty(); }));
    EXPECT_EQ(receiver_.Requests().size(), 1u);
}

TEST_F(EventFeed, AHangingServerDelaysNeitherTheNextRecognitionNorTheExit) {
    ASSERT_TRUE(receiver_.Hang());
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\n");
    StartStation();
    Recognise(kLeft, "rec1", "闽AR2346", "full", "plate");
    ASSERT_TRUE(receiver_.WaitForRequests(1, 10s));

    // While the sender waits for the server, the next recognition's frames go out at once.
    folder_.DropRecognition(kLeft, "rec2", Utf8ToGbk("京A12345"), "full", "plate");
    const GbkBytes frame98Prefix("serial 00 64 FF FF 62");
    const fs::path journal = folder_.CameraFolder(kLeft) / L"journal.txt";
    std::vector<GbkBytes> rec2;
    ASSERT_TRUE(WaitFor([&] {
        rec2.clear();
        bool after = false;
        GbkBytes line;
        for (const char c : AsGbkBytes(ReadBytes(journal))) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            after = after || line.find("recognition inbox rec2") != GbkBytes::npos;
            if (after)
                rec2.push_back(line);
            line.clear();
        }
        return !rec2.empty() && rec2.back().find(frame98Prefix) != GbkBytes::npos;
    }));
    EXPECT_LT(StampMilliseconds(rec2.back()) - StampMilliseconds(rec2.front()), 1000)
        << rec2.front() << "\n"
        << rec2.back();
    EXPECT_TRUE(WaitFor([&] { return Waiting().size() == 2; }));

    // The exit does not wait for the server.
    EXPECT_LT(Exit(), 2000ms);
    EXPECT_EQ(Waiting().size(), 2u);
    const std::vector<GbkBytes> journalAfter = folder_.Journal(kLeft);
    ASSERT_FALSE(journalAfter.empty());
    EXPECT_EQ(journalAfter.back(), GbkView("fini"));
}

TEST_F(EventFeed, AUrlThatCannotBeParsedIsOneErrorLineAndNothingIsQueued) {
    WriteSettings("UploadUrl=ftp://127.0.0.1/events\r\n");
    StartStation();
    folder_.DropRecognition(kLeft, "rec1", Utf8ToGbk("闽AR2346"), "full", "plate");
    ASSERT_TRUE(WaitFor([&] { return folder_.ArchivedPictures(kLeft).size() == 2; }));
    SendAndWait(main_, WM_NULL, 0, 0);
    EXPECT_FALSE(fs::exists(Outbox()));
    EXPECT_EQ(folder_.ErrorLogTexts(),
              std::vector<GbkBytes>{
                  Utf8ToGbk("设置 [STATION] UploadUrl 无法解析：ftp://127.0.0.1/events，"
                            "事件不上传")});
}

// The lines of every daily index file, header lines left out, each with whether it ended in CR LF.
struct IndexLine {
    GbkBytes Text;
    bool Whole = false;
};
std::vector<IndexLine> IndexLines(const fs::path& root) {
    std::vector<IndexLine> lines;
    for (const fs::path& file : FilesIn(root / L"Log" / L"Index", L".csv")) {
        const GbkBytes content = AsGbkBytes(ReadBytes(file));
        for (std::size_t at = 0; at < content.size();) {
            const std::size_t end = content.find("\r\n", at);
            IndexLine line{content.substr(at, end == GbkBytes::npos ? GbkBytes::npos : end - at),
                           end != GbkBytes::npos};
            if (!line.Text.starts_with(Utf8ToGbk("接收时间")))
                lines.push_back(std::move(line));
            at = end == GbkBytes::npos ? content.size() : end + 2;
        }
    }
    return lines;
}

TEST_F(EventFeed, AfterHardKillsDuringABurstEveryIndexedRecognitionArrivesOnce) {
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\nRecognitionIndex=1\r\n");
    // The server is down while the station is killed five times, each time in the middle of a
    // burst of recognitions, as a power cut or a hard reset does.
    constexpr int kRounds = 5;
    constexpr int kBurst = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        StartStation();
        const std::size_t before = IndexLines(folder_.Root()).size();
        for (int i = 0; i < kBurst; ++i) {
            const std::string name = {'k', static_cast<char>('0' + round),
                                      static_cast<char>('0' + i)};
            folder_.DropRecognition(i % 2 == 0 ? kLeft : kRight, name, Utf8ToGbk("闽K" + name),
                                    "full " + name, "plate " + name);
        }
        // Killed after one, two or three of this burst's lines are in the index.
        const std::size_t killAfter = before + 1 + static_cast<std::size_t>(round % 3);
        ASSERT_TRUE(WaitFor([&] { return IndexLines(folder_.Root()).size() >= killAfter; }));
        run_.Process().Kill();
        ASSERT_FALSE(run_.Process().Running());
    }

    // Started with the server up: what waited in the inboxes is handled, and everything goes.
    ASSERT_TRUE(receiver_.Listen(200));
    StartStation();
    const auto inboxesEmpty = [&] {
        for (const char* address : {kLeft, kRight})
            if (!FilesIn(folder_.CameraFolder(address) / L"inbox", L".txt").empty())
                return false;
        return true;
    };
    ASSERT_TRUE(WaitFor(inboxesEmpty, 60s));
    ASSERT_TRUE(WaitFor([&] { return Waiting().empty(); }, kDelivery));
    std::this_thread::sleep_for(1500ms); // nothing more arrives
    Exit();

    // No temporary file is left, and no event file was torn.
    EXPECT_TRUE(FilesIn(Outbox(), L".tmp").empty());
    EXPECT_FALSE(fs::exists(Outbox() / L"rejected"));
    std::map<std::string, int> received; // how often each id arrived
    for (const HttpReceiver::Request& request : receiver_.Requests()) {
        Fields event;
        ASSERT_TRUE(ReadFlatJson(request.Body, event)) << request.Body;
        EXPECT_EQ(request.Headers.at("idempotency-key"), event["id"]);
        ++received[event["id"]];
    }
    // Every line of the index is whole, and its recognition reached the server once, by its id.
    const std::vector<IndexLine> lines = IndexLines(folder_.Root());
    ASSERT_GE(lines.size(), static_cast<std::size_t>(kRounds));
    for (const IndexLine& line : lines) {
        SCOPED_TRACE(GbkToUtf8(line.Text));
        EXPECT_TRUE(line.Whole);
        const std::vector<GbkBytes> fields = CsvFields(line.Text);
        ASSERT_EQ(fields.size(), 13u);
        EXPECT_EQ(received[GbkToUtf8(fields[12])], 1);
    }
}

// HTTPS against the tests' own receiver and CA, the CA trusted in the test's Wine prefix only.
class EventFeedHttps : public EventFeed {
protected:
    static void SetUpTestSuite() { tls_ = new TlsReceiver; }
    static void TearDownTestSuite() {
        delete tls_;
        tls_ = nullptr;
    }
    void SetUp() override {
        EventFeed::SetUp();
        ASSERT_TRUE(tls_->Ready()) << tls_->Failure();
        ca_ = std::make_unique<TrustedTestCa>(*tls_);
        ASSERT_TRUE(ca_->Added());
    }
    void TearDown() override {
        EventFeed::TearDown();
        ca_.reset();
    }

    // With a certificate the station must refuse: the event is not sent, it waits, and one
    // error line names what is wrong with the certificate.
    void ExpectRefused(const std::string& certificate, const char* problemUtf8) {
        WriteSettings("UploadUrl=" + tls_->Url(certificate, "/events") + "\r\n");
        StartStation();
        Recognise(kLeft, "rec1", "闽AR2346", "full", "plate");
        ASSERT_TRUE(WaitFor([&] { return !folder_.ErrorLogTexts().empty(); }, kDelivery));
        std::this_thread::sleep_for(3s); // a few retries, and no more lines
        EXPECT_TRUE(tls_->Keys(certificate).empty());
        EXPECT_EQ(Waiting().size(), 1u);
        EXPECT_FALSE(fs::exists(Outbox() / L"rejected"));
        const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].starts_with(Utf8ToGbk("服务器的证书不被接受（server certificate ") +
                                          Utf8ToGbk(problemUtf8)))
            << GbkToUtf8(errors[0]);
    }

    static TlsReceiver* tls_;
    std::unique_ptr<TrustedTestCa> ca_;
};

TlsReceiver* EventFeedHttps::tls_ = nullptr;

TEST_F(EventFeedHttps, ACertificateOfATrustedCaDelivers) {
    WriteSettings("UploadUrl=" + tls_->Url("trusted", "/events") + "\r\n");
    StartStation();
    Recognise(kLeft, "rec1", "闽AR2346", "full", "plate");
    ASSERT_TRUE(WaitFor([&] { return Waiting().empty(); }, kDelivery));
    const std::vector<std::string> keys = tls_->Keys("trusted");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].substr(0, 2), "20");
    EXPECT_TRUE(folder_.ErrorLogs().empty());
}

TEST_F(EventFeedHttps, AnExpiredCertificateIsRefused) {
    ExpectRefused("expired", "expired");
}

TEST_F(EventFeedHttps, ACertificateForAnotherHostIsRefused) {
    ExpectRefused("wronghost", "issued for another host name");
}

TEST_F(EventFeedHttps, ACertificateOfAnUnknownCaIsRefused) {
    ExpectRefused("unknownca", "issued by an unknown or untrusted certificate authority");
}

} // namespace
} // namespace tavo::e2e
