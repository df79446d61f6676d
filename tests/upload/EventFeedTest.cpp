// The feed as the station runs it: an event goes to the outbox and the server under the id the
// recognition got when it arrived, and an event without one is refused.
#include <gtest/gtest.h>

#include <memory>

#include "UploadFixture.h"
#include "upload/EventFeed.h"

namespace tavo {
namespace {

class EventFeedTest : public UploadTest {
protected:
    // The feed is started on this test's outbox folder. The factory hands out a transport with no
    // scripted answers and keeps a pointer to it in transport_, so a test can read the requests it
    // got.
    void StartFeed() {
        FeedSettings settings;
        settings.Url = "http://127.0.0.1:8000/events";
        ASSERT_TRUE(feed_.Start(
            settings, folder_ / "Outbox",
            [this] {
                auto transport = std::make_unique<FakeTransport>(std::vector<ScriptedAnswer>{});
                transport_ = transport.get();
                return transport;
            },
            [](const Bytes&, Bytes&) { return false; }));
    }
    // Only the id differs between events, so each test chooses just that.
    static UploadEvent Event(std::string id) {
        UploadEvent event;
        event.Id = std::move(id);
        event.Side = "left";
        event.Plate = "A1";
        event.State = "handled";
        return event;
    }

    KeptReports reports_;
    // This is declared after reports_, which it takes by reference. Members are built in
    // declaration order, so reports_ already exists when the feed is made.
    EventFeed feed_{reports_};
    FakeTransport* transport_ = nullptr;
};

TEST_F(EventFeedTest, EventIsPostedUnderTheIdItCarries) {
    StartFeed();
    const std::string id = "20240305T060709123Z-00000001-1a2b3c4d";
    ASSERT_TRUE(feed_.Add(Event(id)));
    ASSERT_TRUE(transport_->WaitForRequests(1));
    const HttpRequest request = transport_->Requests()[0].Request;
    // The id must appear both as the value of the Idempotency-Key header and as the body's id
    // field.
    bool keyed = false;
    for (const auto& [name, value] : request.Headers)
        keyed = keyed || (name == "Idempotency-Key" && value == id);
    EXPECT_TRUE(keyed);
    EXPECT_NE(request.Body.find("\"id\":\"" + id + "\""), std::string::npos) << request.Body;
    feed_.Stop();
    EXPECT_TRUE(reports_.Errors().empty());
}

TEST_F(EventFeedTest, EventWithoutAnIdIsRefusedWithAnErrorLine) {
    StartFeed();
    // The refusal comes before the outbox. No file is written, no request is sent, and one error
    // line names the missing id.
    EXPECT_FALSE(feed_.Add(Event("")));
    feed_.Stop();
    EXPECT_TRUE(FileNames(folder_ / "Outbox").empty());
    EXPECT_TRUE(transport_->Requests().empty());
    EXPECT_EQ(reports_.Errors(),
              std::vector<std::string>{"上传事件没有编号，未写入 Log\\Outbox\\"});
}

} // namespace
} // namespace tavo
