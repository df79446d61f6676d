// Today's rows as they arrive.
#include "records/RecordsLive.h"

#include <algorithm>

#include "records/ResultIndex.h"

namespace tavo {

std::optional<DayRecord> LiveDayRecord(const TResultRecord& record, bool indexed,
                                       IndexColumns columns) {
    // The row is made by turning the record into its index line and parsing that line back, so it
    // matches what reading the day would show. Anything other than exactly one parsed row gives no
    // row.
    DayRows rows = RecordsFromIndex(IndexLineOf(record, columns));
    if (rows.size() != 1)
        return std::nullopt;
    const DayRecord& row = rows.front();
    // With a daily index, the parsed row is kept as it is, state included.
    if (indexed)
        return row;
    // Without an index, the day is read from archived picture names, so a record with neither
    // picture would not appear there.
    if (row.FullPicturePath().empty() && row.CloseUpPicturePath().empty())
        return std::nullopt;
    // The row is rebuilt from the parsed one with an empty text where the state would be, as an
    // archive name carries none.
    return DayRecord(row.ReceivedAt(), row.Side(), row.Address(), row.Plate(), GbkView(),
                     row.FullPicturePath(), row.CloseUpPicturePath());
}

bool PrependDayRecord(RecordsDay& day, std::vector<std::uint32_t>& shown,
                      const RecordsFilter& filter, DayRecord row, bool indexed) {
    // A day read from an index this station does not write: reading it again would not show
    // the row either.
    if (day.Source == DaySource::Index && !indexed)
        return false;
    // The first row put into an empty day fixes where the day counts as read from.
    if (day.Source == DaySource::Nothing)
        day.Source = indexed ? DaySource::Index : DaySource::ArchiveNames;
    // States and decisions are kept once each; an empty one is never added.
    if (!row.State().empty() &&
        std::find(day.States.begin(), day.States.end(), row.State()) == day.States.end())
        day.States.push_back(GbkBytes(row.State()));
    if (!row.Decision().empty() && std::find(day.Decisions.begin(), day.Decisions.end(),
                                             row.Decision()) == day.Decisions.end())
        day.Decisions.push_back(GbkBytes(row.Decision()));
    day.VehicleColumns = !day.Decisions.empty();
    // The row is filtered on its own before it is moved into the day.
    const bool passes = !FilterRecords(DayRows{row}, filter).empty();
    day.Rows.push_front(std::move(row));
    // The new row takes position 0, so every shown position moves down by one. For example, {0, 2}
    // becomes {1, 3}, and then {0, 1, 3} when the row passes.
    for (std::uint32_t& position : shown)
        ++position;
    if (!passes)
        return false;
    shown.insert(shown.begin(), 0);
    return true;
}

bool DayHasRecentRow(const RecordsDay& day, const DayRecord& row, std::size_t newest) {
    // Only the first `newest` rows are searched, newest first. A count above the day's size is
    // clamped, and 0 always gives false.
    const std::size_t count = std::min(newest, day.Rows.size());
    return std::any_of(day.Rows.begin(), day.Rows.begin() + static_cast<std::ptrdiff_t>(count),
                       [&](const DayRecord& listed) {
                           return listed.ReceivedAt() == row.ReceivedAt() &&
                                  listed.Address() == row.Address() &&
                                  listed.Plate() == row.Plate();
                       });
}

} // namespace tavo
