// Today's records as they arrive: the records window, while it shows today, takes each result's
// record as the station writes it and puts it at the top of the day it shows, without reading the
// day again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "records/RecognitionIndex.h"
#include "records/RecordsDay.h"
#include "records/ResultRecord.h"

namespace tavo {

// The row a result's record makes, as reading the day would show it: from the record's index
// line, read back the way the index is read. With `indexed` false (no daily index) the row is as
// the archive's names show it: no state, and none at all when no picture was archived.
// `columns` are the index's columns the station writes.
std::optional<DayRecord> LiveDayRecord(const TResultRecord& record, bool indexed,
                                       IndexColumns columns = IndexColumns::Basic);

// Puts a new row at the top of the day (newest first), with its state and decision among the
// day's,
// and keeps `shown` (positions in the day's rows, in list order) pointing at the same rows, the
// new one first when the filter lets it through. True when it is shown. A day read from an index
// while the station writes none (`indexed` false) takes no row: reading it again would not show
// it.
bool PrependDayRecord(RecordsDay& day, std::vector<std::uint32_t>& shown,
                      const RecordsFilter& filter, DayRecord row, bool indexed);

// True when the day already has this row among its newest `newest` rows (the same time, address
// and plate): a record that arrived while the day was being read may be in what was read.
bool DayHasRecentRow(const RecordsDay& day, const DayRecord& row, std::size_t newest);

} // namespace tavo
