// The sender thread against a scripted transport, and the feed that runs it: delivery oldest
// first, retries and their pauses, rejection, the debug lines, and stopping while a post hangs.
// Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <new>

#include "common/GbkText.h"
#include "common/ResultId.h"
#include "tests/upload/MultipartParser.h"
#include "tests/upload/UploadFixture.h"
#include "upload/EventFeed.h"
#include "upload/Outbox.h"
#include "upload/UploadSender.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Traced from the table: 2xx and 409 deliver, no answer, 408, 429 and 5xx retry, and only 400,
// 413, 415 and 422 reject. Every other status, including 1xx, 3xx, 410, 418 and 600, is Misplaced,
// which keeps the event.
TEST(Classify, OnlyAnAnswerThatBlamesTheEventRejectsIt) {
    struct Case {
        bool answered;
        int status;
        Delivery delivery;
    };
    const Case cases[] = {
        {true, 200, Delivery::Delivered},
        {true, 201, Delivery::Delivered},
        {true, 204, Delivery::Delivered},
        {true, 299, Delivery::Delivered},
        {true, 409, Delivery::Delivered}, // the server has that id already
        {false, 0, Delivery::Retry},
        {true, 408, Delivery::Retry},
        {true, 429, Delivery::Retry},
        {true, 500, Delivery::Retry},
        {true, 503, Delivery::Retry},
        {true, 599, Delivery::Retry},
        // The server or the settings are wrong: a token, a path, a proxy, a redirect.
        {true, 301, Delivery::Misplaced},
        {true, 302, Delivery::Misplaced},
        {true, 307, Delivery::Misplaced},
        {true, 401, Delivery::Misplaced},
        {true, 403, Delivery::Misplaced},
        {true, 404, Delivery::Misplaced},
        {true, 405, Delivery::Misplaced},
        {true, 407, Delivery::Misplaced},
        // Nothing in these blames the event either: it is kept.
        {true, 100, Delivery::Misplaced},
        {true, 410, Delivery::Misplaced},
        {true, 418, Delivery::Misplaced},
        {true, 600, Delivery::Misplaced},
        // The event itself is refused.
        {true, 400, Delivery::Rejected},
        {true, 413, Delivery::Rejected},
        {true, 415, Delivery::Rejected},
        {true, 422, Delivery::Rejected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Classify(HttpAnswer{c.answered, c.status, "x", ""}), c.delivery)
            << c.answered << " " << c.status;
}

// Each pause doubles from 1000 ms. After 256000 the next would be 512000, so it is held at 300000
// from the tenth call on, and Reset starts again at 1000.
TEST(Backoff, StartsAtOneSecondDoublesAndStopsAtFiveMinutes) {
    Backoff backoff(1000ms, 300000ms);
    std::vector<long long> pauses;
    for (int i = 0; i < 12; ++i)
        pauses.push_back(backoff.Next().count());
    EXPECT_EQ(pauses, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000,
                                              256000, 300000, 300000, 300000}));
    backoff.Reset();
    EXPECT_EQ(backoff.Next(), 1000ms);
    EXPECT_EQ(backoff.Next(), 2000ms);
}

// An outbox with some events, a scripted transport and a sender with short pauses.
class SenderTest : public UploadTest {
protected:
    // Open comes before any Add. Each event gets an empty fullPicture, so with pictures on there
    // is no picture to read.
    void SetUpOutbox(const Names& ids) {
        outbox_ = std::make_unique<Outbox>(folder_ / "Outbox", 100);
        Names dropped;
        ASSERT_TRUE(outbox_->Open(dropped));
        for (const std::string& id : ids)
            ASSERT_TRUE(outbox_->Add(id, "{\"id\":\"" + id + "\",\"fullPicture\":\"\"}", dropped));
    }
    // The transport answers in turn, then `otherwise` for every request.
    FakeTransport& StartSender(std::vector<ScriptedAnswer> script,
                               ScriptedAnswer otherwise = Answer(200), std::string token = "") {
        // The transport is made before the sender that is given it. Pauses of 1 to 4 ms let a test
        // run through many retries in little time.
        transport_ = std::make_unique<FakeTransport>(std::move(script), otherwise);
        SenderSettings settings;
        EXPECT_TRUE(ParseUploadUrl("http://127.0.0.1:8080/in", settings.Target));
        settings.Token = std::move(token);
        settings.FirstPause = 1ms;
        settings.LongestPause = 4ms;
        settings.Pictures = pictures_;
        settings.AlarmAfter = alarmAfter_;
        settings.AlarmEvery = alarmEvery_;
        // The sender is given the outbox, transport, reports and reader members, so it is
        // destroyed in TearDown before any of them.
        sender_ =
            std::make_unique<UploadSender>(*outbox_, *transport_, reports_, reader_, settings);
        sender_->Start();
        return *transport_;
    }
    // Waits until the outbox is empty, then stops the sender, so that all it had to say about
    // the last event is said.
    bool WaitUntilEmptyAndStop() {
        // The wait gives up after 1000 polls of 10 ms, about ten seconds, and the returned value
        // tells whether the outbox did empty.
        for (int i = 0; i < 1000 && outbox_->Waiting() != 0; ++i)
            std::this_thread::sleep_for(10ms);
        sender_->Stop();
        return outbox_->Waiting() == 0;
    }
    static std::string Key(const FakeTransport::Received& received) {
        for (const auto& [name, value] : received.Request.Headers)
            if (name == "Idempotency-Key")
                return value;
        return "<none>";
    }
    static Names Keys(const FakeTransport& transport) {
        Names keys;
        for (const auto& received : transport.Requests())
            keys.push_back(Key(received));
        return keys;
    }
    void TearDown() override {
        // The sender goes before the base TearDown, so its thread has stopped before the base
        // tears down the test's folder.
        sender_.reset();
        UploadTest::TearDown();
    }

    std::unique_ptr<Outbox> outbox_;
    KeptReports reports_;
    std::unique_ptr<FakeTransport> transport_;
    std::unique_ptr<UploadSender> sender_;
    bool pictures_ = false;
    // By default every picture is unreadable, and the alarm times are far longer than any test, so
    // no test sees an alarm unless it sets them.
    PictureReader reader_ = [](GbkView, Bytes&) { return PictureRead::Unreadable; };
    std::chrono::milliseconds alarmAfter_ = std::chrono::minutes(10);
    std::chrono::milliseconds alarmEvery_ = std::chrono::hours(1);
};

// The events are added as e2, e1, e3 but delivered as e1, e2, e3, so the order comes from the
// outbox and not from the order of adding.
TEST_F(SenderTest, DeliversEveryWaitingEventOnceOldestFirstAndThenWhatComesNext) {
    SetUpOutbox({"e2", "e1", "e3"});
    FakeTransport& transport = StartSender({}, Answer(200), "tok");
    for (int i = 0; i < 1000 && outbox_->Waiting() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(outbox_->Waiting(), 0u);
    EXPECT_EQ(Keys(transport), (Names{"e1", "e2", "e3"}));
    const FakeTransport::Received first = transport.Requests()[0];
    EXPECT_EQ(first.Target.Host, "127.0.0.1");
    EXPECT_EQ(first.Target.Port, 8080);
    EXPECT_EQ(first.Target.PathAndQuery, "/in");
    EXPECT_EQ(first.Request.Body, "{\"id\":\"e1\",\"fullPicture\":\"\"}");
    // The Authorization header comes last, after Content-Type and Idempotency-Key.
    EXPECT_EQ(first.Request.Headers.back(),
              (std::pair<std::string, std::string>{"Authorization", "Bearer tok"}));

    // An event added while the sender waits wakes it.
    Names dropped;
    ASSERT_TRUE(outbox_->Add("e4", "{\"id\":\"e4\"}", dropped));
    // Notify wakes the sender, which is waiting on an empty outbox, so the new event goes out
    // without waiting for a pause to end.
    sender_->Notify();
    ASSERT_TRUE(transport.WaitForRequests(4));
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), (Names{"e1", "e2", "e3", "e4"}));
    // A delivered event's file is removed, so nothing is left in the outbox folder.
    EXPECT_TRUE(FileNames(folder_ / "Outbox").empty());
    EXPECT_TRUE(reports_.Errors().empty());
    EXPECT_TRUE(reports_.Debugs().empty());
}

TEST_F(SenderTest, TransientFailuresKeepTheEventAndRetryItWithOneDebugLineEachWay) {
    SetUpOutbox({"e1", "e2"});
    // e1 gets no answer, 503, 429, 408 and 500 before its 200, six posts in all; then e2 gets no
    // answer and 204.
    FakeTransport& transport = StartSender({NoAnswer(), Answer(503), Answer(429), Answer(408),
                                            Answer(500), Answer(200), NoAnswer(), Answer(204)});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    // The oldest is retried until taken; the next is not sent before it.
    EXPECT_EQ(Keys(transport), (Names{"e1", "e1", "e1", "e1", "e1", "e1", "e2", "e2"}));
    EXPECT_TRUE(reports_.Errors().empty());
    // Only the first failure of a stretch writes a line, with that failure's text, and the first
    // delivery after it writes one more, so the four failures between add nothing.
    EXPECT_EQ(reports_.Debugs(),
              (Names{"事件上传失败，稍后重试：connection refused", "事件上传恢复正常",
                     "事件上传失败，稍后重试：connection refused", "事件上传恢复正常"}));
}

TEST_F(SenderTest, ARefusingAnswerMovesTheEventToRejectedWithAnErrorLineAndGoesOn) {
    SetUpOutbox({"e1", "e2", "e3", "e4"});
    // e1 and e3 are refused, e2 is delivered and e4's 409 counts as delivered, so each event is
    // posted exactly once.
    FakeTransport& transport = StartSender({Answer(400), Answer(200), Answer(422), Answer(409)});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), (Names{"e1", "e2", "e3", "e4"}));
    // A rejected event is moved unchanged into `rejected` under its id, and each rejection is its
    // own error line.
    EXPECT_EQ(FileNames(folder_ / "Outbox" / "rejected"), (Names{"e1.json", "e3.json"}));
    EXPECT_EQ(ReadFile(folder_ / "Outbox" / "rejected" / "e1.json"),
              "{\"id\":\"e1\",\"fullPicture\":\"\"}");
    EXPECT_EQ(reports_.Errors(), (Names{"上传事件被服务器拒绝（HTTP 400），已移入 rejected：e1",
                                        "上传事件被服务器拒绝（HTTP 422），已移入 rejected：e3"}));
    EXPECT_TRUE(reports_.Debugs().empty());
}

TEST_F(SenderTest, AWrongTokenOrPathKeepsEveryEventWithOneErrorLineUntilItIsFixed) {
    SetUpOutbox({"e1", "e2"});
    // e1 meets 401, 401, 403, no answer, 404 and 302 before its 200, and e2 gets the `otherwise`
    // 201.
    FakeTransport& transport = StartSender(
        {Answer(401), Answer(401), Answer(403), NoAnswer(), Answer(404), Answer(302), Answer(200)},
        Answer(201));
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), (Names{"e1", "e1", "e1", "e1", "e1", "e1", "e1", "e2"}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Outbox" / "rejected"));
    // There is one error line, naming the first status only, even though more refusals of that
    // kind and a failure follow. The recovery line comes with the first delivery.
    EXPECT_EQ(reports_.Errors(),
              Names{"服务器不接收事件（HTTP 401），请检查 UploadUrl 和 UploadToken；事件保留在 "
                    "Log\\Outbox\\，稍后重试"});
    EXPECT_EQ(reports_.Debugs(), Names{"事件上传恢复正常"});
}

TEST_F(SenderTest, ARefusedCertificateIsOneErrorLineNamingItAndTheEventWaits) {
    SetUpOutbox({"e1"});
    // Every post here fails with a fourth field, the certificate detail, which is what the error
    // line shows in parentheses.
    struct CertificateRefused final : HttpTransport {
        std::atomic<int> posts{0};
        HttpAnswer Post(const UploadTarget&, const HttpRequest&) override {
            ++posts;
            return {false, 0, "WinHTTP answer error 12175", "server certificate expired"};
        }
        HttpResponse Get(const UploadTarget&,
                         const std::vector<std::pair<std::string, std::string>>&,
                         std::size_t) override {
            return {};
        }
        void Cancel() override {}
    } transport;
    SenderSettings settings;
    ASSERT_TRUE(ParseUploadUrl("https://h/", settings.Target));
    settings.FirstPause = 1ms;
    settings.LongestPause = 2ms;
    // An empty reader is given; the event has an empty fullPicture, so it is never asked for a
    // picture.
    UploadSender sender(*outbox_, transport, reports_, {}, settings);
    sender.Start();
    for (int i = 0; i < 1000 && transport.posts < 5; ++i)
        std::this_thread::sleep_for(5ms);
    sender.Stop();
    EXPECT_GE(transport.posts.load(), 5);
    EXPECT_EQ(outbox_->Waiting(), 1u);
    // At least five failed posts still make a single error line, and the event stays waiting.
    EXPECT_EQ(reports_.Errors(),
              Names{"服务器的证书不被接受（server certificate expired），事件不发送；事件保留在 "
                    "Log\\Outbox\\，稍后重试"});
}

// The alarm comes 150 ms into the failure and the next would be due 10 s later, so the 300 ms
// after the first alarm show no second one.
TEST_F(SenderTest, LongFailureRaisesTheAlarmOnceAndThenAtMostOncePerPeriod) {
    SetUpOutbox({"e1"});
    alarmAfter_ = 150ms;
    alarmEvery_ = 10s; // far longer than the test: no second alarm
    FakeTransport& transport = StartSender({}, NoAnswer());
    ASSERT_TRUE(transport.WaitForRequests(1));
    for (int i = 0; i < 500 && reports_.Alarms().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    sender_->Stop();
    const Names alarms = reports_.Alarms();
    ASSERT_EQ(alarms.size(), 1u);
    // The stretch lasted well under a minute, so the count of minutes in the alarm is 0. The alarm
    // also carries the last failure's text.
    EXPECT_TRUE(alarms[0].starts_with("事件已连续 0 分钟无法送达服务器")) << alarms[0];
    EXPECT_NE(alarms[0].find("connection refused"), std::string::npos) << alarms[0];
    // The alarm also goes out as an error line, and plain failures add none, so the two lists are
    // equal.
    EXPECT_EQ(reports_.Errors(), alarms);
    EXPECT_EQ(outbox_->Waiting(), 1u);
}

TEST_F(SenderTest, TheAlarmComesAgainAfterItsPeriodAndNotAtAllWhenDeliveryWorks) {
    SetUpOutbox({"e1"});
    alarmAfter_ = 50ms;
    alarmEvery_ = 100ms;
    FakeTransport& transport = StartSender({}, NoAnswer());
    ASSERT_TRUE(transport.WaitForRequests(1));
    // With a first alarm after 50 ms and then one every 100 ms, three alarms take about 250 ms of
    // failing; the wait allows up to five seconds.
    for (int i = 0; i < 500 && reports_.Alarms().size() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    sender_->Stop();
    EXPECT_GE(reports_.Alarms().size(), 3u);

    // Failures shorter than the alarm's time, broken by deliveries, raise none.
    KeptReports quiet;
    SetUpOutbox({"e2", "e3", "e4"});
    // e2, e3 and e4 each fail once and are delivered on the next post, so no stretch without a
    // delivery comes near the 10 s alarm time.
    FakeTransport brief({NoAnswer(), Answer(200), NoAnswer(), Answer(200), NoAnswer()});
    SenderSettings settings;
    ASSERT_TRUE(ParseUploadUrl("http://h/", settings.Target));
    settings.FirstPause = 1ms;
    settings.LongestPause = 2ms;
    settings.AlarmAfter = 10s;
    UploadSender sender(*outbox_, brief, quiet, {}, settings);
    sender.Start();
    for (int i = 0; i < 1000 && outbox_->Waiting() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    sender.Stop();
    EXPECT_TRUE(quiet.Alarms().empty());
    EXPECT_TRUE(quiet.Errors().empty());
}

// The parts of a request's multipart body by name; empty when it is not multipart.
std::map<std::string, test::ParsedPart> PartsOf(const HttpRequest& request) {
    const std::string prefix = "multipart/form-data; boundary=";
    if (request.Headers.empty() || !request.Headers[0].second.starts_with(prefix))
        return {};
    return test::ParseMultipart(request.Body, request.Headers[0].second.substr(prefix.size()));
}

// e1 carries a 2 MiB picture and is answered 413. It is posted again straight away without its
// picture and with the picturesOmitted field added. e2 still goes with its picture, and e1 is not
// rejected.
TEST_F(SenderTest, AnEventRefusedAsTooLargeWithPicturesGoesOnceMoreAtOnceWithoutThem) {
    SetUpOutbox({});
    Names dropped;
    const std::string big =
        "{\"id\":\"e1\",\"fullPicture\":\"Log\\\\big.jpg\",\"closeUpPicture\":\"\"}";
    const std::string small = "{\"id\":\"e2\",\"fullPicture\":\"Log\\\\small.jpg\"}";
    ASSERT_TRUE(outbox_->Add("e1", big, dropped));
    ASSERT_TRUE(outbox_->Add("e2", small, dropped));
    pictures_ = true;
    reader_ = [](GbkView path, Bytes& contents) {
        // The reader makes 2 MiB of data for `Log\big.jpg` and four bytes for any other path.
        contents = path == "Log\\big.jpg" ? Bytes(2 * 1024 * 1024, 'j') : Bytes("jpeg");
        return PictureRead::Read;
    };
    // The proxy refuses the large body; the event without its picture and the small event pass.
    FakeTransport& transport = StartSender({Answer(413)});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    const auto requests = transport.Requests();
    ASSERT_EQ(Keys(transport), (Names{"e1", "e1", "e2"}));
    EXPECT_EQ(PartsOf(requests[0].Request).at("full").Data.size(), 2u * 1024 * 1024);
    const auto retried = PartsOf(requests[1].Request);
    ASSERT_EQ(retried.size(), 1u) << "no picture part";
    EXPECT_EQ(retried.at("event").Data,
              "{\"id\":\"e1\",\"fullPicture\":\"Log\\\\big.jpg\",\"closeUpPicture\":\"\","
              "\"picturesOmitted\":\"too large\"}");
    const auto third = PartsOf(requests[2].Request);
    EXPECT_EQ(third.at("event").Data, small);
    EXPECT_EQ(third.at("full").Data, "jpeg");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Outbox" / "rejected"));
    // The 413 makes one error line and one debug line naming e1, and no alarm.
    EXPECT_EQ(reports_.Errors(),
              Names{"服务器以 HTTP 413 拒收带图片的事件（请求过大，多为代理的请求大小上限），"
                    "此类事件改为不带图片发送：e1"});
    EXPECT_EQ(reports_.Debugs(), Names{"上传事件带图片过大（HTTP 413），不带图片重发：e1"});
    EXPECT_TRUE(reports_.Alarms().empty());
}

TEST_F(SenderTest, TheAnswerToTheEventWithoutPicturesDecidesAndA413WithoutPicturesRefuses) {
    SetUpOutbox({});
    Names dropped;
    ASSERT_TRUE(outbox_->Add("e1", "{\"id\":\"e1\",\"fullPicture\":\"Log\\\\a.jpg\"}", dropped));
    ASSERT_TRUE(outbox_->Add("e2", "{\"id\":\"e2\",\"fullPicture\":\"Log\\\\b.jpg\"}", dropped));
    ASSERT_TRUE(outbox_->Add("e3", "{\"id\":\"e3\",\"fullPicture\":\"\"}", dropped));
    pictures_ = true;
    reader_ = [](GbkView, Bytes& contents) {
        contents = "jpeg";
        return PictureRead::Read;
    };
    // e1: refused with and without its picture. e2: without it the server is down, so it waits
    // and is tried again whole. e3 has no picture: its 413 refuses it at once.
    FakeTransport& transport = StartSender(
        {Answer(413), Answer(413), Answer(413), NoAnswer(), Answer(413), Answer(201), Answer(413)});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    const auto requests = transport.Requests();
    ASSERT_EQ(Keys(transport), (Names{"e1", "e1", "e2", "e2", "e2", "e2", "e3"}));
    std::vector<std::size_t> pictureParts;
    for (const auto& received : requests)
        pictureParts.push_back(PartsOf(received.Request).size() - 1);
    EXPECT_EQ(pictureParts, (std::vector<std::size_t>{1, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(FileNames(folder_ / "Outbox" / "rejected"), (Names{"e1.json", "e3.json"}));
    const Names errors = reports_.Errors();
    // Beside the two rejections there is only one more line, so the 413 note is written once
    // although e1 and e2 both met it.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[1], "上传事件被服务器拒绝（HTTP 413），已移入 rejected：e1");
    EXPECT_EQ(errors[2], "上传事件被服务器拒绝（HTTP 413），已移入 rejected：e3");
}

// Every answer refuses, so nothing is ever delivered. A refusal counts toward the alarm as a
// failure does.
TEST_F(SenderTest, RefusalsWithoutADeliveryRaiseTheAlarmAsFailuresDo) {
    SetUpOutbox({"e1"});
    alarmAfter_ = 300ms;
    alarmEvery_ = 10s;
    FakeTransport& transport = StartSender({}, Answer(400));
    ASSERT_TRUE(transport.WaitForRequests(1));
    // The 300 ms pass while the outbox is empty and nothing is posted. The alarm comes only with
    // e2's refusal, after that refusal's own error line.
    std::this_thread::sleep_for(400ms);
    Names dropped;
    ASSERT_TRUE(outbox_->Add("e2", "{\"id\":\"e2\"}", dropped));
    sender_->Notify();
    ASSERT_TRUE(transport.WaitForRequests(2));
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    const std::string alarm = "事件已连续 0 分钟无法送达服务器，被拒绝的事件已移入 "
                              "Log\\Outbox\\rejected\\（HTTP 400）";
    EXPECT_EQ(reports_.Alarms(), Names{alarm});
    EXPECT_EQ(reports_.Errors(),
              (Names{"上传事件被服务器拒绝（HTTP 400），已移入 rejected：e1",
                     "上传事件被服务器拒绝（HTTP 400），已移入 rejected：e2", alarm}));

    // A delivery between the refusals ends the stretch: no alarm.
    KeptReports quiet;
    SetUpOutbox({"e3"});
    // e3 is refused with 422, e4 is delivered and e5 is refused with the `otherwise` 415. e4's
    // delivery ends the stretch begun more than 300 ms earlier, so no alarm comes.
    FakeTransport mixed({Answer(422), Answer(200)}, Answer(415));
    SenderSettings settings;
    ASSERT_TRUE(ParseUploadUrl("http://h/", settings.Target));
    settings.AlarmAfter = 300ms;
    UploadSender sender(*outbox_, mixed, quiet, {}, settings);
    sender.Start();
    ASSERT_TRUE(mixed.WaitForRequests(1));
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(outbox_->Add("e4", "{\"id\":\"e4\"}", dropped));
    ASSERT_TRUE(outbox_->Add("e5", "{\"id\":\"e5\"}", dropped));
    sender.Notify();
    ASSERT_TRUE(mixed.WaitForRequests(3));
    for (int i = 0; i < 1000 && outbox_->Waiting() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    sender.Stop();
    // The folder is the same one the first part used, so e1 and e2 are still in `rejected` beside
    // e3 and e5.
    EXPECT_EQ(FileNames(folder_ / "Outbox" / "rejected"),
              (Names{"e1.json", "e2.json", "e3.json", "e5.json"}));
    EXPECT_TRUE(quiet.Alarms().empty());
}

TEST_F(SenderTest, AStepThatThrowsIsOneErrorLineItsEventGoesToRejectedAndTheThreadGoesOn) {
    SetUpOutbox({});
    Names dropped;
    ASSERT_TRUE(outbox_->Add("e1", "{\"id\":\"e1\",\"fullPicture\":\"Log\\\\bad.jpg\"}", dropped));
    ASSERT_TRUE(outbox_->Add("e2", "{\"id\":\"e2\",\"fullPicture\":\"Log\\\\good.jpg\"}", dropped));
    pictures_ = true;
    // Reading e1's picture throws before its request is built, so e1 is never posted. The thread
    // goes on with e2.
    reader_ = [](GbkView path, Bytes& contents) {
        if (path == "Log\\bad.jpg")
            throw std::bad_alloc();
        contents = "jpeg";
        return PictureRead::Read;
    };
    FakeTransport& transport = StartSender({});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), Names{"e2"});
    EXPECT_EQ(FileNames(folder_ / "Outbox" / "rejected"), Names{"e1.json"});
    // The error line names the exception, and e1 is moved to `rejected` instead of being retried.
    EXPECT_EQ(reports_.Errors(),
              Names{"上传线程处理事件时出错（std::bad_alloc），已移入 rejected：e1"});
}

TEST_F(SenderTest, AHostilePicturePathIsLeftOutWithOneErrorLineAndTheEventIsSent) {
    SetUpOutbox({});
    Names dropped;
    ASSERT_TRUE(
        outbox_->Add("e1", "{\"id\":\"e1\",\"fullPicture\":\"Log\\\\..\\\\secret.txt\"}", dropped));
    pictures_ = true;
    std::vector<GbkBytes> asked;
    // The reader only records calls, so `asked` being empty shows the path rule stopped the
    // picture before any read.
    reader_ = [&asked](GbkView path, Bytes&) {
        asked.push_back(path);
        return PictureRead::Read;
    };
    FakeTransport& transport = StartSender({});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), Names{"e1"});
    EXPECT_TRUE(asked.empty());
    // The event goes without a full part, with one error line naming it.
    EXPECT_EQ(transport.Requests()[0].Request.Body.find("name=\"full\""), std::string::npos);
    EXPECT_EQ(reports_.Errors(),
              Names{"上传事件的图片路径不在 Log\\ 之下或经过链接，图片未发送：e1"});
}

TEST_F(SenderTest, AnOversizedOutboxFileIsRejectedUnreadAndTheNextIsSent) {
    SetUpOutbox({"e2"});
    // Larger than any event, and no JSON at all.
    WriteFile(folder_ / "Outbox" / "e1.json", std::string(kMaxEventBytes + 1, 'x'));
    Names dropped;
    outbox_ = std::make_unique<Outbox>(folder_ / "Outbox", 100);
    ASSERT_TRUE(outbox_->Open(dropped));
    FakeTransport& transport = StartSender({});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), Names{"e2"});
    EXPECT_EQ(FileNames(folder_ / "Outbox" / "rejected"), Names{"e1.json"});
    // The file is moved to `rejected` without being read or posted, and e2 is sent after it.
    EXPECT_EQ(reports_.Errors(),
              Names{"上传事件文件大于 1 MiB 或不是普通文件，未读取，已移入 rejected：e1"});
}

TEST_F(SenderTest, AnEventFileThatIsNotAnEventIsRejectedUnsent) {
    SetUpOutbox({"e2"});
    // A file that is no event is moved to `rejected` and never posted.
    WriteFile(folder_ / "Outbox" / "e1.json", "not json");
    Names dropped;
    outbox_ = std::make_unique<Outbox>(folder_ / "Outbox", 100);
    ASSERT_TRUE(outbox_->Open(dropped));
    FakeTransport& transport = StartSender({});
    ASSERT_TRUE(WaitUntilEmptyAndStop());
    EXPECT_EQ(Keys(transport), Names{"e2"});
    EXPECT_EQ(FileNames(folder_ / "Outbox" / "rejected"), Names{"e1.json"});
    EXPECT_EQ(reports_.Errors(), Names{"上传事件的内容无法识别，已移入 rejected：e1"});
}

TEST_F(SenderTest, StopCancelsAHangingPostAndTheEventWaitsForTheNextStart) {
    SetUpOutbox({"e1"});
    // The post blocks until Cancel, so Stop returns quickly only if it cancels the post in flight.
    FakeTransport& transport = StartSender({Hang()});
    ASSERT_TRUE(transport.WaitForRequests(1));
    const auto before = std::chrono::steady_clock::now();
    sender_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    // The event's file stays in the outbox for the next start.
    EXPECT_EQ(FileNames(folder_ / "Outbox"), Names{"e1.json"});
    EXPECT_TRUE(reports_.Debugs().empty()); // a cancelled post is no failure of delivery
    EXPECT_TRUE(reports_.Errors().empty());
}

TEST_F(SenderTest, StopEndsAPauseAfterAFailure) {
    SetUpOutbox({"e1"});
    FakeTransport transport({}, NoAnswer());
    SenderSettings settings;
    ASSERT_TRUE(ParseUploadUrl("http://h/", settings.Target));
    // After one failure the sender pauses for 300 s, so Stop has to end that pause itself or the
    // test would hang.
    settings.FirstPause = 300s; // far longer than the test may take
    UploadSender sender(*outbox_, transport, reports_, {}, settings);
    sender.Start();
    ASSERT_TRUE(transport.WaitForRequests(1));
    std::this_thread::sleep_for(20ms);
    sender.Stop();
    // Only the first post was made: the pause was never reached to its end.
    EXPECT_EQ(transport.Requests().size(), 1u);
    EXPECT_EQ(outbox_->Waiting(), 1u);
}

// The feed as the station runs it.
class FeedTest : public UploadTest {
protected:
    // The settings keep the feed's pauses as short as the sender tests' ones.
    FeedSettings Settings(GbkView url) const {
        FeedSettings settings;
        settings.Url = url;
        settings.FirstPause = 1ms;
        settings.LongestPause = 4ms;
        return settings;
    }
    // The feed gets ownership of each transport it asks for; `transport_` keeps a plain pointer to
    // the latest one so the test can read its requests.
    std::function<std::unique_ptr<HttpTransport>()> Transport(std::vector<ScriptedAnswer> script,
                                                              ScriptedAnswer otherwise) {
        return [this, script, otherwise] {
            auto transport = std::make_unique<FakeTransport>(script, otherwise);
            transport_ = transport.get();
            return transport;
        };
    }
    // An event under a recognition id of its own, as the station gives each result one.
    UploadEvent Event(std::string_view plate) {
        // Each call gives the next id for the same time, so events made later get later ids.
        char id[kResultIdSize];
        ids_.Next(1709618829123, id);
        UploadEvent event;
        event.Id = id;
        event.Side = "left";
        event.Plate = Utf8ToGbk(plate);
        event.State = "handled";
        event.Time = LocalTime{2024, 3, 5, 14, 7, 9, 123};
        return event;
    }

    KeptReports reports_;
    FakeTransport* transport_ = nullptr;
    ResultIds ids_{0x1a2b3c4d};
};

TEST_F(FeedTest, AnUnusableUrlOrTokenIsOneErrorLineAndTheFeedStaysOff) {
    struct Case {
        const char* url;
        GbkBytes token;
        Names errors;
    };
    // An empty URL leaves the feed off without an error line. An unparsable URL and a token with a
    // control byte each make one error line.
    const Case cases[] = {
        {"", GbkView(""), {}},
        {"ftp://host/",
         GbkView(""),
         {"设置 [STATION] UploadUrl 无法解析：ftp://host/，事件不上传"}},
        {"http://host/",
         GbkView("a\x01"
                 "b"),
         {"设置 [STATION] UploadToken 含有不可见或非 ASCII 字符，事件不上传"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        KeptReports reports;
        EventFeed feed(reports);
        FeedSettings settings = Settings(AsGbk(c.url));
        settings.Token = c.token;
        // Start fails and leaves no outbox folder, and Add then queues nothing.
        EXPECT_FALSE(feed.Start(settings, folder_ / "Outbox", Transport({}, Answer(200)), {}));
        EXPECT_FALSE(feed.On());
        EXPECT_EQ(feed.Add(Event("A1")), EventQueued::NotQueued);
        EXPECT_EQ(reports.Errors(), c.errors);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "Outbox"));
    }
}

// The id is the recognition's, given when the result arrived: the feed keeps it.
TEST_F(FeedTest, EachEventIsWrittenUnderTheIdItCarriesAndDeliveredWithIt) {
    EventFeed feed(reports_);
    ASSERT_TRUE(feed.Start(Settings("http://127.0.0.1:1/"), folder_ / "Outbox",
                           Transport({}, Answer(200)), {}));
    const UploadEvent first = Event("闽A1");
    const UploadEvent second = Event("闽A2");
    ASSERT_EQ(feed.Add(first), EventQueued::Written);
    ASSERT_EQ(feed.Add(second), EventQueued::Written);
    ASSERT_TRUE(transport_->WaitForRequests(2));
    feed.Stop();
    std::vector<std::map<std::string, std::string>> bodies;
    for (const auto& received : transport_->Requests()) {
        std::map<std::string, std::string> fields;
        ASSERT_TRUE(ReadFlatJson(received.Request.Body, fields));
        // The Idempotency-Key header, second after Content-Type, carries the same id as the body.
        EXPECT_EQ(received.Request.Headers[1].second, fields["id"]);
        bodies.push_back(fields);
    }
    EXPECT_EQ(bodies[0]["plate"], "闽A1");
    EXPECT_EQ(bodies[1]["plate"], "闽A2");
    EXPECT_EQ(bodies[0]["id"], first.Id);
    EXPECT_EQ(bodies[1]["id"], second.Id);
    EXPECT_TRUE(reports_.Errors().empty());
}

TEST_F(FeedTest, AnEventWithoutAnIdIsRefusedWithAnErrorLine) {
    EventFeed feed(reports_);
    ASSERT_TRUE(feed.Start(Settings("http://127.0.0.1:1/"), folder_ / "Outbox",
                           Transport({}, Answer(200)), {}));
    UploadEvent event = Event("A1");
    event.Id.clear();
    // An event without an id is neither written nor sent, with one error line.
    EXPECT_EQ(feed.Add(event), EventQueued::NotQueued);
    feed.Stop();
    EXPECT_TRUE(FileNames(folder_ / "Outbox").empty());
    EXPECT_TRUE(transport_->Requests().empty());
    EXPECT_EQ(reports_.Errors(), Names{"上传事件没有编号，未写入 Log\\Outbox\\"});
}

TEST_F(FeedTest, PastUploadKeepTheOldestIsDroppedWithAnErrorLine) {
    EventFeed feed(reports_);
    FeedSettings settings = Settings("http://127.0.0.1:1/");
    // With a keep of two and the server down, the third event pushes out the first.
    settings.Keep = 2;
    // The server stays down, so every event waits.
    ASSERT_TRUE(feed.Start(settings, folder_ / "Outbox", Transport({}, NoAnswer()), {}));
    for (const char* plate : {"A1", "A2", "A3"})
        ASSERT_EQ(feed.Add(Event(plate)), EventQueued::Written);
    feed.Stop();
    const Names files = FileNames(folder_ / "Outbox");
    ASSERT_EQ(files.size(), 2u);
    const std::vector<std::string> errors = reports_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    const std::string prefix = "上传队列已满（UploadKeep=2），最早的事件被丢弃：";
    ASSERT_TRUE(errors[0].starts_with(prefix)) << errors[0];
    const std::string droppedId = errors[0].substr(prefix.size());
    // The dropped id names a file that sorts before every kept one, so the oldest was dropped. No
    // kept file holds A1's plate.
    EXPECT_LT(droppedId + ".json", files[0]);
    for (const std::string& file : files)
        EXPECT_EQ(ReadFile(folder_ / "Outbox" / file).find("\"plate\":\"A1\""), std::string::npos);
}

TEST_F(FeedTest, AtStartAWholeTemporaryEventIsSentAndATornOneIsOneDebugLine) {
    const std::string whole = "{\"id\":\"20240305T060709100Z-00000001-aa\",\"plate\":\"A1\"}";
    // The first temporary file is whole and holds its own id, the second is cut off mid-text.
    WriteFile(folder_ / "Outbox" / "20240305T060709100Z-00000001-aa.tmp", whole);
    WriteFile(folder_ / "Outbox" / "20240305T060709200Z-00000002-aa.tmp", "{\"id\":\"2024");
    EventFeed feed(reports_);
    ASSERT_TRUE(feed.Start(Settings("http://127.0.0.1:1/"), folder_ / "Outbox",
                           Transport({}, Answer(200)), {}));
    ASSERT_TRUE(transport_->WaitForRequests(1));
    feed.Stop();
    // The whole one is delivered as written, and only the cut-off one is deleted, with one debug
    // line naming it.
    EXPECT_EQ(transport_->Requests()[0].Request.Body, whole);
    EXPECT_EQ(reports_.Debugs(),
              Names{"上传队列中不完整或重复的临时文件已删除：20240305T060709200Z-00000002-aa.tmp"});
    EXPECT_TRUE(reports_.Errors().empty());
}

// A full drive: the event waits in memory, the sender gets it once the outbox takes it again,
// after the events before it and before those after it.
TEST_F(FeedTest, AnEventTheOutboxRefusesWaitsAndIsDeliveredInOrderOnceItIsWritten) {
    EventFeed feed(reports_);
    ASSERT_TRUE(feed.Start(Settings("http://127.0.0.1:1/"), folder_ / "Outbox",
                           Transport({}, Answer(200)), {}));
    ASSERT_EQ(feed.Add(Event("A1")), EventQueued::Written);
    ASSERT_TRUE(transport_->WaitForRequests(1));
    // The sender removes the delivered event after its answer: the folder goes only after that.
    for (int i = 0; i < 1000 && !FileNames(folder_ / "Outbox").empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(FileNames(folder_ / "Outbox").empty());
    std::filesystem::remove_all(folder_ / "Outbox");
    // A file where the outbox folder was makes every write fail, so the next event can only wait
    // in memory.
    WriteFile(folder_ / "Outbox", "a file where the folder was");
    EXPECT_EQ(feed.Add(Event("A2")), EventQueued::Waiting);
    EXPECT_EQ(feed.WaitingEvents(), 1u);
    // Retry while the folder is still blocked keeps the event waiting in memory.
    feed.Retry();
    EXPECT_EQ(feed.WaitingEvents(), 1u);
    std::filesystem::remove(folder_ / "Outbox");
    std::filesystem::create_directories(folder_ / "Outbox");
    // Once the folder is back, the next Add writes the waiting A2 first and then A3, so they are
    // delivered in the order they came.
    EXPECT_EQ(feed.Add(Event("A3")), EventQueued::Written);
    EXPECT_EQ(feed.WaitingEvents(), 0u);
    ASSERT_TRUE(transport_->WaitForRequests(3));
    feed.Stop();
    std::vector<std::string> plates;
    for (const auto& received : transport_->Requests()) {
        std::map<std::string, std::string> fields;
        ASSERT_TRUE(ReadFlatJson(received.Request.Body, fields));
        plates.push_back(fields["plate"]);
    }
    EXPECT_EQ(plates, (Names{"A1", "A2", "A3"}));
    const std::vector<std::string> errors = reports_.Errors();
    // The failed Add and the failed Retry make a single error line.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("上传事件无法写入 Log\\Outbox\\：")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with("，未写入的事件留在内存中，稍后再写")) << errors[0];
}

// The stop writes what waits in memory; the outbox keeps it for the next start.
TEST_F(FeedTest, TheStopWritesTheWaitingEventsIntoTheOutbox) {
    EventFeed feed(reports_);
    // The server stays down, so every event stays in the outbox.
    ASSERT_TRUE(feed.Start(Settings("http://127.0.0.1:1/"), folder_ / "Outbox",
                           Transport({}, NoAnswer()), {}));
    std::filesystem::remove_all(folder_ / "Outbox");
    WriteFile(folder_ / "Outbox", "a file where the folder was");
    // Both events fail to be written and wait in memory.
    EXPECT_EQ(feed.Add(Event("A1")), EventQueued::Waiting);
    EXPECT_EQ(feed.Add(Event("A2")), EventQueued::Waiting);
    std::filesystem::remove(folder_ / "Outbox");
    std::filesystem::create_directories(folder_ / "Outbox");
    // Stop writes the two waiting events into the folder restored before it. The server is down,
    // so nothing removes them, and their names keep A1 before A2.
    feed.Stop();
    const Names files = FileNames(folder_ / "Outbox");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(ReadFile(folder_ / "Outbox" / files[0]).find("\"plate\":\"A1\""), std::string::npos);
    EXPECT_NE(ReadFile(folder_ / "Outbox" / files[1]).find("\"plate\":\"A2\""), std::string::npos);
}

TEST_F(FeedTest, AnOutboxNameThatDoesNotConvertIsOneErrorLineAndTheFeedRuns) {
    const Unconvertible name = UnconvertibleName("1.json");
    WriteFile(folder_ / "Outbox" / name.Name, "{}");
    // Some hosts refuse to make such a name; then there is nothing to test.
    if (!std::filesystem::exists(folder_ / "Outbox" / name.Name))
        GTEST_SKIP() << "the host refuses such a name (Wine does)";
    EventFeed feed(reports_);
    ASSERT_TRUE(feed.Start(Settings("http://127.0.0.1:1/"), folder_ / "Outbox",
                           Transport({}, Answer(200)), {}));
    // The unconvertible name is skipped with one error line, and the feed still writes and
    // delivers the new event.
    EXPECT_EQ(feed.Add(Event("A1")), EventQueued::Written);
    ASSERT_TRUE(transport_->WaitForRequests(1));
    feed.Stop();
    // What does not convert stands as '?' in the GBK log line.
    EXPECT_EQ(reports_.Errors(), Names{"上传队列中的文件名无法转换，已跳过：?1.json"});
}

} // namespace
} // namespace tavo
