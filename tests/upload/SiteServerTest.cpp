// The station's other traffic with the site's server: the vehicle list's conditional GET with its
// failure bookkeeping, and the heartbeat's JSON and poster, against the scripted transport.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/GbkText.h"
#include "tests/upload/UploadFixture.h"
#include "upload/Heartbeat.h"
#include "upload/ServerTarget.h"
#include "upload/VehicleListFetch.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A fetch against a scripted server whose list is taken when it starts with the header line.
class ListFetchTest : public ::testing::Test {
protected:
    // The transport starts with an empty POST script; these tests only use GETs, and each test
    // scripts those itself with ScriptGets.
    ListFetchTest() : transport_({}) {}
    // Each call builds a new VehicleListFetch in fetch_, so a reference from an earlier call no
    // longer holds. The target is parsed from an https URL that has a port and a query, and the
    // token is optional. The taker accepts only a body that starts with "plate," and records it in
    // taken_. Any other body sets the reason and is refused.
    VehicleListFetch& Fetch(std::string token = "") {
        VehicleListFetchSettings settings;
        EXPECT_TRUE(ParseUploadUrl("https://site:8443/vehicles.csv?gate=3", settings.Target));
        settings.Token = std::move(token);
        fetch_ = std::make_unique<VehicleListFetch>(transport_, reports_, settings,
                                                    [this](const std::string& body, GbkBytes& why) {
                                                        // The refusal reason is written into the error line
                                                        // after "内容不是车辆名单：", as the failure cases show.
                                                        if (!body.starts_with("plate,")) {
                                                            why = Utf8ToGbk("没有表头");
                                                            return false;
                                                        }
                                                        taken_.push_back(body);
                                                        return true;
                                                    });
        return *fetch_;
    }

    FakeTransport transport_;
    KeptReports reports_;
    std::unique_ptr<VehicleListFetch> fetch_;
    Names taken_;
    // Time moves only through the argument each Check is given, so the test chooses every gap
    // exactly by adding minutes to start_.
    const std::chrono::steady_clock::time_point start_{std::chrono::hours(1000)};
};

TEST_F(ListFetchTest, SendsTheLastETagAndTakesOnlyANewList) {
    VehicleListFetch& fetch = Fetch("tok");
    // A trace of the six answers. The first 200 sets the ETag to "v1". The 304 keeps it. The weak
    // W/"v2" replaces it. A 200 with no ETag clears it. An ETag holding CR LF cannot go in a
    // header, so it clears it too. The last 200 has no ETag and leaves it cleared.
    transport_.ScriptGets({GetAnswer(200, "\"v1\"", "plate,1"), GetAnswer(304, "\"v1\""),
                           GetAnswer(200, "W/\"v2\"", "plate,2"), GetAnswer(200, "", "plate,3"),
                           GetAnswer(200, "bad\r\netag", "plate,4"),
                           GetAnswer(200, "", "plate,5")});
    std::vector<ListCheck> results;
    Names etags;
    // The checks run 5 minutes apart, and the result and the ETag are recorded after each one.
    for (int i = 0; i < 6; ++i) {
        results.push_back(fetch.Check(start_ + i * 5min));
        etags.push_back(fetch.ETag());
    }
    EXPECT_EQ(results,
              (std::vector<ListCheck>{ListCheck::Taken, ListCheck::Unchanged, ListCheck::Taken,
                                      ListCheck::Taken, ListCheck::Taken, ListCheck::Taken}));
    EXPECT_EQ(taken_, (Names{"plate,1", "plate,2", "plate,3", "plate,4", "plate,5"}));
    // A 200 without an ETag, or with one that cannot stand in a header, makes the next GET whole.
    EXPECT_EQ(etags, (Names{"\"v1\"", "\"v1\"", "W/\"v2\"", "", "", ""}));
    const auto gets = transport_.Gets();
    ASSERT_EQ(gets.size(), 6u);
    const std::pair<std::string, std::string> bearer{"Authorization", "Bearer tok"};
    EXPECT_EQ(gets[0].Headers, Headers{bearer});
    // The third GET still names "v1" because the 304 kept it. If-None-Match always comes before
    // Authorization.
    EXPECT_EQ(gets[1].Headers, (Headers{{"If-None-Match", "\"v1\""}, bearer}));
    EXPECT_EQ(gets[2].Headers, (Headers{{"If-None-Match", "\"v1\""}, bearer}));
    EXPECT_EQ(gets[3].Headers, (Headers{{"If-None-Match", "W/\"v2\""}, bearer}));
    // Once the ETag is empty, only the bearer header is sent.
    EXPECT_EQ(gets[4].Headers, Headers{bearer});
    EXPECT_EQ(gets[5].Headers, Headers{bearer});
    EXPECT_TRUE(gets[0].Target.Secure);
    EXPECT_EQ(gets[0].Target.Host, "site");
    EXPECT_EQ(gets[0].Target.Port, 8443);
    EXPECT_EQ(gets[0].Target.PathAndQuery, "/vehicles.csv?gate=3");
    // 32 MiB is 33554432 bytes. The fake transport turns a larger answered body into a failure.
    EXPECT_EQ(gets[0].BodyLimit, 32u * 1024 * 1024);
    // A run with no failures leaves no error lines and no debug lines.
    EXPECT_TRUE(reports_.Errors().empty());
    EXPECT_TRUE(reports_.Debugs().empty());
}

// Each case uses a new fetch with default settings, so no token is sent. Its taker refuses every
// body, so a 200 that gets that far fails with "没有表头".
TEST_F(ListFetchTest, EachKindOfFailureKeepsTheListWithOneErrorLine) {
    struct Case {
        HttpResponse response;
        std::string line;
    };
    // In the certificate case the line shows "server certificate expired" rather than the WinHTTP
    // text. In the short-body case "plate,9" is 7 bytes against the 4096 that Content-Length
    // declared, which gives "收到 7 字节".
    const Case cases[] = {
        {GetNoAnswer(), "车辆名单无法从服务器获取（connection refused），继续使用现有名单"},
        {HttpResponse{
             HttpAnswer{false, 0, "WinHTTP answer error 12175", "server certificate expired"}, "",
             ""},
         "车辆名单无法从服务器获取（server certificate expired），继续使用现有名单"},
        {GetAnswer(500, "\"v9\"", "plate,9"),
         "车辆名单无法从服务器获取（HTTP 500），继续使用现有名单"},
        {GetAnswer(404), "车辆名单无法从服务器获取（HTTP 404），继续使用现有名单"},
        {GetAnswer(200, "\"v9\"", "<html>"),
         "车辆名单无法从服务器获取（内容不是车辆名单：没有表头），继续使用现有名单"},
        // A body cut short: fewer bytes than its Content-Length said.
        {HttpResponse{HttpAnswer{true, 200, "", ""}, "\"v9\"", "plate,9", 4096},
         "车辆名单无法从服务器获取（收到 7 字节，与 Content-Length 4096 不符），继续使用现有名单"},
        // 304 to a GET that named no version: there is no list it could mean.
        {GetAnswer(304, "\"v9\""), "车辆名单无法从服务器获取（HTTP 304），继续使用现有名单"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KeptReports reports;
        FakeTransport transport({});
        transport.ScriptGets({c.response});
        VehicleListFetch fetch(transport, reports, {}, [](const std::string&, GbkBytes& why) {
            why = Utf8ToGbk("没有表头");
            return false;
        });
        // The ETag stays empty on every failure, even for the 500 and short-body answers that
        // carried "v9".
        EXPECT_EQ(fetch.Check(start_), ListCheck::Failed);
        EXPECT_EQ(fetch.ETag(), "");
        EXPECT_EQ(reports.Errors(), Names{c.line});
        EXPECT_TRUE(reports.Alarms().empty());
    }
}

// The failure stretch is counted from the first failed check at 5min, which gives the one error
// line. At 64min only 59 minutes have passed, so there is no alarm. At 65min 60 minutes have
// passed, which raises the first alarm. At 1504min 1499 minutes have passed, so nothing happens.
// At 1505min 1500 minutes have passed, that is 60 plus 1440, which raises the second alarm. At
// 2000min there is nothing new. Each alarm is also written as an error line.
TEST_F(ListFetchTest, FailingIsOneErrorLineThenAnAlarmAfterAnHourThenOnceADay) {
    VehicleListFetch& fetch = Fetch();
    transport_.ScriptGets({GetAnswer(200, "\"v1\"", "plate,1")});
    ASSERT_EQ(fetch.Check(start_), ListCheck::Taken);
    // The server goes away (the script is used up: no answer) for a day and a half.
    const std::chrono::minutes checks[] = {5min,   10min,   64min,   65min,   70min,
                                           300min, 1000min, 1504min, 1505min, 2000min};
    for (const auto at : checks)
        EXPECT_EQ(fetch.Check(start_ + at), ListCheck::Failed) << at.count();
    const std::string alarm = "分钟无法从服务器获取，继续使用现有名单（connection refused）";
    const Names alarms = {"车辆名单已连续 60 " + alarm, "车辆名单已连续 1500 " + alarm};
    EXPECT_EQ(reports_.Alarms(), alarms);
    EXPECT_EQ(reports_.Errors(),
              (Names{"车辆名单无法从服务器获取（connection refused），继续使用现有名单", alarms[0],
                     alarms[1]}));
    EXPECT_TRUE(reports_.Debugs().empty());

    // It works again: one debug line; the list in use (v1) was kept all along.
    transport_.ScriptGets({GetAnswer(304), GetNoAnswer()});
    EXPECT_EQ(fetch.Check(start_ + 2005min), ListCheck::Unchanged);
    EXPECT_EQ(reports_.Debugs(), Names{"车辆名单从服务器获取恢复正常"});
    EXPECT_EQ(fetch.ETag(), "\"v1\"");
    EXPECT_EQ(taken_, Names{"plate,1"});
    // A new stretch of failures starts its own count.
    EXPECT_EQ(fetch.Check(start_ + 2010min), ListCheck::Failed);
    // The new stretch adds its own first error line. No time has passed in it yet, so there is no
    // third alarm.
    EXPECT_EQ(reports_.Errors().size(), 4u);
    EXPECT_EQ(reports_.Alarms().size(), 2u);
}

// A body that is refused is told once, however often the server sends it; another body refused
// is told again.
TEST_F(ListFetchTest, ARefusedBodyIsToldOnceUntilItChanges) {
    VehicleListFetch& fetch = Fetch();
    // In the trace, the first refused "<html>1" is told. The repeat of it is silent. The no-answer
    // in the middle of the stretch adds no line. "<html>1" stays silent once more. The first
    // "<html>2" is told and its repeat is not. That makes two error lines in all.
    transport_.ScriptGets({GetAnswer(200, "", "<html>1"), GetAnswer(200, "", "<html>1"),
                           GetNoAnswer(), GetAnswer(200, "", "<html>1"),
                           GetAnswer(200, "", "<html>2"), GetAnswer(200, "", "<html>2")});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fetch.Check(start_ + i * 5min), ListCheck::Failed) << i;
    const std::string refused =
        "车辆名单无法从服务器获取（内容不是车辆名单：没有表头），继续使用现有名单";
    EXPECT_EQ(reports_.Errors(), (Names{refused, refused}));
    // The taker refuses every body here, so nothing is ever recorded.
    EXPECT_TRUE(taken_.empty());
}

TEST_F(ListFetchTest, ACancelledCheckIsNoFailure) {
    VehicleListFetch& fetch = Fetch();
    // Cancel is called before any Check. The Check that follows returns Failed but adds no error
    // line.
    fetch.Cancel();
    EXPECT_EQ(fetch.Check(start_), ListCheck::Failed);
    EXPECT_TRUE(reports_.Errors().empty());
}

// The left camera is online with a last result at +480. The right camera is left at its defaults:
// not online and with no result. The list version is a weak ETag, so its quotes test escaping.
HeartbeatState KnownState() {
    HeartbeatState state;
    state.Station = Utf8ToGbk("东门-1");
    state.Version = "1.4.0";
    state.Time = LocalTime{2024, 3, 5, 14, 7, 9, 123};
    state.UtcOffsetMinutes = 480;
    state.UptimeSeconds = 86461;
    HeartbeatCamera left;
    left.Side = "left";
    left.Address = "192.168.1.100";
    left.Online = true;
    left.HasResult = true;
    left.LastResultTime = LocalTime{2024, 3, 5, 14, 6, 59, 1};
    left.LastResultUtcOffsetMinutes = 480;
    HeartbeatCamera right;
    right.Side = "right";
    right.Address = "192.168.1.101";
    state.Cameras = {left, right};
    state.OutboxWaiting = 3;
    state.Rejected = 1;
    state.IndexWaiting = 0;
    state.FreeDiskMB = 51200;
    state.VehicleCount = 100000;
    state.VehicleListVersion = "W/\"v7\"";
    return state;
}

// The GBK station comes out as UTF-8, and the offset of 480 becomes +08:00. A camera with no
// result gets an empty lastResultTime, and the quotes in the version are escaped. The bare state
// still writes every key: an offset of 0 becomes +00:00 and cameras become [].
TEST(HeartbeatJson, IsTheKnownStateByteForByte) {
    EXPECT_EQ(HeartbeatJson(KnownState()),
              "{\"type\":\"heartbeat\",\"station\":\"东门-1\",\"version\":\"1.4.0\","
              "\"time\":\"2024-03-05T14:07:09.123+08:00\",\"uptimeSeconds\":86461,"
              "\"cameras\":[{\"side\":\"left\",\"address\":\"192.168.1.100\",\"online\":true,"
              "\"lastResultTime\":\"2024-03-05T14:06:59.001+08:00\"},"
              "{\"side\":\"right\",\"address\":\"192.168.1.101\",\"online\":false,"
              "\"lastResultTime\":\"\"}],"
              "\"outboxWaiting\":3,\"rejected\":1,\"indexWaiting\":0,\"freeDiskMB\":51200,"
              "\"vehicleCount\":100000,\"vehicleListVersion\":\"W/\\\"v7\\\"\"}");
    HeartbeatState bare;
    bare.Time = LocalTime{2024, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(HeartbeatJson(bare),
              "{\"type\":\"heartbeat\",\"station\":\"\",\"version\":\"\","
              "\"time\":\"2024-01-02T03:04:05.006+00:00\",\"uptimeSeconds\":0,\"cameras\":[],"
              "\"outboxWaiting\":0,\"rejected\":0,\"indexWaiting\":0,\"freeDiskMB\":0,"
              "\"vehicleCount\":0,\"vehicleListVersion\":\"\"}");
}

// Builds a poster for a plain http target on port 8000. The token is optional.
HeartbeatPoster Poster(FakeTransport& transport, KeptReports& reports, std::string token = "") {
    UploadTarget target;
    EXPECT_TRUE(ParseUploadUrl("http://site:8000/heartbeat", target));
    return HeartbeatPoster(transport, reports, target, std::move(token));
}

// A later Offer replaces the pending state before it is posted. PostLatest returns false when
// nothing is pending, and once a state has been posted it is not sent again.
TEST(HeartbeatPoster, PostsOnlyTheLatestStateAndNeverRepeatsIt) {
    FakeTransport transport({});
    KeptReports reports;
    HeartbeatPoster poster = Poster(transport, reports, "tok");
    EXPECT_FALSE(poster.PostLatest()) << "nothing offered";
    HeartbeatState older = KnownState();
    older.UptimeSeconds = 1;
    poster.Offer(older);
    poster.Offer(KnownState());
    EXPECT_TRUE(poster.PostLatest());
    EXPECT_FALSE(poster.PostLatest()) << "posted once";
    const auto requests = transport.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Request.Body, HeartbeatJson(KnownState()));
    EXPECT_EQ(requests[0].Request.Headers,
              (Headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}}));
    EXPECT_EQ(requests[0].Target.PathAndQuery, "/heartbeat");
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(HeartbeatPoster, FailingIsOneErrorLineWhenItStartsAndOneDebugLineWhenItEnds) {
    // The POST script runs: no answer, 500, 204, 200, 404. Only the 2xx answers return true. The
    // first failure starts a stretch and logs its one error line, and the 500 continues that
    // stretch silently. The 204 ends the stretch with the debug line. The 404 starts a new stretch
    // with a new error line. The poster raises no alarms.
    FakeTransport transport({NoAnswer(), Answer(500), Answer(204), Answer(200), Answer(404)});
    KeptReports reports;
    HeartbeatPoster poster = Poster(transport, reports);
    std::vector<bool> taken;
    for (int i = 0; i < 5; ++i) {
        poster.Offer(KnownState());
        taken.push_back(poster.PostLatest());
    }
    EXPECT_EQ(taken, (std::vector<bool>{false, false, true, true, false}));
    // Each round offers a new state, so there are five posts. A failed state is not sent a second
    // time.
    EXPECT_EQ(transport.Requests().size(), 5u) << "a failed heartbeat is not posted again";
    EXPECT_EQ(reports.Errors(),
              (Names{"心跳无法送达服务器（connection refused），请检查 HeartbeatUrl",
                     "心跳无法送达服务器（HTTP 404），请检查 HeartbeatUrl"}));
    EXPECT_EQ(reports.Debugs(), Names{"心跳恢复正常"});
    EXPECT_TRUE(reports.Alarms().empty());
}

// An empty URL is not usable, yet it logs nothing. An https URL with a query is usable and the
// token is copied out. An ftp URL logs one error naming the key and the URL, followed by the given
// suffix. A token holding a space and DEL logs one error naming UploadToken.
TEST(ReadServerTarget, AnUnusableUrlOrTokenIsOneErrorLineNamingTheKey) {
    struct Case {
        const char* url;
        GbkBytes token;
        bool usable;
        Names errors;
    };
    const Case cases[] = {
        {"", GbkView(""), false, {}},
        {"https://site/list?g=1", GbkView("tok"), true, {}},
        {"ftp://site/list",
         GbkView(""),
         false,
         {"设置 [STATION] HeartbeatUrl 无法解析：ftp://site/list，不发送心跳"}},
        {"http://site/",
         GbkView("a b\x7F"),
         false,
         {"设置 [STATION] UploadToken 含有不可见或非 ASCII 字符，不发送心跳"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        KeptReports reports;
        UploadTarget target;
        // The token starts as "untouched" to show it is written only when the target is usable.
        std::string token = "untouched";
        EXPECT_EQ(ReadServerTarget("HeartbeatUrl", AsGbk(c.url), c.token, Utf8ToGbk("，不发送心跳"),
                                   reports, target, token),
                  c.usable);
        EXPECT_EQ(reports.Errors(), c.errors);
        if (c.usable) {
            EXPECT_TRUE(target.Secure);
            EXPECT_EQ(target.PathAndQuery, "/list?g=1");
            EXPECT_EQ(token, "tok");
        } else {
            EXPECT_EQ(token, "untouched");
        }
    }
}

} // namespace
} // namespace tavo
