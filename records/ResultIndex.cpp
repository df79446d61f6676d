// Records of results as lines of the daily recognition index.
#include "records/ResultIndex.h"

#include <string>

#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "records/CameraSide.h"

namespace tavo {

GbkBytes IndexLineOf(const TResultRecord& record, IndexColumns columns) {
    return IndexLine(record, SideMarkOf(record.CameraId), columns);
}

bool WriteIndexLine(IndexWriter& writer, const TResultRecord& record, IndexColumns columns) {
    try {
        return writer.Append(record.ReceivedAt, IndexLineOf(record, columns));
    } catch (...) {
        // Out of memory while the line was made: the handling goes on without it.
        try {
            ErrorLog(Utf8ToGbk("识别索引写入失败"));
        } catch (...) {
            // Not even the log line could be made.
        }
        return false;
    }
}

} // namespace tavo
