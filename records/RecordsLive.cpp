// Today's rows as they arrive.
#include "records/RecordsLive.h"

#include <algorithm>

#include "records/ResultIndex.h"

namespace tavo {

std::optional<DayRecord> LiveDayRecord(const TResultRecord& record, bool indexed,
                                       IndexColumns columns) {
    std::vector<DayRecord> rows = RecordsFromIndex(IndexLineOf(record, columns));
    if (rows.size() != 1)
        return std::nullopt;
    DayRecord row = std::move(rows.front());
    if (!indexed) {
        if (row.FullPicturePath.empty() && row.CloseUpPicturePath.empty())
            return std::nullopt;
        row.State.clear();
    }
    return row;
}

bool PrependDayRecord(RecordsDay& day, std::vector<std::uint32_t>& shown,
                      const RecordsFilter& filter, DayRecord row, bool indexed) {
    // A day read from an index this station does not write: reading it again would not show
    // the row either.
    if (day.Source == DaySource::Index && !indexed)
        return false;
    if (day.Source == DaySource::Nothing)
        day.Source = indexed ? DaySource::Index : DaySource::ArchiveNames;
    if (!row.State.empty() &&
        std::find(day.States.begin(), day.States.end(), row.State) == day.States.end())
        day.States.push_back(row.State);
    day.Rows.insert(day.Rows.begin(), std::move(row));
    for (std::uint32_t& position : shown)
        ++position;
    const std::vector<DayRecord> added(day.Rows.begin(), day.Rows.begin() + 1);
    if (FilterRecords(added, filter).empty())
        return false;
    shown.insert(shown.begin(), 0);
    return true;
}

bool DayHasRecentRow(const RecordsDay& day, const DayRecord& row, std::size_t newest) {
    const std::size_t count = std::min(newest, day.Rows.size());
    return std::any_of(day.Rows.begin(), day.Rows.begin() + static_cast<std::ptrdiff_t>(count),
                       [&](const DayRecord& listed) {
                           return listed.ReceivedAt == row.ReceivedAt &&
                                  listed.Address == row.Address && listed.Plate == row.Plate;
                       });
}

} // namespace tavo
