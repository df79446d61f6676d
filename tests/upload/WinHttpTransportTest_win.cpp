// The station's WinHTTP transport against the tests' receiver on 127.0.0.1: the GET of a list with
// its ETag, the conditional GET's 304, a body read whole across many pieces, a body over the limit,
// and a POST over the receiver's body limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/HttpReceiver.h"
#include "upload/UploadUrl.h"
#include "upload/WinHttpTransport.h"

namespace tavo {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

UploadTarget TargetOf(const std::string& url) {
    UploadTarget target;
    EXPECT_TRUE(ParseUploadUrl(AsGbk(url), target)) << url;
    return target;
}

TEST(WinHttpTransport, GetsTheListWithItsETagAndA304WhenUnchanged) {
    e2e::HttpReceiver receiver;
    // Larger than any one piece WinHTTP hands over, and with every byte value.
    std::string list;
    for (int i = 0; list.size() < 3 * 1024 * 1024; ++i)
        list += static_cast<char>(i * 7);
    receiver.ServeList("/vehicles.csv", list, "\"v1\"");
    ASSERT_TRUE(receiver.Listen(404));
    const auto transport = MakeWinHttpTransport("tavoCamera/test");
    const UploadTarget target = TargetOf(receiver.Url("/vehicles.csv"));

    const HttpResponse whole =
        transport->Get(target, {{"Authorization", "Bearer tok"}}, kMaxGetBodyBytes);
    ASSERT_TRUE(whole.Answer.Answered) << whole.Answer.Failure;
    EXPECT_EQ(whole.Answer.Status, 200);
    EXPECT_EQ(whole.ETag, "\"v1\"");
    EXPECT_TRUE(whole.Body == list) << whole.Body.size();

    const HttpResponse unchanged = transport->Get(target, {{"If-None-Match", "\"v1\""}}, 1024);
    ASSERT_TRUE(unchanged.Answer.Answered) << unchanged.Answer.Failure;
    EXPECT_EQ(unchanged.Answer.Status, 304);
    EXPECT_EQ(unchanged.Body, "");

    // Over the limit: a failure, nothing of the body kept.
    const HttpResponse tooLarge = transport->Get(target, {}, list.size() - 1);
    EXPECT_FALSE(tooLarge.Answer.Answered);
    EXPECT_EQ(tooLarge.Body, "");

    const HttpResponse elsewhere = transport->Get(TargetOf(receiver.Url("/other")), {}, 1024);
    ASSERT_TRUE(elsewhere.Answer.Answered);
    EXPECT_EQ(elsewhere.Answer.Status, 404);
    EXPECT_EQ(elsewhere.ETag, "");

    const auto requests = receiver.RequestsTo("/vehicles.csv");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Headers.at("authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].Headers.count("if-none-match"), 0u);
    EXPECT_EQ(requests[1].Headers.at("if-none-match"), "\"v1\"");
    EXPECT_EQ(requests[1].Headers.at("user-agent"), "tavoCamera/test");
}

TEST(WinHttpTransport, APostOverTheReceiversBodyLimitIsAnswered413) {
    e2e::HttpReceiver receiver;
    receiver.LimitBody(1024 * 1024);
    ASSERT_TRUE(receiver.Listen(200));
    const auto transport = MakeWinHttpTransport("tavoCamera/test");
    const UploadTarget target = TargetOf(receiver.Url("/events"));
    HttpRequest request;
    request.Headers = {{"Content-Type", "application/octet-stream"}};
    request.Body = std::string(1024 * 1024 + 1, 'x');
    EXPECT_EQ(transport->Post(target, request).Status, 413);
    request.Body.pop_back();
    EXPECT_EQ(transport->Post(target, request).Status, 200);
}

TEST(WinHttpTransport, NothingListeningIsNoAnswer) {
    e2e::HttpReceiver receiver; // a free port that nobody listens on
    const auto transport = MakeWinHttpTransport("tavoCamera/test");
    const HttpResponse response = transport->Get(TargetOf(receiver.Url("/vehicles.csv")), {}, 1024);
    EXPECT_FALSE(response.Answer.Answered);
    EXPECT_NE(response.Answer.Failure, "");
}

} // namespace
} // namespace tavo
