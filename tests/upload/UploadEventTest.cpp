// The event's JSON, its reading back, its time text and its ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include "common/GbkText.h"
#include "upload/UploadEvent.h"

namespace tavo {
namespace {

// The Id's stamp, 06:07:09.123Z, is the local time 14:07:09.123 minus the 480-minute offset.
UploadEvent LeftEvent() {
    UploadEvent event;
    event.Id = "20240305T060709123Z-00000001-1a2b3c4d";
    event.Station = Utf8ToGbk("GATE-PC");
    event.Side = "left";
    event.CameraAddress = "192.168.1.100";
    event.Plate = Utf8ToGbk("闽AR2346");
    event.Time = LocalTime{2024, 3, 5, 14, 7, 9, 123};
    event.UtcOffsetMinutes = 480;
    event.State = "handled";
    event.FullPicture = Utf8ToGbk("Log\\192.168.1.100\\2024\\03\\05\\20240305140709_闽AR2346.jpg");
    event.CloseUpPicture =
        Utf8ToGbk("Log\\192.168.1.100\\2024\\03\\05\\20240305140709_闽AR2346_plate.jpg");
    return event;
}

TEST(EventJson, IsOneFlatObjectInUtf8WithTheFieldsInOrder) {
    // The GBK fields come out as UTF-8, and each backslash in a picture path is doubled.
    EXPECT_EQ(EventJson(LeftEvent()),
              "{\"id\":\"20240305T060709123Z-00000001-1a2b3c4d\",\"station\":\"GATE-PC\","
              "\"side\":\"left\",\"cameraAddress\":\"192.168.1.100\",\"plate\":\"闽AR2346\","
              "\"time\":\"2024-03-05T14:07:09.123+08:00\",\"state\":\"handled\","
              "\"fullPicture\":\"Log\\\\192.168.1.100\\\\2024\\\\03\\\\05\\\\20240305140709_"
              "闽AR2346.jpg\",\"closeUpPicture\":\"Log\\\\192.168.1.100\\\\2024\\\\03\\\\05\\\\"
              "20240305140709_闽AR2346_plate.jpg\"}");

    // An offline result has no pictures: the paths are empty strings, not missing.
    UploadEvent offline = LeftEvent();
    // The offline state here leaves both picture paths empty.
    offline.State = "offline";
    offline.FullPicture.clear();
    offline.CloseUpPicture.clear();
    const std::string json = EventJson(offline);
    EXPECT_NE(json.find("\"state\":\"offline\",\"fullPicture\":\"\",\"closeUpPicture\":\"\"}"),
              std::string::npos)
        << json;
}

// With the vehicle list on, its five fields come last; an empty plate has them empty.
TEST(EventJson, VehicleFieldsFollowOnlyWhenTheListIsOn) {
    // The five vehicle fields follow closeUpPicture, and the quote in the owner is escaped.
    // Reading the JSON back gives the 9 base fields plus 5, which is 14.
    UploadEvent event = LeftEvent();
    event.Vehicle = EventVehicle{Utf8ToGbk("月租车"), Utf8ToGbk("张\"三"), Utf8ToGbk("闽AR2346"),
                                 "expiring", "2027-01-31"};
    const std::string json = EventJson(event);
    const std::string tail = "_plate.jpg\",\"category\":\"月租车\",\"owner\":\"张\\\"三\","
                             "\"listedPlate\":\"闽AR2346\",\"decision\":\"expiring\","
                             "\"validTo\":\"2027-01-31\"}";
    EXPECT_TRUE(json.ends_with(tail)) << json;
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(ReadFlatJson(json, fields));
    EXPECT_EQ(fields.size(), 14u);
    EXPECT_EQ(fields["owner"], "张\"三");

    // An empty EventVehicle still writes all five keys, each with an empty value. LeftEvent on its
    // own has none of them and reads back as nine fields.
    event.Vehicle = EventVehicle{};
    EXPECT_TRUE(EventJson(event).ends_with("\"category\":\"\",\"owner\":\"\",\"listedPlate\":\"\","
                                           "\"decision\":\"\",\"validTo\":\"\"}"));
}

TEST(EventJson, EscapesWhatAJsonStringCannotHoldAndReadsBackTheSame) {
    UploadEvent odd = LeftEvent();
    odd.Plate = AsGbk(std::string_view("A\"B\\C\r\n\t\x01\x1F", 10));
    odd.Station = Utf8ToGbk("门岗/一号");
    const std::string json = EventJson(odd);
    EXPECT_NE(json.find(R"("plate":"A\"B\\C\r\n\t\u0001\u001F")"), std::string::npos) << json;

    std::map<std::string, std::string> fields;
    ASSERT_TRUE(ReadFlatJson(json, fields));
    EXPECT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields["plate"], GbkToUtf8(odd.Plate));
    EXPECT_EQ(fields["station"], "门岗/一号");
    EXPECT_EQ(fields["fullPicture"], GbkToUtf8(odd.FullPicture));
    EXPECT_EQ(fields["id"], odd.Id);
}

// The offset minutes become ±HH:MM: -300 gives -05:00, 345 gives +05:45 and -570 gives -09:30.
// Milliseconds are padded to three digits, so 7 becomes 007.
TEST(IsoLocalTime, CarriesMillisecondsAndTheSignedOffset) {
    struct Case {
        LocalTime time;
        int offset;
        const char* text;
    };
    const Case cases[] = {
        {{2024, 3, 5, 14, 7, 9, 123}, 480, "2024-03-05T14:07:09.123+08:00"},
        {{2024, 1, 1, 0, 0, 0, 0}, 0, "2024-01-01T00:00:00.000+00:00"},
        {{2023, 12, 31, 23, 59, 59, 999}, -300, "2023-12-31T23:59:59.999-05:00"},
        {{2024, 7, 1, 9, 5, 3, 7}, 345, "2024-07-01T09:05:03.007+05:45"},
        {{2024, 7, 1, 9, 5, 3, 7}, -570, "2024-07-01T09:05:03.007-09:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsoLocalTime(c.time, c.offset), c.text);
}

TEST(ReadFlatJson, ReadsEscapesAndBlanksAndRefusesAnythingButAnObjectOfStrings) {
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(
        ReadFlatJson(" { \"a\" : \"x\\u00e9\\u95FD\\ud83d\\ude97\\/\" ,\"b\":\"\"}\r\n", fields));
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"a", "xé闽🚗/"}, {"b", ""}}));
    ASSERT_TRUE(ReadFlatJson("{}", fields));
    EXPECT_TRUE(fields.empty());

    const char* refused[] = {
        "",
        "[]",
        "{\"a\":1}",
        "{\"a\":null}",
        "{\"a\":\"x\",}",
        "{\"a\":\"x\"} trailing",
        "{\"a\":\"x\",\"a\":\"y\"}", // a repeated key
        "{\"a\":\"x\\q\"}",          // no such escape
        "{\"a\":\"\\u12\"}",         // short
        "{\"a\":\"\\ud83d\"}",       // a lone high surrogate
        "{\"a\":\"\\ude97\"}",       // a lone low surrogate
        "{\"a\":\"line\nend\"}",     // a raw control character
        "{\"a\":\"open}",
        "{a:\"x\"}",
    };
    for (const char* text : refused)
        EXPECT_FALSE(ReadFlatJson(text, fields)) << text;
}

#ifndef _WIN32
// The offset follows the time zone's rules at that moment, daylight saving time included.
TEST(LocalUtcOffset, FollowsTheTimeZoneAtThatMoment) {
    // TZ is saved and restored afterwards, and tzset makes each change take effect. In POSIX TZ
    // strings the sign is reversed, so "CST-8" is +480. The EST5EDT rule gives -300 in January and
    // -240 under July's daylight saving time. "IST-5:30" gives 330.
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    struct Case {
        const char* zone;
        LocalTime time;
        int offset;
    };
    const Case cases[] = {
        {"CST-8", {2024, 3, 5, 14, 7, 9, 0}, 480},
        {"UTC0", {2024, 3, 5, 14, 7, 9, 0}, 0},
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 1, 15, 12, 0, 0, 0}, -300},
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 7, 15, 12, 0, 0, 0}, -240},
        {"IST-5:30", {2024, 7, 15, 12, 0, 0, 0}, 330},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(LocalUtcOffsetMinutes(c.time), c.offset) << c.zone;
    }
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

} // namespace
} // namespace tavo
