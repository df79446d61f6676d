// Records of results as lines of the daily recognition index.
#include "camera/ResultIndex.h"

#include <string>

#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

GbkBytes IndexLineOf(const TResultRecord& record) {
    const CameraSide* side = SideOfCamera(record.CameraId);
    return IndexLine(record,
                     side != nullptr ? Utf8ToGbk(side->Mark) : DecimalText(record.CameraId));
}

bool WriteIndexLine(IndexWriter& writer, const TResultRecord& record) {
    try {
        return writer.Append(record.ReceivedAt, IndexLineOf(record));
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
