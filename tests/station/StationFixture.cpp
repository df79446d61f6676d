// The station's test fixture.
#include "StationFixture.h"

#include <atomic>
#include <fstream>

#include "camera/MessagePoster.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/ResultId.h"
#include "common/tavoLogUnit.h"
#include "upload/UploadEvent.h"

namespace tavo::test {

namespace {

// A transport whose every request is recorded and not answered, as with the server away.
class RecordingTransport final : public HttpTransport {
public:
    // Each transport the platform makes gets the same shared log, so the bodies and gets of every
    // transport end up in one record the test can read.
    explicit RecordingTransport(std::shared_ptr<TransportLog> log) : log_(std::move(log)) {}
    // The body is appended under the log's lock, since uploads may run off the test's thread. The
    // answer is always the refused-connection failure, so no post is ever acknowledged.
    HttpAnswer Post(const UploadTarget&, const HttpRequest& request) override {
        std::lock_guard guard(log_->Lock);
        log_->PostBodies.push_back(request.Body);
        return NotAnswered();
    }
    // Only the number of gets is kept. The query pairs and the size limit are ignored, and the
    // response carries the failure with its other parts empty.
    HttpResponse Get(const UploadTarget&, const std::vector<std::pair<std::string, std::string>>&,
                     std::size_t) override {
        std::lock_guard guard(log_->Lock);
        ++log_->Gets;
        return HttpResponse{NotAnswered(), {}, {}};
    }
    void Cancel() override {}

private:
    // Only Failure is filled; every other field of the answer keeps its default.
    static HttpAnswer NotAnswered() {
        HttpAnswer answer;
        answer.Failure = "connection refused";
        return answer;
    }
    std::shared_ptr<TransportLog> log_;
};

// A plain function pointer can't carry state, so the time the clock hook returns lives here. It is
// atomic because the hook may be read from a thread other than the test's. It holds 0 until a test
// sets it.
std::atomic<std::int64_t> utcNow{0};

std::int64_t TestUtcClock() {
    return utcNow.load();
}

// For example, a timer whose value is 2 gives "timer 2 on". Tests compare these strings in
// Calls().
std::string TimerCall(StationTimer timer, const char* what) {
    return "timer " + std::to_string(static_cast<unsigned>(timer)) + " " + what;
}

// Splits on CRLF only: "a\r\nb\r\n" gives {"a", "b"}, with no empty last line, because start then
// equals the size. A lone "\n" stays inside its line, and empty text gives no lines.
std::vector<GbkBytes> Lines(const Bytes& text) {
    std::vector<GbkBytes> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == Bytes::npos)
            end = text.size();
        lines.emplace_back(AsGbk(std::string_view(text).substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

} // namespace

// The attempt is recorded even when TimersStart is false, so a refused start still shows in Calls.
// Running gets an entry only for a timer that started.
bool FakePlatform::StartTimer(StationTimer timer, std::chrono::milliseconds interval) {
    WithFake([&](FakeIceState& state) { state.Calls.push_back(TimerCall(timer, "on")); });
    if (!TimersStart)
        return false;
    Running.emplace_back(timer, static_cast<long long>(interval.count()));
    return true;
}

void FakePlatform::StopTimer(StationTimer timer) {
    WithFake([&](FakeIceState& state) { state.Calls.push_back(TimerCall(timer, "off")); });
    // Every entry for that timer is removed, so a timer started twice is cleared at once. "off" is
    // recorded even if the timer was not running.
    std::erase_if(Running, [timer](const auto& running) { return running.first == timer; });
}

void FakePlatform::Post(StationMessage message) {
    std::lock_guard guard(lock_);
    posted_.push_back(message);
}

// Returns a copy, so the caller can walk the messages without holding the lock while others post.
std::vector<StationMessage> FakePlatform::Posted() {
    std::lock_guard guard(lock_);
    return posted_;
}

std::unique_ptr<HttpTransport> FakePlatform::MakeTransport() const {
    return std::make_unique<RecordingTransport>(Transports);
}

void StationTest::SetUp() {
    CameraTest::SetUp();
    // As the main window's creation step has it.
    DebugLogEnabled = true;
    // WriteSettings and WriteList both write into bin, so it must exist before either is called.
    std::filesystem::create_directories(root_ / "bin");
}

void StationTest::TearDown() {
    // The station goes first, so its shutdown still reads the test clock. Only then is the real
    // clock put back.
    station_.reset();
    SetUtcClockForTesting(nullptr);
    CameraTest::TearDown();
}

void StationTest::WriteSettings(const std::vector<std::string>& lines) {
    std::string text = "[STATION]\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    // The whole text, section header included, is converted to GBK with CRLF line ends before it
    // is written.
    std::ofstream(root_ / "bin" / "FormLayout.ini", std::ios::binary) << Utf8ToGbk(text).bytes();
}

void StationTest::WriteList(const std::vector<std::string>& vehicles) {
    std::string text = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n";
    for (const std::string& line : vehicles)
        text += line + "\r\n";
    std::ofstream(root_ / "bin" / "Vehicles.csv", std::ios::binary) << Utf8ToGbk(text).bytes();
}

std::vector<WatchedCamera> StationTest::OpenCameras() {
    CameraSet& cameras = *station_->Cameras();
    // Setting NextHandle before each open gives camera 3 handle 7 and camera 13 handle 8. The list
    // returned repeats the address and value passed to each open.
    WithFake([](FakeIceState& state) { state.NextHandle = 7; });
    EXPECT_TRUE(cameras.Camera3->OpenCamera(GbkView("192.168.1.100"), 0x11));
    WithFake([](FakeIceState& state) { state.NextHandle = 8; });
    EXPECT_TRUE(cameras.Camera13->OpenCamera(GbkView("192.168.1.101"), 0x12));
    return {{cameras.Camera3, Utf8ToGbk("左边"), GbkBytes(GbkView("192.168.1.100")), 0x11},
            {cameras.Camera13, Utf8ToGbk("右边"), GbkBytes(GbkView("192.168.1.101")), 0x12}};
}

void StationTest::StartStation() {
    station_->Prepare(platform_, kMainWindow);
    station_->Run(OpenCameras());
}

void StationTest::Deliver(int camera, const char* plateUtf8) {
    // The cameras are opened in pairs, the left one first.
    void* param = WithFake([camera](FakeIceState& state) {
        // Camera 3 takes the second-to-last open; any other number takes the last one, and with it
        // the right-hand address.
        return state.Opens.at(state.Opens.size() - (camera == 3 ? 2 : 1)).Param;
    });
    const char* address = camera == 3 ? "192.168.1.100" : "192.168.1.101";
    const GbkBytes plate = Utf8ToGbk(plateUtf8);
    CameraTest::Deliver(param, address, plate.c_str(), "\xFF\xD8 full \xFF\xD9",
                        "\xFF\xD8 plate \xFF\xD9");
}

StationShown StationTest::HandlePosted() {
    StationShown shown;
    const std::vector<Posted> posted = Posts();
    // takenPosts_ remembers how far earlier calls got, so each post is handled once. Only queued
    // WM_PLATE_RESULT messages reach PlateResult; the others only have their window checked.
    for (; takenPosts_ < posted.size(); ++takenPosts_) {
        const Posted& post = posted[takenPosts_];
        EXPECT_EQ(post.Window, kMainWindow);
        if (post.Queued && post.Message == WM_PLATE_RESULT)
            shown.Append(station_->PlateResult(post.WParam, post.LParam));
    }
    return shown;
}

std::vector<std::string> StationTest::Calls() {
    return WithFake([](FakeIceState& state) { return state.Calls; });
}

GbkBytes StationTest::DebugLogText() {
    // Only the 20240305 file is read, so a test must set its clock within that day.
    return AsGbkBytes(ReadFile(ProgramPath("Log\\Debug\\debugLog_20240305.txt")));
}

std::vector<GbkBytes> StationTest::IndexLines() const {
    return Lines(ReadFile(root_ / "Log" / "Index" / "index_20240305.csv"));
}

std::size_t StationTest::OutboxEvents() const {
    const auto outbox = root_ / "Log" / "Outbox";
    if (!std::filesystem::exists(outbox))
        return 0;
    std::size_t events = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outbox))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            ++events;
    return events;
}

std::map<std::string, std::map<std::string, std::string>> StationTest::OutboxEventFields() const {
    std::map<std::string, std::map<std::string, std::string>> events;
    const auto outbox = root_ / "Log" / "Outbox";
    if (!std::filesystem::exists(outbox))
        return events;
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        // A file that fails to parse is reported, but its fields are still stored. A later file
        // with the same id replaces an earlier one.
        if (!entry.is_regular_file() || entry.path().extension() != ".json")
            continue;
        std::map<std::string, std::string> fields;
        EXPECT_TRUE(ReadFlatJson(ReadFile(entry.path()), fields)) << entry.path();
        events[fields["id"]] = fields;
    }
    return events;
}

void StationTest::SetUtcMilliseconds(std::int64_t utcMilliseconds) {
    // The time is stored before the hook is installed, so the first read through the hook already
    // sees it.
    utcNow.store(utcMilliseconds);
    SetUtcClockForTesting(TestUtcClock);
}

} // namespace tavo::test
