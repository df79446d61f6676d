// Today's rows as results arrive: the row a record makes (as the day's reading would show it),
// put on top with the filter applied and the shown positions kept.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "records/RecordsLive.h"

namespace tavo {
namespace {

GbkBytes G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

TResultRecord Record(std::string_view plate, std::int32_t cameraId, ResultState state,
                     bool pictures) {
    TResultRecord record;
    record.Id = "20270110T010203Z-1";
    record.CameraId = cameraId;
    record.Address = "192.168.1.100";
    record.Plate = G(plate);
    record.ReceivedAt = LocalTime{2027, 1, 10, 9, 2, 3, 45};
    record.Online = true;
    record.State = state;
    if (pictures) {
        record.FullPicturePath = "Log\\a.jpg";
        record.CloseUpPicturePath = "Log\\a_plate.jpg";
    }
    return record;
}

TEST(LiveDayRecordTest, AsTheDaysReadingShowsIt) {
    const auto row = LiveDayRecord(Record("闽A,\"1\"", 3, ResultState::Again, true), true);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Plate(), G("闽A,\"1\""));
    EXPECT_EQ(row->Side(), G("左"));
    EXPECT_EQ(row->ReceivedAt(), GbkView("2027-01-10 09:02:03.045"));
    EXPECT_EQ(row->State(), GbkView("again"));
    EXPECT_EQ(row->FullPicturePath(), GbkView("Log\\a.jpg"));

    // Without the index: as the archive names show it.
    const auto named = LiveDayRecord(Record("闽A1", 13, ResultState::Handled, true), false);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->Side(), G("右"));
    EXPECT_TRUE(named->State().empty());
    EXPECT_FALSE(LiveDayRecord(Record("闽A1", 3, ResultState::Offline, false), false));
    EXPECT_TRUE(LiveDayRecord(Record("闽A1", 3, ResultState::Offline, false), true));
}

TEST(PrependDayRecordTest, OnTopFilteredWithTheShownRowsKept) {
    RecordsDay day;
    std::vector<std::uint32_t> shown;
    RecordsFilter filter;
    filter.PlatePart = G("闽");

    auto add = [&](std::string_view plate, ResultState state) {
        return PrependDayRecord(day, shown, filter,
                                *LiveDayRecord(Record(plate, 3, state, true), true), true);
    };
    EXPECT_TRUE(add("闽A1", ResultState::Handled));
    EXPECT_EQ(day.Source, DaySource::Index);
    EXPECT_FALSE(add("粤B2", ResultState::Handled));
    EXPECT_TRUE(add("闽C3", ResultState::Offline));
    ASSERT_EQ(day.Rows.size(), 3u);
    EXPECT_EQ(day.Rows[0].Plate(), G("闽C3"));
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(shown, FilterRecords(day.Rows, filter)); // as a new filtering would have it
    EXPECT_EQ(day.States, (std::vector<GbkBytes>{GbkView("handled"), GbkView("offline")}));

    // An index the station does not write takes no row.
    EXPECT_FALSE(PrependDayRecord(day, shown, {}, day.Rows[0], false));
    EXPECT_EQ(day.Rows.size(), 3u);

    EXPECT_TRUE(DayHasRecentRow(day, day.Rows[2], 3));
    EXPECT_FALSE(DayHasRecentRow(day, day.Rows[2], 2));
}

} // namespace
} // namespace tavo
