// End-to-end tests of the station with the site's server beyond the event feed: the heartbeat,
// the event refused for its size behind a proxy's body limit, and the vehicle list from the
// server. The real station with the simulated cameras, against the tests' own HTTP receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "common/GbkText.h"
#include "tests/e2e/HttpReceiver.h"
#include "tests/e2e/StationDriver.h"
#include "tests/upload/MultipartParser.h"
#include "upload/UploadEvent.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";
// Long enough for a heartbeat every 10 s, or a list fetched every 30 s, with room to spare.
constexpr auto kBeat = std::chrono::milliseconds(40000);

using Fields = std::map<std::string, std::string>;

// The heartbeat's JSON read back: the top-level fields and each camera's, every value as its
// text (a string unescaped, a number or true/false as written).
struct Beat {
    Fields Top;
    std::vector<Fields> Cameras;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool ReadBeat(Beat& beat) {
        return Object([&](const std::string& name) {
                   if (name == "cameras")
                       return Array([&] {
                           Fields camera;
                           beat.Cameras.emplace_back();
                           return Object([&](const std::string& field) {
                               return Scalar(beat.Cameras.back()[field]);
                           });
                       });
                   return Scalar(beat.Top[name]);
               }) &&
               at_ == text_.size();
    }

private:
    template <typename Member> bool Object(Member member) {
        if (!Take('{'))
            return false;
        if (Take('}'))
            return true;
        do {
            std::string name;
            if (!String(name) || !Take(':') || !member(name))
                return false;
        } while (Take(','));
        return Take('}');
    }
    template <typename Element> bool Array(Element element) {
        if (!Take('['))
            return false;
        if (Take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (Take(','));
        return Take(']');
    }
    bool Scalar(std::string& value) {
        if (at_ < text_.size() && text_[at_] == '"')
            return String(value);
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string_view(",}]").find(text_[at_]) == std::string::npos)
            ++at_;
        value = std::string(text_.substr(start, at_ - start));
        return !value.empty();
    }
    bool String(std::string& value) {
        if (!Take('"'))
            return false;
        value.clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\') {
                if (++at_ >= text_.size())
                    return false;
                const char escaped = text_[at_];
                value += escaped == 'n'   ? '\n'
                         : escaped == 'r' ? '\r'
                         : escaped == 't' ? '\t'
                                          : escaped;
            } else {
                value += text_[at_];
            }
            ++at_;
        }
        return Take('"');
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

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

bool IsWholeNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class SiteServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(receiver_.Port(), 0); }
    void TearDown() override {
        if (run_.Running())
            Exit();
        receiver_.Stop();
    }

    void WriteSettings(const std::string& station) {
        folder_.WriteSettingsWithStation(Utf8ToGbk(station));
    }
    // Starts the station and waits for the end of its creation step.
    void StartStation() {
        ASSERT_TRUE(run_.Start());
        main_ = run_.Main();
    }
    void Exit() { EXPECT_EQ(run_.Exit(), 0u); }

    // The heartbeats that arrived at `receiver`, read.
    std::vector<Beat> Beats(const HttpReceiver& receiver) const {
        std::vector<Beat> beats;
        for (const HttpReceiver::Request& request : receiver.RequestsTo("/heartbeat")) {
            Beat beat;
            EXPECT_TRUE(JsonReader(request.Body).ReadBeat(beat)) << request.Body;
            beats.push_back(std::move(beat));
        }
        return beats;
    }

    // For a failure's message: the sizes of the requests that came, and the logs.
    std::string Seen(const HttpReceiver& receiver) const {
        std::string seen = "requests of";
        for (const HttpReceiver::Request& request : receiver.Requests())
            seen += ' ' + std::to_string(request.Body.size());
        for (const GbkBytes& line : folder_.ErrorLogTexts())
            seen += '\n' + GbkToUtf8(line);
        for (const GbkBytes& line : folder_.DebugLogTexts())
            seen += '\n' + GbkToUtf8(line);
        return seen;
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

TEST_F(SiteServer, AHeartbeatCarriesEveryFieldAndACameraGoingOfflineShowsInTheNextOne) {
    WriteSettings("HeartbeatUrl=" + receiver_.Url("/heartbeat") +
                  "\r\nHeartbeatSeconds=10\r\nCameraCheckSeconds=1\r\nRecognitionIndex=1\r\n"
                  "UploadUrl=" +
                  receiver_.Url("/events") + "\r\nUploadToken=tok-9\r\n");
    ASSERT_TRUE(receiver_.Listen(200));
    StartStation();
    // The first heartbeat comes at start; a recognition of the left camera, then the next one.
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/heartbeat").size() >= 1; }, kBeat));
    folder_.DropRecognition(kLeft, "rec1", Utf8ToGbk("闽AR2346"), "", "");
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/events").size() == 1; }));
    const std::size_t before = receiver_.RequestsTo("/heartbeat").size();
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/heartbeat").size() > before; }, kBeat));

    const std::vector<HttpReceiver::Request> requests = receiver_.RequestsTo("/heartbeat");
    const HttpReceiver::Request& request = requests.back();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Headers.at("content-type"), "application/json");
    EXPECT_EQ(request.Headers.at("authorization"), "Bearer tok-9");
    EXPECT_EQ(request.Headers.at("user-agent"), "tavoCamera/" TAVO_VERSION);
    Beat beat;
    ASSERT_TRUE(JsonReader(request.Body).ReadBeat(beat)) << request.Body;
    EXPECT_EQ(beat.Top.size(), 11u) << request.Body; // cameras is read apart
    EXPECT_EQ(beat.Top["type"], "heartbeat");
    EXPECT_EQ(beat.Top["station"], ComputerNameUtf8());
    EXPECT_EQ(beat.Top["version"], TAVO_VERSION);
    EXPECT_TRUE(IsIsoTimeWithOffset(beat.Top["time"])) << beat.Top["time"];
    for (const char* count : {"uptimeSeconds", "outboxWaiting", "rejected", "indexWaiting",
                              "freeDiskMB", "vehicleCount"})
        EXPECT_TRUE(IsWholeNumber(beat.Top[count])) << count << ": " << beat.Top[count];
    EXPECT_GT(std::stoll(beat.Top["freeDiskMB"]), 0);
    EXPECT_EQ(beat.Top["outboxWaiting"], "0"); // the event was delivered
    EXPECT_EQ(beat.Top["rejected"], "0");
    EXPECT_EQ(beat.Top["indexWaiting"], "0");
    EXPECT_EQ(beat.Top["vehicleCount"], "0"); // no vehicle list
    EXPECT_EQ(beat.Top["vehicleListVersion"], "");
    ASSERT_EQ(beat.Cameras.size(), 2u) << request.Body;
    EXPECT_EQ(beat.Cameras[0]["side"], "left");
    EXPECT_EQ(beat.Cameras[0]["address"], kLeft);
    EXPECT_EQ(beat.Cameras[0]["online"], "true");
    EXPECT_TRUE(IsIsoTimeWithOffset(beat.Cameras[0]["lastResultTime"]))
        << beat.Cameras[0]["lastResultTime"];
    EXPECT_EQ(beat.Cameras[1]["side"], "right");
    EXPECT_EQ(beat.Cameras[1]["address"], kRight);
    EXPECT_EQ(beat.Cameras[1]["online"], "true");
    EXPECT_EQ(beat.Cameras[1]["lastResultTime"], ""); // no result from it yet
    // Uptime grows from one heartbeat to the next.
    Beat first;
    ASSERT_TRUE(JsonReader(requests.front().Body).ReadBeat(first));
    EXPECT_LT(std::stoll(first.Top["uptimeSeconds"]), std::stoll(beat.Top["uptimeSeconds"]));

    // The right camera goes offline: the watch learns it, and the next heartbeat says so.
    WriteBytes(folder_.CameraFolder(kRight) / L"offline", "");
    ASSERT_TRUE(
        WaitFor([&] { return Count(folder_.ErrorLogTexts(), "右边摄像头离线") == 1; }, kBeat));
    const std::size_t seen = receiver_.RequestsTo("/heartbeat").size();
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/heartbeat").size() > seen; }, kBeat));
    std::vector<Beat> beats = Beats(receiver_);
    ASSERT_EQ(beats.back().Cameras.size(), 2u);
    EXPECT_EQ(beats.back().Cameras[0]["online"], "true");
    EXPECT_EQ(beats.back().Cameras[1]["online"], "false");
    // Before it went offline, every heartbeat said online.
    for (std::size_t i = 0; i < before; ++i)
        EXPECT_EQ(beats[i].Cameras.at(1)["online"], "true") << i;
    EXPECT_EQ(Count(folder_.ErrorLogTexts(), "心跳"), 0);
}

TEST_F(SiteServer, WithoutTheCameraWatchTheHeartbeatAsksTheCameras) {
    WriteSettings("HeartbeatUrl=" + receiver_.Url("/heartbeat") + "\r\nHeartbeatSeconds=10\r\n");
    ASSERT_TRUE(receiver_.Listen(200));
    WriteBytes(folder_.CameraFolder(kLeft) / L"offline", "");
    StartStation();
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/heartbeat").size() >= 1; }, kBeat));
    fs::remove(folder_.CameraFolder(kLeft) / L"offline");
    const std::size_t seen = receiver_.RequestsTo("/heartbeat").size();
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/heartbeat").size() > seen; }, kBeat));
    std::vector<Beat> beats = Beats(receiver_);
    ASSERT_EQ(beats.front().Cameras.size(), 2u);
    EXPECT_EQ(beats.front().Cameras[0]["online"], "false");
    EXPECT_EQ(beats.front().Cameras[1]["online"], "true");
    EXPECT_EQ(beats.back().Cameras.at(0)["online"], "true");
}

TEST_F(SiteServer, AServerThatNeverAnswersHeartbeatsDelaysNoEvent) {
    HttpReceiver hanging;
    ASSERT_TRUE(hanging.Hang());
    WriteSettings("HeartbeatUrl=" + hanging.Url("/heartbeat") + "\r\nHeartbeatSeconds=10\r\n" +
                  "UploadUrl=" + receiver_.Url("/events") + "\r\n");
    ASSERT_TRUE(receiver_.Listen(200));
    StartStation();
    ASSERT_TRUE(WaitFor([&] { return hanging.RequestsTo("/heartbeat").size() >= 1; }, kBeat));
    // While heartbeats hang, each recognition is handled and its event delivered, in order.
    const char* plates[] = {"闽AR2346", "京A12345", "粤B00001"};
    for (std::size_t i = 0; i < 3; ++i) {
        folder_.DropRecognition(i % 2 == 0 ? kLeft : kRight, "rec" + std::to_string(i),
                                Utf8ToGbk(plates[i]), "", "");
        ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/events").size() == i + 1; }));
    }
    const std::vector<HttpReceiver::Request> events = receiver_.RequestsTo("/events");
    for (std::size_t i = 0; i < 3; ++i) {
        Fields event;
        ASSERT_TRUE(ReadFlatJson(events[i].Body, event)) << events[i].Body;
        EXPECT_EQ(event["plate"], plates[i]);
    }
    // The exit (waited for within the driver's patience) cancels a heartbeat waiting for its
    // answer.
    Exit();
    hanging.Stop();
}

TEST_F(SiteServer, BehindABodyLimitLargePicturesAreLeftOutAndSmallOnesGo) {
    WriteSettings("UploadUrl=" + receiver_.Url("/events") + "\r\nUploadPictures=1\r\n");
    receiver_.LimitBody(1024 * 1024);
    ASSERT_TRUE(receiver_.Listen(200));
    StartStation();

    // A real-size picture (the camera's largest is 1 MiB) and its close-up make a body over the
    // limit; small pictures do not.
    const std::string large = "\xFF\xD8" + std::string(1000 * 1024, 'x') + "\xFF\xD9";
    const std::string largeCloseUp = "\xFF\xD8" + std::string(60 * 1024, 'p') + "\xFF\xD9";
    const std::string small = "\xFF\xD8 small \xFF\xD9";
    const char* plates[] = {"闽AR2346", "京A12345", "粤B00001", "沪C55555"};
    const bool big[] = {true, false, true, false};
    for (std::size_t i = 0; i < 4; ++i)
        folder_.DropRecognition(kLeft, "rec" + std::to_string(i), Utf8ToGbk(plates[i]),
                                big[i] ? large : small, big[i] ? largeCloseUp : small);
    // Each large event is refused once and sent once more without its pictures.
    ASSERT_TRUE(WaitFor([&] { return receiver_.RequestsTo("/events").size() >= 6; }, kBeat))
        << Seen(receiver_);
    std::this_thread::sleep_for(1500ms); // nothing more arrives
    const std::vector<HttpReceiver::Request> requests = receiver_.RequestsTo("/events");
    ASSERT_EQ(requests.size(), 6u);

    std::map<std::string, std::vector<Fields>> delivered; // by plate, the events taken
    std::map<std::string, int> refused;
    for (const HttpReceiver::Request& request : requests) {
        const std::string contentType = request.Headers.at("content-type");
        Fields event;
        std::map<std::string, test::ParsedPart> parts;
        const std::string prefix = "multipart/form-data; boundary=";
        if (contentType.starts_with(prefix)) {
            parts = test::ParseMultipart(request.Body, contentType.substr(prefix.size()));
            ASSERT_TRUE(parts.count("event")) << contentType;
            ASSERT_TRUE(ReadFlatJson(parts.at("event").Data, event));
        } else {
            ASSERT_EQ(contentType, "application/json");
            ASSERT_TRUE(ReadFlatJson(request.Body, event)) << request.Body;
        }
        if (request.Body.size() > 1024 * 1024) {
            ++refused[event["plate"]];
            continue;
        }
        event["#full"] = parts.count("full") ? parts.at("full").Data : "<none>";
        delivered[event["plate"]].push_back(event);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(plates[i]);
        ASSERT_EQ(delivered[plates[i]].size(), 1u);
        Fields& event = delivered[plates[i]].front();
        if (big[i]) {
            EXPECT_EQ(refused[plates[i]], 1);
            EXPECT_EQ(event["picturesOmitted"], "too large");
            EXPECT_EQ(event["#full"], "<none>");
        } else {
            EXPECT_EQ(refused[plates[i]], 0);
            EXPECT_EQ(event.count("picturesOmitted"), 0u);
            EXPECT_EQ(event["#full"], small);
        }
    }
    // Nothing refused for good, nothing left waiting.
    const fs::path outbox = folder_.Root() / L"Log" / L"Outbox";
    EXPECT_TRUE(WaitFor([&] {
        std::error_code error;
        return fs::is_empty(outbox, error) ||
               std::none_of(
                   fs::directory_iterator(outbox), fs::directory_iterator(),
                   [](const fs::directory_entry& e) { return e.path().extension() == L".json"; });
    }));
    std::error_code error;
    EXPECT_FALSE(fs::exists(outbox / L"rejected", error) &&
                 !fs::is_empty(outbox / L"rejected", error));
    EXPECT_EQ(Count(folder_.ErrorLogTexts(), "上传事件被服务器拒绝"), 0);
    EXPECT_EQ(Count(folder_.ErrorLogTexts(), "服务器以 HTTP 413 拒收带图片的事件"), 1);
}

// The list's header and a line of a 月租车 vehicle without dates, in UTF-8.
constexpr char kListHeader[] = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";
std::string MonthlyLine(const char* plate, const char* name) {
    return std::string(plate) + ",月租车," + name + ",,,,,\r\n";
}

// A station whose vehicle list comes from the receiver, checked every 30 s (the least there is).
class ListFromServer : public SiteServer {
protected:
    void WriteListSettings() {
        WriteSettings(
            "VehicleList=1\r\nRecognitionIndex=1\r\nVehicleListUrl=" + receiver_.Url("/list") +
            "\r\nVehicleListSeconds=30\r\nUploadToken=tok-7\r\n");
    }
    fs::path ListFile() const { return folder_.Root() / L"bin" / L"Vehicles.csv"; }
    std::string ListText() const { return GbkToUtf8(AsGbkBytes(ReadBytes(ListFile()))); }
    std::vector<HttpReceiver::Request> Gets() const { return receiver_.RequestsTo("/list"); }
    // Waits for the next GET of the list, and a moment for its answer to be taken.
    void WaitForNextCheck() {
        const std::size_t seen = Gets().size();
        ASSERT_TRUE(WaitFor([&] { return Gets().size() > seen; }, kBeat));
        std::this_thread::sleep_for(1500ms);
    }

    // Drops a recognition of the plate and returns the decision its index line holds.
    std::string Decide(const char* plateUtf8) {
        const std::size_t before = IndexLines().size();
        folder_.DropRecognition(kLeft, "rec" + std::to_string(++recognitions_),
                                Utf8ToGbk(plateUtf8), "", "");
        EXPECT_TRUE(WaitFor([&] { return IndexLines().size() > before; }));
        const std::vector<GbkBytes> lines = IndexLines();
        if (lines.size() <= before)
            return "<none>";
        const GbkBytes& line = lines.back();
        EXPECT_NE(line.find(Utf8ToGbk(plateUtf8)), GbkBytes::npos) << GbkToUtf8(line);
        return GbkToUtf8(line.substr(line.rfind(',') + 1));
    }
    std::vector<GbkBytes> IndexLines() const {
        std::vector<GbkBytes> lines;
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator(folder_.Root() / L"Log" / L"Index", error)) {
            const std::vector<GbkBytes> all = CrLfLines(AsGbkBytes(ReadBytes(entry.path())));
            if (!all.empty())
                lines.insert(lines.end(), all.begin() + 1, all.end());
        }
        return lines;
    }

    int recognitions_ = 0;
};

TEST_F(ListFromServer, TheServersListReplacesTheStationsAndA304OrAHandEditChangesNothing) {
    // The station had a list of its own; the server's list is UTF-8 with an ETag.
    fs::create_directories(ListFile().parent_path());
    WriteBytes(ListFile(),
               Utf8ToGbk(std::string(kListHeader) + MonthlyLine("湘Z99999", "旧")).bytes());
    std::string list = std::string(kListHeader) + MonthlyLine("闽AR2346", "张三");
    receiver_.ServeList("/list", list, "\"v1\"");
    ASSERT_TRUE(receiver_.Listen(404));
    WriteListSettings();
    StartStation();

    // The first answer replaces the station's list; the file before it is kept as Vehicles.bak.
    ASSERT_TRUE(WaitFor([&] { return ListText().find("闽AR2346") != std::string::npos; }, kBeat));
    EXPECT_EQ(ListText().find("湘Z99999"), std::string::npos);
    EXPECT_NE(GbkToUtf8(AsGbkBytes(ReadBytes(folder_.Root() / L"bin" / L"Vehicles.bak")))
                  .find("湘Z99999"),
              std::string::npos);
    EXPECT_EQ(Decide("闽AR2346"), "allowed");
    EXPECT_EQ(Decide("湘Z99999"), "unknown");
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].Headers.count("if-none-match"), 0u);
    EXPECT_EQ(Gets()[0].Headers.at("authorization"), "Bearer tok-7");

    // 304: the list and the file stay as they are.
    const Bytes file = ReadBytes(ListFile());
    const auto written = fs::last_write_time(ListFile());
    WaitForNextCheck();
    EXPECT_EQ(Gets().back().Headers.at("if-none-match"), "\"v1\"");
    EXPECT_EQ(ReadBytes(ListFile()), file);
    EXPECT_EQ(fs::last_write_time(ListFile()), written);
    EXPECT_EQ(Decide("闽AR2346"), "allowed");

    // A hand edit is not read, and the next check puts the server's list back.
    WriteBytes(ListFile(),
               Utf8ToGbk(std::string(kListHeader) + MonthlyLine("京B11111", "手改")).bytes());
    std::this_thread::sleep_for(2500ms); // the file's watch would have read it by now
    EXPECT_EQ(Decide("京B11111"), "unknown");
    EXPECT_EQ(Decide("闽AR2346"), "allowed");
    WaitForNextCheck();
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(ListFile()) == file; }))
        << ListText() << Seen(receiver_);
    EXPECT_EQ(Count(folder_.DebugLogTexts(), "车辆名单文件与服务器的名单不同"), 1);

    // A vehicle added on the server is decided by the station after the next check.
    list += MonthlyLine("粤C22222", "李四");
    receiver_.ServeList("/list", list, "\"v2\"");
    WaitForNextCheck();
    EXPECT_EQ(Gets().back().Headers.at("if-none-match"), "\"v1\"");
    ASSERT_TRUE(WaitFor([&] { return ListText().find("粤C22222") != std::string::npos; }));
    EXPECT_EQ(Decide("粤C22222"), "allowed");
    EXPECT_EQ(Decide("闽AR2346"), "allowed");
    EXPECT_EQ(Count(folder_.ErrorLogTexts(), "车辆名单"), 0);
}

TEST_F(ListFromServer, TheServerDownAnswering500OrSendingNoListKeepsTheListWithOneErrorLine) {
    fs::create_directories(ListFile().parent_path());
    WriteBytes(ListFile(),
               Utf8ToGbk(std::string(kListHeader) + MonthlyLine("闽AR2346", "张三")).bytes());
    const Bytes file = ReadBytes(ListFile());
    WriteListSettings();
    StartStation(); // the server is down
    ASSERT_TRUE(WaitFor(
        [&] { return Count(folder_.ErrorLogTexts(), "车辆名单无法从服务器获取") == 1; }, kBeat));
    EXPECT_EQ(Decide("闽AR2346"), "allowed");

    // 500, then a body that is not a list at all.
    ASSERT_TRUE(receiver_.Listen(500));
    WaitForNextCheck();
    receiver_.ServeList("/list", "<html><body>502 Bad Gateway</body></html>", "\"x1\"");
    WaitForNextCheck();
    EXPECT_EQ(Gets().size(), 2u);
    EXPECT_EQ(Gets().back().Headers.count("if-none-match"), 0u);

    // The list in use and its file stay. The server's failing was told once (the 500 added
    // nothing), and the body that is not a list once more, saying why it was refused.
    EXPECT_EQ(Decide("闽AR2346"), "allowed");
    EXPECT_EQ(Decide("京B11111"), "unknown");
    EXPECT_EQ(ReadBytes(ListFile()), file);
    const std::vector<GbkBytes> errors = folder_.ErrorLogTexts();
    EXPECT_EQ(Count(errors, "车辆名单"), 2);
    EXPECT_EQ(Count(errors, "车辆名单无法从服务器获取（内容不是车辆名单："), 1);
}

constexpr UINT kTrayMenuVehicles = 2005; // "车辆名单"
constexpr wchar_t kVehiclesClass[] = L"TFrmVehicles_tavoCamera";
constexpr int kVehiclesCountId = 4004;
constexpr int kVehiclesAddId = 4006;
constexpr int kVehiclesEditId = 4007;
constexpr int kVehiclesRemoveId = 4008;
constexpr int kVehiclesRenew1Id = 4009;
constexpr int kVehiclesImportId = 4012;
constexpr int kVehiclesExportId = 4013;
constexpr int kVehiclesServerId = 4014;
constexpr UINT kTrayMenuRecords = 2004; // "记录查询"
constexpr wchar_t kRecordsClass[] = L"TFrmRecords_tavoCamera";
constexpr int kRecordsAddToListId = 3009;

// "yyyy-mm-dd hh:nn:ss".
bool IsLocalTime(const std::string& text) {
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        if (shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i])
            return false;
    }
    return true;
}

TEST_F(ListFromServer, TheVehicleWindowShowsTheServersListWithItsLastUpdateAndOnlyExports) {
    receiver_.ServeList("/list", std::string(kListHeader) + MonthlyLine("闽AR2346", "张三"),
                        "\"v1\"");
    ASSERT_TRUE(receiver_.Listen(404));
    WriteListSettings();
    StartStation();
    ASSERT_TRUE(WaitFor([&] { return !Gets().empty(); }, kBeat)) << Seen(receiver_);
    ASSERT_TRUE(WaitFor([&] { return ListText().find("闽AR2346") != std::string::npos; }, kBeat))
        << Seen(receiver_);

    // The vehicle window, opened from the tray menu.
    PostMessageW(main_, WM_COMMAND, kTrayMenuVehicles, 0);
    HWND vehicles = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        vehicles = FindWindowW(kVehiclesClass, nullptr);
        return vehicles && IsWindowVisible(vehicles);
    }));

    // Its line says who manages the list and when the station last had it from the server.
    const std::string prefix = "名单由服务器管理，最后更新 ";
    EXPECT_TRUE(WaitFor([&] {
        return GbkToUtf8(ControlText(vehicles, kVehiclesServerId)).starts_with(prefix);
    })) << GbkToUtf8(ControlText(vehicles, kVehiclesServerId));
    const std::string line = GbkToUtf8(ControlText(vehicles, kVehiclesServerId));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(vehicles, kVehiclesServerId)));
    if (line.starts_with(prefix)) {
        EXPECT_TRUE(IsLocalTime(line.substr(prefix.size()))) << line;
    }
    EXPECT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 1 辆，显示 1 辆");
    })) << GbkToUtf8(ControlText(vehicles, kVehiclesCountId));

    // Nothing in it changes the list; the export stays.
    for (const int id :
         {kVehiclesAddId, kVehiclesEditId, kVehiclesRemoveId, kVehiclesRenew1Id, kVehiclesImportId})
        EXPECT_EQ(GetDlgItem(vehicles, id), nullptr) << id;
    EXPECT_EQ(GbkToUtf8(ControlText(vehicles, kVehiclesExportId)), "导出…");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(vehicles, kVehiclesExportId)));
}

// A list URL or token the settings check refuses fetches nothing: the list is the station's, read
// from its file and edited in the vehicle window (and from a records row) as with no URL.
TEST_F(ListFromServer, WithAnUnusableUrlOrTokenTheListStaysLocalAndTheWindowEdits) {
    receiver_.ServeList("/list", std::string(kListHeader) + MonthlyLine("闽AR2346", "张三"),
                        "\"v1\"");
    ASSERT_TRUE(receiver_.Listen(404));
    const struct {
        std::string Settings;
        const char* ErrorLine;
    } cases[] = {
        {"VehicleListUrl=ftp://127.0.0.1/list\r\n", "设置 [STATION] VehicleListUrl 无法解析"},
        {"VehicleListUrl=" + receiver_.Url("/list") + "\r\nUploadToken=令牌\r\n",
         "设置 [STATION] UploadToken 含有不可见或非 ASCII 字符"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Settings);
        WriteSettings("VehicleList=1\r\nRecognitionIndex=1\r\n" + each.Settings);
        StartStation();
        EXPECT_EQ(Count(folder_.ErrorLogTexts(), each.ErrorLine), 1) << Seen(receiver_);

        PostMessageW(main_, WM_COMMAND, kTrayMenuVehicles, 0);
        const HWND vehicles = WaitForVisibleWindow(kVehiclesClass);
        ASSERT_NE(vehicles, nullptr);
        // Every change is offered; no line says the server manages the list.
        for (const int id : {kVehiclesAddId, kVehiclesEditId, kVehiclesRemoveId, kVehiclesRenew1Id,
                             kVehiclesImportId, kVehiclesExportId})
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(vehicles, id))) << id;
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(vehicles, kVehiclesServerId)))
            << GbkToUtf8(ControlText(vehicles, kVehiclesServerId));
        // A records row can be added to the list.
        PostMessageW(main_, WM_COMMAND, kTrayMenuRecords, 0);
        const HWND records = WaitForVisibleWindow(kRecordsClass);
        ASSERT_NE(records, nullptr);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(records, kRecordsAddToListId)));
        // The file is the list: a save by another program is in use at once.
        WriteBytes(ListFile(),
                   Utf8ToGbk(std::string(kListHeader) + MonthlyLine("湘Z99999", "王五")).bytes());
        EXPECT_TRUE(WaitFor([&] {
            return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 1 辆，显示 1 辆");
        })) << GbkToUtf8(ControlText(vehicles, kVehiclesCountId));
        EXPECT_EQ(Decide("湘Z99999"), "allowed");
        Exit();
        EXPECT_TRUE(Gets().empty());
        fs::remove(ListFile());
    }
}

TEST_F(ListFromServer, WithoutTheVehicleListTheUrlIsOneErrorLineAndNoRequest) {
    receiver_.ServeList("/list", std::string(kListHeader), "\"v1\"");
    ASSERT_TRUE(receiver_.Listen(404));
    WriteSettings("VehicleListUrl=" + receiver_.Url("/list") + "\r\n");
    StartStation();
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(Gets().empty());
    EXPECT_EQ(Count(folder_.ErrorLogTexts(), "设置了 [STATION] VehicleListUrl"), 1);
}

} // namespace
} // namespace tavo::e2e
