// A result's record as a line of the daily recognition index.
#pragma once

#include "records/RecognitionIndex.h"
#include "records/ResultRecord.h"

namespace tavo {

// The record's index line, its side named by SideMarkOf: 左 for the left camera (3), 右 for the
// right one (13).
GbkBytes IndexLineOf(const TResultRecord& record, IndexColumns columns = IndexColumns::Basic);

// Hands the record's line to the writer, for the index of the day the result was received. True
// when it was written now; a line that waits or cannot be made is false. Nothing is raised.
bool WriteIndexLine(IndexWriter& writer, const TResultRecord& record,
                    IndexColumns columns = IndexColumns::Basic);

} // namespace tavo
